#include "common/TempEnv.h"
#include "shell/Errors.h"
#include "shell/ExpertApplication.h"
#include "shell/ShellTexts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace zemlar;

namespace {

TSystemFacts GoodFacts()
{
    TSystemFacts f;
    f.screen = {1024, 600};
    f.desktop = {1024, 600};
    f.logicalDpiX = 96;
    f.browserVersion = "6.4.2";
    f.databaseVersion = 3.0;
    return f;
}

QString RequirementError(const TSystemFacts &facts)
{
    try {
        CheckSystemRequirements(facts);
    } catch (const EApplicationExError &e) {
        return e.Message();
    }
    return {};
}

class FactsApp : public TZemlarExpertApplication {
public:
    TSystemFacts facts = GoodFacts();
    ~FactsApp() override { Shutdown(); }

protected:
    TSystemFacts CollectSystemFacts() const override { return facts; }
    // CTest runs several cases of this program at once: count this copy only,
    // so the per-user lock is what keeps a second copy out here.
    TApplicationExInfo CollectInfo() const override
    {
        TApplicationExInfo info = GatherApplicationInfo();
        info.InstanceCount = 1;
        return info;
    }
};

} // namespace

TEST(ExpertApplication, SystemRequirementsInCheckOrder)
{
    const QString first = "Для корректной работы программы ";
    struct Case {
        std::function<void(TSystemFacts &)> change;
        QString message; // empty: passes
    };
    const std::vector<Case> cases = {
        {[](auto &) {}, ""},
        {[](auto &f) { f.screen = {1023, 768}; }, first + "требуется разрешение экрана не менее 1024x600."},
        {[](auto &f) { f.screen = {1280, 599}; }, first + "требуется разрешение экрана не менее 1024x600."},
        {[](auto &f) { f.desktop = {1024, 570}; }, first + "требуется размер рабочего стола не менее 1024x600."},
        {[](auto &f) { f.logicalDpiX = 120; },
         first + "в системе должны использоваться шрифты обычного размера (96 точек на дюйм)."},
        {[](auto &f) { f.systemSupported = false; }, first + "требуется версия Windows не ниже WinXP SP2."},
        {[](auto &f) { f.browserVersion = ""; },
         first + "требуется версия Internet Explorer не ниже 8.0 (обнаружена версия )."},
        {[](auto &f) { f.browserVersion = "6"; },
         first + "требуется версия Internet Explorer не ниже 8.0 (обнаружена версия 6)."},
        {[](auto &f) { f.browserVersion = "5.15.2"; },
         first + "требуется версия Internet Explorer не ниже 8.0 (обнаружена версия 5.15.2)."},
        {[](auto &f) { f.databaseVersion = 0; },
         first + "в системе должен быть установлен пакет MDAC (Microsoft Database Access Controls) версии 2.7 (или выше)."},
        // The screen is checked before the fonts.
        {[](auto &f) { f.screen = {800, 600}; f.logicalDpiX = 120; },
         first + "требуется разрешение экрана не менее 1024x600."},
    };
    for (const Case &c : cases) {
        TSystemFacts facts = GoodFacts();
        c.change(facts);
        EXPECT_EQ(RequirementError(facts), c.message);
    }
}

TEST(ExpertApplication, ThisMachineMeetsTheRequirementsUnderTheTestDisplay)
{
    EXPECT_EQ(RequirementError(GatherSystemFacts()), QString());
}

TEST(ExpertApplication, CreatesWorkingFoldersAndEmptiesTheTempFolderKeepingFolders)
{
    testkit::TempXdg xdg;
    const QString home = xdg.DataHome() + "/Zemlar 2011 Expert/";
    QDir().mkpath(home + "temp/sub/deeper");
    for (const char *name : {"temp/a.txt", "temp/sub/b.txt", "temp/sub/deeper/c.txt"}) {
        QFile f(home + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QFile::setPermissions(home + "temp/sub/b.txt", QFileDevice::ReadOwner);

    FactsApp app;
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    EXPECT_EQ(app.HomeDir(), home);
    for (const QString &dir : {app.DataDir(), app.DataServerDir(), app.DataLocalDir(), app.TempDir(),
                               app.ReportDir(), app.UpdateDir()})
        EXPECT_TRUE(QDir(dir).exists()) << dir.toStdString();
    EXPECT_EQ(app.DataServerDir(), home + "data/server/");
    EXPECT_FALSE(QFile::exists(home + "temp/a.txt"));
    EXPECT_FALSE(QFile::exists(home + "temp/sub/b.txt"));
    EXPECT_FALSE(QFile::exists(home + "temp/sub/deeper/c.txt"));
    EXPECT_TRUE(QDir(home + "temp/sub/deeper").exists());
    EXPECT_TRUE(app.IsSmallScreen()); // a 600-pixel desktop is below 768

    QFile f(home + "temp/late.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    app.Shutdown();
    EXPECT_FALSE(QFile::exists(home + "temp/late.txt"));
}

TEST(ExpertApplication, SecondCopyIsRefusedWhileTheFirstRuns)
{
    testkit::TempXdg xdg;
    FactsApp first;
    ASSERT_TRUE(first.Init(true)) << first.Errors().join('\n').toStdString();

    FactsApp second;
    EXPECT_FALSE(second.Init(true));
    EXPECT_EQ(second.Errors(), QStringList{"EApplicationExError: Приложение уже запущено."});
    EXPECT_TRUE(first.Inited()); // the first is not disturbed

    first.Shutdown();
    FactsApp third;
    EXPECT_TRUE(third.Init(true)) << third.Errors().join('\n').toStdString();
}

TEST(ExpertApplication, UnwritableHomeReportsTheFolder)
{
    testkit::TempXdg xdg;
    QDir().mkpath(xdg.DataHome());
    QFile blocker(xdg.DataHome() + "/Zemlar 2011 Expert");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    FactsApp app;
    EXPECT_FALSE(app.Init(true));
    EXPECT_EQ(app.Errors(), QStringList{"EApplicationExError: Ошибка создания рабочего каталога (" + xdg.DataHome() +
                                        "/Zemlar 2011 Expert/)."});
}
