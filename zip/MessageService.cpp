/*
 * Keeps a single installed message service in a function-local static pointer and forwards every
 * call to it. When none is installed, each call falls back to a fixed default instead of calling
 * through a null pointer.
 */
#include "zip/MessageService.h"

#include <utility>

namespace orrisel::zip {

namespace {
// The static is created on first use, so installing a service does not depend on the order in
// which other files' globals are initialized.
TZipMessageService*& Installed() {
    static TZipMessageService* service = nullptr;
    return service;
}
}  // namespace

TZipMessageService* SetZipMessageService(TZipMessageService* service) noexcept {
    // std::exchange stores the new pointer and returns the old one, so a caller can put it back
    // later. Nothing here deletes a service, so the caller keeps ownership.
    return std::exchange(Installed(), service);
}

TMessageAnswer ZipMessageBox(const std::string& text, const std::string& caption, TMessageButtons buttons) {
    if (TZipMessageService* service = Installed()) return service->MessageBox(text, caption, buttons);
    // Without a service, Ok answers Ok, OkCancel answers Cancel, and YesNo falls through to No
    // below.
    switch (buttons) {
        case TMessageButtons::Ok: return TMessageAnswer::Ok;
        case TMessageButtons::OkCancel: return TMessageAnswer::Cancel;
        case TMessageButtons::YesNo: break;
    }
    return TMessageAnswer::No;
}

void ZipProcessMessages() {
    if (TZipMessageService* service = Installed()) service->ProcessMessages();
}

std::optional<std::string> ZipChooseFileToOpen(const std::string& title, const std::string& filter,
                                               const std::string& startDirectory) {
    TZipMessageService* service = Installed();
    return service ? service->ChooseFileToOpen(title, filter, startDirectory) : std::nullopt;
}

std::optional<std::string> ZipChooseDirectory(const std::string& startDirectory) {
    TZipMessageService* service = Installed();
    return service ? service->ChooseDirectory(startDirectory) : std::nullopt;
}

}  // namespace orrisel::zip
