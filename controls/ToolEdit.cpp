/*
 * Builds a single-line edit with a button at its right edge and an optional pop-up, plus a
 * file-name edit that opens a file dialog from that button. TCustomComboEdit owns a container
 * widget that holds a TEditButton. Presses and clicks on the button go through ButtonPressed,
 * ButtonClicked and the virtual DoButtonClick, which toggles the pop-up with PopupDropDown and
 * ClosePopup. While the pop-up is open, popupVisible_ sends text changes to PopupTextChanged, and
 * an application-wide event filter cancels the pop-up on presses elsewhere. A CP949 validator
 * refuses text that cannot be converted and trims insertions to the byte limit. TFileDirEdit takes
 * dropped files, and TFilenameEdit runs the open or save dialog between its before and after
 * handlers.
 */
#include "controls/ToolEdit.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "controls/FileUtil.h"
#include "controls/UiUtils.h"
#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {

using ui::TPoint;
using ui::TRect;

TShortCut ShortCutOfKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    int vk = 0;
    // Digits and letters keep their Qt key value as the code. F1..F24 map to consecutive codes
    // starting at 0x70, so F3 gives 0x72.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) vk = qtKey;
    else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) vk = 0x70 + (qtKey - Qt::Key_F1);
    else {
        switch (qtKey) {
            case Qt::Key_Left: vk = 0x25; break;
            case Qt::Key_Up: vk = 0x26; break;
            case Qt::Key_Right: vk = 0x27; break;
            case Qt::Key_Down: vk = 0x28; break;
            case Qt::Key_Return: case Qt::Key_Enter: vk = 0x0D; break;
            case Qt::Key_Space: vk = 0x20; break;
            case Qt::Key_PageUp: vk = 0x21; break;
            case Qt::Key_PageDown: vk = 0x22; break;
            case Qt::Key_End: vk = 0x23; break;
            case Qt::Key_Home: vk = 0x24; break;
            case Qt::Key_Insert: vk = 0x2D; break;
            case Qt::Key_Delete: vk = 0x2E; break;
            // Keys outside these lists give 0, which keyPressEvent never treats as a click key.
            default: return 0;
        }
    }
    // The modifier bits are ORed above the key code, so Ctrl+Down gives 0x4000 | 0x28 = 0x4028.
    TShortCut shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= scShift;
    if (modifiers & Qt::ControlModifier) shift |= scCtrl;
    if (modifiers & Qt::AltModifier) shift |= scAlt;
    return static_cast<TShortCut>(vk | shift);
}

TPoint PopupOrigin(TPoint p, int editWidth, int editHeight, int popupWidth, int popupHeight, const TRect& screen,
                   TPopupAlign align) {
    // Opens below the edit unless that would pass the screen bottom, then above it. Example: edit
    // top 500, height 21, pop-up 150 high, screen bottom 600: 521 + 150 > 600, so y = 350.
    int y = p.Y + editHeight;
    if (y + popupHeight > screen.Bottom) y = p.Y - popupHeight;
    int x = p.X;
    // Right alignment lines up the right edges. Example: edit at x 100 and 80 wide, pop-up 200
    // wide: x = 100 - 120 = -20. That is left of a screen starting at 0, so the pop-up falls back
    // to x 100.
    if (align == TPopupAlign::epaRight) {
        x = p.X - (popupWidth - editWidth);
        if (x < screen.Left) x = p.X;
    } else if (x + popupWidth > screen.Right) {
        x = p.X - (popupWidth - editWidth);
    }
    // A final clamp keeps the pop-up inside the screen. When the pop-up is wider than the screen,
    // the left edge wins.
    x = std::max(screen.Left, std::min(x, screen.Right - popupWidth));
    return {x, y};
}

std::vector<int> EllipsisDotPositions(int width) {
    // d is both the gap between dots and the spacing step, at least 1 and at most 3. Example:
    // width 15 gives d = 3 and x = (15 - 6 - 6) / 2 = 1, so dots start at 1, 6 and 11.
    const int d = std::min(std::max((width - 6) / 2, 1), 3);
    const int x = (width - 6 - 2 * d) / 2;
    return {x, x + d + 2, x + 2 * d + 4};
}

QImage EllipsisGlyph(int buttonWidth) {
    // A 21-wide button gives a 15-pixel bitmap. The dots fill rows 1 and 2 of the 4 rows, so rows
    // 0 and 3 stay white.
    const int width = std::max(1, buttonWidth - 6);
    QImage glyph(width, 4, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    for (int x : EllipsisDotPositions(width))
        for (int dx = 0; dx < 2; ++dx)
            for (int dy = 1; dy < 3; ++dy)
                if (x + dx >= 0 && x + dx < width) glyph.setPixel(x + dx, dy, qRgb(0, 0, 0));
    // The bottom-left pixel is the see-through colour; keep it white.
    return glyph;
}

namespace {

int ScrollBarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// The combo box arrow: a small black triangle pointing down.
QImage DropDownGlyph() {
    QImage glyph(7, 4, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    for (int row = 0; row < 4; ++row)
        for (int x = row; x < 7 - row; ++x) glyph.setPixel(x, row, qRgb(0, 0, 0));
    glyph.setPixel(0, 3, qRgb(255, 255, 255));
    return glyph;
}

}  // namespace

int DefaultButtonWidth(TGlyphKind kind, const QImage& glyph, int numGlyphs) {
    // A default glyph strip is split into numGlyphs frames plus 6 pixels of padding, never below
    // 21. Example: a 36-wide strip of 2 frames gives 18 + 6 = 24.
    if (kind == TGlyphKind::gkDefault && !glyph.isNull()) return std::max(glyph.width() / std::max(1, numGlyphs) + 6, 21);
    if (kind == TGlyphKind::gkDropDown) return ScrollBarWidth();
    return 21;
}

std::string FileNameOfText(const std::string& text) {
    // An empty text stays empty without touching the file system.
    if (text.empty()) return {};
    if (os::FileExists(text)) return text;
    return GetCommandToken(text, 0);
}

std::string QuotedFileName(const std::string& name) {
    // Example: a b becomes "a b"; a name that already starts with a quote is returned unchanged.
    if (name.find(' ') != std::string::npos && (name.empty() || name[0] != '"')) return '"' + name + '"';
    return name;
}

TEditButton::TEditButton(QWidget* parent) : TUiSpeedButton(parent) { setCursor(Qt::ArrowCursor); }

void TEditButton::Click() {
    // Swallows exactly one click and then resets, so the next click acts normally.
    if (NoAction) {
        NoAction = false;
        return;
    }
    TUiSpeedButton::Click();
}

void TEditButton::mousePressEvent(QMouseEvent* e) {
    // OnPress runs before the base press handling, so it can close the pop-up and set NoAction
    // before the click arrives.
    if (e->button() == Qt::LeftButton && OnPress) OnPress();
    TUiSpeedButton::mousePressEvent(e);
}

TPopupWindow::TPopupWindow(TCustomComboEdit* editor)
    : QWidget(editor, Qt::ToolTip | Qt::FramelessWindowHint), editor_(editor) {
    // A tool-tip window never takes the activation, so the edit keeps the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void TPopupWindow::NotifyClose(bool accept) {
    if (OnCloseUp) OnCloseUp(this, accept);
}

void TPopupWindow::Show(TPoint origin) {
    move(origin.X, origin.Y);
    show();
}

void TPopupWindow::Hide() { hide(); }

void TPopupWindow::InvalidateEditor() { editor_->update(editor_->TextArea()); }

void TPopupWindow::mouseReleaseEvent(QMouseEvent* e) {
    // A left release inside the pop-up accepts its value; a release outside its rect cancels.
    if (e->button() == Qt::LeftButton) editor_->ClosePopup(rect().contains(e->position().toPoint()));
}

namespace {

// The part of `input` that an edit of `old` inserted: the text between
// their common start and common end.
std::pair<qsizetype, qsizetype> InsertedRange(const QString& old, const QString& input) {
    // Example: old abcd and input abXYcd share a 2-character head and a 2-character tail, so the
    // result is {2, 2}. The tail scan stops at old.size() - head so head and tail never overlap.
    qsizetype head = 0;
    while (head < old.size() && head < input.size() && old[head] == input[head]) ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < input.size() - head &&
           old[old.size() - 1 - tail] == input[input.size() - 1 - tail])
        ++tail;
    return {head, input.size() - head - tail};
}

// Refuses edits that CP949 cannot hold, telling the user why once the edit
// has settled, and cuts inserted text between characters to the byte limit.
class TCp949Validator : public QValidator {
public:
    // The validator reads the byte limit through a pointer, so SetMaxLength takes effect without
    // reinstalling it.
    TCp949Validator(QLineEdit* edit, const int* maxBytes) : QValidator(edit), maxBytes_(maxBytes) {
        // The edit's own text is already the new one while it validates.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { last_ = text; });
    }

    State validate(QString& input, int& pos) const override {
        try {
            const std::string bytes = ui::FromQString(input);
            // A limit of 0 means no limit. Conversion errors are thrown here and handled by the
            // catch below.
            if (*maxBytes_ == 0 || bytes.size() <= static_cast<size_t>(*maxBytes_)) return Acceptable;
            const auto [at, count] = InsertedRange(last_, input);
            const QString head = input.left(at), tail = input.mid(at + count);
            const size_t kept = ui::FromQString(head).size() + ui::FromQString(tail).size();
            // If the text around the insertion already exceeds the limit, no cut of the insertion
            // can help, so the edit is refused.
            if (kept > static_cast<size_t>(*maxBytes_)) return Invalid;
            const std::string inserted = ui::FromQString(input.mid(at, count));
            // Example: limit 10 and last_ is 8 bytes; pasting XYZ at the end keeps 8 bytes, so the
            // insertion is cut to at most 2 bytes. The caret is placed after the kept part.
            const QString cut = ui::ToQString(os::CutCp949(inserted, *maxBytes_ - kept));
            input = head + cut + tail;
            pos = static_cast<int>(head.size() + cut.size());
            return Acceptable;
        } catch (const os::EEncodingError& e) {
            std::string message = e.Message();
            // The message is copied into the timer lambda and shown on the next event-loop pass,
            // after validate has returned and the edit has settled.
            QTimer::singleShot(0, [message] { ui::Application().MessageBox(message, "", ui::MB_ICONWARNING); });
        }
        return Invalid;
    }

private:
    // Points at the owning edit's maxBytes_. The validator is parented to that edit, so it does
    // not outlive the value.
    const int* maxBytes_;
    QString last_;
};

}  // namespace

TCustomComboEdit::TCustomComboEdit(QWidget* parent) : QLineEdit(parent) {
    // The button sits in its own child container, which UpdateButtonBounds moves to the right edge
    // on every resize.
    container_ = new QWidget(this);
    container_->resize(21, 17);
    container_->setCursor(Qt::ArrowCursor);
    button_ = new TEditButton(container_);
    button_->resize(21, 17);
    button_->OnPress = [this] { ButtonPressed(); };
    button_->OnClick = [this](QObject*) { ButtonClicked(); };
    // Installed in the constructor, so setText and typing both pass through the CP949 check.
    setValidator(new TCp949Validator(this, &maxBytes_));
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    // The minimum height is the font height plus 5, and the start height is never below 21.
    setMinimumHeight(fontMetrics().height() + 4 + 1);
    resize(width(), std::max(21, minimumHeight()));
    UpdateButtonBounds();
    // Only cleared after construction, so SetButtonWidth calls made during construction may resize
    // the button regardless of the edit's width.
    creating_ = false;
}

// Removes the application filter that PopupDropDown installs, in case the edit is destroyed while
// its pop-up is open.
TCustomComboEdit::~TCustomComboEdit() { qApp->removeEventFilter(this); }

// A hidden container counts as width 0, which is also what SetButtonWidth(0 or 1) produces.
int TCustomComboEdit::ButtonWidth() const { return container_->isHidden() ? 0 : button_->width(); }

void TCustomComboEdit::SetButtonWidth(int width) {
    if (width == ButtonWidth()) return;
    // Widths of 0 or 1 only hide the container and keep its old size, so a later width of 2 or
    // more shows the button again.
    container_->setVisible(width > 1);
    // After construction, a width that is not narrower than the edit itself is refused. The
    // container keeps its size, but visibility and the glyph still update.
    if (width > 1 && (creating_ || width < this->width())) {
        fixedWidth_ = false;
        container_->resize(width, container_->height());
        button_->resize(width, button_->height());
    }
    UpdateButtonBounds();
    RebuildGlyph();
}

bool TCustomComboEdit::ButtonWidthStored() const {
    // Compares against the width DefaultButtonWidth gives for the current glyph, so a
    // default-sized button is not stored.
    return ButtonWidth() != DefaultButtonWidth(glyphKind_, Glyph(), NumGlyphs());
}

void TCustomComboEdit::SetGlyphKind(TGlyphKind kind) {
    if (kind == glyphKind_) return;
    glyphKind_ = kind;
    RebuildGlyph();
    // A default glyph widens the button to fit one frame plus padding, but never narrows it.
    if (kind == TGlyphKind::gkDefault && !Glyph().isNull())
        SetButtonWidth(std::max(Glyph().width() / std::max(1, NumGlyphs()) + 6, ButtonWidth()));
    else if (kind == TGlyphKind::gkDropDown) {
        SetButtonWidth(ScrollBarWidth());
        // Set after SetButtonWidth, because SetButtonWidth clears fixedWidth_ when it resizes.
        fixedWidth_ = true;
    }
}

void TCustomComboEdit::RebuildGlyph() {
    switch (glyphKind_) {
        // Custom glyphs are left to SetGlyph and SetNumGlyphs.
        case TGlyphKind::gkCustom: return;
        case TGlyphKind::gkDefault:
            button_->SetGlyph(DefaultGlyphBitmap());
            button_->SetNumGlyphs(DefaultImageCount());
            return;
        case TGlyphKind::gkDropDown: button_->SetGlyph(DropDownGlyph()); break;
        // The ellipsis bitmap is sized from the current button width, never narrower than a
        // 21-pixel button.
        case TGlyphKind::gkEllipsis: button_->SetGlyph(EllipsisGlyph(std::max(ButtonWidth(), 21))); break;
    }
    button_->SetNumGlyphs(1);
}

void TCustomComboEdit::SetGlyph(const QImage& glyph) {
    // Any explicit glyph switches the kind to custom, so a later RebuildGlyph leaves it alone.
    glyphKind_ = TGlyphKind::gkCustom;
    button_->SetGlyph(glyph);
}

void TCustomComboEdit::SetNumGlyphs(int value) {
    // Ignored for generated kinds, whose frame count RebuildGlyph sets.
    if (glyphKind_ == TGlyphKind::gkCustom) button_->SetNumGlyphs(value);
}

// Text that cannot convert to CP949 reads as empty.
std::string TCustomComboEdit::ButtonHint() const { return ui::TryFromQString(button_->toolTip()).value_or(""); }
void TCustomComboEdit::SetButtonHint(const std::string& hint) { button_->setToolTip(ui::ToQString(hint)); }

void TCustomComboEdit::SetDirectInput(bool value) {
    directInput_ = value;
    ApplyReadOnly();
}

void TCustomComboEdit::SetReadOnly(bool value) {
    readOnly_ = value;
    ApplyReadOnly();
}

// The Qt edit is read-only when the control is read-only or direct input is off. PopupDropDown may
// set it read-only temporarily, and ClosePopup calls this to restore the rule.
void TCustomComboEdit::ApplyReadOnly() { QLineEdit::setReadOnly(readOnly_ || !directInput_); }

std::string TCustomComboEdit::Text() const { return ui::TryFromQString(text()).value_or(""); }
void TCustomComboEdit::SetText(const std::string& text) { setText(ui::ToQString(text)); }

void TCustomComboEdit::WriteEditText(const std::string& text) {
    // Skipping an equal text avoids a textChanged signal and so an OnChange with no change.
    if (Text() != text) setText(ui::ToQString(text));
}

void TCustomComboEdit::SetTextAlignment(ui::TAlignment alignment) {
    setAlignment(QtHorizontalAlignment(alignment));
}

void TCustomComboEdit::Beep() { DefaultBeep(); }

QRect TCustomComboEdit::TextArea() const {
    // Covers the edit minus the button and 2 more pixels, and reaches 1 pixel below the bottom.
    return {0, 0, width() - (container_->isHidden() ? 0 : container_->width()) - 2, height() + 1};
}

void TCustomComboEdit::SetPopup(TPopupWindow* popup) {
    // An open pop-up is cancelled before being replaced. popup_ is a QPointer, so a destroyed
    // pop-up reads as null.
    if (popup_ && popupVisible_) ClosePopup(false);
    popup_ = popup;
}

void TCustomComboEdit::UpdateButtonBounds() {
    const int w = ButtonWidth();
    // With a frame, the button sits 2 pixels inside it. Example: button 21 wide gives a container
    // at width - 23 and a right text margin of 21.
    const int inset = hasFrame() ? 2 : 0;
    container_->setGeometry(width() - w - inset, inset, w, height() - 2 * inset);
    button_->setGeometry(0, 0, w, container_->height());
    setTextMargins(0, 0, w > 0 ? w + 2 - inset : 0, 0);
}

void TCustomComboEdit::ButtonPressed() {
    // A press while the pop-up is open accepts and closes it. NoAction then swallows the click
    // that follows, so the same press does not reopen it.
    if (popupVisible_) {
        ClosePopup(true);
        button_->NoAction = true;
    } else if ((focusPolicy() & Qt::TabFocus) && isEnabled() && !hasFocus()) {
        setFocus(Qt::MouseFocusReason);
    }
}

void TCustomComboEdit::ButtonClicked() {
    // Read-only blocks the button unless alwaysEnable_ is set. IsReadOnly is virtual, so
    // subclasses can widen the rule.
    if (IsReadOnly() && !alwaysEnable_) return;
    DoButtonClick();
}

void TCustomComboEdit::DoButtonClick() {
    // OnButtonClick fires before the pop-up toggles, whether or not a pop-up is set.
    ui::Fire(OnButtonClick, this);
    if (!popup_) return;
    if (popupVisible_) ClosePopup(true);
    else PopupDropDown(true);
}

void TCustomComboEdit::PopupDropDown(bool disableEdit) {
    if (!popup_ || readOnly_ || popupVisible_) return;
    const QPoint p = mapToGlobal(QPoint(0, 0));
    // The screen rect is passed with exclusive right and bottom edges, hence the + 1.
    const QRect s = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry();
    const TPoint origin = PopupOrigin({p.x(), p.y()}, width(), height(), popup_->width(), popup_->height(),
                                      {s.left(), s.top(), s.right() + 1, s.bottom() + 1}, popupAlign_);
    const std::string text = Text();
    // An empty text reaches the pop-up as no value rather than an empty string.
    PassValueToPopup(text.empty() ? std::nullopt : std::optional<std::string>(text));
    if (isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
    ShowPopupAt(origin);
    popupVisible_ = true;
    // Presses outside the edit and its pop-up close it, as the cancel mode did.
    qApp->installEventFilter(this);
    // With disableEdit, typing stops while the pop-up is open. ClosePopup's ApplyReadOnly lifts
    // it.
    if (disableEdit) QLineEdit::setReadOnly(true);
}

void TCustomComboEdit::ShowPopupAt(TPoint origin) { popup_->Show(origin); }
void TCustomComboEdit::HidePopupWindow() { popup_->Hide(); }
bool TCustomComboEdit::PopupValueAcceptable(std::optional<std::string>&) { return true; }
void TCustomComboEdit::PassValueToPopup(const std::optional<std::string>& value) { popup_->WriteValue(value); }

std::optional<std::string> TCustomComboEdit::ValueFromPopup() {
    // Without a pop-up the value is an empty string, not an absent one.
    return popup_ ? popup_->ReadValue() : std::optional<std::string>(std::string());
}

void TCustomComboEdit::ClosePopup(bool accept) {
    // Returns at once when nothing is open, so focus loss and key handlers may call this freely.
    if (!popup_ || !popupVisible_) return;
    qApp->removeEventFilter(this);
    // The value is read before the window hides, while the pop-up still holds its selection.
    std::optional<std::string> value = ValueFromPopup();
    HidePopupWindow();
    if (isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
    ApplyReadOnly();
    update();
    // Cleared before AcceptValue, so the text change it causes reaches OnChange rather than
    // PopupTextChanged.
    popupVisible_ = false;
    if (accept && PopupValueAcceptable(value) && EditCanModify()) {
        AcceptValue(value);
        if (hasFocus()) selectAll();
    }
    // Runs on both accept and cancel, after any new text is in place.
    popup_->NotifyClose(accept);
}

void TCustomComboEdit::AcceptValue(const std::optional<std::string>& value) {
    const std::string text = value.value_or("");
    if (Text() == text) return;
    // Re-reads the pop-up's real visibility, so Change sends the coming text change to
    // PopupTextChanged only if the pop-up is still shown.
    popupVisible_ = popup_ && popup_->isVisible();
    SetText(text);
    Modified = true;
}

void TCustomComboEdit::Change() {
    if (popupVisible_) PopupTextChanged();
    else ui::Fire(OnChange, this);
}

bool TCustomComboEdit::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress && popupVisible_) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Presses on the edit, its button (a descendant) or the pop-up and its children keep the
        // pop-up open; any other widget's press cancels it.
        const bool ours = w && (w == this || isAncestorOf(w) || (popup_ && (w == popup_ || popup_->isAncestorOf(w))));
        if (!ours) ClosePopup(false);
    }
    // The press is never consumed here, so it still reaches its target.
    return QLineEdit::eventFilter(watched, e);
}

void TCustomComboEdit::PassKeyToForm(QKeyEvent* e) {
    // Escape is ignored outright so the parent can use it for its cancel button.
    if (e->key() == Qt::Key_Escape) return e->ignore();
    QLineEdit::keyPressEvent(e);  // signals returnPressed and leaves the key to the form
    // Ignored after the base handling, so the key also propagates to the parent.
    e->ignore();
}

void TCustomComboEdit::Paste() {
    if (directInput_ && !readOnly_) paste();
}

void TCustomComboEdit::keyPressEvent(QKeyEvent* e) {
    // The default click key is Alt plus 0x28, which ShortCutOfKey gives for Alt+Down. The key is
    // consumed even when the button is hidden.
    if (ShortCutOfKey(e->key(), e->modifiers()) == clickKey_ && clickKey_ != 0) {
        if (ButtonWidth() > 0) ButtonClicked();
        return e->accept();
    }
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        if (!popupVisible_) return PassKeyToForm(e);
        ClosePopup(key != Qt::Key_Escape);
        return e->accept();
    }
    if (e->matches(QKeySequence::Paste)) {
        Paste();
        return e->accept();
    }
    // Cut is swallowed where text may not be typed, so read-only text cannot be removed.
    if (e->matches(QKeySequence::Cut) && !(directInput_ && !readOnly_)) return e->accept();
    QLineEdit::keyPressEvent(e);
}

void TCustomComboEdit::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && popup_) {
        if (isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
        // If the edit could not take the focus, the press is dropped entirely.
        if (!hasFocus()) return;
        if (popupVisible_) ClosePopup(false);
    }
    QLineEdit::mousePressEvent(e);
}

void TCustomComboEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Entering by keyboard selects the text only where it may be typed over.
    if (!directInput_ && e->reason() != Qt::MouseFocusReason) deselect();
}

void TCustomComboEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Qt pop-ups such as context menus take the focus with PopupFocusReason. That focus loss
    // leaves the combo pop-up open.
    if (e->reason() != Qt::PopupFocusReason) ClosePopup(false);
}

void TCustomComboEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    UpdateButtonBounds();
}

void TCustomComboEdit::changeEvent(QEvent* e) {
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // Keeps the same font-height-plus-5 minimum as the constructor and re-lays out the button.
        setMinimumHeight(fontMetrics().height() + 4 + 1);
        UpdateButtonBounds();
    }
    // The button follows the edit's enabled state.
    if (e->type() == QEvent::EnabledChange) button_->SetEnabled(isEnabled());
}

TPoint EditorTextMargins(const QLineEdit& editor) {
    const int y = editor.hasFrame() ? 1 : 0;
    // A frame adds 1 pixel to both the left margin and the top.
    return {editor.textMargins().left() + y, y};
}

int ComboTextX(ui::TAlignment alignment, bool popupOpen, int clientWidth, int buttonWidth, int textWidth,
               int marginX) {
    if (popupOpen || alignment == ui::TAlignment::taLeftJustify) return marginX;
    // Example: clientWidth 100, button 21, text 40, margin 1: right alignment gives 36 and
    // centring gives (100 - 21 - 40) / 2 = 19.
    if (alignment == ui::TAlignment::taRightJustify) return clientWidth - buttonWidth - textWidth - marginX - 2;
    return (clientWidth - buttonWidth - textWidth) / 2;
}

bool PaintComboEditText(TCustomComboEdit& editor, const std::string& text, ui::TAlignment alignment,
                        bool standardAlign, ui::TCanvas& canvas) {
    if (standardAlign) return false;
    QStyleOptionFrame frame;
    frame.initFrom(&editor);
    frame.rect = editor.rect();
    frame.lineWidth = editor.hasFrame() ? editor.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &editor) : 0;
    editor.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &canvas.Painter(), &editor);
    const int border = editor.hasFrame() ? 2 : 0;
    canvas.Font() = ControlFont(&editor, editor.isEnabled() ? ui::clWindowText : ui::clGrayText);
    canvas.SetTransparentText(true);
    const int buttonWidth = editor.ButtonWidth();
    // One pixel is added when the button is shown, which shifts right-aligned and centred text
    // left by 1 or half a pixel.
    const int w = canvas.TextWidth(text) + (buttonWidth > 0 ? 1 : 0);
    const TPoint margins = EditorTextMargins(editor);
    const int clientWidth = editor.width() - 2 * border;
    const int x = ComboTextX(alignment, editor.PopupVisible(), clientWidth, buttonWidth, w, margins.X);
    const int y = (editor.height() - canvas.TextHeight(text)) / 2;
    const TRect client{border, border, editor.width() - border, editor.height() - border};
    // The text is offset by the border and never starts above border plus top margin, and it is
    // clipped to the client rect inside the border.
    canvas.TextRect(client, border + x, std::max(y, border + margins.Y), text);
    return true;
}

TFileDirEdit::TFileDirEdit(QWidget* parent) : TCustomComboEdit(parent) {
    // The button shows the FEDITBMP picture from the start. Drops stay off until SetAcceptFiles
    // turns them on.
    SetGlyphKind(TGlyphKind::gkDefault);
    setAcceptDrops(false);
}

QImage TFileDirEdit::DefaultGlyphBitmap() const { return SharedResourceImage("FEDITBMP"); }

void TFileDirEdit::SetAcceptFiles(bool value) {
    acceptFiles_ = value;
    setAcceptDrops(value);
}

std::string TFileDirEdit::LongNameOfText() const {
    const std::string name = FileNameOfText(Text());
    const std::string last = GetLongFileName(name);
    if (last.empty()) return name;
    const size_t slash = name.find_last_of("/\\");
    // Only the part after the last slash is replaced by GetLongFileName's result. An empty result
    // keeps the name as extracted.
    return slash == std::string::npos ? last : name.substr(0, slash + 1) + last;
}

std::string TFileDirEdit::ShortNameOfText() const { return LongNameOfText(); }

void TFileDirEdit::FireBeforeDialog(std::string& name, bool& action) {
    if (OnBeforeDialog) OnBeforeDialog(this, name, action);
}

void TFileDirEdit::FireAfterDialog(std::string& name, bool& action) {
    if (OnAfterDialog) OnAfterDialog(this, name, action);
}

void TFileDirEdit::DropFiles(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // Earlier names are cleared first. Without multiple names, only the first dropped name is
    // taken.
    ClearNameList();
    for (const std::string& name : names) {
        TakeDroppedName(name);
        if (!multipleNames_) break;
    }
    ui::Fire(OnDropFiles, this);
}

void TFileDirEdit::dragEnterEvent(QDragEnterEvent* e) {
    if (acceptFiles_ && e->mimeData()->hasUrls()) e->acceptProposedAction();
    else e->ignore();
}

void TFileDirEdit::dropEvent(QDropEvent* e) {
    // A drop on an edit that does not accept files is left to others.
    if (!acceptFiles_) return e->ignore();
    std::vector<std::string> names;
    // Names the ledger cannot hold (not CP949, longer than 255 bytes) are
    // left out rather than cut into a different name.
    for (const QUrl& url : e->mimeData()->urls())
        if (auto name = ui::TryFromQString(url.toLocalFile()); url.isLocalFile() && name && name->size() <= 255)
            names.push_back(*name);
    // The drop is accepted even if every name was filtered out. DropFiles then returns early, so
    // OnDropFiles does not fire.
    e->acceptProposedAction();
    DropFiles(names);
}

TFilenameEdit::TFilenameEdit(QWidget* parent) : TFileDirEdit(parent) {}

void TFilenameEdit::SetAllowMultiSelect(bool value) {
    dialog_.AllowMultiSelect = value;
    SetMultipleNames(value);
    // Turning multiple selection off drops the names already gathered.
    if (!value) ClearNameList();
}

void TFilenameEdit::SetFileName(const std::string& name) {
    // Only the file name extracted from the text is validated. An empty name is allowed and clears
    // the edit. The throw happens before the text changes.
    if (!name.empty() && !IsValidFileName(FileNameOfText(name)))
        throw EComboEditError("Invalid file name - " + name);
    SetText(QuotedFileName(name));
    ClearNameList();
}

void TFilenameEdit::TakeDroppedName(const std::string& name) {
    if (MultipleNames()) {
        // SetFileName clears the list, so it must run before the first push_back. Later names only
        // join the list, and the text shows the first one.
        if (dialog_.Files.empty()) SetFileName(name);
        dialog_.Files.push_back(name);
    } else {
        SetFileName(name);
    }
}

namespace {

std::string DirectoryOf(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    // Example: C:\a\b.txt gives C:\a. A name without a slash gives an empty directory.
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string NamePartOf(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    // Example: C:\a\b.txt gives b.txt. A trailing slash gives an empty part.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

void TFilenameEdit::DoButtonClick() {
    TCustomComboEdit::DoButtonClick();
    std::string name = FileName();
    bool action = true;
    // The before handler may rewrite the name or clear action to stop the dialog.
    FireBeforeDialog(name, action);
    if (!action) return;
    if (IsValidFileName(name)) {
        const std::string dir = DirectoryOf(name);
        if (!dir.empty() && DirExists(dir)) dialog_.InitialDir = dir;
        const std::string part = NamePartOf(name);
        // The dialog starts at the full name only when its last part is a valid name; otherwise
        // the dialog opens with no file name.
        dialog_.FileName = !part.empty() && IsValidFileName(part) ? name : std::string();
    }
    ui::TFileDialogOptions options{dialog_.Title, dialog_.Filter, dialog_.FilterIndex, dialog_.InitialDir,
                                   dialog_.FileName, dialog_.DefaultExt};
    const bool save = dialogKind_ == TFileDialogKind::dkSave || dialogKind_ == TFileDialogKind::dkSavePicture;
    std::optional<std::string> chosen =
        save ? ui::Application().Dialogs().SaveFileName(options) : ui::Application().Dialogs().OpenFileName(options);
    // A cancelled dialog leaves the text and settings unchanged.
    if (!chosen) return;
    dialog_.FileName = *chosen;
    name = *chosen;
    if (isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
    // The after handler may still rewrite the chosen name or veto setting it. dialog_.FileName
    // already holds the dialog's choice.
    FireAfterDialog(name, action);
    if (!action) return;
    SetText(QuotedFileName(name));
    Modified = true;
    // The next dialog starts in the chosen file's directory, taken from the dialog's choice rather
    // than from the name the handler returned.
    dialog_.InitialDir = DirectoryOf(dialog_.FileName);
}

}  // namespace orrisel::controls
