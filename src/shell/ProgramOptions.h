#pragma once
// The client's command line. Read before any application object exists, so
// that --help and --version work without a display.

#include <QString>
#include <QStringList>

namespace zemlar {

struct TProgramOptions {
    enum class TAction { Run, Help, Version };
    TAction Action = TAction::Run;
    QString Screenshot; // save a picture of the main window here, then quit
    int QuitAfterMs = 0;
    // "-forceversion" or "/forceversion" in any letter case: the local
    // database of a newer program version is opened all the same.
    bool ForceVersion = false;
};

// arguments: the whole command line, program first. Switches the client
// does not know (the toolkit's own, later features') are left alone.
TProgramOptions ParseProgramOptions(const QStringList &arguments);

// What --help and --version print.
QString ProgramHelpText(const QString &programName);
QString ProgramVersionText();

} // namespace zemlar
