#pragma once
// Keeps a form's placement (position, size, state, active control) in an
// INI file or a registry key: restored when the form is shown, saved when
// it closes. TIniLink lets other components keep their own settings in the
// same place at the same moments.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "controls/AppUtils.h"
#include "controls/UiHook.h"
#include "platform/ui/Events.h"

namespace orrisel::controls {

class TFormPlacement;

enum TPlacementOption : unsigned { fpState = 1, fpPosition = 2, fpActiveControl = 4 };
using TPlacementOptions = unsigned;

enum class TPlacementRegRoot { prCurrentUser, prLocalMachine, prCurrentConfig, prClassesRoot, prUsers, prDynData };

// Limits of the form's size; all zero means none.
class TWinMinMaxInfo {
public:
    enum Index { MaxPosLeft, MaxPosTop, MaxSizeHeight, MaxSizeWidth, MaxTrackHeight, MaxTrackWidth,
                 MinTrackHeight, MinTrackWidth };

    explicit TWinMinMaxInfo(TFormPlacement* owner) : owner_(owner) {}
    int Value(Index index) const { return values_[index]; }
    void SetValue(Index index, int value);
    void Assign(const TWinMinMaxInfo& other);
    bool DefaultMinMaxInfo() const;

private:
    TFormPlacement* owner_;
    std::array<int, 8> values_{};
};

class TIniLink {
public:
    TIniLink() = default;
    virtual ~TIniLink();
    TIniLink(const TIniLink&) = delete;
    TIniLink& operator=(const TIniLink&) = delete;

    TFormPlacement* IniObjectStorage() const { return storage_; }
    // Moves the link to the new placement's list.
    void SetStorage(TFormPlacement* storage);
    // The placement's open storage, or none.
    TIniObject IniObject() const;
    // The placement's section followed by "\" (empty without one).
    std::string RootSection() const;

    virtual void SaveToIni();
    virtual void LoadFromIni();

    ui::TNotifyEvent OnSave, OnLoad;

private:
    TFormPlacement* storage_ = nullptr;
};

class TFormPlacement : public QObject {
public:
    // Watches `form` (its owner) from now on; the form's own show and close
    // handling run as before.
    explicit TFormPlacement(QWidget* form);
    ~TFormPlacement() override;

    bool Active() const { return active_; }
    void SetActive(bool v) { active_ = v; }
    const std::string& IniFileName() const { return iniFileName_; }
    void SetIniFileName(const std::string& v) { iniFileName_ = v; }
    // The section in use: IniSection, else the form's default section.
    std::string IniSection() const;
    void SetIniSection(const std::string& v) { iniSection_ = v; }
    TWinMinMaxInfo& MinMaxInfo() { return minMaxInfo_; }
    TPlacementOptions Options() const { return options_; }
    void SetOptions(TPlacementOptions v) { options_ = v; }
    bool PreventResize() const { return preventResize_; }
    void SetPreventResize(bool v);
    TPlacementRegRoot RegistryRoot() const { return registryRoot_; }
    void SetRegistryRoot(TPlacementRegRoot v) { registryRoot_ = v; }
    bool UseRegistry() const { return useRegistry_; }
    void SetUseRegistry(bool v) { useRegistry_ = v; }
    int Version() const { return version_; }
    void SetVersion(int v) { version_ = v; }
    QWidget* Form() const { return form_; }

    void SaveFormPlacement();
    void RestoreFormPlacement();
    bool Saved() const { return saved_; }
    bool Restored() const { return restored_; }

    // Values in the placement's section, through the open storage or one
    // opened for the call.
    std::string ReadString(const std::string& ident, const std::string& def);
    void WriteString(const std::string& ident, const std::string& value);
    int ReadInteger(const std::string& ident, int def);
    void WriteInteger(const std::string& ident, int value);
    void EraseSections();

    // The storage while it is open, else none.
    TIniObject IniObject() const;
    // The file the INI storage uses: IniFileName or the default name; a
    // name without a folder lies in the user's settings folder.
    std::string IniFilePath() const;
    std::string RegistryKey() const;

    ui::TNotifyEvent OnSavePlacement, OnRestorePlacement;

protected:
    virtual void SavePlacement();
    virtual void RestorePlacement();
    virtual std::string DoReadString(const std::string& section, const std::string& ident, const std::string& def);
    virtual void DoWriteString(const std::string& section, const std::string& ident, const std::string& value);

private:
    friend class TWinMinMaxInfo;
    friend class TIniLink;
    void Save();
    void IniNeeded(bool readOnly);
    void IniFree();
    void UpdatePlacement();
    void FormEvent(QEvent* event, bool before);
    template <typename F>
    auto WithStorage(bool readOnly, F f);

    QPointer<QWidget> form_;
    bool active_ = true, preventResize_ = false, useRegistry_ = false;
    std::string iniFileName_, iniSection_;
    mutable std::string defaultSection_;  // kept: a form being destroyed no longer knows its class
    TWinMinMaxInfo minMaxInfo_{this};
    TPlacementOptions options_ = fpState | fpPosition;
    TPlacementRegRoot registryRoot_ = TPlacementRegRoot::prCurrentUser;
    int version_ = 0;
    std::unique_ptr<ui::TIniFile> iniFile_;
    std::unique_ptr<ui::TRegIniFile> regIniFile_;
    std::vector<TIniLink*> links_;
    bool saved_ = false, restored_ = false, destroying_ = false;
    QSize formMinSize_, formMaxSize_;  // the form's own limits, put back when ours end
    bool limited_ = false;
    TUiWindowHook* hook_;
};

}  // namespace orrisel::controls
