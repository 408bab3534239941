// The exports of the report, each read back by an independent reader:
// openpyxl for XLSX, lxml for HTML and the XML spreadsheet.

#include "player/ReportFixture.h"
#include "player/report/ReportView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace zemlar;
using namespace zemlar::test;

namespace {

// A cell as text; numbers (also those written as text) in one form.
QString Norm(const QVariant &value)
{
    // Any text that parses as a double is printed again by QString::number, so "15.000", "15.0"
    // and 15 all become "15"; other values keep their text.
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok ? QString::number(number) : value.toString();
}

// One sheet as read back: its title and its rows of normalized cells, with the captions as the
// first row.
struct TReadSheet {
    QString Title;
    QList<QStringList> Rows;
};

// Runs the Python reader at the compiled-in path with the format name and file; the reader prints
// a JSON array of objects with title and rows. A failed run fails the expectations and shows
// stderr; output that does not parse gives an empty vector.
std::vector<TReadSheet> ReadBack(const QString &kind, const QString &file)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZEMLAR_EXPORT_READER), kind, file});
    EXPECT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    std::vector<TReadSheet> sheets;
    for (const QJsonValue &sheet : QJsonDocument::fromJson(reader.readAllStandardOutput()).array()) {
        TReadSheet read{sheet[QStringLiteral("title")].toString(), {}};
        for (const QJsonValue &row : sheet[QStringLiteral("rows")].toArray()) {
            QStringList cells;
            for (const QJsonValue &cell : row.toArray())
                cells << Norm(cell.toVariant());
            read.Rows << cells;
        }
        sheets.push_back(read);
    }
    return sheets;
}

// Turns the report sheets into the same shape as the read-back data, with the captions first and
// every cell normalized, so only content is compared and number formatting is not.
std::vector<TReadSheet> Expected(const std::vector<TReportSheet> &sheets)
{
    std::vector<TReadSheet> out;
    for (const TReportSheet &sheet : sheets) {
        TReadSheet read{sheet.Title, {sheet.Captions}};
        for (const QVariantList &row : sheet.Rows) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells << Norm(cell);
            read.Rows << cells;
        }
        out.push_back(read);
    }
    return out;
}

void ExpectSame(const std::vector<TReadSheet> &read, const std::vector<TReadSheet> &expected)
{
    // The sizes are asserted first so the indexing below stays in range; each sheet's rows are
    // compared whole and labelled with its title.
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].Title, expected[i].Title);
        EXPECT_EQ(read[i].Rows, expected[i].Rows) << expected[i].Title.toStdString();
    }
}

class ReportExportTest : public ::testing::Test {
protected:
    // Writes one day of records for object 145: state on from 8:00 to 9:30 and off from 9:30:02 to
    // 10:00. The report is built from local files only, because downloading is disabled.
    void SetUp() override
    {
        const QString local = FDir.path() + QStringLiteral("/local/");
        WriteReportDay(local, 145, 6,
                       RunRecords(6, {{QTime(8, 0), QTime(9, 30), true}, {QTime(9, 30, 2), QTime(10, 0), false}}));
        TZemlarExpertReportEnvironment env;
        env.DataLocalDir = local;
        env.ReportDir = FDir.path() + QStringLiteral("/report/");
        FReport = std::make_unique<TZemlarExpertReportDiscreteSensors>(nullptr, env);
        auto &p = *FReport->SensorsParams();
        p.Objects = {{0, 0, 145}};
        p.DateBeg = p.DateEnd = ReportAt(6, QTime(0, 0));
        p.DownloadEnabled = false;
        p.BetweenPointMaxSeconds = 600;
        p.StageDurationMinSeconds = 30;
        // With factor 10 and the on state as the result, 5400 s on gives 5400 / 3600 × 10 = 15.
        p.ResultFactor = 10;
        p.ResultSensorState = dssOn;
        FReport->Build();
        FSheets = ReportSheets(*FReport);
    }

    QTemporaryDir FDir;
    std::unique_ptr<TZemlarExpertReportDiscreteSensors> FReport;
    std::vector<TReportSheet> FSheets;
};

TEST_F(ReportExportTest, EveryLevelIsASheetWithCaptionsAndWholeSeconds)
{
    const QStringList detailHeader{"№ п/п", "Сервер", "Объект", "Датчик", "Дата", "Начало", "Окончание",
                                   "Длительность, с", "Расчетный параметр"};
    // 8:00 to 9:30 is 5400 s, and its computed parameter is 15.
    const QStringList firstRow{"1", "0", "145", "Включено", "06.03.2012", "8:00:00", "9:30:00", "5400", "15"};
    // Each format is written, parsed by the external reader and compared with the in-memory
    // sheets.
    for (const QString kind : {"xlsx", "html", "xml"}) {
        TReportExportFormat format;
        ASSERT_TRUE(ReportExportFormatFromName(kind, format));
        const QString file = FDir.path() + QStringLiteral("/report.") + kind;
        ExportReport(FSheets, format, file);
        const std::vector<TReadSheet> read = ReadBack(kind, file);
        ExpectSame(read, Expected(FSheets));
        ASSERT_EQ(read.size(), 4u);
        EXPECT_EQ(read[0].Title, QStringLiteral("Детально"));
        EXPECT_EQ(read[3].Title, QStringLiteral("Суммарно (по годам)"));
        ASSERT_EQ(read[0].Rows.size(), 3);
        EXPECT_EQ(read[0].Rows[0], detailHeader) << kind.toStdString();
        EXPECT_EQ(read[0].Rows[1], firstRow) << kind.toStdString();
        // The day total on the second level has 1798 s off (9:30:02 to 10:00:00), 5400 s on and
        // result 15.
        EXPECT_EQ(read[1].Rows[1], (QStringList{"1", "0", "145", "06.03.2012", "1798", "5400", "15"}));
    }
}

TEST_F(ReportExportTest, TextsAreEscaped)
{
    // The caption and a cell hold markup characters that must come back literally, and the 7 in
    // the second row checks that numbers are kept.
    const std::vector<TReportSheet> sheets{
        {QStringLiteral("Детально"), {QStringLiteral("<b>&\"'")}, {{QStringLiteral("a<b>&c</b>")}, {7}}}};
    for (const QString kind : {"xlsx", "html", "xml"}) {
        TReportExportFormat format;
        ASSERT_TRUE(ReportExportFormatFromName(kind, format));
        const QString file = FDir.path() + QStringLiteral("/escaped.") + kind;
        ExportReport(sheets, format, file);
        ExpectSame(ReadBack(kind, file), Expected(sheets));
    }
}

TEST_F(ReportExportTest, TextIsTabSeparatedUtf8PerLevel)
{
    const QString file = FDir.path() + QStringLiteral("/report.txt");
    // Text export writes CRLF lines: each level's title, then a tab-separated caption line, then
    // its rows; numbers keep three decimals here, as in 15.000.
    ExportReport(FSheets, refText, file);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Детально"));
    EXPECT_EQ(lines[1], QStringLiteral("№ п/п\tСервер\tОбъект\tДатчик\tДата\tНачало\tОкончание\tДлительность, с\t"
                                       "Расчетный параметр"));
    EXPECT_EQ(lines[2], QStringLiteral("1\t0\t145\tВключено\t06.03.2012\t8:00:00\t9:30:00\t5400\t15.000"));
    EXPECT_EQ(lines[3], QStringLiteral("2\t0\t145\tВыключено\t06.03.2012\t9:30:02\t10:00:00\t1798\t0.000"));
    // The yearly level's title appears exactly once.
    EXPECT_EQ(lines.count(QStringLiteral("Суммарно (по годам)")), 1);
}

} // namespace
