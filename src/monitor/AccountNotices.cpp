#include "monitor/AccountNotices.h"

#include "link/Session.h"
#include "shell/Application.h"
#include "shell/MessageBox.h"

#include <QTimer>

namespace zemlar {

int ShowNotice(const TNotice &notice)
{
    return ShowMessageBox(notice.Text, notice.Caption, notice.Kind, notice.SmallForm, notice.FadingTimeout,
                          notice.AutoCloseTimeout, qmbdbButton1, qmbbOK);
}

void ShowNotices(const QList<TNotice> &notices)
{
    for (const TNotice &notice : notices)
        ShowNotice(notice);
}

namespace {

template <typename F> void Guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        TZemlarApplication::HandleError(e);
    }
}

// The confirmations arrive inside the session's tick, which is not entered
// again while it runs: a box opened there would hold the session (no table
// updates, channel tests unanswered) for as long as it is open. The handler
// decides at once; its boxes open once the tick has returned.
template <typename H> auto Confirmation(QObject *context, H handle)
{
    return [context, handle](const QByteArray &line) {
        Guarded([&] {
            const QList<TNotice> notices = handle(line);
            QTimer::singleShot(0, context, [notices] { Guarded([&] { ShowNotices(notices); }); });
        });
    };
}

} // namespace

void ConnectConfirmations(TMonitorSession &session, TAccountCommands &commands, QObject *context)
{
    QObject::connect(&session, &TMonitorSession::passwordConfirmed, context,
                     Confirmation(context, [&commands](const QByteArray &line) {
                         return commands.HandlePasswordConfirm(line);
                     }));
    QObject::connect(&session, &TMonitorSession::notificationConfirmed, context,
                     Confirmation(context, [&commands](const QByteArray &line) {
                         return QList<TNotice>{commands.HandleNotificationConfirm(line)};
                     }));
    QObject::connect(&session, &TMonitorSession::actionConfirmed, context,
                     Confirmation(context, [&commands](const QByteArray &line) {
                         return QList<TNotice>{commands.HandleActionConfirm(line)};
                     }));
}

} // namespace zemlar
