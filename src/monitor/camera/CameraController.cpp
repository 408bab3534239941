/*
 * Does the camera window's work that needs no widgets: it sends photo requests over the session,
 * turns the session's photo tickets into coloured messages for the selected object, and loads
 * photos into two in-memory tables, FOnline for arrived photos and FOffline for the archive. All
 * output to the window leaves through the messageAdded, busyChanged and progressFailed signals. An
 * arrived photo is queued in FPendingPhotos and fetched later from the event loop; FFetchScheduled
 * and FFetching keep to one scheduled call and one running loop. Both paths download through the
 * downloader, then read the matching local files and add each as a record, with a generated
 * broken-picture JPEG passed along for AddPhotoRecord.
 */
#include "monitor/camera/CameraController.h"

#include "link/Session.h"
#include "monitor/camera/CameraTexts.h"
#include "shell/Errors.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <memory>

namespace zemlar {

namespace {

// Every file info and object handle built here uses this server ID.
constexpr int OnlineServerID = 0;

// Object numbers in tickets that are not numbers count as 0.
int TicketNumber(const QString &field)
{
    bool ok = false;
    const int value = field.toInt(&ok);
    return ok ? value : 0;
}

// The ticket's date and time, as the server writes it.
QDateTime TicketDateTime(const QString &field)
{
    // The formats are tried in order and the first valid parse wins; when none fits the result is
    // an invalid QDateTime, which ViewPhoto then rejects.
    for (const char *format : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy H:mm:ss", "dd.MM.yyyy hh:mm"}) {
        const QDateTime value = QDateTime::fromString(field.trimmed(), QLatin1String(format));
        if (value.isValid())
            return value;
    }
    return {};
}

TDateTime DayOf(const QDateTime &time)
{
    // The time part is dropped, so a range from DayOf(from) to DayOf(to) names whole days and the
    // name filter narrows it further.
    return EncodeDateTime(time.date(), QTime(0, 0));
}

} // namespace

// Draws a 120x90 grey card with two red diagonals five pixels thick; e.g. at x=60 the falling
// line's centre is 60*90/120=45, covering rows 43 to 47, and the rising one's is 89-45=44,
// covering 42 to 46.
QByteArray BrokenPictureJpeg()
{
    // A grey card with a red cross.
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(qRgb(200, 200, 200));
    for (int x = 0; x < image.width(); ++x) {
        const int y = x * image.height() / image.width();
        for (int d = -2; d <= 2; ++d) {
            const int a = y + d, b = image.height() - 1 - y + d;
            // The bounds checks clip the band at the edges, e.g. at x=0 only rows 0 to 2 of the
            // falling line are drawn.
            if (a >= 0 && a < image.height())
                image.setPixel(x, a, qRgb(200, 0, 0));
            if (b >= 0 && b < image.height())
                image.setPixel(x, b, qRgb(200, 0, 0));
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded as JPEG at quality 90 into data through the buffer.
    image.save(&buffer, "JPG", 90);
    return data;
}

TCameraController::TCameraController(TMonitorSession *session, QObject *parent)
    : QObject(parent), FSession(session), FBrokenPicture(BrokenPictureJpeg())
{
    // The tables are created and opened before any ticket can arrive; without a session no ticket
    // handler is connected.
    CreatePhotoTable(FOnline);
    CreatePhotoTable(FOffline);
    FOnline.Open();
    FOffline.Open();
    if (FSession) {
        connect(FSession, &TMonitorSession::photoShotTicket, this,
                [this](const QByteArray &line) { HandlePhotoShotTicket(line); });
        connect(FSession, &TMonitorSession::extendedInfoTicket, this,
                [this](const QByteArray &line) { HandleExtendedInfoTicket(line); });
        connect(FSession, &TMonitorSession::progressPhotoLoadTicket, this,
                [this](const QByteArray &line) { HandleProgressPhotoLoadTicket(line); });
    }
}

void TCameraController::AddMessage(const QString &text, QRgb color, bool bold)
{
    emit messageAdded(text, color, bold);
}

void TCameraController::AddServiceMessage(int objectNumber, const QString &message, QRgb color)
{
    // Nothing is shown while no object is selected (-1), nor for another object's tickets.
    if (FSelectedObject >= 0 && FSelectedObject == objectNumber)
        AddMessage(message, color, false);
}

void TCameraController::AddInfoLabel(int objectNumber, const QString &message)
{
    AddServiceMessage(objectNumber, message, texts::CameraInfoGrey);
}

void TCameraController::RequestPhoto(int camera)
{
    // Checks run in order, camera number, selected object, connection, then the send itself, and
    // each failure throws before any message is added; a failed send reports the same text as a
    // missing connection.
    if (camera != AllCameras && (camera < MinCameraNumber || camera > MaxCameraNumber))
        throw EZemlarExpertCameraError(texts::CameraNumberBad.arg(camera));
    if (FSelectedObject < 0 || !IsValidObjectNumber(FSelectedObject))
        throw EZemlarExpertCameraError(texts::CameraObjectNumberBad);
    if (!FSession || !FSession->HasConnection())
        throw EZemlarExpertCameraError(texts::CameraNoConnection);
    if (!FSession->SendEnciphered(PhotoRequestText(FSession->Settings().Login, FSelectedObject, camera)))
        throw EZemlarExpertCameraError(texts::CameraNoConnection);
    const QString what =
        camera == AllCameras ? texts::CameraRequestAll : texts::CameraRequestOne.arg(camera);
    AddMessage(texts::CameraRequestSent.arg(what), texts::CameraBlue, true);
}

bool TCameraController::HandlePhotoShotTicket(const QByteArray &line)
{
    // Fields read by index; a missing field reads as empty, and as 0 through TicketNumber.
    const QStringList fields = PhotoTicketFields(line);
    const int object = TicketNumber(fields.value(0));
    const int status = TicketNumber(fields.value(3));
    AddServiceMessage(object,
                      texts::TicketPhotoShot.arg(object).arg(fields.value(1), fields.value(2),
                                                             PhotoShotStatusText(status)),
                      status == 0 ? texts::CameraTextColor : texts::CameraRed);
    return true;
}

bool TCameraController::HandleExtendedInfoTicket(const QByteArray &line)
{
    const QStringList fields = PhotoTicketFields(line);
    const int object = TicketNumber(fields.value(0));
    AddServiceMessage(object,
                      texts::TicketExtendedInfo.arg(object).arg(fields.value(1), fields.value(2), fields.value(3)),
                      texts::CameraTextColor);
    return true;
}

bool TCameraController::HandleProgressPhotoLoadTicket(const QByteArray &line)
{
    const QStringList fields = PhotoTicketFields(line);
    const int object = TicketNumber(fields.value(0));
    // Field 4 is how much is left to load; only an exact parse to 0 counts as done, so "0" starts
    // a fetch while "" or "3" only updates the info line.
    const QString remaining = fields.value(4);
    AddInfoLabel(object, texts::TicketProgress.arg(object).arg(fields.value(1), fields.value(2), remaining));
    bool ok = false;
    if (remaining.trimmed().toInt(&ok) == 0 && ok) {
        AddServiceMessage(object, texts::TicketPhotoLoaded.arg(object).arg(fields.value(1), fields.value(2)),
                          texts::CameraGreen);
        // Field 1 gives the photo's time and field 2 its camera; the initiator code passed is
        // always 0.
        ViewPhoto(TicketDateTime(fields.value(1)), object, TicketNumber(fields.value(2)), 0);
    }
    return true;
}

void TCameraController::ViewPhoto(const QDateTime &dateTime, int objectNumber, int camera, int initiatorCode)
{
    Q_UNUSED(initiatorCode);
    if (FSelectedObject < 0)
        return;
    if (objectNumber != FSelectedObject) {
        // Another object's photo is only announced, never fetched.
        AddMessage(texts::PhotoNewOnServer.arg(objectNumber)
                       .arg(dateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz")))
                       .arg(camera),
                   texts::CameraGreen, true);
        return;
    }

    // Only a name built from a valid time and camera reaches the store.
    const QString suffix =
        dateTime.time().toString(QStringLiteral("hhmmss")) + QLatin1Char('_') + QString::number(camera);
    if (!dateTime.isValid() || camera < MinCameraNumber || camera > MaxCameraNumber ||
        !IsValidObjectNumber(objectNumber) || !IsSafeNameText(suffix)) {
        AddMessage(texts::PhotoOnlineFailed, texts::CameraRed, true);
        AddMessage(texts::PhotoNameFormatBad, texts::CameraRed, false);
        return;
    }
    TZemlarExpertObjectDataFileInfo info(odftJPG, odfpServerLocal);
    info.ServerID = OnlineServerID;
    info.ObjectNumber = objectNumber;
    info.FileDate = DayOf(dateTime);
    info.FileNameSuffix = suffix;
    // The queued entry keeps the object, day and the file name the info builds, which FetchPhoto
    // matches against.
    FPendingPhotos.append({objectNumber, info.FileDate, info.FileName()});
    // The fetch waits for the transfer with the event loop running; it must
    // not hold up the message tick that brought the ticket.
    if (!FFetchScheduled) {
        FFetchScheduled = true;
        QMetaObject::invokeMethod(this, &TCameraController::FetchPendingPhotos, Qt::QueuedConnection);
    }
}

void TCameraController::FetchPendingPhotos()
{
    // The flag is cleared first so a ViewPhoto arriving while this fetch runs the event loop can
    // schedule again; the while loop rereads the queue on each pass and so takes entries added
    // meanwhile.
    FFetchScheduled = false;
    if (FFetching)
        return; // the running fetch takes the new photo after its own
    FFetching = true;
    while (!FPendingPhotos.isEmpty())
        FetchPhoto(FPendingPhotos.takeFirst());
    FFetching = false;
}

void TCameraController::FetchPhoto(const TPendingPhoto &photo)
{
    // Every std::exception is caught below, so busyChanged(false) follows busyChanged(true) on
    // these paths.
    emit busyChanged(true);
    try {
        const auto wanted = [&photo](const QString &name) {
            // Only the file name counts, without case, so the same name in any folder of the
            // object's day matches.
            return QFileInfo(name).fileName().compare(photo.FileName, Qt::CaseInsensitive) == 0;
        };
        DownloadPhotos({photo.ObjectNumber}, photo.Day, photo.Day, wanted, true);
        const QStringList files = LocalPhotos({photo.ObjectNumber}, photo.Day, photo.Day, wanted);
        if (files.isEmpty())
            throw EZemlarExpertPictureFilesNotFoundError(texts::ArchiveNoFiles);

        // When several local files match, the last one listed becomes the record.
        const TPhotoRecordResult record = AddPhotoRecord(FOnline, files.last(), FBrokenPicture);
        if (!record.ErrorText.isEmpty())
            throw EZemlarExpertCameraError(texts::PhotoFileError.arg(record.ShortName, record.ErrorText));
        AddMessage(texts::PhotoOnlineLoaded.arg(record.ShortName), texts::CameraGreen, true);
    } catch (const std::exception &error) {
        AddMessage(texts::PhotoOnlineFailed, texts::CameraRed, true);
        const auto *camera = dynamic_cast<const EZemlarExpertCameraError *>(&error);
        const auto *own = dynamic_cast<const EException *>(&error);
        // Camera errors show their message alone; other errors get their class name, or
        // "Exception" for one not derived from EException, on a line before it.
        QString text = own ? own->Message() : QString::fromUtf8(error.what());
        if (!camera)
            text = QString::fromLatin1(own ? own->ClassName() : "Exception") + QStringLiteral("\r\n") + text;
        AddMessage(text, texts::CameraRed, false);
    }
    emit busyChanged(false);
}

void TCameraController::DownloadPhotos(const QList<int> &objects, TDateTime firstDay, TDateTime lastDay,
                                          const std::function<bool(const QString &)> &accept, bool autoCloseOnError)
{
    // With no downloader set, the failure text is built with an empty argument.
    if (!FDownloader)
        throw EZemlarExpertCameraError(texts::ArchiveDownloadFailed.arg(QString()));
    TZemlarExpertObjectHandles handles;
    for (int object : objects) {
        TZemlarExpertObjectHandle handle;
        handle.ServerID = OnlineServerID;
        handle.ObjectNumber = object;
        handles << handle;
    }
    // The downloader asks the filter per file; acceptance is decided by the file's local name
    // alone.
    const auto filter = [&accept](const TZemlarExpertObjectDataFileInfo &file, bool &accepted, bool &) {
        accepted = accept(file.FileName(odftUnknown, odfpServerLocal));
    };
    const QString error = FDownloader->DownloadDataFiles(odftJPG, handles, firstDay, lastDay, false, true, 2000,
                                                         autoCloseOnError, 2000, filter);
    // A cancel is recognised by its error text equalling a default cancel error's message and is
    // rethrown as that type.
    if (error == EZemlarExpertUserCancelError().Message())
        throw EZemlarExpertUserCancelError();
    if (!error.isEmpty())
        throw EZemlarExpertCameraError(texts::ArchiveDownloadFailed.arg(error));
}

QStringList TCameraController::LocalPhotos(const QList<int> &objects, TDateTime firstDay, TDateTime lastDay,
                                           const std::function<bool(const QString &)> &accept) const
{
    // Files are collected object by object, each in the order its local list gives them.
    QStringList files;
    for (int object : objects) {
        TZemlarExpertObjectDataFileList local(odftJPG, odfpServerLocal, OnlineServerID, object, FFolders);
        local.ReadFromLocal(firstDay, lastDay);
        QStringList names;
        local.WriteFullFileNameList(names);
        for (const QString &name : names)
            if (accept(name))
                files << name;
    }
    return files;
}

int TCameraController::LoadArchive(const TCameraArchiveRequest &request)
{
    // Without append the archive table is emptied first, so countBefore is 0.
    if (!request.LoadAndAppend)
        FOffline.Empty(true);
    const int countBefore = FOffline.RecordCount();
    const TPhotoNameFilter &filter = request.Filter;
    const auto accept = [&filter](const QString &name) { return filter.Accepts(name); };
    const TDateTime firstDay = DayOf(filter.From);
    const TDateTime lastDay = DayOf(filter.To);

    if (request.DownloadEnabled) {
        try {
            // A cancelled download ends the load quietly with 0; any other download error
            // propagates.
            DownloadPhotos(request.Objects, firstDay, lastDay, accept, false);
        } catch (const EZemlarExpertUserCancelError &) {
            return 0;
        }
    }

    // FFiles keeps the list so AddArchiveFiles can walk it inside the progress operation.
    FFiles = LocalPhotos(request.Objects, firstDay, lastDay, accept);
    if (FFiles.isEmpty())
        throw EZemlarExpertPictureFilesNotFoundError(texts::ArchiveNoFiles);

    int added = 0;
    QStringList errors;
    const auto operation = [this, &added, &errors](ISplashProgress &progress) {
        AddArchiveFiles(progress, added, errors);
    };
    QString failure;
    if (FProgressRunner) {
        failure = FProgressRunner(operation);
    } else {
        // Without a progress window: straight through, never cancelled.
        struct TNoProgress : ISplashProgress {
            void SetComment(const QString &) override {}
            void SetProgress(double, double, double) override {}
            void ProcessMessages() override {}
            bool Cancelled() const override { return false; }
        } none;
        try {
            operation(none);
        } catch (const std::exception &error) {
            failure = DescribeException(error);
        }
    }

    // The count and per-file errors are reported even when the operation failed or was cancelled
    // part way, since records added so far stay.
    AddMessage(texts::ArchiveLoaded.arg(added), texts::CameraGreen, true);
    if (!errors.isEmpty())
        AddMessage(texts::ArchiveErrors.arg(errors.size()).arg(errors.join(QStringLiteral("\r\n"))), texts::CameraRed,
                   true);
    // A failure whose text starts with the cancel error's class name counts as a cancel and raises
    // no error box.
    if (!failure.isEmpty() && !failure.startsWith(QLatin1String("EZemlarExpertUserCancelError")))
        emit progressFailed(failure);

    if (FOffline.IsEmpty())
        return 0;
    // In append mode the first new record is made current: 5 records before and 3 added gives 6;
    // with none added min(6,5)=5 picks the last old one. Without append it is always the first.
    return request.LoadAndAppend ? std::min(countBefore + 1, FOffline.RecordCount()) : 1;
}

void TCameraController::AddArchiveFiles(ISplashProgress &progress, int &added, QStringList &errors)
{
    progress.SetComment(texts::ArchiveProgress);
    // Names already in the table, and names added during this pass, are skipped, so appending or
    // duplicate entries in FFiles never list a file twice.
    QSet<QString> listed;
    const int field = FOffline.FieldIndex(QStringLiteral("ImageFileName"));
    for (int row = 0; row < FOffline.RecordCount(); ++row)
        listed.insert(FOffline.CellValue(row, field).toString());
    for (int i = 0; i < FFiles.size(); ++i) {
        progress.SetProgress(0, FFiles.size(), i);
        progress.ProcessMessages();
        // Cancelling throws out of the loop; records added before it stay in the table.
        if (progress.Cancelled())
            throw EZemlarExpertUserCancelError();
        const QString &name = FFiles[i];
        if (listed.contains(name))
            continue;
        const TPhotoRecordResult record = AddPhotoRecord(FOffline, name, FBrokenPicture);
        listed.insert(name);
        if (record.ErrorText.isEmpty())
            ++added;
        else
            errors << texts::ArchivePhotoFailed.arg(record.ShortName, record.ErrorText);
    }
    // The bar is set to full at the end, since the loop reports only i before each file.
    progress.SetProgress(0, FFiles.size(), FFiles.size());
}

} // namespace zemlar
