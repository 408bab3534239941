#pragma once
// The message box: the one way the program asks and reports.

#include "shell/MessageBoxModel.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

namespace zemlar {

class TqenUtilsMessageBoxForm : public QDialog {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    explicit TqenUtilsMessageBoxForm(const TMessageBoxRequest &request, QWidget *parent = nullptr);

    // Replaces the time source and restarts the countdown from its "now".
    void SetClock(Clock clock);
    // One step of the auto-close timer: caption, fading, closing.
    void Tick();

    QPushButton *Button(int index) const; // 0..3, left to right
    int DefaultButtonIndex() const { return FDefaultIndex; }
    int Opacity() const { return FOpacity; }
    QString MessageText() const;
    bool ClockVisible() const;

public slots:
    void CopyToClipboard();
    // Esc and the title bar's close press the set's cancel button; a set
    // without one stays open.
    void reject() override;
    void done(int result) override;

private:
    void BlinkClock();

    TMessageBoxRequest FRequest;
    QString FCaption;
    QLabel *FIcon = nullptr;
    QLabel *FClock = nullptr;
    QTextEdit *FText = nullptr;
    std::array<QPushButton *, 4> FButtons{};
    int FDefaultIndex = -1;
    int FCancelIndex = -1;
    QTimer *FCloseTimer = nullptr;
    QTimer *FBlinkTimer = nullptr;
    Clock FClockSource;
    qint64 FStart = 0;
    int FOpacity = 255;
};

// Shows the box modally and returns its modal result. An empty caption takes
// the kind's default.
int ShowMessageBox(const QString &text, const QString &caption, int kind, bool smallForm, int fadingTimeout,
                   int autoCloseTimeout, TqenMessageBoxDefButton defButton, TqenMessageBoxButtons buttons);
// The same for a request made without widgets.
int ShowMessageBoxRequest(const TMessageBoxRequest &request);
int ShowErrorBox(const QString &text, int autoCloseTimeout = 0, int fadingTimeout = 3000, bool smallForm = false);
int ShowInfoBox(const QString &text, int autoCloseTimeout = 0, int fadingTimeout = 0, bool smallForm = true);
int ShowWarningBox(const QString &text, int autoCloseTimeout = 0, int fadingTimeout = 0, bool smallForm = true);

void NotImplemented();
void UnderConstruction();

// Lets tests and scripted runs answer boxes instead of a user. While set,
// every box goes to the hook and no window is shown.
using TMessageBoxHook = std::function<int(const TMessageBoxRequest &)>;
void SetMessageBoxHook(TMessageBoxHook hook);

} // namespace zemlar
