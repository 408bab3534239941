/*
 * RunEntry is driven through an application whose start-up can be made to fail and through hooks
 * that stand in for window creation and the event loop. A recorder captures every message box the
 * code would show. The tests check four things. A failed start shows a single error box and
 * creates no windows. A good run returns the loop's code. Exceptions thrown inside event-loop
 * slots reach one handler. Each window's caption is what the X server reports.
 */
#include "common/TempEnv.h"
#include "common/X11Window.h"
#include "monitor/ChangePasswordForm.h"
#include "monitor/MainForm.h"
#include "monitor/MonitorController.h"
#include "monitor/ObjectOptionsForm.h"
#include "monitor/OptionsForm.h"
#include "monitor/RelayForm.h"
#include "shell/ApplicationEx.h"
#include "shell/Application.h"
#include "shell/Errors.h"
#include "shell/MessageBox.h"
#include "shell/ProgramEntry.h"
#include "shell/TestLogForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

using namespace zemlar;

namespace {

// Start-up fails on demand when failInit is set, and each DoShutdown call is counted, so a test
// can see whether, and how often, shutdown ran.
class EntryApp : public TApplicationEx {
public:
    QString Company() const override { return "KARVEN"; }
    QString Title() const override { return "Zemlar 2011 Expert"; }
    bool failInit = false;
    int shutdowns = 0;

protected:
    void DoInit() override
    {
        // The startup box shows this class name and message after a fixed first line and a blank
        // line, as the first test expects.
        if (failInit)
            throw EApplicationExError("Приложение уже запущено.");
    }
    void DoShutdown() override { ++shutdowns; }
};

// While a recorder lives, each box request is stored and answered as if Close were pressed, so no
// modal box blocks the test. The destructor removes the hook, so boxes in later tests are not
// recorded into a dead object.
struct BoxRecorder {
    QList<TMessageBoxRequest> boxes;
    BoxRecorder()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest &r) {
            boxes << r;
            return int(mrClose);
        });
    }
    ~BoxRecorder() { SetMessageBoxHook(nullptr); }
};

} // namespace

TEST(ProgramEntry, FailingInitShowsTheStartupErrorBoxAndCreatesNoWindow)
{
    BoxRecorder recorder;
    EntryApp app;
    app.failInit = true;
    bool created = false;
    TEntryHooks hooks;
    hooks.createWindows = [&] {
        created = true;
        return std::make_unique<TProgramWindows>();
    };
    hooks.runLoop = [](TProgramWindows &) { return 0; };

    // A failed start must give a non-zero code without ever calling createWindows and without
    // leaving any top-level widget behind.
    EXPECT_NE(RunEntry(app, hooks), 0);
    EXPECT_FALSE(created);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    ASSERT_EQ(recorder.boxes.size(), 1);
    EXPECT_EQ(recorder.boxes[0].text,
              "Ошибка инициализации приложения.\r\n\r\nEApplicationExError: Приложение уже запущено.");
    EXPECT_EQ(recorder.boxes[0].kind, qmbkError);
    EXPECT_EQ(recorder.boxes[0].buttons, qmbbClose);
    // A failed start does not reach DoShutdown.
    EXPECT_EQ(app.shutdowns, 0);
}

TEST(ProgramEntry, SuccessfulRunCreatesWindowsRunsTheLoopAndShutsDownOnce)
{
    BoxRecorder recorder;
    EntryApp app;
    TEntryHooks hooks;
    hooks.createWindows = [] {
        auto windows = std::make_unique<TProgramWindows>();
        auto main = std::make_unique<QMainWindow>();
        windows->mainWindow = main.get();
        windows->owned.push_back(std::move(main));
        return windows;
    };
    // The loop returns 7 only when it receives the windows built above with a main window set, and
    // -1 otherwise, so the expected 7 proves both the hand-off and that RunEntry passes the loop's
    // code through unchanged.
    hooks.runLoop = [&](TProgramWindows &windows) { return windows.mainWindow ? 7 : -1; };
    EXPECT_EQ(RunEntry(app, hooks), 7);
    EXPECT_TRUE(recorder.boxes.isEmpty());
    // Whether or not RunEntry already shut down, the count must be exactly one after this call, so
    // Shutdown must not run DoShutdown a second time.
    app.Shutdown(); // as unit finalisation would
    EXPECT_EQ(app.shutdowns, 1);
}

TEST(ProgramEntry, ErrorsReachingTheEventLoopGoToTheOneHandler)
{
    BoxRecorder recorder;
    QObject target;
    // Both throws happen inside exec(). An ordinary error becomes an error box with "Class:
    // message". The user-cancel error becomes an information box holding only its message. The 20
    // ms timer quits after both zero-delay timers have fired.
    QTimer::singleShot(0, &target, [] { throw EWebMapError("карта"); });
    QTimer::singleShot(0, &target, [] { throw EZemlarExpertUserCancelError(); });
    QTimer::singleShot(20, &target, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    ASSERT_EQ(recorder.boxes.size(), 2);
    EXPECT_EQ(recorder.boxes[0].text, "EWebMapError: карта");
    EXPECT_EQ(recorder.boxes[0].kind, qmbkError);
    EXPECT_EQ(recorder.boxes[1].text, "Процесс прерван пользователем.");
    EXPECT_EQ(recorder.boxes[1].kind, qmbkInformation);
}

TEST(ProgramEntry, WindowTitlesAreTheCaptionsAsTheWindowSystemShowsThem)
{
    testkit::TempXdg xdg;
    BoxRecorder recorder; // boxes the main window may raise on its own
    EntryApp app;         // its title is not the main window's caption
    TEntryHooks hooks;
    hooks.createWindows = [] {
        auto windows = std::make_unique<TProgramWindows>();
        auto main = std::make_unique<TMainForm>();
        windows->mainWindow = main.get();
        windows->owned.push_back(std::move(main));
        windows->owned.push_back(std::make_unique<TfmTestLog>());
        return windows;
    };
    QList<QPair<QString, QString>> titles; // caption, title on the server
    hooks.runLoop = [&](TProgramWindows &windows) {
        // The cast holds because createWindows above stores a TMainForm as mainWindow.
        auto &mainForm = static_cast<TMainForm &>(*windows.mainWindow);
        TMonitorController &controller = mainForm.Controller();
        TAccountCommands commands(&controller.Session(), controller.Store());
        std::vector<std::unique_ptr<QWidget>> others;
        others.push_back(std::make_unique<TOptionsForm>(controller.Store()));
        others.push_back(std::make_unique<TRealayForm>(&controller.Session()));
        others.push_back(std::make_unique<TChangePasswordForm>(commands));
        others.push_back(std::make_unique<TObjectOptionsForm>());
        // No caption is passed to these boxes, so each kind shows its own default caption, as the
        // expected list records.
        for (int kind : {qmbkInformation, qmbkQuestion, qmbkWarning, qmbkError})
            others.push_back(std::make_unique<TqenUtilsMessageBoxForm>(TMessageBoxRequest{"Текст", {}, kind}));
        // This box has a 30 000 ms auto-close and a stubbed clock. After advancing 300 ms and one
        // Tick, the caption shows the time left: 30 000 − 300 = 29 700 ms, which appears as
        // "[00:00:29.700]".
        TMessageBoxRequest countdown{"Текст", "Внимание !", qmbkWarning};
        countdown.autoCloseTimeout = 30'000;
        auto countdownBox = std::make_unique<TqenUtilsMessageBoxForm>(countdown);
        qint64 now = 0;
        countdownBox->SetClock([&now] { return now; });
        now += 300;
        countdownBox->Tick();
        others.push_back(std::move(countdownBox));

        // The order is the main window, then the test log at owned[1], then the other forms in
        // push order. The expected list below follows the same order.
        QList<QWidget *> shown = {windows.mainWindow, windows.owned[1].get()};
        for (const auto &window : others)
            shown << window.get();
        for (QWidget *window : shown) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        for (QWidget *window : shown)
            titles.append({window->windowTitle(), testkit::X11WindowTitle(window)});
        return 0;
    };
    ASSERT_EQ(RunEntry(app, hooks), 0);

    // Eleven captions. Each must match twice: once as Qt reports it and once as read back from the
    // X server.
    const QStringList expected = {"Zemlar 2011 Personal", "fmTestLog", "Настройки", "Управление реле", "Смена пароля",
                                  "Параметры автомобиля", "Информация", "Вопрос", "Внимание !", "ОШИБКА",
                                  "Внимание ! [00:00:29.700]"};
    ASSERT_EQ(titles.size(), expected.size());
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(titles[i].first.toStdString(), expected[i].toStdString());
        EXPECT_EQ(titles[i].second.toStdString(), expected[i].toStdString());
    }
}
