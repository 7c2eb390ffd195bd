#pragma once
// The few message boxes and file choosers the library shows, and the pumping of the
// application's pending messages during long work, through a replaceable
// service: the library itself links no user-interface toolkit. The
// application installs one that shows real boxes; tests install one that
// records. With none installed, boxes are not shown and take their default
// answer (No, Cancel, OK), choosers are cancelled and nothing is pumped.
#include <optional>
#include <string>

namespace orrisel::zip {

enum class TMessageButtons { Ok, OkCancel, YesNo };
enum class TMessageAnswer { Ok, Cancel, Yes, No };

class TZipMessageService {
public:
    virtual ~TZipMessageService() = default;
    virtual TMessageAnswer MessageBox(const std::string& text, const std::string& caption,
                                      TMessageButtons buttons) = 0;
    virtual void ProcessMessages() {}
    // A file to open, or nullopt when the user cancelled. `filter` is
    // "caption|patterns|caption|patterns...".
    virtual std::optional<std::string> ChooseFileToOpen(const std::string& /*title*/, const std::string& /*filter*/,
                                                        const std::string& /*startDirectory*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> ChooseDirectory(const std::string& /*startDirectory*/) { return std::nullopt; }
};

// Returns the service that was installed before (nullptr for none).
TZipMessageService* SetZipMessageService(TZipMessageService* service) noexcept;

TMessageAnswer ZipMessageBox(const std::string& text, const std::string& caption, TMessageButtons buttons);
void ZipProcessMessages();
std::optional<std::string> ZipChooseFileToOpen(const std::string& title, const std::string& filter,
                                               const std::string& startDirectory);
std::optional<std::string> ZipChooseDirectory(const std::string& startDirectory);

}  // namespace orrisel::zip
