#pragma once
// The options dialog "Настройки": shows the options and forwards every edit
// to TOptionsEditor, which decides.

#include "monitor/OptionsEditor.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zemlar {

class TOptionsStore;

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    // Opens the password change; unset keeps "Смена пароля" disabled.
    using TChangePasswordHook = std::function<void(QWidget *parent)>;
    // Opens the track filter window on the record; unset keeps "Фильтр" disabled.
    using TTrackFilterHook = std::function<void(TApplicationOptions &options, QWidget *parent)>;
    // Opens the object parameters window over parent; true when accepted,
    // with the new fuel consumption. Unset keeps the "..." buttons disabled.
    using TObjectOptionsHook = std::function<bool(QWidget *parent, const QString &numberText,
                                                  const QString &noteText, double &fuelConsumption)>;

    static void SetChangePasswordHook(TChangePasswordHook hook);
    static void SetTrackFilterHook(TTrackFilterHook hook);
    static void SetObjectOptionsHook(TObjectOptionsHook hook);

    explicit TOptionsForm(TOptionsStore &store, QWidget *parent = nullptr);

    const QString &IniFileName() const;

    // Edits the stored options (the defaults, written at once, when there is
    // no options file yet); true when "Применить" wrote a valid record.
    bool Run();
    // The part of Run before the dialog is shown.
    void Prepare();

    const TOptionsEditor &Editor() const { return FEditor; }

private:
    void BuildControls();
    void ShowValues();
    void ShowObjects();
    void ShowColumns();
    void UpdateControlsState();
    void TakeFields();

    void DemoModeClick();
    void InsertClick();
    void AppendClick();
    void DeleteClick();
    void UpClick();
    void DownClick();
    void ParamsClick(int row);
    void ObjectChanged(int row, int column);
    void ColumnChanged(int row, int column);
    void FilterClick();
    void ChangePasswordClick();
    void DefaultsClick();
    void ApplyClick();
    void NumberEdited(int row, int number);
    void StoredOptionsSaved();

    TOptionsStore &FStore;
    TOptionsEditor FEditor;
    bool FShowing = false;

    QCheckBox *FDemoMode = nullptr;
    QCheckBox *FAutoLoad = nullptr;
    QTableWidget *FObjects = nullptr;
    QPushButton *FInsert = nullptr;
    QPushButton *FAppend = nullptr;
    QPushButton *FDelete = nullptr;
    QPushButton *FUp = nullptr;
    QPushButton *FDown = nullptr;
    QList<QLabel *> FAccountLabels;
    QLineEdit *FServerIP = nullptr;
    QLineEdit *FDataPort = nullptr;
    QLineEdit *FArchivesPort = nullptr;
    QLineEdit *FLogin = nullptr;
    QLineEdit *FPassword = nullptr;
    QTableWidget *FColumns = nullptr;
    QPushButton *FFilter = nullptr;
    QPushButton *FChangePassword = nullptr;
    QPushButton *FDefaults = nullptr;
    QPushButton *FApply = nullptr;
    QPushButton *FExit = nullptr;
};

// The options dialog for the main window: true when the options were
// accepted and written to the store.
bool RunOptionsDialog(TOptionsStore &store, QWidget *parent);

} // namespace zemlar
