/*
 * Turns the report's per-level tables into text for the screen and into sheets for export.
 * ReportCellText and ReportCellIndicator feed TReportLevelModel's display and indicator roles.
 * ReportColumnHidden and ReportExportValue shape each level into a TReportSheet through
 * ReportSheet, and ReportSheets gathers one sheet per level. ExportReport writes those sheets as
 * XLSX through libxlsxwriter, or builds HTML, an XML spreadsheet or tab-separated text in memory
 * and commits it through QSaveFile; every write failure raises EZemlarExpertReportError. Duration
 * fields hold milliseconds and are shown as hh:mm:ss on screen or as whole seconds in exports.
 */
#include "player/report/ReportView.h"

#include "player/report/ReportDiscreteSensors.h"
#include "player/report/ReportTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>

namespace zemlar {

namespace {

// The fields whose values are milliseconds; cells and summaries format them as durations instead
// of plain numbers.
bool IsDurationField(const QString &AName)
{
    return AName == QLatin1String("Duration") || AName == QLatin1String("Duration0") ||
           AName == QLatin1String("Duration1") || AName == QLatin1String("ResultDuration");
}

QString DurationText(double AMs)
{
    // Seconds are rounded down, so 5400500 ms gives 5400 s and prints as 01:30:00. Hours are not
    // wrapped at 24: 90000000 ms reads 25:00:00. %.2u pads each part to at least two digits.
    const qint64 seconds = qint64(std::floor(AMs / 1000.0));
    return QString::asprintf("%.2u:%.2u:%.2u", unsigned(seconds / 3600), unsigned(seconds / 60 % 60),
                             unsigned(seconds % 60));
}

[[noreturn]] void FailWrite(const QString &AFileName)
{
    // Every write failure in this file ends here, with the target's name in the message.
    throw EZemlarExpertReportError(QStringLiteral("Ошибка записи файла (") + AFileName + QStringLiteral(")."));
}

void Commit(QSaveFile &AFile, const QByteArray &ABytes)
{
    // A short write fails just like a failed commit. QSaveFile replaces the target only on a
    // successful commit, so after a failure any earlier file stays in place.
    if (AFile.write(ABytes) != ABytes.size() || !AFile.commit())
        FailWrite(AFile.fileName());
}

void WriteXlsx(const std::vector<TReportSheet> &ASheets, const QString &AFileName)
{
    // libxlsxwriter writes the whole file at close: it goes to a sibling
    // first and replaces the target only when complete.
    const QString temp = AFileName + QStringLiteral(".tmp");
    // The path goes through QFile::encodeName so that both the library and std::rename get it in
    // the local 8-bit file name encoding.
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook *book = workbook_new(tempName.constData());
    if (!book)
        FailWrite(AFileName);
    // A single bold format, shared by the caption row of every sheet.
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    for (const TReportSheet &sheet : ASheets) {
        lxw_worksheet *ws = workbook_add_worksheet(book, sheet.Title.toUtf8().constData());
        // Row 0 holds the captions, so data row r is written to sheet row r + 1.
        for (int c = 0; c < sheet.Captions.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), sheet.Captions[c].toUtf8().constData(), bold);
        for (int r = 0; r < sheet.Rows.size(); ++r) {
            const QVariantList &row = sheet.Rows[r];
            for (int c = 0; c < row.size(); ++c) {
                const QVariant &v = row[c];
                // An invalid value leaves its cell blank.
                if (!v.isValid())
                    continue;
                if (v.typeId() == QMetaType::QString)
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), v.toString().toUtf8().constData(),
                                           nullptr);
                else
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), v.toDouble(), nullptr);
            }
        }
    }
    // The workbook is only written to disk here. On failure the partial temp file is removed and
    // the target is left untouched.
    if (workbook_close(book) != LXW_NO_ERROR) {
        QFile::remove(temp);
        FailWrite(AFileName);
    }
    // Only a complete workbook reaches the target name. If the rename fails, the temp file is
    // removed as well.
    if (std::rename(tempName.constData(), QFile::encodeName(AFileName).constData()) != 0) {
        QFile::remove(temp);
        FailWrite(AFileName);
    }
}

// The text form of an exported value, used by the HTML and plain text outputs. Invalid values are
// blank, doubles get three decimals (2.5 gives "2.500"), and integers go through toString, so 5400
// stays "5400".
QString CellString(const QVariant &AValue)
{
    if (!AValue.isValid())
        return QString();
    if (AValue.typeId() == QMetaType::Double)
        return QString::number(AValue.toDouble(), 'f', 3);
    return AValue.toString();
}

QByteArray Html(const std::vector<TReportSheet> &ASheets)
{
    // Every piece of text is HTML-escaped, the page title included.
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
                  texts::DiscreteSensorsReportFormName.toHtmlEscaped() + QStringLiteral("</title>\n</head>\n<body>\n");
    for (const TReportSheet &sheet : ASheets) {
        // Each sheet becomes a heading followed by a bordered table whose first row holds the
        // captions.
        out += QStringLiteral("<h2>") + sheet.Title.toHtmlEscaped() + QStringLiteral("</h2>\n<table border=\"1\">\n<tr>");
        for (const QString &caption : sheet.Captions)
            out += QStringLiteral("<th>") + caption.toHtmlEscaped() + QStringLiteral("</th>");
        out += QStringLiteral("</tr>\n");
        for (const QVariantList &row : sheet.Rows) {
            out += QStringLiteral("<tr>");
            for (const QVariant &v : row)
                out += QStringLiteral("<td>") + CellString(v).toHtmlEscaped() + QStringLiteral("</td>");
            out += QStringLiteral("</tr>\n");
        }
        out += QStringLiteral("</table>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    // UTF-8, matching the charset declared in the head.
    return out.toUtf8();
}

// Writes the XML spreadsheet form: a Workbook holding one Worksheet per sheet, each with a Table
// of Rows made of Cells.
QByteArray SpreadsheetXml(const std::vector<TReportSheet> &ASheets)
{
    const QString ns = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // The mso-application instruction marks the file as an Excel sheet for programs that open it.
    xml.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    xml.writeNamespace(ns, QStringLiteral("ss"));
    xml.writeDefaultNamespace(ns);
    xml.writeStartElement(ns, QStringLiteral("Workbook"));
    // Writes one Cell with a Data child whose Type attribute is String or Number. QXmlStreamWriter
    // escapes the text.
    const auto cell = [&](const QString &type, const QString &text) {
        xml.writeStartElement(ns, QStringLiteral("Cell"));
        xml.writeStartElement(ns, QStringLiteral("Data"));
        xml.writeAttribute(ns, QStringLiteral("Type"), type);
        xml.writeCharacters(text);
        xml.writeEndElement();
        xml.writeEndElement();
    };
    for (const TReportSheet &sheet : ASheets) {
        xml.writeStartElement(ns, QStringLiteral("Worksheet"));
        xml.writeAttribute(ns, QStringLiteral("Name"), sheet.Title);
        xml.writeStartElement(ns, QStringLiteral("Table"));
        // The first Row holds the captions as String cells.
        xml.writeStartElement(ns, QStringLiteral("Row"));
        for (const QString &caption : sheet.Captions)
            cell(QStringLiteral("String"), caption);
        xml.writeEndElement();
        for (const QVariantList &row : sheet.Rows) {
            xml.writeStartElement(ns, QStringLiteral("Row"));
            for (const QVariant &v : row) {
                // Valid non-string values are written as numbers with up to 15 significant digits.
                // An invalid value becomes an empty String cell, because toString of an invalid
                // QVariant is empty.
                if (v.isValid() && v.typeId() != QMetaType::QString)
                    cell(QStringLiteral("Number"), QString::number(v.toDouble(), 'g', 15));
                else
                    cell(QStringLiteral("String"), v.toString());
            }
            xml.writeEndElement();
        }
        // These two ends close Table and then Worksheet, in that order.
        xml.writeEndElement();
        xml.writeEndElement();
    }
    // Closes Workbook.
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

} // namespace

QString ReportLevelTitle(TZemlarExpertReportLevel ALevel)
{
    // Any level other than rlDetail, rlTotalDay and rlTotalMonth gets the yearly title.
    switch (ALevel) {
    case rlDetail:
        return texts::LevelDetail;
    case rlTotalDay:
        return texts::LevelTotalDay;
    case rlTotalMonth:
        return texts::LevelTotalMonth;
    default:
        return texts::LevelTotalYear;
    }
}

bool ReportColumnHidden(TZemlarExpertReportLevel ALevel, const QString &AField)
{
    // Only the detail level hides columns. The day, month and year totals show all of their
    // fields.
    return ALevel == rlDetail && (AField == QLatin1String("Duration0") || AField == QLatin1String("Duration1") ||
                                  AField == QLatin1String("ResultDuration"));
}

QString ReportCellText(const TFieldDef &ADef, const QVariant &AValue, bool AExportMode)
{
    // Value is tested before the null check, so an empty Value shows as unknown rather than blank.
    // 0 reads as off, 1 as on, and any other number as unknown.
    if (ADef.Name == QLatin1String("Value")) {
        if (!AValue.isValid())
            return texts::SensorValueUnknown;
        const double v = AValue.toDouble();
        return v == 0 ? texts::SensorStateOff : v == 1 ? texts::SensorStateOn : texts::SensorValueUnknown;
    }
    // Every other field is blank when null.
    if (!AValue.isValid())
        return QString();
    if (IsDurationField(ADef.Name)) {
        // Export truncates toward zero, so 1999 ms gives "1". On screen, DurationText rounds down
        // to whole seconds as well.
        if (AExportMode)
            return QString::number(qint64(AValue.toDouble() / 1000.0));
        return DurationText(AValue.toDouble());
    }
    // Always three decimals: 2.5 gives "2.500".
    if (ADef.Name == QLatin1String("ResultParam"))
        return QString::asprintf("%.3f", AValue.toDouble());
    if (ADef.DataType == ftDate)
        return DateText(AValue.toDouble());
    if (ADef.DataType == ftTime)
        return TimeText(AValue.toDouble());
    return AValue.toString();
}

QVariant ReportExportValue(const TFieldDef &ADef, const QVariant &AValue)
{
    // Value, date and time cells are exported as their export-mode text, so they land in
    // spreadsheets as strings.
    if (ADef.Name == QLatin1String("Value") || ADef.DataType == ftDate || ADef.DataType == ftTime)
        return ReportCellText(ADef, AValue, true);
    if (!AValue.isValid())
        return QVariant();
    // Durations become whole seconds as a qint64 number, truncated: 5400999 ms gives 5400.
    if (IsDurationField(ADef.Name))
        return qint64(AValue.toDouble() / 1000.0);
    // Rounded to three decimals but kept as a number, so 1.23456 is exported as about 1.235.
    if (ADef.Name == QLatin1String("ResultParam"))
        return std::round(AValue.toDouble() * 1000.0) / 1000.0;
    // Integer fields are converted so that CellString prints them without the three decimals it
    // gives doubles.
    if (ADef.DataType == ftInteger)
        return AValue.toInt();
    return AValue;
}

QString ReportSummaryText(TZemlarExpertReportLevel ALevel, const TdxMemDataEx &ATable, bool AExportMode,
                          const std::vector<int> *ARows)
{
    std::vector<int> all;
    // Without ARows, every record is summed in table order.
    if (!ARows) {
        for (int row = 0; row < ATable.RecordCount(); ++row)
            all.push_back(row);
        ARows = &all;
    }
    // The detail level sums the computed duration and parameter. The total levels sum both
    // per-state durations and the parameter.
    const QStringList sumFields = ALevel == rlDetail
                                      ? QStringList{QStringLiteral("ResultDuration"), QStringLiteral("ResultParam")}
                                      : QStringList{QStringLiteral("Duration0"), QStringLiteral("Duration1"),
                                                    QStringLiteral("ResultParam")};
    // The first part is the caption of the Row field followed by the number of rows summed.
    QStringList parts{ATable.FieldDef(ATable.FieldIndex(QStringLiteral("Row"))).DisplayName() + QStringLiteral(": ") +
                      QString::number(ARows->size())};
    for (const QString &name : sumFields) {
        const int field = ATable.FieldIndex(name);
        double sum = 0;
        for (int row : *ARows)
            sum += ATable.CellValue(row, field).toDouble();
        // The computed duration's sum stands under "Длительность, с".
        const QString caption = name == QLatin1String("ResultDuration")
                                    ? texts::ColumnDuration
                                    : ATable.FieldDef(field).DisplayName();
        QString text;
        // Export rounds duration sums to the nearest second: 1500 ms gives "2". On screen the sum
        // goes through DurationText.
        if (IsDurationField(name))
            text = AExportMode ? QString::number(std::llround(sum / 1000.0)) : DurationText(sum);
        else
            text = QString::asprintf("%.3f", sum);
        parts << caption + QStringLiteral(": ") + text;
    }
    return parts.join(QStringLiteral("    "));
}

int ReportCellIndicator(const TFieldDef &ADef, const QVariant &AValue)
{
    // -1 means "no indicator", which the model turns into an invalid QVariant.
    if (ADef.Name != QLatin1String("Value"))
        return -1;
    if (!AValue.isValid())
        return riUnknown;
    const double v = AValue.toDouble();
    return v == 0 ? riOff : v == 1 ? riOn : riUnknown;
}

QVariant TReportLevelModel::data(const QModelIndex &AIndex, int ARole) const
{
    // Display and indicator roles are computed from the table through the functions above. Every
    // other role, and any invalid index, goes to TMemDataModel.
    if ((ARole == Qt::DisplayRole || ARole == IndicatorRole) && AIndex.isValid() && Table()) {
        const TFieldDef &def = Table()->FieldDef(AIndex.column());
        const QVariant value = Table()->CellValue(AIndex.row(), AIndex.column());
        if (ARole == IndicatorRole) {
            const int indicator = ReportCellIndicator(def, value);
            // Columns other than Value yield an invalid QVariant, so views draw no indicator
            // there.
            return indicator < 0 ? QVariant() : QVariant(indicator);
        }
        // Screen mode: durations appear as hh:mm:ss.
        return ReportCellText(def, value, false);
    }
    return TMemDataModel::data(AIndex, ARole);
}

TReportSheet ReportSheet(const TZemlarExpertReport &AReport, TZemlarExpertReportLevel ALevel)
{
    // Table(ALevel) is dereferenced, so every level passed in must have a table.
    const TdxMemDataEx &table = *AReport.Table(ALevel);
    TReportSheet sheet;
    sheet.Title = ReportLevelTitle(ALevel);
    std::vector<int> fields;
    // The visible fields and their captions are collected once. Every row then takes the same
    // fields in the same order, so captions and cells line up.
    for (int f = 0; f < table.FieldCount(); ++f)
        if (!ReportColumnHidden(ALevel, table.FieldDef(f).Name)) {
            fields.push_back(f);
            sheet.Captions << table.FieldDef(f).DisplayName();
        }
    for (int row = 0; row < table.RecordCount(); ++row) {
        QVariantList cells;
        for (int f : fields)
            cells << ReportExportValue(table.FieldDef(f), table.CellValue(row, f));
        sheet.Rows << cells;
    }
    return sheet;
}

std::vector<TReportSheet> ReportSheets(const TZemlarExpertReport &AReport)
{
    std::vector<TReportSheet> sheets;
    // Levels from 0 to ReportLevelCount - 1, in order, each give one sheet.
    for (int level = 0; level < ReportLevelCount; ++level)
        sheets.push_back(ReportSheet(AReport, TZemlarExpertReportLevel(level)));
    return sheets;
}

QString ReportExportExtension(TReportExportFormat AFormat)
{
    switch (AFormat) {
    case refXLSX:
        return QStringLiteral("xlsx");
    case refHTML:
        return QStringLiteral("html");
    case refXML:
        return QStringLiteral("xml");
    default:
        // Any other format, refText included, maps to txt.
        return QStringLiteral("txt");
    }
}

bool ReportExportFormatFromName(const QString &AName, TReportExportFormat &AFormat)
{
    // Matches case-insensitively against the extensions, so "XLSX" gives refXLSX. An unknown name
    // returns false and leaves AFormat unchanged.
    for (TReportExportFormat format : {refXLSX, refHTML, refXML, refText})
        if (AName.compare(ReportExportExtension(format), Qt::CaseInsensitive) == 0) {
            AFormat = format;
            return true;
        }
    return false;
}

QString ReportSheetText(const TReportSheet &ASheet)
{
    // A tab or line break inside a text would split columns or rows, so each becomes a space.
    const auto clean = [](QString text) {
        return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    QString out;
    QStringList captions;
    for (const QString &caption : ASheet.Captions)
        captions << clean(caption);
    out += captions.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    for (const QVariantList &row : ASheet.Rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << clean(CellString(v));
        out += cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    return out;
}

void ExportReport(const std::vector<TReportSheet> &ASheets, TReportExportFormat AFormat, const QString &AFileName)
{
    // The library writes XLSX through its own temp file. The other formats are built in memory and
    // committed through QSaveFile.
    if (AFormat == refXLSX) {
        WriteXlsx(ASheets, AFileName);
        return;
    }
    QByteArray bytes;
    if (AFormat == refHTML) {
        bytes = Html(ASheets);
    } else if (AFormat == refXML) {
        bytes = SpreadsheetXml(ASheets);
    } else {
        QString text;
        // In text output, each sheet's title line comes before its table, and a blank line
        // separates sheets.
        for (size_t i = 0; i < ASheets.size(); ++i) {
            if (i > 0)
                text += QStringLiteral("\r\n");
            text += ASheets[i].Title + QStringLiteral("\r\n") + ReportSheetText(ASheets[i]);
        }
        bytes = text.toUtf8();
    }
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        FailWrite(AFileName);
    Commit(file, bytes);
}

} // namespace zemlar
