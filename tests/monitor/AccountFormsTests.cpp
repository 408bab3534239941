// The relay, password change and object parameters windows against the
// stand-in server on an ephemeral loopback port. Boxes go to the hook.

#include "AccountFixture.h"

#include "common/Screenshots.h"
#include "monitor/AccountNotices.h"
#include "monitor/AccountTexts.h"
#include "monitor/CellPictures.h"
#include "monitor/ChangePasswordForm.h"
#include "monitor/ObjectOptionsForm.h"
#include "monitor/RelayForm.h"
#include "shell/MessageBox.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTimer>

using namespace zemlar;
using testkit::AccountFixture;

namespace {

struct BoxRecorder {
    QList<TMessageBoxRequest> boxes;
    BoxRecorder()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest &r) {
            boxes << r;
            return int(mrOk);
        });
    }
    ~BoxRecorder() { SetMessageBoxHook({}); }
    QStringList Texts() const
    {
        QStringList list;
        for (const auto &b : boxes)
            list << b.text;
        return list;
    }
};

} // namespace

TEST(RelayForm, ResetOfRow3ReachesTheServerAndTheConfirmationIsShown)
{
    BoxRecorder recorder;
    AccountFixture f;
    ASSERT_TRUE(f.LogIn());
    TAccountCommands commands(&f.session, *f.store);
    QObject context;
    ConnectConfirmations(f.session, commands, &context);

    TRealayForm form(&f.session);
    std::array<TRelayStatus, 3> states{};
    form.SetRelayStatusSource([&](int index) { return states[index]; });
    ASSERT_TRUE(form.Run(f.options));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Управление реле");
    EXPECT_EQ(form.size(), QSize(496, 263));
    EXPECT_EQ(form.ObjectBox()->count(), 3);
    EXPECT_EQ(form.ObjectBox()->currentText(), "12");
    EXPECT_TRUE(form.RefreshTimer().isActive());
    EXPECT_EQ(form.RefreshTimer().interval(), 1000);
    EXPECT_EQ(form.Button(2, rbReset)->text(), "Сбросить");
    EXPECT_EQ(form.Button(2, rbReset)->toolTip(), "Сбросить реле");
    EXPECT_EQ(form.Button(0, rbSet)->text(), "Установить");

    form.Button(2, rbReset)->click();
    ASSERT_TRUE(f.TickUntil([&] { return !recorder.boxes.isEmpty(); }));
    EXPECT_TRUE(f.server->SessionTexts().contains("c|kvarnoplit|o|12|cmd|unlock3"));
    ASSERT_EQ(f.server->Commands().size(), 1);
    EXPECT_EQ(f.server->Commands()[0].Word, "unlock3");
    ASSERT_EQ(recorder.boxes.size(), 1);
    EXPECT_EQ(recorder.boxes[0].text, "Команда успешно обработана сервером!");
    EXPECT_TRUE(recorder.boxes[0].smallForm);
    EXPECT_EQ(recorder.boxes[0].autoCloseTimeout, 3000);
    EXPECT_EQ(recorder.boxes[0].fadingTimeout, 1500);

    // The states follow the source within one refresh period.
    form.ObjectBox()->setCurrentIndex(1);
    states[1] = {true, false, true};
    QElapsedTimer t;
    t.start();
    while (!form.StateShown(0) && t.elapsed() < 3000)
        testkit::Pump(20);
    EXPECT_LE(t.elapsed(), 1600); // one period, with slack for a loaded machine
    EXPECT_EQ((std::array<bool, 3>{form.StateShown(0), form.StateShown(1), form.StateShown(2)}),
              (std::array<bool, 3>{true, false, true}));
    // The object table's pictures: 2 green, 0 grey.
    EXPECT_EQ(form.StatePicture(0).toImage(), CellPicture(ImageGreen).toImage());
    EXPECT_EQ(form.StatePicture(1).toImage(), CellPicture(ImageGrey).toImage());
    testkit::SaveScreenshot(&form, QStringLiteral("relay-window"));

    form.close();
    EXPECT_FALSE(form.RefreshTimer().isActive());
}

TEST(RelayForm, RefusalsShowTheirBoxAndNothingOpens)
{
    BoxRecorder recorder;
    TMonitorSession idle;
    TRealayForm form(&idle);
    TApplicationOptions demo = GetDefaultOptions();
    demo.DataIsValid = true;
    demo.DemoMode = true;
    EXPECT_FALSE(form.Run(demo));
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(recorder.boxes.size(), 1);
    EXPECT_EQ(recorder.boxes[0].text, "В демонстрационном режиме функция управления реле недоступна");
    EXPECT_EQ(recorder.boxes[0].caption, "Внимание!");
    EXPECT_EQ(recorder.boxes[0].kind, qmbkInformation);
    EXPECT_EQ(recorder.boxes[0].buttons, qmbbOK);

    // Without a session the button is refused with its box.
    TApplicationOptions live = demo;
    live.DemoMode = false;
    live.ObjectAmount = 1;
    live.ObjectNumber[0] = 12;
    ASSERT_TRUE(form.Run(live));
    form.Button(0, rbSet)->click();
    ASSERT_EQ(recorder.boxes.size(), 2);
    EXPECT_EQ(recorder.boxes[1].text, "Нет подключения к серверу! Управление реле невозможно");
    form.close();
}

TEST(Confirmations, TheSessionRunsOnWhileTheirBoxIsOpen)
{
    AccountFixture f;
    ASSERT_TRUE(f.LogIn());
    TAccountCommands commands(&f.session, *f.store);
    QObject context;
    ConnectConfirmations(f.session, commands, &context);

    // While a box is open the event loop runs the session's ticks: a channel
    // test sent meanwhile is answered.
    QMap<QString, bool> answeredWhileOpen;
    SetMessageBoxHook([&](const TMessageBoxRequest &r) {
        const int replies = f.server->ChannelTestReplies();
        f.server->SendChannelTest();
        answeredWhileOpen[r.text] = f.TickUntil([&] { return f.server->ChannelTestReplies() > replies; }, 40);
        return int(mrOk);
    });
    const std::pair<QByteArray, QString> cases[] = {
        {"chgpswd|confirm", "Пароль успешно сменен на сервере!"},
        {"chgnotifi|confirm", "Режим оповещения успешно сменен на сервере!"},
        {"action|confirm", "Команда успешно обработана сервером!"},
    };
    for (const auto &[line, text] : cases) {
        ASSERT_EQ(f.server->SendPlain(line), 1);
        EXPECT_TRUE(f.TickUntil([&] { return answeredWhileOpen.contains(text); })) << line.toStdString();
        EXPECT_TRUE(answeredWhileOpen.value(text)) << line.toStdString();
    }
    SetMessageBoxHook({});
}

TEST(ChangePasswordForm, Version1DoesNotOpen)
{
    BoxRecorder recorder;
    AccountFixture f(1);
    ASSERT_TRUE(f.LogIn());
    TAccountCommands commands(&f.session, *f.store);
    TChangePasswordForm form(commands);
    bool shown = false;
    QTimer::singleShot(0, &form, [&] {
        shown = form.isVisible();
        form.reject();
    });
    EXPECT_FALSE(form.Open());
    testkit::Pump(20);
    EXPECT_FALSE(shown);
    EXPECT_EQ(recorder.Texts(), QStringList{"Данная версия сервера не поддерживает команду смены пароля!"});
    EXPECT_EQ(recorder.boxes[0].caption, "Внимание!");
}

TEST(ChangePasswordForm, ConfirmedChangeIsSavedToTheOptions)
{
    BoxRecorder recorder;
    AccountFixture f;
    ASSERT_TRUE(f.LogIn());
    TAccountCommands commands(&f.session, *f.store);
    QObject context;
    ConnectConfirmations(f.session, commands, &context);

    TChangePasswordForm form(commands);
    bool shown = false;
    QTimer::singleShot(0, &form, [&] {
        shown = form.isVisible();
        EXPECT_EQ(form.windowTitle(), "Смена пароля");
        EXPECT_EQ(form.NewEdit()->echoMode(), QLineEdit::Password);
        // A 5-character password first: refused, nothing sent.
        form.CurrentEdit()->setText("kvarnoplit");
        form.NewEdit()->setText("abcde");
        form.ConfirmEdit()->setText("abcde");
        form.ApplyButton()->click();
        form.NewEdit()->setText("newpass1");
        form.ConfirmEdit()->setText("newpass1");
        form.ApplyButton()->click();
        testkit::SaveScreenshot(&form, QStringLiteral("change-password"));
        form.reject();
    });
    EXPECT_TRUE(form.Open());
    EXPECT_TRUE(shown);
    ASSERT_TRUE(f.TickUntil([&] { return recorder.boxes.size() >= 3; }));
    EXPECT_EQ(recorder.Texts(),
              (QStringList{"Слишком короткий пароль! Минимальная длина пароля 6 символов",
                           "Команда на смену пароля подана на сервер! Ожидайте сообщение подтверждения смены "
                           "пароля с сервера.",
                           "Пароль успешно сменен на сервере!"}));
    QStringList changes;
    for (const QString &text : f.server->SessionTexts())
        if (text.startsWith("chgpswd|"))
            changes << text;
    EXPECT_EQ(changes, QStringList{"chgpswd|kvarnoplit|kvarnoplit|newpass1"})
        << changes.join(" / ").toStdString() << "\nall: " << f.server->SessionTexts().join(" / ").toStdString();

    TOptionsStore reread(f.store->IniFileName());
    TApplicationOptions stored;
    reread.LoadOptionsFromIniFile(stored);
    EXPECT_EQ(stored.Password, "newpass1");
}

TEST(ObjectOptionsForm, ApplyReturnsTheValueCloseKeepsIt)
{
    const struct {
        double start;
        double typed; // < 0: leave the editor as it is
        bool apply;
        double shown, result;
        bool accepted;
    } cases[] = {
        {10.0, 12.35, true, 10.0, 12.35, true},
        {-4.0, -1, true, 0.0, 0.0, true},
        {7.5, 20.0, false, 7.5, 7.5, false},
    };
    for (const auto &c : cases) {
        TObjectOptionsForm form;
        double fuel = c.start;
        double shown = -1;
        QTimer::singleShot(0, &form, [&] {
            shown = form.FuelEdit()->value();
            if (c.typed >= 0)
                form.FuelEdit()->setValue(c.typed);
            if (c.apply && c.typed > 0)
                testkit::SaveScreenshot(&form, QStringLiteral("object-options"));
            (c.apply ? form.ApplyButton() : form.CloseButton())->click();
        });
        EXPECT_EQ(form.Run("12", "Грузовик", fuel), c.accepted);
        EXPECT_DOUBLE_EQ(shown, c.shown);
        EXPECT_DOUBLE_EQ(fuel, c.result);
        EXPECT_EQ(form.NumberLabel()->text(), "12");
        EXPECT_EQ(form.NoteLabel()->text(), "Грузовик");
        EXPECT_EQ(form.windowTitle(), "Параметры автомобиля");
        EXPECT_EQ(form.size(), QSize(350, 191));
    }
}
