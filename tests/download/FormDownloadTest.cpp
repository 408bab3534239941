// The download window over the stand-in archive, driven by mouse clicks:
// success with OK, an error with the retry question, Cancel while files
// arrive.

#include "common/FileTree.h"
#include "download/FormDownload.h"

#include "common/ArchiveServer.h"
#include "common/Screenshots.h"
#include "shell/MessageBox.h"

#include <QApplication>
#include <QDirIterator>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zemlar;
using testkit::ArchiveServer;

namespace {

// Midnight of the given date as a TDateTime day count.
TDateTime Day(int year, int month, int day)
{
    return EncodeDateTime(QDate(year, month, day), QTime(0, 0));
}

// Each test drives the real modal window: the download call blocks until a timer callback clicks
// its button.
class FormDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int object : {145, 146})
            for (int d = 6; d <= 7; ++d)
                Archive.AddDayFile(object, QDate(2012, 3, d), 100 + d);
        Folders = {Dir.path() + "/data/server/", Dir.path() + "/data/local/", Dir.path() + "/temp/"};
        Params.ServerHost = "127.0.0.1";
        Params.Login = Params.Password = "kvarnoplit";
        Params.FTPTimeout = 10000;
        Params.DataFilesLoadThreadCount = 3;
        // The retry question is on, so an error asks before the run ends.
        Params.DownloadConfirmRetry = true;
        Params.DownloadAutoConfirmTimeout = 0;
    }
    // Clears the hook so that answers set by one test do not reach the next.
    void TearDown() override { SetMessageBoxHook({}); }

    bool StartArchive(const QStringList &arguments = {})
    {
        if (!Archive.Start(arguments))
            return false;
        // Only the FTP port depends on the started server.
        Params.ServerPortFTP = Archive.Port();
        return true;
    }

    // Calls `act` with the shown download window once `ready` holds for it.
    void WhenShown(std::function<bool(TFormDownload *)> ready, std::function<void(TFormDownload *)> act)
    {
        // Download blocks in the window's modal loop, so the action runs from a timer polled every
        // 20 ms inside that loop. The timer stops and deletes itself before acting, so act runs
        // once, and act may set up a further WhenShown.
        auto *timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [=] {
            // On early ticks the modal widget may be missing, hidden or some other window.
            auto *form = qobject_cast<TFormDownload *>(QApplication::activeModalWidget());
            if (form && form->isVisible() && ready(form)) {
                timer->stop();
                timer->deleteLater();
                act(form);
            }
        });
        timer->start(20);
    }

    QString Download(const TZemlarExpertObjectHandles &objects)
    {
        // The folder callback hands the fixture's folders to the downloader.
        TZemlarExpertDownloader downloader(Params, [this] { return Folders; });
        downloader.SetWindow(FormDownloadWindow());
        return downloader.DownloadDataFiles(odftMDAT, objects, Day(2012, 3, 1), Day(2012, 3, 31));
    }

    // Lists files only, so folders are not counted.
    static QStringList FilesUnder(const QString &folder) { return testkit::FilesUnder(folder, QDir::Files); }

    ArchiveServer Archive;
    QTemporaryDir Dir;
    TZemlarExpertDataFolders Folders;
    TZemlarExpertSystemParams Params;
};

} // namespace

TEST_F(FormDownloadTest, RunsByItselfAndClosesWithOK)
{
    ASSERT_TRUE(StartArchive());
    QString log, caption;
    int rows = 0;
    // Waits until the button reads "OK" after the run, then reads the window before clicking it
    // closed.
    WhenShown([](TFormDownload *form) { return form->Button()->text() == "OK"; },
              [&](TFormDownload *form) {
                  log = form->LogView()->toPlainText();
                  caption = form->windowTitle();
                  rows = form->FileTable()->rowCount();
                  testkit::SaveScreenshot(form, "download-window");
                  QTest::mouseClick(form->Button(), Qt::LeftButton);
              });
    EXPECT_EQ(Download({{0, 3, 145}, {0, 3, 146}}), "");
    EXPECT_EQ(caption, "Загрузка и импорт файлов данных");
    EXPECT_TRUE(log.startsWith("Построение списка файлов на загрузку...\nЗапрос для объекта 3-145 [1/2]..."))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Всего файлов на загрузку: 4\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("Файл 146\\20120307.dat импортирован успешно.\n"));
    EXPECT_TRUE(log.contains("\nПроцесс успешно завершен.\nОбщее время выполнения: "));
    EXPECT_EQ(rows, 6); // two list requests and four files
    EXPECT_EQ(FilesUnder(Folders.DataLocalDir).size(), 4);
}

// The retry question after an error, answered Yes once (a new window, the
// same error) and then No; the text of the last run comes back.
TEST_F(FormDownloadTest, ErrorAsksForARetry)
{
    Params.Password = "wrong-secret";
    ASSERT_TRUE(StartArchive());
    QList<TMessageBoxRequest> asked;
    SetMessageBoxHook([&](const TMessageBoxRequest &request) {
        asked << request;
        // Yes to the first question starts a second run with the same wrong password, and No to
        // the second ends it, so the server refuses two logons.
        return asked.size() == 1 ? mrYes : mrNo;
    });
    const QString error = Download({{0, 3, 145}});
    ASSERT_EQ(asked.size(), 2);
    // The question text separates its lines with "\r\r".
    EXPECT_EQ(asked[0].text, "В процессе загрузки произошла ошибка.\r\rПовторить сеанс загрузки ?");
    EXPECT_EQ(asked[0].caption, "Внимание !");
    EXPECT_EQ(asked[0].kind, qmbkWarning);
    EXPECT_EQ(asked[0].buttons, qmbbYesNo);
    EXPECT_TRUE(error.startsWith("Ошибка выполнения.\r\n\r\nEFileDownloadError\r\nОшибка авторизации на сервере (\"530"))
        << error.toStdString();
    EXPECT_EQ(Archive.Transfers("refused", 2).size(), 2);
}

// Cancel clicked while a large file arrives: the user cancel, no retry
// question, no partial file; the button then closes the window.
TEST_F(FormDownloadTest, CancelClickedDuringTheTransfer)
{
    Archive.AddDayFile(145, QDate(2012, 3, 8), 8000, true);
    ASSERT_TRUE(StartArchive({"--rate", "40000"}));
    int asked = 0;
    SetMessageBoxHook([&](const TMessageBoxRequest &) {
        ++asked;
        return mrYes;
    });
    QString log;
    // The first click goes to the button while files arrive, acting as Cancel. The nested wait
    // then clicks it again once it reads "Закрыть" (close).
    WhenShown([](TFormDownload *form) { return form->LogView()->toPlainText().contains("Загрузка файлов..."); },
              [&](TFormDownload *form) {
                  QTest::mouseClick(form->Button(), Qt::LeftButton);
                  WhenShown([](TFormDownload *f) { return f->Button()->text() == "Закрыть"; },
                            [&](TFormDownload *f) {
                                log = f->LogView()->toPlainText();
                                testkit::SaveScreenshot(f, "download-window-cancelled");
                                QTest::mouseClick(f->Button(), Qt::LeftButton);
                            });
              });
    EXPECT_EQ(Download({{0, 3, 145}}), "Процесс прерван пользователем.");
    // No retry question follows the user cancel.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(log.contains("Прерывание процесса обработки...")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("Процесс прерван пользователем.")) << log.toStdString();
    for (const QString &name : FilesUnder(Folders.DataServerDir))
        EXPECT_FALSE(name.endsWith(".part") || name.endsWith("20120308.dat")) << name.toStdString();
}
