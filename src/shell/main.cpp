// Program entry of the monitoring client.

#include "core/HeapTuning.h"
#include "download/FormDownload.h"
#include "monitor/MainForm.h"
#include "monitor/MonitorController.h"
#include "monitor/MonitorWindows.h"
#include "monitor/OptionsStore.h"
#include "shell/Application.h"
#include "shell/ExpertApplication.h"
#include "shell/ProgramEntry.h"
#include "shell/ProgramOptions.h"
#include "shell/TestLogForm.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <cstdio>

using namespace zemlar;

namespace {

// Qt WebEngine lists its start parameters on stderr; only the debug mode of
// the options wants them. QT_LOGGING_RULES still overrides this.
void QuietWebEngineStart(bool debugMode)
{
    if (!debugMode)
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

std::unique_ptr<TProgramWindows> CreateWindows(TZemlarExpertApplication &expertApp)
{
    auto windows = std::make_unique<TProgramWindows>();
    auto mainForm = std::make_unique<TMainForm>();
    WireMonitorWindows(*mainForm);
    WireExpertApplication(*mainForm, expertApp);
    expertApp.Downloader().SetWindow(FormDownloadWindow(mainForm.get()));
    auto log = std::make_unique<TfmTestLog>();
    mainForm->SetOperationLogWindow(log.get());
    windows->mainWindow = mainForm.get();
    windows->owned.push_back(std::move(mainForm));
    windows->owned.push_back(std::move(log));
    return windows;
}

int RunLoop(TProgramWindows &windows, const TProgramOptions &options)
{
    windows.mainWindow->show();
    if (options.QuitAfterMs > 0) {
        QTimer::singleShot(options.QuitAfterMs, windows.mainWindow, [&windows, options] {
            if (!options.Screenshot.isEmpty()) {
                const QFileInfo target(options.Screenshot);
                QDir().mkpath(target.absolutePath());
                if (windows.mainWindow->grab().save(target.absoluteFilePath(), "PNG"))
                    std::printf("Screenshot of the main window: %s\n", qPrintable(target.absoluteFilePath()));
                else
                    std::fprintf(stderr, "Could not save the screenshot to %s\n", qPrintable(target.absoluteFilePath()));
                std::fflush(stdout);
            }
            QApplication::quit();
        });
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    TuneHeapForDayFiles();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Before the application object, which needs a display.
    const TProgramOptions options = ParseProgramOptions(arguments);
    switch (options.Action) {
    case TProgramOptions::TAction::Help:
        std::fputs(qPrintable(ProgramHelpText(QFileInfo(arguments.value(0)).fileName())), stdout);
        return 0;
    case TProgramOptions::TAction::Version:
        std::fputs(qPrintable(ProgramVersionText()), stdout);
        return 0;
    case TProgramOptions::TAction::Run:
        break;
    }

    TZemlarApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zemlar"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zemlar")); // dist/zemlar.desktop
    QuietWebEngineStart(ReadDebugMode());

    TZemlarExpertApplication expertApp;
    expertApp.SetForceVersion(options.ForceVersion);
    TEntryHooks hooks;
    hooks.createWindows = [&expertApp] { return CreateWindows(expertApp); };
    hooks.runLoop = [&options](TProgramWindows &windows) { return RunLoop(windows, options); };
    return RunEntry(expertApp, hooks);
}
