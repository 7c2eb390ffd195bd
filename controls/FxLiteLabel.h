#pragma once
// A label that takes another font colour while the pointer is over it and
// can open a file, or start a program on it, when pressed.
#include <QMouseEvent>
#include <functional>
#include <string>

#include "platform/ui/Label.h"

namespace orrisel::controls {

class TFxLiteLabel : public ui::TLabel {
public:
    explicit TFxLiteLabel(QWidget* parent = nullptr);

    ui::TColor EnterColor() const { return enterColor_; }
    void SetEnterColor(ui::TColor value) { enterColor_ = value; }
    bool ExecuteLink() const { return executeLink_; }
    void SetExecuteLink(bool value) { executeLink_ = value; }
    const std::string& LinkFile() const { return linkFile_; }
    void SetLinkFile(const std::string& value) { linkFile_ = value; }
    const std::string& LinkProg() const { return linkProg_; }
    void SetLinkProg(const std::string& value) { linkProg_ = value; }
    const std::string& LinkRoot() const { return linkRoot_; }
    void SetLinkRoot(const std::string& value) { linkRoot_ = value; }

    // LinkRoot + LinkFile, or LinkFile alone when that file does not exist.
    std::string LinkPath() const;

    // The steps the pointer drives.
    void MouseEntered();
    void MouseLeft();
    void Pressed(Qt::MouseButton button, QPoint at);

    std::function<void(QObject* sender, Qt::MouseButton button, QPoint at)> OnMouseDown;

protected:
    // Starts the program on the path, or opens the path with the desktop's
    // program for it; a failure is shown in a message box.
    virtual void Launch(const std::string& program, const std::string& path);

    void enterEvent(QEnterEvent*) override { MouseEntered(); }
    void leaveEvent(QEvent*) override { MouseLeft(); }
    void mousePressEvent(QMouseEvent* e) override { Pressed(e->button(), e->position().toPoint()); }

private:
    ui::TColor enterColor_ = ui::clRed;
    ui::TColor savedColor_ = ui::clWindowText;
    bool executeLink_ = false;
    std::string linkFile_, linkProg_, linkRoot_;
};

}  // namespace orrisel::controls
