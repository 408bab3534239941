// "Настройки" of the monitoring window and the windows it opens, wired as in
// the program and worked with the mouse and keyboard, against the stand-in
// server: what the dialog shows and writes, and what the session then uses.

#include "MainFormFixture.h"
#include "common/Screenshots.h"
#include "common/Sqlite.h"
#include "common/TestExpertApp.h"
#include "monitor/ChangePasswordForm.h"
#include "monitor/ObjectOptionsForm.h"
#include "shell/ExpertApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace zemlar {
namespace {

using testkit::FormFixture;
using testkit::LiveOptions;
using testkit::OnModal;

// Looks a push button up by object name; a missing one is recorded as a non-fatal failure naming
// it, and nullptr is still returned to the caller.
QPushButton *ButtonOf(QWidget *window, const char *name)
{
    auto *button = window->findChild<QPushButton *>(QLatin1String(name));
    EXPECT_NE(button, nullptr) << name;
    return button;
}

// Finds a push button by its caption instead; the first match in findChildren order wins, and no
// match records a failure and returns nullptr.
QPushButton *ButtonWithText(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

void Type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

using testkit::TestExpertApp;

TApplicationOptions StoredOptions()
{
    TOptionsStore store;
    return store.GetApplicationOptions();
}

TEST(MainFormOptions, PasswordChangedOnTheServerStaysAfterApplyAndTheReconnectUsesIt)
{
    FormFixture f({12, 15, 20});
    f.WireWindows();
    ASSERT_TRUE(f.ShowAndWaitForStart());
    // The dialog is opened only once the session is authorised and reports server version 2.
    ASSERT_TRUE(f.Until([&] { return f.Session().IsAutorised() && f.Session().ServerVersion() == 2; }));

    bool confirmed = false;
    // Each handler is registered ahead of the click that opens its window: this one for the
    // options dialog, and inside it the one for the password window before ChangePasswordButton is
    // pressed.
    OnModal<TOptionsForm>([&](TOptionsForm *options) {
        OnModal<TChangePasswordForm>([&](TChangePasswordForm *window) {
            Type(window->CurrentEdit(), "kvarnoplit");
            Type(window->NewEdit(), "newpass1");
            Type(window->ConfirmEdit(), "newpass1");
            QTest::mouseClick(window->ApplyButton(), Qt::LeftButton);
            confirmed = f.Until([&] { return f.BoxTexts().contains("Пароль успешно сменен на сервере!"); });
            testkit::SaveScreenshot(window, QStringLiteral("options-password-changed"));
            QTest::mouseClick(ButtonWithText(window, "Закрыть"), Qt::LeftButton);
        });
        QTest::mouseClick(ButtonOf(options, "ChangePasswordButton"), Qt::LeftButton);
        testkit::SaveScreenshot(options, QStringLiteral("options-after-password-change"));
        // Apply is pressed after the password window has closed, so the test checks that Apply
        // keeps the new password rather than the one the dialog opened with.
        QTest::mouseClick(ButtonOf(options, "ApplyButton"), Qt::LeftButton);
    });
    QTest::mouseClick(f.Button("OptionsButton"), Qt::LeftButton);
    ASSERT_TRUE(confirmed) << f.BoxTexts().join(" | ").toStdString();
    // The server's record for the login now holds the new password.
    EXPECT_EQ(f.Server->Password("kvarnoplit"), "newpass1");

    // "Применить" reconnected with the new password and kept it in the file.
    ASSERT_TRUE(f.Until([&] { return f.Server->ConnectionCount() == 2 && f.Session().IsAutorised(); }))
        << f.BoxTexts().join(" | ").toStdString();
    // A reconnect still using the old password would have raised this box.
    EXPECT_FALSE(f.BoxTexts().contains("Ошибка авторизации"));
    // Both the live session settings and the options file must carry the new password.
    EXPECT_EQ(f.Session().Settings().Password, "newpass1");
    EXPECT_EQ(StoredOptions().Password, "newpass1");
    testkit::SaveScreenshot(f.Form.get(), QStringLiteral("mainform-reconnected-new-password"));
}

TEST(MainFormOptions, FuelConsumptionFromTheParametersWindowSurvivesTheNextApply)
{
    FormFixture f({12, 15, 20});
    f.WireWindows();
    ASSERT_TRUE(f.ShowAndWaitForStart());
    ASSERT_TRUE(f.Until([&] { return f.Session().IsAutorised(); }));

    // "..." of object 15 sets 17.5; the dialog is left with "Выход". The
    // parameters window opens centred on the dialog, wherever that was moved.
    OnModal<TOptionsForm>([&](TOptionsForm *options) {
        // Moving the dialog 150 px left and 100 px up makes the centring check below depend on the
        // dialog's actual position, not on a default placement both windows might share.
        options->move(options->pos() - QPoint(150, 100));
        OnModal<TObjectOptionsForm>([&](TObjectOptionsForm *window) {
            // A Manhattan distance of at most 2 px allows for rounding of the two frame centres.
            EXPECT_LE((window->frameGeometry().center() - options->frameGeometry().center()).manhattanLength(), 2);
            testkit::SaveScreenshot(window, QStringLiteral("object-options-over-options"));
            window->FuelEdit()->setFocus();
            // Selecting all makes the typed value replace the current one.
            window->FuelEdit()->selectAll();
            // The decimal separator comes from the edit's own locale, so the typed text is "17.5"
            // or "17,5" as that locale expects.
            QTest::keyClicks(window->FuelEdit(), QStringLiteral("17") + window->FuelEdit()->locale().decimalPoint() +
                                                     QStringLiteral("5"));
            QTest::mouseClick(window->ApplyButton(), Qt::LeftButton);
        });
        auto *grid = options->findChild<QTableWidget *>(QStringLiteral("ObjectGrid"));
        // Row 1 of the grid is object 15, the second of 12, 15, 20; its tool button sits in column
        // 3.
        QTest::mouseClick(qobject_cast<QToolButton *>(grid->cellWidget(1, 3)), Qt::LeftButton);
        QTest::mouseClick(ButtonOf(options, "ExitButton"), Qt::LeftButton);
    });
    QTest::mouseClick(f.Button("OptionsButton"), Qt::LeftButton);
    ASSERT_EQ(StoredOptions().FuelConsumption[1], 17.5);

    // The next "Применить" keeps it.
    OnModal<TOptionsForm>([&](TOptionsForm *options) {
        auto *grid = options->findChild<QTableWidget *>(QStringLiteral("ObjectGrid"));
        // Column 2 of the same row shows the stored consumption, formatted with a point.
        EXPECT_EQ(grid->item(1, 2)->text(), "17.5");
        QTest::mouseClick(ButtonOf(options, "ApplyButton"), Qt::LeftButton);
    });
    QTest::mouseClick(f.Button("OptionsButton"), Qt::LeftButton);
    EXPECT_EQ(StoredOptions().FuelConsumption[1], 17.5);
    // After Apply the controller's copy must agree with the file.
    EXPECT_EQ(f.Controller().ApplicationOptions().FuelConsumption[1], 17.5);
}

TEST(MainFormOptions, DemoModeLeavesTheStoredObjectsToTheDialog)
{
    TApplicationOptions options = LiveOptions(0, {12, 15, 20});
    options.DemoMode = true;
    options.FuelConsumption = {9, 21.5, 33};
    // Only index 1, object 15, gets a last known position: latitude 55.75, longitude 37.62.
    options.LastActivity[1] = {{55.75L, 37.62L}, QDateTimeToDateTime(QDateTime(QDate(2011, 4, 26), QTime(9, 0)))};
    FormFixture f(options, true);
    f.Controller().SetDemoTimerDriven(false);
    f.WireWindows();
    ASSERT_TRUE(f.ShowAndWaitForStart());
    // In demo mode the table shows one demo row instead of the three configured objects.
    ASSERT_EQ(f.Model().rowCount(), 1);
    EXPECT_EQ(f.Model().CellText(0, ObjectNoteColumn), "Демо-объект");

    // The dialog lists the user's objects; leaving demo mode applies them.
    int rows = -1;
    OnModal<TOptionsForm>([&](TOptionsForm *dialog) {
        // The row count is taken inside the handler and checked after the dialog closes.
        rows = dialog->findChild<QTableWidget *>(QStringLiteral("ObjectGrid"))->rowCount();
        testkit::SaveScreenshot(dialog, QStringLiteral("options-in-demo-mode"));
        // Clicking the checkbox turns demo mode off before Apply.
        QTest::mouseClick(dialog->findChild<QCheckBox *>(QStringLiteral("DemoModeCheckBox")), Qt::LeftButton);
        QTest::mouseClick(ButtonOf(dialog, "ApplyButton"), Qt::LeftButton);
    });
    QTest::mouseClick(f.Button("OptionsButton"), Qt::LeftButton);
    EXPECT_EQ(rows, 3);

    // Everything passed in at set-up must come back from the file unchanged: numbers, notes,
    // consumptions and object 15's last position.
    const TApplicationOptions stored = StoredOptions();
    EXPECT_FALSE(stored.DemoMode);
    ASSERT_EQ(stored.ObjectAmount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stored.ObjectNumber[size_t(i)], options.ObjectNumber[size_t(i)]);
        EXPECT_EQ(stored.ObjectNote[size_t(i)], options.ObjectNote[size_t(i)]);
        EXPECT_EQ(stored.FuelConsumption[size_t(i)], options.FuelConsumption[size_t(i)]);
    }
    EXPECT_EQ(stored.LastActivity[1].DT, options.LastActivity[1].DT);
    // Longitude is a long double; it is compared as double with a 1e-9 tolerance.
    EXPECT_NEAR(double(stored.LastActivity[1].GeoCoords.Longitude), 37.62, 1e-9);

    // The session now runs with the user's objects.
    ASSERT_TRUE(f.Until([&] { return f.Session().IsAutorised(); }));
    ASSERT_EQ(f.Model().rowCount(), 3);
    EXPECT_EQ(f.Model().CellText(1, ObjectNoteColumn), "Машина 15");
    EXPECT_EQ(f.Model().CellText(1, LatitudeColumn), "55.750000");
    testkit::SaveScreenshot(f.Form.get(), QStringLiteral("mainform-left-demo-mode"));
}

TEST(MainFormOptions, ConnectionOptionsReachTheSystemParametersAndCloseRunsTheScheduledShutdown)
{
    FormFixture f({12, 15, 20});
    TestExpertApp app;
    // Init errors are joined into the failure message.
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    f.WireWindows();
    WireExpertApplication(*f.Form, app);
    // Until the window is shown, the parameters keep the default port 7788.
    EXPECT_EQ(app.Params().ServerPort, 7788); // the defaults until the window shows

    ASSERT_TRUE(f.ShowAndWaitForStart());
    const TApplicationOptions options = StoredOptions();
    EXPECT_EQ(app.Params().ServerHost, options.ServerIP);
    // The server port follows the test server's actual port.
    EXPECT_EQ(app.Params().ServerPort, f.Server->Port());
    EXPECT_EQ(app.Params().ServerPortFTP, options.ArchivesServerPort);
    EXPECT_EQ(app.Params().Login, "kvarnoplit");
    EXPECT_EQ(app.Params().Password, options.Password);

    // Options applied in the dialog reach them at once.
    OnModal<TOptionsForm>([&](TOptionsForm *dialog) {
        auto *archives = dialog->findChild<QLineEdit *>(QStringLiteral("ArchivesPortEdit"));
        // Selecting first makes Type replace the current port instead of appending to it.
        archives->selectAll();
        Type(archives, "2222");
        QTest::mouseClick(ButtonOf(dialog, "ApplyButton"), Qt::LeftButton);
    });
    QTest::mouseClick(f.Button("OptionsButton"), Qt::LeftButton);
    EXPECT_EQ(StoredOptions().ArchivesServerPort, 2222);
    EXPECT_EQ(app.Params().ServerPortFTP, 2222);

    // Closing with a scheduled clearing: the window goes and the question
    // comes at once (answered No here), the parameters are written back.
    app.ShutdownActions().Include(asaDBClear);
    TZemlarExpertSystemParams params = app.Params();
    params.WebBrowserWebMapStartZoom = 5;
    app.SetParams(params);
    f.Form->close();
    EXPECT_FALSE(f.Form->isVisible());
    // Closing also ends the application object's initialised state.
    EXPECT_FALSE(app.Inited());
    // The last box text is the clearing question shown during close.
    EXPECT_TRUE(f.BoxTexts().last().startsWith("В процессе работы с приложением была запланирована операция очистки"));
    // The value is read straight from the TSystem table of the data file in the home directory.
    EXPECT_EQ(testkit::Sqlite(app.HomeDir() + "zemlar-expert.dat", "SELECT WebBrowserWebMapStartZoom FROM TSystem"),
              "5");
}

} // namespace
} // namespace zemlar
