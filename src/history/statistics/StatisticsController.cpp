/*
 * Connects the options store, the history loader and the two models. Run checks the stored options
 * and takes the object list and the current object from them. The working-hour getters and
 * SaveWorkHours convert between QTime and the stored date-times. Load asks the loader for a
 * period, builds a lean track, evaluates it and fills both models. Run must come before Load,
 * because Load checks the index it reports against the list Run filled.
 */
#include "history/statistics/StatisticsController.h"

#include "history/statistics/StatisticsTexts.h"
#include "monitor/MonitorTexts.h"
#include "monitor/OptionsStore.h"

#include <QScopeGuard>

#include <algorithm>

namespace zemlar {

namespace {

// Working hours are stored as times of 1 January 2000.
const QDate WorkHourDate(2000, 1, 1);

} // namespace

TStatisticsController::TStatisticsController(TOptionsStore &store, THistoryLoader &loader, QObject *parent)
    : QObject(parent), FStore(store), FLoader(loader)
{
}

int TStatisticsController::ShowBox(const QString &text, const QString &caption, int kind)
{
    // With no message-box function set, no box is shown and mrNone is returned.
    return FMessageBox ? FMessageBox(text, caption, kind, false, 0, 0, qmbdbButton1, qmbbOK) : mrNone;
}

bool TStatisticsController::Run()
{
    const TApplicationOptions options = FStore.GetApplicationOptions();
    // Clamping keeps the loop below within the ObjectNumber array.
    const int amount = std::clamp(options.ObjectAmount, 0, MaxObjectAmount);
    if (!options.DataIsValid || options.DemoMode || amount == 0) {
        ShowBox(texts::StatisticsNotAvailable, texts::StatisticsAttention, qmbkInformation);
        return false;
    }
    FObjectNumbers.clear();
    for (int i = 0; i < amount; ++i)
        FObjectNumbers << options.ObjectNumber[size_t(i)];
    // A stored index outside the list falls back to the first object.
    FCurrentObjectIndex = options.CurrentObjectIndex >= 0 && options.CurrentObjectIndex < amount
                              ? options.CurrentObjectIndex
                              : 0;
    FTable.Clear();
    FSummary.Clear();
    return true;
}

QTime TStatisticsController::StartWorkHour()
{
    return WorkHourTime(FStore.GetStartWorkHour());
}

QTime TStatisticsController::FinishWorkHour()
{
    return WorkHourTime(FStore.GetFinishWorkHour());
}

void TStatisticsController::SaveWorkHours(const QTime &from, const QTime &to)
{
    // Seconds are dropped and the date is fixed, so only hour and minute are stored.
    FStore.SaveWorkHourFilter(EncodeDateTime(WorkHourDate, QTime(from.hour(), from.minute())),
                              EncodeDateTime(WorkHourDate, QTime(to.hour(), to.minute())));
}

void TStatisticsController::Load(int objectIndex, const QTime &from, const QTime &to)
{
    FTable.Clear();
    FSummary.Clear();
    // The tables are emptied before the request, so a cancelled or invalid request leaves the
    // window empty.
    FHistoryIsLoaded = false;
    FCurrentObjectIndex = objectIndex;

    const TLoadHistoryOptions request = FLoader.RunForPeriod(objectIndex);
    if (!request.DataIsValid)
        return;
    emit busyChanged(true);
    // The guard emits busyChanged(false) on every exit after this point, including the early
    // returns and exceptions.
    const auto idle = qScopeGuard([this] { emit busyChanged(false); });
    // The options as stored now: the loader has just read them too.
    const TApplicationOptions options = FStore.GetApplicationOptions();
    const TLeanTrack track = BuildLeanTrack(request, FLoader.ApplicationDataFolder(), TrackFilterOf(options));
    // The warning does not stop the evaluation of the segments that were built.
    if (track.SegmentLimitReached)
        ShowBox(texts::SegmentLimitText, texts::SegmentLimitCaption, qmbkWarning);
    if (track.PointAmount() <= 0) {
        ShowBox(texts::StatisticsNoData, texts::StatisticsAttention, qmbkInformation);
        return;
    }
    const int index = request.ObjectIndex;
    // An index outside the fuel array gives consumption 0, and so fuel 0 in every row.
    const double fuel = index >= 0 && index < MaxObjectAmount ? options.FuelConsumption[size_t(index)] : 0.0;
    const TStatistics statistics = EvaluateStatistics(track, TWorkHours::FromTimes(from, to), fuel);
    FTable.SetStatistics(statistics);
    FSummary.SetStatistics(statistics);
    FHistoryIsLoaded = true;
    // The loader's window may pick another object than objectIndex. The combo box follows it only
    // when that index is in the list.
    if (index >= 0 && index < FObjectNumbers.size()) {
        FCurrentObjectIndex = index;
        emit currentObjectShown(index);
    }
}

} // namespace zemlar
