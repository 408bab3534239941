#pragma once
// The program's application object: system checks, single instance, working
// folders, the local database with the system parameters, and the store.

#include "shell/ApplicationEx.h"
#include "shell/ExpertStore.h"
#include "download/DataFileDownload.h"
#include "store/Database.h"
#include "store/DatabaseExchange.h"

#include <QSize>
#include <memory>

class QLockFile;

namespace zemlar {

// What the system checks look at, gathered once so they can be tested.
struct TSystemFacts {
    QSize screen;
    QSize desktop;
    int logicalDpiX = 96;
    bool systemSupported = true;
    QString browserVersion; // version text of the installed web engine, empty if absent
    double databaseVersion = 0; // version of the SQLite driver, 0 if absent
};

TSystemFacts GatherSystemFacts();

// Raises EApplicationExError with the first unmet requirement, in check order.
void CheckSystemRequirements(const TSystemFacts &facts);

// Deletes every file below the folder; the folders stay, links are removed
// and never followed. False if a file could not be deleted.
bool EmptyFolder(const QString &folder);

class TZemlarExpertApplication : public TApplicationEx {
public:
    TZemlarExpertApplication();
    ~TZemlarExpertApplication() override;

    QString Company() const override { return QStringLiteral("KARVEN"); }
    QString Title() const override { return QStringLiteral("Zemlar 2011 Expert"); }
    QString WWW() const;

    const QString &HomeDir() const { return FHomeDir; }
    const QString &DataDir() const { return FDataDir; }
    const QString &DataServerDir() const { return FDataServerDir; }
    const QString &DataLocalDir() const { return FDataLocalDir; }
    const QString &TempDir() const { return FTempDir; }
    const QString &ReportDir() const { return FReportDir; }
    const QString &UpdateDir() const { return FUpdateDir; }
    bool IsSmallScreen() const { return FIsSmallScreen; }
    // The per-user memory of windows and dialogs; empty until it is read.
    TZemlarExpertStore &Store() { return *FStore; }
    TZemlarExpertDatabase &DB() { return *FDB; }

    // The system parameters: read from the database at start, written back
    // at shutdown. The application holds the only copy.
    const TZemlarExpertSystemParams &Params() const { return FParams; }
    // Day files and photos with the download window, over these parameters
    // and working folders.
    TZemlarExpertDownloader &Downloader() { return *FDownloader; }
    // The working folders of the data files.
    TZemlarExpertDataFolders DataFolders() const { return {FDataServerDir, FDataLocalDir, FTempDir}; }
    void SetParams(const TZemlarExpertSystemParams &params) { FParams = params; }
    // The monitoring window's server, data and archive ports and account.
    void SetConnectionParams(const QString &serverHost, int serverPort, int serverPortFTP, const QString &login,
                             const QString &password);
    // The stored part from the database; what lives only in memory stays.
    void ReadParams();
    void WriteParams();

    // Set before Init: the command line asked to open a newer database.
    void SetForceVersion(bool force) { FForceVersion = force; }
    TZemlarExpertApplicationShutdownActions &ShutdownActions() { return FShutdownActions; }
    // True when actions other than asaNone are scheduled.
    bool GetIsShutdownActions() const;
    // The save dialog of the database export at shutdown; the file dialog
    // when none is set.
    void SetExportFileChooser(TChooseFile choose) { FChooseExportFile = std::move(choose); }

protected:
    void DoInit() override;
    void DoShutdown() override;
    virtual TSystemFacts CollectSystemFacts() const { return GatherSystemFacts(); }
    // Per-user lock file that keeps a second copy out.
    virtual QString InstanceLockPath() const;

private:
    // The scheduled export of the database file at shutdown.
    void ExportDatabase(const QString &databaseFile);

    QString FHomeDir, FDataDir, FDataServerDir, FDataLocalDir, FTempDir, FReportDir, FUpdateDir;
    bool FIsSmallScreen = false;
    std::unique_ptr<QLockFile> FInstanceLock;
    std::unique_ptr<TZemlarExpertStore> FStore;
    std::unique_ptr<TZemlarExpertDatabase> FDB;
    TZemlarExpertSystemParams FParams;
    std::unique_ptr<TZemlarExpertDownloader> FDownloader;
    TZemlarExpertApplicationShutdownActions FShutdownActions;
    bool FForceVersion = false;
    TChooseFile FChooseExportFile;
};

// The application object of this process (the one created last), or none.
TZemlarExpertApplication *ExpertApp();

} // namespace zemlar
