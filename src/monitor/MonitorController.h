#pragma once
// The live side of the monitoring window without widgets: the options, the
// object table, the server session and the Connect, Disconnect and options
// flows. The window shows what it reports and forwards its buttons here.

#include "history/HistoryFiles.h"
#include "history/LoadHistoryOptions.h"
#include "history/TrackBuilder.h"
#include "link/Session.h"
#include "map/JavaScripts.h"
#include "monitor/ApplicationOptions.h"
#include "monitor/MapPresentation.h"
#include "monitor/OptionsStore.h"
#include "monitor/ObjectTableModel.h"
#include "shell/MessageBoxModel.h"

#include <QObject>
#include <QTimer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace zemlar {

// "<application data>/Zemlar 2011 Personal/"; empty when there is no such folder.
QString GetApplicationDataFolder();

// How an error that reached the event loop is shown.
struct TApplicationErrorDisplay {
    bool IsInformation = false; // the small information box, else the error box with fading
    QString Text;
};
TApplicationErrorDisplay DescribeApplicationError(const std::exception &error);

// What the controller asks of the window for the map.
struct TMapHost {
    // Loads the page at url into the browser; calls made meanwhile wait for it.
    std::function<void(const QString &url)> Navigate;
    // Draws the marker pictures of these objects: with all, the plain ones
    // and every numbered one anew; otherwise only numbered ones whose file is missing.
    std::function<void(const QList<int> &objectNumbers, bool all)> DrawMarkerPictures;
};

class TMonitorController : public QObject {
    Q_OBJECT
public:
    static constexpr int DemoTimerIntervalMs = 2000;
    // The history request of "Загрузить" for the object of this index (the
    // loader's span dialog): which day files to build, all present locally.
    using THistoryRequest = std::function<TLoadHistoryOptions(int objectIndex)>;
    // Same parameters as ShowMessageBox; returns the modal result.
    using TMessageBoxFunction = std::function<int(const QString &text, const QString &caption, int kind,
                                                  bool smallForm, int fadingTimeout, int autoCloseTimeout,
                                                  TqenMessageBoxDefButton defButton, TqenMessageBoxButtons buttons)>;
    using TOptionsLoader = std::function<TApplicationOptions()>;
    // Runs the options dialog over the store; true when it was accepted
    // (the store then holds the new options).
    using TOptionsDialog = std::function<bool()>;

    // Without a store the controller keeps its own on the default options file.
    explicit TMonitorController(TOptionsStore *store = nullptr, QObject *parent = nullptr);
    ~TMonitorController() override;

    TOptionsStore &Store() { return *FStore; }
    TMonitorSession &Session() { return FSession; }
    TObjectTableModel &Model() { return FModel; }
    // The options the session works with (see FOptions).
    const TApplicationOptions &ApplicationOptions() const { return FOptions; }
    const QString &ApplicationDataFolder() const { return FApplicationDataFolder; }
    bool ProgramIsStarted() const { return FProgramIsStarted; }
    bool IsConnectedLook() const { return FConnectedLook; }
    QString InfoLine() const { return FSession.InfoLine(); }

    // The boxes the controller asks and reports with (ShowMessageBox).
    void SetMessageBox(TMessageBoxFunction show) { FMessageBox = std::move(show); }
    // Where Connect and "Настройки" read the stored options from; by default the store.
    void SetOptionsLoader(TOptionsLoader loader) { FOptionsLoader = std::move(loader); }
    // Who takes the options' server, ports and account (the application's
    // system parameters): whenever the store writes options, at Connect and
    // when the window is shown.
    void SetOnConnectionParams(TOptionsStore::TConnectionParamsEvent handler);
    // Hands the stored options' connection settings over (window show).
    void HandOverConnectionParams();

    // "Подключиться". False when nothing was started (already running or
    // the stored options are not valid).
    bool Connect();
    // "Отключиться".
    void Disconnect();
    // "Настройки": runs the dialog and applies an accepted record.
    void RunOptions(const TOptionsDialog &dialog);
    // Window close: ends a running session.
    void Shutdown();

    // True when the answer is Yes (the box closes itself with Yes after 30 s).
    bool AskReconnect();

    // One step of the demo timer: the next demo point into the demo object's
    // row; at the end the demo stops and says so.
    void DemoModeTimerTimer();
    bool DemoRunning() const { return FDemoTimer.isActive(); }
    int DemoModeTimerCount() const { return FDemoModeTimerCount; }
    int DemoPointAmount() const { return int(FDemoCoordStamp.size()); }
    // With false the owner calls DemoModeTimerTimer itself (tests).
    void SetDemoTimerDriven(bool on) { FDemoTimerDriven = on; }

    // The map. Page calls wait in the bridge until the window's page has loaded.
    TJavaScripts &JavaScripts() { return FJavaScripts; }
    TMapPresentation &Map() { return FMap; }
    void SetMapHost(TMapHost host) { FMapHost = std::move(host); }
    void SetWebServerPort(int port) { FWebServerPort = port; }
    int WebServerPort() const { return FWebServerPort; }
    static QString MapPageUrl(int port, int mapIndex);
    int MapIndex() const { return FOptions.MapIndex; }
    // The "Google" (0) and "Yandex" (1) buttons; -1 loads the stored map
    // without storing anything (the start).
    void LoadMaps(int mapIndex = -1);
    // An entry of the map type list (its TWebMapType value, 1 to 7): the page
    // shows it and the choice is stored.
    void SelectMapType(int mapType);
    void ShowAllCarMarkers();
    // "Стереть".
    void ClearTrack();
    // "Автомасштаб".
    void MapRebound();
    // "Центрировать": stored; when switched on the map centres on the
    // current object's last position.
    void SetAutoCenter(bool on);
    // The stored "Центрировать" state, taken over by the map.
    bool RestoreAutoCenter();
    // The object list above the map.
    void ChangeCurrentObject(int index);
    int CurrentObjectIndex() const { return FOptions.CurrentObjectIndex; }

    // "Загрузить": the request for the current object, built with thinning
    // and shown on the map; a request that failed shows nothing, one
    // without points says so. Without a request function nothing happens.
    void SetHistoryRequest(THistoryRequest request) { FHistoryRequest = std::move(request); }
    bool HasHistoryRequest() const { return bool(FHistoryRequest); }
    void LoadTrackButtonClick();
    // The automatic load of an object's recent history (the loader's stored
    // span, without questions): at Connect once the map is loaded, and when
    // the current object changes. A valid result with points is built and
    // shown; the loader gives an invalid one when automatic loading is off
    // or in demo mode. Errors of that build go to the error handler, so the
    // start or the change goes on.
    void SetAutomaticHistoryRequest(THistoryRequest request) { FAutomaticHistoryRequest = std::move(request); }
    using TErrorHandler = std::function<void(const std::exception &error)>;
    void SetErrorHandler(TErrorHandler handler) { FErrorHandler = std::move(handler); }
    // Draws a built history of the object (it becomes the current one).
    void DisplayHistory(int objectIndex, const THistoryTrack &track);
    // The segments of the last build.
    const TTrackInfo &TrackInfo() const { return FTrackInfo; }

    void ShowObjectStatus(int objectNumber, const TObjectStatus &status);
    void ShowObjectTime(int objectNumber, TDateTime deviceTime);
    void ResetChannelColumn();
    TRelayStatus GetRelayStatus(int objectIndex) const;
    // Index of the configured object with this number (first match), or -1.
    int ObjectIndex(int objectNumber) const;

signals:
    void connectedLookChanged(bool connected);
    void infoLineChanged(const QString &text);
    void channelProgressChanged(int value);
    void channelProgressReset();
    void gridPanelVisibleChanged(bool visible);
    // The object list changed (accepted options); the relay window reloads it.
    void objectListChanged();
    // The map shown (0 Google, 1 Yandex): the window shows the other button.
    void mapIndexChanged(int mapIndex);
    // The map type list shows this value (set from code, not a choice).
    void mapTypeShown(int mapType);
    // Started: the map tool bar appears and the object list is filled.
    void mapToolBarShown();
    void currentObjectShown(int index);
    // Started in debug mode: the operation log window is shown.
    void operationLogRequested();
    // A loaded history is being built and drawn (hourglass).
    void busyChanged(bool busy);

private:
    void SetConnectedLook(bool connected);
    TApplicationOptions LoadStoredOptions();
    void TakeStoredSettings();
    void StartSession();
    void StopSession();
    void StartDemo();
    void StopDemo();
    TSessionSettings SessionSettings() const;
    void DrawMarkerPictures(bool all);
    // The request's track, built with thinning; says when the segments ran out.
    THistoryTrack BuildRequestedTrack(const TLoadHistoryOptions &request);
    void LoadAutomaticHistory(int objectIndex);
    int ShowBox(const QString &text, const QString &caption, int kind, bool smallForm, int fading, int autoClose,
                TqenMessageBoxDefButton defButton, TqenMessageBoxButtons buttons);

    std::unique_ptr<TOptionsStore> FOwnStore;
    TOptionsStore *FStore;
    TMonitorSession FSession;
    TObjectTableModel FModel;
    // The stored options as the session uses them, never written back: the
    // store owns the record. The session's own parts stay here: its mode
    // and object list (in demo mode the demo object) until it restarts,
    // the current object, last positions, statuses and relay states. The
    // rest is taken up again whenever the store writes a record.
    TApplicationOptions FOptions;
    QString FApplicationDataFolder;
    bool FProgramIsStarted = false;
    bool FConnectedLook = false;
    TMessageBoxFunction FMessageBox;
    TOptionsLoader FOptionsLoader;
    TOptionsStore::TConnectionParamsEvent FOnConnectionParams;
    QTimer FDemoTimer;
    bool FDemoTimerDriven = true;
    int FDemoModeTimerCount = 0;
    THistoryCoordStamp FDemoCoordStamp;
    THistoryObjectStatus FDemoObjectStatus;
    TJavaScripts FJavaScripts;
    TMapPresentation FMap;
    THistoryRequest FHistoryRequest;
    THistoryRequest FAutomaticHistoryRequest;
    TErrorHandler FErrorHandler;
    TTrackInfo FTrackInfo;
    TMapHost FMapHost;
    int FWebServerPort = 0;
};

} // namespace zemlar
