#pragma once
// What the message box shows and how it behaves, without widgets: button
// sets, sizes, the default-button rule, the countdown caption and fading.

#include <QString>
#include <QSize>
#include <array>

namespace zemlar {

// Modal results, numbered as the callers compare them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11,
};

enum TqenMessageBoxButtons {
    qmbbOK,
    qmbbClose,
    qmbbOKCancel,
    qmbbYesNo,
    qmbbRetryCancel,
    qmbbYesNoCancel,
    qmbbAbortRetryIgnore,
    qmbbYesYesallNoCancel,
    qmbbYesNoNoallCancel,
};

enum TqenMessageBoxDefButton { qmbdbButton1, qmbdbButton2, qmbdbButton3, qmbdbButton4 };

enum TqenMessageBoxKind { qmbkInformation = 0, qmbkQuestion = 1, qmbkWarning = 2, qmbkError = 3 };

// One box as the program asks for it: what ShowMessageBox takes.
struct TMessageBoxRequest {
    QString text;
    QString caption;
    int kind = qmbkInformation;
    bool smallForm = false;
    int fadingTimeout = 0;
    int autoCloseTimeout = 0;
    TqenMessageBoxDefButton defButton = qmbdbButton1;
    TqenMessageBoxButtons buttons = qmbbOK;
};

struct TMessageBoxButton {
    bool visible = false;
    QString caption;
    int modalResult = mrNone;
    bool cancel = false; // pressed by Esc
};

using TMessageBoxButtonRow = std::array<TMessageBoxButton, 4>;

// Button1..Button4 of a set, left to right.
TMessageBoxButtonRow MessageBoxButtonRow(TqenMessageBoxButtons buttons);

// Index 0..3 of the default button: counts visible buttons from the left; a
// value beyond the last visible button selects the last one.
int MessageBoxDefaultIndex(TqenMessageBoxButtons buttons, TqenMessageBoxDefButton defButton);

QSize MessageBoxSize(TqenMessageBoxButtons buttons, bool smallForm);

QString MessageBoxDefaultCaption(int kind);

// "%.2u:%.2u:%.2u.%.3u" of a duration in milliseconds.
QString FormatCountdown(qint64 remainingMs);

// Opacity 0..255 of a box with the given fading timeout and time left; 255
// outside the fading period.
int MessageBoxOpacity(qint64 remainingMs, qint64 fadingTimeoutMs);

} // namespace zemlar
