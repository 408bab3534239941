/*
 * Ties the monitor session, the map presentation, the object table model, the options store and
 * the JavaScripts bridge to the main window. Connect loads the stored options, fills the grid,
 * loads the map page and the automatic history, then starts either the demo timer or the server
 * session. From then on, positions and states from the session or the demo ticks go through FMap
 * and FModel. FOptions is the shared state: FMap is built on it, and TakeStoredSettings and
 * RunOptions replace it while keeping the live per-object state. History loads build a track under
 * the hourglass and draw it inside one script batch.
 */
#include "monitor/MonitorController.h"

#include "link/SessionTexts.h"
#include "monitor/MonitorTexts.h"
#include "monitor/OptionsStore.h"
#include "shell/Errors.h"

#include <QDir>
#include <QStandardPaths>

namespace zemlar {

namespace {

// Appended to the platform's generic data location to form the data folder.
const QString DataFolderTitle = QStringLiteral("Zemlar 2011 Personal");
// Fading and auto-close times, in milliseconds, of the reconnect question box.
constexpr int AskReconnectFadingMs = 3000;
constexpr int AskReconnectAutoCloseMs = 30000;

// The hourglass while a history is built or drawn.
class TBusyScope {
public:
    // busyChanged(true) is sent on construction and busyChanged(false) on destruction, so the
    // hourglass also ends when a track build throws.
    explicit TBusyScope(TMonitorController &owner) : FOwner(owner) { emit FOwner.busyChanged(true); }
    ~TBusyScope() { emit FOwner.busyChanged(false); }
    TBusyScope(const TBusyScope &) = delete;
    TBusyScope &operator=(const TBusyScope &) = delete;

private:
    TMonitorController &FOwner;
};

} // namespace

// Returns the data folder with a trailing slash, or an empty string when Qt knows no writable
// location; the constructor then creates no MAPS and DATA subfolders.
QString GetApplicationDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QLatin1Char('/') + DataFolderTitle + QLatin1Char('/');
}

// The flag is set for a user cancel, missing data files or missing picture files, each shown with
// its own text. A cancel is also recognised by its message containing the cancel text in any case.
// Any other error becomes the class name, ":\r" and the message; a plain std::exception shows
// "Exception" and its what() decoded as local 8-bit.
TApplicationErrorDisplay DescribeApplicationError(const std::exception &error)
{
    const auto *own = dynamic_cast<const EException *>(&error);
    const QString message = own ? own->Message() : QString::fromLocal8Bit(error.what());
    if (dynamic_cast<const EZemlarExpertUserCancelError *>(&error) ||
        message.contains(texts::UserCancelText, Qt::CaseInsensitive))
        return {true, texts::UserCancelText};
    if (dynamic_cast<const EZemlarExpertDataFilesNotFoundError *>(&error))
        return {true, texts::DataFilesNotFoundText};
    if (dynamic_cast<const EZemlarExpertPictureFilesNotFoundError *>(&error))
        return {true, texts::PictureFilesNotFoundText};
    const QString className = own ? QString::fromLatin1(own->ClassName()) : QStringLiteral("Exception");
    return {false, className + QStringLiteral(":\r") + message};
}

// Without a store given, the controller creates and owns one, and FStore points at it; with one
// given, FOwnStore stays empty.
TMonitorController::TMonitorController(TOptionsStore *store, QObject *parent)
    : QObject(parent), FOwnStore(store ? nullptr : std::make_unique<TOptionsStore>()),
      FStore(store ? store : FOwnStore.get()), FMap(FOptions, FJavaScripts, &FModel, FStore)
{
    // The map's status line is shown as the session's info line.
    FMap.SetStatusSink([this](const QString &text) { FSession.SetInfoLine(text); });
    FApplicationDataFolder = GetApplicationDataFolder();
    if (!FApplicationDataFolder.isEmpty()) {
        QDir folder;
        folder.mkpath(FApplicationDataFolder + QStringLiteral("MAPS"));
        folder.mkpath(FApplicationDataFolder + QStringLiteral("DATA"));
    }

    FSession.SetAskReconnect([this] { return AskReconnect(); });
    FSession.SetReconnectFlow([this] { Connect(); });
    connect(&FSession, &TMonitorSession::infoLineChanged, this, &TMonitorController::infoLineChanged);
    connect(&FSession, &TMonitorSession::connectedLookChanged, this, [this](bool on) { SetConnectedLook(on); });
    // A stopped session clears the started flag, so the next Connect starts a new run instead of
    // only restoring the look.
    connect(&FSession, &TMonitorSession::sessionStopped, this, [this] { FProgramIsStarted = false; });
    connect(&FSession, &TMonitorSession::authorisationFailed, this, [this] {
        ShowBox(texts::AuthErrorBoxText, texts::AuthErrorBoxCaption, qmbkError, false, 0, 0, qmbdbButton1, qmbbOK);
    });
    connect(&FSession, &TMonitorSession::watchdogChanged, this, &TMonitorController::channelProgressChanged);
    connect(&FSession, &TMonitorSession::channelCellChanged, this,
            [this](int index, int image) { FModel.SetChannelCell(index, image); });
    connect(&FSession, &TMonitorSession::objectStatus, this,
            [this](int number, const TObjectStatus &status) { ShowObjectStatus(number, status); });
    connect(&FSession, &TMonitorSession::objectTime, this,
            [this](int number, double deviceTime) { ShowObjectTime(number, deviceTime); });
    // The page gets the calls of all lines of a tick as one script.
    connect(&FSession, &TMonitorSession::dispatchBegins, this, [this] { FJavaScripts.BeginBatch(); });
    connect(&FSession, &TMonitorSession::dispatchEnds, this, [this] { FJavaScripts.EndBatch(); });
    // Only the newest stamp of a line is drawn, with the live filter, a view update and a track
    // redraw; the list of earlier stamps is ignored.
    connect(&FSession, &TMonitorSession::objectPosition, this,
            [this](int number, const TCoordStamp &newest, const TObjectStatus &status, const QList<TCoordStamp> &) {
                FMap.ApplyObjectPosition(number, newest, true, true, status, true);
            });
    FDemoTimer.setInterval(DemoTimerIntervalMs);
    connect(&FDemoTimer, &QTimer::timeout, this, &TMonitorController::DemoModeTimerTimer);
    // Each save of the application options merges the newly stored settings into the running ones.
    connect(FStore, &TOptionsStore::applicationOptionsSaved, this, &TMonitorController::TakeStoredSettings);
}

TMonitorController::~TMonitorController()
{
    FSession.Disconnect();
}

int TMonitorController::ShowBox(const QString &text, const QString &caption, int kind, bool smallForm, int fading,
                                int autoClose, TqenMessageBoxDefButton defButton, TqenMessageBoxButtons buttons)
{
    // Without a message box callback every box answers mrNone, so AskReconnect then answers no.
    return FMessageBox ? FMessageBox(text, caption, kind, smallForm, fading, autoClose, defButton, buttons) : mrNone;
}

bool TMonitorController::AskReconnect()
{
    return ShowBox(texts::AskReconnectText, texts::AskReconnectCaption, qmbkWarning, false, AskReconnectFadingMs,
                   AskReconnectAutoCloseMs, qmbdbButton1, qmbbYesNo) == mrYes;
}

void TMonitorController::SetConnectedLook(bool connected)
{
    FConnectedLook = connected;
    emit connectedLookChanged(connected);
}

TApplicationOptions TMonitorController::LoadStoredOptions()
{
    // A set loader takes the place of the store's own options.
    return FOptionsLoader ? FOptionsLoader() : FStore->GetApplicationOptions();
}

void TMonitorController::SetOnConnectionParams(TOptionsStore::TConnectionParamsEvent handler)
{
    // The handler is kept here for Connect and HandOverConnectionParams, and a moved copy goes to
    // the store.
    FOnConnectionParams = handler;
    FStore->SetOnConnectionParams(std::move(handler));
}

void TMonitorController::HandOverConnectionParams()
{
    if (FOnConnectionParams)
        FOnConnectionParams(ConnectionParamsOf(LoadStoredOptions()));
}

void TMonitorController::TakeStoredSettings()
{
    // Until Connect or "Настройки" the controller holds nothing to update.
    if (!FOptions.DataIsValid)
        return;
    // The settings are reloaded from the INI file into fresh options, but the object list, last
    // positions, states, relays, demo mode and current index stay those of the running session.
    TApplicationOptions next;
    FStore->LoadOptionsFromIniFile(next);
    const int amount = std::clamp(FOptions.ObjectAmount, 0, MaxObjectAmount);
    // Fuel is matched by object number, not by index. With a running list of numbers 7 and 9 and a
    // stored list holding 9 at index 0, fuel[1] takes the stored entry 0, while object 7, absent
    // from the stored list, keeps its running value.
    std::array<double, MaxObjectAmount> fuel{};
    for (int i = 0; i < amount; ++i) {
        const int stored = ObjectIndexOf(next, FOptions.ObjectNumber[size_t(i)]);
        fuel[size_t(i)] = stored >= 0 ? next.FuelConsumption[size_t(stored)] : FOptions.FuelConsumption[size_t(i)];
    }
    next.DemoMode = FOptions.DemoMode;
    next.ObjectAmount = FOptions.ObjectAmount;
    next.ObjectNumber = FOptions.ObjectNumber;
    next.ObjectNote = FOptions.ObjectNote;
    next.FuelConsumption = fuel;
    next.LastActivity = FOptions.LastActivity;
    next.LastObjectStatus = FOptions.LastObjectStatus;
    next.RalayStatus = FOptions.RalayStatus;
    next.CurrentObjectIndex = FOptions.CurrentObjectIndex;
    FOptions = next;
}

TSessionSettings TMonitorController::SessionSettings() const
{
    TSessionSettings settings;
    settings.Login = FOptions.Login;
    settings.Password = FOptions.Password;
    settings.ServerIP = FOptions.ServerIP;
    settings.DataServerPort = FOptions.DataServerPort;
    // Clamped so that a bad object amount can never index past the arrays; only the first
    // ObjectAmount numbers are sent.
    const int amount = std::clamp(FOptions.ObjectAmount, 0, MaxObjectAmount);
    for (int i = 0; i < amount; ++i)
        settings.ObjectNumbers.append(FOptions.ObjectNumber[size_t(i)]);
    return settings;
}

void TMonitorController::StartSession()
{
    FSession.SetSettings(SessionSettings());
    FSession.ConnectToServer();
}

void TMonitorController::StopSession()
{
    FSession.Disconnect();
}

// Returns true only when a new run starts. When one is already running, only the connected look is
// restored; the channel progress is reset in both cases.
bool TMonitorController::Connect()
{
    emit channelProgressReset();
    if (FProgramIsStarted) {
        SetConnectedLook(true);
        return false;
    }
    FOptions = LoadStoredOptions();
    // The connection parameters are handed over even when the options turn out invalid.
    if (FOnConnectionParams)
        FOnConnectionParams(ConnectionParamsOf(FOptions));
    // Nothing starts without valid options, so the window keeps its idle look.
    if (!FOptions.DataIsValid)
        return false;
    SetConnectedLook(true);

    if (FOptions.DemoMode) {
        // Demo mode replaces the object list with a single object numbered 0, with the demo note
        // and no last position; the demo ticks feed exactly this object.
        FOptions.ObjectAmount = 1;
        FOptions.ObjectNumber[0] = 0;
        FOptions.ObjectNote[0] = texts::DemoObjectNote;
        FOptions.LastActivity[0] = TCoordStamp{};
        FOptions.CurrentObjectIndex = 0;
    }
    emit gridPanelVisibleChanged(FStore->ReadGridPanelVisible());
    FModel.FillObjectGrid(FOptions);
    FProgramIsStarted = true;
    DrawMarkerPictures(true);
    emit mapToolBarShown();
    emit currentObjectShown(FOptions.CurrentObjectIndex);
    LoadMaps();
    LoadAutomaticHistory(FOptions.CurrentObjectIndex);
    FMap.FirstCoordIsReciwed.fill(false);
    if (FOptions.DebugMode)
        emit operationLogRequested();
    if (FOptions.DemoMode)
        StartDemo();
    else
        StartSession();
    // Runs after the session or demo has started, so markers appear for every object that already
    // has a valid last position.
    FMap.ShowAllCarMarkers();
    return true;
}

void TMonitorController::DrawMarkerPictures(bool all)
{
    // Without a host callback no pictures are drawn; otherwise the numbers of the listed objects
    // go out with the all flag unchanged.
    if (!FMapHost.DrawMarkerPictures)
        return;
    QList<int> numbers;
    const int amount = std::clamp(FOptions.ObjectAmount, 0, MaxObjectAmount);
    for (int i = 0; i < amount; ++i)
        numbers.append(FOptions.ObjectNumber[size_t(i)]);
    FMapHost.DrawMarkerPictures(numbers, all);
}

QString TMonitorController::MapPageUrl(int port, int mapIndex)
{
    // The server answers on the loopback address only, so the page is asked
    // for there rather than by a name that may resolve elsewhere first.
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(
        mapIndex == 1 ? QStringLiteral("Map_Yandex.html") : QStringLiteral("Map_Google.html"));
}

void TMonitorController::LoadMaps(int mapIndex)
{
    // Only 0 or 1 changes and stores the map choice; any other value reloads the map already
    // chosen.
    if (mapIndex == 0 || mapIndex == 1) {
        FOptions.MapIndex = mapIndex;
        FStore->SaveCurrentMap(mapIndex);
    }
    // Any stored index other than 1 is shown as the Google map, index 0.
    const int shown = FOptions.MapIndex == 1 ? 1 : 0;
    emit mapIndexChanged(shown);
    try {
        // One batch covers the reset, the navigation and the first calls to the new page.
        const TScriptBatch batch(FJavaScripts);
        FMap.ResetObjects();
        if (FMapHost.Navigate)
            FMapHost.Navigate(MapPageUrl(FWebServerPort, shown));
        // The calls below wait in the bridge until the new page has loaded.
        FMap.InitMapObjects();
        // A stored map type outside 1..7 falls back to type 1.
        int type = FStore->ReadWebMapType();
        if (type < 1 || type > 7)
            type = 1;
        emit mapTypeShown(type);
        FJavaScripts.MapSetType(TWebMapType(type));
        FMap.ShowAllCarMarkers();
    } catch (const std::exception &error) {
        ShowBox(DescribeException(error), texts::MapLoadErrorCaption, qmbkError, false, 0, 0, qmbdbButton1,
                qmbbOK);
    }
}

void TMonitorController::SelectMapType(int mapType)
{
    // An out-of-range type is ignored and not stored.
    if (mapType < 1 || mapType > 7)
        return;
    FJavaScripts.MapSetType(TWebMapType(mapType));
    FStore->WriteWebMapType(mapType);
}

void TMonitorController::ShowAllCarMarkers()
{
    const TScriptBatch batch(FJavaScripts);
    FMap.ShowAllCarMarkers();
}

void TMonitorController::ClearTrack()
{
    FMap.ClearTrack();
}

void TMonitorController::MapRebound()
{
    FJavaScripts.MapRebound();
}

void TMonitorController::SetAutoCenter(bool on)
{
    FMap.AutoCenter = on;
    FStore->SaveAutoCenter(on);
    const int current = FOptions.CurrentObjectIndex;
    // When the mode is turned on and the current object has a known last position (DT above 0),
    // the view is centred there at once rather than at the next position.
    if (on && current >= 0 && current < std::clamp(FOptions.ObjectAmount, 0, MaxObjectAmount) &&
        FOptions.LastActivity[size_t(current)].DT > 0)
        FJavaScripts.MapCentering(FOptions.LastActivity[size_t(current)].GeoCoords);
}

bool TMonitorController::RestoreAutoCenter()
{
    // Returns the stored state so the window can set its check box.
    FMap.AutoCenter = FStore->GetAutoCenter();
    return FMap.AutoCenter;
}

void TMonitorController::ChangeCurrentObject(int index)
{
    // An index outside the object list is ignored. The first batch closes before the history load,
    // so the selection reaches the page before the wait for the archive.
    if (index < 0 || index >= std::clamp(FOptions.ObjectAmount, 0, MaxObjectAmount))
        return;
    {
        const TScriptBatch batch(FJavaScripts);
        FMap.SelectCurrentObject(index);
    }
    // The load waits for the archive; the page takes the calls made so far.
    LoadAutomaticHistory(index);
    const TScriptBatch batch(FJavaScripts);
    FMap.ShowCurrentObject();
}

void TMonitorController::LoadAutomaticHistory(int objectIndex)
{
    // Nothing happens without a request callback or when the request is invalid. The track info is
    // kept even for an empty track, but only a track with points is drawn.
    if (!FAutomaticHistoryRequest)
        return;
    try {
        const TLoadHistoryOptions request = FAutomaticHistoryRequest(objectIndex);
        if (!request.DataIsValid)
            return;
        const THistoryTrack track = BuildRequestedTrack(request);
        FTrackInfo = track.TrackInfo;
        if (track.HistoryPointAmount > 0)
            DisplayHistory(request.ObjectIndex, track);
    } catch (const std::exception &error) {
        // Without an error handler the error goes on to the caller.
        if (!FErrorHandler)
            throw;
        FErrorHandler(error);
    }
}

THistoryTrack TMonitorController::BuildRequestedTrack(const TLoadHistoryOptions &request)
{
    THistoryTrack track;
    {
        // The hourglass covers only the build, so it has ended before the segment-limit warning is
        // shown.
        const TBusyScope busy(*this);
        track = BuildTrack(true, request, FApplicationDataFolder, TrackFilterOf(FOptions));
    }
    if (track.SegmentLimitReached)
        ShowBox(texts::SegmentLimitText, texts::SegmentLimitCaption, qmbkWarning, false, 0, 0, qmbdbButton1,
                qmbbOK);
    return track;
}

void TMonitorController::LoadTrackButtonClick()
{
    // Options are loaded here when neither Connect nor the options dialog has done it yet.
    if (!FOptions.DataIsValid) {
        FOptions = LoadStoredOptions();
        if (!FOptions.DataIsValid)
            return;
    }
    if (FOptions.DemoMode) {
        ShowBox(texts::DemoTrackLoadText, texts::HistoryWarningCaption, qmbkInformation, false, 0, 0, qmbdbButton1,
                qmbbOK);
        return;
    }
    if (!FHistoryRequest)
        return;
    const TLoadHistoryOptions request = FHistoryRequest(FOptions.CurrentObjectIndex);
    if (!request.DataIsValid) {
        // An invalid request also drops the track info of the previous history.
        FTrackInfo = TTrackInfo();
        return;
    }
    const THistoryTrack track = BuildRequestedTrack(request);
    FTrackInfo = track.TrackInfo;
    if (track.HistoryPointAmount <= 0) {
        ShowBox(texts::NoHistoryPointsText, texts::HistoryWarningCaption, qmbkInformation, false, 0, 0,
                qmbdbButton1, qmbbOK);
        return;
    }
    // The options as stored now (the live filter of the display among them).
    // The display does not return to the event loop, so no message tick of
    // the session comes in between.
    TakeStoredSettings();
    DisplayHistory(request.ObjectIndex, track);
}

void TMonitorController::DisplayHistory(int objectIndex, const THistoryTrack &track)
{
    // The hourglass and a single script batch cover the whole drawing. A history of another object
    // first makes that object current on the map and in the window.
    if (objectIndex < 0 || objectIndex >= std::clamp(FOptions.ObjectAmount, 0, MaxObjectAmount))
        return;
    const TBusyScope busy(*this);
    const TScriptBatch batch(FJavaScripts);
    if (objectIndex != FOptions.CurrentObjectIndex) {
        FMap.ChangeCurrentObject(objectIndex);
        emit currentObjectShown(objectIndex);
    }
    FMap.DisplayHistory(objectIndex, track.HistoryCoordStamp, track.HistoryObjectStatus, track.TrackInfo);
}

void TMonitorController::StartDemo()
{
    // The tick counter and both demo lists are reset before the demo file is read, so a failed
    // read leaves them empty.
    FDemoModeTimerCount = 0;
    FDemoCoordStamp.clear();
    FDemoObjectStatus.clear();
    try {
        int amount = 0;
        GetDemoData(FApplicationDataFolder, FDemoCoordStamp, FDemoObjectStatus, amount);
    } catch (const std::exception &error) {
        // Without the demo file the demo object stays as it is.
        ShowBox(DescribeException(error), QString(), qmbkError, false, 3000, 0, qmbdbButton1, qmbbClose);
        return;
    }
    // The timer is started only when the demo is timer-driven.
    if (FDemoTimerDriven)
        FDemoTimer.start();
}

void TMonitorController::StopDemo()
{
    FDemoTimer.stop();
}

void TMonitorController::DemoModeTimerTimer()
{
    // Each tick draws one demo point without the live filter. With 3 points, ticks 1 to 3 draw
    // points 0 to 2, and the third tick reaches 3 and ends the demo. With no points the first tick
    // ends it at once.
    const int amount = int(std::min(FDemoCoordStamp.size(), FDemoObjectStatus.size()));
    if (FDemoModeTimerCount < amount) {
        const TCoordStamp &point = FDemoCoordStamp[size_t(FDemoModeTimerCount)];
        const TScriptBatch batch(FJavaScripts);
        FMap.ApplyObjectPosition(0, point, false, true, FDemoObjectStatus[size_t(FDemoModeTimerCount)], true);
        ShowObjectStatus(0, FDemoObjectStatus[size_t(FDemoModeTimerCount)]);
    }
    ++FDemoModeTimerCount;
    if (FDemoModeTimerCount >= amount) {
        StopDemo();
        Disconnect();
        ShowBox(texts::DemoFinishedText, texts::DemoFinishedCaption, qmbkInformation, false, 0, 0, qmbdbButton1,
                qmbbOK);
    }
}

void TMonitorController::Disconnect()
{
    // The session is stopped only when it has a connection; the demo timer is stopped either way,
    // and the window gets the idle look and the disconnected info line.
    if (FSession.HasConnection())
        StopSession();
    StopDemo();
    SetConnectedLook(false);
    ResetChannelColumn();
    FSession.SetInfoLine(texts::InfoDisconnected);
    FProgramIsStarted = false;
}

void TMonitorController::RunOptions(const TOptionsDialog &dialog)
{
    if (!FOptions.DataIsValid)
        FOptions = LoadStoredOptions();
    // The current object's number is remembered before the dialog, so the same object stays
    // current when the list is reordered; an object that is gone gives index 0.
    const int current = FOptions.CurrentObjectIndex;
    const int rememberedNumber =
        current >= 0 && current < FOptions.ObjectAmount ? FOptions.ObjectNumber[size_t(current)] : -1;

    // The dialog edits the stored options; the accepted ones come from there.
    if (!dialog || !dialog())
        return;
    TApplicationOptions accepted = LoadStoredOptions();
    if (!accepted.DataIsValid)
        return;
    // The live per-object states of the running options are carried into the accepted ones before
    // they replace them.
    TakeLiveStates(FOptions, accepted);
    const bool wasDemo = FOptions.DemoMode;
    FOptions = accepted;
    const int index = ObjectIndex(rememberedNumber);
    FOptions.CurrentObjectIndex = index < 0 ? 0 : index;
    // All markers are marked as not created, so the next showing creates them anew for the new
    // list.
    FMap.CarMarkerIsCreated.fill(false);
    DrawMarkerPictures(false);
    emit objectListChanged();
    emit currentObjectShown(FOptions.CurrentObjectIndex);

    bool wasRunning = false;
    if (FSession.HasConnection()) {
        StopSession();
        FProgramIsStarted = false;
        wasRunning = true;
    }
    // The demo is judged by the mode before the dialog, so a running demo stops even when demo
    // mode was turned off.
    if (FProgramIsStarted && wasDemo) {
        StopDemo();
        FProgramIsStarted = false;
        wasRunning = true;
    }
    // Nothing was running, so the new options wait for the next Connect.
    if (!wasRunning)
        return;
    {
        const TScriptBatch batch(FJavaScripts);
        FJavaScripts.ClearFocusedCarMarker();
        FJavaScripts.ClearNormalCarMarker();
        FMap.ShowAllCarMarkers();
    }
    FModel.FillObjectGrid(FOptions);
    // Only a running server session is restarted; a new demo mode leaves the session stopped.
    if (!FOptions.DemoMode) {
        StartSession();
        return;
    }
    // Nothing runs any more: show it, so that "Подключиться" starts the demo.
    SetConnectedLook(false);
}

void TMonitorController::Shutdown()
{
    // Stops everything like Disconnect, but leaves the look and the info line as they are.
    if (FSession.HasConnection())
        StopSession();
    StopDemo();
    FProgramIsStarted = false;
}

int TMonitorController::ObjectIndex(int objectNumber) const
{
    return ObjectIndexOf(FOptions, objectNumber);
}

void TMonitorController::ShowObjectStatus(int objectNumber, const TObjectStatus &status)
{
    const int index = ObjectIndex(objectNumber);
    if (index < 0)
        return;
    // Only a valid status is kept as the last one, together with its first three relays; the table
    // is shown every status, invalid ones included.
    if (status.DataIsValid) {
        FOptions.LastObjectStatus[size_t(index)] = status;
        FOptions.RalayStatus[size_t(index)] = {status.Relay[0], status.Relay[1], status.Relay[2]};
    }
    FModel.ShowObjectStatus(index, status);
}

void TMonitorController::ShowObjectTime(int objectNumber, TDateTime deviceTime)
{
    const int index = ObjectIndex(objectNumber);
    if (index < 0)
        return;
    FModel.ShowObjectTime(index, deviceTime);
    // Every object's time goes to the table, but only the current object's time reaches the info
    // line.
    if (index == FOptions.CurrentObjectIndex)
        FSession.SetInfoLine(texts::InfoTimeOnlyPrefix + QString::number(objectNumber) +
                             texts::InfoTimeOnlySeparator + FormatTimeText(deviceTime) + texts::InfoTimeOnlySuffix);
}

void TMonitorController::ResetChannelColumn()
{
    FModel.ResetChannelColumn(FOptions.ObjectAmount);
}

TRelayStatus TMonitorController::GetRelayStatus(int objectIndex) const
{
    // The index is checked against the array size, not the object amount; outside it the default
    // relay status is returned.
    if (objectIndex < 0 || objectIndex >= MaxObjectAmount)
        return {};
    return FOptions.RalayStatus[size_t(objectIndex)];
}

} // namespace zemlar
