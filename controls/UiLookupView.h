#pragma once
// The windows of the lookup controls: thin views that paint a lookup list
// or combo and hand its keys and mouse to the logic in UiLookup.
#include <QTimer>
#include <QWidget>

#include "controls/UiLookup.h"

namespace orrisel::controls {

// Paints a lookup list's rows; as a drop-down it is a tool window that
// never takes the activation, so the combo keeps the focus.
class TLookupListView : public QWidget {
public:
    TLookupListView(TUiDBLookupList& list, QWidget* parent, bool popup);

    TUiDBLookupList& List() const { return list_; }
    int ItemHeight() const;
    bool AutoScrolling() const { return autoScroll_.isActive(); }
    // Called after a row was chosen with the mouse.
    std::function<void(bool inside)> OnRelease;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void PaintRow(class QPainter& painter, int row);
    // Runs the list's auto-scroll for a period (-1 stops it).
    void Schedule(int period);

    QTimer autoScroll_;

    TUiDBLookupList& list_;
};

class TLookupComboView : public QWidget {
public:
    explicit TLookupComboView(TUiDBLookupCombo& combo, QWidget* parent = nullptr);

    TUiDBLookupCombo& Combo() const { return combo_; }
    TLookupListView& ListView() const { return *listView_; }
    // Opens or closes the drop-down to follow the combo.
    void SyncDropDown();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int ButtonWidth() const;

    TUiDBLookupCombo& combo_;
    TLookupListView* listView_;
};

}  // namespace orrisel::controls
