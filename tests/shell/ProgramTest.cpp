// The built programs run and installed as a user would: from a terminal
// without a display, on the test's display, and into a staging folder.

#include "monitor/OptionsStore.h"
#include "shell/ApplicationEx.h"
#include "shell/BuildInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <iostream>

#include <unistd.h>

using namespace zemlar;

namespace {

// The client is taken from the build tree, whose location is fixed when the test is compiled.
const QString BuiltClient = QStringLiteral(ZEMLAR_BINARY_DIR "/bin/zemlar");

// The defaults read as a failure (exit −1, crashed), so a run killed for taking too long never
// passes as a clean exit.
struct TRun {
    int exitCode = -1;
    bool crashed = true;
    std::string out, err;
};

// If the program does not finish within timeoutMs, it is killed and waited for, so the QProcess is
// not destroyed while the child still runs. The default failed TRun then comes back with a note in
// err. Otherwise the exit data and both output streams are read once the child has exited.
TRun RunProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &env, int timeoutMs = 30'000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = "did not finish in time";
        return run;
    }
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// Dropping the variables Qt uses to pick a display or platform makes the child behave as if
// started from a bare terminal.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return env;
}

// Key=value lines of the [Desktop Entry] group.
QMap<QString, QString> DesktopEntry(const QString &fileName)
{
    QFile file(fileName);
    QMap<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inEntry = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        // Each group header switches collection on or off, so only keys inside [Desktop Entry] are
        // kept. Splitting at the first '=' lets values contain '='. A missing file gives an empty
        // map, so the later checks fail on empty values instead of aborting.
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.contains('='))
            keys.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    return keys;
}

} // namespace

// Help must go to stdout with exit 0 and an empty stderr, even with no display to connect to.
TEST(Program, HelpAndVersionWorkWithoutADisplay)
{
    const TRun help = RunProgram(BuiltClient, {"--help"}, WithoutDisplay());
    EXPECT_FALSE(help.crashed) << help.err;
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: zemlar [options]\n")) << help.out;
    for (const char *option : {"--help", "--version", "--screenshot <file>", "--quit-after <ms>"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");

    const TRun version = RunProgram(BuiltClient, {"-v"}, WithoutDisplay());
    EXPECT_FALSE(version.crashed) << version.err;
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "zemlar " + BuildVersion().toStdString() + "\n");
    EXPECT_EQ(version.err, "");
}

TEST(Program, WebEngineStartParametersReachStderrOnlyInDebugMode)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    if (CountProcessesNamed("zemlar") != 0)
        GTEST_SKIP() << "a client of this user is running; a second copy would be refused";

    // Each mode gets a fresh home, so the options written for one run cannot leak into the other.
    for (bool debugMode : {false, true}) {
        SCOPED_TRACE(debugMode ? "DEBUGMODE=1" : "DEBUGMODE=0");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString data = home.filePath("data");
        const QString runtime = home.filePath("run");
        QDir().mkpath(runtime);
        // Qt expects XDG_RUNTIME_DIR to be owner-only and warns on stderr otherwise, which would
        // muddy the stderr check below.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            // This path lies under the data directory that is passed as XDG_DATA_HOME below. The
            // inner scope ends the store before the client starts.
            TOptionsStore store(data + "/Zemlar 2011 Personal/Zemlar_2011_Personal.ini");
            TApplicationOptions options = store.GetApplicationOptions();
            options.DebugMode = debugMode;
            store.SaveOptionsToIniFile(options, true);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Removing the rules keeps the user's own logging setup from turning the checked category
        // on or off.
        env.remove("QT_LOGGING_RULES");
        // Qt WebEngine does not run its sandbox as root, so the sandbox is disabled only in that
        // case.
        if (geteuid() == 0)
            env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");

        // The client quits by itself after 4000 ms. The 60 s limit leaves room for the web engine
        // to start.
        const TRun run = RunProgram(BuiltClient, {"--quit-after", "4000"}, env, 60'000);
        EXPECT_FALSE(run.crashed) << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The web engine category must appear on stderr exactly when debug mode is on.
        EXPECT_EQ(run.err.find("qt.webenginecontext") != std::string::npos, debugMode) << run.err;
    }
}

TEST(Program, InstallsTheProgramsAMenuEntryAndItsIcon)
{
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DESTDIR places the files under the staging folder, while /usr stays the prefix the install
    // writes into its paths.
    env.insert("DESTDIR", stage.path());
    const TRun install =
        RunProgram(ZEMLAR_CMAKE_COMMAND, {"--install", ZEMLAR_BINARY_DIR, "--prefix", "/usr"}, env, 120'000);
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    const QString usr = stage.path() + "/usr";
    for (const char *program : {"zemlar", "zemlar-server"})
        EXPECT_TRUE(QFileInfo(usr + "/bin/" + program).isExecutable()) << program;
    // The installed copy, not the build-tree binary, must report the same version.
    const TRun version = RunProgram(usr + "/bin/zemlar", {"--version"}, WithoutDisplay());
    EXPECT_EQ(version.out, "zemlar " + BuildVersion().toStdString() + "\n");

    const QString desktopFile = usr + "/share/applications/zemlar.desktop";
    const QMap<QString, QString> entry = DesktopEntry(desktopFile);
    EXPECT_EQ(entry.value("Type").toStdString(), "Application");
    EXPECT_EQ(entry.value("Name").toStdString(), "Zemlar 2011 Personal");
    // Only Exec's first word, the command itself, is checked. Any arguments after a space are
    // dropped.
    EXPECT_TRUE(QFileInfo(usr + "/bin/" + entry.value("Exec").section(' ', 0, 0)).isExecutable())
        << entry.value("Exec").toStdString();
    // The Icon value names a file in the scalable hicolor theme, and its first element must be
    // <svg>.
    const QString icon = usr + "/share/icons/hicolor/scalable/apps/" + entry.value("Icon") + ".svg";
    QFile svg(icon);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << icon.toStdString();
    QXmlStreamReader xml(&svg);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name().toString().toStdString(), "svg");

    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    // A missing validator does not fail the test. The note is printed and the remaining check is
    // skipped.
    if (validator.isEmpty()) {
        std::cout << "desktop-file-validate is not installed: the entry's syntax is not checked\n";
        return;
    }
    const TRun validate = RunProgram(validator, {desktopFile}, env);
    EXPECT_EQ(validate.exitCode, 0);
    // A clean entry makes the validator print nothing at all.
    EXPECT_EQ(validate.out + validate.err, "");
}
