/*
 * Moves single table rows, the system parameters, the settings store and the whole database file
 * between the program and export files. A row leaves as a one-row memory table shaped by the
 * table's schema, with auto-increment columns left empty. It comes back after its columns, its row
 * count and its handle ranges are checked, and it passes through the kind's record class on the
 * way in. TZemlarExpertDBExchange reads and writes keyed rows through the database module, and a
 * database import only writes the pending-import file. The rest builds the file dialogs, runs
 * batches of files, builds the summary boxes and performs the export at shutdown.
 */
#include "store/DatabaseExchange.h"

#include "shell/DataMessage.h"
#include "shell/Errors.h"
#include "store/DatabaseTexts.h"
#include "store/MemData.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace zemlar {

namespace {

[[noreturn]] void Fail(const QString &message)
{
    throw EZemlarExpertDatabaseError(message);
}

// The row as the kind's record reads and writes it.
template <class R>
void ThroughRecord(const TDBRow &row, TDBRow &out)
{
    // Passing the row through the kind's record leaves in out only what the record itself reads
    // and writes, in the form the record gives it.
    R record;
    record.ReadFromRow(row);
    record.WriteToRow(out);
}

TDBRow ThroughRecord(TZemlarExpertDBExportImport kind, const TDBRow &row)
{
    TDBRow out(TZemlarExpertDatabaseMeta::Table(ExportKindTable(kind)).ColumnNames());
    switch (kind) {
    case eiSystem: ThroughRecord<TZemlarExpertSystemParams>(row, out); break;
    case eiProxy: ThroughRecord<TZemlarExpertProxy>(row, out); break;
    case eiServer: ThroughRecord<TZemlarExpertServer>(row, out); break;
    case eiFilter: ThroughRecord<TZemlarExpertObjectFilter>(row, out); break;
    case eiObject: ThroughRecord<TZemlarExpertObject>(row, out); break;
    // A kind with no table has already thrown when out was built, and this call would throw for it
    // too.
    default: ExportKindTable(kind);
    }
    return out;
}

// A number column within its range; NULL reads as 0.
void CheckNumber(const TDBRow &row, const QString &column, qint64 low, qint64 high)
{
    // For example, a ServerID of 300, or text that is no integer, fails, while a NULL ServerID
    // passes.
    const QVariant value = row.Value(column);
    if (value.isNull())
        return;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok || number < low || number > high)
        Fail(texts::DbHandleFormat);
}

// A server's number fits its byte; an object's handle must be valid.
void CheckHandle(TZemlarExpertDBExportImport kind, const TDBRow &row)
{
    // Objects carry a ServerID too, so it is checked for both kinds: 0 to 255 for the server byte,
    // ObjectID up to the largest 32-bit integer, and ObjectNumber 0 to 100000.
    if (kind == eiServer || kind == eiObject)
        CheckNumber(row, QStringLiteral("ServerID"), 0, 255);
    if (kind == eiObject) {
        CheckNumber(row, QStringLiteral("ObjectID"), 0, std::numeric_limits<qint32>::max());
        CheckNumber(row, QStringLiteral("ObjectNumber"), 0, 100000);
    }
}

QByteArray ReadWholeFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(texts::ExchangeFileRead.arg(fileName, file.errorString()));
    // readAll can return a partial result without failing, so the device error is checked
    // afterwards as well.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Fail(texts::ExchangeFileRead.arg(fileName, file.errorString()));
    return bytes;
}

// The table of a kind whose rows have a key: proxies, servers, filters,
// objects. The system parameters belong to the application.
TZemlarExpertDBTable KeyedTable(TZemlarExpertDBExportImport kind)
{
    // The system parameters have no key row, so every keyed operation (exporting a row by key,
    // importing a row) fails for eiSystem.
    if (kind == eiSystem)
        Fail(QStringLiteral("Неожиданная ошибка (системные параметры не являются записью с ключом)."));
    return ExportKindTable(kind);
}

} // namespace

TZemlarExpertDBTable ExportKindTable(TZemlarExpertDBExportImport kind)
{
    switch (kind) {
    case eiSystem: return dbtSystem;
    case eiProxy: return dbtProxy;
    case eiServer: return dbtServer;
    case eiFilter: return dbtFilter;
    case eiObject: return dbtObject;
    default: break;
    }
    // Fail never returns, so the function cannot fall off its end for an unknown kind.
    Fail(QStringLiteral("Неожиданная ошибка (вид экспорта %1 не является записью таблицы).").arg(ExportKindName(kind)));
}

QByteArray RowExportPayload(TZemlarExpertDBExportImport kind, const TDBRow &row)
{
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(ExportKindTable(kind));
    TdxMemDataEx data;
    TZemlarExpertDatabase::InitByMetaTable(table.Table, data, true);
    QVariantList values;
    for (const TDBColumn &column : table.Columns)
        values.append(column.Type == TDBFieldType::AutoInc ? QVariant() : row.Value(column.Name));
    data.AppendRecord(values);
    return TableExportPayload(data);
}

TDBRow RowFromExportPayload(TZemlarExpertDBExportImport kind, const QByteArray &payload)
{
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(ExportKindTable(kind));
    TdxMemDataEx data;
    ReadTableExportPayload(payload, data);
    // Exactly one record is accepted, so an empty file or one with two rows fails.
    if (data.RecordCount() != 1)
        Fail(texts::ExchangeRowCount);
    TDBRow row(table.ColumnNames());
    for (const TDBColumn &column : table.Columns) {
        // Every schema column must be present in the file, auto-increment ones included, although
        // their values are not taken; columns the schema lacks are ignored.
        const int field = data.FindField(column.Name);
        if (field < 0)
            Fail(texts::DbColumnMissing.arg(table.Name + QLatin1Char('.') + column.Name));
        if (column.Type != TDBFieldType::AutoInc)
            row.SetValue(column.Name, data.CellValue(0, field));
    }
    // The ranges are checked on the raw values before the record converts them.
    CheckHandle(kind, row);
    return ThroughRecord(kind, row);
}

QString RowExportFileName(TZemlarExpertDBExportImport kind, const TDBRow &row, const QDateTime &when)
{
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(ExportKindTable(kind));
    // An object's file name is built from its server and object number, the system parameters have
    // no key, and every other kind uses its key column.
    if (kind == eiObject)
        return ExportDefaultFileName(kind, when, row.Value(QStringLiteral("ServerID")).toInt(),
                                     row.Value(QStringLiteral("ObjectNumber")).toInt());
    if (kind == eiSystem)
        return ExportDefaultFileName(kind, when);
    return ExportDefaultFileName(kind, when, row.Value(table.KeyColumn).toInt());
}

void ExportSystemParams(const TZemlarExpertSystemParams &params, const QString &fileName)
{
    TDBRow row(TZemlarExpertDatabaseMeta::Table(dbtSystem).ColumnNames());
    params.WriteToRow(row);
    SaveExportFile(fileName, eiSystem, RowExportPayload(eiSystem, row), DatabaseNow());
}

void ImportSystemParams(const QString &fileName, TZemlarExpertSystemParams &params)
{
    const TDBRow row = RowFromExportPayload(eiSystem, LoadExportFile(fileName, eiSystem));
    params.ReadFromRow(row);
}

void ExportStore(TZemlarExpertStore &store, const QString &fileName)
{
    QStringList lines;
    store.SaveToStrings(lines, true);
    QString text;
    // Every line, the last one included, ends in CR LF.
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    SaveExportFile(fileName, eiStore, StoreExportPayload(text), DatabaseNow());
}

void ImportStore(const QString &fileName, TZemlarExpertStore &store)
{
    const QStringList lines = SplitMessageText(StoreTextFromExportPayload(LoadExportFile(fileName, eiStore)));
    // A text that is no store fails here, before the store is touched.
    TZemlarExpertStore check;
    check.LoadFromStrings(lines);
    // The store is held locked while it is zeroed and reloaded, and an exception unlocks it before
    // passing on, so a failed load does not leave it locked.
    store.Lock();
    try {
        store.Zero();
        store.LoadFromStrings(lines);
    } catch (...) {
        store.UnLock();
        throw;
    }
    store.UnLock();
}

void ExportDatabaseFile(const QString &databaseFile, const QString &fileName)
{
    SaveExportFile(fileName, eiDatabase, ReadWholeFile(databaseFile), DatabaseNow());
}

void ImportDatabaseFile(const QString &fileName, const QString &importFile)
{
    const QByteArray bytes = LoadExportFile(fileName, eiDatabase);
    // QSaveFile writes to a temporary file and replaces importFile only on commit, so any failed
    // step leaves an earlier import file as it was. The file is readable and writable by its owner
    // only, and all four failures give the same message.
    QSaveFile file(importFile);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        Fail(texts::DbWriteFailed.arg(importFile));
}

// --- Through the database module --------------------------------------------

TDBRow TZemlarExpertDBExchange::KeyRow(TZemlarExpertDBExportImport kind, int key)
{
    const TZemlarExpertDBTable table = KeyedTable(kind);
    TDBRow row;
    // A missing key is an error here, unlike DBReadKeyRow, which only returns false.
    if (!FDB.DBReadKeyRow(table, key, row))
        Fail(QStringLiteral("Неожиданная ошибка (запись %1 в таблице %2 не найдена).")
                 .arg(key)
                 .arg(TZemlarExpertDatabaseMeta::Table(table).Name));
    return row;
}

void TZemlarExpertDBExchange::ExportRow(TZemlarExpertDBExportImport kind, int key, const QString &fileName)
{
    SaveExportFile(fileName, kind, RowExportPayload(kind, KeyRow(kind, key)), DatabaseNow());
}

int TZemlarExpertDBExchange::ImportRow(TZemlarExpertDBExportImport kind, const QString &fileName,
                                       std::optional<int> target)
{
    const TZemlarExpertDBTable tableId = KeyedTable(kind);
    const TDBTableDef &table = TZemlarExpertDatabaseMeta::Table(tableId);
    TDBRow row = RowFromExportPayload(kind, LoadExportFile(fileName, kind));
    // With a target the row replaces that key's row. Otherwise it gets one more than the largest
    // key, for example 1 in an empty table.
    const int key = target ? *target : FDB.DBNextKey(tableId);
    // Server keys must fit a byte. If the servers already use key 255, the next key is 256, and
    // the import fails as having no free key.
    if (kind == eiServer && (key < 0 || key > 255))
        Fail(texts::ExchangeNoFreeKey.arg(table.Name));
    // The chosen key replaces whatever key the file carried.
    row.SetValue(table.KeyColumn, key);
    FDB.DBWriteKeyRow(tableId, row);
    return key;
}

void TZemlarExpertDBExchange::ExportDatabase(const QString &fileName)
{
    // The module's operations finish their writes under the lock.
    FDB.Lock();
    try {
        ExportDatabaseFile(FDB.GetDBFullFileName(), fileName);
    } catch (...) {
        FDB.UnLock();
        throw;
    }
    FDB.UnLock();
}

void TZemlarExpertDBExchange::ImportDatabase(const QString &fileName)
{
    // Only the pending-import file is written; the live database stays untouched here.
    ImportDatabaseFile(fileName, FDB.GetDBImportFullFileName());
}

// --- What the windows ask and show -------------------------------------------

TExchangeFileDialog ExportFileDialog(TZemlarExpertStore &store, TZemlarExpertDBExportImport kind,
                                     const QString &title, const QString &documentsDir, const QString &proposedName)
{
    TExchangeFileDialog dialog;
    dialog.Title = texts::ExchangeSaveTitle;
    // The folder last used for an exchange is offered, or the documents folder when none is
    // stored; StoreExchangeFolder keeps the chosen one.
    dialog.Folder = store.RestoreStringDef(texts::ExchangeFolderKey, documentsDir);
    dialog.FileName = proposedName;
    dialog.Filter = ExportDialogFilter(kind, title);
    dialog.DefaultSuffix = ExportExtension(kind);
    dialog.Save = true;
    return dialog;
}

TExchangeFileDialog ImportFileDialog(TZemlarExpertStore &store, TZemlarExpertDBExportImport kind,
                                     const QString &title, const QString &documentsDir, bool multiple)
{
    TExchangeFileDialog dialog;
    dialog.Title = multiple ? texts::ExchangeOpenManyTitle : texts::ExchangeOpenTitle;
    dialog.Folder = store.RestoreStringDef(texts::ExchangeFolderKey, documentsDir);
    dialog.Filter = ExportDialogFilter(kind, title);
    dialog.DefaultSuffix = ExportExtension(kind);
    dialog.Save = false;
    dialog.Multiple = multiple;
    return dialog;
}

void StoreExchangeFolder(TZemlarExpertStore &store, const QString &chosenFile)
{
    store.StoreString(texts::ExchangeFolderKey, QFileInfo(chosenFile).absolutePath());
}

TExchangeSummary RunExchangeBatch(const QStringList &files, const std::function<void(const QString &)> &operation)
{
    TExchangeSummary summary;
    for (const QString &file : files) {
        // A user cancel stops the whole batch, while any other std::exception is recorded and the
        // next file is tried.
        try {
            operation(file);
        } catch (const EZemlarExpertUserCancelError &) {
            throw;
        } catch (const std::exception &e) {
            summary.Errors.append(DescribeException(e));
        }
        // Files counts attempted files, failed ones included. For example, three files with the
        // second failing give Files 3 and one error.
        ++summary.Files;
    }
    return summary;
}

TMessageBoxRequest ExchangeSummaryBox(bool isExport, const TExchangeSummary &summary)
{
    // The two counts are separated by a CR, like every other line break in these boxes.
    const QString counts = texts::ExchangeFileCount + QString::number(summary.Files) + QLatin1Char('\r') +
                           texts::ExchangeErrorCount + QString::number(summary.Errors.size());
    const QString what = isExport ? texts::ExchangeExport : texts::ExchangeImport;
    TMessageBoxRequest box;
    if (summary.Errors.isEmpty()) {
        // As ShowInfoBox shows it.
        box.text = what + texts::ExchangeDone + QStringLiteral("\r\r") + counts;
        box.kind = qmbkInformation;
        box.smallForm = true;
        box.buttons = qmbbOK;
    } else {
        // As ShowErrorBox shows it.
        box.text = what + texts::ExchangeDoneWithErrors + QStringLiteral("\r\r") + counts + QStringLiteral("\r\r") +
                   summary.Errors.join(QLatin1Char('\r'));
        box.kind = qmbkError;
        box.fadingTimeout = 3000;
        box.buttons = qmbbClose;
    }
    return box;
}

TImportTarget AskImportTarget(const TAskBox &ask)
{
    TMessageBoxRequest question;
    question.text = texts::ExchangeImportTarget;
    question.kind = qmbkQuestion;
    question.buttons = qmbbYesNoCancel;
    // Yes means the selected row and No means a new row; Cancel or any other result cancels the
    // import.
    switch (ask(question)) {
    case mrYes: return itSelectedRow;
    case mrNo: return itNewRow;
    default: return itCancel;
    }
}

// --- The export at shutdown ----------------------------------------------------

TZemlarExpertDatabaseExport::TZemlarExpertDatabaseExport(TZemlarExpertStore &store, QString title,
                                                         QString documentsDir, THooks hooks)
    : FStore(store), FTitle(std::move(title)), FDocumentsDir(std::move(documentsDir)), FHooks(std::move(hooks))
{
}

bool TZemlarExpertDatabaseExport::Run(const QString &databaseFile)
{
    // The Now hook replaces the clock when it is set; it only affects the proposed file name.
    const QDateTime now = FHooks.Now ? FHooks.Now() : QDateTime::currentDateTime();
    const QString proposed = ExportDefaultFileName(eiDatabase, now);
    const QString fileName = FHooks.ChooseFile(ExportFileDialog(FStore, eiDatabase, FTitle, FDocumentsDir, proposed));
    // An empty name means the dialog was cancelled: nothing is written, the folder is not stored
    // and false is returned.
    if (fileName.isEmpty())
        return false;
    StoreExchangeFolder(FStore, fileName);
    TExchangeSummary failure;
    // The wait hooks are optional, and because std::exception is caught, EndWait still runs after
    // a failed copy.
    if (FHooks.BeginWait)
        FHooks.BeginWait();
    try {
        ExportDatabaseFile(databaseFile, fileName);
    } catch (const std::exception &e) {
        failure.Files = 1;
        failure.Errors << texts::ExchangeFile + fileName + QLatin1Char('\r') + DescribeException(e);
    }
    if (FHooks.EndWait)
        FHooks.EndWait();
    TMessageBoxRequest box;
    if (failure.Errors.isEmpty()) {
        box.text = texts::ExchangeDatabaseDone;
        box.kind = qmbkInformation;
        box.smallForm = true;
    } else {
        box = ExchangeSummaryBox(true, failure);
    }
    // Ask is called without a check, so this hook must be set. The true result means that a file
    // was chosen, even when writing it failed.
    FHooks.Ask(box);
    return true;
}

} // namespace zemlar
