#pragma once
// Shows the notices of the account commands and connects the server's
// confirmations to their boxes.

#include "monitor/AccountCommands.h"

namespace zemlar {

int ShowNotice(const TNotice &notice);
void ShowNotices(const QList<TNotice> &notices);

// Shows the box of every password, notification and action confirmation of
// the session once the session's tick has returned; context ends the
// connections.
void ConnectConfirmations(TMonitorSession &session, TAccountCommands &commands, QObject *context);

} // namespace zemlar
