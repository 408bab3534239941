#include "monitor/MonitorWindows.h"

#include "history/loader/LoadHistoryForm.h"
#include "history/statistics/StatisticsForm.h"

#include "monitor/AccountCommands.h"
#include "monitor/AccountNotices.h"
#include "monitor/ChangePasswordForm.h"
#include "monitor/FiltrForm.h"
#include "monitor/MainForm.h"
#include "monitor/MonitorController.h"
#include "monitor/ObjectOptionsForm.h"
#include "monitor/OptionsForm.h"
#include "monitor/RelayForm.h"

#include <QPointer>

namespace zemlar {

void WireMonitorWindows(TMainForm &form)
{
    TMonitorController &controller = form.Controller();
    auto *commands = new TAccountCommands(&controller.Session(), controller.Store(), &form);
    ConnectConfirmations(controller.Session(), *commands, &form);

    TOptionsForm::SetChangePasswordHook([commands](QWidget *parent) { TChangePasswordForm(*commands, parent).Open(); });
    TOptionsForm::SetTrackFilterHook([&controller](TApplicationOptions &options, QWidget *parent) {
        TFiltrForm(controller.Store(), parent).Run(options);
    });
    TOptionsForm::SetObjectOptionsHook([](QWidget *parent, const QString &number, const QString &note, double &fuel) {
        TObjectOptionsForm window(parent);
        return window.Run(number, note, fuel);
    });
    form.SetOptionsDialogFactory(
        [&controller](QWidget *parent) { return RunOptionsDialog(controller.Store(), parent); });

    // One relay window, not modal, kept while the main window lives.
    auto relay = std::make_shared<QPointer<TRealayForm>>();
    form.SetRelayWindowFactory([relay](QWidget *parent, TMonitorController &owner) {
        if (!*relay) {
            *relay = new TRealayForm(&owner.Session(), parent);
            (*relay)->SetRelayStatusSource([&owner](int index) { return owner.GetRelayStatus(index); });
            QObject::connect(&owner, &TMonitorController::objectListChanged, *relay,
                             [relay, &owner] { (*relay)->SetObjectList(owner.ApplicationOptions()); });
        }
        (*relay)->Run(owner.ApplicationOptions());
    });

    // One statistics window, not modal, created on first use with the
    // history loader and its period window that it asks for the files.
    auto statistics = std::make_shared<QPointer<TStatisticsForm>>();
    form.SetStatisticsWindowFactory([statistics](QWidget *parent, TMonitorController &owner) {
        if (!*statistics) {
            auto *loader = new THistoryLoader(owner.Store(), QString(), parent);
            *statistics = new TStatisticsForm(owner.Store(), *loader, parent);
            new TLoadHistoryForm(*loader, *statistics);
            QObject::connect(*statistics, &QObject::destroyed, loader, &QObject::deleteLater);
        }
        (*statistics)->Run();
    });
}

} // namespace zemlar
