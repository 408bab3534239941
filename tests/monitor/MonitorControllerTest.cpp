/*
 * Exercises TMonitorController end to end against a local test server, a recording map page and
 * data files written into a temporary application folder. ControllerFixture builds a controller
 * over stored options and switches the session to manual ticking. It swaps the message box for a
 * recorder and logs each change of the connected look. Tests then drive Connect, Disconnect, the
 * options dialog, the demo timer, the map calls and the history loaders by hand, checking the
 * table model, the info line, the recorded boxes and the scripts sent to the page.
 * Timing-dependent checks poll through Until rather than waiting on real timers.
 */
#include "monitor/MonitorController.h"

#include "MonitorFixture.h"
#include "common/RecordingPage.h"
#include "history/ArchiveFiles.h"
#include "link/SessionTexts.h"
#include "monitor/MonitorTexts.h"
#include "shell/Errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include <array>

namespace zemlar {
namespace {

using testkit::LiveOptions;
using testkit::TickUntil;

// Holds every argument of one message-box call, so tests can check the text, caption, kind, timing
// values and buttons of what the controller would have shown.
struct BoxCall {
    QString text, caption;
    int kind;
    bool smallForm;
    int fading, autoClose;
    TqenMessageBoxDefButton defButton;
    TqenMessageBoxButtons buttons;
};

// Each test builds its own fixture, so the options file, the server and the controller are fresh
// per test; the options are written before the controller is made so that its first load sees
// them.
struct ControllerFixture : testkit::TServerEnv {
    std::unique_ptr<TMonitorController> Controller;
    QList<BoxCall> Boxes;
    // Returned by the message-box hook for every box; mrNo by default, so any question the
    // controller asks is refused unless a test sets mrYes.
    int Answer = mrNo;
    // Every connectedLookChanged value in emission order, letting a test prove the connected look
    // was never switched on.
    QList<bool> Looks;

    explicit ControllerFixture(const QList<int> &configured = {12, 15, 20})
    {
        // The live options point at the fixture server's port and list the configured object
        // numbers, by default 12, 15 and 20.
        WriteOptions(LiveOptions(Server->Port(), configured));
        Controller = std::make_unique<TMonitorController>();
        // With the session's own timer off, nothing happens on the network until a test ticks it
        // through Until.
        Controller->Session().SetTimerDriven(false);
        Controller->Session().SetConnectTimeout(2000);
        Controller->SetMessageBox([this](const QString &text, const QString &caption, int kind, bool smallForm,
                                         int fading, int autoClose, TqenMessageBoxDefButton def,
                                         TqenMessageBoxButtons buttons) {
            // The box is recorded instead of shown, and the preset Answer comes back as the user's
            // choice.
            Boxes.append({text, caption, kind, smallForm, fading, autoClose, def, buttons});
            return Answer;
        });
        QObject::connect(Controller.get(), &TMonitorController::connectedLookChanged,
                         [this](bool on) { Looks.append(on); });
    }

    // A three-point demo day file from 26.04.2011 06:46:57, the points
    // secondsApart and latitudeStep minutes north of each other.
    void WriteDemoFile(double secondsApart, long double latitudeStep, std::array<bool, 3> ignition = {})
    {
        // TDateTime counts days, so the start is 26.04.2011 06:46:57 and each later point adds
        // secondsApart/86400 of a day.
        const TDateTime start = QDateTimeToDateTime(QDateTime(QDate(2011, 4, 26), QTime(6, 46, 57)));
        std::vector<TDataFileRecord> records;
        for (int i = 0; i < 3; ++i) {
            TDataFileRecord r;
            // With secondsApart 2 the points fall at 6:46:57, 6:46:59 and 6:47:01.
            r.DT = start + i * secondsApart / 86400;
            // Latitude is stored in minutes: 3102.2883 / 60 = 51.704805 degrees for the first
            // point, as the demo test reads back.
            r.LatitudeMinutes = 3102.2883L + i * latitudeStep;
            r.LongitudeMinutes = 2352.6L;
            // A 12-byte zeroed status, with only the ignition byte set per point from the ignition
            // array.
            r.Status = QByteArray(12, '\0');
            r.Status[4] = char(ignition[size_t(i)] ? 0x08 : 0x00); // ignition bit
            records.push_back(r);
        }
        WriteDataFile(Controller->ApplicationDataFolder() + "DATA/demo.dat", records);
    }

    // A dialog that edits the stored options and writes them, as an accepted
    // "Настройки" does.
    TMonitorController::TOptionsDialog Accepting(std::function<void(TApplicationOptions &)> edit)
    {
        // The returned dialog reads the options as currently stored, applies the test's edit and
        // saves them. Returning true marks the dialog as accepted, so RunOptions goes on to act on
        // the saved file.
        return [this, edit] {
            TApplicationOptions o = Controller->Store().GetApplicationOptions();
            edit(o);
            Controller->Store().SaveOptionsToIniFile(o, false);
            return true;
        };
    }

    TMonitorSession &Session() { return Controller->Session(); }
    // Polls the session through TickUntil until done holds, with 400 ticks as the default limit;
    // the result tells the test whether the condition was reached.
    bool Until(const std::function<bool()> &done, int maxTicks = 400) { return TickUntil(Session(), done, maxTicks); }
    bool LoggedIn()
    {
        // Logged in means both sides agree: the session reports authorisation and the server
        // counts at least one authorised connection.
        return Until([this] { return Session().IsAutorised() && Server->AuthorisedConnections() > 0; });
    }
};

TEST(MonitorController, ApplicationDataFolderAndItsSubfolders)
{
    // TempXdg redirects the data home, so the folder below is built under a temporary directory
    // rather than the user's own.
    testkit::TempXdg xdg;
    TMonitorController controller;
    const QString folder = xdg.DataHome() + "/Zemlar 2011 Personal/";
    // The folder path ends with a slash, so callers append subfolder and file names directly.
    EXPECT_EQ(GetApplicationDataFolder(), folder);
    EXPECT_EQ(controller.ApplicationDataFolder(), folder);
    // Constructing the controller alone is enough to create the MAPS and DATA subfolders.
    EXPECT_TRUE(QDir(folder + "MAPS").exists());
    EXPECT_TRUE(QDir(folder + "DATA").exists());
}

TEST(MonitorController, ConnectBuildsTheTableAndLogsIn)
{
    // Four objects are configured, but the server keeps only 12, 15 and 20 on line, so row 3
    // (object 33) must stay grey.
    ControllerFixture f({12, 15, 20, 33});
    EXPECT_TRUE(f.Controller->Connect());
    EXPECT_TRUE(f.Controller->ProgramIsStarted());
    EXPECT_TRUE(f.Controller->IsConnectedLook());
    const TObjectTableModel &model = f.Controller->Model();
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.CellText(3, ObjectNumberColumn), "33");
    // Each configured object gets a default note built from its number.
    EXPECT_EQ(model.CellText(3, ObjectNoteColumn), "Машина 33");
    ASSERT_TRUE(f.LoggedIn());
    // The server has 12, 15 and 20 on line.
    ASSERT_TRUE(f.Until([&] { return model.CellImage(2, ConnectStateColumn) == ImageGreen; }));
    EXPECT_EQ(model.CellImage(0, ConnectStateColumn), ImageGreen);
    EXPECT_EQ(model.CellImage(3, ConnectStateColumn), ImageGrey);
    // The info line lists the on-line object numbers after the connected text.
    EXPECT_EQ(f.Controller->InfoLine(), " Подключен  12 15 20");

    // A second Connect while running starts nothing new.
    EXPECT_FALSE(f.Controller->Connect());
    // Still one connection on the server, proving the refused Connect opened no second socket.
    EXPECT_EQ(f.Server->ConnectionCount(), 1);

    f.Controller->Disconnect();
    EXPECT_FALSE(f.Controller->ProgramIsStarted());
    EXPECT_FALSE(f.Controller->IsConnectedLook());
    EXPECT_FALSE(f.Session().HasConnection());
    EXPECT_EQ(f.Controller->InfoLine(), " Произведено отключение от сервера");
    // After Disconnect every row, on-line or not, goes back to the grey image.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(model.CellImage(r, ConnectStateColumn), ImageGrey);
}

TEST(MonitorController, InvalidOptionsStartNothingAndKeepTheIdleLook)
{
    ControllerFixture f;
    // The loader replaces the options file, so Connect sees invalid data regardless of what the
    // fixture wrote.
    f.Controller->SetOptionsLoader([] {
        TApplicationOptions o;
        o.DataIsValid = false;
        return o;
    });
    QSignalSpy reset(f.Controller.get(), &TMonitorController::channelProgressReset);
    EXPECT_FALSE(f.Controller->Connect());
    // The channel progress is reset even though the start is refused, so the window clears its
    // indicator either way.
    EXPECT_EQ(reset.size(), 1);
    EXPECT_FALSE(f.Controller->ProgramIsStarted());
    EXPECT_FALSE(f.Controller->IsConnectedLook());
    EXPECT_FALSE(f.Looks.contains(true));
    EXPECT_FALSE(f.Session().HasConnection());
    // No row is built when the options are rejected.
    EXPECT_EQ(f.Controller->Model().rowCount(), 0);
}

TEST(MonitorController, DemoModeShowsTheDemoObjectAndConnectsNowhere)
{
    ControllerFixture f;
    TApplicationOptions demo = LiveOptions(f.Server->Port(), {12, 15});
    demo.DemoMode = true;
    // Index 1 is valid for the stored two-object list but not for the demo list, which has one
    // row.
    demo.CurrentObjectIndex = 1;
    f.WriteOptions(demo);
    EXPECT_TRUE(f.Controller->Connect());
    EXPECT_TRUE(f.Controller->ProgramIsStarted());
    EXPECT_TRUE(f.Controller->IsConnectedLook());
    const TObjectTableModel &model = f.Controller->Model();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.CellText(0, ObjectNumberColumn), "0");
    EXPECT_EQ(model.CellText(0, ObjectNoteColumn), "Демо-объект");
    EXPECT_EQ(model.CellText(0, LastActivityTimeColumn), "");
    // The current index falls back to 0 because the demo table has only the one demo object.
    EXPECT_EQ(f.Controller->ApplicationOptions().CurrentObjectIndex, 0);
    EXPECT_FALSE(f.Session().HasConnection());
    // Pumping events for a while gives any stray connection attempt time to reach the server
    // before the count is checked.
    testkit::Pump(50);
    EXPECT_EQ(f.Server->ConnectionCount(), 0);
}

TEST(MonitorController, AcceptedOptionsWhileConnectedReconnectOnce)
{
    ControllerFixture f;
    ASSERT_TRUE(f.Controller->Connect());
    ASSERT_TRUE(f.LoggedIn());
    // Attached after login, so the spy counts only the list change caused by the dialog.
    QSignalSpy listChanged(f.Controller.get(), &TMonitorController::objectListChanged);

    int dialogs = 0;
    f.Controller->RunOptions(f.Accepting([&](TApplicationOptions &o) {
        ++dialogs;
        EXPECT_EQ(o.ObjectAmount, 3);
        o.ObjectAmount = 2;
        o.ObjectNumber[0] = 20;
        // Object 12 was current at index 0; after the edit it sits at index 1, and the controller
        // must follow it there.
        o.ObjectNumber[1] = 12; // the current object (12) moves to index 1
    }));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(listChanged.size(), 1);
    EXPECT_EQ(f.Controller->ApplicationOptions().CurrentObjectIndex, 1);
    EXPECT_EQ(f.Controller->Model().rowCount(), 2);
    EXPECT_EQ(f.Controller->Model().CellText(0, ObjectNumberColumn), "20");
    EXPECT_TRUE(f.Controller->IsConnectedLook());
    // The reconnect opens exactly one new connection (the second overall) and logs in again.
    ASSERT_TRUE(f.Until([&] { return f.Server->ConnectionCount() == 2 && f.Session().IsAutorised(); }));
    // Ten further single ticks give the session the chance to open a surplus connection; the count
    // must stay at 2.
    for (int i = 0; i < 10; ++i)
        f.Until([] { return true; }, 1);
    EXPECT_EQ(f.Server->ConnectionCount(), 2);
    // The reconnected session carries the new numbers in the dialog's order.
    EXPECT_EQ(f.Session().Settings().ObjectNumbers, (QList<int>{20, 12}));
}

TEST(MonitorController, AcceptedOptionsWhileIdleOnlyUpdateTheOptions)
{
    ControllerFixture f;
    f.Controller->RunOptions(f.Accepting([](TApplicationOptions &o) {
        o.ObjectAmount = 1;
        o.ObjectNumber[0] = 77;
    }));
    EXPECT_EQ(f.Controller->ApplicationOptions().ObjectNumber[0], 77);
    // Object 12, the current one, is removed, so the index drops back to 0.
    EXPECT_EQ(f.Controller->ApplicationOptions().CurrentObjectIndex, 0); // 12 is gone
    // Idle, the table is not rebuilt; only the options change.
    EXPECT_EQ(f.Controller->Model().rowCount(), 0);
    EXPECT_FALSE(f.Session().HasConnection());
    testkit::Pump(50);
    EXPECT_EQ(f.Server->ConnectionCount(), 0);

    // A rejected dialog changes nothing.
    f.Controller->RunOptions([] { return false; });
    EXPECT_EQ(f.Controller->ApplicationOptions().ObjectNumber[0], 77);
}

TEST(MonitorController, RecordsWrittenToTheStoreReachTheSessionWhichKeepsItsDemoObject)
{
    ControllerFixture f;
    TApplicationOptions stored = LiveOptions(f.Server->Port(), {12, 15});
    stored.DemoMode = true;
    stored.FuelConsumption[1] = 12;
    f.WriteOptions(stored);
    // Demo points are played only by explicit DemoModeTimerTimer calls in this test.
    f.Controller->SetDemoTimerDriven(false);
    ASSERT_TRUE(f.Controller->Connect());

    // A confirmed password and a fuel consumption are written while the demo runs.
    stored.Password = "confirmed1";
    stored.FuelConsumption[0] = 7;
    // The session options are updated from this write without a new Connect, yet keep the single
    // demo object instead of the stored pair.
    f.Controller->Store().SaveOptionsToIniFile(stored, true);
    // A reference, so the checks after the dialog see the controller's options as they are then.
    const TApplicationOptions &session = f.Controller->ApplicationOptions();
    EXPECT_EQ(session.Password, "confirmed1");
    EXPECT_TRUE(session.DemoMode);
    ASSERT_EQ(session.ObjectAmount, 1);
    EXPECT_EQ(session.ObjectNumber[0], 0);
    EXPECT_EQ(session.ObjectNote[0], "Демо-объект");

    // The dialog works on the stored objects; the demo object never reaches the file.
    f.Controller->RunOptions(f.Accepting([](TApplicationOptions &o) {
        // The dialog's options come from the file, so it sees both stored objects and never the
        // demo one.
        EXPECT_EQ(o.ObjectAmount, 2);
        EXPECT_EQ(o.ObjectNumber[1], 15);
    }));
    const TApplicationOptions after = f.Controller->Store().GetApplicationOptions();
    ASSERT_EQ(after.ObjectAmount, 2);
    // Both fuel values survive: 7 from the direct write and 12 from the original file.
    EXPECT_EQ(after.FuelConsumption[0], 7);
    EXPECT_EQ(after.FuelConsumption[1], 12);
    // After the accepted dialog the session shows the two stored objects.
    EXPECT_EQ(session.ObjectAmount, 2);
    EXPECT_EQ(session.FuelConsumption[1], 12);
}

TEST(MonitorController, ConnectionSettingsAreHandedOverAtShowConnectAndEveryWrite)
{
    ControllerFixture f;
    QList<TConnectionParams> handed;
    f.Controller->SetOnConnectionParams([&](const TConnectionParams &p) { handed << p; });
    // Returns a default TConnectionParams when nothing has been handed over, so a failed check
    // reports a value instead of reading an empty list.
    const auto last = [&] { return handed.isEmpty() ? TConnectionParams{} : handed.last(); };

    f.Controller->HandOverConnectionParams(); // the window is shown
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(last().ServerIP, "127.0.0.1");
    EXPECT_EQ(last().DataServerPort, f.Server->Port());
    // The test account is used as both login and password.
    EXPECT_EQ(last().Login, testkit::Account);
    EXPECT_EQ(last().Password, testkit::Account);

    // The file changed behind the window: Connect hands over what it loads.
    TApplicationOptions changed = LiveOptions(f.Server->Port(), {12});
    // A port only in the file proves Connect hands over freshly loaded options rather than the
    // ones already held.
    changed.ArchivesServerPort = 2200;
    f.WriteOptions(changed);
    handed.clear();
    ASSERT_TRUE(f.Controller->Connect());
    ASSERT_FALSE(handed.isEmpty());
    EXPECT_EQ(last().ArchivesServerPort, 2200);

    // Options written through the store.
    handed.clear();
    f.Controller->RunOptions(f.Accepting([](TApplicationOptions &o) { o.Login = "other"; }));
    ASSERT_FALSE(handed.isEmpty());
    // The first hand-over after the dialog already carries the edited login.
    EXPECT_EQ(handed.first().Login, "other");
}

TEST(MonitorController, StatusesAndTimeOnlyRecordsReachTheTable)
{
    ControllerFixture f;
    ASSERT_TRUE(f.Controller->Connect());
    ASSERT_TRUE(f.LoggedIn());
    QStringList lines;
    QObject::connect(f.Controller.get(), &TMonitorController::infoLineChanged, [&](const QString &t) { lines << t; });

    TObjectDataBuild build;
    build.DeviceTime = QDateTimeToDateTime(QDateTime(QDate(2011, 4, 26), QTime(10, 20, 30)));
    build.Points = {TGeoCoords{55.75L, 37.62L}};
    // Short layout: relay 1 (byte 1 bit 4), relay 3 (byte 0 bit 2), ExOut2 and ignition (byte 4 bits 2, 3).
    build.DeviceStatus = QByteArray("\x04\x10\x00\x00\x0C\x00\x10\x03\xFF\x00\x00\x00", 12);
    // The server reports one delivery of the record, for object 15, which sits in row 1.
    ASSERT_EQ(f.Server->SendObjectData(15, build), 1);
    const TObjectTableModel &model = f.Controller->Model();
    // The voltage cell is filled last in the wait condition, so once it has text the row's other
    // cells are set too.
    ASSERT_TRUE(f.Until([&] { return !model.CellText(1, BoardVoltageColumn).isEmpty(); }));
    EXPECT_EQ(model.CellImage(1, ExtraOut2Column), ImageGreen);
    EXPECT_EQ(model.CellImage(1, EngineRunsColumn), ImageGreen);
    EXPECT_EQ(model.CellImage(1, KungTrailerColumn), ImageRed);
    EXPECT_EQ(model.CellImage(1, ExtraOut1Column), ImageRed);
    EXPECT_EQ(model.CellImage(1, Relay1Column), ImageGreen);
    EXPECT_EQ(model.CellImage(1, Realy2Column), ImageGrey);
    EXPECT_EQ(model.CellImage(1, Reala3Column), ImageGreen);
    EXPECT_EQ(model.CellText(1, BoardVoltageColumn), "22.09");
    // The relay status mirrors the relay columns: relays 1 and 3 on, relay 2 off; object 12 at row
    // 0 has received nothing, so all three are off.
    EXPECT_EQ(f.Controller->GetRelayStatus(1), (TRelayStatus{true, false, true}));
    EXPECT_EQ(f.Controller->GetRelayStatus(0), (TRelayStatus{false, false, false}));
    EXPECT_TRUE(f.Controller->ApplicationOptions().LastObjectStatus[1].DataIsValid);
    // The decoded status is also kept in the options, marked valid.
    EXPECT_EQ(f.Controller->ApplicationOptions().LastObjectStatus[1].ExOut2, 1);

    // A position sets the status line for any object.
    EXPECT_TRUE(lines.join('\n').contains(" Получены данные по объекту 15  : "));

    // A record without position for the current object (12) sets the line; for another it does not.
    lines.clear();
    TObjectDataBuild timeOnly = build;
    timeOnly.Points.clear();
    ASSERT_EQ(f.Server->SendObjectData(20, timeOnly), 1);
    // A record without points shows "----" for latitude; object 20 is not current, so the info
    // line stays unchanged.
    ASSERT_TRUE(f.Until([&] { return model.CellText(2, LatitudeColumn) == "----"; }));
    EXPECT_FALSE(lines.join('\n').contains("Получены данные"));
    ASSERT_EQ(f.Server->SendObjectData(12, timeOnly), 1);
    ASSERT_TRUE(f.Until([&] { return model.CellText(0, LatitudeColumn) == "----"; }));
    // For the current object 12 the line gives the device time and says coordinates are missing.
    EXPECT_EQ(f.Controller->InfoLine(), "Получены данные по объекту 12  : 10:20:30 Координаты отсутствуют.");
    EXPECT_EQ(model.CellText(0, LastActivityDateColumn), "26.04.2011");

    // Unknown numbers are ignored.
    f.Controller->ShowObjectStatus(999, f.Controller->ApplicationOptions().LastObjectStatus[1]);
    f.Controller->ShowObjectTime(999, build.DeviceTime);
    // An out-of-range index yields an all-off status.
    EXPECT_EQ(f.Controller->GetRelayStatus(-1), (TRelayStatus{}));
}

TEST(MonitorController, ReconnectQuestionAndAuthorisationBox)
{
    ControllerFixture f;
    f.Answer = mrNo;
    // AskReconnect returns true only when the box answers mrYes.
    EXPECT_FALSE(f.Controller->AskReconnect());
    f.Answer = mrYes;
    EXPECT_TRUE(f.Controller->AskReconnect());
    ASSERT_EQ(f.Boxes.size(), 2);
    const BoxCall &ask = f.Boxes[0];
    EXPECT_EQ(ask.text, "Отсутствует связь с сервером!\r\nПроизвести попытку повторного подключения?\r\n\r\n"
                        "Автоматическая попытка подключения будет произведена по истечении отсчета (см. заголовок).");
    EXPECT_EQ(ask.caption, "Внимание !");
    EXPECT_EQ(ask.kind, qmbkWarning);
    EXPECT_FALSE(ask.smallForm);
    // The question fades in and closes itself after the auto-close delay, matching the countdown
    // the text mentions.
    EXPECT_EQ(ask.fading, 3000);
    EXPECT_EQ(ask.autoClose, 30000);
    EXPECT_EQ(ask.defButton, qmbdbButton1);
    EXPECT_EQ(ask.buttons, qmbbYesNo);

    f.Boxes.clear();
    // The server now fails the login proof, so the next Connect reaches the authorisation error.
    f.Server->SetFaults(standin::TFault::WrongProof);
    ASSERT_TRUE(f.Controller->Connect());
    ASSERT_TRUE(f.Until([&] { return !f.Boxes.isEmpty(); }));
    EXPECT_EQ(f.Boxes[0].text, "Ошибка авторизации");
    EXPECT_EQ(f.Boxes[0].caption, "Ошибка!");
    EXPECT_EQ(f.Boxes[0].kind, qmbkError);
    EXPECT_EQ(f.Boxes[0].buttons, qmbbOK);
    // A failed authorisation undoes the start: the program counts as stopped and the idle look
    // returns.
    EXPECT_FALSE(f.Controller->ProgramIsStarted());
    EXPECT_FALSE(f.Controller->IsConnectedLook());
    EXPECT_EQ(f.Controller->InfoLine(), texts::InfoAuthError);
}

TEST(MonitorController, ApplicationErrorsAreShownByKind)
{
    struct Case {
        std::function<void()> raise;
        bool information;
        QString text;
    };
    // Each case throws one exception type; the expected column states whether it is shown as
    // information and with which text.
    const std::vector<Case> cases = {
        {[] { throw EZemlarExpertUserCancelError(); }, true, "Процесс прерван пользователем."},
        {[] { throw EFileDownloadError("Загрузка: процесс ПРЕРВАН пользователем."); }, true,
         "Процесс прерван пользователем."},
        {[] { throw EZemlarExpertDataFilesNotFoundError("x"); }, true, "Файлы данных за указанный период не найдены."},
        {[] { throw EZemlarExpertPictureFilesNotFoundError("y"); }, true,
         "Файлы снимков за указанный период не найдены."},
        {[] { throw EWebMapError("Нет карты"); }, false, "EWebMapError:\rНет карты"},
        {[] { throw std::runtime_error("boom"); }, false, "Exception:\rboom"},
    };
    for (const Case &c : cases) {
        try {
            c.raise();
            // Reached only if raise does not throw, which fails the case.
            FAIL();
        } catch (const std::exception &e) {
            const TApplicationErrorDisplay d = DescribeApplicationError(e);
            EXPECT_EQ(d.IsInformation, c.information) << c.text.toStdString();
            EXPECT_EQ(d.Text, c.text);
        }
    }
}

} // namespace
} // namespace zemlar

namespace zemlar {
namespace {

TEST(MonitorController, DemoModePlaysTheDemoTrackIntoTheDemoRowAndStopsAtItsEnd)
{
    ControllerFixture f;
    TApplicationOptions demo = LiveOptions(f.Server->Port(), {12, 15});
    demo.DemoMode = true;
    f.WriteOptions(demo);

    // Points 2 s apart and 1 minute of latitude apart; ignition is off for the first point and on
    // for the other two.
    f.WriteDemoFile(2, 1, {false, true, true});

    f.Controller->SetDemoTimerDriven(false);
    ASSERT_TRUE(f.Controller->Connect());
    // Demo mode opens no server connection at all.
    EXPECT_FALSE(f.Session().HasConnection()); // no server in demo mode
    // All three points of demo.dat are loaded at Connect.
    ASSERT_EQ(f.Controller->DemoPointAmount(), 3);
    TObjectTableModel &model = f.Controller->Model();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.CellText(0, ObjectNoteColumn), "Демо-объект");

    // Each call plays the next point into row 0.
    f.Controller->DemoModeTimerTimer();
    EXPECT_EQ(model.CellText(0, LastActivityTimeColumn), "6:46:57");
    EXPECT_EQ(model.CellText(0, LastActivityDateColumn), "26.04.2011");
    EXPECT_EQ(model.CellText(0, LatitudeColumn), "51.704805");
    // Ignition is off at the first point and on at the second, and the engine image changes with
    // it.
    EXPECT_EQ(model.CellImage(0, EngineRunsColumn), 0);
    f.Controller->DemoModeTimerTimer();
    EXPECT_EQ(model.CellText(0, LastActivityTimeColumn), "6:46:59");
    EXPECT_EQ(model.CellImage(0, EngineRunsColumn), 2);
    EXPECT_TRUE(f.Boxes.isEmpty());
    EXPECT_TRUE(f.Controller->ProgramIsStarted());

    // Playing the last point stops the demo, returns the idle look and shows the one information
    // box.
    f.Controller->DemoModeTimerTimer(); // the last point ends the demo
    EXPECT_FALSE(f.Controller->ProgramIsStarted());
    EXPECT_FALSE(f.Controller->IsConnectedLook());
    ASSERT_EQ(f.Boxes.size(), 1);
    EXPECT_EQ(f.Boxes[0].text, "Воспроизведение Демо-трека завершено\r\n"
                               "Для повторного воспроизведения нажмите кнопку \"Подключиться\"");
    EXPECT_EQ(f.Boxes[0].caption, "Демо-режим");
    EXPECT_EQ(f.Boxes[0].kind, int(qmbkInformation));
}

TEST(MonitorController, DemoWithoutItsFileReportsTheError)
{
    ControllerFixture f;
    TApplicationOptions demo = LiveOptions(f.Server->Port(), {12});
    demo.DemoMode = true;
    f.WriteOptions(demo);
    // With demo.dat removed, Connect still returns true but reports the read failure in a box.
    QFile::remove(f.Controller->ApplicationDataFolder() + "DATA/demo.dat");
    f.Controller->SetDemoTimerDriven(false);
    EXPECT_TRUE(f.Controller->Connect());
    ASSERT_EQ(f.Boxes.size(), 1);
    EXPECT_TRUE(f.Boxes[0].text.startsWith("EZemlarExpertDataFileError: "));
    EXPECT_EQ(f.Controller->DemoPointAmount(), 0);
    // Zero points loaded means the demo timer is not started.
    EXPECT_FALSE(f.Controller->DemoRunning());
}

TEST(MonitorController, MapFollowsTheStartTheDemoTheMapButtonsAndTheOptions)
{
    ControllerFixture f;
    TApplicationOptions demo = LiveOptions(f.Server->Port(), {12, 15});
    demo.DemoMode = true;
    f.WriteOptions(demo);
    // Points 10 s apart, 0.1 minute of latitude apart, ignition off throughout.
    f.WriteDemoFile(10, 0.1L);

    testkit::TRecordingPage page;
    // The controller's scripts go to the recording page, which keeps each call and counts the
    // scripts that carried them.
    f.Controller->JavaScripts().Init(1, &page);
    f.Controller->SetWebServerPort(34567);
    QStringList urls;
    QList<std::pair<QList<int>, bool>> drawn;
    // The first callback receives each page URL to load; the second receives the object numbers
    // whose pictures to draw, with a flag for drawing them all anew.
    f.Controller->SetMapHost({[&](const QString &url) { urls << url; },
                              [&](const QList<int> &numbers, bool all) { drawn.append({numbers, all}); }});
    QSignalSpy shownMap(f.Controller.get(), &TMonitorController::mapIndexChanged);
    QSignalSpy shownType(f.Controller.get(), &TMonitorController::mapTypeShown);
    f.Controller->SetDemoTimerDriven(false);
    ASSERT_TRUE(f.Controller->Connect());

    // Start: pictures of the demo object 0, the stored map page, its objects.
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(drawn[0].first, QList<int>{0});
    // At start the pictures are drawn anew, plain and numbered.
    EXPECT_TRUE(drawn[0].second); // plain and numbered, anew
    // Stored map index 0 selects the first page, served on the configured web-server port.
    EXPECT_EQ(urls, QStringList{"http://127.0.0.1:34567/Map_Google.html"});
    ASSERT_EQ(shownMap.size(), 1);
    EXPECT_EQ(shownMap[0][0].toInt(), 0);
    ASSERT_EQ(shownType.size(), 1);
    EXPECT_EQ(shownType[0][0].toInt(), 1);
    // All of the start-up calls reach the page in a single script.
    EXPECT_EQ(page.Scripts, 1); // the page's set-up goes over as one script
    const QStringList startCalls = page.Calls;
    ASSERT_GE(startCalls.size(), 4);
    EXPECT_EQ(startCalls[0], "Init(0,0)");
    EXPECT_TRUE(page.Starting("CreateCarTrack(0,").size() == 1);
    EXPECT_EQ(page.Starting("map_settype(").size(), 1);

    // Demo points move the focused marker of object 0 and grow track 0.
    f.Controller->DemoModeTimerTimer();
    f.Controller->DemoModeTimerTimer();
    // One script at start plus one per played point.
    EXPECT_EQ(page.Scripts, 3); // one per point
    EXPECT_EQ(page.Starting("MoveFocusedCarMarker(0,").size(), 2);
    EXPECT_EQ(page.Starting("AddPointToTrackBuffer(0,").size(), 2);
    EXPECT_TRUE(f.Controller->InfoLine().startsWith(" Получены данные по объекту 0  : "));
    EXPECT_TRUE(f.Controller->InfoLine().contains(" Движение 0  объект,  "));

    // "Yandex": stored, the other page, the map type sent again.
    page.Calls.clear();
    f.Controller->LoadMaps(1);
    EXPECT_EQ(urls.last(), "http://127.0.0.1:34567/Map_Yandex.html");
    // The choice of page is written to the stored options, not only shown.
    EXPECT_EQ(f.Controller->Store().GetApplicationOptions().MapIndex, 1);
    // Loading the other page repeats the set-up and sends the map type again, since a new page
    // starts without them.
    EXPECT_EQ(page.Starting("Init(0,0)").size(), 1);
    EXPECT_EQ(page.Starting("map_settype(").size(), 1);
    f.Controller->SelectMapType(4);
    // Map type 4 is sent by name and stored as the web map type.
    EXPECT_EQ(page.Calls.last(), "map_settype('wmtOSM')");
    EXPECT_EQ(f.Controller->Store().ReadWebMapType(), 4);

    // "Стереть" restarts the track: the next point carries no speed.
    page.Calls.clear();
    f.Controller->ClearTrack();
    EXPECT_EQ(page.Starting("ClearTrack(0)").size(), 1);
    // The point after ClearTrack has no previous point in the track, so no speed is given and the
    // marker text says neither moving nor parked.
    f.Controller->DemoModeTimerTimer(); // the last point ends the demo
    const QStringList infos = page.Starting("SetInfoTextFocusedCarMarker(0,");
    ASSERT_EQ(infos.size(), 1);
    EXPECT_FALSE(infos[0].contains("Движение"));
    EXPECT_FALSE(infos[0].contains("Стоянка"));

    // Accepted options draw only the missing pictures of the new list.
    f.Controller->RunOptions(f.Accepting([](TApplicationOptions &o) { o.DemoMode = false; }));
    ASSERT_EQ(drawn.size(), 2);
    // Only missing pictures are drawn for the new list, flagged as not all anew.
    EXPECT_FALSE(drawn[1].second); // missing numbered ones only
}

// Day file of an object: drives of driveSeconds at 36 km/h, with a stop
// of parkSeconds between each two, one point a second from 26.04.2011 8:00.
QString WriteHistoryDay(const QString &applicationDataFolder, int objectNumber, int drives, int driveSeconds,
                        int parkSeconds)
{
    // The name uses a backslash separator, for example "15\20110426.dat", and is resolved into the
    // data folder by HistoryLocalFileName.
    const QString name = QStringLiteral("%1\\20110426.dat").arg(objectNumber);
    const TDateTime start = QDateTimeToDateTime(QDateTime(QDate(2011, 4, 26), QTime(8, 0)));
    std::vector<TDataFileRecord> records;
    // 51.7 degrees expressed in minutes, since records store latitude in minutes.
    long double latitude = 51.7L * 60;
    int second = 0;
    const auto point = [&] {
        // Time in days from 8:00, latitude, longitude 39.2 degrees in minutes, and a zeroed
        // status.
        records.push_back({start + second / 86400.0, latitude, 39.2L * 60, QByteArray(12, '\0')});
    };
    // Every drive and parking point is added after this opening point.
    point();
    for (int d = 0; d < drives; ++d) {
        // Each driving step moves 10/1855 minutes of latitude north, about 10 m a second, the 36
        // km/h of the comment above.
        for (int i = 0; i < driveSeconds; ++i, ++second, latitude += 10 / 1855.0L)
            point();
        // Parking points keep the position and are added only between drives, never after the last
        // one.
        if (d + 1 < drives)
            for (int i = 0; i < parkSeconds; ++i, ++second)
                point();
    }
    // The object's own subfolder under DATA must exist before the day file can be written into it.
    QDir().mkpath(applicationDataFolder + QStringLiteral("DATA/%1").arg(objectNumber));
    WriteDataFile(HistoryLocalFileName(applicationDataFolder, name), records);
    return name;
}

// Builds a valid request for one day file of the object at objectIndex.
TLoadHistoryOptions HistoryRequest(int objectIndex, const QString &file)
{
    TLoadHistoryOptions request;
    request.DataIsValid = true;
    request.ObjectIndex = objectIndex;
    request.HistoryFileList = {file};
    request.HistoryFileAmount = 1;
    return request;
}

TEST(MonitorController, LoadTrackBuildsTheRequestedHistoryAndShowsItOrSaysWhyNot)
{
    ControllerFixture f({12, 15, 20});
    testkit::TRecordingPage page;
    f.Controller->JavaScripts().Init(1, &page);
    const QString folder = f.Controller->ApplicationDataFolder();
    QList<int> asked;
    TLoadHistoryOptions result;
    // The loader is asked with the current object index and answers with whatever result holds at
    // the time.
    f.Controller->SetHistoryRequest([&](int objectIndex) {
        asked << objectIndex;
        return result;
    });
    QSignalSpy shown(f.Controller.get(), &TMonitorController::currentObjectShown);

    // The loader failed or was closed: nothing to say.
    f.Controller->LoadTrackButtonClick();
    EXPECT_EQ(asked, QList<int>{0});
    EXPECT_TRUE(f.Boxes.isEmpty());
    EXPECT_TRUE(page.Calls.isEmpty());

    // Files without points.
    result = HistoryRequest(0, WriteHistoryDay(folder, 12, 0, 0, 0));
    // Truncating to zero bytes leaves the file with no records, although WriteHistoryDay wrote its
    // opening point.
    QFile::resize(HistoryLocalFileName(folder, result.HistoryFileList[0]), 0);
    f.Controller->LoadTrackButtonClick();
    ASSERT_EQ(f.Boxes.size(), 1);
    EXPECT_EQ(f.Boxes[0].text, "Отсутствуют точки для отображения за указанный период!");
    EXPECT_EQ(f.Boxes[0].caption, "Внимание!");
    EXPECT_EQ(f.Boxes[0].kind, int(qmbkInformation));
    EXPECT_TRUE(page.Calls.isEmpty());

    // Two drives with a parking of 3 min of object 15, chosen in the loader:
    // it becomes the current object, its history goes over in a few scripts.
    result = HistoryRequest(1, WriteHistoryDay(folder, 15, 2, 300, 180));
    f.Controller->LoadTrackButtonClick();
    EXPECT_EQ(f.Boxes.size(), 1);
    // The request picked index 1, so object 15 becomes current even though the loader was asked
    // with 0.
    EXPECT_EQ(f.Controller->CurrentObjectIndex(), 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0][0].toInt(), 1);
    const TTrackInfo &info = f.Controller->TrackInfo();
    ASSERT_EQ(info.SegmentAmount, 3);
    EXPECT_EQ(info.SegmentType[1], ParkingSegment);
    // Each drive contributes 301 points: its 300 driving steps plus the point it starts from.
    EXPECT_EQ(page.Starting("AddPointToTrackBuffer(0,").size(), 2 * 301);
    ASSERT_EQ(page.Starting("CreateParkingMarker(").size(), 1);
    // The parking marker is created on the object at index 1.
    EXPECT_TRUE(page.Starting("CreateParkingMarker(").first().startsWith("CreateParkingMarker(1,"));
    EXPECT_TRUE(page.Starting("CreateParkingMarker(").first().contains("' Стоянка 3 мин.'"));
    // The history is too long for one script, and the bound below shows the calls are split into
    // batches of MaxBatchCalls.
    EXPECT_GT(page.Calls.size(), TJavaScripts::MaxBatchCalls); // more than one script's worth
    EXPECT_LE(page.Scripts, page.Calls.size() / TJavaScripts::MaxBatchCalls + 1);
    // The marker's texts once per drive, at its end (those in between
    // would be overwritten unseen).
    const QStringList infos = page.Starting("SetInfoTextFocusedCarMarker(1,");
    ASSERT_EQ(infos.size(), 2);
    EXPECT_EQ(page.Starting("SetTitleFocusedCarMarker(1,").size(), 2);
    // The last marker text carries the time of the object's last activity, the end of the history.
    EXPECT_TRUE(infos.last().contains(DateTimeText(f.Controller->ApplicationOptions().LastActivity[1].DT)))
        << infos.last().toStdString();
    EXPECT_EQ(f.Controller->InfoLine(), " Данные загружены.");
    // Every click asked with the current index, 0, at the time of asking, before the third one
    // switched it.
    EXPECT_EQ(asked, (QList<int>{0, 0, 0}));
    // The switch to object 15 is stored, not only shown.
    EXPECT_EQ(f.Controller->Store().GetApplicationOptions().CurrentObjectIndex, 1);
}

TEST(MonitorController, LoadTrackSaysWhenTheSegmentsRunOutAndInDemoModeThatItIsNotThere)
{
    ControllerFixture f({12});
    testkit::TRecordingPage page;
    f.Controller->JavaScripts().Init(1, &page);
    // More moves and stops of 30 s each than there are segments.
    const TLoadHistoryOptions many = HistoryRequest(
        0, WriteHistoryDay(f.Controller->ApplicationDataFolder(), 12, TTrackInfo::MaxSegmentAmount / 2 + 10, 30, 30));
    int asked = 0;
    f.Controller->SetHistoryRequest([&](int) {
        ++asked;
        return many;
    });
    f.Controller->LoadTrackButtonClick();
    ASSERT_EQ(f.Boxes.size(), 1);
    EXPECT_EQ(f.Boxes[0].text, "Достигнут максимальный объем количества сегментов!");
    EXPECT_EQ(f.Boxes[0].caption, "Ошибка!");
    EXPECT_EQ(f.Boxes[0].kind, int(qmbkWarning));
    // The track is still shown, thinned.
    EXPECT_EQ(f.Controller->InfoLine(), " Данные загружены.");
    // The overflowing track is still drawn, thinned, with no more than 10000 points.
    EXPECT_LE(page.Starting("AddPointToTrackBuffer(0,").size(), 10000);

    TApplicationOptions demo = LiveOptions(f.Server->Port(), {12});
    demo.DemoMode = true;
    f.WriteOptions(demo);
    // A second controller, built after the demo options were written, so it starts in demo mode.
    TMonitorController inDemo;
    inDemo.SetHistoryRequest([&](int) {
        ++asked;
        return many;
    });
    QList<BoxCall> boxes;
    inDemo.SetMessageBox([&](const QString &text, const QString &caption, int kind, bool smallForm, int fading,
                             int autoClose, TqenMessageBoxDefButton def, TqenMessageBoxButtons buttons) {
        boxes.append({text, caption, kind, smallForm, fading, autoClose, def, buttons});
        return int(mrOk);
    });
    inDemo.LoadTrackButtonClick();
    // Still 1 from the first click: in demo mode the loader is not asked at all.
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "В демонстрационном режиме функция загрузки трека с сервера недоступна!");
    EXPECT_EQ(boxes[0].caption, "Внимание!");
    EXPECT_EQ(boxes[0].kind, int(qmbkInformation));
}

// The automatic load at Connect: asked for the current object once the map
// page has its set-up and before the session starts; a track it produced is
// shown, anything else shows nothing, and a build that fails goes to the
// error handler while the start goes on.
TEST(MonitorController, AutomaticLoadAtConnectShowsItsTrackBeforeTheSessionStarts)
{
    ControllerFixture f({12, 15, 20});
    testkit::TRecordingPage page;
    f.Controller->JavaScripts().Init(1, &page);
    const QString folder = f.Controller->ApplicationDataFolder();
    struct Ask {
        int objectIndex, callsBefore, connections;
    };
    QList<Ask> asked;
    TLoadHistoryOptions result;
    // Records, for each automatic request, the object index, how many page calls came before it
    // and how many server connections existed then.
    f.Controller->SetAutomaticHistoryRequest([&](int objectIndex) {
        asked.append({objectIndex, int(page.Calls.size()), f.Server->ConnectionCount()});
        return result;
    });
    QStringList errors;
    // Exceptions from a failing build reach this handler instead of a box.
    f.Controller->SetErrorHandler([&](const std::exception &error) { errors << DescribeException(error); });

    // Each run disconnects first so Connect starts afresh, then checks the request was made once,
    // for object 0, after the page's set-up had begun with Init.
    const auto connect = [&](const TLoadHistoryOptions &answer) {
        result = answer;
        asked.clear();
        page.Calls.clear();
        f.Controller->Disconnect();
        ASSERT_TRUE(f.Controller->Connect());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].objectIndex, 0);
        EXPECT_GT(asked[0].callsBefore, 0); // the page's set-up came first
        EXPECT_TRUE(page.Calls.value(0).startsWith("Init(")) << page.Calls.value(0).toStdString();
    };

    // Two drives of object 12 with a parking of 3 min between them.
    connect(HistoryRequest(0, WriteHistoryDay(folder, 12, 2, 300, 180)));
    // Zero connections when asked: the history is requested before the session opens.
    EXPECT_EQ(asked[0].connections, 0);
    // Both drives are drawn, 301 points each, before the session logs in.
    EXPECT_EQ(page.Starting("AddPointToTrackBuffer(0,").size(), 2 * 301);
    ASSERT_EQ(page.Starting("CreateParkingMarker(").size(), 1);
    EXPECT_TRUE(page.Starting("CreateParkingMarker(").first().contains("' Стоянка 3 мин.'"));
    EXPECT_EQ(f.Controller->TrackInfo().SegmentAmount, 3);
    ASSERT_TRUE(f.LoggedIn()); // and then the session
    EXPECT_TRUE(f.Boxes.isEmpty());
    EXPECT_TRUE(errors.isEmpty());

    // Switched off, closed or failed: nothing drawn, nothing said.
    connect(TLoadHistoryOptions());
    EXPECT_TRUE(page.Starting("AddPointToTrackBuffer(").isEmpty());
    // Files without a point: no box either (the user asked for nothing).
    TLoadHistoryOptions empty = HistoryRequest(0, WriteHistoryDay(folder, 12, 0, 0, 0));
    // Truncated to no records; unlike the button, the automatic load keeps quiet about an empty
    // history.
    QFile::resize(HistoryLocalFileName(folder, empty.HistoryFileList[0]), 0);
    connect(empty);
    EXPECT_TRUE(page.Starting("AddPointToTrackBuffer(").isEmpty());
    EXPECT_TRUE(f.Boxes.isEmpty());
    EXPECT_TRUE(errors.isEmpty());

    // A name outside the data folder fails the build: reported, and the
    // session still starts.
    const int connections = f.Server->ConnectionCount();
    // The relative name climbs out of the data folder, which the build refuses with an error.
    connect(HistoryRequest(0, "..\\12\\20110426.dat"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("Недопустимое имя файла данных")) << errors[0].toStdString();
    EXPECT_TRUE(page.Starting("AddPointToTrackBuffer(").isEmpty());
    EXPECT_TRUE(f.Controller->ProgramIsStarted());
    EXPECT_TRUE(f.Until([&] { return f.Server->ConnectionCount() > connections; }));
}

// The automatic load on a change of the current object: the old object's
// track and parkings go first, then the new one's history is drawn, and
// its focused marker comes last, at the last point of that history.
TEST(MonitorController, AutomaticLoadOnACurrentObjectChangeDrawsBeforeTheFocusedMarker)
{
    ControllerFixture f({12, 15, 20});
    testkit::TRecordingPage page;
    f.Controller->JavaScripts().Init(1, &page);
    const QString folder = f.Controller->ApplicationDataFolder();
    QList<int> asked;
    int callsBefore = -1;
    TLoadHistoryOptions result;
    // Asked at Connect for object 0 and again on each change; callsBefore shows how many page
    // calls preceded the latest request.
    f.Controller->SetAutomaticHistoryRequest([&](int objectIndex) {
        asked << objectIndex;
        callsBefore = int(page.Calls.size());
        return result;
    });
    ASSERT_TRUE(f.Controller->Connect());
    ASSERT_TRUE(f.LoggedIn());

    result = HistoryRequest(1, WriteHistoryDay(folder, 15, 2, 300, 180));
    page.Calls.clear();
    f.Controller->ChangeCurrentObject(1);
    EXPECT_EQ(asked, (QList<int>{0, 1}));
    EXPECT_EQ(f.Controller->CurrentObjectIndex(), 1);
    EXPECT_EQ(f.Controller->Store().GetApplicationOptions().CurrentObjectIndex, 1);
    // The old object's parkings and track are cleared before the new history is requested.
    ASSERT_GE(callsBefore, 2);
    EXPECT_EQ(page.Calls.mid(0, 2), (QStringList{"ClearParkingMarker()", "ClearTrack(0)"}));
    EXPECT_EQ(page.Starting("AddPointToTrackBuffer(0,").size(), 2 * 301);
    EXPECT_EQ(page.Starting("CreateParkingMarker(1,").size(), 1);
    // Searches the recorded calls from the end and returns the index of the last one with the
    // prefix, or -1 if there is none.
    const auto lastIndex = [&](const QString &prefix) {
        for (qsizetype i = page.Calls.size() - 1; i >= 0; --i)
            if (page.Calls[i].startsWith(prefix))
                return int(i);
        return -1;
    };
    const int lastPoint = lastIndex("AddPointToTrackBuffer(0,");
    const int focused = lastIndex("MoveFocusedCarMarker(1,");
    ASSERT_GE(lastPoint, callsBefore);
    // The focused marker is moved only after the whole history has been drawn.
    ASSERT_GT(focused, lastPoint);
    const TCoordStamp &last = f.Controller->ApplicationOptions().LastActivity[1];
    // Both the marker and the last track point sit at the object's last recorded activity.
    EXPECT_TRUE(page.Calls[focused].contains(TJavaScripts::CoordsText(last.GeoCoords)))
        << page.Calls[focused].toStdString();
    EXPECT_TRUE(page.Calls[lastPoint].contains(TJavaScripts::CoordsText(last.GeoCoords)))
        << page.Calls[lastPoint].toStdString();
    // The history runs almost 600 driving steps of about 10 m north from 51.7, past 51.75.
    EXPECT_GT(double(last.GeoCoords.Latitude), 51.75); // the end of the history, 6 km north
    // The marker is made visible after the last track point as well.
    EXPECT_GT(lastIndex("SetVisibleFocusedCarMarker(1,true)"), lastPoint);

    // Nothing loaded: the change alone.
    result = TLoadHistoryOptions();
    page.Calls.clear();
    f.Controller->ChangeCurrentObject(2);
    EXPECT_EQ(asked.last(), 2);
    EXPECT_TRUE(page.Starting("AddPointToTrackBuffer(").isEmpty());
    EXPECT_EQ(f.Controller->CurrentObjectIndex(), 2);
    EXPECT_TRUE(f.Boxes.isEmpty());
}

} // namespace
} // namespace zemlar
