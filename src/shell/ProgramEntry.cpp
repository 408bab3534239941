#include "shell/ProgramEntry.h"

#include "shell/ApplicationEx.h"
#include "shell/MessageBox.h"
#include "shell/ShellTexts.h"

#include <QApplication>
#include <QWidget>

namespace zemlar {

TProgramWindows::~TProgramWindows()
{
    // Destroy in reverse creation order; the main window goes last.
    while (!owned.empty())
        owned.pop_back();
}

QString StartupErrorText(const QStringList &errors)
{
    return texts::InitFailed + QStringLiteral("\r\n\r\n") + errors.join(QStringLiteral("\r\n"));
}

int RunEntry(TApplicationEx &app, const TEntryHooks &hooks)
{
    if (!app.Init(true)) {
        ShowErrorBox(StartupErrorText(app.Errors()));
        return 1;
    }
    // Each window carries its own caption: no application name is added to
    // the titles (a display name would be, by the window system).
    std::unique_ptr<TProgramWindows> windows = hooks.createWindows ? hooks.createWindows() : nullptr;
    int code = 0;
    if (windows && hooks.runLoop)
        code = hooks.runLoop(*windows);
    windows.reset();
    app.Shutdown();
    return code;
}

} // namespace zemlar
