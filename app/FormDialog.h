#pragma once
// A modal window with the two moments its module handles: FormShow before it
// is first seen, FormClose once when it closes (however it closes).
// Subclasses whose FormClose must also run on destruction call
// CloseOnce() from their destructor.
#include <QDialog>

namespace orrisel::app {

class TFormDialog : public QDialog {
public:
    using QDialog::QDialog;

    virtual void FormShow() {}
    virtual void FormClose() {}

protected:
    void CloseOnce() {
        if (closed_) return;
        closed_ = true;
        FormClose();
    }
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (shown_) return;
        shown_ = true;
        FormShow();
    }
    void done(int result) override {
        CloseOnce();
        QDialog::done(result);
    }

private:
    bool shown_ = false;
    bool closed_ = false;
};

}  // namespace orrisel::app
