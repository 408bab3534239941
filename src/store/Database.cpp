/*
 * Keeps the program's SQLite database in the home folder, rebuilds it from the schema in
 * TZemlarExpertDatabaseMeta at every start, and serves settings texts, system parameters, key rows
 * and whole tables as row lists or memory tables. At start-up, DBInitAndPrepare takes earlier file
 * names and a pending import, builds an empty schema in the temp folder, copies matching rows from
 * the old file, resets fixed rows, compacts the result beside the database, keeps the old file as
 * the backup and renames the new one into place, syncing each step. Most public methods lock FCS
 * and get a handle from Connection, which serves the default connection on its own thread and a
 * short-lived TConnection on any other. Every SQL, file or schema failure leaves through Fail as
 * EZemlarExpertDatabaseError. Step and Ask call optional hooks, so start-up stages can be observed
 * and questions answered by the caller.
 */
#include "store/Database.h"

#include "shell/DataMessage.h"
#include "shell/Errors.h"
#include "store/DatabaseTexts.h"
#include "store/MemData.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace zemlar {

namespace {

[[noreturn]] void Fail(const QString &message)
{
    // Every error of this module leaves as this one exception type; [[noreturn]] lets callers use
    // Fail where a value would otherwise have to be returned.
    throw EZemlarExpertDatabaseError(message);
}

[[noreturn]] void Fail(const QSqlError &error)
{
    Fail(error.text());
}

QString NewConnectionName()
{
    // Numbering starts at 1 and each call gets a distinct name; the atomic counter keeps names
    // unique when connections are opened from several threads at once.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("zemlar-expert-db-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// An identifier of the schema in double quotes.
QString Q(const QString &identifier)
{
    QString quoted = identifier;
    // An embedded quote is doubled, which is how SQL escapes it inside a quoted identifier: a"b
    // becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString SqlType(const TDBColumn &column)
{
    // DateTime is stored as REAL, and a String without a positive size is declared VARCHAR(20);
    // the return after the switch covers a value outside the enum.
    switch (column.Type) {
    case TDBFieldType::AutoInc: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case TDBFieldType::Integer: return QStringLiteral("INTEGER");
    case TDBFieldType::Float: return QStringLiteral("DOUBLE");
    case TDBFieldType::DateTime: return QStringLiteral("REAL");
    case TDBFieldType::String: return QStringLiteral("VARCHAR(%1)").arg(column.Size > 0 ? column.Size : 20);
    case TDBFieldType::Memo: return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

// A value as bound: a text is stored as text even when empty; only a
// value that is none is NULL.
QVariant Bindable(const QVariant &value)
{
    // Example: QString() binds as '' in the column, while an invalid QVariant still binds as NULL.
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

// Prepares and runs a statement with its values bound in order.
QSqlQuery Run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    // Forward-only because every result here is read once, front to back; the query comes back
    // positioned before its first row.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        Fail(query.lastError());
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), Bindable(values[i]));
    if (!query.exec())
        Fail(query.lastError());
    return query;
}

TDBRows ReadRows(QSqlQuery &query)
{
    // Column names are read once from the result and each TDBRow gets them all, filled by
    // position; reading exhausts the forward-only query, so a second pass over it yields no rows.
    TDBRows rows;
    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns.append(record.fieldName(i));
    while (query.next()) {
        TDBRow row(columns);
        for (int i = 0; i < record.count(); ++i)
            row.SetValue(columns[i], query.value(i));
        rows.append(row);
    }
    return rows;
}

int RowCount(const QSqlDatabase &db, const TDBTableDef &table, const QString &where = QString(),
             const QVariantList &values = {})
{
    // The condition is appended as given, so it must begin with a space, e.g. " WHERE "Key" = ?";
    // no row coming back counts as 0.
    QSqlQuery query = Run(db, QStringLiteral("SELECT COUNT(*) FROM ") + Q(table.Name) + where, values);
    return query.next() ? query.value(0).toInt() : 0;
}

// Tables of a schema ("main" or an attached one), without SQLite's own.
QStringList TableNames(const QSqlDatabase &db, const QString &schema)
{
    // ESCAPE makes the underscore literal, so only names beginning with "sqlite_" are dropped;
    // rowid order lists tables in creation order.
    QSqlQuery query = Run(db, QStringLiteral("SELECT name FROM ") + Q(schema) +
                                  QStringLiteral(".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                                 "ESCAPE '\\' ORDER BY rowid"));
    QStringList names;
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

QStringList ColumnNames(const QSqlDatabase &db, const QString &schema, const QString &table)
{
    QSqlQuery query = Run(db, QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"), {table, schema});
    QStringList names;
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

bool ContainsName(const QStringList &names, const QString &name)
{
    // Case-insensitive, as SQLite matches identifiers regardless of case.
    return names.contains(name, Qt::CaseInsensitive);
}

// Appends the row; its columns must belong to the table, auto-increment
// columns are numbered by the table.
void InsertRow(const QSqlDatabase &db, const TDBTableDef &table, const TDBRow &row)
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (qsizetype i = 0; i < row.Columns().size(); ++i) {
        // Each name of the row is looked up in the schema before any SQL runs; an unknown one
        // throws, and the schema's spelling of the name is what goes into the statement.
        const TDBColumn *column = table.Column(row.Columns()[i]);
        if (!column)
            Fail(texts::DbColumnMissing.arg(table.Name + QLatin1Char('.') + row.Columns()[i]));
        // Skipping the auto-increment column leaves SQLite to assign its next number.
        if (column->Type == TDBFieldType::AutoInc)
            continue;
        columns.append(Q(column->Name));
        marks.append(QStringLiteral("?"));
        values.append(row.Values()[i]);
    }
    Run(db,
        QStringLiteral("INSERT INTO ") + Q(table.Name) + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
            QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
        values);
}

// Sets the given columns of the rows that match the condition.
void UpdateRows(const QSqlDatabase &db, const TDBTableDef &table, const TDBRow &row, const QStringList &columns,
                const QString &where = QString(), const QVariantList &whereValues = {})
{
    // No columns means no statement at all, so an empty list never turns into a bare SET.
    if (columns.isEmpty())
        return;
    QStringList sets;
    QVariantList values;
    for (const QString &name : columns) {
        const TDBColumn *column = table.Column(name);
        if (!column)
            Fail(texts::DbColumnMissing.arg(table.Name + QLatin1Char('.') + name));
        sets.append(Q(column->Name) + QStringLiteral(" = ?"));
        values.append(row.Value(name));
    }
    // The values of the SET marks come first and the condition's after them, matching the order of
    // ? in the text; with no condition every row of the table is set.
    Run(db, QStringLiteral("UPDATE ") + Q(table.Name) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + where,
        values + whereValues);
}

// Every column of the table but the auto-increment ones.
QStringList DataColumns(const TDBTableDef &table)
{
    QStringList names;
    for (const TDBColumn &column : table.Columns) {
        if (column.Type != TDBFieldType::AutoInc)
            names.append(column.Name);
    }
    return names;
}

// The memo text of a list of lines: each line ended by CR LF.
QString LinesToText(const QStringList &lines)
{
    // Example: {"a", "b"} gives "a\r\nb\r\n"; an empty list leaves a null string, which Bindable
    // stores as ''.
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QByteArray FileName(const QString &path)
{
    // Paths for the POSIX calls below are encoded the way Qt encodes local file names.
    return QFile::encodeName(path);
}

// Creates an empty file only the user may read and write.
void CreatePrivateFile(const QString &path)
{
    // O_EXCL makes this fail when the path already exists, so callers remove it first; the umask
    // may take bits from 0600 but never adds any.
    const int fd = ::open(FileName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail(texts::DbWriteFailed.arg(path));
    ::close(fd);
}

void MakePrivate(const QString &path)
{
    // Unlike creation, chmod is not reduced by the umask, so a file copied or delivered from
    // elsewhere ends with exactly 0600.
    if (::chmod(FileName(path).constData(), 0600) != 0)
        Fail(texts::DbWriteFailed.arg(path));
}

void SyncPath(const QString &path, int flags)
{
    // For a folder, O_DIRECTORY is passed and the fsync makes renames inside it durable.
    const int fd = ::open(FileName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        Fail(texts::DbWriteFailed.arg(path));
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        Fail(texts::DbWriteFailed.arg(path));
}

void SyncFile(const QString &path)
{
    SyncPath(path, 0);
}

void SyncFolder(const QString &path)
{
    SyncPath(path, O_DIRECTORY);
}

void RemoveOrRaise(const QString &path)
{
    // exists() follows links and is false for a dangling one, so the isSymLink test makes sure
    // such a link is removed as well; a path that is absent is not an error.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (!QFile::remove(path))
            Fail(texts::DbDeleteFailed.arg(path));
    }
}

// Removes a database file with the journal SQLite may have left beside it.
void RemoveDatabaseFile(const QString &path)
{
    // The journal goes first, so no journal outlives the file it belongs to.
    RemoveOrRaise(path + QStringLiteral("-journal"));
    RemoveOrRaise(path);
}

// Replaces target by source in one step (both in the same folder).
void RenameOver(const QString &source, const QString &target)
{
    // A failure leaves the target untouched and reports the source path.
    if (::rename(FileName(source).constData(), FileName(target).constData()) != 0)
        Fail(texts::DbRenameFailed.arg(source));
}

// Keeps the current file as the backup: a second name for the same file
// where the file system allows it, a synced copy elsewhere.
void KeepBackup(const QString &file, const QString &backup)
{
    // The backup is written under a temporary name and renamed last, so an existing backup is only
    // ever replaced by a complete one.
    const QString partial = backup + QStringLiteral(".tmp");
    RemoveOrRaise(partial);
    // A hard link shares the file's data without copying; when the new database is later renamed
    // over the old name, the backup link still holds the old data.
    if (::link(FileName(file).constData(), FileName(partial).constData()) != 0) {
        // When linking fails, a copy is made instead, made private and synced before it takes the
        // backup name.
        if (!QFile::copy(file, partial))
            Fail(texts::DbWriteFailed.arg(backup));
        MakePrivate(partial);
        SyncFile(partial);
    }
    RenameOver(partial, backup);
}

} // namespace

// --- Connections -------------------------------------------------------------

// A connection of its own to one file, closed and removed with the object.
// Queries on it must be gone by then.
class TZemlarExpertDatabase::TConnection {
public:
    // Each object registers its own connection name, so several can be open on the same file at
    // once.
    explicit TConnection(const QString &fileName) : FName(NewConnectionName())
    {
        QString error;
        {
            // The handle lives only inside the braces, so it is gone before removeDatabase runs,
            // as Qt requires for a named connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
            db.setDatabaseName(fileName);
            if (!db.open())
                error = db.lastError().text();
        }
        if (!error.isNull()) {
            // A constructor that throws gets no destructor call, so the registration is removed
            // here before the throw.
            QSqlDatabase::removeDatabase(FName);
            Fail(error);
        }
    }
    ~TConnection()
    {
        {
            // false: the handle is only looked up, never reopened, on the way out.
            QSqlDatabase db = QSqlDatabase::database(FName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    QSqlDatabase Db() const { return QSqlDatabase::database(FName, false); }

private:
    QString FName;
};

// --- Shutdown actions, versions ---------------------------------------------

TZemlarExpertApplicationShutdownActions::TZemlarExpertApplicationShutdownActions(
    std::initializer_list<TZemlarExpertApplicationShutdownAction> actions)
{
    // Each listed action is added to the set through Include; duplicates only add it once if
    // Include works as a set.
    for (const TZemlarExpertApplicationShutdownAction action : actions)
        Include(action);
}

bool IsVersionLess(const QString &A, const QString &B)
{
    // Compares dotted versions part by part as numbers, at most four parts: "1.2.3" against
    // "1.2.10" compares 3 with 10 and is less; "1.2" against "1.2.0" has different part counts and
    // is not less; equal versions are not less, and a part that is not a number counts as 0.
    const QStringList a = A.split(QLatin1Char('.'));
    const QStringList b = B.split(QLatin1Char('.'));
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size() && i < 4; ++i) {
        const int x = a[i].toInt();
        const int y = b[i].toInt();
        if (x != y)
            return x < y;
    }
    return false;
}

// --- Module -----------------------------------------------------------------

TZemlarExpertDatabase::TZemlarExpertDatabase() : FDefConnectionName(NewConnectionName()) {}

TZemlarExpertDatabase::~TZemlarExpertDatabase()
{
    // Closing here removes the default connection's registration along with the object.
    DBCloseDefConnection();
}

void TZemlarExpertDatabase::SetSetup(const TZemlarExpertDatabaseSetup &setup)
{
    // FCS is also locked again by methods already holding it (DBInitAndPrepare calls
    // DBCloseDefConnection), so it has to allow recursive locking.
    QMutexLocker lock(&FCS);
    FSetup = setup;
}

QString TZemlarExpertDatabase::GetDBFullFileName() const
{
    // HomeDir is joined without a separator, so it is expected to end in one.
    return FSetup.HomeDir + DBFileName;
}

QString TZemlarExpertDatabase::GetDBImportFullFileName() const
{
    return FSetup.HomeDir + DBImportFileName;
}

QString TZemlarExpertDatabase::GetDBBackupFullFileName() const
{
    return FSetup.HomeDir + DBBackupFileName;
}

QString TZemlarExpertDatabase::GetDBBuildFullFileName() const
{
    // The build file has the database's name but lives in the temp folder.
    return FSetup.TempDir + DBFileName;
}

QString TZemlarExpertDatabase::DBTablesToTableNameComma(QList<TZemlarExpertDBTable> tables)
{
    // Names come out in schema order, not in the order given, joined by commas without spaces; ids
    // the schema lacks are skipped.
    QStringList names;
    for (const TDBTableDef &table : TZemlarExpertDatabaseMeta::Tables()) {
        if (tables.contains(table.Table))
            names.append(table.Name);
    }
    return names.join(QLatin1Char(','));
}

bool TZemlarExpertDatabase::GetDBTableByTableName(const QString &name, TZemlarExpertDBTable &table)
{
    // The out parameter is left untouched when the name is unknown.
    const TDBTableDef *def = TZemlarExpertDatabaseMeta::FindTable(name);
    if (def)
        table = def->Table;
    return def != nullptr;
}

void TZemlarExpertDatabase::Step(const QString &name)
{
    // Named points of start-up report here; with no hook set, nothing happens.
    if (FStepHook)
        FStepHook(name);
}

int TZemlarExpertDatabase::Ask(const TMessageBoxRequest &request, int unanswered)
{
    // Without a handler the caller's unanswered value stands in for the answer, e.g. mrNone at
    // import, so that nothing is decided.
    return FAsk ? FAsk(request) : unanswered;
}

void TZemlarExpertDatabase::DBOpenDefConnection()
{
    QMutexLocker lock(&FCS);
    const QString fileName = GetDBFullFileName();
    // An open default connection on the same file is reused; one that is closed, or that points at
    // another file after SetSetup changed HomeDir, is replaced.
    if (QSqlDatabase::contains(FDefConnectionName)) {
        QSqlDatabase db = QSqlDatabase::database(FDefConnectionName, false);
        if (db.isOpen() && db.databaseName() == fileName)
            return;
    }
    DBCloseDefConnection();
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FDefConnectionName);
        db.setDatabaseName(fileName);
        if (!db.open())
            error = db.lastError().text();
    }
    if (!error.isNull()) {
        QSqlDatabase::removeDatabase(FDefConnectionName);
        Fail(error);
    }
    // Qt connections belong to the thread that made them, so the opening thread is recorded for
    // Connection to check.
    FDefThread = QThread::currentThread();
}

void TZemlarExpertDatabase::DBCloseDefConnection()
{
    QMutexLocker lock(&FCS);
    if (!QSqlDatabase::contains(FDefConnectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(FDefConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FDefConnectionName);
    // With no thread recorded, the next call from any thread may open the default connection
    // again.
    FDefThread = nullptr;
}

bool TZemlarExpertDatabase::IsDefConnectionOpen() const
{
    QMutexLocker lock(&FCS);
    return QSqlDatabase::contains(FDefConnectionName) && QSqlDatabase::database(FDefConnectionName, false).isOpen();
}

QSqlDatabase TZemlarExpertDatabase::Connection(std::unique_ptr<TConnection> &own)
{
    // On a thread other than the default's, a private connection is opened and owned by the
    // caller's pointer; callers declare that pointer before their handle and queries so those are
    // destroyed first.
    if (FDefThread && FDefThread != QThread::currentThread()) {
        own = std::make_unique<TConnection>(GetDBFullFileName());
        return own->Db();
    }
    // Otherwise the default connection is opened if needed, which also records the current thread
    // as its owner.
    DBOpenDefConnection();
    return QSqlDatabase::database(FDefConnectionName, false);
}

// --- Version check ----------------------------------------------------------

bool TZemlarExpertDatabase::DBCheckVersion(const QString &fileName, QString &fileVersion)
{
    // Returns true when the file's version equals or precedes the program's; false with an empty
    // version when the file, the TVersion table or its row is missing; false with the version
    // filled otherwise.
    QMutexLocker lock(&FCS);
    fileVersion.clear();
    if (!QFileInfo::exists(fileName))
        return false;
    TConnection connection(fileName);
    {
        // The braces end the handle and query before the connection closes when the function
        // returns.
        const QSqlDatabase db = connection.Db();
        if (!ContainsName(TableNames(db, QStringLiteral("main")), QStringLiteral("TVersion")))
            return false;
        QSqlQuery query = Run(db, QStringLiteral("SELECT LastProjectVersion FROM TVersion"));
        int rows = 0;
        while (query.next()) {
            // A second row makes the version ambiguous, so it throws rather than choosing one.
            if (++rows > 1)
                Fail(texts::DbVersionRows);
            fileVersion = query.value(0).toString();
        }
        if (rows == 0)
            return false;
    }
    // Example: file "1.4" with program "1.5" passes; file "1.2" with program "1.2.0" fails, as the
    // part counts differ.
    return fileVersion == FSetup.ProgramVersion || IsVersionLess(fileVersion, FSetup.ProgramVersion);
}

void TZemlarExpertDatabase::CheckVersionOrRaise(const QString &fileName, bool import)
{
    QString version;
    if (DBCheckVersion(fileName, version))
        return;
    // An empty version means the file carries no version record; otherwise it is newer or not
    // comparable, and the message shows both versions.
    if (version.isEmpty())
        Fail(import ? texts::DbImportNoVersion : texts::DbNoVersion);
    Fail((import ? texts::DbImportNewer : texts::DbNewer) + FSetup.ProgramVersion + texts::DbFileVersion + version);
}

// --- Start-up -----------------------------------------------------------------

void TZemlarExpertDatabase::TakeEarlierNames()
{
    // Only the first earlier name found is taken; QFile::rename does not overwrite, so a database
    // already under the current name makes this throw.
    for (const QString &old : {QStringLiteral("Main.mdb"), QStringLiteral("zemlar-expert.mdb")}) {
        const QString path = FSetup.HomeDir + old;
        if (QFileInfo::exists(path)) {
            if (!QFile::rename(path, GetDBFullFileName()))
                Fail(texts::DbRenameFailed.arg(path));
            return;
        }
    }
}

bool TZemlarExpertDatabase::TakePendingImport()
{
    const QString import = GetDBImportFullFileName();
    if (!QFileInfo::exists(import))
        return false;
    const QString db = GetDBFullFileName();
    const bool hasDatabase = QFileInfo::exists(db);
    TMessageBoxRequest question;
    question.text = texts::DbImportIntro + (hasDatabase ? texts::DbImportLoss : QString()) + texts::DbImportQuestion;
    question.caption = texts::DbWarningCaption;
    question.kind = qmbkWarning;
    question.defButton = qmbdbButton2;
    question.buttons = qmbbYesNo;
    // mrYes imports, mrNo deletes the import file, and any other answer, including none, leaves it
    // for the next start.
    const int answer = Ask(question, mrNone);
    if (answer == mrYes) {
        // ForceVersion lets a file of any version be imported.
        if (!FSetup.ForceVersion)
            CheckVersionOrRaise(import, true);
        // The imported file takes the database's name in one step; until
        // then the current database stays whole, and it is kept as the backup.
        MakePrivate(import);
        SyncFile(import);
        Step(QStringLiteral("import-synced"));
        if (hasDatabase) {
            // A write the last run left unfinished is rolled back first, so
            // that the backup is whole and no journal of it meets the import.
            try {
                TConnection old(db);
                // The statement is run only so that SQLite opens the file; the connection closes
                // at the end of the try block, before the backup is made.
                Run(old.Db(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
            } catch (const EZemlarExpertDatabaseError &) {
                // A file that does not open is replaced all the same.
            }
            KeepBackup(db, GetDBBackupFullFileName());
        }
        Step(QStringLiteral("import-backup"));
        RemoveOrRaise(db + QStringLiteral("-journal"));
        // The import replaces the database under its name in one rename.
        RenameOver(import, db);
        Step(QStringLiteral("import-renamed"));
        // Syncing the folder makes the rename itself durable.
        SyncFolder(FSetup.HomeDir);
        // true tells DBInitAndPrepare that the backup already holds the database from before the
        // import.
        return true;
    }
    if (answer == mrNo)
        RemoveOrRaise(import);
    return false;
}

void TZemlarExpertDatabase::DBInitAndPrepare()
{
    QMutexLocker lock(&FCS);
    // The default connection is closed first, so the database file is not held open while it is
    // replaced.
    DBCloseDefConnection();
    const QString db = GetDBFullFileName();

    TakeEarlierNames();
    // The backup holds the database as it was before this start.
    const bool imported = TakePendingImport();

    // An empty schema in the temporary folder.
    const QString build = GetDBBuildFullFileName();
    // A build file left by an earlier run is removed, since CreatePrivateFile refuses an existing
    // path.
    RemoveDatabaseFile(build);
    CreatePrivateFile(build);
    const bool hasDatabase = QFileInfo::exists(db);
    // Checked after the import, so an imported file is checked again unless ForceVersion is set.
    if (hasDatabase && !FSetup.ForceVersion)
        CheckVersionOrRaise(db, false);
    // The compacted file is made beside the database, so the final rename stays on one file
    // system.
    const QString fresh = db + QStringLiteral(".new");
    {
        TConnection connection(build);
        const QSqlDatabase b = connection.Db();
        // The build file is scratch: after a crash it is built again.
        Run(b, QStringLiteral("PRAGMA journal_mode = OFF"));
        Run(b, QStringLiteral("PRAGMA synchronous = OFF"));
        // One CREATE TABLE per schema table; the auto-increment column's declared type already
        // carries PRIMARY KEY.
        for (const TDBTableDef &table : TZemlarExpertDatabaseMeta::Tables()) {
            QStringList columns;
            for (const TDBColumn &column : table.Columns)
                columns.append(Q(column.Name) + QLatin1Char(' ') + SqlType(column));
            Run(b, QStringLiteral("CREATE TABLE ") + Q(table.Name) + QStringLiteral(" (") +
                       columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        Step(QStringLiteral("build-created"));

        QStringList oldSystemColumns;
        if (hasDatabase) {
            Run(b, QStringLiteral("ATTACH DATABASE ? AS old"), {db});
            // TSystem's old columns are read now, before copying, so that the columns this version
            // added can be told apart later.
            oldSystemColumns = ColumnNames(b, QStringLiteral("old"), QStringLiteral("TSystem"));
        }
        // Copying and all default rows run in one transaction, committed before the old file is
        // detached.
        Run(b, QStringLiteral("BEGIN"));
        if (hasDatabase) {
            // Every row of each table both files have, by column name; the
            // new table numbers its rows afresh, dropped columns go, new ones
            // stay NULL.
            const QStringList oldTables = TableNames(b, QStringLiteral("old"));
            for (const TDBTableDef &table : TZemlarExpertDatabaseMeta::Tables()) {
                if (!ContainsName(oldTables, table.Name))
                    continue;
                const QStringList oldColumns = ColumnNames(b, QStringLiteral("old"), table.Name);
                QStringList common;
                for (const TDBColumn &column : table.Columns) {
                    if (column.Type != TDBFieldType::AutoInc && ContainsName(oldColumns, column.Name))
                        common.append(Q(column.Name));
                }
                // Example: old T(Id, Name, Gone) and new T(Id, Name, Added) give INSERT INTO
                // main."T" ("Id", "Name") SELECT NULL, "Name" FROM old."T"; the NULL key gets a
                // fresh number, Gone is dropped and Added stays NULL.
                const QString key = Q(table.Columns.first().Name);
                const QString list = common.isEmpty() ? key : key + QStringLiteral(", ") + common.join(QStringLiteral(", "));
                const QString select = common.isEmpty() ? QStringLiteral("NULL")
                                                        : QStringLiteral("NULL, ") + common.join(QStringLiteral(", "));
                Run(b, QStringLiteral("INSERT INTO main.") + Q(table.Name) + QStringLiteral(" (") + list +
                           QStringLiteral(") SELECT ") + select + QStringLiteral(" FROM old.") + Q(table.Name));
            }
            Step(QStringLiteral("copied"));
        }
        // One timestamp serves every default row written at this start.
        const TDateTime now = DatabaseNow();

        // TSystem: columns the old file lacked get their default.
        const TDBTableDef &system = TZemlarExpertDatabaseMeta::Table(dbtSystem);
        const TDBRow systemDefaults = system.DefaultRow(0, now);
        // When TSystem already has rows, only the columns the old file lacked are set to defaults,
        // in every row; with no row, a full default row is inserted.
        if (RowCount(b, system) > 0) {
            QStringList added;
            for (const QString &name : DataColumns(system)) {
                if (!ContainsName(oldSystemColumns, name))
                    added.append(name);
            }
            UpdateRows(b, system, systemDefaults, added);
        } else {
            InsertRow(b, system, systemDefaults);
        }

        // Settings files of earlier versions.
        QFile::remove(FSetup.HomeDir + QStringLiteral("Main.ini"));
        const TDBTableDef &store = TZemlarExpertDatabaseMeta::Table(dbtStore);
        // The store is seeded only when empty: from Store.ini if it can be read, with a UTF-8 byte
        // order mark dropped and its lines ended by CR LF, otherwise with an empty text.
        if (RowCount(b, store) == 0) {
            QString text;
            QFile storeIni(FSetup.HomeDir + QStringLiteral("Store.ini"));
            if (storeIni.open(QIODevice::ReadOnly)) {
                QByteArray bytes = storeIni.readAll();
                if (bytes.startsWith("\xEF\xBB\xBF"))
                    bytes.remove(0, 3);
                text = LinesToText(SplitMessageText(QString::fromUtf8(bytes)));
            }
            TDBRow row;
            row.Append(QStringLiteral("Store"), text);
            InsertRow(b, store, row);
        }
        // Store.ini is removed even when the store already had a row, so it is read at most once.
        QFile::remove(FSetup.HomeDir + QStringLiteral("Store.ini"));

        // The fixed rows: proxy 0 and server 0 keep the user's changes,
        // filter 0, object 0 and groups 0 and 1 are reset at every start.
        for (const TZemlarExpertDBTable kept : {dbtProxy, dbtServer}) {
            const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(kept);
            const QString where = QStringLiteral(" WHERE ") + Q(table.KeyColumn) + QStringLiteral(" = ?");
            // A missing key-0 row is inserted with defaults; an existing one is left as the user
            // changed it.
            if (RowCount(b, table, where, {0}) == 0)
                InsertRow(b, table, table.DefaultRow(0, now));
        }
        const QList<std::pair<TZemlarExpertDBTable, int>> reset{{dbtFilter, 0}, {dbtObject, 0}, {dbtGroup, 0}, {dbtGroup, 1}};
        for (const auto &[id, key] : reset) {
            const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(id);
            const QString where = QStringLiteral(" WHERE ") + Q(table.KeyColumn) + QStringLiteral(" = ?");
            const TDBRow defaults = table.DefaultRow(key, now);
            // Reset rows are inserted when missing and otherwise overwritten with defaults in
            // every data column except DTCreate and DTEdit, which keep their times.
            if (RowCount(b, table, where, {key}) == 0) {
                InsertRow(b, table, defaults);
            } else {
                QStringList columns = DataColumns(table);
                columns.removeAll(QStringLiteral("DTCreate"));
                columns.removeAll(QStringLiteral("DTEdit"));
                UpdateRows(b, table, defaults, columns, where, {key});
            }
        }

        // With ForceVersion set, TVersion is left as it was, so the file keeps the version it
        // recorded.
        if (!FSetup.ForceVersion) {
            const TDBTableDef &version = TZemlarExpertDatabaseMeta::Table(dbtVersion);
            TDBRow row;
            row.Append(QStringLiteral("LastStartDate"), FSetup.SessionDate);
            row.Append(QStringLiteral("LastProjectVersion"), FSetup.ProgramVersion);
            if (RowCount(b, version) == 0)
                InsertRow(b, version, row);
            else
                UpdateRows(b, version, row, row.Columns());
        }

        // Columns a new program version added get their defaults in old rows.
        for (const TZemlarExpertDBTable id : {dbtProxy, dbtServer, dbtFilter, dbtObject, dbtGroup}) {
            const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(id);
            const TDBRow defaults = table.DefaultRow(0, now);
            // Copied rows hold NULL in columns the old file lacked; each column listed by
            // FillWhenNullColumns gets the key-0 default value in those cells.
            for (const QString &name : table.FillWhenNullColumns()) {
                Run(b, QStringLiteral("UPDATE ") + Q(table.Name) + QStringLiteral(" SET ") + Q(name) +
                           QStringLiteral(" = ? WHERE ") + Q(name) + QStringLiteral(" IS NULL"),
                    {defaults.Value(name)});
            }
        }
        Run(b, QStringLiteral("COMMIT"));
        // Detaching comes after COMMIT, since SQLite cannot detach a database inside an open
        // transaction.
        if (hasDatabase)
            Run(b, QStringLiteral("DETACH DATABASE old"));
        Step(QStringLiteral("defaults"));

        // Compaction into a file beside the database.
        RemoveOrRaise(fresh);
        // VACUUM INTO accepts an empty target file, so pre-creating it keeps the compacted file at
        // mode 0600.
        CreatePrivateFile(fresh);
        Run(b, QStringLiteral("VACUUM main INTO ?"), {fresh});
    }
    // The build connection is closed at this point, before the compacted file is synced and
    // renamed.
    Step(QStringLiteral("compact-written"));
    // The file's contents reach the disk before the rename makes it the database.
    SyncFile(fresh);
    Step(QStringLiteral("compact-synced"));
    // After an import the backup already holds the database from before it; keeping again would
    // overwrite it with the imported file.
    if (hasDatabase && !imported)
        KeepBackup(db, GetDBBackupFullFileName());
    Step(QStringLiteral("compact-backup"));
    // The old file's journal is removed before the rename, so it cannot be paired with the new
    // file.
    RemoveOrRaise(db + QStringLiteral("-journal"));
    RenameOver(fresh, db);
    Step(QStringLiteral("compact-renamed"));
    SyncFolder(FSetup.HomeDir);
    // The build file is scratch and goes once the new database is in place.
    RemoveDatabaseFile(build);

    // The default connection is reopened on the new file, owned by this thread.
    DBOpenDefConnection();
}

// --- Shutdown -----------------------------------------------------------------

void TZemlarExpertDatabase::DBShutdown(const TZemlarExpertApplicationShutdownActions &actions)
{
    QMutexLocker lock(&FCS);
    // Closing first means the export and the deletion work on a file no connection holds.
    DBCloseDefConnection();
    TMessageBoxRequest question;
    question.caption = texts::DbWarningCaption;
    question.kind = qmbkWarning;
    question.buttons = qmbbYesNo;
    if (actions.Contains(asaDBExport)) {
        question.text = texts::DbExportQuestion;
        question.defButton = qmbdbButton1;
        // Without a handler the answer is mrNo; the export hook gets the database path only when
        // set.
        if (Ask(question, mrNo) == mrYes && FExport) {
            FExport(GetDBFullFileName());
            // The export may have written the store back.
            DBCloseDefConnection();
        }
    }
    if (actions.Contains(asaDBClear)) {
        question.text = texts::DbClearQuestion;
        question.defButton = qmbdbButton2;
        if (Ask(question, mrNo) == mrYes) {
            const QString db = GetDBFullFileName();
            // The removal results are ignored; success is judged by whether the file still exists.
            QFile::remove(db + QStringLiteral("-journal"));
            QFile::remove(db);
            TMessageBoxRequest report;
            if (QFileInfo::exists(db)) {
                report.text = texts::DbDeleteFailed.arg(db);
                report.kind = qmbkError;
                report.fadingTimeout = 3000;
                report.buttons = qmbbClose;
            } else {
                report.text = texts::DbClearDone;
                report.smallForm = true;
            }
            // The report's answer is not used.
            Ask(report, mrOk);
        }
    }
}

// --- Settings tables ------------------------------------------------------------

namespace {

const TDBTableDef &SettingsTable(const QString &tableName, const QString &fieldName)
{
    // Both table and column are checked before any SQL; an auto-increment column is refused, as it
    // cannot hold a text.
    const TDBTableDef *table = TZemlarExpertDatabaseMeta::FindTable(tableName);
    if (!table)
        Fail(texts::DbSettingsTable.arg(tableName));
    const TDBColumn *column = table->Column(fieldName);
    if (!column || column->Type == TDBFieldType::AutoInc)
        Fail(texts::DbColumnMissing.arg(tableName + QLatin1Char('.') + fieldName));
    return *table;
}

} // namespace

QStringList TZemlarExpertDatabase::DBReadStrings(const QString &tableName, const QString &fieldName)
{
    QMutexLocker lock(&FCS);
    const TDBTableDef &table = SettingsTable(tableName, fieldName);
    // The schema's spelling of the column is used in the statement.
    const QString column = table.Column(fieldName)->Name;
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    QSqlQuery query = Run(db, QStringLiteral("SELECT ") + Q(column) + QStringLiteral(" FROM ") + Q(table.Name));
    QString text;
    int rows = 0;
    while (query.next()) {
        ++rows;
        text = query.value(0).toString();
    }
    // Exactly one row is required; zero rows also throw here, while DBWriteStrings creates the
    // row.
    if (rows != 1)
        Fail(texts::DbSettingsTable.arg(tableName));
    return SplitMessageText(text);
}

void TZemlarExpertDatabase::DBWriteStrings(const QString &tableName, const QString &fieldName,
                                           const QStringList &lines)
{
    QMutexLocker lock(&FCS);
    const TDBTableDef &table = SettingsTable(tableName, fieldName);
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    // Zero rows means insert, one means update, more throws; the update has no condition, so it
    // sets that single row.
    const int rows = RowCount(db, table);
    if (rows > 1)
        Fail(texts::DbSettingsTable.arg(tableName));
    TDBRow row;
    row.Append(table.Column(fieldName)->Name, LinesToText(lines));
    if (rows == 0)
        InsertRow(db, table, row);
    else
        UpdateRows(db, table, row, row.Columns());
}

QStringList TZemlarExpertDatabase::ReadStrings(const QString &tableName, const QString &fieldName)
{
    // Locking and checks happen in DBReadStrings.
    return DBReadStrings(tableName, fieldName);
}

void TZemlarExpertDatabase::WriteStrings(const QString &tableName, const QString &fieldName,
                                         const QStringList &lines)
{
    DBWriteStrings(tableName, fieldName, lines);
}

TZemlarExpertSystemParams TZemlarExpertDatabase::DBReadSystemParams(bool defaultsFirst)
{
    QMutexLocker lock(&FCS);
    TZemlarExpertSystemParams params;
    // Fields start zeroed and, when asked, at their defaults; the one TSystem row is read into
    // them after that.
    params.Zero();
    if (defaultsFirst)
        params.Defaults();
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    QSqlQuery query = Run(db, QStringLiteral("SELECT * FROM ") + Q(TZemlarExpertDatabaseMeta::Table(dbtSystem).Name));
    const TDBRows rows = ReadRows(query);
    // Exactly one TSystem row is required; DBInitAndPrepare ensures one at start.
    if (rows.size() != 1)
        Fail(texts::DbSystemTable);
    params.ReadFromRow(rows.first());
    return params;
}

void TZemlarExpertDatabase::DBWriteSystemParams(const TZemlarExpertSystemParams &params)
{
    QMutexLocker lock(&FCS);
    const TDBTableDef &system = TZemlarExpertDatabaseMeta::Table(dbtSystem);
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    const int rows = RowCount(db, system);
    if (rows > 1)
        Fail(texts::DbSystemTable);
    // The row starts with every non-auto-increment column of TSystem, so WriteToRow fills values
    // by name.
    TDBRow row(DataColumns(system));
    params.WriteToRow(row);
    if (rows == 0)
        InsertRow(db, system, row);
    else
        UpdateRows(db, system, row, row.Columns());
}

// --- Queries ----------------------------------------------------------------------

namespace {

TFieldType MemFieldType(TDBFieldType type)
{
    // The fallback after the switch covers a value outside the enum.
    switch (type) {
    case TDBFieldType::AutoInc: return ftAutoInc;
    case TDBFieldType::Integer: return ftInteger;
    case TDBFieldType::Float: return ftFloat;
    case TDBFieldType::DateTime: return ftDateTime;
    case TDBFieldType::String: return ftString;
    case TDBFieldType::Memo: return ftMemo;
    }
    return ftMemo;
}

// The schema's column of that name in the table, or in any table when none
// is given.
const TDBColumn *SchemaColumn(const TDBTableDef *table, const QString &name)
{
    // With no table given, the first table in schema order that has the name wins, so a name
    // shared by tables takes the first one's type.
    if (table)
        return table->Column(name);
    for (const TDBTableDef &def : TZemlarExpertDatabaseMeta::Tables()) {
        if (const TDBColumn *column = def.Column(name))
            return column;
    }
    return nullptr;
}

// The type of a result column the schema does not know, from its values.
TFieldType ValueFieldType(const TDBRows &rows, int index)
{
    // Text wins over bytes, bytes over reals, reals over integers: values 1 and 2.5 give ftFloat,
    // 1 and 3000000000 give ftLargeint, and only NULLs or no rows give ftInteger.
    bool text = false, real = false, large = false, bytes = false;
    for (const TDBRow &row : rows) {
        const QVariant &value = row.Values()[index];
        if (value.isNull())
            continue;
        switch (value.typeId()) {
        case QMetaType::QString: text = true; break;
        case QMetaType::Double:
        case QMetaType::Float: real = true; break;
        case QMetaType::QByteArray: bytes = true; break;
        default: {
            const qlonglong number = value.toLongLong();
            // Any other type counts as a number, and one outside the 32-bit range marks the column
            // large.
            large = large || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max();
        }
        }
    }
    if (text)
        return ftMemo;
    if (bytes)
        return ftBlob;
    if (real)
        return ftFloat;
    return large ? ftLargeint : ftInteger;
}

// The memory table becomes a copy of the result, on its first row.
void RowsToMemData(const QStringList &columns, const TDBRows &rows, const TDBTableDef *table, TdxMemDataEx &data)
{
    // Clear drops the old fields as well as rows, so the field list follows the result's columns.
    data.Clear();
    for (int i = 0; i < columns.size(); ++i) {
        // A column the schema knows takes the schema's type and size; any other, such as an
        // expression, is typed from its values.
        if (const TDBColumn *column = SchemaColumn(table, columns[i]))
            data.AddField(columns[i], MemFieldType(column->Type), column->Type == TDBFieldType::String ? column->Size : 0);
        else
            data.AddField(columns[i], ValueFieldType(rows, i));
    }
    data.Open();
    data.DisableControls();
    try {
        for (const TDBRow &row : rows)
            data.AppendRecord(row.Values());
    } catch (...) {
        // Controls are enabled again before the exception goes on, so a failed fill does not leave
        // them disabled.
        data.EnableControls();
        throw;
    }
    data.EnableControls();
    data.First();
}

QStringList ResultColumns(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns.append(record.fieldName(i));
    return columns;
}

// Whether a column of the memory table is copied to or from the database.
bool IsCopiedColumn(const TFieldDef &field)
{
    // RECID is matched regardless of case; it and auto-increment fields never travel between the
    // memory table and the database.
    return field.DataType != ftAutoInc && field.Name.compare(QStringLiteral("RECID"), Qt::CaseInsensitive) != 0;
}

// "select * from" the table, only enabled rows when asked, in the order of
// the order text (columns of the table, each optionally ASC or DESC) or by
// the key.
QString SelectSql(const TDBTableDef &table, bool enabledOnly, const QString &orderText)
{
    QStringList order;
    // Example: "Name desc, Id" gives order by "Name" DESC, "Id"; any item that is not a schema
    // column, optionally with ASC or DESC, throws, so only quoted schema names reach the SQL.
    if (orderText.trimmed().isEmpty()) {
        order.append(Q(table.KeyColumn));
    } else {
        for (const QString &item : orderText.split(QLatin1Char(','))) {
            const QStringList words = item.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const TDBColumn *column = words.isEmpty() ? nullptr : table.Column(words.first());
            const QString direction = words.value(1).toUpper();
            if (!column || words.size() > 2 ||
                (words.size() == 2 && direction != QStringLiteral("ASC") && direction != QStringLiteral("DESC")))
                Fail(texts::DbOrderInvalid.arg(orderText));
            order.append(words.size() == 2 ? Q(column->Name) + QLatin1Char(' ') + direction : Q(column->Name));
        }
    }
    QString sql = QStringLiteral("select * from ") + Q(table.Name);
    if (enabledOnly) {
        // Asking for enabled rows of a table without an Enabled column throws before any SQL runs.
        if (!table.Column(QStringLiteral("Enabled")))
            Fail(texts::DbColumnMissing.arg(table.Name + QStringLiteral(".Enabled")));
        sql += QStringLiteral(" where (Enabled = 1) ");
    }
    return sql + QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
}

} // namespace

void TZemlarExpertDatabase::DBExecQuery(const QString &queryText, const QStringList &paramNames,
                                        const QStringList &paramValues, TDBRows *rows)
{
    // Rows only; the memory table overload shares ExecQuery.
    ExecQuery(queryText, paramNames, paramValues, rows, nullptr);
}

void TZemlarExpertDatabase::DBExecQuery(const QString &queryText, const QStringList &paramNames,
                                        const QStringList &paramValues, TdxMemDataEx &data)
{
    ExecQuery(queryText, paramNames, paramValues, nullptr, &data);
}

void TZemlarExpertDatabase::ExecQuery(const QString &queryText, const QStringList &paramNames,
                                      const QStringList &paramValues, TDBRows *rows, TdxMemDataEx *data)
{
    QMutexLocker lock(&FCS);
    // Empty text and unequal name and value counts throw before either output is touched.
    if (queryText.trimmed().isEmpty())
        Fail(texts::DbQueryEmpty);
    if (paramNames.size() != paramValues.size())
        Fail(texts::DbQueryParams);
    if (rows)
        rows->clear();
    if (data)
        data->Empty(data->Active());
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Only a first word of SELECT, in any case, counts as a query with rows; other statements run
    // but their results are not read.
    const bool select =
        queryText.trimmed().split(blanks).first().compare(QStringLiteral("SELECT"), Qt::CaseInsensitive) == 0;
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(queryText))
        Fail(query.lastError());
    for (qsizetype i = 0; i < paramNames.size(); ++i) {
        const QString &name = paramNames[i];
        // Names get a leading colon when they lack one: "Id" binds as ":Id"; every value is a
        // string, bound as text.
        query.bindValue(name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name,
                        Bindable(paramValues[i]));
    }
    if (!query.exec())
        Fail(query.lastError());
    if (select && rows)
        *rows = ReadRows(query);
    if (select && data) {
        const QStringList columns = ResultColumns(query);
        // No table is passed, so field types come from any table's column of that name or from the
        // values.
        RowsToMemData(columns, ReadRows(query), nullptr, *data);
    }
}

TDBRows TZemlarExpertDatabase::DBGetRecords(TZemlarExpertDBTable tableId, bool enabledOnly, const QString &orderText)
{
    QMutexLocker lock(&FCS);
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(tableId);
    const QString sql = SelectSql(table, enabledOnly, orderText);
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    QSqlQuery query = Run(db, sql);
    // The order text is checked by SelectSql before a connection is opened.
    return ReadRows(query);
}

TDBRows TZemlarExpertDatabase::DBGetEnabledRecords(TZemlarExpertDBTable table, const QString &orderText)
{
    return DBGetRecords(table, true, orderText);
}

void TZemlarExpertDatabase::DBGetRecords(TZemlarExpertDBTable tableId, TdxMemDataEx &data, bool enabledOnly,
                                         const QString &orderText)
{
    QMutexLocker lock(&FCS);
    data.Empty(data.Active());
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(tableId);
    const QString sql = SelectSql(table, enabledOnly, orderText);
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    QSqlQuery query = Run(db, sql);
    const QStringList columns = ResultColumns(query);
    // The table is passed, so field types and sizes follow that table's schema.
    RowsToMemData(columns, ReadRows(query), &table, data);
}

void TZemlarExpertDatabase::DBGetEnabledRecords(TZemlarExpertDBTable table, TdxMemDataEx &data,
                                                const QString &orderText)
{
    DBGetRecords(table, data, true, orderText);
}

// --- Rows by key --------------------------------------------------------------------

bool TZemlarExpertDatabase::DBReadKeyRow(TZemlarExpertDBTable tableId, int key, TDBRow &row)
{
    QMutexLocker lock(&FCS);
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(tableId);
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    // Ordering by the first column makes the choice among duplicate keys the same on every call.
    QSqlQuery query = Run(db,
                          QStringLiteral("SELECT * FROM ") + Q(table.Name) + QStringLiteral(" WHERE ") +
                              Q(table.KeyColumn) + QStringLiteral(" = ? ORDER BY ") + Q(table.Columns.first().Name),
                          {key});
    const TDBRows rows = ReadRows(query);
    // With no match the out row is left untouched.
    if (rows.isEmpty())
        return false;
    row = rows.first();
    return true;
}

void TZemlarExpertDatabase::DBWriteKeyRow(TZemlarExpertDBTable tableId, const TDBRow &row)
{
    QMutexLocker lock(&FCS);
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(tableId);
    // The key is taken from the row before the auto-increment column is left out of the values.
    const QVariant key = row.Value(table.KeyColumn);
    // The auto-increment column stays the table's.
    TDBRow values;
    for (qsizetype i = 0; i < row.Columns().size(); ++i) {
        const TDBColumn *column = table.Column(row.Columns()[i]);
        if (!column)
            Fail(texts::DbColumnMissing.arg(table.Name + QLatin1Char('.') + row.Columns()[i]));
        if (column->Type != TDBFieldType::AutoInc)
            values.Append(column->Name, row.Values()[i]);
    }
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    const QString where = QStringLiteral(" WHERE ") + Q(table.KeyColumn) + QStringLiteral(" = ?");
    // No row with that key means insert, otherwise every row with that key is updated.
    if (RowCount(db, table, where, {key}) == 0)
        InsertRow(db, table, values);
    else
        UpdateRows(db, table, values, values.Columns(), where, {key});
}

int TZemlarExpertDatabase::DBNextKey(TZemlarExpertDBTable tableId)
{
    QMutexLocker lock(&FCS);
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(tableId);
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    QSqlQuery query =
        Run(db, QStringLiteral("SELECT MAX(") + Q(table.KeyColumn) + QStringLiteral(") FROM ") + Q(table.Name));
    // One past the largest key, or 1 for an empty table: keys 0 and 3 give 4.
    return query.next() && !query.value(0).isNull() ? query.value(0).toInt() + 1 : 1;
}

// --- Memory tables -------------------------------------------------------------

void TZemlarExpertDatabase::InitByMetaTable(TZemlarExpertDBTable tableId, TdxMemDataEx &data, bool open)
{
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(tableId);
    // Fields follow the schema's columns in order; no database access happens here, so no lock is
    // taken.
    data.Clear();
    for (const TDBColumn &column : table.Columns)
        data.AddField(column.Name, MemFieldType(column.Type), column.Type == TDBFieldType::String ? column.Size : 0);
    if (open)
        data.Open();
}

void TZemlarExpertDatabase::DBTableAppendFromDataSet(TZemlarExpertDBTable tableId, TdxMemDataEx &data, bool clear)
{
    QMutexLocker lock(&FCS);
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(tableId);
    // Each copied column of the memory table and the table's column it fills.
    QList<std::pair<int, QString>> copied;
    // Only fields the table also has, excluding auto-increment and RECID, are copied, each to the
    // schema's spelling of its name.
    for (int field = 0; field < data.FieldCount(); ++field) {
        const TFieldDef &def = data.FieldDef(field);
        const TDBColumn *column = table.Column(def.Name);
        if (column && column->Type != TDBFieldType::AutoInc && IsCopiedColumn(def))
            copied.append({field, column->Name});
    }
    // A record still being edited or inserted is posted first, so its values are included.
    if (data.Active() && (data.State() == dsEdit || data.State() == dsInsert))
        data.Post();
    std::unique_ptr<TConnection> own;
    QSqlDatabase db = Connection(own);
    // The deletion and all inserts form one transaction; any exception rolls it back and then goes
    // on.
    if (!db.transaction())
        Fail(db.lastError());
    try {
        if (clear)
            Run(db, QStringLiteral("DELETE FROM ") + Q(table.Name));
        // An inactive memory table counts as no rows, so with clear set the table ends empty.
        const int count = data.Active() ? data.RecordCount() : 0;
        for (int row = 0; row < count; ++row) {
            TDBRow values;
            for (const auto &[field, name] : copied) {
                QVariant value = data.CellValue(row, field);
                if (value.typeId() == QMetaType::Bool)
                    value = value.toBool() ? 1 : 0;
                values.Append(name, value);
            }
            InsertRow(db, table, values);
        }
        if (!db.commit())
            Fail(db.lastError());
    } catch (...) {
        db.rollback();
        throw;
    }
}

void TZemlarExpertDatabase::DBTableToMemData(TZemlarExpertDBTable tableId, TdxMemDataEx &data, bool enabledOnly,
                                             bool clear)
{
    QMutexLocker lock(&FCS);
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(tableId);
    // Built before the memory table is touched, so a missing Enabled column throws with data
    // unchanged.
    const QString sql = SelectSql(table, enabledOnly, QString());
    // With clear, fields are rebuilt from the schema and the table reopened empty; without it,
    // existing fields and records stay and rows are appended.
    if (clear)
        InitByMetaTable(tableId, data, true);
    else if (!data.Active())
        data.Open();
    std::unique_ptr<TConnection> own;
    const QSqlDatabase db = Connection(own);
    QSqlQuery query = Run(db, sql);
    const QStringList columns = ResultColumns(query);
    const TDBRows rows = ReadRows(query);
    // Each copied column of the memory table and the result's column it takes.
    QList<std::pair<int, int>> copied;
    for (int field = 0; field < data.FieldCount(); ++field) {
        const TFieldDef &def = data.FieldDef(field);
        const TDBColumn *column = table.Column(def.Name);
        if (column && column->Type != TDBFieldType::AutoInc && IsCopiedColumn(def)) {
            for (int i = 0; i < columns.size(); ++i) {
                // Result columns are matched regardless of case; a field without a match stays
                // null in each appended record.
                if (columns[i].compare(column->Name, Qt::CaseInsensitive) == 0)
                    copied.append({field, i});
            }
        }
    }
    data.DisableControls();
    try {
        for (const TDBRow &row : rows) {
            // The list is sized to all fields, so fields that are not copied stay as invalid
            // values.
            QVariantList values(data.FieldCount());
            for (const auto &[field, index] : copied)
                values[field] = row.Values()[index];
            data.AppendRecord(values);
        }
    } catch (...) {
        data.EnableControls();
        throw;
    }
    data.EnableControls();
}

} // namespace zemlar
