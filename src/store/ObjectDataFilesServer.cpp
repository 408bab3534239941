// The list's requests to the archive server: its list of an object's files
// and the files themselves, fetched by the file downloaders. Each finished
// file is unpacked (bounded, to the end of the stream) in the thread that
// fetched it and written through a temporary sibling; a file that does not
// unpack is removed, so a broken or cancelled transfer leaves no file.
// An empty answer to a list request means no files and leaves no file.

#include "store/ObjectDataFiles.h"

#include "download/FileDownload.h"
#include "history/ArchiveFiles.h"
#include "store/ObjectDataFilesTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace zemlar {

namespace {

[[noreturn]] void FailList(const QString &text)
{
    throw EZemlarExpertDatabaseError(text);
}

// Unpacks a fetched file in place.
void UnpackFetched(const TFileDownloadFileInfo &info)
{
    QFile packedFile(info.FileNameLocal);
    if (!packedFile.open(QIODevice::ReadOnly))
        throw EFileDownloadError(texts::DfWriteFailed.arg(packedFile.errorString()));
    const QByteArray packed = packedFile.readAll();
    packedFile.close();
    if (packed.isEmpty() && info.FileSizeServer < 0) {
        QFile::remove(info.FileNameLocal);
        return;
    }
    const qint64 limit = info.FileSizeServer < 0 ? ArchiveMaxUnpackedSize
                                                 : std::min(info.FileSizeServer + ArchiveSizeMargin,
                                                            ArchiveMaxUnpackedSize);
    QByteArray data;
    QString problem;
    if (!InflateArchiveData(packed, limit, data, &problem)) {
        QFile::remove(info.FileNameLocal);
        throw EFileDownloadError(texts::DfInflateFailed.arg(problem));
    }
    QSaveFile out(info.FileNameLocal);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        QFile::remove(info.FileNameLocal);
        throw EFileDownloadError(texts::DfWriteFailed.arg(out.errorString()));
    }
}

// Fetches the files over FTP from the list's server with the caller's
// events, each file unpacked before its finish event reaches the caller.
void Fetch(const QStringList &remote, const QList<qint64> &sizes, const QStringList &local,
           const TZemlarExpertDataServer &server, int serverID, const TZemlarExpertDownloadEvents &events,
           int threads)
{
    TFileDownloadEvents on = events;
    on.OnDownloadFile = [&events](const QString &loaderID, const TFileDownloadFileInfo &info, bool &cancel) {
        if (info.FileState == dfsFinish)
            UnpackFetched(info);
        if (events.OnDownloadFile)
            events.OnDownloadFile(loaderID, info, cancel);
    };
    const auto init = [&server](const QString &, const QVariant &, TFileDownloadProtocol,
                                TFileDownloadClientSettings &client) {
        client.Host = server.Host;
        client.Port = server.Port;
        client.Login = server.Login;
        client.Password = server.Password;
        client.ConnectTimeoutMs = server.TimeoutMs;
        client.ReadTimeoutMs = server.TimeoutMs;
        client.MaxFileSize = ArchiveMaxUnpackedSize;
    };
    DownloadFiles(&remote, sizes, &local, fdpFTP, QVariant(serverID), threads, on, server.ConnectionMode, init);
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

    Fetch({ServerListRequestName(FFileType, FObjectNumber, firstDay, lastDay)}, {-1}, {listFile}, FServer, FServerID,
          events, 1);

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

    QStringList remote, local;
    QList<qint64> sizes;
    for (const TInfo *info : locked.List()) {
        const QString folder = info->FullPathName(FFolders, odfpServerLocal);
        if (!QDir().mkpath(folder))
            FailList(texts::DfTargetFolderFailed + folder);
        remote << info->SubDirFileName(odftUnknown, odfpServer);
        local << folder + info->FileName(odftUnknown, odfpServer);
        sizes << info->FileSize;
    }
    Fetch(remote, sizes, local, FServer, FServerID, events, FServer.ThreadCount);

    if (!sizeCheck)
        return;
    for (qsizetype i = 0; i < local.size(); ++i) {
        const QFileInfo file(local[i]);
        if (!file.exists())
            FailList(texts::DfFileSizeFailed + local[i]);
        if (file.size() != sizes[i])
            FailList(texts::DfSizeMismatch + local[i]);
    }
}

} // namespace zemlar
