#pragma once
// The map page bridge: one method per page function, each formatting one
// fire-and-forget call and handing it to RunScript. The page itself sits
// behind IScriptPage, so the browser adapter lives in the window layer.

#include "core/GeoTypes.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zemlar {

enum class TWebMapType {
    wmtUnknown,
    wmtRoadmap,
    wmtSatellite,
    wmtHybrid,
    wmtOSM,
    wmtMailRu,
    wmt2GIS,
    wmtMapQuest,
};

// "wmtRoadmap" and so on; empty for a value outside the enumeration.
QString WebMapTypeName(TWebMapType type);

// The document that runs the calls. RunJavaScript may throw a
// std::exception for a call that could not be handed to the page.
class IScriptPage {
public:
    virtual ~IScriptPage() = default;
    // True while a document is loaded; false from the start of a load or
    // reload until it has finished.
    virtual bool IsLoaded() const = 0;
    virtual void RunJavaScript(const QString &script) = 0;
};

class TJavaScripts {
public:
    using TLogSink = std::function<void(const QString &mess, const QString &sender, int level)>;

    static inline const QString LogSender = QStringLiteral("JS:: RUN ::");
    static constexpr int LogLevelRun = 30;
    static constexpr int LogLevelError = 0;
    // Calls waiting for the page beyond this many drop the oldest one.
    static constexpr int MaxPendingScripts = 100000;

    // The sink defaults to the operation log.
    explicit TJavaScripts(TLogSink logSink = {});

    quintptr Handle = 0;
    IScriptPage *WebBrowser = nullptr;

    void Init(quintptr handle, IScriptPage *webBrowser);

    // The page adapter's notices: a new document is being loaded in place of
    // the current one (drops the calls still waiting, and those of an open
    // batch so far: they were meant for the document it replaces), the
    // document finished loading (runs the waiting calls in order), and a
    // call failed inside the page.
    void PageReplaced();
    void PageLoaded();
    void ScriptFailed(const QString &message, const QString &script);

    int PendingCount() const { return int(FPending.size()); }

    // Calls made while a batch is open are joined and handed to the page as
    // one script when the outermost batch ends, and every MaxBatchCalls
    // calls. Each call is guarded on its own: one that throws does not stop
    // the others, and the batch then fails with their messages.
    static constexpr int MaxBatchCalls = 1000;
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return FBatchDepth > 0; }
    // The script a batch of two or more calls is handed as.
    static QString BatchScript(const QStringList &calls);

    void InitMap();
    void Debug();
    void SimpleLabel(const QString &name, const TGeoCoords &geoCoords, const QString &markerTitle);
    void CloseInfoWindow();
    void MapCentering(const TGeoCoords &geoCoords);
    void MapZooming(unsigned zoom);
    void MapRebound();
    void MapCenteringOnFocusedCarPosition();
    bool MapSetType(TWebMapType aMapType);

    void CreateFocusedCarMarker(const QString &markerName, int markerNumber, const TGeoCoords &geoCoords,
                                const QString &markerTitle, const QString &infoText);
    void ClearFocusedCarMarker();
    void MoveFocusedCarMarker(int markerNumber, const TGeoCoords &geoCoords, bool automaticCentering);
    void SetVisibleFocusedCarMarker(int markerNumber, bool visible);
    void SetTitleFocusedCarMarker(int markerNumber, const QString &markerTitle);
    void SetInfoTextFocusedCarMarker(int markerNumber, const QString &infoText);

    void CreateNormalCarMarker(const QString &markerName, int markerNumber, const TGeoCoords &geoCoords,
                               const QString &markerTitle, const QString &infoText);
    void ClearNormalCarMarker();
    void MoveNormalCarMarker(int markerNumber, const TGeoCoords &geoCoords);
    void SetVisibleNormalCarMarker(int markerNumber, bool visible);
    void SetTitleNormalCarMarker(int markerNumber, const QString &markerTitle);
    void SetInfoTextNormalCarMarker(int markerNumber, const QString &infoText);

    void CreateParkingMarker(int markerNumber, const TGeoCoords &geoCoords, const QString &markerTitle,
                             const QString &infoText);
    void ClearParkingMarker();
    void MoveParkingMarker(int markerNumber, const TGeoCoords &geoCoords);
    void SetVisibleParkingMarker(int markerNumber, bool visible);
    void SetTitleParkingMarker(int markerNumber, const QString &markerTitle);
    void SetInfoTextParkingMarker(int markerNumber, const QString &infoText);
    void ViewParkingMarkerInfoWindow(int markerNumber);
    void CloseParkingMarkerInfoWindow();

    void CreateCarTrack(int trackNumber, const QString &trackColor);
    void ClearCarTrack(int trackNumber);
    void AddPointToTrackBuffer(int trackNumber, const TGeoCoords &geoCoords, bool checkMaxLength);
    void RedrawCarTrack(int trackNumber);
    void AddPointToTrackInfo(int trackNumber, const TCoordStamp &coordStamp, const QString &markerTitle,
                             double speed);

    void CreateStartMarker(const TGeoCoords &geoCoords, const QString &markerTitle);
    void DeleteStartMarker();
    void CreateFinishMarker(const TGeoCoords &geoCoords, const QString &markerTitle);
    void DeleteFinishMarker();

    // A script string literal in the given quotes (' or "): quotes of both
    // kinds, backslash, line breaks and every control character escaped,
    // "</" written as "<\/", so the text can neither end the literal nor
    // close the page's script element.
    static QString QuoteText(const QString &text, QChar quote = u'\'');
    // Latitude and longitude with eight decimals, joined by ",".
    static QString CoordsText(const TGeoCoords &geoCoords);
    // Speed with one decimal followed by " км/ч".
    static QString SpeedText(double speed);

private:
    void RunScript(const QString &script);
    void HandToPage(const QString &text);
    void FlushBatch();
    bool Execute(const QString &script);
    void Log(const QString &mess, int level);

    TLogSink FLogSink;
    QStringList FPending;
    QStringList FBatch;
    int FBatchDepth = 0;
};

// A batch open on the bridge for the lifetime of the object.
class TScriptBatch {
public:
    explicit TScriptBatch(TJavaScripts &javaScripts) : FJavaScripts(javaScripts) { FJavaScripts.BeginBatch(); }
    ~TScriptBatch() { FJavaScripts.EndBatch(); }
    TScriptBatch(const TScriptBatch &) = delete;
    TScriptBatch &operator=(const TScriptBatch &) = delete;

private:
    TJavaScripts &FJavaScripts;
};

} // namespace zemlar
