#pragma once
// The camera window's work without widgets: photo requests over the live
// session, the server's photo tickets, fetching and listing the photos that
// arrived (MDOnline) and those of the archive (MDOffline). It exists from
// start-up, so tickets are handled while the window is hidden; the window
// shows what it reports.

#include "download/DataFileDownload.h"
#include "monitor/camera/CameraPhotos.h"
#include "shell/SplashJob.h"
#include "store/MemData.h"
#include "store/ObjectDataFiles.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QRgb>
#include <QStringList>

#include <functional>

namespace zemlar {

class TMonitorSession;

// The archive load's choices.
struct TCameraArchiveRequest {
    QList<int> Objects;    // checked objects, and the selected one
    TPhotoNameFilter Filter;
    bool DownloadEnabled = true; // "Загружать с сервера"
    bool LoadAndAppend = true;   // "Не очищать окно архива"
};

class TCameraController : public QObject {
    Q_OBJECT
public:
    // Runs the operation under a progress window; its error text, empty on success.
    using TProgressRunner = std::function<QString(const std::function<void(ISplashProgress &)> &operation)>;

    explicit TCameraController(TMonitorSession *session = nullptr, QObject *parent = nullptr);

    // The program's downloader: photos are fetched through its
    // DownloadDataFiles (window, retry question and all).
    void SetDownloader(TZemlarExpertDownloader *downloader) { FDownloader = downloader; }
    // Where the local photo files lie (the data server folder).
    void SetFolders(const TZemlarExpertDataFolders &folders) { FFolders = folders; }
    const TZemlarExpertDataFolders &Folders() const { return FFolders; }
    void SetProgressRunner(TProgressRunner runner) { FProgressRunner = std::move(runner); }

    // The object selected in the window; -1: none.
    void SetSelectedObject(int objectNumber) { FSelectedObject = objectNumber; }
    int SelectedObject() const { return FSelectedObject; }

    TdxMemDataEx &Online() { return FOnline; }
    TdxMemDataEx &Offline() { return FOffline; }
    const QStringList &Files() const { return FFiles; }

    // The message panel: only for the selected object.
    void AddServiceMessage(int objectNumber, const QString &message, QRgb color);
    void AddInfoLabel(int objectNumber, const QString &message);

    // "Сделать снимок": camera 1…8, or 0 for every camera. Raises
    // EZemlarExpertCameraError.
    void RequestPhoto(int camera);

    // Ticket handlers of the session's dispatcher; each reports the line handled.
    bool HandlePhotoShotTicket(const QByteArray &line);
    bool HandleExtendedInfoTicket(const QByteArray &line);
    bool HandleProgressPhotoLoadTicket(const QByteArray &line);

    // A photo that has reached the server: when it is the selected
    // object's, queued to be fetched and listed in MDOnline once the caller
    // (the session's message tick) has returned; errors go to the panel.
    void ViewPhoto(const QDateTime &dateTime, int objectNumber, int camera, int initiatorCode = 0);
    // Photos queued or being fetched.
    bool PhotoFetchPending() const { return FFetchScheduled || FFetching || !FPendingPhotos.isEmpty(); }

    // "Загрузить архивные снимки". Raises EZemlarExpertCameraError for a
    // failed download and EZemlarExpertPictureFilesNotFoundError when no
    // file is left; a cancelled download ends it quietly. Returns the
    // record (1-based) to make current, 0 when none.
    int LoadArchive(const TCameraArchiveRequest &request);

signals:
    void messageAdded(const QString &text, QRgb color, bool bold);
    void busyChanged(bool busy);
    // An error of the progress window other than a cancel (the error box).
    void progressFailed(const QString &text);

private:
    struct TPendingPhoto {
        int ObjectNumber = 0;
        TDateTime Day = 0;
        QString FileName; // <time>_<camera>.jpg
    };

    void AddMessage(const QString &text, QRgb color, bool bold);
    void AddArchiveFiles(ISplashProgress &progress, int &added, QStringList &errors);
    void FetchPendingPhotos();
    void FetchPhoto(const TPendingPhoto &photo);
    // DownloadDataFiles of the photos of these objects over the days whose
    // names pass. A cancel raises EZemlarExpertUserCancelError, a failure
    // EZemlarExpertCameraError "<ArchiveDownloadFailed>".
    void DownloadPhotos(const QList<int> &objects, TDateTime firstDay, TDateTime lastDay,
                           const std::function<bool(const QString &fileName)> &accept, bool autoCloseOnError);
    // The local photo files of these objects over the days whose names pass.
    QStringList LocalPhotos(const QList<int> &objects, TDateTime firstDay, TDateTime lastDay,
                            const std::function<bool(const QString &fileName)> &accept) const;

    TMonitorSession *FSession;
    TZemlarExpertDownloader *FDownloader = nullptr;
    TProgressRunner FProgressRunner;
    TZemlarExpertDataFolders FFolders;
    int FSelectedObject = -1;
    TdxMemDataEx FOnline;
    TdxMemDataEx FOffline;
    QStringList FFiles;
    QByteArray FBrokenPicture;
    QList<TPendingPhoto> FPendingPhotos;
    bool FFetchScheduled = false;
    bool FFetching = false;
};

// The built-in broken-picture image, as JPEG.
QByteArray BrokenPictureJpeg();

} // namespace zemlar
