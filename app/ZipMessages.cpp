/*
 * Routes the zip library's prompts to the ledger's own dialogs. The constructor installs this
 * object as the service and keeps the previous one; the destructor puts it back, so instances must
 * be destroyed in the reverse order of their creation.
 */
#include "app/ZipMessages.h"

#include "app/AddFunc.h"
#include "platform/ui/Application.h"

namespace orrisel::app {

TLedgerZipMessages::TLedgerZipMessages() : previous_(zip::SetZipMessageService(this)) {}

TLedgerZipMessages::~TLedgerZipMessages() { zip::SetZipMessageService(previous_); }

zip::TMessageAnswer TLedgerZipMessages::MessageBox(const std::string& text, const std::string& caption,
                                                   zip::TMessageButtons buttons) {
    // Ok shows an info box and always answers Ok. OkCancel answers Ok only on IDOK. YesNo falls
    // through to AskYesNo, which answers Yes only on IDYES.
    switch (buttons) {
        case zip::TMessageButtons::Ok:
            ShowInfo(text, caption);
            return zip::TMessageAnswer::Ok;
        case zip::TMessageButtons::OkCancel:
            return ui::Application().MessageBox(text, caption, ui::MB_OKCANCEL | ui::MB_ICONINFORMATION) == ui::IDOK
                       ? zip::TMessageAnswer::Ok
                       : zip::TMessageAnswer::Cancel;
        case zip::TMessageButtons::YesNo:
            break;
    }
    return AskYesNo(text, caption) == ui::IDYES ? zip::TMessageAnswer::Yes : zip::TMessageAnswer::No;
}

void TLedgerZipMessages::ProcessMessages() { PumpMessages(); }

std::optional<std::string> TLedgerZipMessages::ChooseFileToOpen(const std::string& title, const std::string& filter,
                                                                const std::string& startDirectory) {
    ui::TFileDialogOptions options;
    options.Title = title;
    options.Filter = filter;
    options.InitialDir = startDirectory;
    // Returns no value when the dialog gives none.
    return ui::Application().Dialogs().OpenFileName(options);
}

}  // namespace orrisel::app
