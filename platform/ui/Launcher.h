#pragma once
// Opening documents and folders with the desktop's programs and starting
// programs, as one service the application holds; tests install a recording
// stand-in so nothing is started. A missing file, folder or program, or one
// the desktop cannot start, is told to the user in a Korean message box
// through the application's message service; the call then returns false and
// never throws for it.
#include <string>
#include <vector>

namespace orrisel::ui {

class TLaunchService {
public:
    virtual ~TLaunchService() = default;
    // Names are CP949 paths; each returns true when the desktop took the request.
    virtual bool OpenDocument(const std::string& fileName) = 0;
    virtual bool RunProgram(const std::string& program, const std::vector<std::string>& arguments = {}) = 0;
    virtual bool OpenFolder(const std::string& folder) = 0;
};

// The service over QDesktopServices::openUrl and QProcess::startDetached.
// A program is a path or a name looked up on PATH.
class TQtLaunchService : public TLaunchService {
public:
    bool OpenDocument(const std::string& fileName) override;
    bool RunProgram(const std::string& program, const std::vector<std::string>& arguments = {}) override;
    bool OpenFolder(const std::string& folder) override;
};

// The messages the service shows, for callers and tests that check them.
std::string MissingFileMessage(const std::string& fileName);
std::string MissingFolderMessage(const std::string& folder);
std::string MissingProgramMessage(const std::string& program);
std::string NotStartedMessage(const std::string& name);

}  // namespace orrisel::ui
