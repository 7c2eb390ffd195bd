#pragma once
// A label drawn through an off-screen picture at an offset, the base of the
// scrolling label; its colour can cycle through reds, greens and blues.
#include <QWidget>
#include <string>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace orrisel::controls {

// The colours the cycling caption takes, one step per redraw.
class TFxColorCycle {
public:
    ui::TColor Next();

private:
    int r_ = 0, g_ = 0, b_ = 0;
};

class TFxCustomLabel : public QWidget {
public:
    explicit TFxCustomLabel(QWidget* parent = nullptr);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const ui::TFont& Font() const { return font_; }
    void SetFont(const ui::TFont& font);
    ui::TColor Color() const { return color_; }
    void SetColor(ui::TColor color);
    int OffSetX() const { return offSetX_; }
    void SetOffSetX(int value);
    int OffSetY() const { return offSetY_; }
    void SetOffSetY(int value);
    bool ColorChange() const { return colorChange_; }
    void SetColorChange(bool value) { colorChange_ = value; }

    // The picture the control shows, redrawn on every change.
    ui::TBitmap& Picture() { return bitmap_; }

protected:
    // Draws the caption anew into the picture and shows it at once.
    void Redraw();
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent*) override { Redraw(); }

private:
    TFxColorCycle cycle_;
    std::string caption_;
    ui::TBitmap bitmap_;
    ui::TFont font_;
    ui::TColor color_ = ui::clWindow;
    int offSetX_ = 0, offSetY_ = 0;
    bool colorChange_ = false;
};

}  // namespace orrisel::controls
