/*
 * Backs the session's password dialog with a replaceable prompt. SetPasswordPrompt installs
 * ShowPasswordDialog as the session's dialog hook and keeps the prompt in a static slot.
 * ShowPasswordDialog then runs that prompt on a TDbPasswordDialog whose button handlers add or
 * remove passwords on the session.
 */
#include "engine/dataset/DbPasswordDialog.h"

#include <utility>

#include "engine/dataset/DbSessionComponent.h"

namespace orrisel::engine {

namespace {
TPasswordPrompt& InstalledPrompt() {
    // Built on first use and shared by every session.
    static TPasswordPrompt prompt;
    return prompt;
}
}  // namespace

void TDbPasswordDialog::SetEditText(const std::string& text) { editText_ = text; }

void TDbPasswordDialog::AddButtonClick() {
    session_.AddPassword(editText_);
    // Recorded so that OK can be enabled without text once a password was added.
    added_ = true;
    editText_.clear();
}

void TDbPasswordDialog::RemoveButtonClick() {
    session_.RemovePassword(editText_);
    editText_.clear();
}

void TDbPasswordDialog::RemoveAllButtonClick() { session_.RemoveAllPasswords(); }

// Adds whatever text is in the edit, even after an earlier add.
void TDbPasswordDialog::OKButtonClick() { session_.AddPassword(editText_); }

TPasswordPrompt SetPasswordPrompt(TPasswordPrompt prompt) {
    TDbSession::SetPasswordDialog(&ShowPasswordDialog);
    // Returns the prompt installed before, so a caller can put it back.
    return std::exchange(InstalledPrompt(), std::move(prompt));
}

bool ShowPasswordDialog(TDbSession& session) {
    const TPasswordPrompt prompt = InstalledPrompt();  // a copy: the prompt may replace itself
    // With no prompt installed the dialog counts as cancelled.
    if (!prompt) return false;
    TDbPasswordDialog dialog(session);
    if (!prompt(dialog)) return false;
    // OK is enabled only with a text or an added password.
    if (!dialog.OKButtonEnabled()) return false;
    dialog.OKButtonClick();
    return true;
}

}  // namespace orrisel::engine
