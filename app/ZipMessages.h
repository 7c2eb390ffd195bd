#pragma once
// The zip library's message boxes, file chooser and message pumping shown
// through the ledger's own services (so its questions, such as "Replace
// existing file ...?", reach the user and tests answer them), for as long
// as the object lives; the service installed before is put back after.
#include <optional>
#include <string>

#include "zip/MessageService.h"

namespace orrisel::app {

class TLedgerZipMessages : public zip::TZipMessageService {
public:
    TLedgerZipMessages();
    ~TLedgerZipMessages() override;
    TLedgerZipMessages(const TLedgerZipMessages&) = delete;
    TLedgerZipMessages& operator=(const TLedgerZipMessages&) = delete;

    zip::TMessageAnswer MessageBox(const std::string& text, const std::string& caption,
                                   zip::TMessageButtons buttons) override;
    void ProcessMessages() override;
    std::optional<std::string> ChooseFileToOpen(const std::string& title, const std::string& filter,
                                                const std::string& startDirectory) override;

private:
    zip::TZipMessageService* previous_;
};

}  // namespace orrisel::app
