#pragma once
// The entry window: item, amount, count and remark of one ledger entry, with
// the way into its detail lines. TInputLogic holds the values and the rules
// (the amount check against the detail lines, the "*" count button, which
// button Enter presses, field sizes); TInputForm is the thin dialog.
// ShowInputForm runs one window modally over an EntryValues record.
//
// Results keep the platform's numbers: 6 "확인", 1 "추가", 7 "취소" (2 for
// the window closed otherwise). Texts are CP949.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/Money.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orrisel::controls {
class TCurrencyEdit;
class TUiSpinEdit;
class TUiSpeedButton;
}  // namespace orrisel::controls

namespace orrisel::app {

constexpr int mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7;

// The values carried between the main window and the entry window.
struct TEntryValues {
    std::string Kind;  // "수입" or "지출"
    std::string Item;
    Currency Income, Outcome;
    int Account = 0;  // the count
    std::string Bigo;

    void Clear() { *this = TEntryValues{}; }
    // The amount of the entry's kind: Income for "수입", else Outcome.
    Currency Amount() const;
    void SetAmount(Currency amount);
};

// Adding an entry makes "추가" the default button; editing one makes "확인".
enum class TInputMode { Add, Edit };

// What the window asks of the current entry's detail lines.
struct TEntryDetails {
    std::function<Currency()> Sum;    // the lines' total
    std::function<int()> Count;       // how many lines
    // Opens the detail window for the item; the lines' total afterwards.
    // Empty: the window has no detail button.
    std::function<Currency(const std::string& item)> Show;
};

struct TInputContext {
    std::string ConfigFile;  // Config.Ini, for the kind's item list
    TInputMode Mode = TInputMode::Add;
    TEntryDetails Details;
    int ItemSize = 30;   // bytes of the entry's fields
    int BigoSize = 200;
};

class TInputLogic {
public:
    static constexpr int MinCount = 1, MaxCount = 99999;

    explicit TInputLogic(TInputContext context);
    virtual ~TInputLogic() = default;
    TInputLogic(const TInputLogic&) = delete;
    TInputLogic& operator=(const TInputLogic&) = delete;

    // Before the show: the offered items are the kind's items in use; an
    // entry's own item stays offered when the list lacks it; the item
    // selected is the values' one, else the first.
    void Load(const TEntryValues& values, std::vector<std::string> items);
    // After "확인" or "추가": the window's values into `values`.
    void Store(TEntryValues& values) const;

    const std::string& Caption() const { return kind_; }
    const std::vector<std::string>& Items() const { return items_; }
    int ItemIndex() const { return itemIndex_; }
    std::string Item() const;
    Currency Amount() const { return amount_; }
    int Count() const { return count_; }
    const std::string& Bigo() const { return bigo_; }
    TInputMode Mode() const { return context_.Mode; }
    bool HasDetailButton() const { return static_cast<bool>(context_.Details.Show); }
    // The result Enter gives: "추가" while adding, "확인" while editing.
    int DefaultResult() const { return Mode() == TInputMode::Edit ? mrYes : mrOk; }

    // The controls changed.
    void SetItemIndex(int index);
    void SetAmount(Currency amount) { amount_ = amount; }
    // Clamped to 1..99999.
    void SetCount(int count);
    // The remark changed to `text` (none when CP949 cannot hold it): cut to
    // the field's size at a character boundary, or refused with a message.
    // False when the edit must show Bigo() again.
    bool BigoChange(const std::optional<std::string>& text);

    // DetailButton: the detail window, then the amount := the lines' total.
    void DetailButtonClick();
    // "*": the count := the number of detail lines (at least 1, with a word
    // when there are none).
    void CountButtonClick();
    // The amount check: with detail lines whose total differs from the
    // amount, a warning and the amount := the total. True when corrected.
    bool CheckAmount();
    // A closing button: the amount check for "확인" and "추가", then closes.
    void Close(int result);

protected:
    // Shows every value in its control again.
    virtual void ShowValues() {}
    virtual void CloseForm(int /*result*/) {}

private:
    TInputContext context_;
    std::string kind_;
    std::vector<std::string> items_;
    int itemIndex_ = -1;
    Currency amount_;
    int count_ = MinCount;
    std::string bigo_;
};

class TInputForm : public QDialog, public TInputLogic {
public:
    explicit TInputForm(TInputContext context, QWidget* parent = nullptr);

    QComboBox* ItemCombo = nullptr;
    controls::TCurrencyEdit* CurrEdit = nullptr;
    controls::TUiSpinEdit* AccountSpinEdit = nullptr;
    QLineEdit* BigoEdit = nullptr;
    QPushButton* DetailButton = nullptr;
    controls::TUiSpeedButton* UiSpeedButton1 = nullptr;  // "*"
    QPushButton* BitBtn1 = nullptr;                      // 확인
    QPushButton* BitBtn2 = nullptr;                      // 취소
    QPushButton* AddBtn = nullptr;                       // 추가

    // Load, with the caption and the default button.
    void Prepare(const TEntryValues& values, std::vector<std::string> items);

protected:
    void ShowValues() override;
    void CloseForm(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void BuildLayout();
    void BindEvents();
    // The amount and count as typed so far into the logic.
    void ReadControls();

    bool showing_ = false;
};

// The warning that the amount is set to the detail lines' total.
void WarnAmountCorrected();

// Runs the entry window over `values`: caption, items and controls from
// them; on "확인" (6) or "추가" (1) the window's values written back; any
// other result leaves them as they were. Centred over the main window.
int ShowInputForm(TEntryValues& values, const TInputContext& context);

}  // namespace orrisel::app
