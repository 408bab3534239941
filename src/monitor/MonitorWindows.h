#pragma once
// Connects the main window to the windows it opens: options dialog, relay
// window, password change, object parameters, the history loader "Загрузка
// трека" ("Загрузить" and the automatic load), statistics, the camera window
// and the server's confirmations and photo tickets.

#include "player/report/Report.h"

namespace zemlar {

class TMainForm;
class TZemlarExpertApplication;
class TZemlarExpertStore;

// "Отчет по дискретным датчикам": one report window over those folders,
// created here for the whole run, not modal; the application options give
// its objects.
void WireDiscreteSensorsReport(TMainForm &form, const TZemlarExpertReportEnvironment &environment,
                               TZemlarExpertStore *store);

void WireMonitorWindows(TMainForm &form);

// The options' server, ports and account reach the application's system
// parameters; the application's pending shutdown work runs at close.
void WireExpertApplication(TMainForm &form, TZemlarExpertApplication &app);

} // namespace zemlar
