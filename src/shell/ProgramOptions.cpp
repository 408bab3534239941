#include "shell/ProgramOptions.h"

#include "shell/BuildInfo.h"

#include <QCommandLineParser>

namespace zemlar {

namespace {

struct TProgramParser {
    QCommandLineParser Parser;
    QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and quit.")};
    QCommandLineOption Version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and quit.")};
    QCommandLineOption Screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Save a picture of the main window to <file> and quit."),
                                  QStringLiteral("file")};
    QCommandLineOption QuitAfter{QStringLiteral("quit-after"),
                                 QStringLiteral("Quit after <ms> milliseconds (default 8000 with --screenshot)."),
                                 QStringLiteral("ms")};
    QCommandLineOption ForceVersion{QStringLiteral("forceversion"),
                                    QStringLiteral("Open a local database written by a newer version.")};

    TProgramParser()
    {
        Parser.setApplicationDescription(QStringLiteral("Zemlar 2011 Personal - GPS vehicle monitoring client"));
        // "-forceversion" and the toolkit's "-reverse" are words, not runs of
        // one-letter switches.
        Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        Parser.addOptions({Help, Version, Screenshot, QuitAfter, ForceVersion});
    }
};

// A switch written with "-" or "/" before its name, in any letter case.
bool HasSwitch(const QStringList &arguments, const QString &name)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if ((argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1Char('/'))) &&
            argument.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

TProgramOptions ParseProgramOptions(const QStringList &arguments)
{
    TProgramParser p;
    p.Parser.parse(arguments); // unknown switches are not errors
    TProgramOptions options;
    if (p.Parser.isSet(p.Help))
        options.Action = TProgramOptions::TAction::Help;
    else if (p.Parser.isSet(p.Version))
        options.Action = TProgramOptions::TAction::Version;
    options.Screenshot = p.Parser.value(p.Screenshot);
    options.QuitAfterMs = p.Parser.value(p.QuitAfter).toInt();
    options.ForceVersion = p.Parser.isSet(p.ForceVersion) || HasSwitch(arguments, QStringLiteral("forceversion"));
    if (!options.Screenshot.isEmpty() && options.QuitAfterMs <= 0)
        options.QuitAfterMs = 8000;
    return options;
}

QString ProgramHelpText(const QString &programName)
{
    TProgramParser p;
    // The parser names the program only when an application object exists.
    const QString text = p.Parser.helpText();
    return QStringLiteral("Usage: %1 [options]").arg(programName) + text.mid(text.indexOf(QLatin1Char('\n')));
}

QString ProgramVersionText()
{
    return QStringLiteral("zemlar %1\n").arg(BuildVersion());
}

} // namespace zemlar
