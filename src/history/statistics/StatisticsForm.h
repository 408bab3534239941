#pragma once
// The window "Статистика": the object, the working hours and "Загрузить"
// on top, the period table with its footer of sums and the summary table
// in the group "Пробег", and "Закрыть". Not modal; it shows what its
// TStatisticsController reports and forwards its buttons there.

#include "history/statistics/StatisticsController.h"
#include "shell/ScreenCursor.h"

#include <QWidget>

class QComboBox;
class QPushButton;
class QTableView;
class QTimeEdit;

namespace zemlar {

class TOptionsStore;
class TStatisticsFooter;

class TStatisticsForm : public QWidget {
    Q_OBJECT
public:
    // The loader's period window (its view) is the caller's.
    TStatisticsForm(TOptionsStore &store, THistoryLoader &loader, QWidget *parent = nullptr);
    ~TStatisticsForm() override;

    // Opens the window over the stored options, or says why it cannot.
    void Run();

    TStatisticsController &Controller() { return FController; }
    QComboBox *ObjectNumberComboBox() const { return FObjectNumberComboBox; }
    QTimeEdit *StartTimeEdit() const { return FStartTimeEdit; }
    QTimeEdit *FinishTimeEdit() const { return FFinishTimeEdit; }
    QPushButton *AbplayButton() const { return FAbplayButton; }
    QPushButton *ExitButton() const { return FExitButton; }
    QTableView *StatisticsGrid() const { return FStatisticsGrid; }
    QTableView *SummaryGrid() const { return FSummaryGrid; }
    // The footer under the period table.
    QWidget *StatisticsFooter() const;

private:
    void AbplayButtonClick();
    void TimeEditChanged();
    void SetBusyCursor(bool busy);

    TStatisticsController FController;
    QComboBox *FObjectNumberComboBox;
    QTimeEdit *FStartTimeEdit;
    QTimeEdit *FFinishTimeEdit;
    QPushButton *FAbplayButton;
    QPushButton *FExitButton;
    QTableView *FStatisticsGrid;
    TStatisticsFooter *FFooter;
    QTableView *FSummaryGrid;
    TBusyCursorSwitch FBusyCursor;
};

} // namespace zemlar
