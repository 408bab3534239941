/*
 * Tests TOptionsEditor, the in-memory editor that the options dialog works on, against records
 * built by LiveOptions. Each test loads a record, drives the row list, the column list and the
 * text fields, and checks the rows, the focus and the enabled-controls state. It also checks what
 * Apply and SetFuelConsumption write through a TOptionsStore to an ini file kept in a per-test
 * temporary directory. Rows are compared through Numbers. The tests pin the order the editor
 * keeps: checks and message callbacks come first, and the store is written only when every check
 * passes.
 */
#include "monitor/OptionsEditor.h"

#include "monitor/OptionsFormTexts.h"
#include "monitor/OptionsStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace zemlar {
namespace {

namespace ft = texts::options_form;

// Builds a live, non-demo record with a filled account and exactly the given objects, in order.
// The number, note and fuel arrays are cleared first so no default object survives. The i-th
// object gets fuel consumption 8 + i, so the first is 8 and the second 9, which later tests use to
// tell objects apart.
TApplicationOptions LiveOptions(std::initializer_list<std::pair<int, QString>> objects)
{
    TApplicationOptions o = GetDefaultOptions();
    o.DemoMode = false;
    o.Login = "user";
    o.Password = "secret";
    o.ObjectAmount = 0;
    o.ObjectNumber = {};
    o.ObjectNote = {};
    o.FuelConsumption = {};
    for (const auto &[number, note] : objects) {
        // The post-increment yields the slot index and raises the count in one step, so
        // ObjectAmount always equals the number of filled slots.
        const size_t i = size_t(o.ObjectAmount++);
        o.ObjectNumber[i] = number;
        o.ObjectNote[i] = note;
        o.FuelConsumption[i] = 8 + int(i);
    }
    return o;
}

// Flattens the rows to their numbers, writing -1 for a row whose Number is empty. This lets an
// inserted or appended row without a number be told apart from any valid number, since those are
// at least 1.
std::vector<int> Numbers(const TOptionsEditor &e)
{
    std::vector<int> out;
    for (const TObjectRow &r : e.Rows())
        out.push_back(r.Number.value_or(-1));
    return out;
}

// Each test gets a fresh QTemporaryDir, which is removed with the fixture, so ini files never leak
// between tests.
class OptionsEditorTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString IniName() const { return Dir.path() + "/Zemlar_2011_Personal.ini"; }
    // Returns empty bytes when the file cannot be opened, so a missing file makes contains()
    // checks fail instead of stopping the test.
    QByteArray IniText() const
    {
        QFile f(IniName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Cleaning notes touches only the rows: the leading spaces, quotes and parentheses of "
// \"Газель\" (синяя) " go, giving "Газель синяя". AO() still equals the loaded record.
TEST_F(OptionsEditorTest, LoadShowsTheRecordWithCleanNotesAndFocusesTheFirstRow)
{
    TApplicationOptions o = LiveOptions({{12, "  \"Газель\" (синяя) "}, {7, "Камаз"}});
    o.PropertiesName[3] = "Зажигание";
    o.PropertiesVisible[4] = false;
    o.DataServerPort = 7000;
    o.ArchivesServerPort = 21;
    TOptionsEditor e(o);

    EXPECT_EQ(e.AO(), o);
    EXPECT_EQ(e.CurrentRow(), 0);
    ASSERT_EQ(e.RowCount(), 2);
    EXPECT_EQ(e.Row(0), (TObjectRow{12, "Газель синяя", 8.0}));
    EXPECT_EQ(e.Row(1), (TObjectRow{7, "Камаз", 9.0}));
    EXPECT_EQ(e.Columns()[3].Caption, "Зажигание");
    EXPECT_FALSE(e.Columns()[4].Visible);
    EXPECT_EQ(e.DataPortText, "7000");
    EXPECT_EQ(e.ArchivesPortText, "21");
    EXPECT_EQ(e.Login, "user");
    EXPECT_EQ(e.Password, "secret");
    EXPECT_FALSE(e.DemoMode);

    // With no rows there is nothing to focus, so CurrentRow is -1 rather than 0.
    TOptionsEditor empty(LiveOptions({}));
    EXPECT_EQ(empty.CurrentRow(), -1);
}

// Each case starts from rows 12 and 7 plus one appended empty row at index 2. Numbers from 1 to
// 100000 inclusive are accepted. A number held by any row, even the edited row itself, is refused,
// and so is a row index that does not exist. CanSetNumber and SetNumber must agree, and a refusal
// changes no row.
TEST_F(OptionsEditorTest, NumberEditorTakesOneToOneHundredThousandWithoutDuplicates)
{
    struct Case {
        int row;
        int number;
        bool accepted;
    };
    const Case cases[] = {
        {2, 0, false},      {2, -5, false},     {2, 1, true},       {2, 100000, true}, {2, 100001, false},
        {2, 12, false},     // held by row 0
        {0, 12, false},     // the edited row's own value counts too
        {0, 7, false},      {1, 99999, true},   {3, 5, false},      // no such row
    };
    for (const Case &c : cases) {
        // A fresh editor per case keeps an accepted number from turning a later case into a
        // duplicate.
        TOptionsEditor e(LiveOptions({{12, "a"}, {7, "b"}}));
        ASSERT_TRUE(e.AppendRow());
        const std::vector<int> before = Numbers(e);
        EXPECT_EQ(e.CanSetNumber(c.row, c.number), c.accepted) << c.row << " " << c.number;
        EXPECT_EQ(e.SetNumber(c.row, c.number), c.accepted) << c.row << " " << c.number;
        std::vector<int> expected = before;
        // An accepted case changes exactly the edited row's entry and nothing else.
        if (c.accepted)
            expected[size_t(c.row)] = c.number;
        EXPECT_EQ(Numbers(e), expected) << c.row << " " << c.number;
    }
}

// InsertRow puts an empty row at the focused index and focuses it, while AppendRow adds one at the
// end and focuses it. DeleteRow removes the focused row and keeps the focus on the same index, or
// on the new last row when the last row was removed.
TEST_F(OptionsEditorTest, InsertAppendAndDeleteMoveTheFocus)
{
    TOptionsEditor e(LiveOptions({{1, "a"}, {2, "b"}, {3, "c"}}));
    e.SetCurrentRow(1);
    ASSERT_TRUE(e.InsertRow());
    EXPECT_EQ(Numbers(e), (std::vector<int>{1, -1, 2, 3}));
    EXPECT_EQ(e.CurrentRow(), 1);
    EXPECT_EQ(e.Row(1), TObjectRow{});

    ASSERT_TRUE(e.AppendRow());
    EXPECT_EQ(Numbers(e), (std::vector<int>{1, -1, 2, 3, -1}));
    EXPECT_EQ(e.CurrentRow(), 4);

    // Deleting the last row focuses the new last one.
    ASSERT_TRUE(e.DeleteRow());
    EXPECT_EQ(Numbers(e), (std::vector<int>{1, -1, 2, 3}));
    EXPECT_EQ(e.CurrentRow(), 3);
    // Deleting inside focuses the row that took its place.
    e.SetCurrentRow(1);
    ASSERT_TRUE(e.DeleteRow());
    EXPECT_EQ(Numbers(e), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(e.CurrentRow(), 1);

    // Deleting down to an empty list leaves focus -1; a further delete then fails, and an insert
    // into the empty list creates and focuses row 0.
    while (e.RowCount() > 0)
        ASSERT_TRUE(e.DeleteRow());
    EXPECT_EQ(e.CurrentRow(), -1);
    EXPECT_FALSE(e.DeleteRow());
    ASSERT_TRUE(e.InsertRow());
    EXPECT_EQ(e.CurrentRow(), 0);
}

// Alternating insert and append shows that both paths count toward MaxObjectAmount, and that both
// refuse at the limit without adding a row.
TEST_F(OptionsEditorTest, TheListStopsAtFiveHundredRows)
{
    TOptionsEditor e(LiveOptions({}));
    for (int i = 0; i < MaxObjectAmount; ++i)
        ASSERT_TRUE(i % 2 ? e.AppendRow() : e.InsertRow());
    EXPECT_FALSE(e.AppendRow());
    EXPECT_FALSE(e.InsertRow());
    EXPECT_EQ(e.RowCount(), MaxObjectAmount);
}

// Each case starts from rows 1, 2, 3. A move swaps the focused row with its neighbour and the
// focus follows the moved row. Up on the first row and Down on the last return false and change
// neither the rows nor the focus.
TEST_F(OptionsEditorTest, UpAndDownSwapWithTheNeighbourAndDoNothingAtTheEnds)
{
    struct Case {
        int current;
        bool up;
        bool moved;
        std::vector<int> numbers;
        int focus;
    };
    const Case cases[] = {
        {0, true, false, {1, 2, 3}, 0},  {0, false, true, {2, 1, 3}, 1}, {1, true, true, {2, 1, 3}, 0},
        {1, false, true, {1, 3, 2}, 2},  {2, false, false, {1, 2, 3}, 2}, {2, true, true, {1, 3, 2}, 1},
    };
    for (const Case &c : cases) {
        TOptionsEditor e(LiveOptions({{1, "a"}, {2, "b"}, {3, "c"}}));
        e.SetCurrentRow(c.current);
        EXPECT_EQ(c.up ? e.MoveUp() : e.MoveDown(), c.moved) << c.current << c.up;
        EXPECT_EQ(Numbers(e), c.numbers) << c.current << c.up;
        EXPECT_EQ(e.CurrentRow(), c.focus) << c.current << c.up;
    }
    TOptionsEditor empty(LiveOptions({}));
    EXPECT_FALSE(empty.MoveUp());
    EXPECT_FALSE(empty.MoveDown());
}

// After the appended row numbered 5 is moved up, it reads back with an empty note and fuel
// consumption 100. The row it swapped with keeps its note "a" and its fuel 8.
TEST_F(OptionsEditorTest, SwappedRowsGetEmptyNoteAndFuelConsumptionOneHundred)
{
    TOptionsEditor e(LiveOptions({{1, "a"}}));
    ASSERT_TRUE(e.AppendRow());
    ASSERT_TRUE(e.SetNumber(1, 5));
    ASSERT_TRUE(e.MoveUp());
    EXPECT_EQ(e.Row(0), (TObjectRow{5, "", 100.0}));
    EXPECT_EQ(e.Row(1), (TObjectRow{1, "a", 8.0}));
    EXPECT_EQ(e.CurrentRow(), 0);
}

// ControlsState yields five flags. The first three are on only outside demo mode. The fourth needs
// a password hook and live mode. The fifth follows only the filter hook, so it stays on in demo
// mode.
TEST_F(OptionsEditorTest, DemoModeDisablesTheObjectListAndTheAccount)
{
    struct Case {
        bool demo;
        bool passwordHook;
        bool filterHook;
        TOptionsControlsState state;
    };
    const Case cases[] = {
        {true, true, true, {false, false, false, false, true}},
        {true, false, false, {false, false, false, false, false}},
        {false, true, true, {true, true, true, true, true}},
        {false, false, true, {true, true, true, false, true}},
        {false, true, false, {true, true, true, true, false}},
    };
    for (const Case &c : cases) {
        TOptionsEditor e(LiveOptions({{1, "a"}}));
        // DemoMode is set after construction, so ControlsState reads the field at call time and
        // not the loaded record.
        e.DemoMode = c.demo;
        EXPECT_EQ(e.ControlsState(c.passwordHook, c.filterHook), c.state)
            << c.demo << c.passwordHook << c.filterHook;
    }
}

// Every caption is changed and two thirds of the columns hidden, so ResetColumns has something to
// undo. It restores the SetDefaultColumns captions and shows all columns, but leaves Login and the
// rows alone.
TEST_F(OptionsEditorTest, DefaultsRefillOnlyTheColumns)
{
    TOptionsEditor e(LiveOptions({{1, "a"}}));
    for (int i = 0; i < PropertiesCount; ++i) {
        e.SetColumnCaption(i, QString("x%1").arg(i));
        e.SetColumnVisible(i, i % 3 == 0);
    }
    e.Login = "other";
    e.ResetColumns();
    TApplicationOptions defaults;
    SetDefaultColumns(defaults);
    for (int i = 0; i < PropertiesCount; ++i) {
        EXPECT_EQ(e.Columns()[size_t(i)].Caption, defaults.PropertiesName[size_t(i)]);
        EXPECT_TRUE(e.Columns()[size_t(i)].Visible);
    }
    EXPECT_EQ(e.Columns()[0].Caption, "№ Объекта");
    EXPECT_EQ(e.Login, "other");
    EXPECT_EQ(Numbers(e), std::vector<int>{1});
}

// Apply runs its checks in a fixed order: no objects, then empty login, then empty password. It
// reports every failed check both in the result and through the callback, in that order. Demo mode
// skips all three checks. DataIsValid, the result and the existence of the file all follow whether
// any message was produced.
TEST_F(OptionsEditorTest, ApplyChecksInOrderAndWritesOnlyValidRecords)
{
    struct Case {
        bool demo;
        bool objects;
        QString login;
        QString password;
        QStringList messages;
    };
    const Case cases[] = {
        {false, true, "u", "p", {}},
        {false, false, "u", "p", {ft::NoObjects}},
        {false, true, "", "p", {ft::EmptyLogin}},
        {false, true, "u", "", {ft::EmptyPassword}},
        {false, false, "", "", {ft::NoObjects, ft::EmptyLogin, ft::EmptyPassword}},
        {false, true, "", "", {ft::EmptyLogin, ft::EmptyPassword}},
        {true, false, "", "", {}},
    };
    for (const Case &c : cases) {
        // Removing the file first makes QFile::exists report only what this case's Apply wrote.
        QFile::remove(IniName());
        TOptionsStore store(IniName());
        TOptionsEditor e(c.objects ? LiveOptions({{42, "a"}}) : LiveOptions({}));
        e.DemoMode = c.demo;
        e.Login = c.login;
        e.Password = c.password;
        QStringList shown;
        const TApplyResult r = e.Apply(store, [&](const QString &m) {
            shown << m;
            // The file must not exist yet while a message is being shown, which proves each
            // callback runs before any write.
            EXPECT_FALSE(QFile::exists(IniName())) << "boxes come before the write";
        });
        const bool valid = c.messages.isEmpty();
        EXPECT_EQ(r.Messages, c.messages) << c.demo << c.objects << c.login.toStdString() << c.password.toStdString();
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(r.Accepted, valid);
        EXPECT_EQ(e.AO().DataIsValid, valid);
        EXPECT_EQ(QFile::exists(IniName()), valid);
        if (valid) {
            TApplicationOptions stored;
            store.LoadOptionsFromIniFile(stored);
            EXPECT_EQ(stored.DemoMode, c.demo);
            EXPECT_EQ(stored.Login, c.login);
            EXPECT_EQ(stored.Password, c.password);
            // A demo record with an empty list is written with zero objects.
            EXPECT_EQ(stored.ObjectAmount, c.objects ? 1 : 0);
        }
    }
}

// Apply rebuilds the object list from the grid. It keeps the grid order, drops rows without a
// number and cleans the notes. Each object carries its per-object data by number, and fields the
// editor does not show stay as loaded.
TEST_F(OptionsEditorTest, ApplyTakesTheRowsFieldsAndColumns)
{
    TOptionsStore store(IniName());
    TApplicationOptions o = LiveOptions({{10, "old"}, {20, "gone"}, {30, "moved"}});
    o.RalayStatus[2] = {true, false, true};
    o.LastObjectStatus[2].DataIsValid = true;
    o.MinVelocityFiltr = 33; // not shown: kept as it is
    store.SaveOptionsToIniFile(o, true);
    store.SaveLastActivity(30, {{55.5, 37.25}, 40000.5});
    ASSERT_TRUE(store.Flush());

    TOptionsEditor e(o);
    e.SetCurrentRow(1);
    ASSERT_TRUE(e.DeleteRow());         // 20 goes
    ASSERT_TRUE(e.MoveUp());            // 30 first
    ASSERT_TRUE(e.AppendRow());         // a row without a number is no object
    ASSERT_TRUE(e.AppendRow());
    ASSERT_TRUE(e.SetNumber(3, 100000));
    e.SetNote(3, "'Новый' \"объект\" ");
    e.SetNote(1, " (старый)");
    // This activity is saved after the editor was built, yet it appears as LastActivity[2], so
    // Apply reads last activity from the store by object number.
    store.SaveLastActivity(100000, {{1, 2}, 3});
    // Port text is reduced to its digits: "70a88" becomes 7088, and empty text becomes 0.
    e.DataPortText = "70a88";
    e.ArchivesPortText = "";
    e.ServerIP = "host.example";
    e.AutoLoadTrack = true;
    e.SetColumnCaption(19, "Т°");
    e.SetColumnVisible(0, false);

    const TApplyResult r = e.Apply(store);
    ASSERT_TRUE(r.Accepted);
    EXPECT_TRUE(r.Messages.isEmpty());

    const TApplicationOptions &ao = e.AO();
    // The rows are 30, 10, an unnumbered row and 100000; the unnumbered one is dropped, which
    // leaves three objects.
    ASSERT_EQ(ao.ObjectAmount, 3);
    EXPECT_EQ(ao.ObjectNumber[0], 30);
    EXPECT_EQ(ao.ObjectNumber[1], 10);
    EXPECT_EQ(ao.ObjectNumber[2], 100000);
    // The slot past ObjectAmount is zeroed, so no number from the loaded record lingers there.
    EXPECT_EQ(ao.ObjectNumber[3], 0);
    EXPECT_EQ(ao.ObjectNote[0], "moved");
    EXPECT_EQ(ao.ObjectNote[1], "старый");
    EXPECT_EQ(ao.ObjectNote[2], "Новый объект");
    // Object 30 was loaded third, so LiveOptions gave it 8 + 2 = 10, and it keeps that value after
    // moving to the front.
    EXPECT_EQ(ao.FuelConsumption[0], 10.0);
    EXPECT_EQ(ao.FuelConsumption[1], 8.0);
    EXPECT_EQ(ao.FuelConsumption[2], 0.0);   // never given
    EXPECT_EQ(ao.LastActivity[0], (TCoordStamp{{55.5, 37.25}, 40000.5}));
    EXPECT_EQ(ao.LastActivity[2], (TCoordStamp{{1, 2}, 3}));
    // The relay and object status of object 30 move with it from slot 2 to slot 0. Object 10 had
    // none, so its slot is empty.
    EXPECT_EQ(ao.RalayStatus[0], (TRelayStatus{true, false, true}));
    EXPECT_TRUE(ao.LastObjectStatus[0].DataIsValid);
    EXPECT_EQ(ao.RalayStatus[1], TRelayStatus{});
    EXPECT_EQ(ao.DataServerPort, 7088);
    EXPECT_EQ(ao.ArchivesServerPort, 0);
    EXPECT_EQ(ao.ServerIP, "host.example");
    EXPECT_TRUE(ao.AutoLoadTrack);
    EXPECT_EQ(ao.PropertiesName[19], "Т°");
    EXPECT_FALSE(ao.PropertiesVisible[0]);
    EXPECT_EQ(ao.MinVelocityFiltr, 33);

    TApplicationOptions stored;
    store.LoadOptionsFromIniFile(stored);
    // The two status arrays are copied over before comparing, so the round trip through the file
    // is checked on every other field.
    stored.LastObjectStatus = ao.LastObjectStatus;
    stored.RalayStatus = ao.RalayStatus;
    EXPECT_EQ(stored, ao);
    // The section of deleted object 20 is gone from the file, and the new object has its own
    // section.
    EXPECT_FALSE(IniText().contains("[OBJECT_INFO_20]"));
    EXPECT_TRUE(IniText().contains("[OBJECT_INFO_100000]"));
}

// SetFuelConsumption updates the row and writes only that object's fuel to the store at once. The
// cleared login, the reordered rows and the new row stay out of the file until Apply. For an
// object not yet in the file, only the row changes.
TEST_F(OptionsEditorTest, FuelConsumptionOfAStoredObjectIsWrittenAloneAtOnce)
{
    TOptionsStore store(IniName());
    TApplicationOptions o = LiveOptions({{10, "a"}, {20, "b"}});
    store.SaveOptionsToIniFile(o, true);

    TOptionsEditor e(o);
    e.Login.clear();               // not applied: must not reach the file
    ASSERT_TRUE(e.MoveDown());     // rows: 20, 10
    ASSERT_TRUE(e.AppendRow());
    ASSERT_TRUE(e.SetNumber(2, 30));

    // After the move, row 1 holds object 10. The loaded record still has it in slot 0, so the row
    // is matched to its slot by object number.
    e.SetFuelConsumption(1, 12.5, store); // object 10
    EXPECT_EQ(e.Row(1).FuelConsumption, 12.5);
    EXPECT_EQ(e.AO().FuelConsumption[0], 12.5);
    TApplicationOptions stored;
    store.LoadOptionsFromIniFile(stored);
    TApplicationOptions expected = o;
    // The record read back from the file carries DataIsValid set.
    expected.DataIsValid = true;
    expected.FuelConsumption[0] = 12.5;
    EXPECT_EQ(stored, expected);

    e.SetFuelConsumption(2, 7.25, store); // object 30 is not in the file yet
    EXPECT_EQ(e.Row(2).FuelConsumption, 7.25);
    TApplicationOptions again;
    store.LoadOptionsFromIniFile(again);
    // The file is unchanged, because object 30 has no stored section to update.
    EXPECT_EQ(again, expected);
}

// TakeStoredPassword returns false and leaves the shown password alone when the stored password
// equals the one loaded with the record, even after the user typed another. A different stored
// password replaces the shown one, and Apply then writes it together with the other edits.
TEST_F(OptionsEditorTest, PasswordStoredMeanwhileIsShownAndApplied)
{
    TOptionsStore store(IniName());
    const TApplicationOptions o = LiveOptions({{10, "a"}});
    store.SaveOptionsToIniFile(o, true);
    TOptionsEditor e(o);
    e.ServerIP = "edited.example";

    // A record written with the password of the loaded one changes nothing shown.
    EXPECT_FALSE(e.TakeStoredPassword("secret"));
    e.Password = "typed";
    EXPECT_FALSE(e.TakeStoredPassword("secret"));
    EXPECT_EQ(e.Password, "typed");

    // A confirmed change replaces what is shown, and "Применить" keeps it.
    EXPECT_TRUE(e.TakeStoredPassword("confirmed1"));
    EXPECT_EQ(e.Password, "confirmed1");
    ASSERT_TRUE(e.Apply(store).Accepted);
    TApplicationOptions stored;
    store.LoadOptionsFromIniFile(stored);
    EXPECT_EQ(stored.Password, "confirmed1");
    EXPECT_EQ(stored.ServerIP, "edited.example");
}

// TakeTrackFilter copies only the filter fields. Although other carries a changed login and an
// emptied object list, the editor's record ends up equal to edited.
TEST_F(OptionsEditorTest, TrackFilterTakesOnlyTheFilterFields)
{
    const TApplicationOptions o = LiveOptions({{1, "a"}});
    TOptionsEditor e(o);
    TApplicationOptions edited = o;
    edited.FiltrEnable = true;
    edited.MinVelocityFiltr = 5;
    edited.MaxVelocityFiltr = 150;
    edited.MaxDistanceFiltr = 70;
    edited.EngineRunsFiltr = true;
    edited.BoardVoltageFiltr = true;
    edited.MinBoardVoltage = 12.4;
    edited.MinParkingDuration = 9;
    TApplicationOptions other = edited;
    other.Login = "changed";
    other.ObjectAmount = 0;
    e.TakeTrackFilter(other);
    EXPECT_EQ(e.AO(), edited);
}

// PortFromText keeps only the digits, so "1-2-3" becomes 123 and " 21 " becomes 21. Text with no
// digits becomes 0, and so does an eleven-digit value that an int cannot hold.
TEST_F(OptionsEditorTest, PortTakesDigitsOnly)
{
    const std::pair<QString, int> cases[] = {
        {"7788", 7788}, {" 21 ", 21}, {"", 0}, {"abc", 0}, {"1-2-3", 123}, {"99999999999", 0},
    };
    for (const auto &[text, port] : cases)
        EXPECT_EQ(TOptionsEditor::PortFromText(text), port) << text.toStdString();
}

} // namespace
} // namespace zemlar
