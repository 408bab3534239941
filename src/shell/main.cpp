// Program entry of the monitoring client.

#include "monitor/MainForm.h"
#include "monitor/MonitorController.h"
#include "monitor/MonitorWindows.h"
#include "shell/Application.h"
#include "shell/ExpertApplication.h"
#include "shell/ProgramEntry.h"
#include "shell/TestLogForm.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

using namespace zemlar;

namespace {

struct TRunOptions {
    QString screenshot; // save the main window here, then quit
    int quitAfterMs = 0;
};

TRunOptions ParseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Zemlar 2011 Personal"));
    parser.addHelpOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Save a picture of the main window to <file> and quit."),
                                  QStringLiteral("file"));
    QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                 QStringLiteral("Quit after <ms> milliseconds (default 8000 with --screenshot)."),
                                 QStringLiteral("ms"));
    parser.addOption(screenshot);
    parser.addOption(quitAfter);
    parser.parse(arguments); // unknown switches belong to later features
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        std::exit(0);
    }
    TRunOptions options;
    options.screenshot = parser.value(screenshot);
    options.quitAfterMs = parser.value(quitAfter).toInt();
    if (!options.screenshot.isEmpty() && options.quitAfterMs <= 0)
        options.quitAfterMs = 8000;
    return options;
}

std::unique_ptr<TProgramWindows> CreateWindows()
{
    auto windows = std::make_unique<TProgramWindows>();
    auto mainForm = std::make_unique<TMainForm>();
    WireMonitorWindows(*mainForm);
    auto log = std::make_unique<TfmTestLog>();
    mainForm->SetOperationLogWindow(log.get());
    windows->mainWindow = mainForm.get();
    windows->owned.push_back(std::move(mainForm));
    windows->owned.push_back(std::move(log));
    return windows;
}

int RunLoop(TProgramWindows &windows, const TRunOptions &options)
{
    windows.mainWindow->show();
    if (options.quitAfterMs > 0) {
        QTimer::singleShot(options.quitAfterMs, windows.mainWindow, [&windows, options] {
            if (!options.screenshot.isEmpty()) {
                const QFileInfo target(options.screenshot);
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
    TZemlarApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zemlar"));
    const TRunOptions options = ParseOptions(QApplication::arguments());

    TZemlarExpertApplication expertApp;
    TEntryHooks hooks;
    hooks.createWindows = CreateWindows;
    hooks.runLoop = [&options](TProgramWindows &windows) { return RunLoop(windows, options); };
    return RunEntry(expertApp, hooks);
}
