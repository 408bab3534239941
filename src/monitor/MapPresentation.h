#pragma once
// What the main window's map shows while positions arrive: one normal and
// one focused car marker per object, track 0 for the current object, the
// object's table row and the status line. Positions from the server, the
// demo timer and history display all go through ApplyObjectPosition.

#include "history/TrackBuilder.h"
#include "link/ObjectStatus.h"
#include "core/GeoTypes.h"
#include "map/JavaScripts.h"
#include "monitor/ApplicationOptions.h"

#include <QString>

#include <array>
#include <functional>

namespace zemlar {

class TObjectTableModel;
class TOptionsStore;

class TMapPresentation {
public:
    using TStatusSink = std::function<void(const QString &text)>;

    static constexpr int CurrentTrackNumber = 0;
    static inline const QString CurrentTrackColor = QStringLiteral("0000FF");
    static inline const QString UndefinedText = QStringLiteral("Undefined");

    // model and store may be null (no table, nothing stored).
    TMapPresentation(TApplicationOptions &options, TJavaScripts &javaScripts, TObjectTableModel *model,
                     TOptionsStore *store);

    void SetStatusSink(TStatusSink sink) { FStatusSink = std::move(sink); }

    // Per object, by index in the object list.
    std::array<bool, MaxObjectAmount> CarMarkerIsCreated{};
    std::array<bool, MaxObjectAmount> FirstCoordIsReciwed{};
    int AddedPointCount = 0;
    bool FDisplayHistory = false;
    bool MapIsInitialised = false;
    // The "Центрировать" check box.
    bool AutoCenter = false;
    static constexpr unsigned ObjectZoom = 11;

    const QString &StatusText() const { return FStatusText; }

    // Both flags of every object cleared, as after a page load.
    void ResetObjects();

    // Creates the page's objects: the current object's markers (shown and
    // centred when it has a valid last position) and track 0.
    void InitMapObjects();
    // Creates and shows the markers of every object with a valid last
    // position whose markers do not exist yet.
    void ShowAllCarMarkers();

    void ApplyObjectPosition(int objectNumber, const TCoordStamp &stamp, bool UseFilter, bool UpdateView,
                             const TObjectStatus &status, bool RedrawTrack);
    // True when the point belongs on the current object's track. Parked is
    // set when the filter calls the point a stop.
    bool FilterLivePoint(int objectIndex, const TCoordStamp &stamp, const TObjectStatus &status, bool &Parked) const;

    // History display: track 0 drawn anew from the movement segments of a
    // built history of the object (every point through ApplyObjectPosition
    // without moving the markers), a parking marker on every parking, the
    // progress and the end in the status line. The object becomes the
    // current one; its last known position ends at the last point drawn.
    void DisplayHistory(int objectIndex, const THistoryCoordStamp &historyCoordStamp,
                        const THistoryObjectStatus &historyObjectStatus, const TTrackInfo &trackInfo);
    // Title and info text of the parking marker of a segment.
    QString ParkingTitle(const TTrackInfo &trackInfo, int segment) const;
    QString ParkingInfoText(int objectIndex, const TTrackInfo &trackInfo, int segment) const;

    // "Стереть": track 0 cleared, the current object's next position starts
    // a new track without a speed.
    void ClearTrack();
    // The current object's change, without the history loading that goes
    // with it: the old object gets its normal marker back, the new one its
    // focused marker, track 0 starts empty.
    void ChangeCurrentObject(int newIndex);
    // The same in two halves, for the history loading between them. Select:
    // track 0 and the parkings cleared, the old object's normal marker back,
    // the new index current and stored (false, and nothing done, for an
    // index outside the list). Show: the current object's track starts anew
    // and its focused marker shows at its last position.
    bool SelectCurrentObject(int newIndex);
    void ShowCurrentObject();

    // Helpers, public for the window and the tests.
    static bool IsValidPosition(const TGeoCoords &coords);
    static bool IsValidLastActivity(const TCoordStamp &stamp);
    // km/h between two positions; 0 when the time does not advance.
    static double StampSpeed(const TCoordStamp &from, const TCoordStamp &to);
    QString ObjectText(int objectIndex) const;
    QString InfoText(int objectIndex, const TCoordStamp &stamp) const;
    static QString FocusedMarkerName(int objectNumber);
    static QString NormalMarkerName(int objectNumber);
    static QString SpeedValueText(double speed);

private:
    int IndexOfObject(int objectNumber) const;
    bool IsCurrent(int objectIndex) const { return objectIndex == FOptions.CurrentObjectIndex; }
    void CreateMarkers(int objectIndex, const TGeoCoords &coords, const QString &title, const QString &info);
    void SetStatus(const QString &text);

    TApplicationOptions &FOptions;
    TJavaScripts &FJavaScripts;
    TObjectTableModel *FModel;
    TOptionsStore *FStore;
    TStatusSink FStatusSink;
    QString FStatusText;
    // The page was set up without a position of the current object: its
    // first shown position brings the view there as a known one does.
    bool FViewAwaitsCurrentObject = false;
};

} // namespace zemlar
