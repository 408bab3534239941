#include "common/Screenshots.h"
#include "common/X11Window.h"
#include "shell/MessageBox.h"
#include "shell/TestLogForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace zemlar;

namespace {

struct FakeClock {
    qint64 now = 1'000'000;
    TqenUtilsMessageBoxForm::Clock fn()
    {
        return [this] { return now; };
    }
};

TMessageBoxRequest Request(TqenMessageBoxButtons buttons, TqenMessageBoxDefButton def, int autoClose = 0,
                           int fading = 0)
{
    TMessageBoxRequest r;
    r.text = "Текст сообщения";
    r.kind = qmbkQuestion;
    r.buttons = buttons;
    r.defButton = def;
    r.autoCloseTimeout = autoClose;
    r.fadingTimeout = fading;
    return r;
}

} // namespace

TEST(MessageBoxForm, AutoClosesWithTheDefaultButtonAndFadesAtTheEnd)
{
    TqenUtilsMessageBoxForm form(Request(qmbbYesNoCancel, qmbdbButton2, 30'000, 3000));
    FakeClock clock;
    form.SetClock(clock.fn());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.ClockVisible());

    clock.now += 300;
    form.Tick();
    EXPECT_EQ(form.windowTitle(), "Вопрос [00:00:29.700]");
    EXPECT_EQ(form.Opacity(), 255);
    testkit::SaveScreenshot(&form, "message-box-countdown");

    clock.now += 26'700; // 3 s left: fading starts
    form.Tick();
    EXPECT_EQ(form.Opacity(), 255);
    clock.now += 1500;
    form.Tick();
    EXPECT_EQ(form.Opacity(), 128);
    EXPECT_TRUE(form.isVisible());

    clock.now += 1500;
    form.Tick();
    EXPECT_EQ(form.Opacity(), 0);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrNo); // Button2 of the visible ones: "Нет"
}

TEST(MessageBoxForm, DefaultBeyondTheLastVisibleIsTheLastAndHasFocus)
{
    TqenUtilsMessageBoxForm form(Request(qmbbYesNo, qmbdbButton4));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.DefaultButtonIndex(), 3);
    EXPECT_TRUE(form.Button(3)->isDefault());
    EXPECT_EQ(form.focusWidget(), form.Button(3));
    EXPECT_EQ(form.Button(3)->text(), "Нет");
    EXPECT_FALSE(form.Button(0)->isVisible());
    EXPECT_FALSE(form.Button(1)->isVisible());
    EXPECT_EQ(form.minimumSize(), QSize(450, 250));
    EXPECT_FALSE(form.ClockVisible()); // no auto-close, no clock
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(form.result(), mrNo);
}

TEST(MessageBoxForm, EscPressesTheCancelButtonOnly)
{
    TqenUtilsMessageBoxForm cancelable(Request(qmbbYesYesallNoCancel, qmbdbButton1));
    cancelable.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cancelable));
    QTest::keyClick(&cancelable, Qt::Key_Escape);
    EXPECT_FALSE(cancelable.isVisible());
    EXPECT_EQ(cancelable.result(), mrCancel);

    TqenUtilsMessageBoxForm noCancel(Request(qmbbAbortRetryIgnore, qmbdbButton1));
    noCancel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&noCancel));
    QTest::keyClick(&noCancel, Qt::Key_Escape);
    EXPECT_TRUE(noCancel.isVisible());
    noCancel.Button(1)->click();
    EXPECT_EQ(noCancel.result(), mrAbort);
}

TEST(MessageBoxForm, TitleBarCloseActsAsTheCancelButton)
{
    // A set without a cancel button keeps the box open, as Esc does.
    const struct {
        TqenMessageBoxButtons buttons;
        int closeResult; // mrNone: stays open
    } cases[] = {
        {qmbbOK, mrOk},
        {qmbbClose, mrClose},
        {qmbbOKCancel, mrCancel},
        {qmbbYesNo, mrNo},
        {qmbbRetryCancel, mrCancel},
        {qmbbYesNoCancel, mrCancel},
        {qmbbAbortRetryIgnore, mrNone},
        {qmbbYesYesallNoCancel, mrCancel},
        {qmbbYesNoNoallCancel, mrCancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.buttons));
        bool openAfterClose = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<TqenUtilsMessageBoxForm *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            ASSERT_TRUE(testkit::SendWindowManagerClose(box));
            openAfterClose = !QTest::qWaitFor([box] { return !box->isVisible(); }, c.closeResult ? 2000 : 200);
            if (openAfterClose)
                box->Button(1)->click();
        });
        const int result = ShowMessageBox("Текст", QString(), qmbkQuestion, false, 0, 0, qmbdbButton1, c.buttons);
        if (c.closeResult == mrNone) {
            EXPECT_TRUE(openAfterClose);
            EXPECT_EQ(result, mrAbort); // the button pressed afterwards
        } else {
            EXPECT_FALSE(openAfterClose);
            EXPECT_EQ(result, c.closeResult);
        }
    }
}

TEST(MessageBoxForm, TitleBarCloseWithoutCancelKeepsTheCountdown)
{
    TqenUtilsMessageBoxForm form(Request(qmbbAbortRetryIgnore, qmbdbButton2, 30'000));
    FakeClock clock;
    form.SetClock(clock.fn());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(testkit::SendWindowManagerClose(&form));
    QTest::qWait(100);
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), mrNone);

    clock.now += 30'000; // the running timer closes the box with its default button
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 2000));
    EXPECT_EQ(form.result(), mrRetry);
}

TEST(MessageBoxForm, CopyPutsTheMessageOnTheClipboardAndHookAnswers)
{
    TqenUtilsMessageBoxForm form(Request(qmbbOK, qmbdbButton1));
    EXPECT_EQ(form.MessageText(), "Текст сообщения");
    form.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "Текст сообщения");

    TMessageBoxRequest seen;
    SetMessageBoxHook([&](const TMessageBoxRequest &r) {
        seen = r;
        return int(mrYes);
    });
    EXPECT_EQ(ShowErrorBox("плохо"), mrYes);
    EXPECT_EQ(seen.caption, "ОШИБКА");
    EXPECT_EQ(seen.buttons, qmbbClose);
    EXPECT_EQ(seen.fadingTimeout, 3000);
    EXPECT_EQ(seen.autoCloseTimeout, 0);
    ShowWarningBox("осторожно");
    EXPECT_EQ(seen.caption, "Внимание !");
    EXPECT_TRUE(seen.smallForm);
    NotImplemented();
    EXPECT_EQ(seen.text, "Данная функция в текущей версии не реализована.");
    EXPECT_EQ(seen.kind, qmbkWarning);
    SetMessageBoxHook(nullptr);
}

TEST(TestLogWindow, StaysEmptyAndTrimsToUnderAThousandLines)
{
    TfmTestLog log;
    EXPECT_EQ(log.windowTitle(), "fmTestLog");
    EXPECT_EQ(log.size(), QSize(685, 515));
    QStringList lines;
    for (int i = 0; i < 1200; ++i)
        lines << QString::number(i);
    log.Memo()->setPlainText(lines.join('\n'));
    log.Timer1Timer();
    EXPECT_EQ(log.Memo()->document()->blockCount(), 999);
    EXPECT_TRUE(log.Memo()->toPlainText().startsWith("0\n1\n"));
}
