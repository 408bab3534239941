#pragma once
// Connects the main window to the windows it opens: options dialog, relay
// window, password change, object parameters, statistics, and the server's
// confirmations.

namespace zemlar {

class TMainForm;

void WireMonitorWindows(TMainForm &form);

} // namespace zemlar
