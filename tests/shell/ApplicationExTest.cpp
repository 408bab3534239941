/*
 * Tests the application base class: gathering and checking the facts of this process, counting
 * running copies per user, and the Init and Shutdown life cycle. TestApp overrides the hooks:
 * CollectInfo returns an info struct a test can spoil, DoInit runs an optional callback, and
 * DoShutdown counts its calls and then throws. Init(true) records a failure in Errors and returns
 * false, while Init(false) lets the exception escape after recording it. Only an Init that
 * succeeded makes Shutdown call DoShutdown, and only once.
 */
#include "shell/ApplicationEx.h"
#include "shell/Errors.h"
#include "shell/ShellTexts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include <unistd.h>

using namespace zemlar;

namespace {

// A set of facts that passes every check; each failing case below spoils one field, or two to show
// which is reported first.
TApplicationExInfo GoodInfo()
{
    TApplicationExInfo info;
    info.InstanceCount = 1;
    info.Version = "1.0.0.1";
    info.CompilerVersion = "GNU 12";
    info.BuildDate = QDateTime(QDate(2026, 1, 1), QTime(10, 0));
    info.SessionDate = QDateTime::currentDateTime();
    info.SessionGUID = "{X}";
    info.HostName = "host";
    info.UserName = "user";
    info.AppDataDir = "/tmp/";
    info.CommonProgramsMenu = "/usr/share/applications/";
    info.UserProgramsMenu = "/tmp/applications/";
    info.UserDocumentsDir = "/tmp/Documents/";
    return info;
}

// Subclass whose public fields let a test feed in the facts, the title and the init work, and read
// back how often shutdown ran.
class TestApp : public TApplicationEx {
public:
    QString Company() const override { return "KARVEN"; }
    QString Title() const override { return title; }

    TApplicationExInfo info = GoodInfo();
    QString title = "Test";
    std::function<void()> doInit;
    int shutdowns = 0;

protected:
    TApplicationExInfo CollectInfo() const override { return info; }
    void DoInit() override
    {
        if (doInit)
            doInit();
    }
    // Counts the call and then throws, so the tests show that Shutdown catches the error and still
    // leaves the application shut down.
    void DoShutdown() override
    {
        ++shutdowns;
        throw EApplicationExError("shutdown errors are swallowed");
    }
};

} // namespace

TEST(ApplicationEx, RealInfoOfThisProcessPassesTheChecks)
{
    const TApplicationExInfo info = GatherApplicationInfo();
    EXPECT_GE(info.InstanceCount, 1);
    EXPECT_NO_THROW(CheckApplicationInfo(info));
    for (const QString &dir : {info.ExeDir, info.WorkDir, info.TempDir, info.AppDataDir, info.UserDocumentsDir})
        EXPECT_TRUE(dir.startsWith('/') && dir.endsWith('/')) << dir.toStdString();
    EXPECT_TRUE(info.SessionGUID.startsWith('{') && info.SessionGUID.endsWith('}'));
    // A second gather returns the same session GUID, so it is fixed once per process.
    EXPECT_EQ(info.SessionGUID, GatherApplicationInfo().SessionGUID); // taken once
}

// Runs two copies of a renamed sleep binary, one as this user and one as uid 65534, and expects
// the count to include only this user's copy.
TEST(ApplicationEx, InstanceCountTakesOnlyThisUsersCopies)
{
    // Switching a child process to another user needs root, so without it the test is skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "starting another user's copy needs root";
    // Copies of one program under a name no other process has: one of this
    // user, one of the user "nobody".
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The process ID in the name keeps it unique among the processes on the machine, so the counts
    // below see only these two copies.
    const QString name = QStringLiteral("zemlar-probe-%1").arg(QCoreApplication::applicationPid());
    const QString program = dir.filePath(name);
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    const auto everyoneRuns = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // The folder and the binary must be readable and executable by others, or the child running as
    // uid 65534 could not start the program.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), everyoneRuns));
    ASSERT_TRUE(QFile::setPermissions(program, everyoneRuns));

    QProcess mine;
    mine.start(program, {"60"});
    ASSERT_TRUE(mine.waitForStarted());
    QProcess others;
    // Runs in the child between fork and exec; the group is dropped before the user, since after
    // setuid the child could no longer change its group. On failure the child exits with 127 and
    // the Running check below fails.
    others.setChildProcessModifier([] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(127);
    });
    others.start(program, {"60"});
    ASSERT_TRUE(others.waitForStarted());

    EXPECT_EQ(CountProcessesNamed(name), 1);
    EXPECT_EQ(others.state(), QProcess::Running); // switched users and runs
    // The upper-cased name still finds this user's copy.
    EXPECT_EQ(CountProcessesNamed(name.toUpper()), 1); // names compare without case
    mine.kill();
    others.kill();
    mine.waitForFinished();
    others.waitForFinished();
}

TEST(ApplicationEx, EachMissingFactFailsInitWithItsMessage)
{
    struct Case {
        std::function<void(TApplicationExInfo &)> spoil;
        QString message;
    };
    // Each case spoils fields and names the one message Init must report; both zero and negative
    // instance counts fail.
    const std::vector<Case> cases = {
        {[](auto &i) { i.InstanceCount = -1; }, texts::ErrInstanceCount},
        {[](auto &i) { i.InstanceCount = 0; }, texts::ErrInstanceCount},
        {[](auto &i) { i.Version.clear(); }, texts::ErrVersion},
        {[](auto &i) { i.CompilerVersion.clear(); }, texts::ErrCompilerVersion},
        {[](auto &i) { i.BuildDate = QDateTime(); }, texts::ErrBuildDate},
        {[](auto &i) { i.SessionDate = QDateTime(); }, texts::ErrSessionDate},
        {[](auto &i) { i.SessionGUID.clear(); }, texts::ErrSessionGUID},
        {[](auto &i) { i.HostName.clear(); }, texts::ErrHostName},
        {[](auto &i) { i.UserName.clear(); }, texts::ErrUserName},
        {[](auto &i) { i.AppDataDir.clear(); }, texts::ErrAppDataDir},
        {[](auto &i) { i.CommonProgramsMenu.clear(); }, texts::ErrCommonProgramsMenu},
        {[](auto &i) { i.UserProgramsMenu.clear(); }, texts::ErrUserProgramsMenu},
        {[](auto &i) { i.UserDocumentsDir.clear(); }, texts::ErrUserDocumentsDir},
        // Only the first failure is reported.
        {[](auto &i) { i.HostName.clear(); i.UserName.clear(); }, texts::ErrHostName},
    };
    for (const Case &c : cases) {
        // A fresh app per case keeps the errors of one case out of the next.
        TestApp app;
        c.spoil(app.info);
        bool doInitRan = false;
        app.doInit = [&] { doInitRan = true; };
        EXPECT_FALSE(app.Init(true));
        EXPECT_FALSE(app.Inited());
        // The facts are checked before DoInit, so a bad fact stops Init before any of its own work
        // runs.
        EXPECT_FALSE(doInitRan);
        ASSERT_EQ(app.Errors().size(), 1);
        EXPECT_EQ(app.Errors().first(), "EApplicationExError: " + c.message);
    }
}

TEST(ApplicationEx, EmptyTitleAndDoInitFailuresAreCollected)
{
    TestApp noTitle;
    noTitle.title.clear();
    EXPECT_FALSE(noTitle.Init(true));
    // An empty Title is checked like the facts and reported with its own message.
    EXPECT_EQ(noTitle.Errors(), QStringList{"EApplicationExError: " + texts::ErrTitle});

    TestApp failing;
    failing.doInit = [] { throw EZemlarExpertDatabaseError("нет базы"); };
    EXPECT_FALSE(failing.Init(true));
    // An error thrown by DoInit is recorded under its own class name, not wrapped in the base
    // class's error.
    EXPECT_EQ(failing.Errors(), QStringList{"EZemlarExpertDatabaseError: нет базы"});

    TestApp loud;
    loud.doInit = [] { throw EApplicationExError("громко"); };
    // With false the error escapes Init, yet it is still recorded in Errors and the app is left
    // not inited.
    EXPECT_THROW(loud.Init(false), EApplicationExError);
    EXPECT_FALSE(loud.Inited());
    EXPECT_EQ(loud.Errors().size(), 1);
}

TEST(ApplicationEx, ShutdownRunsTheShutdownWorkOnce)
{
    TestApp app;
    ASSERT_TRUE(app.Init(true));
    EXPECT_TRUE(app.Errors().isEmpty());
    EXPECT_TRUE(app.Inited());
    app.Shutdown();
    // The second call finds the app no longer inited and does not run DoShutdown again.
    app.Shutdown();
    EXPECT_EQ(app.shutdowns, 1);
    EXPECT_FALSE(app.Inited());

    TestApp neverInited;
    neverInited.info.Version.clear();
    // Init fails on the empty version, so Shutdown has nothing to undo and DoShutdown never runs.
    neverInited.Init(true);
    neverInited.Shutdown();
    EXPECT_EQ(neverInited.shutdowns, 0);
}

TEST(ApplicationEx, ErrorWrappingNamesTheLowerClass)
{
    const EZemlarExpertUserCancelError cancel;
    EXPECT_EQ(cancel.Message(), "Процесс прерван пользователем.");
    // WrapError appends the wrapped error's class name, a colon and its message after the given
    // prefix.
    EXPECT_EQ(WrapError("Ошибка загрузки. ", cancel),
              "Ошибка загрузки. EZemlarExpertUserCancelError: Процесс прерван пользователем.");
}
