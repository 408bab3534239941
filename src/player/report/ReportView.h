#pragma once
// How the result tables of the discrete sensors report are shown and
// exported: the levels' titles and visible columns, the cell texts (on
// screen and while exporting), the summaries, an item model per level, and
// the export of all levels as XLSX, HTML, XML spreadsheet or text.

#include "player/report/Report.h"
#include "store/MemDataModel.h"

#include <QList>
#include <QVariant>

#include <vector>

namespace zemlar {

QString ReportLevelTitle(TZemlarExpertReportLevel ALevel);
// Columns a level shows, in order (the detail level hides its per-state
// and computed durations).
bool ReportColumnHidden(TZemlarExpertReportLevel ALevel, const QString &AField);

// On screen durations read "01:30:00" (hours may pass 23); while exporting
// they are whole seconds. The sensor's value reads as its state, the
// computed parameter with 3 decimals.
QString ReportCellText(const TFieldDef &ADef, const QVariant &AValue, bool AExportMode);
// The value a spreadsheet cell takes: numbers as numbers, the rest as text.
QVariant ReportExportValue(const TFieldDef &ADef, const QVariant &AValue);
// The footer of a level: the row count and the level's sums, over the
// given rows (all rows without them).
QString ReportSummaryText(TZemlarExpertReportLevel ALevel, const TdxMemDataEx &ATable, bool AExportMode,
                          const std::vector<int> *ARows = nullptr);

// The round indicator beside the sensor's state.
enum TReportIndicator { riUnknown, riOff, riOn };
// The indicator of a "Value" cell; none (−1) for other columns.
int ReportCellIndicator(const TFieldDef &ADef, const QVariant &AValue);

class TReportLevelModel : public TMemDataModel {
    Q_OBJECT
public:
    // The indicator of a cell (TReportIndicator), invalid where none.
    static constexpr int IndicatorRole = Qt::UserRole + 1;

    TReportLevelModel(TdxMemDataEx *ATable, QObject *AParent = nullptr) : TMemDataModel(ATable, AParent) {}
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
};

// One level as exported: its title, the captions of its visible columns
// and its rows.
struct TReportSheet {
    QString Title;
    QStringList Captions;
    QList<QVariantList> Rows;
};
std::vector<TReportSheet> ReportSheets(const TZemlarExpertReport &AReport);
TReportSheet ReportSheet(const TZemlarExpertReport &AReport, TZemlarExpertReportLevel ALevel);

enum TReportExportFormat { refXLSX, refHTML, refXML, refText };
QString ReportExportExtension(TReportExportFormat AFormat); // "xlsx", "html", "xml", "txt"
bool ReportExportFormatFromName(const QString &AName, TReportExportFormat &AFormat);

// A sheet as UTF-8 text: the captions, then one line per row, cells
// separated by tabs, lines by CR LF.
QString ReportSheetText(const TReportSheet &ASheet);
// Writes the sheets, one sheet (table) per level, through a temporary file
// beside AFileName; failures raise EZemlarExpertReportError.
void ExportReport(const std::vector<TReportSheet> &ASheets, TReportExportFormat AFormat, const QString &AFileName);

} // namespace zemlar
