#pragma once
// The local database module: at every start it rebuilds the database file
// from the schema, carrying the rows over (so a new program version can add
// tables and columns), refuses a file of a newer version, takes over a
// pending import; it reads and writes the settings tables and runs queries;
// at shutdown it closes the file and performs a scheduled export or
// clearing.
//
// The file is SQLite. The rebuild never leaves the user without a complete
// database: the new file is written beside the live one, synced to disk and
// renamed over it; the file as it was before the start stays as
// "zemlar-expert.dat.bak".
// Every public operation holds the module's lock for its whole duration.
// The default connection belongs to the thread that opened it; calls from
// other threads work on a connection of their own for that call.

#include "shell/ExpertStore.h"
#include "shell/MessageBoxModel.h"
#include "store/DatabaseMeta.h"
#include "store/DatabaseRecords.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QStringList>
#include <QThread>

#include <functional>
#include <initializer_list>

namespace zemlar {

class TdxMemDataEx;

enum TZemlarExpertApplicationShutdownAction { asaNone, asaDBExport, asaDBClear };

// A set of shutdown actions.
class TZemlarExpertApplicationShutdownActions {
public:
    TZemlarExpertApplicationShutdownActions() = default;
    TZemlarExpertApplicationShutdownActions(std::initializer_list<TZemlarExpertApplicationShutdownAction> actions);

    void Include(TZemlarExpertApplicationShutdownAction action) { FBits |= Bit(action); }
    void Exclude(TZemlarExpertApplicationShutdownAction action) { FBits &= ~Bit(action); }
    bool Contains(TZemlarExpertApplicationShutdownAction action) const { return FBits & Bit(action); }
    bool IsEmpty() const { return FBits == 0; }

    friend bool operator==(const TZemlarExpertApplicationShutdownActions &,
                           const TZemlarExpertApplicationShutdownActions &) = default;

private:
    static unsigned Bit(TZemlarExpertApplicationShutdownAction action) { return 1u << unsigned(action); }
    unsigned FBits = 0;
};

// What the module needs of the run.
struct TZemlarExpertDatabaseSetup {
    QString HomeDir;        // the application's home folder, ending in "/"
    QString TempDir;        // its temporary folder, ending in "/"
    QString ProgramVersion; // "%d.%d.%d.%d"
    TDateTime SessionDate = 0;
    bool ForceVersion = false; // the command line switch forceversion
};

// A row list of a query.
using TDBRows = QList<TDBRow>;

// True when A is an older version than B: both have the same number of
// "."-separated parts, compared as integers (0 for a part that is none)
// from the first to the fourth; the first that differs decides.
bool IsVersionLess(const QString &A, const QString &B);

class TZemlarExpertDatabase : public IDataMessageTextStorage {
public:
    // Asks the user; returns the modal result.
    using TAsk = std::function<int(const TMessageBoxRequest &request)>;
    // Exports the database file (file dialog, writing, result box).
    using TExport = std::function<void(const QString &databaseFile)>;
    // Called at each named step of the start-up rebuild.
    using TStepHook = std::function<void(const QString &step)>;

    static inline const QString DBFileName = QStringLiteral("zemlar-expert.dat");
    static inline const QString DBImportFileName = QStringLiteral("zemlar-expert.for-import.dat");
    static inline const QString DBBackupFileName = QStringLiteral("zemlar-expert.dat.bak");

    TZemlarExpertDatabase();
    ~TZemlarExpertDatabase() override;

    void SetSetup(const TZemlarExpertDatabaseSetup &setup);
    const TZemlarExpertDatabaseSetup &Setup() const { return FSetup; }
    // The boxes of the start-up and shutdown questions and reports. Without
    // one, a pending import is left for the next start and the shutdown
    // questions count as No.
    void SetAsk(TAsk ask) { FAsk = std::move(ask); }
    // Without one, a scheduled export is skipped.
    void SetExport(TExport exportDatabase) { FExport = std::move(exportDatabase); }
    void SetStepHook(TStepHook hook) { FStepHook = std::move(hook); }

    QString GetDBFullFileName() const;
    QString GetDBImportFullFileName() const;
    QString GetDBBackupFullFileName() const;
    // The file built during start-up, in the temporary folder.
    QString GetDBBuildFullFileName() const;

    // The names of the tables, in enumeration order, as comma text.
    static QString DBTablesToTableNameComma(QList<TZemlarExpertDBTable> tables);
    static bool GetDBTableByTableName(const QString &name, TZemlarExpertDBTable &table);

    // The start-up sequence; raises EZemlarExpertDatabaseError.
    void DBInitAndPrepare();
    // Closes the database, then performs the scheduled export and clearing.
    void DBShutdown(const TZemlarExpertApplicationShutdownActions &actions);

    void DBOpenDefConnection();
    void DBCloseDefConnection();
    bool IsDefConnectionOpen() const;

    // A file's version record: ok when it equals the program version or is
    // older; false with an empty version when the file has none.
    bool DBCheckVersion(const QString &fileName, QString &fileVersion);

    // The memo column of the table's single row, as lines; the table must
    // have exactly one row.
    QStringList DBReadStrings(const QString &tableName, const QString &fieldName);
    // The lines as the column's text; the row is appended when the table is
    // empty; more than one row is refused.
    void DBWriteStrings(const QString &tableName, const QString &fieldName, const QStringList &lines);

    // The zero record, then the defaults when asked, then TSystem's row.
    TZemlarExpertSystemParams DBReadSystemParams(bool defaultsFirst);
    void DBWriteSystemParams(const TZemlarExpertSystemParams &params);

    // Runs one statement; parameters are bound by name as strings. A SELECT
    // fills rows when given (emptied first); other statements are executed.
    void DBExecQuery(const QString &queryText, const QStringList &paramNames, const QStringList &paramValues,
                     TDBRows *rows = nullptr);
    // The same with a memory table: it is emptied first and, after a SELECT,
    // takes the result's columns (typed as in the schema where a column's
    // name is one of it) and rows, positioned on the first row.
    void DBExecQuery(const QString &queryText, const QStringList &paramNames, const QStringList &paramValues,
                     TdxMemDataEx &data);
    // The table's rows, only enabled ones when asked, ordered by the order
    // text (columns of the table, each optionally ASC or DESC) or the key.
    TDBRows DBGetRecords(TZemlarExpertDBTable table, bool enabledOnly = false, const QString &orderText = QString());
    TDBRows DBGetEnabledRecords(TZemlarExpertDBTable table, const QString &orderText = QString());
    // The same into a memory table that takes the table's columns, all of
    // them, positioned on the first row.
    void DBGetRecords(TZemlarExpertDBTable table, TdxMemDataEx &data, bool enabledOnly = false,
                      const QString &orderText = QString());
    void DBGetEnabledRecords(TZemlarExpertDBTable table, TdxMemDataEx &data, const QString &orderText = QString());

    // The row whose key column holds the key; false when there is none.
    bool DBReadKeyRow(TZemlarExpertDBTable table, int key, TDBRow &row);
    // Writes the row's columns into the rows whose key column holds the
    // row's key, appending it when there is none.
    void DBWriteKeyRow(TZemlarExpertDBTable table, const TDBRow &row);
    // One more than the largest key of the table, 1 for an empty one.
    int DBNextKey(TZemlarExpertDBTable table);

    // Gives the memory table the columns of the table's definition (closing
    // it and dropping its columns and rows first); opens it when asked.
    static void InitByMetaTable(TZemlarExpertDBTable table, TdxMemDataEx &data, bool open);
    // Appends every row of the memory table to the table, first deleting the
    // table's rows when asked, in one transaction. Columns are copied by
    // name where both have them, except auto-increment columns (the table
    // numbers its rows afresh) and a column named RECID.
    void DBTableAppendFromDataSet(TZemlarExpertDBTable table, TdxMemDataEx &data, bool clear);
    // Appends the table's rows in key order to the memory table (only those
    // whose Enabled is 1 when asked), by the same column rules; with clear
    // the memory table first gets the table's columns and no rows.
    void DBTableToMemData(TZemlarExpertDBTable table, TdxMemDataEx &data, bool enabledOnly, bool clear);

    void Lock() { FCS.lock(); }
    void UnLock() { FCS.unlock(); }

    // The store's storage.
    QStringList ReadStrings(const QString &tableName, const QString &fieldName) override;
    void WriteStrings(const QString &tableName, const QString &fieldName, const QStringList &lines) override;

private:
    class TConnection;

    void Step(const QString &name);
    int Ask(const TMessageBoxRequest &request, int unanswered);
    void TakeEarlierNames();
    // True when the imported file became the database.
    bool TakePendingImport();
    void CheckVersionOrRaise(const QString &fileName, bool import);
    QSqlDatabase Connection(std::unique_ptr<TConnection> &own);
    void ExecQuery(const QString &queryText, const QStringList &paramNames, const QStringList &paramValues,
                   TDBRows *rows, TdxMemDataEx *data);

    mutable QRecursiveMutex FCS;
    TZemlarExpertDatabaseSetup FSetup;
    TAsk FAsk;
    TExport FExport;
    TStepHook FStepHook;
    QString FDefConnectionName;
    QThread *FDefThread = nullptr;
};

} // namespace zemlar
