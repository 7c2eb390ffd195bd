#pragma once
// The data navigator: ten buttons that move through, change and reread the
// dataset of a data source (first, prior, next, last, insert, delete, edit,
// post, cancel, refresh). TNavigatorLogic follows the dataset's state and
// says which buttons are enabled; TDBNavigator is the Qt row of buttons.
//
// Enabled: first and prior while active and not at the beginning; next and
// last while active and not at the end; insert and refresh while the dataset
// can be modified; delete while it can be modified and holds a record; edit
// while it can be modified and is not editing; post and cancel while it is
// editing. With no source, an inactive dataset or the navigator disabled,
// none is.
//
// A click on an enabled button fires BeforeAction, runs the dataset's
// operation and then fires OnClick. Delete first asks "레코드를
// 삭제하시겠습니까?" through the application's message service when
// ConfirmDelete is on; anything but OK keeps the record. Engine errors of
// the operation propagate to the caller.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/data/DataSource.h"

class QToolButton;

namespace orrisel::ui {

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
constexpr int kNavigateButtons = 10;

using TNavClickEvent = std::function<void(QObject* sender, TNavigateBtn button)>;

extern const std::string DeleteRecordQuestion;

class TNavigatorLogic {
public:
    TNavigatorLogic();
    virtual ~TNavigatorLogic();
    TNavigatorLogic(const TNavigatorLogic&) = delete;
    TNavigatorLogic& operator=(const TNavigatorLogic&) = delete;

    data::TDataSource* DataSource() const;
    void SetDataSource(data::TDataSource* source);
    bool NavigatorEnabled() const { return enabled_; }
    void SetNavigatorEnabled(bool on);
    bool ButtonEnabled(TNavigateBtn button) const { return buttonsEnabled_[button]; }

    // One hint per button, in button order.
    const std::array<std::string, kNavigateButtons>& Hints() const { return hints_; }
    void SetHints(const std::array<std::string, kNavigateButtons>& hints);

    bool ConfirmDelete = true;
    TNavClickEvent BeforeAction;
    TNavClickEvent OnClick;

    // The button's action; a disabled button does nothing.
    void BtnClick(TNavigateBtn button);

protected:
    // The enabled states or the hints changed.
    virtual void ButtonsChanged() {}
    virtual QObject* Sender() { return nullptr; }

private:
    class TNavDataLink;
    void UpdateButtons();
    void RunAction(data::TDataSet& dataSet, TNavigateBtn button);

    std::unique_ptr<TNavDataLink> link_;
    bool enabled_ = true;
    std::array<bool, kNavigateButtons> buttonsEnabled_{};
    std::array<std::string, kNavigateButtons> hints_;
};

class TDBNavigator : public QWidget, public TNavigatorLogic {
public:
    explicit TDBNavigator(QWidget* parent = nullptr);

    QToolButton* Button(TNavigateBtn button) const { return buttons_[button]; }

protected:
    void ButtonsChanged() override;
    QObject* Sender() override { return this; }
    void changeEvent(QEvent* event) override;

private:
    std::array<QToolButton*, kNavigateButtons> buttons_{};
};

}  // namespace orrisel::ui
