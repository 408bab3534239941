#pragma once
// The statistics window's work without widgets: whether it may open, the
// object list and working hours it opens with, and "Загрузить": the
// history loader's period request, the track built without thinning, the
// evaluation into the two tables. The window shows what it reports.

#include "history/loader/HistoryLoader.h"
#include "history/statistics/StatisticsModel.h"

#include <QList>
#include <QObject>
#include <QTime>

namespace zemlar {

class TOptionsStore;

class TStatisticsController : public QObject {
    Q_OBJECT
public:
    using TMessageBoxFunction = THistoryLoader::TMessageBoxFunction;

    // The data folder is the loader's.
    TStatisticsController(TOptionsStore &store, THistoryLoader &loader, QObject *parent = nullptr);

    // The window opens: false, after an information box, when the stored
    // options are not valid, in demo mode or without objects. Otherwise the
    // object list and the current object are taken from the options and
    // the tables are emptied.
    bool Run();
    const QList<int> &ObjectNumbers() const { return FObjectNumbers; }
    int CurrentObjectIndex() const { return FCurrentObjectIndex; }

    // The stored working hours (9:00 and 18:00 by default), and storing them.
    QTime StartWorkHour();
    QTime FinishWorkHour();
    void SaveWorkHours(const QTime &from, const QTime &to);

    // "Загрузить" for the object of this index of the list, with these
    // working hours. Returns once the loader's window has closed and the
    // tables are filled (or a box has said why not).
    void Load(int objectIndex, const QTime &from, const QTime &to);
    bool HistoryIsLoaded() const { return FHistoryIsLoaded; }

    TStatisticsTableModel &Table() { return FTable; }
    TStatisticsSummaryModel &Summary() { return FSummary; }

    void SetMessageBox(TMessageBoxFunction show) { FMessageBox = std::move(show); }

signals:
    // Hourglass cursor on or off.
    void busyChanged(bool busy);
    // The object whose statistics are shown, chosen in the loader's window.
    void currentObjectShown(int index);

private:
    int ShowBox(const QString &text, const QString &caption, int kind);

    TOptionsStore &FStore;
    THistoryLoader &FLoader;
    TMessageBoxFunction FMessageBox;
    QList<int> FObjectNumbers;
    int FCurrentObjectIndex = 0;
    bool FHistoryIsLoaded = false;
    TStatisticsTableModel FTable;
    TStatisticsSummaryModel FSummary;
};

} // namespace zemlar
