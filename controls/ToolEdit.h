#pragma once
// The combo edit family: a single-line edit with a small button at its right
// edge and an optional pop-up shown under it. TCustomComboEdit is the base
// of the file-name, currency and lookup edits; TPopupWindow the base of
// their pop-ups, which never take the focus from the edit. The placement,
// glyph and file-name rules are plain functions tested without a display.
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/UiSpeedButton.h"
#include "platform/os/Exception.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Events.h"
#include "platform/ui/Geometry.h"

namespace orrisel::controls {

class EComboEditError : public Exception {
public:
    using Exception::Exception;
};

enum class TGlyphKind { gkCustom, gkDefault, gkDropDown, gkEllipsis };
enum class TPopupAlign { epaRight, epaLeft };
enum class TFileDialogKind { dkOpen, dkSave, dkOpenPicture, dkSavePicture };

// Key and shift in the form menus store them: the virtual-key code plus
// 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
using TShortCut = std::uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
// The shortcut of a Qt key press; 0 for keys without a virtual-key code.
TShortCut ShortCutOfKey(int qtKey, Qt::KeyboardModifiers modifiers);

// Where a pop-up of the given size opens under (or above) an edit whose
// top-left corner is `editTopLeft` in screen coordinates.
ui::TPoint PopupOrigin(ui::TPoint editTopLeft, int editWidth, int editHeight, int popupWidth, int popupHeight,
                       const ui::TRect& screen, TPopupAlign align);
// The left edges of the ellipsis glyph's three 2 x 2 dots for a bitmap of
// `width` pixels.
std::vector<int> EllipsisDotPositions(int width);
// The monochrome ellipsis glyph of a button `buttonWidth` wide.
QImage EllipsisGlyph(int buttonWidth);
// The button width a glyph kind implies when nothing else is set.
int DefaultButtonWidth(TGlyphKind kind, const QImage& glyph, int numGlyphs);

// A file name as the edit holds it: the whole text when such a file exists,
// else the first token of the text read as a command line.
std::string FileNameOfText(const std::string& text);
// A name with a blank in double quotes, unless it starts with one.
std::string QuotedFileName(const std::string& name);

class TCustomComboEdit;

class TEditButton : public TUiSpeedButton {
public:
    explicit TEditButton(QWidget* parent = nullptr);
    // Set by a press that closed the pop-up: the click that follows is
    // swallowed.
    bool NoAction = false;
    std::function<void()> OnPress;

    void Click() override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// A drop-down that shows under its edit without taking the focus from it.
class TPopupWindow : public QWidget {
public:
    explicit TPopupWindow(TCustomComboEdit* editor);

    TCustomComboEdit* Editor() const { return editor_; }
    // Empty when the pop-up holds no value.
    virtual std::optional<std::string> ReadValue() = 0;
    virtual void WriteValue(const std::optional<std::string>& value) = 0;
    virtual void NotifyClose(bool accept);
    virtual std::string DisplayText() const { return {}; }
    // Shows the window at a screen point without activating it.
    void Show(ui::TPoint origin);
    void Hide();
    // Repaints the editor's text area.
    void InvalidateEditor();

    std::function<void(QObject* sender, bool accept)> OnCloseUp;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TCustomComboEdit* editor_;
};

class TCustomComboEdit : public QLineEdit {
public:
    explicit TCustomComboEdit(QWidget* parent = nullptr);
    ~TCustomComboEdit() override;

    TEditButton* Button() const { return button_; }
    int ButtonWidth() const;
    // Below 2 hides the button.
    void SetButtonWidth(int width);
    // Whether a form would store ButtonWidth: it differs from the glyph's.
    bool ButtonWidthStored() const;
    TGlyphKind GlyphKind() const { return glyphKind_; }
    void SetGlyphKind(TGlyphKind kind);
    const QImage& Glyph() const { return button_->Glyph(); }
    // Switches the kind to custom.
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return button_->NumGlyphs(); }
    void SetNumGlyphs(int value);
    std::string ButtonHint() const;
    void SetButtonHint(const std::string& hint);
    TShortCut ClickKey() const { return clickKey_; }
    void SetClickKey(TShortCut key) { clickKey_ = key; }
    bool DirectInput() const { return directInput_; }
    void SetDirectInput(bool value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    TPopupAlign PopupAlign() const { return popupAlign_; }
    void SetPopupAlign(TPopupAlign value) { popupAlign_ = value; }
    ui::TAlignment Alignment() const { return alignment_; }
    bool PopupVisible() const { return popupVisible_; }
    TPopupWindow* Popup() const { return popup_; }
    // The most bytes the text may take (0: no limit); longer input is cut
    // between characters.
    int MaxLength() const { return maxBytes_; }
    void SetMaxLength(int bytes) { maxBytes_ = std::max(0, bytes); }
    // The edit's text as CP949; text CP949 cannot hold never gets in.
    std::string Text() const;
    void SetText(const std::string& text);
    bool Modified = false;

    virtual void PopupDropDown(bool disableEdit);
    virtual void ShowPopupAt(ui::TPoint origin);
    virtual void HidePopupWindow();
    virtual bool PopupValueAcceptable(std::optional<std::string>& value);
    virtual void AcceptValue(const std::optional<std::string>& value);
    virtual void PassValueToPopup(const std::optional<std::string>& value);
    virtual std::optional<std::string> ValueFromPopup();
    virtual void PopupTextChanged() {}
    virtual bool IsReadOnly() const { return readOnly_; }
    virtual void DoButtonClick();
    void ClosePopup(bool accept);
    // The editor's text area, which a pop-up repaints.
    QRect TextArea() const;

    ui::TNotifyEvent OnButtonClick, OnChange;

protected:
    // The picture of gkDefault; none in the base.
    virtual QImage DefaultGlyphBitmap() const { return {}; }
    virtual int DefaultImageCount() const { return 1; }
    void SetPopup(TPopupWindow* popup);
    // The text changed: OnChange, or PopupTextChanged while the pop-up is open.
    virtual void Change();
    bool EditCanModify() const { return !readOnly_; }
    // Sets the edit's text as the control's own rewrite.
    void WriteEditText(const std::string& text);
    // Inserts typed or pasted text, refusing what CP949 cannot hold.
    bool InsertChecked(const QString& text);
    void SetTextAlignment(ui::TAlignment alignment);
    virtual void Beep();

    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Enter and Esc with no pop-up open: the form's default or cancel button.
    void PassKeyToForm(QKeyEvent* e);
    // Pastes only where text may be typed.
    virtual void Paste();

private:
    void ButtonPressed();
    void ButtonClicked();
    void UpdateButtonBounds();
    void RebuildGlyph();
    void ApplyReadOnly();

    QWidget* container_;
    TEditButton* button_;
    QPointer<TPopupWindow> popup_;
    TShortCut clickKey_ = scAlt | 0x28;
    int maxBytes_ = 0;
    bool readOnly_ = false, directInput_ = true, alwaysEnable_ = false;
    bool popupVisible_ = false, creating_ = true, writing_ = false, fixedWidth_ = false;
    ui::TAlignment alignment_ = ui::TAlignment::taLeftJustify;
    TPopupAlign popupAlign_ = TPopupAlign::epaRight;
    TGlyphKind glyphKind_ = TGlyphKind::gkCustom;
};

// Text painted by the control itself when unfocused: the margins and the
// left edge of text `textWidth` wide.
ui::TPoint EditorTextMargins(const QLineEdit& editor);
int ComboTextX(ui::TAlignment alignment, bool popupOpen, int clientWidth, int buttonWidth, int textWidth,
               int marginX);
// Paints `text` as the unfocused edit shows it; false (nothing painted)
// with standard alignment, where the edit paints itself.
bool PaintComboEditText(TCustomComboEdit& editor, const std::string& text, ui::TAlignment alignment,
                        bool standardAlign, ui::TCanvas& canvas);

using TExecOpenDialogEvent = std::function<void(QObject* sender, std::string& name, bool& action)>;

class TFileDirEdit : public TCustomComboEdit {
public:
    explicit TFileDirEdit(QWidget* parent = nullptr);

    bool AcceptFiles() const { return acceptFiles_; }
    void SetAcceptFiles(bool value);
    std::string LongNameOfText() const;
    std::string ShortNameOfText() const;
    virtual void TakeDroppedName(const std::string& name) = 0;
    virtual void ClearNameList() {}
    // Hands dropped names over as the drop message would.
    void DropFiles(const std::vector<std::string>& names);

    ui::TNotifyEvent OnDropFiles;
    TExecOpenDialogEvent OnBeforeDialog, OnAfterDialog;

protected:
    QImage DefaultGlyphBitmap() const override;
    void FireBeforeDialog(std::string& name, bool& action);
    void FireAfterDialog(std::string& name, bool& action);
    bool MultipleNames() const { return multipleNames_; }
    void SetMultipleNames(bool value) { multipleNames_ = value; }

    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool acceptFiles_ = false, multipleNames_ = false;
};

// The settings of the file dialog the edit opens, kept between uses.
struct TFileDialogSettings {
    std::string DefaultExt;
    std::string Filter = "All files (*.*)|*.*";
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    std::string Title = "Browse";
    bool AllowMultiSelect = false;
    std::vector<std::string> Files;
};

class TFilenameEdit : public TFileDirEdit {
public:
    explicit TFilenameEdit(QWidget* parent = nullptr);

    TFileDialogSettings& Dialog() { return dialog_; }
    TFileDialogKind DialogKind() const { return dialogKind_; }
    void SetDialogKind(TFileDialogKind kind) { dialogKind_ = kind; }
    const std::string& Filter() const { return dialog_.Filter; }
    void SetFilter(const std::string& filter) { dialog_.Filter = filter; }
    const std::string& InitialDir() const { return dialog_.InitialDir; }
    void SetInitialDir(const std::string& dir) { dialog_.InitialDir = dir; }
    const std::string& DialogTitle() const { return dialog_.Title; }
    void SetDialogTitle(const std::string& title) { dialog_.Title = title; }
    void SetAllowMultiSelect(bool value);
    std::string FileName() const { return FileNameOfText(Text()); }
    // Throws EComboEditError for a name that is not valid.
    void SetFileName(const std::string& name);

    void DoButtonClick() override;
    void TakeDroppedName(const std::string& name) override;
    void ClearNameList() override { dialog_.Files.clear(); }

private:
    TFileDialogSettings dialog_;
    TFileDialogKind dialogKind_ = TFileDialogKind::dkOpen;
};

}  // namespace orrisel::controls
