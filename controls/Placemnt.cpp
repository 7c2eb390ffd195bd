/*
 * Keeps a form's placement through a TUiWindowHook on the form, which sends each event to
 * FormEvent both before and after the form handles it. A non-spontaneous show restores the
 * placement and reapplies size limits; an accepted close saves it. WithStorage opens an INI file
 * or registry key only when none is open and frees it after the call, so nested reads and writes
 * share one. TIniLink objects sit in the placement's links_ list and are saved and loaded after
 * the placement's own values. TWinMinMaxInfo changes feed UpdatePlacement, which records the
 * form's own size limits and puts them back when these limits end.
 */
#include "controls/Placemnt.h"

#include <QCloseEvent>
#include <algorithm>
#include <filesystem>

#include "platform/os/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {

// An unchanged value returns early, so the form's limits are only reapplied on a real change.
void TWinMinMaxInfo::SetValue(Index index, int value) {
    if (values_[index] == value) return;
    values_[index] = value;
    owner_->UpdatePlacement();
}

void TWinMinMaxInfo::Assign(const TWinMinMaxInfo& other) {
    values_ = other.values_;
    owner_->UpdatePlacement();
}

// All eight zero means no limits, which lets UpdatePlacement hand back the form's own sizes.
bool TWinMinMaxInfo::DefaultMinMaxInfo() const {
    return std::all_of(values_.begin(), values_.end(), [](int v) { return v == 0; });
}

// The placement keeps raw pointers in links_, so a dying link must leave that list before it is
// gone.
TIniLink::~TIniLink() {
    OnSave = nullptr;
    OnLoad = nullptr;
    SetStorage(nullptr);
}

// The link leaves its old list before joining the new one, so it is in at most one list, and
// setting the same placement again adds no duplicate.
void TIniLink::SetStorage(TFormPlacement* storage) {
    if (storage_ == storage) return;
    if (storage_) std::erase(storage_->links_, this);
    storage_ = storage;
    if (storage_) storage_->links_.push_back(this);
}

TIniObject TIniLink::IniObject() const { return storage_ ? storage_->IniObject() : TIniObject{}; }

// For example, "MainForm" gives "MainForm\"; an empty section stays empty.
std::string TIniLink::RootSection() const {
    std::string section = storage_ ? storage_->IniSection() : std::string();
    return section.empty() ? section : section + "\\";
}

void TIniLink::SaveToIni() { ui::Fire(OnSave, nullptr); }
void TIniLink::LoadFromIni() { ui::Fire(OnLoad, nullptr); }

TFormPlacement::TFormPlacement(QWidget* form) : QObject(form), form_(form), hook_(new TUiWindowHook(this)) {
    hook_->BeforeMessage = [this](TUiWindowHook*, QEvent* e, bool&) { FormEvent(e, true); };
    hook_->AfterMessage = [this](TUiWindowHook*, QEvent* e, bool&) { FormEvent(e, false); };
    hook_->SetWinControl(form);
}

// The links are walked on a copy because SetStorage erases from links_. A save still runs here for
// a live, active form that was never saved. destroying_ makes IniSection use the cached default
// and makes Visible 1. Errors are shown, not thrown out of the destructor.
TFormPlacement::~TFormPlacement() {
    for (TIniLink* link : std::vector<TIniLink*>(links_)) link->SetStorage(nullptr);
    if (!form_ || !active_ || saved_) return;
    destroying_ = true;
    try {
        Save();
    } catch (const std::exception& e) {
        ui::Application().ShowException(e);
    }
}

void TFormPlacement::FormEvent(QEvent* event, bool before) {
    // A window coming back from the task bar is shown by the system: that
    // is no new showing of the form.
    if (before && event->type() == QEvent::Show && !event->spontaneous()) {
        if (active_) RestoreFormPlacement();
        UpdatePlacement();
    } else if (!before && event->type() == QEvent::Close && event->isAccepted() && active_) {
        Save();
    }
}

std::string TFormPlacement::IniSection() const {
    if (!iniSection_.empty()) return iniSection_;
    // The default section is refreshed while the form can still give it; the destructor then reads
    // the cached copy.
    if (form_ && !destroying_) defaultSection_ = GetDefaultSection(form_);
    return defaultSection_;
}

std::string TFormPlacement::IniFilePath() const {
    std::string name = iniFileName_.empty() ? GetDefaultIniName() : iniFileName_;
    // For example, "app.ini" becomes the user settings folder + "/app.ini", while "cfg/app.ini" is
    // used as given.
    return name.find_first_of("/\\") == std::string::npos ? ui::UserConfigDir() + "/" + name : name;
}

std::string TFormPlacement::RegistryKey() const {
    return iniFileName_.empty() ? GetDefaultIniRegKey() : iniFileName_;
}

TIniObject TFormPlacement::IniObject() const {
    if (regIniFile_) return regIniFile_.get();
    if (iniFile_) return iniFile_.get();
    return {};
}

void TFormPlacement::IniNeeded(bool readOnly) {
    if (useRegistry_) {
        // Indexed by registryRoot_, so this order must match TPlacementRegRoot's.
        static constexpr ui::TRegRoot roots[] = {ui::TRegRoot::CurrentUser, ui::TRegRoot::LocalMachine,
                                                 ui::TRegRoot::CurrentConfig, ui::TRegRoot::ClassesRoot,
                                                 ui::TRegRoot::Users, ui::TRegRoot::DynData};
        regIniFile_ = std::make_unique<ui::TRegIniFile>(RegistryKey(), roots[int(registryRoot_)], readOnly);
        return;
    }
    std::string path = IniFilePath();
    // Folders are made only for writes; reads of a missing file just give defaults from the
    // storage.
    if (!readOnly) {
        std::error_code ignored;  // a folder that cannot be made fails the write with its own message
        std::filesystem::create_directories(std::filesystem::path(os::SystemPath(path)).parent_path(), ignored);
    }
    iniFile_ = std::make_unique<ui::TIniFile>(path);
}

void TFormPlacement::IniFree() {
    iniFile_.reset();
    regIniFile_.reset();
}

// opened is true only when nothing was open. Closer then frees the storage on every exit,
// exceptions included. A call inside an outer one reuses the outer storage, even if the outer one
// was opened read-only.
template <typename F>
auto TFormPlacement::WithStorage(bool readOnly, F f) {
    struct Closer {
        TFormPlacement* self;
        bool opened;
        ~Closer() {
            if (opened) self->IniFree();
        }
    } closer{this, std::holds_alternative<std::monostate>(IniObject())};
    if (closer.opened) IniNeeded(readOnly);
    return f();
}

std::string TFormPlacement::ReadString(const std::string& ident, const std::string& def) {
    return WithStorage(true, [&] { return DoReadString(IniSection(), ident, def); });
}

void TFormPlacement::WriteString(const std::string& ident, const std::string& value) {
    WithStorage(false, [&] { DoWriteString(IniSection(), ident, value); });
}

int TFormPlacement::ReadInteger(const std::string& ident, int def) {
    return WithStorage(true, [&] { return IniReadInteger(IniObject(), IniSection(), ident, def); });
}

void TFormPlacement::WriteInteger(const std::string& ident, int value) {
    WithStorage(false, [&] { IniWriteInteger(IniObject(), IniSection(), ident, value); });
}

void TFormPlacement::EraseSections() {
    WithStorage(false, [&] { IniEraseSection(IniObject(), IniSection()); });
}

std::string TFormPlacement::DoReadString(const std::string& section, const std::string& ident,
                                         const std::string& def) {
    return IniReadString(IniObject(), section, ident, def);
}

void TFormPlacement::DoWriteString(const std::string& section, const std::string& ident, const std::string& value) {
    IniWriteString(IniObject(), section, ident, value);
}

void TFormPlacement::SaveFormPlacement() { Save(); }

void TFormPlacement::Save() {
    // Before a restore the form shows its defaults, which must not replace
    // what is stored.
    if (active_ && !restored_) return;
    if (!form_) return;
    WithStorage(false, [&] {
        // saved_ is set only after every write and handler has returned, so a failed save leaves
        // the destructor free to try again.
        IniWriteInteger(IniObject(), IniSection(), "FormVersion", version_);
        SavePlacement();
        ui::Fire(OnSavePlacement, this);
        saved_ = true;
    });
}

void TFormPlacement::SavePlacement() {
    std::string section = IniSection();
    if (options_ & (fpState | fpPosition)) {
        WriteFormPlacement(form_, IniObject(), section);
        // Visible is 1 only for a save made from the destructor.
        IniWriteInteger(IniObject(), section, "Visible", destroying_ ? 1 : 0);
    }
    QWidget* focused = form_->focusWidget();
    // The control is stored by its objectName, and nothing is written when the form itself has the
    // focus.
    if ((options_ & fpActiveControl) && focused && focused != form_)
        IniWriteString(IniObject(), section, "ActiveControl", ui::FromQString(focused->objectName()));
    for (TIniLink* link : std::vector<TIniLink*>(links_)) link->SaveToIni();
}

void TFormPlacement::RestorePlacement() {
    // fpState and fpPosition become the two flags that pick what is read back.
    ReadFormPlacement(form_, IniObject(), IniSection(), options_ & fpState, options_ & fpPosition);
}

void TFormPlacement::RestoreFormPlacement() {
    if (!form_) return;
    WithStorage(true, [&] {
        // A raised Version ignores the stored placement once; the restore
        // still counts, so the next save stores the new version.
        if (IniReadInteger(IniObject(), IniSection(), "FormVersion", 0) >= version_) {
            RestorePlacement();
            ui::Fire(OnRestorePlacement, this);
            if (options_ & fpActiveControl) {
                std::string name = DoReadString(IniSection(), "ActiveControl", "");
                // A stored name that matches no child, or a disabled or unfocusable control,
                // leaves the focus alone.
                auto* control = name.empty() ? nullptr : form_->findChild<QWidget*>(ui::ToQString(name));
                if (control && control->isEnabled() && control->focusPolicy() != Qt::NoFocus) control->setFocus();
            }
        }
        // Links load even when a raised version skipped the stored placement.
        restored_ = true;
        for (TIniLink* link : std::vector<TIniLink*>(links_)) link->LoadFromIni();
    });
}

void TFormPlacement::SetPreventResize(bool v) {
    if (preventResize_ == v) return;
    preventResize_ = v;
    UpdatePlacement();
}

// On the first change that brings limits, the form's own min and max sizes are recorded.
// PreventResize on a visible form fixes both to the current size; on a hidden form the recorded
// sizes stay. Otherwise nonzero track values override them: MinTrackWidth 300 with the rest zero
// gives a min width of 300 and the form's own min height. When limits end, the recorded sizes are
// put back and limited_ clears, so they are recorded afresh next time.
void TFormPlacement::UpdatePlacement() {
    if (!form_) return;
    bool limits = preventResize_ || !minMaxInfo_.DefaultMinMaxInfo();
    if (limits && !limited_) {
        formMinSize_ = form_->minimumSize();
        formMaxSize_ = form_->maximumSize();
        limited_ = true;
    }
    if (!limited_) return;
    QSize min = formMinSize_, max = formMaxSize_;
    if (preventResize_ && form_->isVisible()) {
        // A fixed size also leaves the window manager nothing to maximise.
        min = max = form_->size();
    } else if (!preventResize_) {
        using I = TWinMinMaxInfo;
        auto set = [&](QSize& size, int width, int height) {
            if (width) size.setWidth(width);
            if (height) size.setHeight(height);
        };
        set(min, minMaxInfo_.Value(I::MinTrackWidth), minMaxInfo_.Value(I::MinTrackHeight));
        set(max, minMaxInfo_.Value(I::MaxTrackWidth), minMaxInfo_.Value(I::MaxTrackHeight));
    }
    form_->setMinimumSize(min);
    form_->setMaximumSize(max);
    if (!limits) limited_ = false;
}

}  // namespace orrisel::controls
