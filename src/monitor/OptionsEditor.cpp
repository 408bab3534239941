/*
 * Holds an editable copy of the application options behind the options dialog and turns it back
 * into a record on "Применить". Load copies the record into FAO and spreads it into the public
 * plain fields, the object rows (FRows with the current index FCurrent) and the column rows
 * (FColumns). The list methods keep FCurrent inside the list or at -1, and number edits go through
 * CanSetNumber so that numbers stay unique and in range. Apply rebuilds FAO from the rows and
 * fields, checks it outside demo mode and hands it to the store. SetFuelConsumption is the one
 * method that also writes to the options file on its own.
 */
#include "monitor/OptionsEditor.h"

#include "monitor/OptionsFormTexts.h"
#include "monitor/OptionsStore.h"

#include <algorithm>

namespace zemlar {

namespace ft = texts::options_form;

namespace {

// Fuel consumption given to a row with none when MoveUp or MoveDown swaps it.
constexpr double SwappedFuelConsumption = 100;

} // namespace

void TOptionsEditor::Load(const TApplicationOptions &options)
{
    FAO = options;
    DemoMode = options.DemoMode;
    AutoLoadTrack = options.AutoLoadTrack;
    Login = options.Login;
    Password = options.Password;
    ServerIP = options.ServerIP;
    DataPortText = QString::number(options.DataServerPort);
    ArchivesPortText = QString::number(options.ArchivesServerPort);

    FRows.clear();
    // A negative or too large ObjectAmount cannot index past the arrays: -3 gives an empty list
    // and 25 with a limit of 20 gives 20 rows.
    const int amount = std::clamp(options.ObjectAmount, 0, MaxObjectAmount);
    for (int i = 0; i < amount; ++i)
        FRows.push_back({options.ObjectNumber[size_t(i)], CleanNote(options.ObjectNote[size_t(i)]),
                         options.FuelConsumption[size_t(i)]});
    // The first row starts as current; an empty list has no current row.
    FCurrent = FRows.empty() ? -1 : 0;

    for (int i = 0; i < PropertiesCount; ++i)
        FColumns[size_t(i)] = {options.PropertiesName[size_t(i)], options.PropertiesVisible[size_t(i)]};
}

// Demo mode locks the object list, the move buttons and the account fields. Change password also
// needs its window to be available, while the track filter depends only on availability and stays
// usable in demo mode.
TOptionsControlsState TOptionsEditor::ControlsState(bool changePasswordAvailable, bool trackFilterAvailable) const
{
    TOptionsControlsState state;
    state.ObjectList = !DemoMode;
    state.MoveButtons = !DemoMode;
    state.Account = !DemoMode;
    state.ChangePassword = !DemoMode && changePasswordAvailable;
    state.TrackFilter = trackFilterAvailable;
    return state;
}

void TOptionsEditor::SetCurrentRow(int row)
{
    // Out-of-range requests snap to the nearest row: with 3 rows, 7 selects row 2 and -1 selects
    // row 0.
    if (FRows.empty())
        FCurrent = -1;
    else
        FCurrent = std::clamp(row, 0, RowCount() - 1);
}

bool TOptionsEditor::InsertRow()
{
    if (RowCount() >= MaxObjectAmount)
        return false;
    // The new row takes the current row's index and pushes that row one place down; in an empty
    // list it lands at 0.
    const int at = FCurrent < 0 ? 0 : FCurrent;
    FRows.insert(FRows.begin() + at, TObjectRow{});
    FCurrent = at;
    return true;
}

bool TOptionsEditor::AppendRow()
{
    if (RowCount() >= MaxObjectAmount)
        return false;
    FRows.push_back(TObjectRow{});
    FCurrent = RowCount() - 1;
    return true;
}

bool TOptionsEditor::DeleteRow()
{
    if (FCurrent < 0 || FCurrent >= RowCount())
        return false;
    FRows.erase(FRows.begin() + FCurrent);
    // Re-clamping the same index makes the following row current. Deleting index 2 of 3 leaves 2
    // rows and selects index 1, and deleting the only row gives -1.
    SetCurrentRow(FCurrent);
    return true;
}

bool TOptionsEditor::CanSetNumber(int row, int number) const
{
    if (row < 0 || row >= RowCount())
        return false;
    if (number < MinObjectNumber || number > MaxObjectNumber)
        return false;
    // The target row is included in the search, so setting a row to the number it already holds is
    // refused as well.
    return std::none_of(FRows.begin(), FRows.end(), [number](const TObjectRow &r) { return r.Number == number; });
}

bool TOptionsEditor::SetNumber(int row, int number)
{
    if (!CanSetNumber(row, number))
        return false;
    FRows[size_t(row)].Number = number;
    return true;
}

void TOptionsEditor::SetNote(int row, const QString &note)
{
    if (row >= 0 && row < RowCount())
        FRows[size_t(row)].Note = note;
}

bool TOptionsEditor::Swap(int from, int to)
{
    if (from < 0 || from >= RowCount() || to < 0 || to >= RowCount())
        return false;
    // Only fuel consumption is filled in, and only on the two rows being swapped; other rows keep
    // an empty value.
    for (int i : {from, to}) {
        TObjectRow &r = FRows[size_t(i)];
        if (!r.FuelConsumption)
            r.FuelConsumption = SwappedFuelConsumption;
    }
    std::swap(FRows[size_t(from)], FRows[size_t(to)]);
    // The current row follows the moved row to its new place.
    FCurrent = to;
    return true;
}

bool TOptionsEditor::MoveUp()
{
    // With no current row the indexes are -1 and -2, which Swap rejects.
    return Swap(FCurrent, FCurrent - 1);
}

bool TOptionsEditor::MoveDown()
{
    return FCurrent >= 0 && Swap(FCurrent, FCurrent + 1);
}

void TOptionsEditor::SetFuelConsumption(int row, double value, TOptionsStore &store)
{
    if (row < 0 || row >= RowCount())
        return;
    TObjectRow &r = FRows[size_t(row)];
    r.FuelConsumption = value;
    // A row without a number cannot be matched to an object in AO or in the file, so its value
    // stays only in the row.
    if (!r.Number)
        return;
    // Keeps AO in step, so that a later Apply made before the rows are rebuilt still sees the
    // value.
    const int index = ObjectIndexOf(FAO, *r.Number);
    if (index >= 0)
        FAO.FuelConsumption[size_t(index)] = value;
    if (!store.IniFileExists())
        return;
    // Only this object's value goes to the file: the rest of the edited
    // record has not passed the checks of "Применить".
    TApplicationOptions stored;
    // Reads the file itself rather than AO, so the other fields of the file keep their stored
    // values.
    store.LoadOptionsFromIniFile(stored);
    const int storedIndex = ObjectIndexOf(stored, *r.Number);
    if (storedIndex < 0)
        return;
    stored.FuelConsumption[size_t(storedIndex)] = value;
    store.SaveOptionsToIniFile(stored, true);
}

void TOptionsEditor::TakeTrackFilter(const TApplicationOptions &edited)
{
    // Only the track filter fields are taken over from the filter window's copy; everything else
    // in AO stays as it was.
    SetTrackFilter(FAO, TrackFilterOf(edited));
}

bool TOptionsEditor::TakeStoredPassword(const QString &storedPassword)
{
    // Compared with AO's password as loaded, not with the one in the password field.
    if (storedPassword == FAO.Password)
        return false;
    FAO.Password = storedPassword;
    Password = storedPassword;
    return true;
}

void TOptionsEditor::SetColumnCaption(int index, const QString &caption)
{
    if (index >= 0 && index < PropertiesCount)
        FColumns[size_t(index)].Caption = caption;
}

void TOptionsEditor::SetColumnVisible(int index, bool visible)
{
    if (index >= 0 && index < PropertiesCount)
        FColumns[size_t(index)].Visible = visible;
}

void TOptionsEditor::ResetColumns()
{
    // A default-built record supplies the captions and visibility; nothing else of it is used.
    TApplicationOptions defaults;
    SetDefaultColumns(defaults);
    for (int i = 0; i < PropertiesCount; ++i)
        FColumns[size_t(i)] = {defaults.PropertiesName[size_t(i)], defaults.PropertiesVisible[size_t(i)]};
}

std::int32_t TOptionsEditor::PortFromText(const QString &text)
{
    QString digits;
    // Keeps only ASCII digits, so "80a80" gives 8080.
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    bool ok = false;
    const int value = digits.toInt(&ok);
    // An empty result, or one too long for an int, fails toInt and gives 0.
    return ok ? value : 0;
}

TApplyResult TOptionsEditor::Apply(TOptionsStore &store, const std::function<void(const QString &)> &showMessage)
{
    // Kept so that TakeLiveStates can match each object's earlier state to its new index.
    const TApplicationOptions before = FAO;
    TApplicationOptions &ao = FAO;

    // Rows that never got a number are not objects.
    std::vector<const TObjectRow *> objects;
    // Rows beyond MaxObjectAmount are dropped, even if they have numbers.
    for (const TObjectRow &r : FRows)
        if (r.Number && int(objects.size()) < MaxObjectAmount)
            objects.push_back(&r);

    ao.ObjectAmount = std::int32_t(objects.size());
    for (int i = 0; i < MaxObjectAmount; ++i) {
        const size_t s = size_t(i);
        // Slots past the object count are cleared so that no values of removed objects remain.
        if (i >= ao.ObjectAmount) {
            ao.ObjectNumber[s] = 0;
            ao.ObjectNote[s].clear();
            ao.FuelConsumption[s] = 0;
            ao.LastActivity[s] = {};
            continue;
        }
        const TObjectRow &r = *objects[s];
        ao.ObjectNumber[s] = *r.Number;
        ao.ObjectNote[s] = CleanNote(r.Note);
        // A missing, zero or negative consumption is stored as 0.
        ao.FuelConsumption[s] = r.FuelConsumption && *r.FuelConsumption > 0 ? *r.FuelConsumption : 0;
        // Last activity comes from the store by object number, not from the slot the object held
        // before.
        ao.LastActivity[s] = store.ReadLastActivity(*r.Number);
    }
    // The live states follow their object, wherever it moved.
    TakeLiveStates(before, ao);

    ao.DemoMode = DemoMode;
    ao.AutoLoadTrack = AutoLoadTrack;
    ao.Login = Login;
    ao.Password = Password;
    ao.ServerIP = ServerIP;
    ao.DataServerPort = PortFromText(DataPortText);
    ao.ArchivesServerPort = PortFromText(ArchivesPortText);
    for (int i = 0; i < PropertiesCount; ++i) {
        ao.PropertiesName[size_t(i)] = FColumns[size_t(i)].Caption;
        ao.PropertiesVisible[size_t(i)] = FColumns[size_t(i)].Visible;
    }
    // Starts out valid; only the checks below, which run outside demo mode, can clear this flag.
    ao.DataIsValid = true;

    TApplyResult result;
    if (!ao.DemoMode) {
        if (ao.ObjectAmount == 0)
            result.Messages << ft::NoObjects;
        if (ao.Login.isEmpty())
            result.Messages << ft::EmptyLogin;
        if (ao.Password.isEmpty())
            result.Messages << ft::EmptyPassword;
        if (!result.Messages.isEmpty())
            ao.DataIsValid = false;
        // Messages are shown after all three checks have run, in the order of the checks.
        if (showMessage)
            for (const QString &message : result.Messages)
                showMessage(message);
    }
    // The record is handed to the store whether or not the checks passed; Accepted tells the
    // caller which case occurred.
    store.SaveOptionsToIniFile(ao, false);
    result.Accepted = ao.DataIsValid;
    return result;
}

} // namespace zemlar
