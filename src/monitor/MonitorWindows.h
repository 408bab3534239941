#pragma once
// Connects the main window to the windows it opens: options dialog, relay
// window, password change, object parameters, the history loader "Загрузка
// трека" ("Загрузить" and the automatic load), and the server's confirmations.

namespace zemlar {

class TMainForm;

void WireMonitorWindows(TMainForm &form);

} // namespace zemlar
