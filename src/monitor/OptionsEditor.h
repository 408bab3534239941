#pragma once
// The editing logic of the options dialog: the record being edited (AO), the
// object list with its rules, the column list, the controls that demo mode
// disables, and "Применить" with its checks.

#include "monitor/ApplicationOptions.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace zemlar {

class TOptionsStore;

// One row of the object list. A new row has neither number nor fuel
// consumption until they are given.
struct TObjectRow {
    std::optional<std::int32_t> Number;
    QString Note;
    std::optional<double> FuelConsumption;

    bool operator==(const TObjectRow &) const = default;
};

// One of the 20 object-table columns.
struct TColumnRow {
    QString Caption;
    bool Visible = true;

    bool operator==(const TColumnRow &) const = default;
};

// Which controls are enabled.
struct TOptionsControlsState {
    bool ObjectList = true;     // grid, navigator buttons and " Параметры"
    bool MoveButtons = true;    // "Вверх", "Вниз"
    bool Account = true;        // login, password, address, ports and their labels
    bool ChangePassword = true; // "Смена пароля"
    bool TrackFilter = true;    // "Фильтр"

    bool operator==(const TOptionsControlsState &) const = default;
};

struct TApplyResult {
    bool Accepted = false; // the record is valid and was written
    QStringList Messages;  // boxes to show, in order
};

class TOptionsEditor {
public:
    static constexpr int MinObjectNumber = 1;

    TOptionsEditor() = default;
    explicit TOptionsEditor(const TApplicationOptions &options) { Load(options); }

    // Takes a copy into AO and fills the controls' values from it.
    void Load(const TApplicationOptions &options);
    const TApplicationOptions &AO() const { return FAO; }

    // Plain fields as shown.
    bool DemoMode = false;
    bool AutoLoadTrack = false;
    QString Login;
    QString Password;
    QString ServerIP;
    QString DataPortText;
    QString ArchivesPortText;

    TOptionsControlsState ControlsState(bool changePasswordAvailable, bool trackFilterAvailable) const;

    // --- object list -------------------------------------------------------
    int RowCount() const { return int(FRows.size()); }
    const TObjectRow &Row(int row) const { return FRows.at(size_t(row)); }
    const std::vector<TObjectRow> &Rows() const { return FRows; }
    // -1 when the list is empty.
    int CurrentRow() const { return FCurrent; }
    void SetCurrentRow(int row);

    // A new empty row before the current one (at the top of an empty list);
    // it becomes current. False when the list already has MaxObjectAmount rows.
    bool InsertRow();
    // A new empty row at the end; it becomes current.
    bool AppendRow();
    // Removes the current row; the next one (or the new last) becomes current.
    bool DeleteRow();

    // False outside 1…MaxObjectNumber or when a row, the edited one
    // included, already holds the number.
    bool CanSetNumber(int row, int number) const;
    bool SetNumber(int row, int number);
    void SetNote(int row, const QString &note);

    // Swap the current row with its neighbour and follow it; false at the
    // ends. The swapped rows lose their empty values: no note becomes empty
    // text and no fuel consumption 100.
    bool MoveUp();
    bool MoveDown();

    // The accepted value of the object parameters window for a row: kept in
    // the row and, for an object already in the options file, written there
    // at once. Only that object's value changes in the file.
    void SetFuelConsumption(int row, double value, TOptionsStore &store);

    // Takes the track filter fields of a record edited by the filter window.
    void TakeTrackFilter(const TApplicationOptions &edited);

    // The password of a record the store wrote meanwhile (a change the
    // server confirmed): when it differs from the loaded one it replaces the
    // one shown, so "Применить" keeps it. True when it did.
    bool TakeStoredPassword(const QString &storedPassword);

    // --- columns -----------------------------------------------------------
    const std::array<TColumnRow, PropertiesCount> &Columns() const { return FColumns; }
    void SetColumnCaption(int index, const QString &caption);
    void SetColumnVisible(int index, bool visible);
    // "В исходные": only the 20 columns go back to their defaults.
    void ResetColumns();

    // --- "Применить" ---------------------------------------------------------
    // Takes the controls into AO, checks it (not in demo mode) and writes a
    // valid record to the store. Each failed check is also handed to
    // showMessage as it is found, before the record is written.
    TApplyResult Apply(TOptionsStore &store, const std::function<void(const QString &)> &showMessage = {});

    // Digits of a port editor as a number; 0 when there are none.
    static std::int32_t PortFromText(const QString &text);

private:
    bool Swap(int from, int to);

    TApplicationOptions FAO;
    std::vector<TObjectRow> FRows;
    int FCurrent = -1;
    std::array<TColumnRow, PropertiesCount> FColumns;
};

} // namespace zemlar
