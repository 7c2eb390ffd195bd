#pragma once
// The item lists window: the income and outcome item lists of Config.Ini
// ("수입항목" and "지출항목") on two pages, each a check list box. Items are
// added, deleted, renamed, switched on and off and reordered by dragging;
// "확인" writes both sections back, renumbered from Items0, and "취소" writes
// nothing. TListSetLogic holds the two lists and the rules of the buttons
// and the drag; TListSetForm is the thin dialog that shows them.
//
// Names are CP949, trimmed (the settings file drops outer blanks) and at most
// MaxNameBytes bytes, the size of an entry's item, cut between characters.
// The module's information box is InfoBox of AddFunc.h.
#include <QDialog>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/AddFunc.h"
#include "app/ItemList.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace orrisel::controls {
class TUiCheckListBox;
}

namespace orrisel::app {

// Where the focus goes after a command.
enum class TListFocus { None, Edit, List };

class TListSetLogic {
public:
    static constexpr int IncomePage = 0;
    static constexpr int OutcomePage = 1;
    static constexpr std::size_t MaxNameBytes = 30;

    explicit TListSetLogic(std::string configFile);
    virtual ~TListSetLogic() = default;
    TListSetLogic(const TListSetLogic&) = delete;
    TListSetLogic& operator=(const TListSetLogic&) = delete;

    const std::string& ConfigFile() const { return configFile_; }
    // Both lists from the file, nothing selected.
    void Load();
    // Both sections replaced by the lists as they stand.
    void Save() const;

    // The page shown; its list is the one the buttons work on.
    int ActivePage() const { return page_; }
    void SetActivePage(int page);
    const std::vector<TCheckedItem>& Items(int page) const { return lists_.at(page); }
    // The selected item of a page's list, -1 for none.
    int ItemIndex(int page) const { return selected_.at(page); }
    void SetItemIndex(int page, int index);
    void SetChecked(int page, int index, bool checked);

    // Edit1's text.
    const std::string& EditText() const { return edit_; }
    // Edit1 changed to `text`; none when it holds a character CP949 lacks.
    // Refused text puts the edit back and tells the user why; text past
    // MaxNameBytes is cut. False when the edit was put back or cut.
    bool EditChange(const std::optional<std::string>& text);

    // AddButton, DeleteButton and RenameButton on the active list.
    TListFocus AddButtonClick();
    TListFocus DeleteButtonClick();
    TListFocus RenameButtonClick();

    // A drag within the active list: pressed on `index`, over `index`
    // (which becomes selected), dropped on `index` (the dragged item moves
    // there). Over or on no item (-1) changes nothing; the drop ends the drag.
    void BeginDrag(int index);
    bool Dragging() const { return dragFrom_ >= 0; }
    void DragOver(int index);
    void DragDrop(int index);
    void EndDrag() { dragFrom_ = -1; }

protected:
    // The lists or their selection changed.
    virtual void ListsChanged() {}
    // Shows EditText() in the edit again.
    virtual void RestoreEdit() {}

private:
    std::vector<TCheckedItem>& Current() { return lists_[page_]; }
    // The active list holds this name (letter case aside).
    bool Holds(const std::string& name) const;
    // The edit's text without outer blanks; the edit is emptied.
    std::string TakeName();

    std::string configFile_;
    std::array<std::vector<TCheckedItem>, 2> lists_;
    std::array<int, 2> selected_{-1, -1};
    int page_ = IncomePage;
    std::string edit_;
    int dragFrom_ = -1;
};

class TListSetForm : public QDialog, public TListSetLogic {
public:
    explicit TListSetForm(std::string configFile, QWidget* parent = nullptr);

    // FormShow: the lists from the file.
    void FormShow();
    controls::TUiCheckListBox* List(int page) const { return page == IncomePage ? IncomeList : OutcomeList; }

    QLineEdit* Edit1 = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* RenameButton = nullptr;
    QPushButton* Button5 = nullptr;  // 종료
    QTabWidget* PageControl1 = nullptr;
    controls::TUiCheckListBox* IncomeList = nullptr;
    controls::TUiCheckListBox* OutcomeList = nullptr;
    QPushButton* BitBtn1 = nullptr;  // 확인
    QPushButton* BitBtn2 = nullptr;  // 취소

    // Esc, the window's close, "취소" and "종료": modal result 2.
    void reject() override;

protected:
    void ListsChanged() override;
    void RestoreEdit() override;
    // The lists' mouse input on their viewports, for the drag.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BindEvents();
    void Focus(TListFocus focus);
    bool ListMouse(int page, QEvent* event);

    bool showing_ = false;  // the lists are being filled from the logic
};

// Shows the window modally over the main window on the settings file of the
// program directory; returns the modal result (1 OK, 2 Cancel).
int ShowListSetForm(const std::string& programDir);

}  // namespace orrisel::app
