#pragma once
// The relay window "Управление реле": sets and resets the three relays of an
// object through the server. Not modal.

#include "monitor/AccountCommands.h"

#include <QDialog>
#include <QTimer>
#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zemlar {

class TRealayForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int RefreshIntervalMs = 1000;

    explicit TRealayForm(TMonitorSession *session, QWidget *parent = nullptr);

    // The main window's relay states of an object, by index.
    void SetRelayStatusSource(TRelayControl::TStatusSource source);
    // Shows the window for these options, or the reason it stays closed.
    bool Run(const TApplicationOptions &ApplicationOptions);
    // After every accepted options change.
    void SetObjectList(const TApplicationOptions &ApplicationOptions);

    TRelayControl &Control() { return FControl; }
    QComboBox *ObjectBox() const { return FObjectBox; }
    QPushButton *Button(int row, TRelayButton button) const;
    // The state image shown in a row: true for the green one.
    bool StateShown(int row) const { return FShown[row]; }
    QPixmap StatePicture(int row) const;
    const QTimer &RefreshTimer() const { return FRefreshTimer; }

public slots:
    void RefreshStates();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FillObjectBox();
    void ButtonClick(int row, TRelayButton button);

    TRelayControl FControl;
    QComboBox *FObjectBox;
    QTableWidget *FTable;
    std::array<std::array<QPushButton *, 2>, RelayCount> FButtons{};
    std::array<QLabel *, RelayCount> FStates{};
    std::array<bool, RelayCount> FShown{};
    QTimer FRefreshTimer;
    bool FFilling = false;
};

} // namespace zemlar
