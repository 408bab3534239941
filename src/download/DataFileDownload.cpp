/*
 * Builds a run's server settings from the system parameters, keeps the window's file table up to
 * date from file events, and drives one download run. The file downloaders' callbacks, made by
 * Events, run on worker threads: they update the counters under FLock and post TEventProgress and
 * TEventFiles through the two safe senders. HandleProgress and HandleFiles then hand those events
 * to the owner's hooks. Init must come before Run; Run wraps RunSteps, which lists the files per
 * object, fetches them and, for day files, imports them. TZemlarExpertDownloader repeats whole
 * runs while the window asks for a retry.
 */
#include "download/DataFileDownload.h"

#include "download/DataFileDownloadTexts.h"
#include "download/FileDownload.h"
#include "store/PointDataFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <memory>
#include <vector>

namespace zemlar {

namespace {

// Every parameter check in Init fails through here, so all of them raise
// EZemlarExpertDatabaseError rather than EZemlarExpertError.
[[noreturn]] void FailInit(const QString &text)
{
    throw EZemlarExpertDatabaseError(text);
}

} // namespace

// Hours do not wrap at 24: 90061000 ms gives 25 hours, 1 minute, 1 second and 0 ms, printed as
// "25:01:01.000".
QString FormatElapsed(qint64 ms)
{
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

// Inserts a blank every three digits, counting from the right. For 1234567, i goes 4 then 1,
// giving "1 234 567". For -123456 the loop stops at i = 1, so no blank follows the minus sign:
// "-123 456".
QString FormatByteCount(qint64 bytes)
{
    QString digits = QString::number(bytes);
    for (qsizetype i = digits.size() - 3; i > (bytes < 0 ? 1 : 0); i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return digits;
}

// The data file server is always reached over FTP here. The server's single timeout is the
// client's connect timeout.
TDataFileDownloadSettings DataFileDownloadSettings(const TZemlarExpertSystemParams &params,
                                                   const TZemlarExpertDataFolders &folders)
{
    TDataFileDownloadSettings settings;
    settings.Folders = folders;
    TFileDownloadClientSettings client;
    InitProtocolClientDataFiles(params, fdpFTP, client);
    settings.Server.Host = client.Host;
    settings.Server.Port = client.Port;
    settings.Server.Login = client.Login;
    settings.Server.Password = client.Password;
    settings.Server.TimeoutMs = client.ConnectTimeoutMs;
    // A thread count of 0 or below becomes 1, and one above FileDownloadMaxThreads is cut to that
    // maximum.
    settings.Server.ThreadCount = std::clamp(params.DataFilesLoadThreadCount, 1, FileDownloadMaxThreads);
    return settings;
}

// A timeout of 0 or below falls back to 30000 ms. For FTP the function returns early, so the
// keep-alive, user agent and proxy fields keep whatever the client already held.
void InitProtocolClientDataFiles(const TZemlarExpertSystemParams &params, TFileDownloadProtocol protocol,
                                 TFileDownloadClientSettings &client)
{
    client.Host = params.ServerHost;
    client.Login = params.Login;
    client.Password = params.Password;
    if (protocol == fdpFTP) {
        client.Port = params.ServerPortFTP;
        client.ConnectTimeoutMs = client.ReadTimeoutMs = params.FTPTimeout > 0 ? params.FTPTimeout : 30000;
        return;
    }
    client.Port = params.ServerPortHTTP;
    client.ConnectTimeoutMs = client.ReadTimeoutMs = params.HTTPTimeout > 0 ? params.HTTPTimeout : 30000;
    client.KeepAlive = params.HTTPKeepAliveEnabled;
    client.KeepAliveTimeoutMs = params.HTTPKeepAliveTimeout;
    client.UserAgent = params.HTTPUserAgent;
    client.ProxyEnabled = params.HTTPProxyEnabled;
    client.ProxyHost = params.HTTPProxyHost;
    client.ProxyPort = params.HTTPProxyPort;
    client.ProxyLogin = params.HTTPProxyLogin;
    client.ProxyPassword = params.HTTPProxyPassword;
}

// ---------------------------------------------------------------------------
// TDownloadFileTable

bool TDownloadFileTable::IsListRequest(const QString &serverName)
{
    return serverName.startsWith(QLatin1Char('_')) || serverName.startsWith(QLatin1Char('~'));
}

bool TDownloadFileTable::IsHistoryDataFile(const QString &serverName)
{
    return serverName.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive);
}

// Row numbers continue from the last row's number, so they start again at 1 only after Clear.
int TDownloadFileTable::Apply(const TEventFiles &event)
{
    switch (event.EventType) {
    case feFileStart: {
        TRow row;
        row.Row = FRows.isEmpty() ? 1 : FRows.last().Row + 1;
        row.LoaderID = event.LoaderID;
        row.FileNameServer = event.FileNameServer;
        row.FileSizeServer = event.FileSizeServer;
        FRows.append(row);
        return int(FRows.size() - 1);
    }
    case feFileLoading:
        // Loading bytes carry no file name. They go to the newest row of the same loader that is
        // still loading (FileState 0).
        for (qsizetype i = FRows.size() - 1; i >= 0; --i) {
            TRow &row = FRows[i];
            if (row.LoaderID != event.LoaderID || row.FileState != 0)
                continue;
            row.BytesReadCount += event.BytesReadCount;
            // Here the total is unknown, so the bar cycles 0, 1, …, 100, 0 as an activity sign.
            // Otherwise it shows the percentage read, capped at 100: 512 of 2048 bytes gives 25.
            if (IsHistoryDataFile(row.FileNameServer) || row.FileSizeServer <= 0)
                row.Progress = row.Progress >= 100 ? 0 : row.Progress + 1;
            else
                row.Progress = int(std::min<qint64>(100, row.BytesReadCount * 100 / row.FileSizeServer));
            return int(i);
        }
        return -1; // bytes of a logon or a list before its row: nothing to show
    case feFileFinish:
    case feFileError:
        // A finish or an error is matched by loader and server name, newest row first, whatever
        // state that row is in.
        for (qsizetype i = FRows.size() - 1; i >= 0; --i) {
            TRow &row = FRows[i];
            if (row.LoaderID != event.LoaderID || row.FileNameServer != event.FileNameServer)
                continue;
            if (event.EventType == feFileFinish) {
                row.FileState = 1;
                row.Progress = 100;
            } else {
                row.FileState = 2;
            }
            return int(i);
        }
        throw EZemlarExpertError(event.EventType == feFileFinish ? texts::DlRowFinishMissing
                                                                 : texts::DlRowErrorMissing);
    case feUnknown:
        break;
    }
    // feUnknown, and any value outside the enumeration, ends up here.
    throw EZemlarExpertError(texts::DlEventTypeBad);
}

// ---------------------------------------------------------------------------
// TDataFileDownload

TDataFileDownload::TDataFileDownload(const TDataFileDownloadSettings &settings) : FSettings(settings)
{
    // The senders call the handlers, which, as the header says, run on the thread that owns the
    // run. The lambdas capture this, so the senders must not outlive the object.
    FSESProgress = std::make_unique<TSafeEventSender<TEventProgress>>(
        [this](const void *, std::unique_ptr<TEventProgress> &event) { HandleProgress(event); });
    FSESFiles = std::make_unique<TSafeEventSender<TEventFiles>>(
        [this](const void *, std::unique_ptr<TEventFiles> &event) { HandleFiles(event); });
}

TDataFileDownload::~TDataFileDownload() = default;

// Checks run in this order: file type, objects, start date, end date. An end date of 0 means
// unbounded, so it is compared with the start only when nonzero: start 45000 with end 44999 fails
// on the end date.
void TDataFileDownload::Init(const TFormDataFileDownloadParams &params)
{
    if (params.FileType != odftMDAT && params.FileType != odftJPG)
        FailInit(texts::DlFileTypeBad);
    if (params.Objects.isEmpty())
        FailInit(texts::DlObjectsBad);
    for (const auto &object : params.Objects)
        if (!object.IsValid() || !IsValidServerID(object.ServerID))
            FailInit(texts::DlObjectsBad);
    if (params.DateBeg < 0)
        FailInit(texts::DlDateBegBad);
    if (params.DateEnd < 0 || (params.DateEnd != 0 && params.DateEnd < params.DateBeg))
        FailInit(texts::DlDateEndBad);
    // Parameters are stored only after every check has passed, so a failed Init leaves the
    // previous parameters and counters untouched.
    FParams = params;
    std::lock_guard lock(FLock);
    FFileCount = FFileDone = FStatTrafficIn = FStatTrafficOut = 0;
    FIsCancel = false;
    FErrorStr.clear();
    FUserCancelled = false;
}

QString TDataFileDownload::Caption() const
{
    return FParams.FileType == odftMDAT ? texts::DlCaptionMDAT : texts::DlCaption;
}

qint64 TDataFileDownload::FileCount() const
{
    std::lock_guard lock(FLock);
    return FFileCount;
}
qint64 TDataFileDownload::FileDone() const
{
    std::lock_guard lock(FLock);
    return FFileDone;
}
qint64 TDataFileDownload::TrafficIn() const
{
    std::lock_guard lock(FLock);
    return FStatTrafficIn;
}
qint64 TDataFileDownload::TrafficOut() const
{
    std::lock_guard lock(FLock);
    return FStatTrafficOut;
}

void TDataFileDownload::Log(const QString &line, TDownloadLogStyle style)
{
    if (OnLog)
        OnLog(line, style);
}

// The exchange makes only the first request log anything. The flag is set even when no run is
// going, and stays set until the next Init.
void TDataFileDownload::Cancel()
{
    if (FIsCancel.exchange(true) || !FRunning)
        return;
    // The hooks belong to the application thread, so the gray line is skipped when Cancel comes
    // from a worker thread.
    if (!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread())
        Log(texts::DlCancelling, dlsGray);
}

// A post the sender refuses becomes an exception on the calling worker callback, carrying the
// caller's text.
void TDataFileDownload::PostProgress(std::unique_ptr<TEventProgress> event, const QString &failText)
{
    if (!FSESProgress->Post(this, std::move(event)))
        throw EZemlarExpertError(failText);
}

void TDataFileDownload::PostFiles(std::unique_ptr<TEventFiles> event, const QString &failText)
{
    if (!FSESFiles->Post(this, std::move(event)))
        throw EZemlarExpertError(failText);
}

// The green line comes first. The gray text may hold several lines joined by CR LF, and each is
// logged separately.
void TDataFileDownload::HandleProgress(std::unique_ptr<TEventProgress> &event)
{
    if (!event->MsgStrGreen.isEmpty())
        Log(event->MsgStrGreen, dlsGreen);
    if (!event->MsgStrGray.isEmpty())
        for (const QString &line : event->MsgStrGray.split(QStringLiteral("\r\n")))
            Log(line, dlsGray);
    if (event->IsProgress && OnProgress)
        OnProgress(event->Min, event->Max, event->Position);
    if (event->IsStat && OnStat)
        OnStat();
}

void TDataFileDownload::HandleFiles(std::unique_ptr<TEventFiles> &event)
{
    if (OnFiles)
        OnFiles(*event);
}

// Every callback copies the cancel flag into its cancel answer; this is how Cancel reaches the
// file downloaders.
TFileDownloadEvents TDataFileDownload::Events()
{
    TFileDownloadEvents on;
    // Called on the owner's thread while it waits for transfers. Without OnIdle, processing the
    // event loop here is what lets posted events reach the handlers during the transfers.
    on.OnThreadWait = [this](bool &cancel) {
        cancel = FIsCancel;
        if (OnIdle)
            OnIdle();
        else
            QCoreApplication::processEvents();
    };
    on.OnProgress = [this](const QString &, bool &cancel) { cancel = FIsCancel; };
    // The value is a byte count as text; text that is not a number adds 0. Read bytes count as
    // incoming traffic and every other reason as outgoing. Each status posts a counter refresh,
    // but only bytes read also post a loading event for the file table.
    on.OnStatus = [this](const QString &loaderID, TFileDownloadStatusReason reason, const QString &value,
                         bool &cancel) {
        cancel = FIsCancel;
        const qint64 bytes = value.toLongLong();
        {
            std::lock_guard lock(FLock);
            (reason == dsrBytesRead ? FStatTrafficIn : FStatTrafficOut) += bytes;
        }
        auto stat = std::make_unique<TEventProgress>();
        stat->IsStat = true;
        PostProgress(std::move(stat), texts::DlPostStatusProgress);
        if (reason == dsrBytesRead) {
            auto files = std::make_unique<TEventFiles>();
            files->EventType = feFileLoading;
            files->LoaderID = loaderID;
            files->BytesReadCount = bytes;
            PostFiles(std::move(files), texts::DlPostStatusFiles);
        }
    };
    // On finish, the done counter is raised and the count and object text are copied under the
    // lock before anything is posted. A list request is named by its object text
    // ("ServerID-ObjectNumber") and gets no size or time lines. A fetched file that is missing
    // locally is an error.
    on.OnDownloadFile = [this](const QString &loaderID, const TFileDownloadFileInfo &info, bool &cancel) {
        cancel = FIsCancel;
        if (info.FileState == dfsFinish) {
            qint64 done, count;
            QString object;
            {
                std::lock_guard lock(FLock);
                done = ++FFileDone;
                count = FFileCount;
                object = FDownloadFileListObjectNumber;
            }
            const QFileInfo local(info.FileNameLocal);
            if (!local.exists())
                throw EZemlarExpertError(texts::DlSizeFailed);
            auto progress = std::make_unique<TEventProgress>();
            const bool list = TDownloadFileTable::IsListRequest(info.FileNameServer);
            progress->MsgStrGreen =
                texts::DlFileLoaded.arg(list ? texts::DlListName.arg(object) : info.FileNameServer);
            if (!list)
                progress->MsgStrGray = texts::DlFileSize + QString::number(local.size()) + QStringLiteral("\r\n") +
                                       texts::DlLoadTimeOfFile + FormatElapsed(info.DownloadTickCount);
            progress->IsProgress = true;
            progress->Max = int(count);
            progress->Position = int(done);
            progress->IsStat = true;
            PostProgress(std::move(progress), texts::DlPostFileProgress);
        }
        auto files = std::make_unique<TEventFiles>();
        // Every state other than start and finish is reported to the file table as an error.
        files->EventType =
            info.FileState == dfsStart ? feFileStart : info.FileState == dfsFinish ? feFileFinish : feFileError;
        files->LoaderID = loaderID;
        files->FileNameServer = info.FileNameServer;
        files->FileSizeServer = info.FileSizeServer;
        files->FileError = info.FileError;
        PostFiles(std::move(files), texts::DlPostFileFiles);
    };
    return on;
}

// While the lists are built, FFileCount is the number of objects, so finished list requests
// advance progress per object. It is then set to the number of files to load, and FFileDone is
// reset.
void TDataFileDownload::RunSteps()
{
    QElapsedTimer total, step;
    total.start();
    step.start();
    const TZemlarExpertDataFolders &folders = FSettings.Folders;
    const int n = int(FParams.Objects.size());
    Log(texts::DlBuildingList, dlsBold);
    {
        std::lock_guard lock(FLock);
        FFileCount = n;
    }
    const TFileDownloadEvents events = Events();
    // For day files, the server's DAT files are compared with the local copies. For photos, the
    // comparison is with the server-local place.
    const TZemlarExpertObjectDataFileType serverType = FParams.FileType == odftMDAT ? odftDAT : odftJPG;
    const TZemlarExpertObjectDataFilePlace localPlace = FParams.FileType == odftMDAT ? odfpLocal : odfpServerLocal;
    std::vector<std::unique_ptr<TZemlarExpertObjectDataFileList>> updates;
    for (int i = 0; i < n; ++i) {
        const TZemlarExpertObjectHandle &object = FParams.Objects[i];
        {
            std::lock_guard lock(FLock);
            FDownloadFileListObjectNumber = QStringLiteral("%1-%2").arg(object.ServerID).arg(object.ObjectNumber);
        }
        Log(texts::DlObjectRequest.arg(QStringLiteral("%1-%2").arg(object.ServerID).arg(object.ObjectNumber))
                .arg(i + 1)
                .arg(n),
            dlsGray);
        TZemlarExpertObjectDataFileList local(FParams.FileType, localPlace, object.ServerID, object.ObjectNumber,
                                              folders);
        // With Force the local list is never read from disk, so ReadForUpdate compares the server
        // list with a list that was never filled.
        if (!FParams.Force)
            local.ReadFromLocal(FParams.DateBeg, FParams.DateEnd);
        TZemlarExpertObjectDataFileList server(serverType, odfpServer, object.ServerID, object.ObjectNumber, folders);
        server.SetServer(FSettings.Server);
        server.ReadFromServer(FParams.DateBeg, FParams.DateEnd, events);
        // Cancel is checked after each server listing, so a cancelled run does not go on to the
        // next object.
        if (FIsCancel)
            throw EZemlarExpertUserCancelError();
        auto update = std::make_unique<TZemlarExpertObjectDataFileList>(serverType, odfpServer, object.ServerID,
                                                                       object.ObjectNumber, folders);
        update->SetServer(FSettings.Server);
        // An empty server listing leaves the update list empty.
        if (!server.IsEmpty())
            update->ReadForUpdate(&local, &server);
        // The list is walked from the end so that takeAt does not shift the entries still to be
        // visited. A rejected entry is taken out and deleted; a cancel from the filter ends the
        // whole run.
        if (FParams.FinalFileFilter) {
            auto locked = update->Locked();
            for (qsizetype k = locked.List().size() - 1; k >= 0; --k) {
                bool accepted = true, cancel = false;
                FParams.FinalFileFilter(*locked.List()[k], accepted, cancel);
                if (cancel)
                    throw EZemlarExpertUserCancelError();
                if (!accepted)
                    delete locked.List().takeAt(k);
            }
        }
        updates.push_back(std::move(update));
    }

    qint64 count = 0;
    for (const auto &update : updates)
        count += update->Count();
    {
        std::lock_guard lock(FLock);
        FFileCount = count;
        FFileDone = 0;
    }
    if (OnStat)
        OnStat();
    Log(texts::DlListBuilt, dlsNormal);
    Log(texts::DlElapsed + FormatElapsed(step.elapsed()), dlsNormal);
    Log(texts::DlFilesToLoad + QString::number(count), dlsBold);

    if (count > 0) {
        Log(texts::DlPreparing, dlsBold);
        // The same clamp as in the settings, so the logged count matches the threads actually
        // used.
        Log(texts::DlLoaderCount + QString::number(std::clamp(FSettings.Server.ThreadCount, 1, FileDownloadMaxThreads)),
            dlsGray);
        Log(texts::DlLoading, dlsBold);
        step.restart();
        for (const auto &update : updates)
            if (!update->IsEmpty())
                update->DownloadFromServer(events, false);
        // Delivers the events posted by the last transfers before the load time is logged, so the
        // file lines come first.
        QCoreApplication::sendPostedEvents();
        Log(texts::DlLoadTime + FormatElapsed(step.elapsed()), dlsNormal);
        // Only day files are imported. FFileDone starts again at 0, so import progress is counted
        // against the same file count as loading.
        if (FParams.FileType == odftMDAT) {
            Log(texts::DlImporting, dlsBold);
            step.restart();
            {
                std::lock_guard lock(FLock);
                FFileDone = 0;
            }
            for (const auto &update : updates) {
                auto locked = update->Locked();
                for (const TZemlarExpertObjectDataFileInfo *info : locked.List()) {
                    const QString name = info->WriteToString();
                    bool imported = false;
                    // The import may report progress many times. A file counts once, on the first
                    // report where position has reached a positive max; the imported flag ignores
                    // any later report. The logged name is the text of WriteToString up to its
                    // first "=".
                    const auto progress = [this, &name, &imported](QObject *, int, int max, int position,
                                                                   bool &cancel) {
                        cancel = FIsCancel;
                        if (imported || max <= 0 || position < max)
                            return;
                        imported = true;
                        qint64 done, total;
                        {
                            std::lock_guard lock(FLock);
                            done = ++FFileDone;
                            total = FFileCount;
                        }
                        auto event = std::make_unique<TEventProgress>();
                        event->MsgStrGreen = texts::DlFileImported.arg(name.section(QLatin1Char('='), 0, 0));
                        event->IsProgress = true;
                        event->Max = int(total);
                        event->Position = int(done);
                        event->IsStat = true;
                        PostProgress(std::move(event), texts::DlPostImport);
                    };
                    TZemlarExpertObjectPointDataFile::ImportServerDataFile(folders.DataServerDir, folders.DataLocalDir,
                                                                           info->ServerID, info->ObjectNumber,
                                                                           info->FileDate, progress);
                    // Delivers this file's import line and checks Cancel before the next file is
                    // imported.
                    QCoreApplication::sendPostedEvents();
                    if (FIsCancel)
                        throw EZemlarExpertUserCancelError();
                }
            }
            Log(texts::DlImportTime + FormatElapsed(step.elapsed()), dlsNormal);
        }
    } else {
        Log(texts::DlNothingToLoad, dlsBold);
    }
    // Sets the bar to full whether or not there was anything to load.
    if (OnProgress)
        OnProgress(0, 100, 100);
    Log(texts::DlSuccess, dlsSuccess);
    Log(texts::DlTotalTime + FormatElapsed(total.elapsed()), dlsNormal);
}

// FRunning lets Cancel know whether to log. A library error raised while the cancel flag is set is
// reported as a user cancel, because the transfers end that way once they see the cancel answer.
// Any other library error becomes its class name, CR LF and message.
QString TDataFileDownload::Run()
{
    FRunning = true;
    FErrorStr.clear();
    FUserCancelled = false;
    try {
        RunSteps();
    } catch (const EZemlarExpertUserCancelError &e) {
        FUserCancelled = true;
        FErrorStr = e.Message();
    } catch (const EException &e) {
        if (FIsCancel) {
            FUserCancelled = true;
            FErrorStr = EZemlarExpertUserCancelError().Message();
        } else {
            FErrorStr = texts::DlRunError + QString::fromLatin1(e.ClassName()) + QStringLiteral("\r\n") + e.Message();
        }
    } catch (const std::exception &e) {
        FErrorStr = texts::DlRunError + DescribeException(e);
    }
    // Delivers events still posted by workers before the run counts as finished and the error line
    // is logged.
    QCoreApplication::sendPostedEvents();
    FRunning = false;
    if (!FErrorStr.isEmpty())
        Log(FErrorStr, dlsError);
    return FErrorStr;
}

// ---------------------------------------------------------------------------
// TZemlarExpertDownloader

TZemlarExpertDownloader::TZemlarExpertDownloader(const TZemlarExpertSystemParams &params, TFoldersSource folders)
    : FParams(params), FFolders(std::move(folders))
{
}

// Each pass rebuilds the settings and asks the folder source again. Without a window, RetryOnError
// stays false and the loop runs once. An exception from the settings, the window or Init ends the
// loop and is returned as text.
QString TZemlarExpertDownloader::DownloadDataFiles(TZemlarExpertObjectDataFileType fileType,
                                                   const TZemlarExpertObjectHandles &objects, TDateTime dateBeg,
                                                   TDateTime dateEnd, bool force, bool autoCloseOnOK,
                                                   int autoCloseOnOKTimeout, bool autoCloseOnError,
                                                   int autoCloseOnErrorTimeout,
                                                   const TFormDataFileDownloadFinalFileFilterEvent &finalFileFilter)
{
    TFormDataFileDownloadParams params;
    params.FileType = fileType;
    params.Objects = objects;
    params.DateBeg = dateBeg;
    params.DateEnd = dateEnd;
    params.Force = force;
    params.AutoCloseOnOK = autoCloseOnOK;
    params.AutoCloseOnOKTimeout = autoCloseOnOKTimeout;
    params.AutoCloseOnError = autoCloseOnError;
    params.AutoCloseOnErrorTimeout = autoCloseOnErrorTimeout;
    params.FinalFileFilter = finalFileFilter;
    for (;;) {
        TWindowResult result;
        try {
            // Without a folder source the run gets default-constructed folders.
            const TDataFileDownloadSettings settings = DataFileDownloadSettings(FParams, FFolders ? FFolders() : TZemlarExpertDataFolders{});
            if (FWindow) {
                result = FWindow(settings, FParams, params);
            } else {
                TDataFileDownload run(settings);
                run.Init(params);
                result.ErrorStr = run.Run();
            }
        } catch (const EException &e) {
            return QString::fromLatin1(e.ClassName()) + QStringLiteral("\r\n") + e.Message();
        } catch (const std::exception &e) {
            return DescribeException(e);
        }
        if (!result.RetryOnError)
            return result.ErrorStr;
    }
}

} // namespace zemlar
