#pragma once
// Route building: the points of one object's day split into stops,
// movement and gaps without data by the rules of a route filter, day by day
// over a period, with a cache file per object, day and filter.

#include "player/route/RouteStage.h"
#include "store/DatabaseRecords.h"
#include "store/PointDataSet.h"

#include <QString>

#include <functional>

namespace zemlar {

class EZemlarExpertFilterBuilderRouteError : public EZemlarExpertFilterBuilderError {
public:
    using EZemlarExpertFilterBuilderError::EZemlarExpertFilterBuilderError;
    const char *ClassName() const noexcept override { return "EZemlarExpertFilterBuilderRouteError"; }
};

// Counts −1 when only a pass is reported, an empty comment when the call
// only gives a chance to cancel. Setting ACancel ends the build with
// EZemlarExpertUserCancelError.
using TZemlarExpertFilterBuilderRouteProgressEvent =
    std::function<void(int AFileCount, int AFileDone, const QString &APassComment, bool &ACancel)>;

// Where the day files are read from and the route cache is kept, each
// ending in "/" (the application's data local and report folders).
struct TZemlarExpertRouteFolders {
    QString DataLocalDir;
    QString ReportDir;
};

class TZemlarExpertFilterBuilderRoute {
public:
    explicit TZemlarExpertFilterBuilderRoute(TZemlarExpertRouteFolders folders = {});

    // One day from an open point table into the route (route id 0).
    void BuildDay(const TZemlarExpertObjectHandle &AObject, const TZemlarExpertObjectFilter &AFilter,
                  TZemlarExpertObjectPointDataSet *APoints, TZemlarExpertObjectRoute *ARoute,
                  const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress = {}) const;
    // One day into arrays. A table without points, or with a single one,
    // gives an empty route.
    void BuildDay(const TZemlarExpertObjectHandle &AObject, const TZemlarExpertObjectFilter &AFilter,
                  TZemlarExpertObjectPointDataSet *APoints, TZemlarExpertObjectStageArray &AStageArray,
                  TZemlarExpertObjectPointArray &APointArray,
                  const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress = {}) const;
    // The same from the table's rows as an array.
    void BuildDay(const TZemlarExpertObjectHandle &AObject, const TZemlarExpertObjectFilter &AFilter,
                  const TZemlarExpertObjectPointArray &ARows, TZemlarExpertObjectStageArray &AStageArray,
                  TZemlarExpertObjectPointArray &APointArray,
                  const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress = {}) const;

    // Every day of [ADateBeg, ADateEnd] that has a local day file, in date
    // order, stage identifiers running on from day to day. The route is
    // not cut to the times of the two dates.
    void BuildPeriod(const TZemlarExpertObjectHandle &AObject, TDateTime ADateBeg, TDateTime ADateEnd,
                     bool ATimeBegEnabled, bool ATimeEndEnabled, const TZemlarExpertObjectFilter &AFilter,
                     bool ARouteCacheEnabled, TZemlarExpertObjectRoute *ARoute,
                     const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress = {}) const;
    void BuildPeriod(const TZemlarExpertObjectHandle &AObject, TDateTime ADateBeg, TDateTime ADateEnd,
                     bool ATimeBegEnabled, bool ATimeEndEnabled, const TZemlarExpertObjectFilter &AFilter,
                     bool ARouteCacheEnabled, TZemlarExpertObjectStageArray &AStageArray,
                     TZemlarExpertObjectPointArray &APointArray,
                     const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress = {}) const;

    // The cache file of a day: report folder/PlayerOffline/Routes/sss-oooooo/
    // sss-oooooo-yyyymmdd-<filter fingerprint>.rcf.
    QString CacheFileName(const TZemlarExpertObjectHandle &AObject, TDateTime ADay,
                          const TZemlarExpertObjectFilter &AFilter) const;

    // Statistics of a movement stage from its points: times, length, lowest,
    // highest and average speed (0 for a stage without duration).
    static void MovementStatistics(const TZemlarExpertObjectPointArray &APoints, TZemlarExpertObjectStage &AStage);

private:
    // The day's route from its cache file, appended to the arrays; false
    // (the arrays as they were, the file deleted) when the file is
    // missing, unreadable or made from other data.
    bool ReadCache(const QString &AFileName, const TZemlarExpertObjectHandle &AObject, TDateTime ADay,
                   const QString &AFingerprint, const class TZemlarExpertObjectPointDataFile &ADataFile,
                   TZemlarExpertObjectStageArray &AStages, TZemlarExpertObjectPointArray &APoints) const;
    void WriteCache(const QString &AFileName, const TZemlarExpertObjectHandle &AObject, TDateTime ADay,
                    const QString &AFingerprint, const class TZemlarExpertObjectPointDataFile &ADataFile,
                    const TZemlarExpertObjectStageArray &AStages, const TZemlarExpertObjectPointArray &APoints) const;

    TZemlarExpertRouteFolders FFolders;
};

} // namespace zemlar
