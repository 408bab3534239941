/*
 * Checks the system, keeps one running copy per user, lays out the working folders and opens the
 * local database, the system parameters and the store for the application object.
 * GatherSystemFacts measures the screen, Qt, the web engine and the SQLite driver, and
 * CheckSystemRequirements turns the first unmet one into an EApplicationExError. DoInit runs its
 * steps in a fixed order: instance checks, requirements, folders, database, parameters, store,
 * then an emptied temporary folder. DoShutdown writes parameters and store, shuts the database
 * down with the scheduled actions, empties the temporary folder and releases the lock.
 */
#include "shell/ExpertApplication.h"

#include "shell/Errors.h"
#include "shell/ExchangeFileDialog.h"
#include "shell/MessageBox.h"
#include "shell/ScreenCursor.h"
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
    // The engine counts as installed only when both its core library link and its helper process
    // are present.
    const QString libDir = QLibraryInfo::path(QLibraryInfo::LibrariesPath);
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    const QFileInfo lib(libDir + QStringLiteral("/libQt6WebEngineCore.so.6"));
    if (!lib.exists() || !QFileInfo::exists(helper))
        return {};
    // canonicalFilePath follows the .so.6 link to the real file, whose name carries the full
    // version; a name without the expected prefix gives just "6".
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
    // Without a primary screen both sizes stay invalid QSize values of -1, which the screen check
    // in CheckSystemRequirements then refuses.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        facts.screen = screen->size();
        facts.desktop = screen->availableSize();
        facts.logicalDpiX = qRound(screen->logicalDotsPerInchX());
    }
    // The build's Qt major version must be the one at run time.
    facts.systemSupported = QVersionNumber::fromString(QString::fromLatin1(qVersion())).majorVersion() == QT_VERSION_MAJOR;
    facts.browserVersion = WebEngineVersion();
    // Only the driver's presence is tested: 3.0 when QSQLITE is available, 0.0 otherwise, which
    // the 2.7 check rejects.
    facts.databaseVersion = QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")) ? 3.0 : 0.0;
    return facts;
}

void CheckSystemRequirements(const TSystemFacts &facts)
{
    const QString &first = texts::RequirementPrefix;
    // The checks run in this order and the first failure raises, so a small screen is reported
    // even when the browser is also missing.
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
    // Example: "6.4.2" gives dot 1 and major 6, which passes; an empty version has no dot and
    // gives -1, which fails below.
    int major = dot < 0 ? -1 : facts.browserVersion.left(dot).toInt(&ok);
    // Text before the dot that is not a number, such as "x.1", also counts as -1.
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
    // Links are removed, never followed: neither into linked folders nor,
    // when a removal is refused, to change what a link points at.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Most files go at the first attempt; only a refused removal leads to the permission
        // change and a second try.
        if (QFile::remove(path))
            continue;
        // A file goes when its folder may be written: a read-only folder
        // below the temporary folder is made writable for it.
        const QString parent = QFileInfo(path).absolutePath();
        // A parent that is itself a link keeps its permissions, so nothing outside the tree is
        // changed through it.
        if (!QFileInfo(parent).isSymLink())
            QFile::setPermissions(parent, QFile::permissions(parent) | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A file still refused makes the result false, but the loop goes on with the remaining
        // files.
        if (!QFile::remove(path))
            ok = false;
    }
    return ok;
}

namespace {

// Set by the constructor and cleared by the destructor of the same object; read through ExpertApp.
TZemlarExpertApplication *gExpertApp = nullptr;

} // namespace

TZemlarExpertApplication *ExpertApp()
{
    return gExpertApp;
}

TZemlarExpertApplication::TZemlarExpertApplication()
    : FStore(std::make_unique<TZemlarExpertStore>()), FDB(std::make_unique<TZemlarExpertDatabase>())
{
    // The folder callback captures this, so the downloader sees the folders DoInit sets later
    // rather than the empty ones of construction time.
    FDownloader = std::make_unique<TZemlarExpertDownloader>(FParams, [this] { return DataFolders(); });
    FParams.Defaults();
    FStore->Zero();
    // The database asks its questions through message boxes and hands a scheduled export back to
    // ExportDatabase.
    FDB->SetAsk([](const TMessageBoxRequest &request) { return ShowMessageBoxRequest(request); });
    FDB->SetExport([this](const QString &databaseFile) { ExportDatabase(databaseFile); });
    gExpertApp = this;
}

TZemlarExpertApplication::~TZemlarExpertApplication()
{
    ShutdownFromDestructor();
    // Cleared only when it still points at this object, so destroying an older application leaves
    // a newer one reachable.
    if (gExpertApp == this)
        gExpertApp = nullptr;
}

QString TZemlarExpertApplication::WWW() const
{
    return QStringLiteral("https://zemlar.example");
}

void TZemlarExpertApplication::SetConnectionParams(const QString &serverHost, int serverPort, int serverPortFTP,
                                                   const QString &login, const QString &password)
{
    FParams.ServerHost = serverHost;
    FParams.ServerPort = serverPort;
    FParams.ServerPortFTP = serverPortFTP;
    FParams.Login = login;
    FParams.Password = password;
}

void TZemlarExpertApplication::ReadParams()
{
    // Only TSystem's columns: the connection values handed over by the
    // monitoring window live in memory and stay.
    const TZemlarExpertSystemParams stored = FDB->DBReadSystemParams(true);
    // Passing the stored values through a row with only TSystem's columns means ReadFromRow
    // overwrites just those fields of FParams.
    TDBRow row(TZemlarExpertDatabaseMeta::Table(dbtSystem).ColumnNames());
    stored.WriteToRow(row);
    FParams.ReadFromRow(row);
}

void TZemlarExpertApplication::WriteParams()
{
    FDB->DBWriteSystemParams(FParams);
}

bool TZemlarExpertApplication::GetIsShutdownActions() const
{
    TZemlarExpertApplicationShutdownActions none{asaNone};
    // Example: an empty set or exactly {asaNone} gives false; a set holding any other action gives
    // true.
    return !FShutdownActions.IsEmpty() && !(FShutdownActions == none);
}

QString TZemlarExpertApplication::InstanceLockPath() const
{
    // Falls back to the temporary folder when no runtime folder is known.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // The user id in the name gives each user a separate lock, so only copies of the same user
    // exclude each other.
    return dir + QStringLiteral("/zemlar-2011-personal-%1.lock").arg(getuid());
}

void TZemlarExpertApplication::ExportDatabase(const QString &databaseFile)
{
    TZemlarExpertDatabaseExport::THooks hooks;
    hooks.Ask = [](const TMessageBoxRequest &request) { return ShowMessageBoxRequest(request); };
    // A chooser set through SetExportFileChooser takes the place of the file dialog.
    hooks.ChooseFile = FChooseExportFile;
    if (!hooks.ChooseFile)
        hooks.ChooseFile = [](const TExchangeFileDialog &request) { return ChooseExchangeFile(request); };
    hooks.BeginWait = [] { BeginWait(); };
    hooks.EndWait = [] { EndWait(); };
    TZemlarExpertDatabaseExport exporter(*FStore, Title(), Info().UserDocumentsDir, std::move(hooks));
    // The store was written before the database closed: the chosen folder
    // is written after it.
    if (exporter.Run(databaseFile))
        FStore->Write();
}

void TZemlarExpertApplication::DoInit()
{
    const TBusyCursorScope wait;
    if (Info().InstanceCount > 1)
        Fail(texts::AlreadyRunning);
    // Counting processes leaves a window in which two copies started together
    // both pass; the per-user lock closes it.
    auto lock = std::make_unique<QLockFile>(InstanceLockPath());
    // tryLock(0) returns at once, so a held lock fails the start instead of waiting for it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        Fail(texts::AlreadyRunning);

    const TSystemFacts facts = CollectSystemFacts();
    CheckSystemRequirements(facts);
    // Example: a 1280x720 desktop passes the 600-pixel requirement but is below 768 and counts as
    // small.
    FIsSmallScreen = facts.desktop.height() < 768;

    // All folders sit under AppDataDir followed by the title, such as data/server/ below it; each
    // ends with "/" so file names can be appended directly.
    FHomeDir = Info().AppDataDir + Title() + QLatin1Char('/');
    FDataDir = FHomeDir + QStringLiteral("data/");
    FDataServerDir = FDataDir + QStringLiteral("server/");
    FDataLocalDir = FDataDir + QStringLiteral("local/");
    FTempDir = FHomeDir + QStringLiteral("temp/");
    FReportDir = FHomeDir + QStringLiteral("report/");
    FUpdateDir = FHomeDir + QStringLiteral("update/");
    // mkpath also creates missing parents and succeeds when the folder already exists.
    for (const QString &dir : {FHomeDir, FDataDir, FDataServerDir, FDataLocalDir, FTempDir, FReportDir, FUpdateDir}) {
        if (!QDir().mkpath(dir))
            Fail(texts::FolderCreateFailed + dir + QStringLiteral(")."));
    }

    TZemlarExpertDatabaseSetup setup;
    setup.HomeDir = FHomeDir;
    setup.TempDir = FTempDir;
    setup.ProgramVersion = Info().Version;
    setup.SessionDate = QDateTimeToDateTime(Info().SessionDate);
    setup.ForceVersion = FForceVersion;
    FDB->SetSetup(setup);
    // The database must be prepared before ReadParams, which reads TSystem from it, and before it
    // serves as the store's storage.
    FDB->DBInitAndPrepare();
    ReadParams();

    FStore->SetStorage(FDB.get());
    FStore->SetDefaults(QStringLiteral("TStore"), QStringLiteral("Store"));
    FStore->Zero();
    // A failed read is logged by Read itself; the zeroed store is then written back as the stored
    // text.
    if (!FStore->Read())
        FStore->Write();
    const QString storeError = FStore->Init();
    if (!storeError.isEmpty())
        Fail(texts::StoreInitFailed + QStringLiteral("\r\n") + storeError);

    // The temporary folder is emptied at every start, and a file that cannot be removed stops the
    // start.
    if (!EmptyFolder(FTempDir))
        Fail(texts::TempCleanFailed + QStringLiteral("\r\n"));
    // The lock stays in a local until here: if any earlier step raises, it is released with the
    // local, and only a complete start keeps it.
    FInstanceLock = std::move(lock);
}

void TZemlarExpertApplication::DoShutdown()
{
    // Each part runs even when one before it failed.
    try {
        WriteParams();
    } catch (const std::exception &e) {
        LogError(DescribeException(e), true);
    }
    // Write catches and logs its own faults, so it needs no try here.
    FStore->Write();
    try {
        FDB->DBShutdown(FShutdownActions);
    } catch (const std::exception &e) {
        LogError(DescribeException(e), true);
    }
    // FTempDir is empty when DoInit stopped before setting the folders; then nothing is deleted.
    if (!FTempDir.isEmpty())
        EmptyFolder(FTempDir);
    // The lock goes last, after this copy's files are written and the temporary folder emptied.
    FInstanceLock.reset();
}

} // namespace zemlar
