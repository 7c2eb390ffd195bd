#pragma once
// A stand-in for the application's launch service: it records what would have
// been opened or started and answers from a flag, so tests start nothing.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"

namespace orrisel::ui::testing {

struct LaunchRequest {
    enum Kind { Document, Program, Folder } kind;
    std::string name;
    std::vector<std::string> arguments;
};

class RecordingLauncher : public TLaunchService {
public:
    std::vector<LaunchRequest> requests;
    bool answer = true;  // what every request returns

    bool OpenDocument(const std::string& fileName) override { return Record({LaunchRequest::Document, fileName, {}}); }
    bool RunProgram(const std::string& program, const std::vector<std::string>& arguments) override {
        return Record({LaunchRequest::Program, program, arguments});
    }
    bool OpenFolder(const std::string& folder) override { return Record({LaunchRequest::Folder, folder, {}}); }

private:
    bool Record(LaunchRequest request) {
        requests.push_back(std::move(request));
        return answer;
    }
};

// Installs the stand-in for the life of a test and puts the previous service
// back afterwards.
class RecordingLaunches {
public:
    RecordingLaunches() {
        auto launcher = std::make_unique<RecordingLauncher>();
        launcher_ = launcher.get();
        previous_ = Application().SetLaunchService(std::move(launcher));
    }
    ~RecordingLaunches() { Application().SetLaunchService(std::move(previous_)); }
    RecordingLaunches(const RecordingLaunches&) = delete;
    RecordingLaunches& operator=(const RecordingLaunches&) = delete;

    RecordingLauncher& Launcher() { return *launcher_; }

private:
    RecordingLauncher* launcher_;
    std::unique_ptr<TLaunchService> previous_;
};

}  // namespace orrisel::ui::testing
