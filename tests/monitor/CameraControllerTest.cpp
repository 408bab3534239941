// The camera's work without a window: photo names and the archive's name
// filter, the photo records, the server's tickets, photo requests through a
// session with the stand-in server, and fetching photos from the stand-in
// archive through the program's downloader (without its window).

#include "AccountFixture.h"
#include "common/ArchiveServer.h"
#include "monitor/camera/CameraController.h"
#include "monitor/camera/CameraTexts.h"
#include "shell/Errors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace zemlar;
using namespace zemlar::testkit;

namespace {

// One message from messageAdded, captured so a test can compare text, color and boldness at once;
// the defaulted operator== compares all three, which EXPECT_EQ on a QList<Line> relies on.
struct Line {
    QString Text;
    QRgb Color;
    bool Bold;
    bool operator==(const Line &) const = default;
};

// Lets gtest print a Line when an expectation fails: the text, then the color in hexadecimal after
// a '#', then " bold" only for bold lines.
std::ostream &operator<<(std::ostream &out, const Line &line)
{
    return out << line.Text.toStdString() << " #" << std::hex << line.Color << (line.Bold ? " bold" : "");
}

// Encodes a solid-colored picture as JPEG in memory; the default size of 64x48 is what the record
// test reads back, and a 640x480 one cut to its first 200 bytes makes the damaged file.
QByteArray Jpeg(int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(30, 120, 200));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return data;
}

// Each test gets a fresh temporary directory, a controller whose folders lie under it, and Lines
// collecting every message that controller emits.
class CameraTest : public ::testing::Test {
protected:
    CameraTest()
    {
        // All three folders end with a slash because paths are built by plain concatenation, e.g.
        // DataServerDir + "000-000145/".
        Folders.DataServerDir = Dir.path() + "/data/server/";
        Folders.DataLocalDir = Dir.path() + "/data/local/";
        Folders.TempDir = Dir.path() + "/temp/";
        Camera.SetFolders(Folders);
        // Tests clear Lines between cases, so each comparison sees only the messages of that one
        // call.
        QObject::connect(&Camera, &TCameraController::messageAdded,
                         [this](const QString &text, QRgb color, bool bold) { Lines.append({text, color, bold}); });
    }

    // The program's downloader over the stand-in archive on this port,
    // fetching for the camera.
    TZemlarExpertDownloader *ArchiveDownloader(quint16 port, TCameraController &camera)
    {
        // Only host, port, credentials, timeout and thread count are set here; login and password
        // are both the shared account name.
        Params.ServerHost = "127.0.0.1";
        Params.ServerPortFTP = port;
        Params.Login = Params.Password = Account;
        Params.FTPTimeout = 10000;
        Params.DataFilesLoadThreadCount = 2;
        // The lambda reads Folders each time it is called, so the downloader always uses the
        // fixture's current folders.
        Downloader = std::make_unique<TZemlarExpertDownloader>(Params, [this] { return Folders; });
        // The fixture owns the downloader and the camera gets only a raw pointer; a second call
        // replaces Downloader and frees the first one.
        camera.SetDownloader(Downloader.get());
        return Downloader.get();
    }

    // Runs the event loop until the queued photos are fetched.
    static bool WaitForPhotos(TCameraController &camera, int maxMs = 20000)
    {
        // Polls in 20 ms slices of event processing so queued fetches advance on this thread;
        // after maxMs (20 s by default) it gives up and returns false if a fetch is still pending.
        QElapsedTimer timer;
        timer.start();
        while (camera.PhotoFetchPending() && timer.elapsed() < maxMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !camera.PhotoFetchPending();
    }

    // A photo file in the local store: data/server/000-<object>/<name>.
    QString LocalPhoto(int object, const QString &name, const QByteArray &data)
    {
        // The object number is zero-padded to six digits, so object 145 gives "000-000145/", the
        // folder form AddPhotoRecord reads as server 000 and the object number.
        const QString folder = Folders.DataServerDir + QString("000-%1/").arg(object, 6, 10, QChar('0'));
        QDir().mkpath(folder);
        QFile file(folder + name);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; the path is returned even if the open failed.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }

    // Declared first, so the directory exists before the constructor builds paths under it and is
    // removed only after every other member is gone.
    QTemporaryDir Dir;
    TZemlarExpertDataFolders Folders;
    TZemlarExpertSystemParams Params;
    std::unique_ptr<TZemlarExpertDownloader> Downloader;
    // Declared after Downloader, so the camera is destroyed first and never outlives the
    // downloader it points to.
    TCameraController Camera;
    QList<Line> Lines;
};

} // namespace

// A photo name is 14 digits of date and time, an underscore, a camera from 1 to 8 and ".jpg"; a
// folder prefix is allowed and the extension matches in any case. Time and camera are checked only
// where parsing succeeds.
TEST(CameraPhotoNames, ParseAndFilter)
{
    const struct {
        const char *name;
        bool ok;
        QDateTime time;
        int camera;
    } cases[] = {
        {"20131021185012_4.jpg", true, QDateTime(QDate(2013, 10, 21), QTime(18, 50, 12)), 4},
        {"000-000145/20131021185012_1.JPG", true, QDateTime(QDate(2013, 10, 21), QTime(18, 50, 12)), 1},
        {"20131021185012_9.jpg", false, {}, 0},  // cameras are 1 to 8
        {"20131021185012_0.jpg", false, {}, 0},
        {"20131321185012_1.jpg", false, {}, 0},  // month 13
        {"20131021245012_1.jpg", false, {}, 0},  // hour 24
        {"2013102118501_1.jpg", false, {}, 0},   // 13 digits
        {"20131021185012-1.jpg", false, {}, 0},
        {"20131021185012_1.png", false, {}, 0},
        {"2013102118501a_1.jpg", false, {}, 0},
        {"20131021185012_1x.jpg", false, {}, 0},
    };
    for (const auto &c : cases) {
        QDateTime time;
        int camera = 0;
        EXPECT_EQ(ParsePhotoFileName(c.name, time, camera), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(time, c.time) << c.name;
            EXPECT_EQ(camera, c.camera) << c.name;
        }
    }
    // PhotoFileName is the inverse: 21.10.2013 18:50:12 and camera 4 give back the first name of
    // the table.
    EXPECT_EQ(PhotoFileName(QDateTime(QDate(2013, 10, 21), QTime(18, 50, 12)), 4), "20131021185012_4.jpg");

    // Start time off: from midnight; end time off: to the end of the day.
    const QDate day(2013, 10, 21);
    // With both time flags false the 12:00 and 13:00 are ignored and the whole day from 00:00:00
    // to 23:59:59 passes; with them true only 12:00:00 to 13:00:00 inclusive does, so 13:00:01
    // fails. Both filters accept only cameras 1 and 3.
    const TPhotoNameFilter wholeDays = MakePhotoNameFilter(day, QTime(12, 0), false, day, QTime(13, 0), false, {1, 3});
    const TPhotoNameFilter hours = MakePhotoNameFilter(day, QTime(12, 0), true, day, QTime(13, 0), true, {1, 3});
    const struct {
        const char *name;
        bool whole, hours;
    } filtered[] = {
        {"20131021000000_1.jpg", true, false},
        {"20131021235959_3.jpg", true, false},
        {"20131021120000_1.jpg", true, true},
        {"20131021130000_3.jpg", true, true},
        {"20131021130001_3.jpg", true, false},
        {"20131021125000_2.jpg", false, false}, // camera not checked
        {"20131022000000_1.jpg", false, false},
        {"20131021125000_1.txt", false, false},
    };
    // Camera 2, the next day and a ".txt" name fail both filters whatever the time.
    for (const auto &f : filtered) {
        EXPECT_EQ(wholeDays.Accepts(f.name), f.whole) << f.name;
        EXPECT_EQ(hours.Accepts(f.name), f.hours) << f.name;
    }
}

// Latin letters, digits, hyphen and underscore are accepted; empty text, dots, either slash, a
// space and a non-Latin letter are not.
TEST(CameraPhotoNames, SafeNameText)
{
    for (const char *good : {"185012_4", "abc-XYZ_09"})
        EXPECT_TRUE(IsSafeNameText(good)) << good;
    // fromUtf8 is needed because the last literal is non-ASCII in UTF-8 bytes.
    for (const char *bad : {"", "..", "a/b", "a\\b", "12.jpg", "x y", "а"})
        EXPECT_FALSE(IsSafeNameText(QString::fromUtf8(bad))) << bad;
}

// Four files in object 145's folder: a good JPEG, bytes that are no picture, a JPEG cut short, and
// a good JPEG whose name has camera 9.
TEST_F(CameraTest, PhotoRecordsAndTheBrokenPicture)
{
    const QString good = LocalPhoto(145, "20131021185012_4.jpg", Jpeg());
    const QString broken = LocalPhoto(145, "20131021185013_2.jpg", QByteArray("not a picture at all"));
    const QString cut = LocalPhoto(145, "20131021185014_2.jpg", Jpeg(640, 480).left(200));
    const QString misnamed = LocalPhoto(145, "20131021185012_9.jpg", Jpeg());
    const QByteArray brokenPicture = BrokenPictureJpeg();
    // The broken-picture image is shown in place of bad photos, so it must itself decode.
    ASSERT_FALSE(QImage::fromData(brokenPicture, "JPG").isNull());

    // Each AddPhotoRecord appends a row to the Online table and leaves it current, so Value reads
    // the row just added.
    TdxMemDataEx &table = Camera.Online();
    const TPhotoRecordResult ok = AddPhotoRecord(table, good, brokenPicture);
    EXPECT_EQ(ok.ErrorText, "");
    // The short name is the object folder and file name joined by a backslash.
    EXPECT_EQ(ok.ShortName, "000-000145\\20131021185012_4.jpg");
    ASSERT_EQ(table.RecordCount(), 1);
    // The object, date, time and camera texts are all derived from the path and name, not from the
    // picture; a good picture is stored as its own 64x48 data.
    EXPECT_EQ(table.Value("ObjectStr").toString(), "Объект: 000-000145");
    EXPECT_EQ(table.Value("DateStr").toString(), "Дата: 21.10.2013\r\nВремя: 18:50:12");
    EXPECT_EQ(table.Value("CameraStr").toString(), "Камера № 4");
    EXPECT_EQ(table.Value("ImageFileName").toString(), good);
    EXPECT_TRUE(table.Value("ImageOK").toBool());
    EXPECT_EQ(QImage::fromData(table.Value("ImageJPEG").toByteArray(), "JPG").size(), QSize(64, 48));

    // Not a JPEG, or a cut one: listed with the broken picture, ImageOK false.
    for (const QString &file : {broken, cut}) {
        const TPhotoRecordResult bad = AddPhotoRecord(table, file, brokenPicture);
        EXPECT_EQ(bad.ErrorText, "Формат изображения некорректен (или файл поврежден).");
        EXPECT_EQ(table.Value("ImageFileName").toString(), file);
        EXPECT_FALSE(table.Value("ImageOK").toBool());
        EXPECT_EQ(table.Value("ImageJPEG").toByteArray(), brokenPicture);
    }
    // Three rows: the good photo plus the two bad ones.
    EXPECT_EQ(table.RecordCount(), 3);

    // Names that are not a photo's add nothing.
    EXPECT_EQ(AddPhotoRecord(table, misnamed, brokenPicture).ErrorText, "Формат имени файла снимка некорректен.");
    // The last three paths are never created, yet each error names the bad extension, server
    // prefix 999 or object 100001, so the name is judged before the file is read.
    EXPECT_EQ(AddPhotoRecord(table, Dir.path() + "/000-000145/x.png", brokenPicture).ErrorText,
              "Расширение имени файла некорректно.");
    EXPECT_EQ(AddPhotoRecord(table, Dir.path() + "/999-000145/20131021185012_4.jpg", brokenPicture).ErrorText,
              "Номер сервера некорректен.");
    EXPECT_EQ(AddPhotoRecord(table, Dir.path() + "/000-100001/20131021185012_4.jpg", brokenPicture).ErrorText,
              "Номер объекта некорректен.");
    EXPECT_EQ(table.RecordCount(), 3);
}

// The tickets of the selected object 12, as one table.
TEST_F(CameraTest, Tickets)
{
    const QRgb text = texts::CameraTextColor, red = texts::CameraRed, green = texts::CameraGreen,
               grey = texts::CameraInfoGrey;
    // Each case pairs a raw ticket with the exact lines expected; an empty list means handled but
    // silent.
    const struct {
        const char *line;
        QList<Line> expected;
    } cases[] = {
        {"PhotoShotTiket|12|21.10.2013 18:50:12|1|0\r\n",
         {{"Запрос фотографии (объект: 12, дата время: 21.10.2013 18:50:12, камера № 1):  OK", text, false}}},
        {"PhotoShotTiket|12|21.10.2013 18:50:12|1|1\r\n",
         {{"Запрос фотографии (объект: 12, дата время: 21.10.2013 18:50:12, камера № 1):  ошибка", red, false}}},
        {"PhotoShotTiket|12|21.10.2013 18:50:12|2|2\r\n",
         {{"Запрос фотографии (объект: 12, дата время: 21.10.2013 18:50:12, камера № 2):  поставлено в очередь", red,
           false}}},
        {"PhotoShotTiket|12|21.10.2013 18:50:12|3|3", // no CR LF
         {{"Запрос фотографии (объект: 12, дата время: 21.10.2013 18:50:12, камера № 3):  нет камеры", red, false}}},
        {"PhotoShotTiket|12|x|1|4\r\n",
         {{"Запрос фотографии (объект: 12, дата время: x, камера № 1):  переполнение очереди", red, false}}},
        {"PhotoShotTiket|12|x|1|5\r\n",
         {{"Запрос фотографии (объект: 12, дата время: x, камера № 1):  ошибка связи с камерой", red, false}}},
        {"PhotoShotTiket|12|x|1|9\r\n",
         {{"Запрос фотографии (объект: 12, дата время: x, камера № 1):  нераспознанный тикер", red, false}}},
        {"PhotoShotTiket|12|x|1|-1\r\n",
         {{"Запрос фотографии (объект: 12, дата время: x, камера № 1):  нераспознанный тикер", red, false}}},
        {"PhotoShotTiket|15|21.10.2013 18:50:12|1|2\r\n", {}}, // another object
        {"PhotoShotTiket|1x|21.10.2013 18:50:12|1|2\r\n", {}}, // not a number: object 0
        {"ExtendedInfoTiket|12|21.10.2013 18:50:12|1|4|16384|640|480\r\n",
         {{"Данные фотографии (объект: 12, дата и время: 21.10.2013 18:50:12, камера № 1). Блоков всего: 4", text,
           false}}},
        {"ExtendedInfoTiket|20|21.10.2013 18:50:12|1|4|16384|640|480\r\n", {}},
        {"ProgressPhotoLoadTiket|12|21.10.2013 18:50:12|1|4|3\r\n",
         {{"Загрузка фотографии (объект: 12, дата и время: 21.10.2013 18:50:12, камера № 1), осталось блоков: 3", grey,
           false}}},
        {"ProgressPhotoLoadTiket|15|21.10.2013 18:50:12|1|4|3\r\n", {}},
        // The finished transfer of another object: only the new-photo line.
        {"ProgressPhotoLoadTiket|15|21.10.2013 18:50:12|2|4|0\r\n",
         {{"На сервер поступил новый снимок (объект: 15, дата и время: 21.10.2013 18:50:12.000, камера № 2).", green,
           true}}},
    };
    // Tickets are matched against this object; "1x" does not parse as a number and so never
    // matches 12.
    Camera.SetSelectedObject(12);
    for (const auto &c : cases) {
        Lines.clear();
        const QByteArray line = QByteArray(c.line);
        // Dispatch by prefix: "ProgressPhotoLoadTiket" starts with "Progress", not "Photo", so it
        // falls to the last branch.
        const bool handled = line.startsWith("Photo")      ? Camera.HandlePhotoShotTicket(line)
                             : line.startsWith("Extended") ? Camera.HandleExtendedInfoTicket(line)
                                                           : Camera.HandleProgressPhotoLoadTicket(line);
        // Every ticket reports handled, even when it emits nothing.
        EXPECT_TRUE(handled) << c.line;
        EXPECT_EQ(Lines, c.expected) << c.line;
    }
    // No fetch was queued: the only finished transfer, with 0 blocks left, was of object 15, which
    // is not selected.
    EXPECT_FALSE(Camera.PhotoFetchPending());

    // Nothing selected: no line at all, not even the new-photo one.
    Camera.SetSelectedObject(-1);
    Lines.clear();
    Camera.HandleProgressPhotoLoadTicket("ProgressPhotoLoadTiket|15|21.10.2013 18:50:12|2|4|0\r\n");
    Camera.HandlePhotoShotTicket("PhotoShotTiket|12|x|1|2\r\n");
    EXPECT_TRUE(Lines.isEmpty());
}

// The finished transfer of the selected object fetches that one photo
// from the archive and lists it; a photo that is not a JPEG is listed with
// ImageOK false and reported.
TEST_F(CameraTest, FinishedTransferFetchesAndListsThePhoto)
{
    // Three files of object 12 on one day; only the one matching the ticket's time and camera
    // should be fetched.
    ArchiveServer archive;
    archive.AddFile(12, "20131021185012_1.jpg", Jpeg());
    archive.AddFile(12, "20131021185012_2.jpg", QByteArray("broken"));
    archive.AddFile(12, "20131021185013_1.jpg", Jpeg());
    ASSERT_TRUE(archive.Start());
    ArchiveDownloader(archive.Port(), Camera);
    Camera.SetSelectedObject(12);
    // A progress ticket with 0 blocks left for the selected object queues the fetch and returns at
    // once.
    EXPECT_TRUE(Camera.HandleProgressPhotoLoadTicket("ProgressPhotoLoadTiket|12|21.10.2013 18:50:12|1|4|0\r\n"));
    ASSERT_TRUE(WaitForPhotos(Camera));
    // Three lines: the first is not checked here; the second reports the transfer and the third
    // the stored photo.
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_EQ(Lines[1], (Line{"Фотография успешно загружена (объект: 12, дата и время: 21.10.2013 18:50:12, камера № 1).",
                              texts::CameraGreen, false}));
    EXPECT_EQ(Lines[2], (Line{"Оперативный снимок 000-000012\\20131021185012_1.jpg успешно загружен.",
                              texts::CameraGreen, true}));
    ASSERT_EQ(Camera.Online().RecordCount(), 1);
    EXPECT_TRUE(Camera.Online().Value("ImageOK").toBool());
    // The fetched file lands in the local store under the object's zero-padded folder.
    EXPECT_EQ(Camera.Online().Value("ImageFileName").toString(),
              Folders.DataServerDir + "000-000012/20131021185012_1.jpg");
    // The day's list, then only the photo asked for.
    EXPECT_EQ(archive.Sent(), QStringList({"~12_21.10.2013_21.10.2013", "12\\20131021185012_1.jpg"}));

    Lines.clear();
    // Camera 2 at the same time is the broken file: two red lines, the second with the short name
    // and the format error, and a row still added with ImageOK false.
    Camera.HandleProgressPhotoLoadTicket("ProgressPhotoLoadTiket|12|21.10.2013 18:50:12|2|4|0\r\n");
    ASSERT_TRUE(WaitForPhotos(Camera));
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_EQ(Lines[2], (Line{"Ошибка получения оперативного снимка.", texts::CameraRed, true}));
    EXPECT_EQ(Lines[3], (Line{"Файл: 000-000012\\20131021185012_2.jpg\r\n"
                              "Формат изображения некорректен (или файл поврежден).",
                              texts::CameraRed, false}));
    ASSERT_EQ(Camera.Online().RecordCount(), 2);
    EXPECT_FALSE(Camera.Online().Value("ImageOK").toBool());

    // A photo the server does not have: the error's class name first.
    Lines.clear();
    // No file at 18:50:14 on the archive, so the error is reported as its class name, CR LF, then
    // its message.
    Camera.HandleProgressPhotoLoadTicket("ProgressPhotoLoadTiket|12|21.10.2013 18:50:14|1|4|0\r\n");
    ASSERT_TRUE(WaitForPhotos(Camera));
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_EQ(Lines[3].Text, "EZemlarExpertPictureFilesNotFoundError\r\nФайлы снимков не найдены.");

    // The archive gone: the download's error, wrapped.
    archive.Stop();
    Lines.clear();
    Camera.HandleProgressPhotoLoadTicket("ProgressPhotoLoadTiket|12|21.10.2013 18:50:15|1|4|0\r\n");
    ASSERT_TRUE(WaitForPhotos(Camera));
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_TRUE(Lines[3].Text.startsWith("Ошибка загрузки данных с сервера.\r\nОшибка выполнения.")) << Lines[3];
    EXPECT_EQ(Camera.Online().RecordCount(), 2);
}

// Ticket fields from the server never become part of a path unless they
// make a photo name of digits.
TEST_F(CameraTest, TicketFieldsThatAreNoPhotoNameFetchNothing)
{
    // No downloader is set in this test, yet nothing is pending afterwards: each bad ticket is
    // rejected before any fetch is queued.
    Camera.SetSelectedObject(12);
    // A path in the camera field, a path in the date field, and camera 9: none forms a valid photo
    // name.
    for (const char *line : {"ProgressPhotoLoadTiket|12|21.10.2013 18:50:12|1/../../x|4|0\r\n",
                             "ProgressPhotoLoadTiket|12|../../21.10.2013|1|4|0\r\n",
                             "ProgressPhotoLoadTiket|12|21.10.2013 18:50:12|9|4|0\r\n"}) {
        Lines.clear();
        Camera.HandleProgressPhotoLoadTicket(line);
        ASSERT_EQ(Lines.size(), 4) << line;
        EXPECT_EQ(Lines[2].Text, "Ошибка получения оперативного снимка.") << line;
        EXPECT_EQ(Lines[3].Text, "Формат имени файла снимка некорректен.") << line;
    }
    EXPECT_FALSE(Camera.PhotoFetchPending());
    EXPECT_EQ(Camera.Online().RecordCount(), 0);
}

TEST_F(CameraTest, RequestErrors)
{
    // Returns the message of the camera error thrown by RequestPhoto, or "no error" if nothing was
    // thrown.
    const auto message = [this](int camera) {
        try {
            Camera.RequestPhoto(camera);
        } catch (const EZemlarExpertCameraError &error) {
            return error.Message();
        }
        return QString("no error");
    };
    Camera.SetSelectedObject(12);
    // With an object selected the camera number is checked first: 9 and -1 fail before the missing
    // connection is noticed; 1 passes and then fails for lack of a session.
    EXPECT_EQ(message(9), "Номер камеры некорректен (9).");
    EXPECT_EQ(message(-1), "Номер камеры некорректен (-1).");
    EXPECT_EQ(message(1), "Нет подключения к серверу.\r\nУправление камерами невозможно.");
    Camera.SetSelectedObject(-1);
    // With no object selected the object error comes before the connection check.
    EXPECT_EQ(message(1), "Номер объекта некорректен.");
    // Request errors are thrown, never emitted as messages.
    EXPECT_TRUE(Lines.isEmpty());
}

// A request for camera 0 reaches the stand-in server as camshot0, and the
// whole shot comes back: the tickets of both cameras and both photos
// fetched from the stand-in archive.
TEST_F(CameraTest, MassShotThroughTheStandinServerAndArchive)
{
    AccountFixture f;
    ArchiveServer archive;
    ASSERT_TRUE(archive.Start());
    // A 5 ms photo step speeds the shot up, and the server writes its photos into the archive's
    // root, where the archive then serves them.
    standin::TConfig config = f.server->Config();
    config.PhotoStepMs = 5;
    config.PhotoFolder = archive.Root();
    f.server->SetConfig(config);
    ASSERT_TRUE(f.LogIn());

    // Built on the logged-in session, unlike the fixture's Camera, which has none; its lines are
    // collected separately.
    TCameraController camera(&f.session);
    camera.SetFolders(Folders);
    ArchiveDownloader(archive.Port(), camera);
    QList<Line> lines;
    QObject::connect(&camera, &TCameraController::messageAdded,
                     [&lines](const QString &text, QRgb color, bool bold) { lines.append({text, color, bold}); });
    camera.SetSelectedObject(15);
    camera.RequestPhoto(0);
    // The announcement is emitted inside RequestPhoto itself, before any tick.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], (Line{"Команда на массовый снимок всеми камерами подана! Ожидайте ответа сервера...",
                              texts::CameraBlue, true}));
    // The fixture's ticks drive the session until the server has received a command.
    ASSERT_TRUE(f.TickUntil([&f] { return !f.server->Commands().isEmpty(); }));
    EXPECT_EQ(f.server->Commands().last().Word, "camshot0");
    EXPECT_EQ(f.server->Commands().last().Object, 15);
    // The session text carries the object and the command word.
    EXPECT_TRUE(f.server->SessionTexts().contains("c|kvarnoplit|o|15|cmd|camshot0"));

    // Up to 2 s for both cameras' photos to be fetched and listed.
    ASSERT_TRUE(f.TickUntil([&camera] { return camera.Online().RecordCount() == 2; }, 2000));
    int loaded = 0, queued = 0;
    // Counts green stored-photo lines for object 15 and red queued lines; each camera gives one of
    // each, hence 2 and 2.
    for (const Line &line : lines) {
        loaded += line.Text.startsWith("Оперативный снимок 000-000015\\") && line.Color == texts::CameraGreen;
        queued += line.Text.endsWith(" поставлено в очередь") && line.Color == texts::CameraRed;
    }
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(queued, 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE(camera.Online().CellValue(row, camera.Online().FieldIndex("ImageOK")).toBool());
    // Row 1 is camera 2, so camera 1's photo is listed first.
    EXPECT_EQ(camera.Online().CellValue(1, camera.Online().FieldIndex("CameraStr")).toString(), "Камера № 2");
}

// The photo of a finished transfer is fetched after the message tick that
// announced it has returned: while a slow archive sends it, the session's
// own timer goes on ticking and answers the server's channel tests.
TEST_F(CameraTest, SessionKeepsTickingWhileAPhotoArrives)
{
    AccountFixture f;
    ArchiveServer archive;
    // The archive sends at a limited rate, so one fetch spans many of the session's timer ticks.
    ASSERT_TRUE(archive.Start({"--rate", "400"})); // a photo of about 2 KB takes seconds
    standin::TConfig config = f.server->Config();
    config.PhotoStepMs = 5;
    config.PhotoFolder = archive.Root();
    // Channel tests every 100 ms; the session runs on its own timer rather than on the fixture's
    // ticks.
    config.ChannelTestIntervalMs = 100;
    f.server->SetConfig(config);
    f.session.SetTimerDriven(true);
    ASSERT_TRUE(f.LogIn());

    TCameraController camera(&f.session);
    camera.SetFolders(Folders);
    ArchiveDownloader(archive.Port(), camera);
    camera.SetSelectedObject(15);
    int repliesAtTicket = -1, repliesAtPhoto = -1;
    // Records how many channel tests the server saw answered when the transfer was reported and
    // when the photo line (stored or failed) came.
    QObject::connect(&camera, &TCameraController::messageAdded, [&](const QString &text, QRgb, bool) {
        if (text.startsWith("Фотография успешно загружена"))
            repliesAtTicket = f.server->ChannelTestReplies();
        else if (text.startsWith("Оперативный снимок") || text.startsWith("Ошибка получения"))
            repliesAtPhoto = f.server->ChannelTestReplies();
    });
    camera.RequestPhoto(1);
    QElapsedTimer timer;
    timer.start();
    // The loop ends once the photo line is seen, or after 60 s.
    while (repliesAtPhoto < 0 && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_GE(repliesAtTicket, 0);
    ASSERT_GE(repliesAtPhoto, 0);
    ASSERT_EQ(camera.Online().RecordCount(), 1);
    EXPECT_TRUE(camera.Online().Value("ImageOK").toBool());
    // The session ticks twice a second; the photo took seconds.
    EXPECT_GE(repliesAtPhoto - repliesAtTicket, 2) << "at the ticket " << repliesAtTicket << ", at the photo "
                                                   << repliesAtPhoto;
}

// A second archive load with "Не очищать окно архива" adds only the files
// not listed yet; without it the window starts anew.
TEST_F(CameraTest, ArchiveLoadAppendsOnlyNewFiles)
{
    ArchiveServer archive;
    // Named with today's date, which the filter below selects.
    const QDate day = QDate::currentDate();
    const QString stamp = day.toString("yyyyMMdd");
    archive.AddFile(12, stamp + "080000_1.jpg", Jpeg());
    archive.AddFile(12, stamp + "090000_2.jpg", Jpeg());
    // Camera 3 is left out of the filter, so this file is never downloaded; object 20's only file
    // is no picture.
    archive.AddFile(12, stamp + "100000_3.jpg", Jpeg()); // camera not checked
    archive.AddFile(20, stamp + "083000_1.jpg", QByteArray("not a picture"));
    ASSERT_TRUE(archive.Start());
    ArchiveDownloader(archive.Port(), Camera);

    TCameraArchiveRequest request;
    request.Objects = {12, 20};
    request.Filter = MakePhotoNameFilter(day, {}, false, day, {}, false, {1, 2});
    request.LoadAndAppend = true;
    // LoadAndAppend is on; the returned number matches the 1-based position of the current row,
    // here the first.
    EXPECT_EQ(Camera.LoadArchive(request), 1);
    // Three files listed: two good ones and the broken one, which is still added as a row.
    EXPECT_EQ(Camera.Files().size(), 3);
    EXPECT_EQ(Camera.Offline().RecordCount(), 3);
    // value() rather than [] gives a default Line instead of a crash if fewer lines came.
    EXPECT_EQ(Lines.value(0), (Line{"Загружено из архива успешно: 2", texts::CameraGreen, true}));
    EXPECT_TRUE(Lines.value(1).Text.startsWith("Ошибки загрузки (1): \r\nСнимок 000-000020\\" + stamp +
                                               "083000_1.jpg загружен из архива с ошибкой.\r\nФормат изображения"));
    EXPECT_FALSE(QFile::exists(Folders.DataServerDir + "000-000012/" + stamp + "100000_3.jpg"));

    // A new photo on the server: only it is added, and it becomes current.
    archive.AddFile(12, stamp + "110000_2.jpg", Jpeg());
    Lines.clear();
    // Only the new file is fetched; it is row index 3, and the returned 4 is its 1-based position.
    EXPECT_EQ(Camera.LoadArchive(request), 4);
    EXPECT_EQ(Camera.Offline().RecordCount(), 4);
    EXPECT_EQ(Lines, (QList<Line>{{"Загружено из архива успешно: 1", texts::CameraGreen, true}}));
    EXPECT_TRUE(Camera.Offline().CellValue(3, 1).toString().endsWith(stamp + "110000_2.jpg"));

    // From the local store only, window cleared.
    request.DownloadEnabled = false;
    request.LoadAndAppend = false;
    request.Objects = {12};
    EXPECT_EQ(Camera.LoadArchive(request), 1);
    EXPECT_EQ(Camera.Offline().RecordCount(), 3);

    // Nothing there.
    request.Objects = {15};
    EXPECT_THROW(Camera.LoadArchive(request), EZemlarExpertPictureFilesNotFoundError);
    // The archive gone: a camera error wrapping the download's.
    archive.Stop();
    request.DownloadEnabled = true;
    try {
        Camera.LoadArchive(request);
        ADD_FAILURE() << "no error";
    } catch (const EZemlarExpertCameraError &error) {
        EXPECT_TRUE(error.Message().startsWith("Ошибка загрузки данных с сервера.\r\n")) << error.what();
    }
}
