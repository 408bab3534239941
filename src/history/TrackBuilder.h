#pragma once
// The track builder: the day files of a history request merged in time
// order, filtered, cut to the requested span, split into movement and
// parking segments, thinned for drawing and measured. BuildTrack is a pure
// function of its arguments (files, settings, no shared state), so it can
// run on any thread.

#include "history/HistoryFiles.h"
#include "history/LoadHistoryOptions.h"
#include "history/TrackFilter.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zemlar {

inline constexpr char16_t MovementSegment = u'M';
inline constexpr char16_t ParkingSegment = u'P';
// "Движение" or "Стоянка", as tables and exports name a segment's type.
QString SegmentTypeText(char16_t type);

// Segments of a built track, index for index. A parking segment owns one
// point (its start position); a movement segment the points from
// StartSegment to FinishSegment. Segments follow one another in the
// buffers in time order.
struct TTrackInfo {
    static constexpr int MaxSegmentAmount = 5000;

    bool DataIsValid = false; // cleared when a build starts, set when it has run
    int SegmentAmount = 0;
    std::vector<int> StartSegment;  // index of the first point
    std::vector<int> FinishSegment; // index of the last point
    std::vector<char16_t> SegmentType; // MovementSegment or ParkingSegment
    std::vector<TDateTime> StartSegmentDT;
    std::vector<TDateTime> FinishSegmentDT;
    std::vector<double> MaxSpeed;     // km/h, 0 for parking
    std::vector<double> AverageSpeed; // km/h, mean of the step speeds, 0 for parking
    std::vector<double> Mileage;      // km, 0 for parking

    void Clear();
    // Appends a segment with zero figures; returns its index.
    int AddSegment(char16_t type, int start, int finish, TDateTime startDT, TDateTime finishDT);
    void Resize(int amount);
};

// What a build yields: the history buffers and the segments.
struct THistoryTrack {
    THistoryCoordStamp HistoryCoordStamp;
    THistoryObjectStatus HistoryObjectStatus;
    int HistoryPointAmount = 0;
    TTrackInfo TrackInfo;
    // More segments than TTrackInfo::MaxSegmentAmount were found: the rest
    // of the track belongs to the last one.
    bool SegmentLimitReached = false;

    void Clear();
};

// Steps above this many points are thinned when asked for.
inline constexpr int DecimationThreshold = 10000;
// Thinning keeps about this many points: stride = points div this.
inline constexpr int DecimationTarget = 5000;

// Merge: the files in list order into the buffers (replacing them); a
// point is taken when it is not earlier than the last one taken (for the
// first one, than its file's first point). Throws
// EZemlarExpertDataFileError for a file that cannot be read.
void MergeDataFiles(const QStringList &fileNames, THistoryCoordStamp &stamps, THistoryObjectStatus &statuses);

// Everything after the merge, in place: filter, span cut (points at or
// before spanThreshold go; 0 cuts nothing), segmentation, compaction,
// parking cleanup, thinning, segment figures.
void BuildTrackSegments(THistoryTrack &track, const TTrackFilter &filter, TDateTime spanThreshold, bool decimation);

// The whole build over the request's files. Nothing is built (and no file
// read) unless the request is valid; the listed names are found in the
// data folder (HistoryLocalFileName). Throws like MergeDataFiles; a listed
// name leading out of the data folder is such a file.
THistoryTrack BuildTrack(bool decimation, const TLoadHistoryOptions &request, const QString &applicationDataFolder,
                         const TTrackFilter &filter);

// A built track for the paths that do not draw (statistics): the points,
// segments and figures of BuildTrack without thinning, the points without
// their statuses, and the distance of every step a movement takes, so
// that it is measured once.
struct TLeanTrack {
    THistoryLeanPoints Points;
    // Metres from point j to point j + 1 as CoordsDistance measures them,
    // for the points of movement segments (a segment's last point steps to
    // the next segment's first); 0 for the others.
    std::vector<double> StepDistance;
    TTrackInfo TrackInfo;
    bool SegmentLimitReached = false;

    int PointAmount() const { return int(Points.size()); }
    // The step from point j of a movement segment to point j + 1: metres
    // and km/h (0 when no time passes), as BuildTrack's figures count them.
    void Step(size_t j, double &distance, double &speed) const;
};

// BuildTrack(false, ...) as a lean track: the same points, segments and
// figures, in about a quarter of the memory.
TLeanTrack BuildLeanTrack(const TLoadHistoryOptions &request, const QString &applicationDataFolder,
                          const TTrackFilter &filter);

// "1 ч.0 мин." for 59.6 minutes, "45 мин." for 45: whole minutes, rounded,
// with hours from 60 minutes on.
QString ParkingDurationText(TDateTime startDT, TDateTime finishDT);

} // namespace zemlar
