#include "monitor/MonitorWindows.h"

#include "download/DataFileDownload.h"
#include "history/loader/HistoryLoader.h"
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
#include "monitor/camera/CameraForm.h"
#include "player/report/ReportForm.h"
#include "shell/ExpertApplication.h"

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

    // The history loader and its window "Загрузка трека", kept while the
    // main window lives; the window owns the loader, so the loader outlives
    // the window's own clean-up.
    auto *loader = new THistoryLoader(controller.Store(), controller.ApplicationDataFolder());
    auto *loadForm = new TLoadHistoryForm(*loader, &form);
    loader->setParent(loadForm);
    controller.SetHistoryRequest([loader](int objectIndex) { return loader->RunForTime(objectIndex); });
    controller.SetAutomaticHistoryRequest([loader](int objectIndex) { return loader->RunAutomatic(objectIndex); });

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

    // One statistics window, not modal, created on first use; it asks the
    // same history loader and its window for the files of a period.
    auto statistics = std::make_shared<QPointer<TStatisticsForm>>();
    form.SetStatisticsWindowFactory([statistics, loader](QWidget *parent, TMonitorController &owner) {
        if (!*statistics)
            *statistics = new TStatisticsForm(owner.Store(), *loader, parent);
        (*statistics)->Run();
    });

    // The camera and its window exist from the start, so the server's photo
    // tickets are handled while the window is hidden. Photos are fetched
    // through the application's downloader once it is wired.
    auto *camera = new TCameraController(&controller.Session(), &form);
    camera->setObjectName(QStringLiteral("CameraController"));
    auto *cameraForm = new TFormZemlarExpertCamera(
        *camera, [&controller]() -> const TApplicationOptions & { return controller.ApplicationOptions(); }, &form);
    form.SetCameraWindowFactory([cameraForm](QWidget *, TMonitorController &) {
        cameraForm->show();
        cameraForm->raise();
        cameraForm->activateWindow();
    });
}

void WireDiscreteSensorsReport(TMainForm &form, const TZemlarExpertReportEnvironment &environment,
                               TZemlarExpertStore *store)
{
    // The window exists from the start for the whole run; each showing
    // rebuilds its object list from the options and reloads its parameters.
    auto *report = new TFormZemlarExpertReportDiscreteSensors(&form, store, environment, [&form] {
        const TApplicationOptions &options = form.Controller().ApplicationOptions();
        QList<int> numbers;
        for (int i = 0; i < options.ObjectAmount && i < MaxObjectAmount; ++i)
            numbers << options.ObjectNumber[size_t(i)];
        return std::pair{numbers, int(options.CurrentObjectIndex)};
    });
    report->OnError = [](const std::exception &error) { TMainForm::ShowApplicationError(error); };
    form.SetDiscreteSensorsWindowFactory([report](QWidget *, TMonitorController &) { report->Run(); });
}

void WireExpertApplication(TMainForm &form, TZemlarExpertApplication &app)
{
    // Missing day files are fetched and imported by the program's
    // downloader, with its window and retry question.
    TZemlarExpertReportEnvironment environment;
    environment.DataLocalDir = app.DataLocalDir();
    environment.ReportDir = app.ReportDir();
    environment.Download = [&app](const TZemlarExpertObjectHandleArray &objects, TDateTime dateBeg,
                                  TDateTime dateEnd) {
        return app.Downloader().DownloadDataFiles(odftMDAT, objects, dateBeg, dateEnd);
    };
    WireDiscreteSensorsReport(form, environment, &app.Store());
    form.Controller().SetOnConnectionParams([&app](const TConnectionParams &params) {
        app.SetConnectionParams(params.ServerIP, params.DataServerPort, params.ArchivesServerPort, params.Login,
                                params.Password);
    });
    form.SetApplicationShutdown([&app] { return app.GetIsShutdownActions(); }, [&app] { app.Shutdown(); });
    if (auto *camera = form.findChild<TCameraController *>(QStringLiteral("CameraController"))) {
        camera->SetFolders({app.DataServerDir(), app.DataLocalDir(), app.TempDir()});
        camera->SetDownloader(&app.Downloader());
    }
}

} // namespace zemlar
