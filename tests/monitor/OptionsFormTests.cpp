/*
 * Drives the real options dialog TOptionsForm and the filter window TFiltrForm through their named
 * child widgets, using QTest clicks and key presses. Each test writes a record to a TOptionsStore,
 * prepares and shows a window, and checks the grid contents and enabled states. It also checks the
 * message boxes raised and what reads back from the ini file. A message box hook records every box
 * and answers OK, so no box blocks a test. TearDown clears the static dialog hooks so one test's
 * hook never reaches the next. Blocking modal runs are driven from a zero-delay timer that finds
 * the active modal window once its event loop is running.
 */
#include "monitor/OptionsForm.h"

#include "common/Screenshots.h"
#include "common/TempEnv.h"
#include "monitor/FiltrForm.h"
#include "monitor/OptionsFormTexts.h"
#include "monitor/OptionsStore.h"
#include "shell/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace zemlar {
namespace {

namespace ft = texts::options_form;

// A live record with two objects: 10 "Газель" with fuel 11 and 20 "Камаз" with fuel 30. It has a
// filled account and DataIsValid set, so Apply's checks pass unless a test breaks them.
TApplicationOptions LiveOptions()
{
    TApplicationOptions o = GetDefaultOptions();
    o.DemoMode = false;
    o.Login = "user";
    o.Password = "secret";
    o.ObjectAmount = 2;
    o.ObjectNumber[0] = 10;
    o.ObjectNote[0] = "Газель";
    o.FuelConsumption[0] = 11;
    o.ObjectNumber[1] = 20;
    o.ObjectNote[1] = "Камаз";
    o.FuelConsumption[1] = 30;
    o.DataIsValid = true;
    return o;
}

class OptionsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every box is recorded with its text, caption and kind, and answered with mrOk, so failed
        // checks can be inspected afterwards without any window waiting for input.
        SetMessageBoxHook([this](const TMessageBoxRequest &r) {
            Boxes.push_back(r);
            return int(mrOk);
        });
    }
    // Empty functions reset each hook, because the hooks are static on TOptionsForm and would
    // otherwise outlive the test that set them.
    void TearDown() override
    {
        SetMessageBoxHook({});
        TOptionsForm::SetChangePasswordHook({});
        TOptionsForm::SetTrackFilterHook({});
        TOptionsForm::SetObjectOptionsHook({});
    }

    // Finds a child by object name and records a failure naming the missing widget.
    template <class T> static T *Child(QWidget &form, const char *name)
    {
        T *w = form.findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Edits a number cell through its real editor, the way a user would. It opens the editor of
    // column 0, takes the last visible spin box in the viewport and checks its 1 to 100000 range.
    // It then types the number and commits with Return. The deferred deletes are flushed so the
    // closed editor is destroyed, and a later call finds only its own spin box.
    static void EditNumber(QTableWidget *grid, int row, int number)
    {
        grid->setCurrentCell(row, 0);
        grid->editItem(grid->item(row, 0));
        QSpinBox *spin = nullptr;
        for (QSpinBox *s : grid->viewport()->findChildren<QSpinBox *>())
            if (s->isVisible())
                spin = s;
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), 1);
        EXPECT_EQ(spin->maximum(), 100000);
        // Selecting all first makes the typed digits replace the value instead of being appended
        // to it.
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(number));
        QTest::keyClick(spin, Qt::Key_Return);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    testkit::TempXdg Xdg;
    std::vector<TMessageBoxRequest> Boxes;
};

// Covers a full edit session: a duplicate number is refused and a new one accepted, a note is
// edited in the grid, and the login and port are typed. A property column is hidden, and Apply
// closes the dialog with no boxes and writes every change.
TEST_F(OptionsFormTest, EditsAnObjectAndTheLoginAndAppliesThemToTheFile)
{
    TOptionsStore store;
    const TApplicationOptions original = LiveOptions();
    store.SaveOptionsToIniFile(original, true);

    TOptionsForm form(store);
    form.Prepare();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Настройки");

    auto *grid = Child<QTableWidget>(form, "ObjectGrid");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->currentRow(), 0);
    // Column 2 holds the fuel consumption, which stays hidden in the grid.
    EXPECT_TRUE(grid->isColumnHidden(2));
    EXPECT_EQ(Child<QLineEdit>(form, "PasswordEdit")->echoMode(), QLineEdit::Password);

    // A duplicate number is refused, a new one taken.
    EditNumber(grid, 1, 10);
    // Number 10 already belongs to row 0, so the edit is refused and the cell keeps 20.
    EXPECT_EQ(grid->item(1, 0)->text(), "20");
    EditNumber(grid, 1, 777);
    EXPECT_EQ(grid->item(1, 0)->text(), "777");

    grid->setCurrentCell(0, 1);
    grid->editItem(grid->item(0, 1));
    QLineEdit *noteEdit = nullptr;
    // A QSpinBox holds its own inner QLineEdit, so line edits whose parent is a spin box are
    // skipped to reach the note editor.
    for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible() && !qobject_cast<QSpinBox *>(e->parentWidget()))
            noteEdit = e;
    ASSERT_NE(noteEdit, nullptr);
    noteEdit->setText("\"Газель\" (белая)");
    QTest::keyClick(noteEdit, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits queued
    // The grid and the editor keep the raw typed note; it is cleaned only on Apply, and the file
    // ends up with "Газель белая".
    EXPECT_EQ(grid->item(0, 1)->text(), "\"Газель\" (белая)");
    EXPECT_EQ(form.Editor().Row(0).Note, "\"Газель\" (белая)");

    auto *login = Child<QLineEdit>(form, "LoginEdit");
    login->clear();
    QTest::keyClicks(login, "driver");
    auto *port = Child<QLineEdit>(form, "DataPortEdit");
    port->clear();
    QTest::keyClicks(port, "70x99"); // digits only
    EXPECT_EQ(port->text(), "7099");

    auto *columns = Child<QTableWidget>(form, "ColumnGrid");
    ASSERT_EQ(columns->rowCount(), 20);
    // The column grid has one row per property, and its column 2 is the visibility check box.
    // Unchecking row 4 hides property 4, while property 3 stays visible.
    columns->item(4, 2)->setCheckState(Qt::Unchecked);
    testkit::SaveScreenshot(&form, "options-dialog");

    QTest::mouseClick(Child<QPushButton>(form, "ApplyButton"), Qt::LeftButton);
    // No box means every check passed, so the dialog is accepted.
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);

    TOptionsStore reader(store.IniFileName());
    TApplicationOptions stored;
    reader.LoadOptionsFromIniFile(stored);
    EXPECT_EQ(stored.ObjectAmount, 2);
    EXPECT_EQ(stored.ObjectNumber[0], 10);
    EXPECT_EQ(stored.ObjectNote[0], "Газель белая");
    EXPECT_EQ(stored.ObjectNumber[1], 777);
    EXPECT_EQ(stored.ObjectNote[1], "Камаз");
    // Renumbering row 1 from 20 to 777 keeps its fuel consumption of 30.
    EXPECT_EQ(stored.FuelConsumption[1], 30);
    EXPECT_EQ(stored.Login, "driver");
    EXPECT_EQ(stored.Password, "secret");
    EXPECT_EQ(stored.DataServerPort, 7099);
    EXPECT_FALSE(stored.PropertiesVisible[4]);
    EXPECT_TRUE(stored.PropertiesVisible[3]);
    QFile ini(store.IniFileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // The section of the old number is gone and one for the new number exists.
    EXPECT_FALSE(text.contains("[OBJECT_INFO_20]"));
    EXPECT_TRUE(text.contains("[OBJECT_INFO_777]"));
}

// Two clicks on delete empty the grid, and the account fields are cleared. Apply then raises three
// information boxes titled "Внимание!" in check order. The dialog stays open with result Rejected,
// and the ini file keeps its exact bytes.
TEST_F(OptionsFormTest, FailedChecksShowTheirBoxesInOrderAndKeepTheDialogOpen)
{
    TOptionsStore store;
    const TApplicationOptions original = LiveOptions();
    store.SaveOptionsToIniFile(original, true);
    QFile ini(store.IniFileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The file bytes are kept so the write can later be shown not to have happened at all.
    const QByteArray before = ini.readAll();
    ini.close();

    TOptionsForm form(store);
    form.Prepare();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *grid = Child<QTableWidget>(form, "ObjectGrid");
    auto *del = Child<QPushButton>(form, "DeleteObjectButton");
    QTest::mouseClick(del, Qt::LeftButton);
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(grid->rowCount(), 0);
    Child<QLineEdit>(form, "LoginEdit")->clear();
    Child<QLineEdit>(form, "PasswordEdit")->clear();

    QTest::mouseClick(Child<QPushButton>(form, "ApplyButton"), Qt::LeftButton);
    ASSERT_EQ(Boxes.size(), 3u);
    const QString expected[] = {ft::NoObjects, ft::EmptyLogin, ft::EmptyPassword};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Boxes[i].text, expected[i]);
        EXPECT_EQ(Boxes[i].caption, "Внимание!");
        EXPECT_EQ(Boxes[i].kind, qmbkInformation);
    }
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), before);
    testkit::SaveScreenshot(&form, "options-dialog-checks");
}

// Outside demo mode, the listed widgets are enabled. The change password button is enabled because
// a password hook is set, while the filter button is disabled because no filter hook is set.
// Checking demo mode disables the listed widgets and every label but leaves the defaults button
// enabled.
TEST_F(OptionsFormTest, DemoModeDisablesTheListAndAccountAndHooksEnableTheirButtons)
{
    TOptionsStore store;
    // A do-nothing hook is enough to enable ChangePasswordButton.
    TOptionsForm::SetChangePasswordHook([](QWidget *) {});
    TApplicationOptions options = LiveOptions();
    store.SaveOptionsToIniFile(options, true);
    TOptionsForm form(store);
    form.Prepare();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const char *followDemo[] = {"ObjectGrid",   "InsertObjectButton", "AppendObjectButton", "DeleteObjectButton",
                                "UpButton",     "DownButton",         "ServerIPEdit",       "DataPortEdit",
                                "ArchivesPortEdit", "LoginEdit",      "PasswordEdit",       "ChangePasswordButton"};
    auto *demo = Child<QCheckBox>(form, "DemoModeCheckBox");
    EXPECT_FALSE(demo->isChecked());
    for (const char *name : followDemo)
        EXPECT_TRUE(Child<QWidget>(form, name)->isEnabled()) << name;
    // No track filter hook is set in this test, so the filter button stays disabled even in live
    // mode.
    EXPECT_FALSE(Child<QPushButton>(form, "FilterButton")->isEnabled());

    QTest::mouseClick(demo, Qt::LeftButton);
    ASSERT_TRUE(demo->isChecked());
    for (const char *name : followDemo)
        EXPECT_FALSE(Child<QWidget>(form, name)->isEnabled()) << name;
    // Every QLabel in the form is checked, including those beside widgets not in the list above.
    for (QLabel *label : form.findChildren<QLabel *>())
        EXPECT_FALSE(label->isEnabled()) << label->text().toStdString();
    EXPECT_TRUE(Child<QPushButton>(form, "DefaultsButton")->isEnabled());
    testkit::SaveScreenshot(&form, "options-dialog-demo");

    // In demo mode empty account fields pass.
    Child<QLineEdit>(form, "LoginEdit")->clear();
    Child<QLineEdit>(form, "PasswordEdit")->clear();
    QTest::mouseClick(Child<QPushButton>(form, "ApplyButton"), Qt::LeftButton);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    TApplicationOptions stored;
    TOptionsStore(store.IniFileName()).LoadOptionsFromIniFile(stored);
    EXPECT_TRUE(stored.DemoMode);
    EXPECT_TRUE(stored.Login.isEmpty());
}

// The "..." button in column 3 of row 1 calls the object options hook. The hook gets the form as
// parent, the object number as text and the row's fuel by reference, starting at 30. Returning
// true with 17.5 updates the hidden fuel cell and writes that object's fuel at once, without
// Apply, while object 10 keeps 11.
TEST_F(OptionsFormTest, ParametersButtonWritesTheFuelConsumption)
{
    TOptionsStore store;
    TApplicationOptions options = LiveOptions();
    store.SaveOptionsToIniFile(options, true);
    QString askedNumber;
    QWidget *owner = nullptr;
    TOptionsForm::SetObjectOptionsHook([&](QWidget *parent, const QString &number, const QString &, double &fuel) {
        owner = parent;
        askedNumber = number;
        EXPECT_EQ(fuel, 30);
        fuel = 17.5;
        return true;
    });
    TOptionsForm form(store);
    form.Prepare();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *grid = Child<QTableWidget>(form, "ObjectGrid");
    auto *button = qobject_cast<QToolButton *>(grid->cellWidget(1, 3));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "...");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(askedNumber, "20");
    EXPECT_EQ(owner, &form);
    EXPECT_EQ(grid->item(1, 2)->text(), "17.5");
    TApplicationOptions stored;
    TOptionsStore(store.IniFileName()).LoadOptionsFromIniFile(stored);
    EXPECT_EQ(stored.FuelConsumption[1], 17.5);
    EXPECT_EQ(stored.FuelConsumption[0], 11);
    testkit::SaveScreenshot(&form, "options-dialog-parameters");
}

// With no ini file, RunOptionsDialog writes the defaults before showing the dialog. The dialog
// opens in demo mode with one row. Exit makes the call return false and leaves the file equal to
// GetDefaultOptions().
TEST_F(OptionsFormTest, RunWithoutAFileWritesTheDefaultsAndExitLeavesTheRecord)
{
    TOptionsStore store;
    ASSERT_FALSE(store.IniFileExists());
    bool shown = false;
    // A zero-delay timer fires only once the modal dialog's event loop runs, which is how the test
    // reaches the window while the blocking call below has not returned.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TOptionsForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        shown = true;
        EXPECT_TRUE(form->Editor().DemoMode);
        EXPECT_EQ(form->Editor().RowCount(), 1);
        testkit::SaveScreenshot(form, "options-dialog-defaults");
        QTest::mouseClick(form->findChild<QPushButton *>("ExitButton"), Qt::LeftButton);
    });
    EXPECT_FALSE(RunOptionsDialog(store, nullptr));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(store.IniFileExists());
    TApplicationOptions stored;
    store.LoadOptionsFromIniFile(stored);
    EXPECT_EQ(stored, GetDefaultOptions());
}

// A click on a check box's indicator (its middle may lie past its text).
void ClickCheckBox(QCheckBox *box)
{
    // The point sits 8 pixels from the left edge, halfway down the box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Replaces a spin field's text as a user does: click, select all, type.
void TypeInto(QAbstractSpinBox *spin, const QString &text)
{
    QTest::mouseClick(spin, Qt::LeftButton);
    // Ctrl+A selects the whole field, so the typed text replaces the old value.
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, text);
}

// The filter window first shows the option defaults with the filter off. The whole parameters
// group is disabled, but the parking duration, which lies outside the group, is not. Checking the
// filter enables the group. Apply then stores exactly the typed filter and leaves the rest of the
// record unchanged.
TEST_F(OptionsFormTest, FilterWindowEnablesItsGroupWithTheFilterAndApplyStoresItsKeys)
{
    TOptionsStore store;
    TApplicationOptions options = LiveOptions();
    store.SaveOptionsToIniFile(options, true);
    TApplicationOptions before;
    TOptionsStore(store.IniFileName()).LoadOptionsFromIniFile(before);

    TFiltrForm form(store);
    form.Prepare(options);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Настройка фильтра");
    auto *enable = Child<QCheckBox>(form, "FiltrEnableCheckBox");
    auto *group = Child<QGroupBox>(form, "ParametersGroupBox");
    auto *parking = Child<QSpinBox>(form, "MinParkingDurationSpinEdit");
    EXPECT_EQ(enable->text(), "Включить фильтр");
    EXPECT_EQ(group->title(), " Параметры фильтра ");
    // The defaults of the options.
    EXPECT_EQ(Child<QSpinBox>(form, "MinVelocitySpinEdit")->value(), 10);
    EXPECT_EQ(Child<QSpinBox>(form, "MaxVelocitySpinEdit")->value(), 220);
    EXPECT_EQ(Child<QSpinBox>(form, "MaxDistanceSpinEdit")->value(), 100);
    EXPECT_EQ(Child<QDoubleSpinBox>(form, "MinBoardVoltageSpinEdit")->text(), "13.2");
    EXPECT_EQ(parking->value(), 20);

    // Off: the group, its fields and labels are disabled; the parking duration is not.
    EXPECT_FALSE(enable->isChecked());
    const QList<QWidget *> inGroup = group->findChildren<QWidget *>();
    // Requiring at least ten children keeps the enabled-state loops from passing on an empty list.
    ASSERT_GE(inGroup.size(), 10);
    for (QWidget *w : inGroup)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(parking->isEnabled());
    testkit::SaveScreenshot(&form, "filter-window-off");

    ClickCheckBox(enable);
    for (QWidget *w : inGroup)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    TypeInto(Child<QSpinBox>(form, "MinVelocitySpinEdit"), "15");
    TypeInto(Child<QSpinBox>(form, "MaxVelocitySpinEdit"), "180");
    TypeInto(Child<QSpinBox>(form, "MaxDistanceSpinEdit"), "250");
    ClickCheckBox(Child<QCheckBox>(form, "EngineRunsCheckBox"));
    ClickCheckBox(Child<QCheckBox>(form, "BoardVoltageCheckBox"));
    auto *voltage = Child<QDoubleSpinBox>(form, "MinBoardVoltageSpinEdit");
    TypeInto(voltage, "11.4");
    // 11.4 raised by one PageUp and one Up ends at the 12.5 expected below.
    QTest::keyClick(voltage, Qt::Key_PageUp); // the large step
    QTest::keyClick(voltage, Qt::Key_Up);
    TypeInto(parking, "45");
    testkit::SaveScreenshot(&form, "filter-window-on");
    QTest::mouseClick(Child<QPushButton>(form, "ApplyButton"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);

    TTrackFilter expected;
    expected.FiltrEnable = true;
    expected.MinVelocityFiltr = 15;
    expected.MaxVelocityFiltr = 180;
    expected.MaxDistanceFiltr = 250;
    expected.EngineRunsFiltr = true;
    expected.BoardVoltageFiltr = true;
    expected.MinBoardVoltage = 12.5;
    expected.MinParkingDuration = 45;
    EXPECT_EQ(form.Filter(), expected);
    TApplicationOptions stored;
    TOptionsStore(store.IniFileName()).LoadOptionsFromIniFile(stored);
    EXPECT_EQ(TrackFilterOf(stored), expected);
    // Laying the expected filter over the record read before the window opened shows that Apply
    // changed no other key.
    SetTrackFilter(before, expected);
    EXPECT_EQ(stored, before); // nothing else changed
    QFile ini(store.IniFileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // The filter keys appear in the ini file under these names and with these exact texts.
    for (const char *line : {"FILTR_ENABLE=1", "ENGINE_RUNS_FILTR=1", "BOARD_VOLTAGE_FILTR=1", "VELOCITY_MIN_SPEED=15",
                             "VELOCITY_MAX_SPEED=180", "VELOCITY_MAX_DISTANCE=250", "MIN_BOARD_VOLTAGE=12.5",
                             "MIN_PARKING_DURATION=45"})
        EXPECT_TRUE(text.contains(line)) << line;
}

// "Фильтр" of the options dialog: "Закрыть" changes nothing; "Применить"
// stores the filter keys at once, and only them: the dialog's other edits
// wait for its own "Применить".
TEST_F(OptionsFormTest, FilterButtonOpensTheFilterWindowOnTheEditedOptions)
{
    TOptionsStore store;
    store.SaveOptionsToIniFile(LiveOptions(), true);
    // The hook runs a real filter window, parented to the given widget, on the options it
    // receives.
    TOptionsForm::SetTrackFilterHook(
        [&store](TApplicationOptions &options, QWidget *parent) { TFiltrForm(store, parent).Run(options); });
    TOptionsForm form(store);
    form.Prepare();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *filter = Child<QPushButton>(form, "FilterButton");
    ASSERT_TRUE(filter->isEnabled());
    // This login is typed but not applied; it must not reach the file when the filter window
    // stores its keys.
    Child<QLineEdit>(form, "LoginEdit")->setText("not yet applied");

    // Schedules act against the modal filter window, then clicks the filter button, which blocks
    // until that window closes. shown proves act really ran, and the parent check shows the window
    // belongs to the dialog.
    const auto inFilterWindow = [&](const std::function<void(TFiltrForm &)> &act) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto *window = qobject_cast<TFiltrForm *>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->parentWidget(), &form);
            shown = true;
            act(*window);
        });
        QTest::mouseClick(filter, Qt::LeftButton);
        EXPECT_TRUE(shown);
    };
    inFilterWindow([](TFiltrForm &window) {
        ClickCheckBox(window.findChild<QCheckBox *>("FiltrEnableCheckBox"));
        QTest::mouseClick(window.findChild<QPushButton *>("CloseButton"), Qt::LeftButton);
    });
    // Closing discards the checkbox click, both in the editor's record and in the file.
    EXPECT_FALSE(form.Editor().AO().FiltrEnable);
    TApplicationOptions stored;
    TOptionsStore(store.IniFileName()).LoadOptionsFromIniFile(stored);
    EXPECT_FALSE(stored.FiltrEnable);

    inFilterWindow([](TFiltrForm &window) {
        ClickCheckBox(window.findChild<QCheckBox *>("FiltrEnableCheckBox"));
        TypeInto(window.findChild<QSpinBox *>("MinParkingDurationSpinEdit"), "120");
        // Return in the spin box accepts the window: the values below are both taken into the
        // editor and stored.
        QTest::keyClick(window.findChild<QSpinBox *>("MinParkingDurationSpinEdit"), Qt::Key_Return);
    });
    EXPECT_TRUE(form.Editor().AO().FiltrEnable);
    EXPECT_EQ(form.Editor().AO().MinParkingDuration, 120);
    TOptionsStore(store.IniFileName()).LoadOptionsFromIniFile(stored);
    EXPECT_TRUE(stored.FiltrEnable);
    EXPECT_EQ(stored.MinParkingDuration, 120);
    // The file still holds the old login, so only the filter keys were written.
    EXPECT_EQ(stored.Login, "user");
    // The options dialog stays open after the filter window closes.
    EXPECT_TRUE(form.isVisible());
}

} // namespace
} // namespace zemlar
