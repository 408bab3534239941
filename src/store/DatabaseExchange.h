#pragma once
// Export and import of the local database through export files
// (store/ExportFile.h): one settings row, the store, or the whole database
// file. Also what the windows around it ask and show: the file dialogs'
// requests, the question where an imported row goes, the summary after
// several files, and the export of the database at shutdown. Everything
// here needs no widgets; the dialogs and boxes come in as functions.

#include "shell/ExpertStore.h"
#include "shell/MessageBoxModel.h"
#include "store/Database.h"
#include "store/ExportFile.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

namespace zemlar {

// The table of a row kind (eiSystem … eiObject); raises for the others.
TZemlarExpertDBTable ExportKindTable(TZemlarExpertDBExportImport kind);

// A row kind's payload: a plain memory table with the table's columns
// holding the row (its auto-increment column null).
QByteArray RowExportPayload(TZemlarExpertDBExportImport kind, const TDBRow &row);
// The row of such a payload, with the table's columns as the kind's record
// reads and writes them. The payload holds exactly one row with every
// column of the table; a server's and an object's handle must be valid
// ("Формат описателя объекта некорректен.").
TDBRow RowFromExportPayload(TZemlarExpertDBExportImport kind, const QByteArray &payload);
// The default file name of a row: its key, for objects its server and
// number, names it.
QString RowExportFileName(TZemlarExpertDBExportImport kind, const TDBRow &row, const QDateTime &when);

// The system parameters (the application holds them): their stored part.
void ExportSystemParams(const TZemlarExpertSystemParams &params, const QString &fileName);
// Reads the stored part into params; what lives only in memory stays.
void ImportSystemParams(const QString &fileName, TZemlarExpertSystemParams &params);

// The store's text (its framed lines, each ended by CR LF), and back: the
// store's content is replaced through LoadFromStrings; a file whose text is
// no store leaves it as it was.
void ExportStore(TZemlarExpertStore &store, const QString &fileName);
void ImportStore(const QString &fileName, TZemlarExpertStore &store);

// The database file's bytes into an export file.
void ExportDatabaseFile(const QString &databaseFile, const QString &fileName);
// The database of an export file becomes the import file of the next
// start: written only for the user, through a temporary file beside it.
void ImportDatabaseFile(const QString &fileName, const QString &importFile);

// The rows of the settings tables with a key (proxies, servers, filters,
// objects; the system parameters belong to the application and go through
// ExportSystemParams) and the database as a whole, through the database
// module.
class TZemlarExpertDBExchange {
public:
    explicit TZemlarExpertDBExchange(TZemlarExpertDatabase &db) : FDB(db) {}

    // The row whose key is key; raises when there is none.
    TDBRow KeyRow(TZemlarExpertDBExportImport kind, int key);
    void ExportRow(TZemlarExpertDBExportImport kind, int key, const QString &fileName);
    // Writes the file's row into the row whose key is target or, without
    // one, into a new row with the next free key (a server's at most 255).
    // Returns the key written.
    int ImportRow(TZemlarExpertDBExportImport kind, const QString &fileName, std::optional<int> target);

    // The database file as it is now.
    void ExportDatabase(const QString &fileName);
    // The import file that the next start offers to use.
    void ImportDatabase(const QString &fileName);

private:
    TZemlarExpertDatabase &FDB;
};

// --- What the windows ask and show -----------------------------------------

// A file dialog as the export and import ask for it.
struct TExchangeFileDialog {
    QString Title;
    QString Folder;   // where it starts
    QString FileName; // the proposed name (save dialog)
    QString Filter;   // ExportDialogFilter
    QString DefaultSuffix;
    bool Save = true;      // save: asks before overwriting, the folder must exist; open: existing files only
    bool Multiple = false; // open: several files
};
// The chosen file; empty when the user cancelled.
using TChooseFile = std::function<QString(const TExchangeFileDialog &)>;
using TAskBox = std::function<int(const TMessageBoxRequest &)>;

// The dialogs of a kind, starting in the folder stored under
// "ExportImportInitialDir", the user's documents folder when none; title is
// the application's, for the filter.
TExchangeFileDialog ExportFileDialog(TZemlarExpertStore &store, TZemlarExpertDBExportImport kind,
                                     const QString &title, const QString &documentsDir, const QString &proposedName);
TExchangeFileDialog ImportFileDialog(TZemlarExpertStore &store, TZemlarExpertDBExportImport kind,
                                     const QString &title, const QString &documentsDir, bool multiple);
// Keeps the folder of the chosen file for the next dialog.
void StoreExchangeFolder(TZemlarExpertStore &store, const QString &chosenFile);

struct TExchangeSummary {
    int Files = 0;      // files processed, failed ones included
    QStringList Errors; // one per failed file: "ClassName: message"
};

// Runs every file through the operation; a file whose operation raises is
// counted and its error listed. A user cancel ends the run and goes on up.
TExchangeSummary RunExchangeBatch(const QStringList &files, const std::function<void(const QString &)> &operation);
// The box after an export or import: information when nothing failed,
// otherwise an error box listing the errors.
TMessageBoxRequest ExchangeSummaryBox(bool isExport, const TExchangeSummary &summary);

enum TImportTarget { itSelectedRow, itNewRow, itCancel };
// Asks whether an imported row replaces the selected row or becomes a new one.
TImportTarget AskImportTarget(const TAskBox &ask);

// The export of the database at shutdown: the save dialog, the export file
// written under the hourglass, the result box.
class TZemlarExpertDatabaseExport {
public:
    struct THooks {
        TAskBox Ask;
        TChooseFile ChooseFile;
        std::function<void()> BeginWait; // the hourglass
        std::function<void()> EndWait;
        std::function<QDateTime()> Now; // the time in the proposed name; the clock when none
    };

    // title: the application's, for the dialog filter.
    TZemlarExpertDatabaseExport(TZemlarExpertStore &store, QString title, QString documentsDir, THooks hooks);

    // False when the user chose no file; the chosen folder is kept in the
    // store.
    bool Run(const QString &databaseFile);

private:
    TZemlarExpertStore &FStore;
    QString FTitle;
    QString FDocumentsDir;
    THooks FHooks;
};

} // namespace zemlar
