#include "history/TrackBuilder.h"

#include "history/ArchiveFiles.h"
#include "shell/Errors.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <system_error>
#include <thread>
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
template <class Points> class TStepWalker {
public:
    explicit TStepWalker(const Points &points) : FPoints(points) {}

    // The step as CoordsDistance measures it.
    void Step(size_t i, double &distance, double &speed)
    {
        const TGeoCartesian &from = FExact.Get(FPoints, i, GeoCartesian);
        distance = double(CartesianDistance(from, FExact.Get(FPoints, i + 1, GeoCartesian)));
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
    double Seconds(size_t i) const { return zemlar::Seconds(FPoints.DT(i), FPoints.DT(i + 1)); }
    static double SpeedMargin(double seconds, double limit)
    {
        return QuickDistanceTolerance * 3.6 / seconds + 1e-12 * std::fabs(limit);
    }
    // The double-precision distance, when it is within its tolerance.
    bool Quick(size_t i, double &distance)
    {
        const TGeoCartesianQuick &from = FQuick.Get(FPoints, i, QuickGeoCartesian);
        distance = QuickCartesianDistance(from, FQuick.Get(FPoints, i + 1, QuickGeoCartesian));
        return distance < QuickDistanceRange / 2;
    }

    // The conversions of the last two points asked for.
    template <class T> class TPair {
    public:
        template <class F> const T &Get(const Points &points, size_t i, F convert)
        {
            for (TSlot &slot : FSlots)
                if (slot.Index == i)
                    return slot.Value;
            const bool firstIsPrevious = FSlots[0].Index == i - 1;
            TSlot &target = firstIsPrevious ? FSlots[1] : FSlots[0];
            const TSlot &other = firstIsPrevious ? FSlots[0] : FSlots[1];
            target.Coords = points.Coords(i);
            target.Value =
                other.Index != NoIndex && other.Coords == target.Coords ? other.Value : convert(target.Coords);
            target.Index = i;
            return target.Value;
        }

    private:
        static constexpr size_t NoIndex = size_t(-1);
        struct TSlot {
            size_t Index = NoIndex;
            TGeoCoords Coords;
            T Value;
        };
        TSlot FSlots[2];
    };

    const Points &FPoints;
    TPair<TGeoCartesian> FExact;
    TPair<TGeoCartesianQuick> FQuick;
};

// The point buffers the steps below work on, index for index: the history
// buffers of a drawn track (positions and statuses) or the lean points.
class TFullPoints {
public:
    explicit TFullPoints(THistoryTrack &track) : FTrack(track) {}

    size_t Size() const { return FTrack.HistoryCoordStamp.size(); }
    TDateTime DT(size_t i) const { return FTrack.HistoryCoordStamp[i].DT; }
    const TGeoCoords &Coords(size_t i) const { return FTrack.HistoryCoordStamp[i].GeoCoords; }
    void Move(size_t from, size_t to)
    {
        if (from == to)
            return;
        FTrack.HistoryCoordStamp[to] = FTrack.HistoryCoordStamp[from];
        FTrack.HistoryObjectStatus[to] = FTrack.HistoryObjectStatus[from];
    }
    void Resize(size_t amount)
    {
        FTrack.HistoryCoordStamp.resize(amount);
        FTrack.HistoryObjectStatus.resize(amount);
        FTrack.HistoryPointAmount = int(amount);
    }
    // Moves the first `amount` points up by `lead` places, the buffers grown to fit.
    void MoveUp(size_t amount, size_t lead)
    {
        Resize(amount + lead);
        std::move_backward(FTrack.HistoryCoordStamp.begin(), FTrack.HistoryCoordStamp.begin() + qsizetype(amount),
                           FTrack.HistoryCoordStamp.end());
        std::move_backward(FTrack.HistoryObjectStatus.begin(),
                           FTrack.HistoryObjectStatus.begin() + qsizetype(amount), FTrack.HistoryObjectStatus.end());
    }

private:
    THistoryTrack &FTrack;
};

class TLeanPoints {
public:
    explicit TLeanPoints(THistoryLeanPoints &points) : FPoints(points) {}

    size_t Size() const { return FPoints.size(); }
    TDateTime DT(size_t i) const { return FPoints[i].DT(); }
    TGeoCoords Coords(size_t i) const { return FPoints[i].Coords(); }
    void Move(size_t from, size_t to) { FPoints[to] = FPoints[from]; }
    void Resize(size_t amount) { FPoints.resize(amount); }
    void MoveUp(size_t amount, size_t lead)
    {
        Resize(amount + lead);
        std::move_backward(FPoints.begin(), FPoints.begin() + qsizetype(amount), FPoints.end());
    }

private:
    THistoryLeanPoints &FPoints;
};

// Below this many items a second thread costs more than it saves.
constexpr size_t ParallelItems = 65536;

// Runs work(begin, end) over [0, amount): for many items in two halves, the
// second on a thread of its own. The second half must not throw.
template <class Work> void InHalves(size_t amount, const Work &work)
{
    if (amount < ParallelItems || std::thread::hardware_concurrency() < 2) {
        work(size_t(0), amount);
        return;
    }
    const size_t middle = amount / 2;
    std::thread second;
    const auto join = qScopeGuard([&second] {
        if (second.joinable())
            second.join();
    });
    try {
        second = std::thread([&work, middle, amount] { work(middle, amount); });
    } catch (const std::system_error &) {
        work(middle, amount); // no thread to be had: one after the other
    }
    work(size_t(0), middle);
}

// predicate(walker, i) for the steps i (from point i to i + 1) from `from`
// below `to`, one byte each; the steps are independent of one another.
template <class Points, class Predicate>
void StepFlags(const Points &points, size_t from, size_t to, Predicate predicate, std::vector<std::uint8_t> &flags)
{
    flags.resize(to - from);
    InHalves(to - from, [&](size_t begin, size_t end) {
        TStepWalker<Points> walker(points);
        for (size_t i = begin; i < end; ++i)
            flags[i] = predicate(walker, from + i);
    });
}

template <class Points, class Predicate> std::vector<std::uint8_t> StepFlags(const Points &points, Predicate predicate)
{
    std::vector<std::uint8_t> flags;
    StepFlags(points, 0, points.Size() > 0 ? points.Size() - 1 : 0, predicate, flags);
    return flags;
}

// Keeps the points for which keep(index) holds, in order.
template <class Points, class Keep> void KeepPoints(Points &points, size_t amount, Keep keep)
{
    size_t kept = 0;
    for (size_t i = 0; i < amount; ++i)
        if (keep(i))
            points.Move(i, kept++);
    points.Resize(kept);
}

// The status passes of the filter (ignition, board voltage).
void FilterStatuses(THistoryTrack &track, const TTrackFilter &filter)
{
    TFullPoints points(track);
    if (filter.EngineRunsFiltr)
        KeepPoints(points, points.Size(), [&](size_t i) { return track.HistoryObjectStatus[i].V24Gen == 1; });
    if (filter.BoardVoltageFiltr)
        KeepPoints(points, points.Size(),
                   [&](size_t i) { return track.HistoryObjectStatus[i].BoardVoltage > filter.MinBoardVoltage; });
}

// Whether the status passes of the filter keep a point.
bool StatusPasses(const TObjectStatus &status, const TTrackFilter &filter)
{
    return (!filter.EngineRunsFiltr || status.V24Gen == 1) &&
           (!filter.BoardVoltageFiltr || status.BoardVoltage > filter.MinBoardVoltage);
}

// The distance and speed pass of the filter: each point against its
// successor as they stood before this pass; the last point has none and goes.
template <class Points> void FilterSteps(Points &points, const TTrackFilter &filter)
{
    const std::vector<std::uint8_t> exceeds = StepFlags(points, [&](TStepWalker<Points> &walker, size_t i) {
        return walker.Exceeds(i, filter.MaxDistanceFiltr, filter.MaxVelocityFiltr);
    });
    KeepPoints(points, exceeds.size(), [&](size_t i) { return !exceeds[i]; });
}

template <class Points> void CutToSpan(Points &points, TDateTime threshold)
{
    // Times do not go back after the merge: the first point after the threshold.
    size_t first = 0, last = points.Size();
    while (first < last) {
        const size_t middle = first + (last - first) / 2;
        if (points.DT(middle) <= threshold)
            first = middle + 1;
        else
            last = middle;
    }
    if (first == 0)
        return;
    const size_t amount = points.Size();
    for (size_t i = first; i < amount; ++i)
        points.Move(i, i - first);
    points.Resize(amount - first);
}

// Mean step speed of the pairs within the first minute of the track; pairs
// without time between them count in the divisor with no speed.
template <class Points> double InitialAverageSpeed(const Points &points)
{
    const size_t n = points.Size();
    TStepWalker<Points> walker(points);
    double sum = 0;
    int pairs = 0;
    for (size_t i = 0; i + 1 < n && Milliseconds(points.DT(0), points.DT(i + 1)) <= InitialStateWindowMs; ++i) {
        sum += walker.Speed(i);
        ++pairs;
    }
    return pairs > 0 ? sum / pairs : 0.0;
}

template <class Points>
void Segment(const Points &points, TTrackInfo &info, bool &limitReached, const TTrackFilter &filter)
{
    const size_t n = points.Size();
    const double minVelocity = filter.MinVelocityFiltr;
    const qint64 minParkingMs = qint64(filter.MinParkingDuration) * 1000;

    char16_t state = InitialAverageSpeed(points) >= minVelocity ? MovementSegment : ParkingSegment;
    info.AddSegment(state, 0, 0, points.DT(0), points.DT(0));

    // Which steps move, worked out a block at a time: at the segment limit
    // the rest of the track is not looked at.
    constexpr size_t Block = size_t(1) << 17;
    std::vector<std::uint8_t> movingSteps;
    size_t blockStart = 0;
    qsizetype candidate = -1;
    bool previousMoving = false;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (i == blockStart + movingSteps.size()) {
            blockStart = i;
            StepFlags(points, i, std::min(i + Block, n - 1),
                      [minVelocity](TStepWalker<Points> &walker, size_t step) {
                          return walker.SpeedAtLeast(step, minVelocity);
                      },
                      movingSteps);
        }
        const bool moving = movingSteps[i - blockStart];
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
        if (candidate < 0 || Milliseconds(points.DT(size_t(candidate)), points.DT(i)) <= minParkingMs)
            continue;
        if (info.SegmentAmount >= TTrackInfo::MaxSegmentAmount) {
            // The rest of the track belongs to the last segment.
            limitReached = true;
            break;
        }
        const int last = info.SegmentAmount - 1;
        const TDateTime at = points.DT(size_t(candidate));
        info.FinishSegment[size_t(last)] = int(candidate);
        info.FinishSegmentDT[size_t(last)] = at;
        state = state == ParkingSegment ? MovementSegment : ParkingSegment;
        info.AddSegment(state, int(candidate), int(candidate), at, at);
        candidate = -1;
    }
    const int last = info.SegmentAmount - 1;
    info.FinishSegment[size_t(last)] = int(n - 1);
    info.FinishSegmentDT[size_t(last)] = points.DT(n - 1);
}

// Segment by segment into the start of the buffers: a parking keeps its
// first point, a movement all of its points. Neighbouring segments share
// their boundary point, so a segment's new place can lie past its old one
// (a one-point parking at the start, a movement right after it): the
// buffers are then first moved up by the largest such lead, so that no
// point is overwritten before it is copied.
template <class Points> void Compact(Points &points, TTrackInfo &info)
{
    const auto length = [&info](int k) {
        return info.SegmentType[size_t(k)] == ParkingSegment
                   ? 1
                   : info.FinishSegment[size_t(k)] - info.StartSegment[size_t(k)] + 1;
    };
    const qsizetype n = qsizetype(points.Size());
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
        points.MoveUp(size_t(n), size_t(lead));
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
            points.Move(from + size_t(j), to++);
        info.FinishSegment[size_t(k)] = int(to - 1);
    }
    points.Resize(to);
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
template <class Points> void Decimate(Points &points, TTrackInfo &info, int stride)
{
    size_t to = 0;
    for (int k = 0; k < info.SegmentAmount; ++k) {
        const size_t s = size_t(k);
        const size_t start = size_t(info.StartSegment[s]);
        const size_t finish = size_t(info.FinishSegment[s]);
        info.StartSegment[s] = int(to);
        points.Move(start, to++);
        if (info.SegmentType[s] == MovementSegment)
            for (size_t j = start + size_t(stride); j < finish; j += size_t(stride))
                points.Move(j, to++);
        info.FinishSegment[s] = int(to - 1);
        if (info.SegmentType[s] == MovementSegment)
            info.FinishSegmentDT[s] = points.DT(to - 1);
    }
    points.Resize(to);
}

// Everything after the merge and the status passes of the filter, in place:
// the distance pass, span cut, segmentation, compaction, parking cleanup and
// thinning. False when no point is left (no segments).
template <class Points>
bool Build(Points &points, TTrackInfo &info, bool &limitReached, const TTrackFilter &filter,
           TDateTime spanThreshold, bool decimation)
{
    if (filter.FiltrEnable)
        FilterSteps(points, filter);
    if (spanThreshold > 0)
        CutToSpan(points, spanThreshold);
    info.DataIsValid = true;
    if (points.Size() == 0) {
        points.Resize(0);
        return false;
    }
    Segment(points, info, limitReached, filter);
    Compact(points, info);
    DropShortParkings(info, filter);
    if (decimation && points.Size() > size_t(DecimationThreshold))
        Decimate(points, info, int(points.Size()) / DecimationTarget);
    return true;
}

// The distance in metres from each point of a movement segment to the next
// point of the buffers (from a segment's last point to the next segment's
// first), as CoordsDistance measures it; 0 for the other points.
template <class Points> std::vector<double> MovementSteps(const Points &points, const TTrackInfo &info)
{
    const size_t n = points.Size();
    std::vector<double> steps(n);
    std::vector<std::uint8_t> wanted(n);
    for (int k = 0; k < info.SegmentAmount; ++k)
        if (info.SegmentType[size_t(k)] == MovementSegment)
            std::fill(wanted.begin() + info.StartSegment[size_t(k)],
                      wanted.begin() + std::min<qsizetype>(info.FinishSegment[size_t(k)] + 1, qsizetype(n) - 1), 1);
    InHalves(n, [&](size_t begin, size_t end) {
        TStepWalker<Points> walker(points);
        for (size_t j = begin; j < end; ++j)
            if (wanted[j]) {
                double speed;
                walker.Step(j, steps[j], speed);
            }
    });
    return steps;
}

// Mileage and speeds of the movement segments from their steps.
template <class Points>
void MeasureSegments(const Points &points, TTrackInfo &info, const std::vector<double> &steps)
{
    for (int k = 0; k < info.SegmentAmount; ++k) {
        const size_t s = size_t(k);
        info.MaxSpeed[s] = info.AverageSpeed[s] = info.Mileage[s] = 0;
        if (info.SegmentType[s] != MovementSegment)
            continue;
        const int start = info.StartSegment[s];
        const int finish = info.FinishSegment[s];
        double distanceSum = 0, speedSum = 0, maxSpeed = 0;
        for (int j = start; j < finish; ++j) {
            const double distance = steps[size_t(j)];
            const double speed = StepSpeed(distance, Seconds(points.DT(size_t(j)), points.DT(size_t(j) + 1)));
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
    TFullPoints points(track);
    points.Resize(std::min(track.HistoryCoordStamp.size(), track.HistoryObjectStatus.size()));

    if (filter.FiltrEnable)
        FilterStatuses(track, filter);
    if (!Build(points, track.TrackInfo, track.SegmentLimitReached, filter, spanThreshold, decimation))
        return;
    MeasureSegments(points, track.TrackInfo, MovementSteps(points, track.TrackInfo));
    // The room the track no longer fills goes back to the system.
    ReleaseUnusedPages(track.HistoryCoordStamp);
    ReleaseUnusedPages(track.HistoryObjectStatus);
}

namespace {

// The request's files in the data folder.
QStringList RequestFiles(const TLoadHistoryOptions &request, const QString &applicationDataFolder)
{
    QStringList files;
    const qsizetype amount = std::min<qsizetype>(request.HistoryFileAmount, request.HistoryFileList.size());
    for (qsizetype i = 0; i < amount; ++i) {
        const QString path = HistoryLocalFileName(applicationDataFolder, request.HistoryFileList[i]);
        if (path.isEmpty())
            throw EZemlarExpertDataFileError(
                QStringLiteral("Недопустимое имя файла данных \"%1\"").arg(request.HistoryFileList[i]));
        files << path;
    }
    return files;
}

// One file's points as the merge takes them: lean points and, when the
// filter looks at statuses, whether its status passes keep each point. The
// buffers are reused from file to file.
struct TParsedFile {
    QByteArray Bytes;
    THistoryLeanPoints Points;
    THistoryObjectStatus Statuses;
    std::vector<std::uint8_t> Passes; // empty: all pass
};

void ParseLeanFile(const QString &fileName, const TTrackFilter &filter, TParsedFile &parsed)
{
    ReadDataFileImage(fileName, parsed.Bytes);
    parsed.Points.clear();
    parsed.Passes.clear();
    if (!filter.FiltrEnable || !(filter.EngineRunsFiltr || filter.BoardVoltageFiltr)) {
        AppendLeanDataFile(parsed.Bytes, parsed.Points, nullptr);
        return;
    }
    parsed.Statuses.clear();
    AppendLeanDataFile(parsed.Bytes, parsed.Points, &parsed.Statuses);
    for (const TObjectStatus &status : parsed.Statuses)
        parsed.Passes.push_back(StatusPasses(status, filter));
}

// MergeDataFiles into lean points, with the status passes of the filter
// (they look at one point each, so they may come before the other passes).
// Files are parsed two at a time, the second on a thread of its own, and
// taken in list order; a file that cannot be read throws as in list order.
void MergeLeanFiles(const QStringList &fileNames, const TTrackFilter &filter, THistoryLeanPoints &points)
{
    points.clear();
    qint64 bytes = 0;
    for (const QString &name : fileNames)
        bytes += QFileInfo(name).size();
    points.reserve(size_t(bytes / DataFileRecordHeaderSize) + TTrackInfo::MaxSegmentAmount);
    AdviseHugePages(points);

    bool taken = false;
    TDateTime reference = 0;
    const auto take = [&](const TParsedFile &file) {
        for (size_t i = 0; i < file.Points.size(); ++i) {
            const TDateTime dt = file.Points[i].DT();
            if (!taken) {
                reference = dt;
                taken = true;
            }
            // Points that go back in time are dropped.
            if (dt < reference)
                continue;
            reference = dt;
            if (file.Passes.empty() || file.Passes[i])
                points.push_back(file.Points[i]);
        }
    };
    TParsedFile first, second;
    for (qsizetype i = 0; i < fileNames.size(); i += 2) {
        const bool pair = i + 1 < fileNames.size();
        std::future<void> parsing;
        if (pair) {
            try {
                parsing = std::async(std::launch::async, ParseLeanFile, std::cref(fileNames[i + 1]),
                                     std::cref(filter), std::ref(second));
            } catch (const std::system_error &) {
                // no thread to be had: parsed below in turn
            }
        }
        ParseLeanFile(fileNames[i], filter, first);
        take(first);
        if (pair) {
            if (parsing.valid())
                parsing.get();
            else
                ParseLeanFile(fileNames[i + 1], filter, second);
            take(second);
        }
    }
}

} // namespace

THistoryTrack BuildTrack(bool decimation, const TLoadHistoryOptions &request, const QString &applicationDataFolder,
                         const TTrackFilter &filter)
{
    THistoryTrack track;
    if (!request.DataIsValid)
        return track;
    MergeDataFiles(RequestFiles(request, applicationDataFolder), track.HistoryCoordStamp, track.HistoryObjectStatus);
    track.HistoryPointAmount = int(track.HistoryCoordStamp.size());
    BuildTrackSegments(track, filter, request.SpanThreshold, decimation);
    return track;
}

void TLeanTrack::Step(size_t j, double &distance, double &speed) const
{
    distance = StepDistance[j];
    speed = StepSpeed(distance, Seconds(Points[j].DT(), Points[j + 1].DT()));
}

TLeanTrack BuildLeanTrack(const TLoadHistoryOptions &request, const QString &applicationDataFolder,
                          const TTrackFilter &filter)
{
    TLeanTrack track;
    if (!request.DataIsValid)
        return track;
    MergeLeanFiles(RequestFiles(request, applicationDataFolder), filter, track.Points);
    TLeanPoints points(track.Points);
    if (Build(points, track.TrackInfo, track.SegmentLimitReached, filter, request.SpanThreshold, false)) {
        track.StepDistance = MovementSteps(points, track.TrackInfo);
        MeasureSegments(points, track.TrackInfo, track.StepDistance);
    }
    ReleaseUnusedPages(track.Points);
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
