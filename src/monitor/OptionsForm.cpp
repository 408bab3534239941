/*
 * Provides the options dialog: a window of Qt widgets in front of a TOptionsEditor, which holds
 * every value and rule. BuildControls builds and connects the widgets once. Run then loads the
 * stored record into the editor and shows it. Each user action calls the editor, and the affected
 * grid is redrawn from the editor's state. FShowing marks these redraws so that the change signals
 * they raise are not taken as edits. The change-password, track-filter and object-parameters
 * windows come in as process-wide hooks; an empty hook disables its button. Apply reads the line
 * edits back into the editor, runs its checks with message boxes, and closes the dialog as
 * accepted when the record is valid.
 */
#include "monitor/OptionsForm.h"

#include "monitor/OptionsFormTexts.h"
#include "monitor/OptionsStore.h"
#include "shell/Application.h"
#include "shell/MessageBox.h"
#include "shell/ScreenCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace zemlar {

namespace ft = texts::options_form;

namespace {

// Column indexes of the object grid; the fuel column exists but is hidden.
enum { colNumber, colNote, colFuel, colParams, objectColumnCount };
// Column indexes of the column grid.
enum { colIndex, colCaption, colVisible, columnColumnCount };

// Each hook is a function-local static, shared by every form in the process and empty until its
// setter is called.
TOptionsForm::TChangePasswordHook &ChangePasswordHook()
{
    static TOptionsForm::TChangePasswordHook hook;
    return hook;
}

TOptionsForm::TTrackFilterHook &TrackFilterHook()
{
    static TOptionsForm::TTrackFilterHook hook;
    return hook;
}

TOptionsForm::TObjectOptionsHook &ObjectOptionsHook()
{
    static TOptionsForm::TObjectOptionsHook hook;
    return hook;
}

// Slots must not throw: errors go to the application's handler.
template <class F> void Guarded(F &&f)
{
    // Any exception from a slot goes to the application handler. Unknown exception types are
    // wrapped in a runtime_error so that the handler always receives a std::exception.
    try {
        f();
    } catch (const std::exception &e) {
        TZemlarApplication::HandleError(e);
    } catch (...) {
        TZemlarApplication::HandleError(std::runtime_error("Неожиданная ошибка"));
    }
}


// Spin editor of the number column; the value goes to the form, not the item.
class TNumberDelegate : public QStyledItemDelegate {
public:
    using TCommit = std::function<void(int row, int number)>;
    TNumberDelegate(TCommit commit, QObject *parent) : QStyledItemDelegate(parent), FCommit(std::move(commit)) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *spin = new QSpinBox(parent);
        // The spin box cannot go outside the range CanSetNumber accepts, but duplicate numbers can
        // still be entered.
        spin->setRange(TOptionsEditor::MinObjectNumber, MaxObjectNumber);
        spin->setFrame(false);
        return spin;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        bool ok = false;
        const int value = index.data(Qt::DisplayRole).toString().toInt(&ok);
        // An empty cell, meaning a row with no number yet, opens at MinObjectNumber.
        static_cast<QSpinBox *>(editor)->setValue(ok ? value : TOptionsEditor::MinObjectNumber);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *spin = static_cast<QSpinBox *>(editor);
        // Takes text typed but not yet confirmed in the spin box, so a number typed just before
        // the editor closes is not lost.
        spin->interpretText();
        // The item is not written here; NumberEdited updates the cell only when the editor accepts
        // the number, so a refused number leaves the old text.
        FCommit(index.row(), spin->value());
    }

private:
    TCommit FCommit;
};

// Empty text for a row that has no number yet.
QString NumberText(const TObjectRow &row)
{
    return row.Number ? QString::number(*row.Number) : QString();
}

} // namespace

void TOptionsForm::SetChangePasswordHook(TChangePasswordHook hook)
{
    ChangePasswordHook() = std::move(hook);
}

void TOptionsForm::SetTrackFilterHook(TTrackFilterHook hook)
{
    TrackFilterHook() = std::move(hook);
}

void TOptionsForm::SetObjectOptionsHook(TObjectOptionsHook hook)
{
    ObjectOptionsHook() = std::move(hook);
}

TOptionsForm::TOptionsForm(TOptionsStore &store, QWidget *parent) : QDialog(parent), FStore(store)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(ft::Caption);
    resize(694, 468);
    BuildControls();
    // The password window opened from here changes the stored password
    // once the server confirms it.
    connect(&FStore, &TOptionsStore::applicationOptionsSaved, this,
            [this] { Guarded([this] { StoredOptionsSaved(); }); });
}

const QString &TOptionsForm::IniFileName() const
{
    return FStore.IniFileName();
}

void TOptionsForm::BuildControls()
{
    // Returns the widget it names, so each control can be created and named in one expression.
    auto named = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    FDemoMode = named(new QCheckBox(ft::DemoMode), "DemoModeCheckBox");
    FAutoLoad = named(new QCheckBox(ft::AutoLoadTrack), "AutoLoadCheckBox");

    // Object list.
    FObjects = named(new QTableWidget(0, objectColumnCount), "ObjectGrid");
    FObjects->setHorizontalHeaderLabels({ft::ObjectNumberColumn, ft::ObjectNoteColumn, ft::FuelConsumptionColumn,
                                         ft::ParamsColumn});
    // Consumption is only viewed and changed through the parameters window, so its column stays
    // hidden.
    FObjects->setColumnHidden(colFuel, true);
    FObjects->verticalHeader()->hide();
    FObjects->setSelectionBehavior(QAbstractItemView::SelectRows);
    FObjects->setSelectionMode(QAbstractItemView::SingleSelection);
    FObjects->horizontalHeader()->setSectionResizeMode(colNote, QHeaderView::Stretch);
    FObjects->setColumnWidth(colNumber, 80);
    FObjects->setColumnWidth(colParams, 80);
    // The grid owns the delegate as its parent, and the commit runs through Guarded like the other
    // slots.
    FObjects->setItemDelegateForColumn(
        colNumber, new TNumberDelegate([this](int row, int number) { Guarded([&] { NumberEdited(row, number); }); },
                                       FObjects));
    FInsert = named(new QPushButton(ft::InsertObject), "InsertObjectButton");
    FAppend = named(new QPushButton(ft::AppendObject), "AppendObjectButton");
    FDelete = named(new QPushButton(ft::DeleteObject), "DeleteObjectButton");
    FUp = named(new QPushButton(ft::MoveUp), "UpButton");
    FDown = named(new QPushButton(ft::MoveDown), "DownButton");
    for (QPushButton *b : {FInsert, FAppend, FDelete})
        b->setToolTip(b->text());

    auto *objectsBox = new QGroupBox(ft::ObjectsGroup);
    auto *objectsLayout = new QVBoxLayout(objectsBox);
    objectsLayout->addWidget(FObjects);
    auto *navigator = new QHBoxLayout;
    for (QPushButton *b : {FInsert, FAppend, FDelete})
        navigator->addWidget(b);
    objectsLayout->addLayout(navigator);
    auto *moves = new QHBoxLayout;
    moves->addWidget(FUp);
    moves->addWidget(FDown);
    moves->addStretch();
    objectsLayout->addLayout(moves);

    // Server and account.
    FServerIP = named(new QLineEdit, "ServerIPEdit");
    FDataPort = named(new QLineEdit, "DataPortEdit");
    FArchivesPort = named(new QLineEdit, "ArchivesPortEdit");
    FLogin = named(new QLineEdit, "LoginEdit");
    FPassword = named(new QLineEdit, "PasswordEdit");
    FPassword->setEchoMode(QLineEdit::Password);
    // Port fields take up to five digits and may be empty; PortFromText turns empty text into 0.
    const QRegularExpression digits(QStringLiteral("[0-9]{0,5}"));
    for (QLineEdit *port : {FDataPort, FArchivesPort})
        port->setValidator(new QRegularExpressionValidator(digits, port));
    FChangePassword = named(new QPushButton(ft::ChangePassword), "ChangePasswordButton");

    auto *serverBox = new QGroupBox(ft::ServerGroup);
    auto *serverLayout = new QGridLayout(serverBox);
    const std::pair<QString, QLineEdit *> fields[] = {{ft::ServerIPLabel, FServerIP},
                                                      {ft::DataPortLabel, FDataPort},
                                                      {ft::ArchivesPortLabel, FArchivesPort},
                                                      {ft::LoginLabel, FLogin},
                                                      {ft::PasswordLabel, FPassword}};
    int line = 0;
    for (const auto &[caption, edit] : fields) {
        auto *label = new QLabel(caption);
        label->setBuddy(edit);
        // The labels are collected so that UpdateControlsState can enable or disable them together
        // with their edits.
        FAccountLabels << label;
        serverLayout->addWidget(label, line, 0);
        serverLayout->addWidget(edit, line, 1);
        ++line;
    }
    // The change-password button goes in the row below the last field.
    serverLayout->addWidget(FChangePassword, line, 1, Qt::AlignRight);

    // Columns of the object table.
    FColumns = named(new QTableWidget(PropertiesCount, columnColumnCount), "ColumnGrid");
    FColumns->setHorizontalHeaderLabels({ft::ColumnIndexColumn, ft::ColumnCaptionColumn, ft::ColumnVisibleColumn});
    FColumns->verticalHeader()->hide();
    FColumns->setColumnWidth(colIndex, 30);
    FColumns->horizontalHeader()->setSectionResizeMode(colCaption, QHeaderView::Stretch);
    // Row height follows the font so that the 20 column rows stay compact.
    FColumns->verticalHeader()->setDefaultSectionSize(FColumns->fontMetrics().height() + 6);
    auto *columnsBox = new QGroupBox(ft::ColumnsGroup);
    (new QVBoxLayout(columnsBox))->addWidget(FColumns);

    FFilter = named(new QPushButton(ft::Filter), "FilterButton");
    FDefaults = named(new QPushButton(ft::Defaults), "DefaultsButton");
    FApply = named(new QPushButton(ft::Apply), "ApplyButton");
    FExit = named(new QPushButton(ft::Exit), "ExitButton");
    FApply->setDefault(true);

    auto *right = new QVBoxLayout;
    right->addWidget(serverBox);
    right->addWidget(columnsBox, 1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(objectsBox, 1);
    middle->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FFilter);
    buttons->addWidget(FDefaults);
    buttons->addStretch();
    buttons->addWidget(FApply);
    buttons->addWidget(FExit);
    auto *root = new QVBoxLayout(this);
    root->addWidget(FDemoMode);
    root->addWidget(FAutoLoad);
    root->addLayout(middle, 1);
    root->addLayout(buttons);

    // Wires a button to a member handler through a member pointer, with each call wrapped in
    // Guarded.
    auto on = [this](QAbstractButton *b, void (TOptionsForm::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    on(FDemoMode, &TOptionsForm::DemoModeClick);
    on(FInsert, &TOptionsForm::InsertClick);
    on(FAppend, &TOptionsForm::AppendClick);
    on(FDelete, &TOptionsForm::DeleteClick);
    on(FUp, &TOptionsForm::UpClick);
    on(FDown, &TOptionsForm::DownClick);
    on(FFilter, &TOptionsForm::FilterClick);
    on(FChangePassword, &TOptionsForm::ChangePasswordClick);
    on(FDefaults, &TOptionsForm::DefaultsClick);
    on(FApply, &TOptionsForm::ApplyClick);
    // Exit applies nothing, so Run returns false. Fuel consumption accepted in the parameters
    // window has already been written to the file by then.
    connect(FExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(FObjects, &QTableWidget::cellChanged, this,
            [this](int row, int column) { Guarded([&] { ObjectChanged(row, column); }); });
    // Ignored while ShowObjects rebuilds the grid, because clearing and refilling moves the
    // current cell and would overwrite the editor's current row. Row -1, which means no cell, is
    // ignored as well.
    connect(FObjects, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!FShowing && row >= 0)
            FEditor.SetCurrentRow(row);
    });
    connect(FColumns, &QTableWidget::cellChanged, this,
            [this](int row, int column) { Guarded([&] { ColumnChanged(row, column); }); });
}

void TOptionsForm::Prepare()
{
    // The stored record, never a caller's copy: what was written since (a
    // confirmed password, a fuel consumption) is what the dialog shows.
    FEditor.Load(FStore.GetApplicationOptions());
    // Controls are filled from the editor first; enabling follows last, because it depends on the
    // demo flag shown.
    ShowValues();
    // Opens the column grid on the caption cell of the first column.
    FColumns->setCurrentCell(0, colCaption);
    FObjects->setFocus();
}

bool TOptionsForm::Run()
{
    Prepare();
    return exec() == QDialog::Accepted;
}

void TOptionsForm::ShowValues()
{
    FDemoMode->setChecked(FEditor.DemoMode);
    FAutoLoad->setChecked(FEditor.AutoLoadTrack);
    FServerIP->setText(FEditor.ServerIP);
    FDataPort->setText(FEditor.DataPortText);
    FArchivesPort->setText(FEditor.ArchivesPortText);
    FLogin->setText(FEditor.Login);
    FPassword->setText(FEditor.Password);
    ShowObjects();
    ShowColumns();
    UpdateControlsState();
}

void TOptionsForm::ShowObjects()
{
    FShowing = true;
    // The whole grid is rebuilt from the editor after every list change. This also replaces each
    // parameters button, with its connection, by a new one.
    FObjects->clearContents();
    FObjects->setRowCount(FEditor.RowCount());
    // Without an object parameters hook, the buttons are shown but disabled.
    const bool paramsAvailable = bool(ObjectOptionsHook());
    for (int row = 0; row < FEditor.RowCount(); ++row) {
        const TObjectRow &r = FEditor.Row(row);
        FObjects->setItem(row, colNumber, new QTableWidgetItem(NumberText(r)));
        FObjects->setItem(row, colNote, new QTableWidgetItem(r.Note));
        auto *fuel = new QTableWidgetItem(r.FuelConsumption ? QString::number(*r.FuelConsumption) : QString());
        fuel->setFlags(fuel->flags() & ~Qt::ItemIsEditable);
        FObjects->setItem(row, colFuel, fuel);
        auto *params = new QToolButton;
        params->setText(ft::ParamsButton);
        params->setEnabled(paramsAvailable);
        connect(params, &QToolButton::clicked, this, [this, params] {
            // The row is taken from the button's position when it is clicked, not captured when it
            // is built.
            Guarded([&] { ParamsClick(FObjects->indexAt(params->pos()).row()); });
        });
        FObjects->setCellWidget(row, colParams, params);
    }
    // Puts the grid selection back on the editor's current row after the rebuild.
    if (FEditor.CurrentRow() >= 0)
        FObjects->setCurrentCell(FEditor.CurrentRow(), colNumber);
    FShowing = false;
}

void TOptionsForm::ShowColumns()
{
    FShowing = true;
    for (int i = 0; i < PropertiesCount; ++i) {
        const TColumnRow &c = FEditor.Columns()[size_t(i)];
        auto *index = new QTableWidgetItem(QString::number(i));
        // The index column is read-only; only the caption and the check box can be edited.
        index->setFlags(index->flags() & ~Qt::ItemIsEditable);
        FColumns->setItem(i, colIndex, index);
        FColumns->setItem(i, colCaption, new QTableWidgetItem(c.Caption));
        auto *visible = new QTableWidgetItem;
        // The check box is toggled directly, without an editor. Each toggle raises cellChanged,
        // which ColumnChanged handles.
        visible->setFlags((visible->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        visible->setCheckState(c.Visible ? Qt::Checked : Qt::Unchecked);
        FColumns->setItem(i, colVisible, visible);
    }
    FShowing = false;
}

void TOptionsForm::UpdateControlsState()
{
    // Whether a hook is set decides whether the change-password and filter buttons can be used.
    const TOptionsControlsState state = FEditor.ControlsState(bool(ChangePasswordHook()), bool(TrackFilterHook()));
    for (QWidget *w : std::initializer_list<QWidget *>{FObjects, FInsert, FAppend, FDelete})
        w->setEnabled(state.ObjectList);
    FUp->setEnabled(state.MoveButtons);
    FDown->setEnabled(state.MoveButtons);
    for (QWidget *w : std::initializer_list<QWidget *>{FServerIP, FDataPort, FArchivesPort, FLogin, FPassword})
        w->setEnabled(state.Account);
    for (QLabel *label : FAccountLabels)
        label->setEnabled(state.Account);
    FChangePassword->setEnabled(state.ChangePassword);
    FFilter->setEnabled(state.TrackFilter);
}

void TOptionsForm::TakeFields()
{
    // The line edits and check boxes are read back into the editor only here, just before Apply;
    // until then they are not tied to it.
    FEditor.DemoMode = FDemoMode->isChecked();
    FEditor.AutoLoadTrack = FAutoLoad->isChecked();
    FEditor.ServerIP = FServerIP->text();
    FEditor.DataPortText = FDataPort->text();
    FEditor.ArchivesPortText = FArchivesPort->text();
    FEditor.Login = FLogin->text();
    FEditor.Password = FPassword->text();
}

void TOptionsForm::DemoModeClick()
{
    // The demo flag goes to the editor at once, because the enabled state of the other controls
    // depends on it.
    FEditor.DemoMode = FDemoMode->isChecked();
    UpdateControlsState();
}

void TOptionsForm::InsertClick()
{
    // The editor decides whether a row can be added, moved or deleted; the grid is redrawn only
    // when the list changed, for example not when it is already full.
    if (FEditor.InsertRow())
        ShowObjects();
}

void TOptionsForm::AppendClick()
{
    if (FEditor.AppendRow())
        ShowObjects();
}

void TOptionsForm::DeleteClick()
{
    if (FEditor.DeleteRow())
        ShowObjects();
}

void TOptionsForm::UpClick()
{
    if (FEditor.MoveUp())
        ShowObjects();
}

void TOptionsForm::DownClick()
{
    if (FEditor.MoveDown())
        ShowObjects();
}

void TOptionsForm::NumberEdited(int row, int number)
{
    // A duplicate or out-of-range number leaves both the editor and the cell unchanged.
    if (!FEditor.SetNumber(row, number))
        return;
    FShowing = true;
    // Written under FShowing so that the resulting cellChanged is not treated as a user edit.
    FObjects->item(row, colNumber)->setText(NumberText(FEditor.Row(row)));
    FShowing = false;
}

void TOptionsForm::ObjectChanged(int row, int column)
{
    // Only the note column is edited through items; numbers go through the delegate and the other
    // columns are read-only or buttons.
    if (FShowing || column != colNote)
        return;
    FEditor.SetNote(row, FObjects->item(row, column)->text());
}

void TOptionsForm::ParamsClick(int row)
{
    const auto &hook = ObjectOptionsHook();
    if (!hook || row < 0 || row >= FEditor.RowCount())
        return;
    FEditor.SetCurrentRow(row);
    // A copy, because the hook may change the fuel value that is passed in, and SetFuelConsumption
    // changes the row afterwards.
    const TObjectRow r = FEditor.Row(row);
    // A row with no consumption opens the window at 0.
    double fuel = r.FuelConsumption.value_or(0);
    // When the hook returns false the row is left as it was; when it returns true, the value it
    // left in fuel is kept and written.
    if (!hook(this, NumberText(r), CleanNote(r.Note), fuel))
        return;
    FEditor.SetFuelConsumption(row, fuel, FStore);
    // Redraws so that the hidden fuel cell and the current row match the editor.
    ShowObjects();
}

void TOptionsForm::StoredOptionsSaved()
{
    TApplicationOptions stored;
    // Read from the options file itself; only the password is taken from it.
    FStore.LoadOptionsFromIniFile(stored);
    // The field is updated only when the stored password differs from the one loaded, so an
    // unchanged store leaves the user's typing alone.
    if (FEditor.TakeStoredPassword(stored.Password))
        FPassword->setText(FEditor.Password);
}

void TOptionsForm::ColumnChanged(int row, int column)
{
    if (FShowing)
        return;
    // Captions arrive as item text; visibility arrives as the check state of the third column.
    if (column == colCaption)
        FEditor.SetColumnCaption(row, FColumns->item(row, column)->text());
    else if (column == colVisible)
        FEditor.SetColumnVisible(row, FColumns->item(row, column)->checkState() == Qt::Checked);
}

void TOptionsForm::FilterClick()
{
    const auto &hook = TrackFilterHook();
    if (!hook)
        return;
    // The filter window edits a copy of AO; TakeTrackFilter then takes only its track filter
    // fields, whatever else the window changed.
    TApplicationOptions options = FEditor.AO();
    hook(options, this);
    FEditor.TakeTrackFilter(options);
}

void TOptionsForm::ChangePasswordClick()
{
    // The new password does not come back from this call; it arrives through the store's
    // applicationOptionsSaved signal.
    if (const auto &hook = ChangePasswordHook())
        hook(this);
}

void TOptionsForm::DefaultsClick()
{
    // Only the 20 columns go back to their defaults; objects and account fields are left alone.
    FEditor.ResetColumns();
    ShowColumns();
}

void TOptionsForm::ApplyClick()
{
    // An open cell editor hands its value over first.
    if (QWidget *focus = QApplication::focusWidget())
        for (QTableWidget *grid : {FObjects, FColumns})
            if (grid->viewport()->isAncestorOf(focus))
                grid->setFocus();
    // Line edits are read only now, after any open cell editor has handed its value over.
    TakeFields();
    TApplyResult result;
    {
        // The busy cursor stays on through the checks and the write, including while the check
        // message boxes are shown.
        const TBusyCursorScope wait;
        result = FEditor.Apply(FStore, [](const QString &message) {
            ShowMessageBox(message, ft::CheckCaption, qmbkInformation, true, 0, 0, qmbdbButton1, qmbbOK);
        });
    }
    // An invalid record keeps the dialog open so it can be corrected.
    if (result.Accepted)
        accept();
}

bool RunOptionsDialog(TOptionsStore &store, QWidget *parent)
{
    // A new form is built for every call. Run loads the current stored record, so nothing is kept
    // from an earlier showing.
    TOptionsForm form(store, parent);
    return form.Run();
}

} // namespace zemlar
