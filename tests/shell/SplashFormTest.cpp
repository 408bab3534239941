/*
 * RunWithSplash shows a modal splash over an owner window and runs a callback on the GUI thread.
 * Between steps the callback reports progress and calls ProcessMessages, which lets queued events
 * run, including the test's driver timer. It then checks Cancelled. The result comes back as a
 * bool, with any exception's class and message as text. The tests check the splash's look, that
 * only Cancel ends a long run while closes and a second click are ignored, and the error texts for
 * a missing form class or callback.
 */
#include "common/Screenshots.h"
#include "common/X11Window.h"
#include "shell/Errors.h"
#include "shell/SplashForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace zemlar;

namespace {

// A window whose button runs a long operation under the splash, as the
// player's route building does.
class TOwnerForm : public TFormZemlarExpert {
public:
    explicit TOwnerForm(int steps) : TFormZemlarExpert(nullptr, nullptr), FSteps(steps)
    {
        resize(300, 200);
        BtnStart = new QPushButton("Построить", this);
        BtnStart->setGeometry(20, 20, 120, 30);
        connect(BtnStart, &QPushButton::clicked, this, [this] { Run(); });
    }

    void Run()
    {
        // Run is entered only through the button, so starts above 1 would mean the modal splash
        // let a second click through.
        ++starts;
        result = RunWithSplash(SplashFormClass<TFormZemlarExpertBuildRouteSplash>(), this, error,
                               [this](TFormZemlarExpertSplash &splash) {
                                   for (int i = 0; i < FSteps; ++i) {
                                       ++steps;
                                       splash.SetComment(QString("Шаг %1").arg(i));
                                       splash.SetProgress(0, FSteps, i);
                                       QThread::msleep(2);
                                       // Events, including cancel clicks, are handled only here.
                                       // Cancelled is checked right after, so the step in which
                                       // Cancel was clicked is the last one. With a 2 ms sleep per
                                       // step, 5000 steps take at least 10 s.
                                       splash.ProcessMessages();
                                       if (splash.Cancelled())
                                           throw EZemlarExpertUserCancelError();
                                   }
                               });
    }

    // A click at the button through the window system, as the user's.
    void ClickStart()
    {
        // The click point is the button's centre in window coordinates, so it is hit-tested like a
        // real click.
        QTest::mouseClick(windowHandle(), Qt::LeftButton, Qt::NoModifier, BtnStart->geometry().center());
    }

    QPushButton *BtnStart = nullptr;
    int starts = 0;
    int steps = 0;
    bool result = false;
    QString error;

private:
    int FSteps;
};

// Returns the active modal widget only if it is a splash, or null otherwise.
TFormZemlarExpertSplash *ActiveSplash()
{
    return qobject_cast<TFormZemlarExpertSplash *>(QApplication::activeModalWidget());
}

} // namespace

TEST(SplashForm, LooksAsDesigned)
{
    TFormZemlarExpertBuildRouteSplash splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_EQ(splash.windowTitle(), "Подождите");
    EXPECT_EQ(splash.size(), QSize(344, 100));
    EXPECT_FALSE(splash.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(splash.BtnCancel->text(), "Отмена");
    EXPECT_EQ(splash.BtnCancel->size(), QSize(80, 25));
    EXPECT_EQ(splash.LComment->text(), "");
    EXPECT_FALSE(splash.PBar->isTextVisible());
    EXPECT_EQ(splash.PBar->value(), 0);
    EXPECT_EQ(splash.cursor().shape(), Qt::WaitCursor);

    // ProgressSteps is the bar's own scale: position 100 in 0..200 is half of it. A range with min
    // equal to max gives 0.
    splash.SetProgress(0, 200, 100);
    EXPECT_EQ(splash.PBar->value(), TFormZemlarExpertSplash::ProgressSteps / 2);
    splash.SetProgress(10, 10, 10); // an empty range: an empty bar
    EXPECT_EQ(splash.PBar->value(), 0);

    QTest::mouseClick(splash.BtnCancel, Qt::LeftButton);
    EXPECT_TRUE(splash.Cancelled());
    // After a cancel the button is disabled, so it cannot be clicked again.
    EXPECT_FALSE(splash.BtnCancel->isEnabled());
}

TEST(SplashForm, CancelEndsTheOperationThatNothingElseStops)
{
    // At 2 ms or more per step, 5000 steps outlast the test's driver by far, so an early end can
    // only come from the cancel.
    TOwnerForm owner(5000);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    // The user's actions while the operation runs, one per timer tick: the
    // timer fires between the operation's steps.
    int phase = 0, ticks = 0, stepsAtCancel = -1;
    bool stillOpen = false, cancelDisabled = false;
    QString comment;
    QPointer<TFormZemlarExpertSplash> seen;
    QTimer driver;
    driver.setInterval(20);
    // ClickStart below blocks until the splash closes, so this timer fires only from inside the
    // callback's ProcessMessages.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TFormZemlarExpertSplash *splash = ActiveSplash();
        if (phase == 0) {
            // The test acts only once the splash is up and at least 300 steps have passed.
            if (!splash || !splash->isVisible() || owner.steps < 300)
                return;
            seen = splash;
            comment = splash->LComment->text();
            testkit::SaveScreenshot(splash, "splash-running");
            // These are a second start and four ways of closing the window. All must be ignored,
            // which phase 1 checks five ticks later.
            owner.ClickStart(); // the same operation once more
            testkit::SendWindowManagerClose(splash);
            QTest::keyClick(splash, Qt::Key_Escape);
            QTest::keyClick(splash, Qt::Key_F4, Qt::AltModifier);
            splash->close();
            phase = 1;
        } else if (phase == 1 && ++ticks >= 5) {
            // seen is a QPointer that becomes null if the splash was deleted. stillOpen needs the
            // very same splash to still be active and visible.
            stillOpen = splash && splash == seen && splash->isVisible();
            if (!seen)
                return;
            QTest::mouseClick(seen->BtnCancel, Qt::LeftButton);
            cancelDisabled = !seen->BtnCancel->isEnabled();
            stepsAtCancel = owner.steps;
            phase = 2;
            // Stopping the timer keeps later ticks from touching the splash once it is gone.
            driver.stop();
        }
    });
    driver.start();
    owner.ClickStart(); // returns when the splash has closed

    EXPECT_EQ(phase, 2);
    EXPECT_EQ(owner.starts, 1);
    EXPECT_TRUE(comment.startsWith("Шаг ")) << comment.toStdString();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(cancelDisabled);
    // No step ran after the cancel, because the check follows the ProcessMessages call in which
    // Cancel was clicked.
    EXPECT_EQ(owner.steps, stepsAtCancel); // ended at its next check
    EXPECT_LT(owner.steps, 5000);
    EXPECT_FALSE(owner.result);
    EXPECT_EQ(owner.error, "EZemlarExpertUserCancelError: Процесс прерван пользователем.");
    // The QPointer is null: RunWithSplash deleted the splash before returning.
    EXPECT_TRUE(seen.isNull()); // the splash lived as long as the call
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(owner.isVisible());
}

TEST(SplashForm, OperationEndsAndErrorsComeBackAsText)
{
    TOwnerForm owner(3);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    owner.ClickStart();
    EXPECT_TRUE(owner.result);
    EXPECT_EQ(owner.error, "");
    EXPECT_EQ(owner.steps, 3);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The preset value shows that a failed call overwrites the text.
    QString error = "stale";
    bool visibleDuringRun = false;
    EXPECT_FALSE(RunWithSplash(SplashFormClass<TFormZemlarExpertSplash>(), &owner, error,
                               [&](TFormZemlarExpertSplash &splash) {
                                   visibleDuringRun = splash.isVisible() && ActiveSplash() == &splash;
                                   throw EZemlarExpertDataFileError("Файл данных повреждён.");
                               }));
    EXPECT_TRUE(visibleDuringRun);
    EXPECT_EQ(error, "EZemlarExpertDataFileError: Файл данных повреждён.");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The missing class is reported even when the callback is also missing, so the form class is
    // checked first.
    EXPECT_FALSE(RunWithSplash(nullptr, &owner, error, [](TFormZemlarExpertSplash &) {}));
    EXPECT_EQ(error, "ESplashBoxError: Тип сплеш-формы не определен (null).");
    EXPECT_FALSE(RunWithSplash(nullptr, &owner, error, nullptr));
    EXPECT_EQ(error, "ESplashBoxError: Тип сплеш-формы не определен (null).");
    EXPECT_FALSE(RunWithSplash(SplashFormClass<TFormZemlarExpertSplash>(), &owner, error, nullptr));
    EXPECT_EQ(error, "ESplashBoxError: Прикладной вызов не определен (null).");
}
