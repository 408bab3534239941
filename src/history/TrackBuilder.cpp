#include "history/TrackBuilder.h"

#include "history/ArchiveFiles.h"
#include "shell/Errors.h"

#include <QFileInfo>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace zemlar {

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr double MillisecondsPerDay = 86400000.0;
constexpr qint64 InitialStateWindowMs = 60000;
constexpr int ParkingCleanupFactor = 5;

inline double Seconds(TDateTime from, TDateTime to)
{
    return (to - from) * SecondsPerDay;
}

// Durations compared with whole-second settings: counted in milliseconds,
// so that 20 s written as two TDateTime values compare as 20 s.
inline qint64 Milliseconds(TDateTime from, TDateTime to)
{
    return std::llround((to - from) * MillisecondsPerDay);
}

inline double StepSpeed(double distance, double seconds)
{
    return seconds > 0 ? distance * 3.6 / seconds : 0.0;
}

// Distances and speeds of the steps from point i to point i + 1, asked for
// in increasing order. Each point is converted to the ellipsoid once (a
// point where the one before it stood not at all). Which side of a limit a
// step lies on is decided in double precision where that is certain, and
// with CoordsDistance otherwise, so the answers are those of CoordsDistance.
class TStepWalker {
public:
    explicit TStepWalker(const THistoryCoordStamp &stamps) : FStamps(stamps) {}

    // The step as CoordsDistance measures it.
    void Step(size_t i, double &distance, double &speed)
    {
        const TGeoCartesian &from = FExact.Get(FStamps, i, GeoCartesian);
        distance = double(CartesianDistance(from, FExact.Get(FStamps, i + 1, GeoCartesian)));
        speed = StepSpeed(distance, Seconds(i));
    }
    double Speed(size_t i)
    {
        double distance, speed;
        Step(i, distance, speed);
        return speed;
    }
    // Speed(i) >= limit.
    bool SpeedAtLeast(size_t i, double limit)
    {
        const double seconds = Seconds(i);
        if (!(seconds > 0))
            return 0.0 >= limit;
        double distance;
        if (!Quick(i, distance))
            return Speed(i) >= limit;
        const double speed = StepSpeed(distance, seconds);
        const double margin = SpeedMargin(seconds, limit);
        if (speed - margin >= limit)
            return true;
        if (speed + margin < limit)
            return false;
        return Speed(i) >= limit;
    }
    // The step's distance over maxDistance or its speed over maxSpeed.
    bool Exceeds(size_t i, double maxDistance, double maxSpeed)
    {
        const double seconds = Seconds(i);
        double distance;
        if (Quick(i, distance)) {
            const double speed = StepSpeed(distance, seconds);
            const double speedMargin = seconds > 0 ? SpeedMargin(seconds, maxSpeed) : 0.0;
            if (distance - QuickDistanceTolerance > maxDistance || speed - speedMargin > maxSpeed)
                return true;
            if (distance + QuickDistanceTolerance <= maxDistance && speed + speedMargin <= maxSpeed)
                return false;
        }
        double exact, speed;
        Step(i, exact, speed);
        return exact > maxDistance || speed > maxSpeed;
    }

private:
    double Seconds(size_t i) const { return zemlar::Seconds(FStamps[i].DT, FStamps[i + 1].DT); }
    static double SpeedMargin(double seconds, double limit)
    {
        return QuickDistanceTolerance * 3.6 / seconds + 1e-12 * std::fabs(limit);
    }
    // The double-precision distance, when it is within its tolerance.
    bool Quick(size_t i, double &distance)
    {
        const TGeoCartesianQuick &from = FQuick.Get(FStamps, i, QuickGeoCartesian);
        distance = QuickCartesianDistance(from, FQuick.Get(FStamps, i + 1, QuickGeoCartesian));
        return distance < QuickDistanceRange / 2;
    }

    // The conversions of the last two points asked for.
    template <class T> class TPair {
    public:
        template <class F> const T &Get(const THistoryCoordStamp &stamps, size_t i, F convert)
        {
            for (TSlot &slot : FSlots)
                if (slot.Index == i)
                    return slot.Value;
            const bool firstIsPrevious = FSlots[0].Index == i - 1;
            TSlot &target = firstIsPrevious ? FSlots[1] : FSlots[0];
            const TSlot &other = firstIsPrevious ? FSlots[0] : FSlots[1];
            target.Value = other.Index != NoIndex && stamps[other.Index].GeoCoords == stamps[i].GeoCoords
                               ? other.Value
                               : convert(stamps[i].GeoCoords);
            target.Index = i;
            return target.Value;
        }

    private:
        static constexpr size_t NoIndex = size_t(-1);
        struct TSlot {
            size_t Index = NoIndex;
            T Value;
        };
        TSlot FSlots[2];
    };

    const THistoryCoordStamp &FStamps;
    TPair<TGeoCartesian> FExact;
    TPair<TGeoCartesianQuick> FQuick;
};

void ResizeTrack(THistoryTrack &track, size_t amount)
{
    track.HistoryCoordStamp.resize(amount);
    track.HistoryObjectStatus.resize(amount);
    track.HistoryPointAmount = int(amount);
}

inline void MovePoint(THistoryTrack &track, size_t from, size_t to)
{
    if (from == to)
        return;
    track.HistoryCoordStamp[to] = track.HistoryCoordStamp[from];
    track.HistoryObjectStatus[to] = track.HistoryObjectStatus[from];
}

// Keeps the points for which keep(index) holds, in order.
template <class Keep> void KeepPoints(THistoryTrack &track, Keep keep)
{
    const size_t n = track.HistoryCoordStamp.size();
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        if (keep(i))
            MovePoint(track, i, kept++);
    ResizeTrack(track, kept);
}

void FilterPoints(THistoryTrack &track, const TTrackFilter &filter)
{
    if (filter.EngineRunsFiltr)
        KeepPoints(track, [&](size_t i) { return track.HistoryObjectStatus[i].V24Gen == 1; });
    if (filter.BoardVoltageFiltr)
        KeepPoints(track,
                   [&](size_t i) { return track.HistoryObjectStatus[i].BoardVoltage > filter.MinBoardVoltage; });

    // Each point against its successor as they stood before this pass; the
    // last point has none and goes.
    const size_t n = track.HistoryCoordStamp.size();
    TStepWalker walker(track.HistoryCoordStamp);
    size_t kept = 0;
    for (size_t i = 0; i + 1 < n; ++i)
        if (!walker.Exceeds(i, filter.MaxDistanceFiltr, filter.MaxVelocityFiltr))
            MovePoint(track, i, kept++);
    ResizeTrack(track, kept);
}

void CutToSpan(THistoryTrack &track, TDateTime threshold)
{
    auto &stamps = track.HistoryCoordStamp;
    const auto first = std::partition_point(stamps.begin(), stamps.end(),
                                            [threshold](const TCoordStamp &s) { return s.DT <= threshold; });
    const auto cut = first - stamps.begin();
    if (cut == 0)
        return;
    stamps.erase(stamps.begin(), first);
    track.HistoryObjectStatus.erase(track.HistoryObjectStatus.begin(), track.HistoryObjectStatus.begin() + cut);
    track.HistoryPointAmount = int(stamps.size());
}

// Mean step speed of the pairs within the first minute of the track; pairs
// without time between them count in the divisor with no speed.
double InitialAverageSpeed(const THistoryCoordStamp &stamps, TStepWalker &walker)
{
    const size_t n = stamps.size();
    double sum = 0;
    int pairs = 0;
    for (size_t i = 0; i + 1 < n && Milliseconds(stamps[0].DT, stamps[i + 1].DT) <= InitialStateWindowMs; ++i) {
        sum += walker.Speed(i);
        ++pairs;
    }
    return pairs > 0 ? sum / pairs : 0.0;
}

void Segment(THistoryTrack &track, const TTrackFilter &filter)
{
    const THistoryCoordStamp &stamps = track.HistoryCoordStamp;
    const size_t n = stamps.size();
    TTrackInfo &info = track.TrackInfo;
    const double minVelocity = filter.MinVelocityFiltr;
    const qint64 minParkingMs = qint64(filter.MinParkingDuration) * 1000;

    TStepWalker walker(stamps);
    char16_t state = InitialAverageSpeed(stamps, walker) >= minVelocity ? MovementSegment : ParkingSegment;
    info.AddSegment(state, 0, 0, stamps[0].DT, stamps[0].DT);

    qsizetype candidate = -1;
    bool previousMoving = false;
    for (size_t i = 0; i + 1 < n; ++i) {
        const bool moving = walker.SpeedAtLeast(i, minVelocity);
        if (state == ParkingSegment) {
            if (!previousMoving && moving)
                candidate = qsizetype(i);
            else if (!moving)
                candidate = -1;
        } else {
            if (previousMoving && !moving)
                candidate = qsizetype(i);
            else if (moving)
                candidate = -1;
        }
        previousMoving = moving;
        if (candidate < 0 || Milliseconds(stamps[size_t(candidate)].DT, stamps[i].DT) <= minParkingMs)
            continue;
        if (info.SegmentAmount >= TTrackInfo::MaxSegmentAmount) {
            // The rest of the track belongs to the last segment.
            track.SegmentLimitReached = true;
            break;
        }
        const int last = info.SegmentAmount - 1;
        const TDateTime at = stamps[size_t(candidate)].DT;
        info.FinishSegment[size_t(last)] = int(candidate);
        info.FinishSegmentDT[size_t(last)] = at;
        state = state == ParkingSegment ? MovementSegment : ParkingSegment;
        info.AddSegment(state, int(candidate), int(candidate), at, at);
        candidate = -1;
    }
    const int last = info.SegmentAmount - 1;
    info.FinishSegment[size_t(last)] = int(n - 1);
    info.FinishSegmentDT[size_t(last)] = stamps[n - 1].DT;
}

// Segment by segment into the start of the buffers: a parking keeps its
// first point, a movement all of its points. Neighbouring segments share
// their boundary point, so a segment's new place can lie past its old one
// (a one-point parking at the start, a movement right after it): the
// buffers are then first moved up by the largest such lead, so that no
// point is overwritten before it is copied.
void Compact(THistoryTrack &track)
{
    TTrackInfo &info = track.TrackInfo;
    const auto length = [&info](int k) {
        return info.SegmentType[size_t(k)] == ParkingSegment
                   ? 1
                   : info.FinishSegment[size_t(k)] - info.StartSegment[size_t(k)] + 1;
    };
    const qsizetype n = qsizetype(track.HistoryCoordStamp.size());
    qsizetype lead = 0;
    qsizetype target = 0;
    for (int k = 0; k < info.SegmentAmount; ++k) {
        const size_t s = size_t(k);
        if (info.SegmentType[s] == MovementSegment)
            lead = std::max(lead, target - info.StartSegment[s]); // copied forward over itself
        else if (k + 1 < info.SegmentAmount)
            lead = std::max(lead, target - (info.FinishSegment[s] - 1)); // before the next segment's start
        target += length(k);
    }
    lead = std::max(lead, target - n);
    if (lead > 0) {
        ResizeTrack(track, size_t(n + lead));
        std::move_backward(track.HistoryCoordStamp.begin(), track.HistoryCoordStamp.begin() + n,
                           track.HistoryCoordStamp.end());
        std::move_backward(track.HistoryObjectStatus.begin(), track.HistoryObjectStatus.begin() + n,
                           track.HistoryObjectStatus.end());
        for (int k = 0; k < info.SegmentAmount; ++k) {
            info.StartSegment[size_t(k)] += int(lead);
            info.FinishSegment[size_t(k)] += int(lead);
        }
    }
    size_t to = 0;
    for (int k = 0; k < info.SegmentAmount; ++k) {
        const size_t from = size_t(info.StartSegment[size_t(k)]);
        const int count = length(k);
        info.StartSegment[size_t(k)] = int(to);
        for (int j = 0; j < count; ++j)
            MovePoint(track, from + size_t(j), to++);
        info.FinishSegment[size_t(k)] = int(to - 1);
    }
    ResizeTrack(track, to);
}

// Parkings of 5 × MinParkingDuration or less go; the movements around
// them become one.
void DropShortParkings(TTrackInfo &info, const TTrackFilter &filter)
{
    const qint64 limitMs = qint64(ParkingCleanupFactor) * filter.MinParkingDuration * 1000;
    int kept = 0;
    for (int k = 0; k < info.SegmentAmount; ++k) {
        const size_t s = size_t(k);
        const char16_t type = info.SegmentType[s];
        if (type == ParkingSegment && Milliseconds(info.StartSegmentDT[s], info.FinishSegmentDT[s]) <= limitMs)
            continue;
        if (type == MovementSegment && kept > 0 && info.SegmentType[size_t(kept - 1)] == MovementSegment) {
            info.FinishSegment[size_t(kept - 1)] = info.FinishSegment[s];
            info.FinishSegmentDT[size_t(kept - 1)] = info.FinishSegmentDT[s];
            continue;
        }
        const size_t to = size_t(kept++);
        info.SegmentType[to] = type;
        info.StartSegment[to] = info.StartSegment[s];
        info.FinishSegment[to] = info.FinishSegment[s];
        info.StartSegmentDT[to] = info.StartSegmentDT[s];
        info.FinishSegmentDT[to] = info.FinishSegmentDT[s];
    }
    info.Resize(kept);
}

// A parking keeps its point; a movement its first point and every stride-th
// after it below its end index, and ends at the last one kept.
void Decimate(THistoryTrack &track, int stride)
{
    TTrackInfo &info = track.TrackInfo;
    size_t to = 0;
    for (int k = 0; k < info.SegmentAmount; ++k) {
        const size_t s = size_t(k);
        const size_t start = size_t(info.StartSegment[s]);
        const size_t finish = size_t(info.FinishSegment[s]);
        info.StartSegment[s] = int(to);
        MovePoint(track, start, to++);
        if (info.SegmentType[s] == MovementSegment)
            for (size_t j = start + size_t(stride); j < finish; j += size_t(stride))
                MovePoint(track, j, to++);
        info.FinishSegment[s] = int(to - 1);
        if (info.SegmentType[s] == MovementSegment)
            info.FinishSegmentDT[s] = track.HistoryCoordStamp[to - 1].DT;
    }
    ResizeTrack(track, to);
}

void MeasureSegments(THistoryTrack &track)
{
    TTrackInfo &info = track.TrackInfo;
    for (int k = 0; k < info.SegmentAmount; ++k) {
        const size_t s = size_t(k);
        info.MaxSpeed[s] = info.AverageSpeed[s] = info.Mileage[s] = 0;
        if (info.SegmentType[s] != MovementSegment)
            continue;
        const int start = info.StartSegment[s];
        const int finish = info.FinishSegment[s];
        TStepWalker walker(track.HistoryCoordStamp);
        double distanceSum = 0, speedSum = 0, maxSpeed = 0;
        for (int j = start; j < finish; ++j) {
            double distance, speed;
            walker.Step(size_t(j), distance, speed);
            distanceSum += distance;
            speedSum += speed;
            maxSpeed = std::max(maxSpeed, speed);
        }
        info.Mileage[s] = distanceSum / 1000;
        info.AverageSpeed[s] = finish - start >= 1 ? speedSum / (finish - start) : 0.0;
        info.MaxSpeed[s] = maxSpeed;
    }
}

// The merged buffers are filled once, front to back: in huge pages that
// takes a page fault per 2 MB instead of per 4 KB.
template <class T> void AdviseHugePages(std::vector<T> &buffer)
{
    constexpr std::uintptr_t page = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + buffer.capacity() * sizeof(T)) & ~(page - 1);
#ifdef MADV_HUGEPAGE
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
}

// Gives the whole pages behind the last element back to the system without
// moving the elements (no copy, so no second buffer at the peak); they read
// as zeros when the buffer grows into them again.
template <class T> void ReleaseUnusedPages(std::vector<T> &buffer)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    constexpr std::uintptr_t page = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + buffer.size() * sizeof(T) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + buffer.capacity() * sizeof(T)) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
}

} // namespace

void TTrackInfo::Clear()
{
    DataIsValid = false;
    Resize(0);
}

void TTrackInfo::Resize(int amount)
{
    SegmentAmount = amount;
    const size_t n = size_t(amount);
    StartSegment.resize(n);
    FinishSegment.resize(n);
    SegmentType.resize(n);
    StartSegmentDT.resize(n);
    FinishSegmentDT.resize(n);
    MaxSpeed.resize(n);
    AverageSpeed.resize(n);
    Mileage.resize(n);
}

int TTrackInfo::AddSegment(char16_t type, int start, int finish, TDateTime startDT, TDateTime finishDT)
{
    const int k = SegmentAmount;
    Resize(k + 1);
    const size_t s = size_t(k);
    SegmentType[s] = type;
    StartSegment[s] = start;
    FinishSegment[s] = finish;
    StartSegmentDT[s] = startDT;
    FinishSegmentDT[s] = finishDT;
    return k;
}

void THistoryTrack::Clear()
{
    HistoryCoordStamp = {};
    HistoryObjectStatus = {};
    HistoryPointAmount = 0;
    TrackInfo.Clear();
    SegmentLimitReached = false;
}

void MergeDataFiles(const QStringList &fileNames, THistoryCoordStamp &stamps, THistoryObjectStatus &statuses)
{
    stamps.clear();
    statuses.clear();
    // Room for as many of the shortest records as the files can hold, and
    // for the boundary points the compaction may add. Room that is never
    // filled costs address space only.
    qint64 bytes = 0;
    for (const QString &name : fileNames)
        bytes += QFileInfo(name).size();
    const size_t room = size_t(bytes / DataFileRecordHeaderSize) + TTrackInfo::MaxSegmentAmount;
    stamps.reserve(room);
    statuses.reserve(room);
    AdviseHugePages(stamps);
    AdviseHugePages(statuses);

    bool taken = false;
    TDateTime reference = 0;
    for (const QString &name : fileNames) {
        const size_t first = stamps.size();
        AppendDataFile(name, stamps, statuses);
        const size_t end = stamps.size();
        if (!taken && end > first)
            reference = stamps[first].DT;
        // Points that go back in time are dropped.
        size_t kept = first;
        for (size_t i = first; i < end; ++i) {
            if (stamps[i].DT < reference)
                continue;
            reference = stamps[i].DT;
            if (kept != i) {
                stamps[kept] = stamps[i];
                statuses[kept] = statuses[i];
            }
            ++kept;
        }
        stamps.resize(kept);
        statuses.resize(kept);
        taken = taken || kept > 0;
    }
}

void BuildTrackSegments(THistoryTrack &track, const TTrackFilter &filter, TDateTime spanThreshold, bool decimation)
{
    track.TrackInfo.Clear();
    track.SegmentLimitReached = false;
    const size_t n = std::min(track.HistoryCoordStamp.size(), track.HistoryObjectStatus.size());
    ResizeTrack(track, n);

    if (filter.FiltrEnable)
        FilterPoints(track, filter);
    if (spanThreshold > 0)
        CutToSpan(track, spanThreshold);
    track.TrackInfo.DataIsValid = true;
    if (track.HistoryCoordStamp.empty()) {
        ResizeTrack(track, 0);
        return;
    }
    Segment(track, filter);
    Compact(track);
    DropShortParkings(track.TrackInfo, filter);
    if (decimation && track.HistoryPointAmount > DecimationThreshold)
        Decimate(track, track.HistoryPointAmount / DecimationTarget);
    MeasureSegments(track);
    // The room the track no longer fills goes back to the system.
    ReleaseUnusedPages(track.HistoryCoordStamp);
    ReleaseUnusedPages(track.HistoryObjectStatus);
}

THistoryTrack BuildTrack(bool decimation, const TLoadHistoryOptions &request, const QString &applicationDataFolder,
                         const TTrackFilter &filter)
{
    THistoryTrack track;
    if (!request.DataIsValid)
        return track;
    QStringList files;
    const qsizetype amount = std::min<qsizetype>(request.HistoryFileAmount, request.HistoryFileList.size());
    for (qsizetype i = 0; i < amount; ++i) {
        const QString path = HistoryLocalFileName(applicationDataFolder, request.HistoryFileList[i]);
        if (path.isEmpty())
            throw EZemlarExpertDataFileError(
                QStringLiteral("Недопустимое имя файла данных \"%1\"").arg(request.HistoryFileList[i]));
        files << path;
    }
    MergeDataFiles(files, track.HistoryCoordStamp, track.HistoryObjectStatus);
    track.HistoryPointAmount = int(track.HistoryCoordStamp.size());
    BuildTrackSegments(track, filter, request.SpanThreshold, decimation);
    return track;
}

QString SegmentTypeText(char16_t type)
{
    return type == ParkingSegment ? QStringLiteral("Стоянка") : QStringLiteral("Движение");
}

QString ParkingDurationText(TDateTime startDT, TDateTime finishDT)
{
    const qint64 minutes = std::llround((finishDT - startDT) * 1440.0);
    if (minutes >= 60)
        return QStringLiteral("%1 ч.%2 мин.").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("%1 мин.").arg(minutes);
}

} // namespace zemlar
