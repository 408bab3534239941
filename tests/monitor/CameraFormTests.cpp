// The camera window "Управление камерами объекта" as a user meets it: opened
// from "Камера" of the main window, a photo requested from the stand-in
// server through the "Операции" menu, the archive loaded with its button,
// and the window's stored state.

#include "MainFormFixture.h"
#include "common/ArchiveServer.h"
#include "common/Screenshots.h"
#include "common/TestExpertApp.h"
#include "monitor/camera/CameraForm.h"
#include "monitor/camera/PhotoCardModel.h"
#include "shell/ExpertApplication.h"
#include "shell/ExpertStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>

using namespace zemlar;
using namespace zemlar::testkit;

namespace {

using testkit::TestExpertApp;

// A fixed 320x240 solid picture, enough for the window's preview to show something.
QByteArray Jpeg()
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(qRgb(40, 160, 90));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return data;
}

// Clicks the menu entry with this text once the menu is shown (a menu
// dropped down from a button runs its own loop).
void ClickInMenuWhenShown(QMenu *menu, const QString &text, std::function<void()> then = {})
{
    // The timer has no parent because the dropped-down menu blocks in its own loop; it polls every
    // 20 ms and deletes itself once the menu is seen.
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, menu, text, then] {
        if (!menu->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // The action is found by its exact text; `then` runs before the click, while the menu is
        // still shown.
        for (QAction *action : menu->actions())
            if (action->text() == text) {
                if (then)
                    then();
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        // If no entry matches, the test fails and the menu is closed so its loop returns.
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        menu->close();
    });
    poll->start();
}

// The window's log as plain text; a CR LF from the controller shows up here as a single line
// break.
QString LogText(TFormZemlarExpertCamera *window)
{
    return window->RELog->toPlainText();
}

} // namespace

TEST(CameraForm, PhotoFromTheStandinServerAndTheArchive)
{
    ArchiveServer archive;
    // Named with today's date so the archive load later finds them without the window's date range
    // being changed.
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    archive.AddFile(15, today + "070000_1.jpg", Jpeg());
    archive.AddFile(15, today + "070500_2.jpg", QByteArray("this is no JPEG"));
    ASSERT_TRUE(archive.Start());
    TApplicationOptions options = LiveOptions(0, {20, 12, 15});
    // The program's downloader is pointed at this archive through the options.
    options.ArchivesServerPort = archive.Port();
    FormFixture f(options, true);
    standin::TConfig config = f.Server->Config();
    config.PhotoStepMs = 5;
    config.PhotoFolder = archive.Root();
    f.Server->SetConfig(config);

    // Wired as the program does: the photos come from the options' archive
    // into the application's data server folder.
    TestExpertApp app;
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    // The windows keep their state in the application's store: they go first.
    struct TFormFirst {
        FormFixture &f;
        ~TFormFirst() { f.Form.reset(); }
    } formFirst{f};
    f.WireWindows();
    WireExpertApplication(*f.Form, app);
    // The controller is looked up by its object name under the main form.
    auto *camera = f.Form->findChild<TCameraController *>("CameraController");
    ASSERT_NE(camera, nullptr);

    ASSERT_TRUE(f.ShowAndWaitForStart());
    ASSERT_TRUE(f.Until([&] { return f.Session().IsAutorised(); }));
    QPushButton *cameraButton = f.Button("CamButton");
    // The camera button is checked only after authorisation has completed.
    ASSERT_TRUE(cameraButton->isEnabled());
    QTest::mouseClick(cameraButton, Qt::LeftButton);
    auto *window = f.Form->findChild<TFormZemlarExpertCamera *>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "Управление камерами объекта");

    // Objects sorted, the current one (20) selected and checked.
    ASSERT_EQ(window->CLBObjects->count(), 3);
    EXPECT_EQ(window->CLBObjects->item(0)->text(), "12");
    EXPECT_EQ(window->CLBObjects->item(2)->text(), "20");
    EXPECT_EQ(window->CLBObjects->currentItem()->text(), "20");
    EXPECT_EQ(window->CLBObjects->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(window->CLBObjects->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(window->LCurrentObject->text(), "20");
    EXPECT_EQ(window->GBArchive->title(), " Архив для объектов [ 1 / 3 ] и камер [ 8 / 8 ] ");

    // The user picks object 15 and asks camera 1 for a photo.
    QListWidget *objects = window->CLBObjects;
    // Clicking object 15 makes it current, though only 20 stays checked.
    QTest::mouseClick(objects->viewport(), Qt::LeftButton, {},
                      objects->visualItemRect(objects->item(1)).center());
    EXPECT_EQ(window->LCurrentObject->text(), "15");
    // Both pollers are armed before the click: the first picks the submenu entry, the second waits
    // until that submenu shows.
    ClickInMenuWhenShown(window->PMOperations, "Сделать снимок");
    ClickInMenuWhenShown(window->PMTakePhoto, "Камера № 1", [window] {
        // The submenu has ten entries, the tenth being the shot with all cameras.
        ASSERT_EQ(window->PMTakePhoto->actions().size(), 10);
        EXPECT_EQ(window->PMTakePhoto->actions().at(9)->text(), "Массовая съемка (все камеры)");
    });
    // The dropped-down menu runs its own loop; this click returns once the menus close.
    QTest::mouseClick(window->BtnOperations, Qt::LeftButton);
    ASSERT_TRUE(f.Until([&] { return !f.Server->Commands().isEmpty(); }));
    EXPECT_EQ(f.Server->Commands().last().Word, "camshot1");
    EXPECT_EQ(f.Server->Commands().last().Object, 15);
    EXPECT_TRUE(LogText(window).startsWith("Команда на снимок с камеры № 1 подана! Ожидайте ответа сервера..."));

    // The tickets come, the photo is fetched and shown.
    ASSERT_TRUE(f.Until([&] { return camera->Online().RecordCount() == 1; }, 2000)) << LogText(window).toStdString();
    EXPECT_TRUE(LogText(window).contains(" поставлено в очередь"));
    EXPECT_TRUE(LogText(window).contains("Фотография успешно загружена (объект: 15"));
    // Four backslashes in C++ give one literal backslash in the pattern, followed by 14 digits of
    // date and time and camera 1.
    EXPECT_TRUE(LogText(window).contains(QRegularExpression("Оперативный снимок 000-000015\\\\\\d{14}_1\\.jpg успешно загружен\\.")));
    EXPECT_EQ(window->cxGShotsOnline->model()->rowCount(), 1);
    // The photo goes into the application's data server folder, showing the window is wired to the
    // app's folders.
    EXPECT_TRUE(camera->Online().Value("ImageFileName").toString().startsWith(app.DataServerDir() + "000-000015/"));
    ASSERT_NE(window->ImagePreview->pixmap().isNull(), true);
    EXPECT_TRUE(window->LInfo->text().contains("Объект: 000-000015\nДата: "));
    EXPECT_TRUE(window->LInfo->text().endsWith("Запись: 1 из 1"));
    // A short wait lets the window paint before the screenshot.
    QTest::qWait(50);
    SaveScreenshot(window, "camera-window");

    // The archive of the selected object 15: today's photos of cameras 1 and 2
    // and the one just taken; the broken one is listed with ImageOK false.
    ASSERT_TRUE(window->ALoadArchive->isEnabled());
    QTest::mouseClick(window->BtnLoadArchive, Qt::LeftButton);
    // Up to 400 ms for three rows: the good and broken archive files of object 15 plus the photo
    // just taken, which is also today's camera 1.
    ASSERT_TRUE(f.Until([&] { return camera->Offline().RecordCount() == 3; }, 400));
    EXPECT_EQ(window->cxPCShots->currentWidget(), window->cxGShotsOffline);
    EXPECT_TRUE(LogText(window).contains("Загружено из архива успешно: 2"));
    // The count of 2 is the good archive file and the new photo; the broken one is the single
    // error.
    EXPECT_TRUE(LogText(window).contains("Ошибки загрузки (1): \nСнимок 000-000015\\" + today +
                                         "070500_2.jpg загружен из архива с ошибкой."));
    // After the load the first row is current.
    EXPECT_EQ(window->cxGShotsOffline->currentIndex().row(), 0);
    // Rows go by time: where the photo just taken falls depends on the
    // time of day.
    int brokenRow = -1;
    for (int row = 0; row < camera->Offline().RecordCount(); ++row)
        if (camera->Offline()
                .CellValue(row, camera->Offline().FieldIndex("ImageFileName"))
                .toString()
                .endsWith("070500_2.jpg"))
            brokenRow = row;
    ASSERT_GE(brokenRow, 0);
    QListView *offline = window->cxGShotsOffline;
    const QModelIndex broken = offline->model()->index(brokenRow, 0);
    QTest::mouseClick(offline->viewport(), Qt::LeftButton, {}, offline->visualRect(broken).center());
    EXPECT_EQ(offline->currentIndex().row(), brokenRow);
    EXPECT_FALSE(camera->Offline().CellValue(brokenRow, camera->Offline().FieldIndex("ImageOK")).toBool());
    // A broken row still shows a picture, the broken-picture image, so the pixmap is not null.
    EXPECT_FALSE(window->ImagePreview->pixmap().isNull()); // the broken-picture image
    EXPECT_TRUE(window->LInfo->text().endsWith(QStringLiteral("Запись: %1 из 3").arg(brokenRow + 1)));
    QTest::qWait(50);
    SaveScreenshot(window, "camera-archive");

    // A second load, keeping the window: nothing new.
    QTest::mouseClick(window->BtnLoadArchive, Qt::LeftButton);
    ASSERT_TRUE(f.Until([&] { return LogText(window).contains("Загружено из архива успешно: 0"); }, 400));
    EXPECT_EQ(camera->Offline().RecordCount(), 3);
    window->close();
}

TEST(CameraForm, StoredStateAndRequestErrors)
{
    TZemlarExpertStore store;
    // A controller with no session, so any photo request must fail for lack of a connection.
    TCameraController camera;
    TApplicationOptions options = LiveOptions(0, {12});
    {
        // The window lives only inside this scope; the store is read after it has been destroyed.
        TFormZemlarExpertCamera window(camera, [&options]() -> const TApplicationOptions & { return options; },
                                       nullptr, &store);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The default end time is the last millisecond of the day.
        EXPECT_EQ(window.cxTETimeEnd->time(), QTime(23, 59, 59, 999));
        window.cxDEDateBeg->setDate(QDate(2013, 10, 21));
        window.cxTETimeBeg->setTime(QTime(6, 0));
        // On the box, not in the empty part of a wide check box.
        for (QCheckBox *box : {window.cxCBStretch, window.CBLoadAndAppend})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // Unchecking the third camera leaves 7 of 8, reflected at once in the group title.
        window.CLBCameras->item(2)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(window.GBArchive->title(), " Архив для объектов [ 1 / 1 ] и камер [ 7 / 8 ] ");
        window.close();

        // No connection: the camera error.
        try {
            camera.RequestPhoto(1);
            ADD_FAILURE() << "no error";
        } catch (const EZemlarExpertCameraError &error) {
            EXPECT_EQ(error.Message(), "Нет подключения к серверу.\r\nУправление камерами невозможно.");
        }
    }
    QString text;
    // The date and time are stored as numbers: the time as a fraction of a day, so 06:00 is 6/24 =
    // 0.25.
    EXPECT_EQ(store.RestoreStringDef("TFormZemlarExpertCamera.cxDEDateBeg.Date", ""), "41568");
    EXPECT_EQ(store.RestoreStringDef("TFormZemlarExpertCamera.cxTETimeBeg.Time", ""), "0.25");
    // Check boxes are stored as "0" or "1"; DownloadEnabled was never touched and keeps "1".
    EXPECT_EQ(store.RestoreStringDef("TFormZemlarExpertCamera.cxCBStretch.Checked", ""), "0");
    EXPECT_EQ(store.RestoreStringDef("TFormZemlarExpertCamera.CBLoadAndAppend.Checked", ""), "0");
    EXPECT_EQ(store.RestoreStringDef("TFormZemlarExpertCamera.CBDownloadEnabled.Checked", ""), "1");
    // Checked cameras are stored as 1-based numbers joined by commas, with the unchecked 3
    // missing.
    EXPECT_EQ(store.RestoreStringDef("TFormZemlarExpertCamera.CLBCameras.CheckedComma", ""), "1,2,4,5,6,7,8");
    EXPECT_FALSE(store.RestoreStringDef("TFormZemlarExpertCamera.cxGShots.Views", "").isEmpty());
    EXPECT_FALSE(store.RestoreStringDef("TFormZemlarExpertCamera.PanelLeft.Width", "").isEmpty());

    // A new window over the same store restores every saved value at construction, before it is
    // shown.
    TFormZemlarExpertCamera again(camera, [&options]() -> const TApplicationOptions & { return options; }, nullptr,
                                  &store);
    EXPECT_EQ(again.cxDEDateBeg->date(), QDate(2013, 10, 21));
    EXPECT_EQ(again.cxTETimeBeg->time(), QTime(6, 0));
    EXPECT_FALSE(again.cxCBStretch->isChecked());
    EXPECT_FALSE(again.CBLoadAndAppend->isChecked());
    EXPECT_EQ(again.CLBCameras->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(again.CLBCameras->item(3)->checkState(), Qt::Checked);
}
