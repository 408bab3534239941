#include "shell/ExpertApplication.h"

#include "shell/Errors.h"
#include "shell/ShellTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLockFile>
#include <QScreen>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QVersionNumber>

#include <unistd.h>

namespace zemlar {

namespace {

// Version of the installed web engine, read from its library's file name
// (libQt6WebEngineCore.so.6.4.2); empty when the engine is not installed.
QString WebEngineVersion()
{
    const QString libDir = QLibraryInfo::path(QLibraryInfo::LibrariesPath);
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    const QFileInfo lib(libDir + QStringLiteral("/libQt6WebEngineCore.so.6"));
    if (!lib.exists() || !QFileInfo::exists(helper))
        return {};
    const QString real = QFileInfo(lib.canonicalFilePath()).fileName();
    const QString prefix = QStringLiteral("libQt6WebEngineCore.so.");
    return real.startsWith(prefix) ? real.mid(prefix.size()) : QStringLiteral("6");
}

void Fail(const QString &message)
{
    throw EApplicationExError(message);
}

} // namespace

TSystemFacts GatherSystemFacts()
{
    TSystemFacts facts;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        facts.screen = screen->size();
        facts.desktop = screen->availableSize();
        facts.logicalDpiX = qRound(screen->logicalDotsPerInchX());
    }
    // The build's Qt major version must be the one at run time.
    facts.systemSupported = QVersionNumber::fromString(QString::fromLatin1(qVersion())).majorVersion() == QT_VERSION_MAJOR;
    facts.browserVersion = WebEngineVersion();
    facts.databaseVersion = QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")) ? 3.0 : 0.0;
    return facts;
}

void CheckSystemRequirements(const TSystemFacts &facts)
{
    const QString &first = texts::RequirementPrefix;
    if (facts.screen.height() < 600 || facts.screen.width() < 1024)
        Fail(first + texts::RequireScreen);
    if (facts.desktop.height() < 600 || facts.desktop.width() < 1024)
        Fail(first + texts::RequireDesktop);
    if (facts.logicalDpiX != 96)
        Fail(first + texts::RequireFonts);
    if (!facts.systemSupported)
        Fail(first + texts::RequireSystem);
    // The major number is the text before the first "."; none counts as -1.
    const int dot = facts.browserVersion.indexOf(QLatin1Char('.'));
    bool ok = false;
    int major = dot < 0 ? -1 : facts.browserVersion.left(dot).toInt(&ok);
    if (dot >= 0 && !ok)
        major = -1;
    if (major < 6)
        Fail(first + texts::RequireBrowser + texts::RequireBrowserTail + facts.browserVersion + QStringLiteral(")."));
    if (facts.databaseVersion < 2.7)
        Fail(first + texts::RequireDatabase + texts::RequireDatabaseTail);
}

bool EmptyFolder(const QString &folder)
{
    bool ok = true;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.remove()) {
            file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
            if (!file.remove())
                ok = false;
        }
    }
    return ok;
}

namespace {

TZemlarExpertApplication *gExpertApp = nullptr;

} // namespace

TZemlarExpertApplication *ExpertApp()
{
    return gExpertApp;
}

TZemlarExpertApplication::TZemlarExpertApplication() : FStore(std::make_unique<TZemlarExpertStore>())
{
    FStore->Zero();
    gExpertApp = this;
}

TZemlarExpertApplication::~TZemlarExpertApplication()
{
    ShutdownFromDestructor();
    if (gExpertApp == this)
        gExpertApp = nullptr;
}

QString TZemlarExpertApplication::WWW() const
{
    return QStringLiteral("https://zemlar.example");
}

QString TZemlarExpertApplication::InstanceLockPath() const
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/zemlar-2011-personal-%1.lock").arg(getuid());
}

void TZemlarExpertApplication::DoInit()
{
    if (Info().InstanceCount > 1)
        Fail(texts::AlreadyRunning);
    // Counting processes leaves a window in which two copies started together
    // both pass; the per-user lock closes it.
    auto lock = std::make_unique<QLockFile>(InstanceLockPath());
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        Fail(texts::AlreadyRunning);

    const TSystemFacts facts = CollectSystemFacts();
    CheckSystemRequirements(facts);
    FIsSmallScreen = facts.desktop.height() < 768;

    FHomeDir = Info().AppDataDir + Title() + QLatin1Char('/');
    FDataDir = FHomeDir + QStringLiteral("data/");
    FDataServerDir = FDataDir + QStringLiteral("server/");
    FDataLocalDir = FDataDir + QStringLiteral("local/");
    FTempDir = FHomeDir + QStringLiteral("temp/");
    FReportDir = FHomeDir + QStringLiteral("report/");
    FUpdateDir = FHomeDir + QStringLiteral("update/");
    for (const QString &dir : {FHomeDir, FDataDir, FDataServerDir, FDataLocalDir, FTempDir, FReportDir, FUpdateDir}) {
        if (!QDir().mkpath(dir))
            Fail(texts::FolderCreateFailed + dir + QStringLiteral(")."));
    }

    if (!EmptyFolder(FTempDir))
        Fail(texts::TempCleanFailed + QStringLiteral("\r\n"));
    FInstanceLock = std::move(lock);
}

void TZemlarExpertApplication::DoShutdown()
{
    if (!FTempDir.isEmpty())
        EmptyFolder(FTempDir);
    FInstanceLock.reset();
}

} // namespace zemlar
