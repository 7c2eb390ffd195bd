/*
 * Gives unzip tests a fixture that writes archive bytes into the test folder, points a TUnzipper
 * at them with the out folder as destination, and records every message instead of showing it.
 * SetUp installs the recorder and TearDown restores the service that was active before. Tests
 * preset the answer, the chosen path and a pump callback on the recorder to steer prompts,
 * choosers and cancellation.
 */
#pragma once
// An archive on disk, a destination folder and a recording message service.
#include "ArchiveBuilder.h"
#include "ZipTestDir.h"
#include "zip/MessageService.h"
#include "zip/Unzipper.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

namespace orrisel::zip::testing {

class RecordingMessages : public TZipMessageService {
public:
    // Logs caption and text as one string and returns the preset answer, which is No unless a test
    // changes it.
    TMessageAnswer MessageBox(const std::string& text, const std::string& caption, TMessageButtons) override {
        shown.push_back(caption + ": " + text);
        return answer;
    }
    void ProcessMessages() override {
        // Lets a test act in the middle of a run, such as cancelling after a set number of pumps.
        if (onPump) onPump();
    }
    std::optional<std::string> ChooseFileToOpen(const std::string& title, const std::string&,
                                                const std::string&) override {
        shown.push_back("chooser: " + title);
        return chosen;
    }
    // Unlike the file chooser, this call is not logged in shown.
    std::optional<std::string> ChooseDirectory(const std::string&) override { return chosen; }

    std::vector<std::string> shown;
    std::function<void()> onPump;
    std::optional<std::string> chosen;
    TMessageAnswer answer = TMessageAnswer::No;
};

class UnzipFixture : public ZipTestDir {
protected:
    void SetUp() override {
        ZipTestDir::SetUp();
        // The previous service is kept so TearDown can put it back.
        previous_ = SetZipMessageService(&messages);
        std::filesystem::create_directories(Path("out"));
    }
    void TearDown() override {
        SetZipMessageService(previous_);
        ZipTestDir::TearDown();
    }

    void WriteArchive(const Bytes& bytes, const std::string& name = "a.zip") {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // unzipper is pointed at the file.
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        unzip.SetZipName(Path(name));
        unzip.SetDestDir(Path("out"));
    }

    // Every file below the test folder, relative to it.
    std::set<std::string> AllFiles() const {
        std::set<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
            if (!e.is_directory()) files.insert(std::filesystem::relative(e.path(), dir_).string());
        return files;
    }

    RecordingMessages messages;
    TUnzipper unzip;

private:
    TZipMessageService* previous_ = nullptr;
};

}  // namespace orrisel::zip::testing
