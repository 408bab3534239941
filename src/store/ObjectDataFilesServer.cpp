// The list's requests to the archive server: its list of an object's files
// and the files themselves, fetched by a few threads over one queue, each
// file unpacked (bounded, to the end of the stream) and written through a
// temporary sibling, so a broken or cancelled transfer leaves no file.

#include "store/ObjectDataFiles.h"

#include "history/ArchiveFiles.h"
#include "net/FtpClient.h"
#include "store/ObjectDataFilesTexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zemlar {

namespace {

[[noreturn]] void FailList(const QString &text)
{
    throw EZemlarExpertDatabaseError(text);
}

std::atomic<quint64> gLoaderCounter{0};

struct TFetchJob {
    QString RemoteName;
    QString LocalName;
    qint64 ListedSize = 0;   // -1: not known (a list)
    qint64 MaxUnpacked = 0;  // the unpacked file may not be larger
    bool EmptyIsNone = false; // an empty answer means "nothing" and writes no file
};

// One run of transfers: the queue, the cancel switches of the threads and
// the first failure.
class TFetchRun {
public:
    TFetchRun(std::vector<TFetchJob> jobs, const TZemlarExpertDataServer &server,
              const TZemlarExpertDownloadEvents &events)
        : FJobs(std::move(jobs)), FServer(server), FEvents(events)
    {
    }

    // Runs the jobs on `threads` threads and waits for them on the calling
    // thread. Raises the user cancel or the first failure.
    void Run(int threads)
    {
        threads = std::clamp(threads, 1, std::max(1, int(FJobs.size())));
        FRunning = threads;
        for (int i = 0; i < threads; ++i)
            FCancels.push_back(std::make_unique<TFtpCancel>());
        std::vector<std::jthread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([this, i] { Work(*FCancels[size_t(i)]); });
        try {
            for (;;) {
                {
                    std::unique_lock lock(FMutex);
                    FChanged.wait_for(lock, std::chrono::milliseconds(100), [this] { return FRunning == 0; });
                    if (FRunning == 0)
                        break;
                }
                if (FEvents.OnThreadWait) {
                    bool cancel = false;
                    FEvents.OnThreadWait(cancel);
                    if (cancel)
                        StopAll(true);
                }
            }
        } catch (...) {
            StopAll(false); // the workers are joined on the way out
            throw;
        }
        workers.clear();

        if (FUserCancel)
            throw EZemlarExpertUserCancelError();
        if (!FError.isEmpty()) {
            if (FEvents.OnDownloadFile && !FErrorFile.FileNameServer.isEmpty()) {
                bool ignored = false;
                FErrorFile.FileState = dfsError;
                FErrorFile.FileError = FError;
                FEvents.OnDownloadFile(FErrorLoader, FErrorFile, ignored);
            }
            throw EFileDownloadError(FError);
        }
    }

private:
    void StopAll(bool userCancel)
    {
        if (userCancel)
            FUserCancel = true;
        FStopped = true;
        for (auto &cancel : FCancels)
            cancel->Cancel();
    }

    bool NextJob(TFetchJob &job)
    {
        std::lock_guard lock(FMutex);
        if (FStopped || FNext >= FJobs.size())
            return false;
        job = FJobs[FNext++];
        return true;
    }

    void Fail(const QString &loaderID, const TFileDownloadFileInfo &file, const QString &text)
    {
        {
            std::lock_guard lock(FMutex);
            if (!FError.isEmpty() || FUserCancel)
                return;
            FError = text;
            if (!file.FileNameServer.isEmpty())
                FError += texts::DfServerFile + file.FileNameServer;
            if (!file.FileNameLocal.isEmpty())
                FError += texts::DfLocalFile + file.FileNameLocal;
            FErrorFile = file;
            FErrorLoader = loaderID;
        }
        StopAll(false);
    }

    bool FileEvent(const QString &loaderID, const TFileDownloadFileInfo &file)
    {
        if (!FEvents.OnDownloadFile)
            return true;
        bool cancel = false;
        FEvents.OnDownloadFile(loaderID, file, cancel);
        if (cancel)
            StopAll(true);
        return !cancel;
    }

    void Work(TFtpCancel &cancel)
    {
        const QString loaderID = QString::number(++gLoaderCounter);
        TFileDownloadFileInfo file;
        try {
            WorkOn(loaderID, cancel, file);
        } catch (const EZemlarExpertUserCancelError &) { // from an event handler
            StopAll(true);
        } catch (const EException &e) {
            Fail(loaderID, file, e.Message());
        } catch (const std::exception &e) {
            Fail(loaderID, file, DescribeException(e));
        }
        {
            std::lock_guard lock(FMutex);
            --FRunning;
        }
        FChanged.notify_all();
    }

    // The jobs one after another; `file` is the one in hand.
    void WorkOn(const QString &loaderID, TFtpCancel &cancel, TFileDownloadFileInfo &file)
    {
        TFetchJob job;
        while (!FStopped && NextJob(job)) {
            file = {};
            file.FileNameServer = job.RemoteName;
            file.FileNameLocal = job.LocalName;
            file.FileSizeServer = job.ListedSize;
            file.FileState = dfsStart;
            if (!FileEvent(loaderID, file))
                break;

            QElapsedTimer took;
            took.start();
            TFtpRequest request;
            request.Host = FServer.Host;
            request.Port = FServer.Port;
            request.Login = FServer.Login;
            request.Password = FServer.Password;
            request.RemoteName = job.RemoteName;
            request.MaxSize = ArchiveMaxUnpackedSize;
            request.ConnectTimeoutMs = FServer.TimeoutMs;
            request.StallSeconds = std::max(1, FServer.TimeoutMs / 1000);

            qint64 reported = 0;
            QElapsedTimer heartbeat;
            heartbeat.start();
            const TFtpResult result = TFtpClient::Get(
                request,
                [&](qint64 received, qint64) {
                    bool stop = false;
                    if (FEvents.OnStatus && received > reported) {
                        FEvents.OnStatus(loaderID, dsrBytesRead, QString::number(received - reported), stop);
                        reported = received;
                    }
                    if (FEvents.OnProgress && heartbeat.elapsed() >= 100) {
                        heartbeat.restart();
                        FEvents.OnProgress(loaderID, stop);
                    }
                    if (stop)
                        StopAll(true);
                },
                &cancel);
            if (result.Status == TFtpStatus::Cancelled || FStopped)
                break;
            if (!result.Ok()) {
                Fail(loaderID, file,
                     (result.Status == TFtpStatus::ConnectFailed ? texts::DfLogonFailed : texts::DfProtocolFailed)
                         .arg(result.ErrorText));
                break;
            }
            if (result.Data.isEmpty() && job.EmptyIsNone) {
                file.FileState = dfsFinish;
                file.DownloadTickCount = quint32(took.elapsed());
                if (!FileEvent(loaderID, file))
                    break;
                continue;
            }
            QByteArray data;
            QString problem;
            if (!InflateArchiveData(result.Data, job.MaxUnpacked, data, &problem)) {
                Fail(loaderID, file, texts::DfInflateFailed.arg(problem));
                break;
            }
            QSaveFile out(job.LocalName);
            if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
                Fail(loaderID, file, texts::DfWriteFailed.arg(out.errorString()));
                break;
            }
            file.FileState = dfsFinish;
            file.DownloadTickCount = quint32(took.elapsed());
            if (!FileEvent(loaderID, file))
                break;
        }
        file = {};
    }

    std::vector<TFetchJob> FJobs;
    const TZemlarExpertDataServer FServer;
    const TZemlarExpertDownloadEvents &FEvents;
    std::vector<std::unique_ptr<TFtpCancel>> FCancels;

    std::mutex FMutex;
    std::condition_variable FChanged;
    size_t FNext = 0;
    int FRunning = 0;
    std::atomic_bool FStopped = false;
    std::atomic_bool FUserCancel = false;
    QString FError;
    TFileDownloadFileInfo FErrorFile;
    QString FErrorLoader;
};

void RunFetch(std::vector<TFetchJob> jobs, const TZemlarExpertDataServer &server,
              const TZemlarExpertDownloadEvents &events, int threads)
{
    if (jobs.empty())
        return;
    TFetchRun run(std::move(jobs), server, events);
    run.Run(threads);
}

QString RequestDate(TDateTime value)
{
    return DateTimeToQDateTime(value).date().toString(QStringLiteral("dd.MM.yyyy"));
}

// The day a century away, the time of day kept.
TDateTime CenturyAway(int years)
{
    const QDateTime now = QDateTime::currentDateTime();
    return EncodeDateTime(now.date().addYears(years), now.time());
}

} // namespace

QString TZemlarExpertObjectDataFileList::ServerListFileName(const TZemlarExpertDataFolders &folders)
{
    return folders.TempDir + QStringLiteral("filelist.tmp");
}

QString TZemlarExpertObjectDataFileList::ServerListRequestName(TZemlarExpertObjectDataFileType type,
                                                               int objectNumber, TDateTime firstDay,
                                                               TDateTime lastDay)
{
    return (type == odftJPG ? QStringLiteral("~") : QStringLiteral("_")) + QString::number(objectNumber) +
           QLatin1Char('_') + RequestDate(firstDay) + QLatin1Char('_') + RequestDate(lastDay);
}

void TZemlarExpertObjectDataFileList::CheckServerKindAndPlace() const
{
    CheckServerAndObject();
    if (FFileType != odftDAT && FFileType != odftJPG)
        FailList(texts::DfFilesTypeBad);
    if (FFilePlace != odfpServer)
        FailList(texts::DfFilesPlaceBad);
}

void TZemlarExpertObjectDataFileList::ReadFromServer(TDateTime firstDay, TDateTime lastDay,
                                                     const TZemlarExpertDownloadEvents &events)
{
    auto locked = Locked();
    Clear();
    CheckServerKindAndPlace();
    CheckDays(firstDay, lastDay);
    if (firstDay == 0)
        firstDay = CenturyAway(-100);
    if (lastDay == 0)
        lastDay = CenturyAway(100);

    // The list of an earlier request must never pass for this one's.
    const QString listFile = ServerListFileName(FFolders);
    if (QFileInfo::exists(listFile) && !QFile::remove(listFile))
        FailList(texts::DfWriteFailed.arg(QStringLiteral("filelist.tmp")) + texts::DfLocalFile + listFile);
    QDir().mkpath(FFolders.TempDir);

    TFetchJob job;
    job.RemoteName = ServerListRequestName(FFileType, FObjectNumber, firstDay, lastDay);
    job.LocalName = listFile;
    job.ListedSize = -1;
    job.MaxUnpacked = ArchiveMaxUnpackedSize;
    job.EmptyIsNone = true;
    RunFetch({job}, FServer, events, 1);

    if (QFileInfo::exists(listFile)) {
        ReadFromFile(listFile);
        SortByDate();
    }
}

void TZemlarExpertObjectDataFileList::DownloadFromServer(const TZemlarExpertDownloadEvents &events, bool sizeCheck)
{
    auto locked = Locked();
    if (locked.List().isEmpty())
        FailList(texts::DfListEmpty);
    CheckServerKindAndPlace();

    std::vector<TFetchJob> jobs;
    for (const TInfo *info : locked.List()) {
        const QString folder = info->FullPathName(FFolders, odfpServerLocal);
        if (!QDir().mkpath(folder))
            FailList(texts::DfTargetFolderFailed + folder);
        TFetchJob job;
        job.RemoteName = info->SubDirFileName(odftUnknown, odfpServer);
        job.LocalName = folder + info->FileName(odftUnknown, odfpServer);
        job.ListedSize = info->FileSize;
        job.MaxUnpacked = std::min(info->FileSize + ArchiveSizeMargin, ArchiveMaxUnpackedSize);
        jobs.push_back(job);
    }
    RunFetch(jobs, FServer, events, FServer.ThreadCount);

    if (!sizeCheck)
        return;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const QFileInfo file(jobs[i].LocalName);
        if (!file.exists())
            FailList(texts::DfFileSizeFailed + jobs[i].LocalName);
        if (file.size() != jobs[i].ListedSize)
            FailList(texts::DfSizeMismatch + jobs[i].LocalName);
    }
}

} // namespace zemlar
