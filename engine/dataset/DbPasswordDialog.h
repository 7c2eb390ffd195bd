#pragma once
// The password dialog's behaviour: the edit, the buttons' enabled states and
// what each button does to the session's passwords. A replaceable prompt
// service shows it; the engine links no user interface, so without an
// installed prompt the dialog answers Cancel.
#include <functional>
#include <string>

namespace orrisel::engine {

class TDbSession;

class TDbPasswordDialog {
public:
    explicit TDbPasswordDialog(TDbSession& session) : session_(session) {}

    static constexpr const char* Caption = "Enter password";
    static constexpr int ClientWidth = 273;
    static constexpr int ClientHeight = 132;

    TDbSession& Session() const { return session_; }
    const std::string& EditText() const { return editText_; }
    // The edit's text changed (EditChange).
    void SetEditText(const std::string& text);

    bool AddButtonEnabled() const { return !editText_.empty(); }
    bool RemoveButtonEnabled() const { return !editText_.empty(); }
    bool OKButtonEnabled() const { return !editText_.empty() || added_; }
    bool Added() const { return added_; }

    // Each leaves the edit to be focused.
    void AddButtonClick();
    void RemoveButtonClick();
    void RemoveAllButtonClick();
    // The text in the edit is added; the dialog then closes with OK.
    void OKButtonClick();

private:
    TDbSession& session_;
    std::string editText_;
    bool added_ = false;
};

// Shows the dialog modally and answers true when it was closed with OK. The
// prompt reports only how it was closed: an OK close runs OKButtonClick.
using TPasswordPrompt = std::function<bool(TDbPasswordDialog& dialog)>;

// Installs the prompt (an empty one: none) and answers the one it replaces;
// from then on sessions without an OnPassword handler show the dialog.
TPasswordPrompt SetPasswordPrompt(TPasswordPrompt prompt);

// True when the dialog for the session was closed with OK.
bool ShowPasswordDialog(TDbSession& session);

}  // namespace orrisel::engine
