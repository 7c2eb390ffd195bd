#pragma once
// A source folder, an archive beside it and a zipper set up as the ledger's
// backup sets it up (paths relative to the source folder), with helpers to
// read an archive back through the library's own reader.
#include "UnzipFixture.h"
#include "platform/os/Cp949.h"
#include "zip/FileUtils.h"
#include "zip/Zipper.h"

#include <ctime>
#include <map>
#include <sys/stat.h>
#include <utime.h>

namespace orrisel::zip::testing {

// 2024-06-01 12:00:00 local time plus `hours`: an even second, as DOS times are.
inline std::time_t LocalTime(int hours = 0) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 1;
    t.tm_hour = 12 + hours;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class ZipperFixture : public UnzipFixture {
protected:
    void SetUp() override {
        UnzipFixture::SetUp();
        std::filesystem::create_directories(Path("src"));
        zip.SetZipName(Path("a.zip"));
        zip.SetRootDir(Path("src"));
        zip.SetRelativePaths(true);
        zip.FilesList = {"*"};
    }

    void WriteSource(const std::string& name, const std::string& bytes, std::time_t when = LocalTime()) {
        WriteFile("src/" + name, bytes);
        SetTime("src/" + name, when);
    }
    void SetTime(const std::string& name, std::time_t when) const {
        const utimbuf times{when, when};
        ASSERT_EQ(utime(Path(name).c_str(), &times), 0);
    }

    // Stored name -> content of every file entry, extracted by the library.
    std::map<std::string, std::string> ReadBack(const std::string& archive = "a.zip") {
        const std::string out = Path("readback");
        std::filesystem::remove_all(out);
        TUnzipper reader;
        reader.SetZipName(Path(archive));
        reader.SetDestDir(out);
        reader.DoAll = reader.RecreateDirs = true;
        reader.OverwriteMode = TUZOverwriteMode::Always;
        reader.Password = readPassword;
        const int extracted = reader.UnZip();
        EXPECT_EQ(extracted, reader.LastReport().selected);
        std::map<std::string, std::string> files;
        for (int i = 0; i < reader.Count(); ++i) {
            const TZipHeaderInfo& e = reader.Entry(i);
            if (e.FileName().empty()) continue;
            std::string stored = e.FullName();
            SlashToBackslash(stored);
            std::string system = stored;
            BackslashToSlash(system);
            files[stored] = ReadFile("readback/" + os::Cp949ToUtf8(system));
        }
        std::filesystem::remove_all(out);
        return files;
    }

    // Files in the archive's folder that are neither sources nor expected.
    std::vector<std::string> StrayFiles() const {
        std::vector<std::string> stray;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("QVT") || name.ends_with(".TMP") || name.ends_with(".tmp")) stray.push_back(name);
        }
        return stray;
    }

    TZipper zip;
    std::string readPassword;
};

}  // namespace orrisel::zip::testing
