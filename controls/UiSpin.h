#pragma once
// A number edit with up/down buttons at its right edge. TUiSpinButton is
// the diagonal double button (the triangle above the diagonal is "up");
// TUiUpDown the plain up-down pair; TUiSpinEdit the edit that reads and
// writes integer, floating or hexadecimal values within a range.
// TSpinButtonLogic and TSpinEditLogic hold the rules without a display.
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Events.h"

namespace orrisel::controls {

enum class TSpinButtonState { sbNotDown = 0, sbTopDown = 1, sbBottomDown = 2 };

class TSpinButtonLogic {
public:
    static constexpr int FirstRepeat = 400, NextRepeat = 100;  // ms

    virtual ~TSpinButtonLogic() = default;

    TSpinButtonState DownState() const { return down_; }
    // The half under a point: top when y <= h - (h / w) x.
    static TSpinButtonState HalfAt(int x, int y, int width, int height);

    // Mouse steps in the button's own coordinates; `width`, `height` its size.
    void MouseDown(int x, int y, int width, int height);
    void MouseMove(int x, int y, int width, int height);
    void MouseUp(int x, int y, int width, int height);
    // The repeat timer's tick; the timer keeps running until the next press.
    void RepeatTick();
    bool Dragging() const { return dragging_; }
    int RepeatInterval() const { return interval_; }

    ui::TNotifyEvent OnTopClick, OnBottomClick;

protected:
    virtual void Invalidate() {}
    virtual QObject* Sender() { return nullptr; }
    virtual void StartRepeat(int /*interval*/) {}
    virtual void StopRepeat() {}
    virtual void FocusControl() {}

private:
    void SetDown(TSpinButtonState state);
    void FireClick(TSpinButtonState state);

    TSpinButtonState down_ = TSpinButtonState::sbNotDown, lastDown_ = TSpinButtonState::sbNotDown;
    bool dragging_ = false;
    int interval_ = 0;
};

class TUiSpinButton : public QWidget, public TSpinButtonLogic {
public:
    explicit TUiSpinButton(QWidget* parent = nullptr);

    // Assigning an empty image loads the program's arrow again.
    void SetUpGlyph(const QImage& glyph);
    void SetDownGlyph(const QImage& glyph);
    const QImage& UpGlyph() const { return upGlyph_; }
    const QImage& DownGlyph() const { return downGlyph_; }
    QWidget* FocusControlWidget() const { return focusControl_; }
    void SetFocusControl(QWidget* control) { focusControl_ = control; }

    // The picture of one state at the button's size.
    void DrawState(ui::TBitmap& bitmap, TSpinButtonState state);

protected:
    void Invalidate() override { update(); }
    QObject* Sender() override { return this; }
    void StartRepeat(int interval) override;
    void StopRepeat() override;
    void FocusControl() override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QImage upGlyph_, downGlyph_;
    QPointer<QWidget> focusControl_;
    std::unique_ptr<QTimer> repeat_;
};

// Up (next) and down (previous) halves over the whole height.
class TUiUpDown : public QWidget {
public:
    explicit TUiUpDown(QWidget* parent = nullptr);
    // A thumb-position notification: positive is "next", negative
    // "previous"; the position goes back to 0, so it never reaches an end.
    void ScrollTo(int position);
    int Position() const { return position_; }

    std::function<void(bool next)> OnClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int position_ = 0;
    bool changing_ = false;
};

enum class TValueType { vtInteger, vtFloat, vtHex };
enum class TSpinButtonKind { bkStandard, bkDiagonal };

class TSpinEditLogic {
public:
    virtual ~TSpinEditLogic() = default;

    double Value() const;
    void SetValue(double value);
    long long AsInteger() const { return static_cast<long long>(Value()); }
    double MinValue() const { return minValue_; }
    void SetMinValue(double v) { minValue_ = v; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double v) { maxValue_ = v; }
    double Increment() const { return increment_; }
    void SetIncrement(double v) { increment_ = v; }
    int Decimal() const { return decimal_; }
    void SetDecimal(int v);
    TValueType ValueType() const { return valueType_; }
    void SetValueType(TValueType v);
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool v) { editorEnabled_ = v; }
    bool ArrowKeys() const { return arrowKeys_; }
    void SetArrowKeys(bool v) { arrowKeys_ = v; }

    // With equal bounds nothing is clamped.
    double CheckValue(double value) const;
    virtual bool IsValidChar(char key) const;
    virtual void UpClick(QObject* sender);
    virtual void DownClick(QObject* sender);
    // On leaving the edit: a value outside the range is written back clamped.
    void Exit();
    // Whether a typed character goes on; a refused one beeps.
    bool KeyPress(char key);
    // Arrow keys step the value; true when the key was used.
    bool KeyDown(bool up);

    ui::TNotifyEvent OnChange, OnTopClick, OnBottomClick;
    bool Modified = false;

protected:
    virtual std::string EditText() const = 0;
    virtual void SetEditText(const std::string& text) = 0;
    virtual bool ReadOnly() const = 0;
    virtual QObject* Sender() { return nullptr; }
    virtual void Beep();
    // Fires OnChange unless the control is writing its own text.
    void Change();
    bool Changing() const { return changing_; }

private:
    void Step(double delta, const ui::TNotifyEvent& after);

    double minValue_ = 0, maxValue_ = 0, increment_ = 1;
    int decimal_ = 2;
    TValueType valueType_ = TValueType::vtInteger;
    bool editorEnabled_ = true, arrowKeys_ = true, changing_ = false;
};

class TUiSpinEdit : public QLineEdit, public TSpinEditLogic {
public:
    explicit TUiSpinEdit(QWidget* parent = nullptr);

    TSpinButtonKind ButtonKind() const { return buttonKind_; }
    void SetButtonKind(TSpinButtonKind kind);
    ui::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(ui::TAlignment alignment);
    TUiSpinButton* SpinButton() const { return button_; }
    TUiUpDown* UpDown() const { return upDown_; }

protected:
    std::string EditText() const override;
    void SetEditText(const std::string& text) override;
    bool ReadOnly() const override { return isReadOnly(); }
    QObject* Sender() override { return this; }
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void RecreateButton();
    void ResizeButton();

    TSpinButtonKind buttonKind_ = TSpinButtonKind::bkDiagonal;
    ui::TAlignment alignment_ = ui::TAlignment::taLeftJustify;
    TUiSpinButton* button_ = nullptr;
    TUiUpDown* upDown_ = nullptr;
};

}  // namespace orrisel::controls
