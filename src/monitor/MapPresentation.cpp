/*
 * Keeps the map page in step with the objects' positions. Per-object flags (CarMarkerIsCreated,
 * FirstCoordIsReciwed) and the options' LastActivity and CurrentObjectIndex decide which marker
 * calls FJavaScripts receives. InitMapObjects resets the flags and builds the map, the current
 * object's markers and the track. Each live point then goes through ApplyObjectPosition, which
 * DisplayHistory also uses to replay a stored track. SelectCurrentObject and ShowCurrentObject
 * move focus from one object's focused marker to another's. Status text goes to FStatusSink,
 * positions go to the table model, and the last activity and current index go to the store.
 */
#include "monitor/MapPresentation.h"

#include "monitor/MonitorTexts.h"
#include "monitor/ObjectTableModel.h"
#include "monitor/OptionsStore.h"

namespace zemlar {

namespace {
// Time stamps count in days, so a difference of 0.001 days becomes 86.4 seconds.
constexpr double SecondsPerDay = 86400.0;
} // namespace

TMapPresentation::TMapPresentation(TApplicationOptions &options, TJavaScripts &javaScripts,
                                   TObjectTableModel *model, TOptionsStore *store)
    : FOptions(options), FJavaScripts(javaScripts), FModel(model), FStore(store)
{
}

bool TMapPresentation::IsValidPosition(const TGeoCoords &coords)
{
    // A coordinate at or below 1 on either axis counts as no position, so the zero values of a
    // never-filled stamp are rejected.
    return coords.Latitude > 1.0L && coords.Longitude > 1.0L;
}

bool TMapPresentation::IsValidLastActivity(const TCoordStamp &stamp)
{
    // A usable last activity also needs a positive time stamp, not only a position.
    return IsValidPosition(stamp.GeoCoords) && stamp.DT > 0;
}

double TMapPresentation::StampSpeed(const TCoordStamp &from, const TCoordStamp &to)
{
    // Multiplying by 3.6 turns metres per second into km/h: 100 m over 0.001 days (86.4 s) gives
    // about 4.2 km/h.
    const double seconds = (to.DT - from.DT) * SecondsPerDay;
    // A zero, negative or NaN interval yields speed 0 instead of a division by zero; the negated
    // comparison also catches NaN.
    if (!(seconds > 0))
        return 0;
    const double distance = double(CoordsDistance(from.GeoCoords, to.GeoCoords));
    return distance * 3.6 / seconds;
}

QString TMapPresentation::FocusedMarkerName(int objectNumber)
{
    // The picture name follows the object number, not its index: object 7 gives
    // "FocusedCarMarker7.png".
    return QStringLiteral("FocusedCarMarker%1.png").arg(objectNumber);
}

QString TMapPresentation::NormalMarkerName(int objectNumber)
{
    return QStringLiteral("NormalCarMarker%1.png").arg(objectNumber);
}

QString TMapPresentation::SpeedValueText(double speed)
{
    return FixedToText(speed, 1);
}

// Indexes the options arrays directly, so callers must pass an index already checked against the
// object amount.
QString TMapPresentation::ObjectText(int objectIndex) const
{
    return QString::number(FOptions.ObjectNumber[objectIndex]) + u' ' + FOptions.ObjectNote[objectIndex];
}

QString TMapPresentation::InfoText(int objectIndex, const TCoordStamp &stamp) const
{
    // Ends with a line break so that callers can append the movement state to the balloon text.
    return QStringLiteral("<b>Объект №") + ObjectText(objectIndex) + QStringLiteral("</b><br>Дата : ") +
           DateTimeText(stamp.DT) + QStringLiteral("<br>");
}

int TMapPresentation::IndexOfObject(int objectNumber) const
{
    return ObjectIndexOf(FOptions, objectNumber);
}

void TMapPresentation::SetStatus(const QString &text)
{
    FStatusText = text;
    if (FStatusSink)
        FStatusSink(text);
}

// Both markers are created together and keyed by the object index. Neither is made visible here,
// so each caller chooses which one to show.
void TMapPresentation::CreateMarkers(int objectIndex, const TGeoCoords &coords, const QString &title,
                                     const QString &info)
{
    const int number = FOptions.ObjectNumber[objectIndex];
    FJavaScripts.CreateNormalCarMarker(NormalMarkerName(number), objectIndex, coords, title, info);
    FJavaScripts.CreateFocusedCarMarker(FocusedMarkerName(number), objectIndex, coords, title, info);
}

void TMapPresentation::ResetObjects()
{
    CarMarkerIsCreated.fill(false);
    FirstCoordIsReciwed.fill(false);
}

// Only the current object gets markers here. Without a usable last activity they are created at
// default coordinates with undefined texts and left hidden.
void TMapPresentation::InitMapObjects()
{
    ResetObjects();
    FJavaScripts.InitMap();
    QString title = UndefinedText;
    QString info = UndefinedText;
    TGeoCoords coords;
    const int current = FOptions.CurrentObjectIndex;
    const bool known = current >= 0 && current < MaxObjectAmount && current < FOptions.ObjectAmount;
    if (known) {
        const TCoordStamp &last = FOptions.LastActivity[current];
        if (IsValidLastActivity(last)) {
            CarMarkerIsCreated[current] = true;
            coords = last.GeoCoords;
            title = ObjectText(current);
            info = InfoText(current, last);
        }
        CreateMarkers(current, coords, title, info);
        if (CarMarkerIsCreated[current]) {
            FJavaScripts.SetVisibleFocusedCarMarker(current, true);
            FJavaScripts.MapCenteringOnFocusedCarPosition();
            FJavaScripts.MapZooming(ObjectZoom);
        }
    }
    // The first live point of a current object that had no usable position will centre and zoom
    // the map once.
    FViewAwaitsCurrentObject = known && !CarMarkerIsCreated[current];
    FJavaScripts.CreateCarTrack(CurrentTrackNumber, CurrentTrackColor);
    MapIsInitialised = true;
}

void TMapPresentation::ShowAllCarMarkers()
{
    // The object amount is clamped to 0..MaxObjectAmount so that it can never index past the flag
    // arrays.
    const int amount = qBound(0, int(FOptions.ObjectAmount), MaxObjectAmount);
    for (int i = 0; i < amount; ++i) {
        const TCoordStamp &last = FOptions.LastActivity[i];
        // Objects that already have markers, or that have no usable last activity, are skipped, so
        // repeated calls create nothing twice.
        if (CarMarkerIsCreated[i] || !IsValidLastActivity(last))
            continue;
        CarMarkerIsCreated[i] = true;
        CreateMarkers(i, last.GeoCoords, ObjectText(i), InfoText(i, last));
        if (IsCurrent(i))
            FJavaScripts.SetVisibleFocusedCarMarker(i, true);
        else
            FJavaScripts.SetVisibleNormalCarMarker(i, true);
    }
}

void TMapPresentation::ApplyObjectPosition(int objectNumber, const TCoordStamp &stamp, bool UseFilter,
                                           bool UpdateView, const TObjectStatus &status, bool RedrawTrack)
{
    const int index = IndexOfObject(objectNumber);
    if (index < 0)
        return;
    TCoordStamp &last = FOptions.LastActivity[index];
    // Points older than the stored last activity are dropped. A point with an equal time still
    // draws, but does not overwrite the last activity below.
    if (stamp.DT < last.DT)
        return;
    const bool current = IsCurrent(index);

    const QString title = ObjectText(index);
    double speed = 0;
    bool parked = false;
    // Speed and parking are measured only once a first coordinate has arrived since the last
    // reset. The first point after init, selection, history start or ClearTrack therefore shows no
    // movement state.
    const bool measured = FirstCoordIsReciwed[index];
    if (measured) {
        speed = StampSpeed(last, stamp);
        parked = speed < FOptions.MinVelocityFiltr;
    }

    // A point without a valid position skips every map call, but it still reaches the table, the
    // status and the last activity below.
    if (IsValidPosition(stamp.GeoCoords)) {
        if (!CarMarkerIsCreated[index]) {
            CarMarkerIsCreated[index] = true;
            CreateMarkers(index, stamp.GeoCoords, UndefinedText, UndefinedText);
        }
        // The first point decides which of the two markers shows: focused for the current object,
        // normal for the others.
        if (!FirstCoordIsReciwed[index]) {
            FirstCoordIsReciwed[index] = true;
            if (current) {
                FJavaScripts.SetVisibleNormalCarMarker(index, false);
                FJavaScripts.SetVisibleFocusedCarMarker(index, true);
            } else {
                FJavaScripts.SetVisibleNormalCarMarker(index, true);
            }
        }
        if (UpdateView) {
            if (current)
                FJavaScripts.MoveFocusedCarMarker(index, stamp.GeoCoords, AutoCenter);
            else
                FJavaScripts.MoveNormalCarMarker(index, stamp.GeoCoords);
            if (current && FViewAwaitsCurrentObject) {
                FViewAwaitsCurrentObject = false;
                FJavaScripts.MapCenteringOnFocusedCarPosition();
                FJavaScripts.MapZooming(ObjectZoom);
            }
        }
        // A history sets the marker's texts once per drawn segment, at its
        // last point: the texts in between would be overwritten unseen.
        if (!FDisplayHistory || RedrawTrack) {
            QString info = InfoText(index, stamp);
            if (measured)
                info += parked ? QStringLiteral("Стоянка")
                               : QStringLiteral("Движение ") + SpeedValueText(speed) + QStringLiteral(" км/ч");
            if (current) {
                FJavaScripts.SetTitleFocusedCarMarker(index, title);
                FJavaScripts.SetInfoTextFocusedCarMarker(index, info);
            } else {
                FJavaScripts.SetTitleNormalCarMarker(index, title);
                FJavaScripts.SetInfoTextNormalCarMarker(index, info);
            }
        }
        // Only the current object's points enter the track.
        if (current) {
            bool accept = true;
            if (UseFilter) {
                bool filterParked = false;
                // A point rejected only for standing still still joins the track; points with bad
                // coordinates, a jump in distance or excess speed do not. The filter reads
                // LastActivity, which still holds the previous point because it is updated only at
                // the end.
                accept = FilterLivePoint(index, stamp, status, filterParked) || filterParked;
            }
            if (accept) {
                FJavaScripts.AddPointToTrackBuffer(CurrentTrackNumber, stamp.GeoCoords, !FDisplayHistory);
                if (RedrawTrack)
                    FJavaScripts.RedrawCarTrack(CurrentTrackNumber);
                FJavaScripts.AddPointToTrackInfo(CurrentTrackNumber, stamp, title, speed);
                // Counts the track points accepted since the last reset by history display or
                // ShowCurrentObject.
                ++AddedPointCount;
            }
        }
    }

    if (UpdateView) {
        // A parked object shows 0 km/h instead of the slow speed that was measured.
        const QString speedText =
            parked ? QStringLiteral("0 км/ч") : SpeedValueText(speed) + QStringLiteral(" км/ч");
        if (FModel)
            FModel->ShowObjectPosition(index, stamp, speedText);
        QString text = QStringLiteral(" Получены данные по объекту ") + QString::number(objectNumber) +
                       QStringLiteral("  : ") + DateTimeText(stamp.DT);
        if (parked)
            text += QStringLiteral(" Стоянка ") + QString::number(objectNumber) + QStringLiteral("  объект");
        else
            text += QStringLiteral(" Движение ") + QString::number(objectNumber) + QStringLiteral("  объект,  ") +
                    SpeedValueText(speed) + QStringLiteral(" км/ч");
        SetStatus(text);
    }

    // The last activity only ever moves forward. It is saved to the store only for points that
    // update the view, so replayed history never reaches the store.
    if (stamp.DT > last.DT) {
        last = stamp;
        if (UpdateView && FStore)
            FStore->SaveLastActivity(objectNumber, stamp);
    }
}

// Returns true to accept the point and sets Parked only when the point is refused for standing
// still. Checks run in order: filter off, near-zero coordinates, distance, speed, then the parking
// rules. For example, 2000 m in 60 s is 120 km/h, which is refused without Parked when
// MaxVelocityFiltr is 100.
bool TMapPresentation::FilterLivePoint(int objectIndex, const TCoordStamp &stamp, const TObjectStatus &status,
                                       bool &Parked) const
{
    Parked = false;
    if (!FOptions.FiltrEnable)
        return true;
    if (stamp.GeoCoords.Latitude < 0.01L || stamp.GeoCoords.Longitude < 0.01L)
        return false;
    // Without a known previous position there is nothing to measure from:
    // the point counts as standing still rather than as a jump from 0,0.
    const TCoordStamp &last = FOptions.LastActivity[objectIndex];
    double distance = 0;
    double speed = 0;
    if (IsValidLastActivity(last)) {
        distance = double(CoordsDistance(last.GeoCoords, stamp.GeoCoords));
        speed = StampSpeed(last, stamp);
    }
    if (distance > FOptions.MaxDistanceFiltr)
        return false;
    if (speed > FOptions.MaxVelocityFiltr)
        return false;
    // The voltage and engine rules apply only when the status data is flagged as valid; otherwise
    // they never mark a point as parked.
    const bool lowVoltage =
        FOptions.BoardVoltageFiltr && status.DataIsValid && status.BoardVoltage < FOptions.MinBoardVoltage;
    const bool engineOff = FOptions.EngineRunsFiltr && status.DataIsValid && status.V24Gen == 0;
    if (speed < FOptions.MinVelocityFiltr || lowVoltage || engineOff) {
        Parked = true;
        return false;
    }
    return true;
}

QString TMapPresentation::ParkingTitle(const TTrackInfo &trackInfo, int segment) const
{
    const size_t k = size_t(segment);
    // The segment index is used unchecked in both time arrays, so it must lie below the track's
    // segment amount.
    return texts::ParkingTitlePrefix + ParkingDurationText(trackInfo.StartSegmentDT[k], trackInfo.FinishSegmentDT[k]);
}

QString TMapPresentation::ParkingInfoText(int objectIndex, const TTrackInfo &trackInfo, int segment) const
{
    const size_t k = size_t(segment);
    // Times without their seconds.
    return QStringLiteral("<b>Объект №") + ObjectText(objectIndex) + QStringLiteral("</b><br>") +
           ParkingTitle(trackInfo, segment) + QStringLiteral("<br>c ") +
           DateTimeText(trackInfo.StartSegmentDT[k]).chopped(3) + QStringLiteral("  по ") +
           DateTimeText(trackInfo.FinishSegmentDT[k]).chopped(3);
}

// Replays one object's stored track. Each segment is checked against the shorter of the two point
// buffers, and segments that fall outside it or run backwards are skipped.
void TMapPresentation::DisplayHistory(int objectIndex, const THistoryCoordStamp &historyCoordStamp,
                                      const THistoryObjectStatus &historyObjectStatus, const TTrackInfo &trackInfo)
{
    const int amount = qBound(0, int(FOptions.ObjectAmount), MaxObjectAmount);
    if (objectIndex < 0 || objectIndex >= amount)
        return;
    // The page's track limit is off while the history is fed, also when it fails.
    struct TDisplayFlag {
        bool &Flag;
        explicit TDisplayFlag(bool &flag) : Flag(flag) { Flag = true; }
        ~TDisplayFlag() { Flag = false; }
    } displaying(FDisplayHistory);

    FJavaScripts.ClearParkingMarker();
    FJavaScripts.ClearCarTrack(CurrentTrackNumber);
    AddedPointCount = 0;

    // Unlike SelectCurrentObject, this neither saves the index to the store nor demotes the
    // previous object's marker.
    FOptions.CurrentObjectIndex = objectIndex;
    FirstCoordIsReciwed[objectIndex] = false;
    // Every history point counts as newer than the last live one.
    FOptions.LastActivity[objectIndex].DT = 0;

    const int number = FOptions.ObjectNumber[objectIndex];
    const qsizetype points = qsizetype(std::min(historyCoordStamp.size(), historyObjectStatus.size()));
    const auto inBuffer = [points](int index) { return index >= 0 && index < points; };
    QString progress;
    // In a movement segment, every point before the last is filtered and neither redraws nor sets
    // texts. The last point is applied unfiltered and redraws the track once.
    for (int k = 0; k < trackInfo.SegmentAmount; ++k) {
        const size_t s = size_t(k);
        const int start = trackInfo.StartSegment[s];
        const int finish = trackInfo.FinishSegment[s];
        if (!inBuffer(start) || !inBuffer(finish) || finish < start)
            continue;
        if (trackInfo.SegmentType[s] == MovementSegment) {
            for (int p = start; p < finish; ++p) {
                ApplyObjectPosition(number, historyCoordStamp[size_t(p)], true, false,
                                    historyObjectStatus[size_t(p)], false);
                // The percentage is the point index over the buffer size; 50 of 200 gives 25. The
                // status is sent only when the text changes.
                const QString text = texts::HistoryProgressPrefix + QString::number(qRound(p * 100.0 / points)) +
                                     texts::HistoryProgressSuffix;
                if (text != progress) {
                    progress = text;
                    SetStatus(text);
                }
            }
            ApplyObjectPosition(number, historyCoordStamp[size_t(finish)], false, false,
                                historyObjectStatus[size_t(finish)], true);
        } else {
            // A parking segment becomes one marker at its first point, keyed by the segment
            // number.
            FJavaScripts.CreateParkingMarker(k, historyCoordStamp[size_t(start)].GeoCoords,
                                             ParkingTitle(trackInfo, k), ParkingInfoText(objectIndex, trackInfo, k));
            FJavaScripts.SetVisibleParkingMarker(k, true);
        }
    }
    SetStatus(texts::HistoryDisplayed);
}

void TMapPresentation::ClearTrack()
{
    FJavaScripts.ClearParkingMarker();
    FJavaScripts.ClearCarTrack(CurrentTrackNumber);
    // Clearing the current object's first-coordinate flag makes the next point start a fresh speed
    // measurement.
    const int current = FOptions.CurrentObjectIndex;
    if (current >= 0 && current < MaxObjectAmount)
        FirstCoordIsReciwed[current] = false;
}

void TMapPresentation::ChangeCurrentObject(int newIndex)
{
    if (SelectCurrentObject(newIndex))
        ShowCurrentObject();
}

// Returns false for an index outside the clamped object amount and then changes nothing. Otherwise
// it clears the track and parking markers, shows the old object with its normal marker, and saves
// the new index.
bool TMapPresentation::SelectCurrentObject(int newIndex)
{
    const int amount = qBound(0, int(FOptions.ObjectAmount), MaxObjectAmount);
    if (newIndex < 0 || newIndex >= amount)
        return false;
    const int oldIndex = FOptions.CurrentObjectIndex;
    FJavaScripts.ClearParkingMarker();
    FJavaScripts.ClearCarTrack(CurrentTrackNumber);

    // The old object is demoted only when it has a usable last position; otherwise its markers are
    // left as they were.
    if (oldIndex >= 0 && oldIndex < amount && IsValidLastActivity(FOptions.LastActivity[oldIndex])) {
        const TCoordStamp &last = FOptions.LastActivity[oldIndex];
        const QString title = ObjectText(oldIndex);
        const QString info = InfoText(oldIndex, last);
        if (!CarMarkerIsCreated[oldIndex]) {
            CarMarkerIsCreated[oldIndex] = true;
            CreateMarkers(oldIndex, last.GeoCoords, title, info);
        }
        // The old object's focused marker gives way to its normal one.
        FJavaScripts.SetVisibleFocusedCarMarker(oldIndex, false);
        FJavaScripts.MoveNormalCarMarker(oldIndex, last.GeoCoords);
        FJavaScripts.SetTitleNormalCarMarker(oldIndex, title);
        FJavaScripts.SetInfoTextNormalCarMarker(oldIndex, info);
        FJavaScripts.SetVisibleNormalCarMarker(oldIndex, true);
    }

    FOptions.CurrentObjectIndex = newIndex;
    if (FStore)
        FStore->SaveCurrentObjectIndex(newIndex);
    return true;
}

// Does nothing for an out-of-range current index. Without a usable last position it only hides the
// normal marker and leaves the centring to the first live point.
void TMapPresentation::ShowCurrentObject()
{
    const int newIndex = FOptions.CurrentObjectIndex;
    if (newIndex < 0 || newIndex >= qBound(0, int(FOptions.ObjectAmount), MaxObjectAmount))
        return;
    FViewAwaitsCurrentObject = !IsValidLastActivity(FOptions.LastActivity[newIndex]);
    // Resetting the counter and the first-coordinate flag makes the new current object start a
    // fresh track and speed measurement.
    AddedPointCount = 0;
    FirstCoordIsReciwed[newIndex] = false;

    FJavaScripts.SetVisibleNormalCarMarker(newIndex, false);
    const TCoordStamp &last = FOptions.LastActivity[newIndex];
    if (IsValidLastActivity(last)) {
        const QString title = ObjectText(newIndex);
        const QString info = InfoText(newIndex, last);
        if (!CarMarkerIsCreated[newIndex]) {
            CarMarkerIsCreated[newIndex] = true;
            CreateMarkers(newIndex, last.GeoCoords, title, info);
        }
        FJavaScripts.SetVisibleNormalCarMarker(newIndex, false);
        FJavaScripts.SetVisibleFocusedCarMarker(newIndex, true);
        // The focused marker moves to the stored position and, when AutoCenter is set, the map
        // centres on it.
        FJavaScripts.MoveFocusedCarMarker(newIndex, last.GeoCoords, AutoCenter);
        FJavaScripts.SetTitleFocusedCarMarker(newIndex, title);
        FJavaScripts.SetInfoTextFocusedCarMarker(newIndex, info);
    }
}

} // namespace zemlar
