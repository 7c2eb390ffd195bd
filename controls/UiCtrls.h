#pragma once
// List boxes: TUiCustomListBox keeps its horizontal extent at the widest
// item, lets the owner report item widths, greys the selection while
// unfocused and answers which item lies at a point. TUiCheckListBox puts a
// check image before every item (check boxes, radio buttons or check
// marks) with three states and per-item enabling, toggled by keyboard and
// mouse, and keeps the states in an INI section through a form placement.
#include <QListWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/Placemnt.h"
#include "platform/os/Exception.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Events.h"

namespace orrisel::controls {

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

enum class TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
enum TOwnerDrawState : unsigned { odSelected = 1, odFocused = 2, odDisabled = 4 };

using TDrawItemEvent =
    std::function<void(QObject* control, int index, ui::TCanvas& canvas, const ui::TRect& rect, unsigned state)>;
using TMeasureItemEvent = std::function<void(QObject* control, int index, int& height)>;
using TGetItemWidthEvent = std::function<void(QObject* control, int index, int& width)>;

class TUiCustomListBox;

// The items of a list box, CP949 texts with one 32-bit value each.
class TUiListBoxStrings {
public:
    explicit TUiListBoxStrings(TUiCustomListBox* box) : box_(box) {}

    int Count() const;
    // Indexes outside the items raise "List index out of bounds (%d)".
    std::string Get(int index) const;
    void Put(int index, const std::string& text);
    // A sorted list box puts the item in its place; returns where.
    int Add(const std::string& text);
    void Insert(int index, const std::string& text);
    void Delete(int index);
    void Clear();
    std::intptr_t Objects(int index) const;
    void SetObjects(int index, std::intptr_t data);
    // Items keep their values (and check states) when they move.
    void Exchange(int a, int b);
    void Move(int from, int to);
    int IndexOf(const std::string& text) const;  // without regard to case
    std::vector<std::string> Strings() const;
    // Replaces the items; from a check list box the states come along.
    void Assign(const TUiListBoxStrings& other);
    void BeginUpdate();
    void EndUpdate();

private:
    void Check(int index, int limit) const;
    TUiCustomListBox* box_;
    int updating_ = 0;
};

class TUiCustomListBox : public QListWidget {
public:
    explicit TUiCustomListBox(QWidget* parent = nullptr);

    TUiListBoxStrings& Items() { return items_; }
    const TUiListBoxStrings& Items() const { return items_; }
    void SetItems(const std::vector<std::string>& items);

    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle style);
    virtual int ItemHeight() const;
    void SetItemHeight(int height);
    int Columns() const { return columns_; }
    void SetColumns(int columns);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v);
    bool ExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool v);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int v);
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool v);
    bool GraySelection() const { return graySelection_; }
    void SetGraySelection(bool v);
    ui::TColor Color() const { return color_; }
    void SetColor(ui::TColor color);
    int WidestItem() const { return widest_; }

    int TopIndex() const;
    void SetTopIndex(int index);
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);
    int SelectedCount() const;
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    // -1 outside the client area; past the last item -1 when `existing`,
    // else the count.
    int ItemAtPos(ui::TPoint point, bool existing) const;
    // For index = count the place after the last item; beyond, empty.
    ui::TRect ItemRect(int index) const;
    void Clear();

    virtual int GetItemWidth(int index);
    virtual void DrawItem(int index, ui::TCanvas& canvas, const ui::TRect& rect, unsigned state);
    virtual void MeasureItem(int index, int& height);

    // Paints item `index` as the list shows it, into `bitmap`.
    void PaintItem(ui::TBitmap& bitmap, int index, unsigned state);

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;
    void SetOnGetItemWidth(TGetItemWidthEvent event);
    void SetOnDrawItem(TDrawItemEvent event);
    ui::TNotifyEvent OnClick, OnDblClick;

protected:
    friend class TUiListBoxStrings;
    // Item life, for the widest width and the check states.
    virtual void ItemAdded(int index);
    virtual void ItemDeleting(int index);
    void RecalcWidest();
    // The text in the canvas's font at (x, y), tabs at the tab stops.
    void TabbedText(ui::TCanvas& canvas, int x, int y, const std::string& text);
    int TabbedWidth(ui::TCanvas& canvas, const std::string& text);
    ui::TCanvas& Measure();
    void InvalidateItem(int index);
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // OnClick reports selections the user makes, not the program's.
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

    TGetItemWidthEvent onGetItemWidth_;
    bool suspendDrawEvent_ = false;

private:
    void ApplySelectionMode();
    void ApplyLayout();
    int TabStop();

    TUiListBoxStrings items_{this};
    TListBoxStyle style_ = TListBoxStyle::lbStandard;
    int itemHeight_ = 16, columns_ = 0, tabWidth_ = 0, widest_ = 0;
    bool multiSelect_ = false, extendedSelect_ = true, sorted_ = false, autoScroll_ = false, graySelection_ = false;
    bool userInput_ = false;
    ui::TColor color_ = ui::clWindow;
    ui::TCanvas measure_;
};

enum class TCheckBoxState { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };
enum class TCheckKind { ckCheckBoxes = 0, ckRadioButtons = 1, ckCheckMarks = 2 };

// One item of a form's stored list, as older and current layouts hold it.
struct TStoredCheckItem {
    std::string text;
    bool checked = false;
    bool enabled = true;
    std::optional<int> state;
};

class TUiCheckListBox : public TUiCustomListBox {
public:
    static constexpr int InternalVersion = 202;

    explicit TUiCheckListBox(QWidget* parent = nullptr);

    TCheckBoxState State(int index) const;
    void SetState(int index, TCheckBoxState state);
    bool Checked(int index) const { return State(index) == TCheckBoxState::cbChecked; }
    void SetChecked(int index, bool checked) {
        SetState(index, checked ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
    }
    bool ItemEnabled(int index) const;
    void SetItemEnabled(int index, bool enabled);
    TCheckKind CheckKind() const { return checkKind_; }
    void SetCheckKind(TCheckKind kind);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }
    // Radio buttons: the first checked item; -1 otherwise.
    int CheckedIndex() const;
    void SetCheckedIndex(int index);
    // Sets every item (or every enabled one) to `state`.
    void ApplyState(TCheckBoxState state, bool enabledOnly);
    // As a click on the check: unchecked, (grayed,) checked, unchecked.
    void Toggle(int index);
    int CheckWidth() const { return checkWidth_; }
    int CheckHeight() const { return checkHeight_; }

    TFormPlacement* IniStorage() const { return iniLink_.IniObjectStorage(); }
    void SetIniStorage(TFormPlacement* storage) { iniLink_.SetStorage(storage); }
    void SaveToIni();
    void LoadFromIni();

    // The form's stored list: the entries as they stand, and reading them
    // back from a layout of the given version.
    std::vector<TStoredCheckItem> StoredItems() const;
    void ReadStoredItems(int version, const std::vector<TStoredCheckItem>& items);
    // Whether the list differs from the ancestor form's, so it is written.
    bool StoredItemsDiffer(const TUiCheckListBox* ancestor) const;

    int ItemHeight() const override;
    int GetItemWidth(int index) override;
    void DrawItem(int index, ui::TCanvas& canvas, const ui::TRect& rect, unsigned state) override;

    ui::TNotifyEvent OnClickCheck;
    std::function<void(QObject* sender, int index)> OnStateChange;

protected:
    virtual void ClickCheck();
    virtual void StateChanged(int index);
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void Store(int index, TCheckBoxState state);
    void BringRadiosInLine();
    std::string IniSectionName() const;

    TCheckKind checkKind_ = TCheckKind::ckCheckBoxes;
    bool allowGrayed_ = false, reading_ = false;
    int checkWidth_, checkHeight_;
    TIniLink iniLink_;
};

}  // namespace orrisel::controls
