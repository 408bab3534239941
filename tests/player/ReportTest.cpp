// The discrete sensors report over generated day files: the file pass,
// joining and dropping, the result levels with their sums, the parameter
// checks and the cache files.

#include "core/Extended80.h"
#include "player/ReportFixture.h"
#include "player/report/ReportTexts.h"
#include "player/report/ReportGroupModel.h"
#include "player/report/ReportView.h"

#include "store/ValueStream.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFileInfo>

#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace zemlar;
using namespace zemlar::test;

namespace {

// Each test gets its own temporary folder, holding data/local for the day files and report for the
// cache files. Download in MakeReport only counts its calls, so FDownloads shows whether a Build
// got as far as downloading.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDataLocal = FDir.path() + QStringLiteral("/data/local/");
        FReportDir = FDir.path() + QStringLiteral("/report/");
        QDir().mkpath(FDataLocal);
        QDir().mkpath(FReportDir);
    }

    // from and to are days of March 2012 at midnight; equal days still report that one day, as the
    // tests below show. The defaults: one object 145, downloading off, a 600 s gap limit, a 30 s
    // shortest interval, factor 10 and the "on" state as the result state.
    std::unique_ptr<TZemlarExpertReportDiscreteSensors> MakeReport(std::vector<int> objects = {145}, int from = 6,
                                                                   int to = 6)
    {
        TZemlarExpertReportEnvironment env;
        env.DataLocalDir = FDataLocal;
        env.ReportDir = FReportDir;
        // An empty string counts as a successful download; a non-empty one becomes the error text,
        // as BuildFailuresClearTheTables shows.
        env.Download = [this](const TZemlarExpertObjectHandleArray &, TDateTime, TDateTime) {
            ++FDownloads;
            return QString();
        };
        auto report = std::make_unique<TZemlarExpertReportDiscreteSensors>(nullptr, env);
        // The parameters belong to the report: the tests change them between builds, and each
        // later Build reads the changed values.
        TZemlarExpertReportDiscreteSensorsParams &p = *report->SensorsParams();
        for (int object : objects) {
            TZemlarExpertObjectHandle handle;
            handle.ObjectNumber = object;
            p.Objects.push_back(handle);
        }
        p.DateBeg = ReportAt(from, QTime(0, 0));
        p.DateEnd = ReportAt(to, QTime(0, 0));
        p.DownloadEnabled = false;
        p.BetweenPointMaxSeconds = 600;
        p.StageDurationMinSeconds = 30;
        p.ResultFactor = 10;
        p.ResultSensorState = dssOn;
        return report;
    }

    // The visible cells of a level as the export writes them.
    static QList<QVariantList> Rows(const TZemlarExpertReport &report, TZemlarExpertReportLevel level)
    {
        // In these rows durations are whole seconds and the parameter is rounded to three
        // decimals, while the table itself keeps milliseconds.
        return ReportSheet(report, level).Rows;
    }

    // Unlike Message, Describe puts the exception's class name and a colon before the text, so the
    // checks below also tell which kind of error was thrown.
    static QString Raised(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const EException &e) {
            return e.Describe();
        }
        return QString();
    }

    QTemporaryDir FDir;
    QString FDataLocal, FReportDir;
    int FDownloads = 0;
};

// A file that cannot be opened reads as empty, so a missing cache never matches expected bytes.
QByteArray ReadAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Points every 2 s from 08:00 to 09:30 give 5400 s on; 09:30:02 to 10:00 gives 1798 s off. The
// parameter is hours in the result state times the factor: 5400 s is 1.5 h, times 10 is 15.0. The
// off row gets 0.0.
TEST_F(ReportTest, IgnitionOnThenOffGivesTwoIntervalsWithTheirSums)
{
    WriteReportDay(FDataLocal, 145, 6,
                   RunRecords(6, {{QTime(8, 0), QTime(9, 30), true}, {QTime(9, 30, 2), QTime(10, 0), false}}));
    auto report = MakeReport();
    const QString message = report->Build();
    // The elapsed time begins 00:00: only while the build stays under a minute.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Отчет успешно создан.\r\nВремя выполнения: 00:00:")));

    // Row, server, object, state, day, start, end, duration (s), parameter.
    const QList<QVariantList> detail{
        {1, 0, 145, "Включено", "06.03.2012", "8:00:00", "9:30:00", 5400, 15.0},
        {2, 0, 145, "Выключено", "06.03.2012", "9:30:02", "10:00:00", 1798, 0.0},
    };
    EXPECT_EQ(Rows(*report, rlDetail), detail);
    const TdxMemDataEx &table = *report->Table(rlDetail);
    // The table keeps milliseconds: 5400 s is 5400000 in ResultDuration of the on row, 1798 s is
    // 1798000 in Duration0 of the off row.
    EXPECT_EQ(table.CellValue(0, table.FieldIndex("ResultDuration")).toDouble(), 5400000.0);
    EXPECT_EQ(table.CellValue(1, table.FieldIndex("Duration0")).toDouble(), 1798000.0);

    // Each total level has one row per object and period, with the off seconds (1798), the on
    // seconds (5400) and the parameter (15.0); the month rows add 2012 and 3, the year rows 2012.
    EXPECT_EQ(Rows(*report, rlTotalDay), (QList<QVariantList>{{1, 0, 145, "06.03.2012", 1798, 5400, 15.0}}));
    EXPECT_EQ(Rows(*report, rlTotalMonth), (QList<QVariantList>{{1, 0, 145, 2012, 3, 1798, 5400, 15.0}}));
    EXPECT_EQ(Rows(*report, rlTotalYear), (QList<QVariantList>{{1, 0, 145, 2012, 1798, 5400, 15.0}}));

    // On screen the same durations read as hours, minutes and seconds.
    const TReportLevelModel model(report->Table(rlDetail));
    EXPECT_EQ(model.index(0, table.FieldIndex("Duration")).data().toString(), QStringLiteral("01:30:00"));
    EXPECT_EQ(model.index(0, table.FieldIndex("ResultParam")).data().toString(), QStringLiteral("15.000"));
    // The detail footer's duration, 01:30:00, is the on row's 5400 s alone, not the 7198 s of both
    // rows; the day totals' footer lists off and on durations as plain seconds.
    EXPECT_EQ(ReportSummaryText(rlDetail, table, false),
              QStringLiteral("№ п/п: 2    Длительность, с: 01:30:00    Расчетный параметр: 15.000"));
    EXPECT_EQ(ReportSummaryText(rlTotalDay, *report->Table(rlTotalDay), true),
              QStringLiteral("№ п/п: 1    Длительность (вЫкл.), с: 1798    Длительность (вкл.), с: 5400    "
                             "Расчетный параметр: 15.000"));
}

// Three runs give three detail rows: on, off, on.
TEST_F(ReportTest, RowsGroupByTheTextOfAColumn)
{
    WriteReportDay(FDataLocal, 145, 6,
                   RunRecords(6, {{QTime(8, 0), QTime(9, 0), true},
                                  {QTime(9, 0, 2), QTime(9, 30), false},
                                  {QTime(9, 30, 2), QTime(10, 0), true}}));
    auto report = MakeReport();
    report->Build();
    TReportLevelModel level(report->Table(rlDetail));
    TReportGroupModel groups;
    groups.SetSourceModel(&level);
    ASSERT_EQ(groups.rowCount(), 3); // no group column: the rows themselves
    EXPECT_EQ(groups.index(2, 0).data().toString(), "3");
    EXPECT_FALSE(groups.IsGroupRow(groups.index(0, 0)));

    const int value = report->Table(rlDetail)->FieldIndex("Value");
    // Grouping by the Value column gives one group row per distinct text, in order of first
    // appearance: "on" holds detail rows 1 and 3, "off" holds row 2. Children have no children of
    // their own.
    groups.SetGroupColumn(value);
    ASSERT_EQ(groups.rowCount(), 2);
    const QModelIndex on = groups.index(0, 0);
    const QModelIndex off = groups.index(1, 0);
    EXPECT_TRUE(groups.IsGroupRow(on));
    EXPECT_EQ(on.data().toString(), QStringLiteral("Датчик: Включено (2)"));
    EXPECT_EQ(off.data().toString(), QStringLiteral("Датчик: Выключено (1)"));
    ASSERT_EQ(groups.rowCount(on), 2);
    EXPECT_EQ(groups.index(1, 0, on).data().toString(), "3"); // the level's third row
    EXPECT_EQ(groups.parent(groups.index(1, 0, on)), on);
    // The off group's only child maps back to row 1 of the level model, the second detail row.
    EXPECT_EQ(groups.MapToSource(groups.index(0, value, off)).row(), 1);
    EXPECT_EQ(groups.rowCount(groups.index(0, 0, on)), 0);

    // A new build regroups; clearing the group column shows the rows again.
    report->SensorsParams()->StageDurationMinSeconds = 3600; // only 08:00-09:00 is kept
    report->Build();
    ASSERT_EQ(groups.rowCount(), 1);
    EXPECT_EQ(groups.index(0, 0).data().toString(), QStringLiteral("Датчик: Включено (1)"));
    // -1 turns grouping off: the level's own rows return.
    groups.SetGroupColumn(-1);
    EXPECT_EQ(groups.rowCount(), 1);
    EXPECT_FALSE(groups.IsGroupRow(groups.index(0, 0)));
}

// 08:00 to 08:05 is 300 s; 08:05:10 to 08:10 is 290 s.
TEST_F(ReportTest, HoleSplitsInTheFilePassAndTheJoinMendsIt)
{
    // No points from 08:05:00 to 08:05:10: a 10 s hole.
    const QString file = WriteReportDay(
        FDataLocal, 145, 6,
        RunRecords(6, {{QTime(8, 0), QTime(8, 5), true}, {QTime(8, 5, 10), QTime(8, 10), true}}));
    auto report = MakeReport();
    TZemlarExpertObjectStageArray pass;
    report->ReadDataFile(file, 4, pass);
    // The file pass alone leaves the hole: two value intervals of the engine sensor, numbered from
    // 0.
    ASSERT_EQ(pass.size(), 2u);
    EXPECT_EQ(StageDurationMs(pass[0].DateBeg, pass[0].DateEnd), 300000);
    EXPECT_EQ(StageDurationMs(pass[1].DateBeg, pass[1].DateEnd), 290000);
    EXPECT_EQ(pass[1].StageID, 1);
    EXPECT_EQ(pass[1].StageType, ostValue);
    EXPECT_EQ(pass[1].ValueType, opvEngineSensor);

    // Build joins across the 10 s hole, which is under the 600 s limit: one row of 600 s, and 600
    // / 3600 × 10 = 1.667.
    report->Build();
    EXPECT_EQ(Rows(*report, rlDetail),
              (QList<QVariantList>{{1, 0, 145, "Включено", "06.03.2012", "8:00:00", "8:10:00", 600, 1.667}}));

    // With a 5 s limit the 10 s hole is not joined; both parts, 300 s and 290 s, are over 30 s and
    // stay as two rows.
    report->SensorsParams()->BetweenPointMaxSeconds = 5; // the hole stays
    report->Build();
    EXPECT_EQ(report->Table(rlDetail)->RecordCount(), 2);
}

// The off run from 08:10:02 to 08:10:20 lasts 18 s, under 30 s, and is dropped. The on runs around
// it, 22 s apart, then join into 08:00 to 08:20: 1200 s, and 1200 / 3600 × 10 = 3.333.
TEST_F(ReportTest, ShortOffBetweenTwoOnIntervalsIsDroppedAndTheyAreJoined)
{
    WriteReportDay(FDataLocal, 145, 6,
                   RunRecords(6, {{QTime(8, 0), QTime(8, 10), true},
                                  {QTime(8, 10, 2), QTime(8, 10, 20), false},
                                  {QTime(8, 10, 22), QTime(8, 20), true}}));
    auto report = MakeReport();
    report->Build();
    EXPECT_EQ(Rows(*report, rlDetail),
              (QList<QVariantList>{{1, 0, 145, "Включено", "06.03.2012", "8:00:00", "8:20:00", 1200, 3.333}}));

    // At 10 s the 18 s off run stays, and the on runs no longer touch, so all three rows remain.
    report->SensorsParams()->StageDurationMinSeconds = 10; // 18 s "off" kept
    report->Build();
    EXPECT_EQ(report->Table(rlDetail)->RecordCount(), 3);
}

// The runs are only 2 s apart but on different days, so they stay two rows: 598 s gives 1.661 and
// 600 s gives 1.667. The month total adds them: 1198 s and 3.328, with 0 s off.
TEST_F(ReportTest, IntervalsNeverCrossMidnight)
{
    WriteReportDay(FDataLocal, 145, 6, RunRecords(6, {{QTime(23, 50), QTime(23, 59, 58), true}}));
    WriteReportDay(FDataLocal, 145, 7, RunRecords(7, {{QTime(0, 0), QTime(0, 10), true}}));
    auto report = MakeReport({145}, 6, 7);
    report->Build();
    const QList<QVariantList> detail{
        {1, 0, 145, "Включено", "06.03.2012", "23:50:00", "23:59:58", 598, 1.661},
        {2, 0, 145, "Включено", "07.03.2012", "0:00:00", "0:10:00", 600, 1.667},
    };
    EXPECT_EQ(Rows(*report, rlDetail), detail);
    EXPECT_EQ(Rows(*report, rlTotalDay).size(), 2);
    EXPECT_EQ(Rows(*report, rlTotalMonth), (QList<QVariantList>{{1, 0, 145, 2012, 3, 0, 1198, 3.328}}));
}

// With no shortest duration set, a lone point on day 6 still gives no row. The day 8 file holds
// only points dated day 7, and adds no second 07.03 row. Neither case raises an error.
TEST_F(ReportTest, ADayOfOnePointIsAnEmptyDay)
{
    WriteReportDay(FDataLocal, 145, 6, RunRecords(6, {{QTime(8, 0), QTime(8, 0), true}}));
    WriteReportDay(FDataLocal, 145, 7, RunRecords(7, {{QTime(8, 0), QTime(8, 10), true}}));
    WriteReportDay(FDataLocal, 145, 8, RunRecords(7, {{QTime(8, 0), QTime(8, 10), true}})); // no point of its day
    auto report = MakeReport({145}, 6, 8);
    report->SensorsParams()->StageDurationMinSeconds = 0;
    EXPECT_EQ(Raised([&] { report->Build(); }), QString());
    EXPECT_EQ(Rows(*report, rlDetail),
              (QList<QVariantList>{{1, 0, 145, "Включено", "07.03.2012", "8:00:00", "8:10:00", 600, 1.667}}));
}

// Each case turns downloading on and breaks one parameter. Build must throw the parameter error
// with its text while FDownloads stays 0 and the detail table stays empty. FDownloads is never
// reset between cases, so the check also covers every earlier case.
TEST_F(ReportTest, ParameterErrorsComeBeforeAnyDownload)
{
    WriteReportDay(FDataLocal, 145, 6, RunRecords(6, {{QTime(8, 0), QTime(8, 10), true}}));
    const std::vector<std::pair<std::function<void(TZemlarExpertReportDiscreteSensorsParams &)>, QString>> cases{
        {[](auto &p) { p.Objects.clear(); }, texts::ReportObjectsInvalid},
        {[](auto &p) { p.Objects = {{0, 0, 100001}}; }, texts::ReportObjectsInvalid},
        {[](auto &p) { p.DateEnd = p.DateBeg - 1; }, texts::ReportDatesInvalid},
        {[](auto &p) { p.DateBeg = -1; }, texts::ReportDatesInvalid},
        {[](auto &p) { p.BetweenPointMaxSeconds = 0; }, texts::ReportBetweenPointMaxInvalid},
        {[](auto &p) { p.StageDurationMinSeconds = -1; }, texts::ReportStageDurationMinInvalid},
        {[](auto &p) { p.ValueType = opvRelay1; }, texts::ReportSensorInvalid},
        {[](auto &p) { p.ResultSensorState = dssUnknown; }, texts::ReportResultStateInvalid},
    };
    for (const auto &[change, text] : cases) {
        auto report = MakeReport();
        report->SensorsParams()->DownloadEnabled = true;
        change(*report->SensorsParams());
        EXPECT_EQ(Raised([&] { report->Build(); }), QStringLiteral("EZemlarExpertReportParamsError: ") + text);
        EXPECT_EQ(FDownloads, 0) << text.toStdString();
        EXPECT_EQ(report->Table(rlDetail)->RecordCount(), 0);
    }
}

// Without any day file the build fails with the not found error.
TEST_F(ReportTest, BuildFailuresClearTheTables)
{
    auto report = MakeReport();
    EXPECT_EQ(Raised([&] { report->Build(); }),
              QStringLiteral("EZemlarExpertDataFilesNotFoundError: Файлы данных не найдены."));

    WriteReportDay(FDataLocal, 145, 6, RunRecords(6, {{QTime(8, 0), QTime(8, 10), true}}));
    report->SensorsParams()->DownloadEnabled = true;
    report->Environment().Download = [](const TZemlarExpertObjectHandleArray &, TDateTime, TDateTime) {
        return QStringLiteral("нет связи");
    };
    // The download hook's text follows the report's own error text after CRLF.
    EXPECT_EQ(Raised([&] { report->Build(); }),
              QStringLiteral("EZemlarExpertReportError: Ошибка загрузки данных с сервера.\r\nнет связи"));

    report->SensorsParams()->DownloadEnabled = false;
    report->Build();
    ASSERT_EQ(report->Table(rlDetail)->RecordCount(), 1);
    // A day file of object 146 whose points are object 147's, not in the report.
    WriteReportDay(FDataLocal, 146, 6, RunRecords(6, {{QTime(8, 0), QTime(8, 10), true}}), 147);
    report->SensorsParams()->Objects = {{0, 0, 145}, {0, 0, 146}};
    EXPECT_EQ(Raised([&] { report->Build(); }),
              QStringLiteral("EZemlarExpertReportError: Неожиданная ошибка (неверный номер объекта или сервера)."));
    for (int level = 0; level < ReportLevelCount; ++level)
        EXPECT_EQ(report->Table(TZemlarExpertReportLevel(level))->RecordCount(), 0);

    report->SensorsParams()->Objects = {{0, 0, 145}};
    // A Cancel made before Build is still in force when Build runs, so that build stops with the
    // user cancel error.
    report->Cancel();
    EXPECT_EQ(Raised([&] { report->Build(); }),
              QStringLiteral("EZemlarExpertUserCancelError: Процесс прерван пользователем."));
}

// The cache file is named by server and object, day and sensor. FilePasses and CacheHits count
// only the last build: the second build reads the cache and passes over no file.
TEST_F(ReportTest, CacheIsReusedAndRebuiltWhenTheDayFileChanges)
{
    WriteReportDay(FDataLocal, 145, 6, RunRecords(6, {{QTime(8, 0), QTime(8, 10), true}}));
    auto report = MakeReport();
    report->Build();
    EXPECT_EQ(report->FilePasses(), 1);
    const QString cache = FReportDir + "DiscreteSensors/000-000145/000-000145-20120306-opvEngineSensor.scf";
    ASSERT_TRUE(QFileInfo::exists(cache));
    EXPECT_TRUE(ReadAll(cache).startsWith("TPF0\x07\x22TZemlarExpertReportDiscreteSensors"));

    report->Build();
    EXPECT_EQ(report->CacheHits(), 1);
    EXPECT_EQ(report->FilePasses(), 0);
    EXPECT_EQ(report->Table(rlDetail)->RecordCount(), 1);

    // The cache box clear: the pass runs, the cache is still written, and
    // through a sibling that replaces it (never rewritten in place).
    const auto inode = [&] {
        struct stat st{};
        return ::stat(QFile::encodeName(cache).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t first = inode();
    // With the cache off, the pass runs and the cache file is still replaced.
    report->SensorsParams()->CacheEnabled = false;
    report->Build();
    EXPECT_EQ(report->FilePasses(), 1);
    EXPECT_NE(inode(), first);
    EXPECT_NE(inode(), ino_t(0));
    report->SensorsParams()->CacheEnabled = true;

    // A new day file: the stale cache is replaced, a link to the old one
    // keeps the old bytes.
    const QByteArray before = ReadAll(cache);
    // The hard link shares the old inode. If the cache were rewritten in place, .old would change
    // too; being replaced, .old keeps the old bytes.
    ASSERT_EQ(::link(QFile::encodeName(cache).constData(), QFile::encodeName(cache + ".old").constData()), 0);
    WriteReportDay(FDataLocal, 145, 6, RunRecords(6, {{QTime(8, 0), QTime(8, 20), true}}));
    report->Build();
    EXPECT_EQ(report->FilePasses(), 1);
    // Column 7 is the duration in seconds: 08:00 to 08:20 is 1200 s.
    EXPECT_EQ(Rows(*report, rlDetail)[0][7], 1200);
    EXPECT_EQ(ReadAll(cache + ".old"), before);
    EXPECT_NE(ReadAll(cache), before);
    // Hidden files are listed too, so any temporary sibling left behind by the replace would show
    // up among the names.
    QDirIterator leftovers(FReportDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList names;
    while (leftovers.hasNext())
        names << QFileInfo(leftovers.next()).fileName();
    names.sort();
    EXPECT_EQ(names, (QStringList{"000-000145-20120306-opvEngineSensor.scf",
                                  "000-000145-20120306-opvEngineSensor.scf.old"}));
}

// The expected file is built by hand: the key written through TValueWriter, then an eight-column
// memory table of the pass's intervals. The cache must match it byte for byte, and the next build
// must take it as a hit.
TEST_F(ReportTest, CacheFileKeepsTheIntervalTableOfEightColumns)
{
    // The file as the report has always written it: the key, then a plain
    // memory table of the value stage columns.
    const QString day = WriteReportDay(
        FDataLocal, 145, 6, RunRecords(6, {{QTime(8, 0), QTime(8, 10), true}, {QTime(8, 10, 2), QTime(8, 12), false}}));
    auto report = MakeReport();
    report->Build();
    TZemlarExpertObjectStageArray pass;
    report->ReadDataFile(day, 4, pass);
    ASSERT_EQ(pass.size(), 2u);
    TZemlarExpertObjectPointDataFile file;
    file.Open(day, false);
    const TDiscreteSensorsCache::TKey key = TDiscreteSensorsCache::KeyOf(file);

    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    TValueWriter writer(expected, 32768);
    writer.WriteSignature();
    writer.WriteIdent(QStringLiteral("TZemlarExpertReportDiscreteSensors"));
    writer.WriteDate(key.Day);
    writer.WriteInteger(key.ServerID);
    writer.WriteInteger(key.ObjectNumber);
    writer.WriteInteger(key.RecordCount);
    writer.WriteString(key.SourceName);
    // The source size goes into the file as a 32-bit integer.
    writer.WriteInteger(qint32(key.SourceSize));
    writer.WriteString(key.SourceHash);
    writer.Flush();
    TdxMemDataEx table;
    for (const char *name : {"STAGE_TYPE", "STAGE_ID", "SERVER_ID", "OBJECT_NUMBER"})
        table.AddField(QString::fromLatin1(name), ftInteger);
    table.AddField(QStringLiteral("DATE_BEG"), ftDateTime);
    table.AddField(QStringLiteral("DATE_END"), ftDateTime);
    table.AddField(QStringLiteral("VALUE_TYPE"), ftInteger);
    table.AddField(QStringLiteral("VALUE"), ftFloat);
    table.Open();
    for (const TZemlarExpertObjectStage &r : pass)
        table.AppendRecord({int(r.StageType), r.StageID, r.ServerID, r.ObjectNumber, r.DateBeg, r.DateEnd,
                            r.ValueType, r.Value});
    table.WriteToStream(&expected, 32768);

    const QString cache = FReportDir + "DiscreteSensors/000-000145/000-000145-20120306-opvEngineSensor.scf";
    EXPECT_EQ(ReadAll(cache), expected.data());
    report->Build();
    EXPECT_EQ(report->CacheHits(), 1);
    EXPECT_EQ(report->Table(rlDetail)->RecordCount(), 2);
}

// The cache bytes with the last time of the interval table (a date value
// on the day) and every sensor value 1 replaced.
QByteArray WithLastTime(QByteArray bytes, TDateTime day, double time)
{
    // Scans backwards from the last place where a byte and an 8-byte double still fit, so the
    // first match is the last in the file. A match is byte 17 followed by a double inside the day;
    // only that double is replaced. Position 0 is never checked.
    for (qsizetype at = bytes.size() - 9; at > 0; --at) {
        double value = 0;
        std::memcpy(&value, bytes.constData() + at + 1, 8);
        if (bytes[at] == char(17) && value > day && value < day + 1) {
            bytes.replace(at + 1, 8, reinterpret_cast<const char *>(&time), 8);
            break;
        }
    }
    return bytes;
}

QByteArray WithValues(QByteArray bytes, long double value)
{
    // QByteArray::replace changes every occurrence: each byte 5 followed by the 10-byte encoding
    // of 1.0 gets the encoding of the new value.
    const TExtended80Bytes one = EncodeExtended80(1.0L), other = EncodeExtended80(value);
    return bytes.replace(QByteArray(1, char(5)) + QByteArray(reinterpret_cast<const char *>(one.data()), 10),
                         QByteArray(1, char(5)) + QByteArray(reinterpret_cast<const char *>(other.data()), 10));
}

// Each damaged cache must be refused without an error: the file pass runs, the row keeps its 600
// s, and the cache is written back to the good bytes.
TEST_F(ReportTest, ForeignOrDamagedCacheIsRebuiltNotTrusted)
{
    WriteReportDay(FDataLocal, 145, 6, RunRecords(6, {{QTime(8, 0), QTime(8, 10), true}}));
    auto report = MakeReport();
    report->Build();
    const QString cache = FReportDir + "DiscreteSensors/000-000145/000-000145-20120306-opvEngineSensor.scf";
    const QByteArray good = ReadAll(cache);
    ASSERT_FALSE(good.isEmpty());

    QByteArray foreign = good;
    // Both names are 34 characters long, so only the name differs and every offset stays the same.
    foreign.replace("TZemlarExpertReportDiscreteSensors", "TZemlarExpertReportSomethingElse00");
    // Values no file pass writes, some beyond what an int or a count of
    // milliseconds holds.
    const TDateTime day = ReportAt(6, QTime(0, 0));
    // The list holds plain junk, the file with its last 7 bytes cut off, the foreign name, sensor
    // values 1e300, 2, -1e10 and NaN, and last times of ±1e300 and three days after the day.
    const std::vector<QByteArray> bad{QByteArray("garbage"), good.left(good.size() - 7), foreign,
                                      WithValues(good, 1e300L), WithValues(good, 2.0L), WithValues(good, -1e10L),
                                      WithValues(good, std::numeric_limits<long double>::quiet_NaN()),
                                      WithLastTime(good, day, 1e300), WithLastTime(good, day, -1e300),
                                      WithLastTime(good, day, day + 3)};
    // These checks make sure the helpers found their bytes, so those cases differ from the good
    // file.
    ASSERT_NE(WithValues(good, 2.0L), good);
    ASSERT_NE(WithLastTime(good, day, 1e300), good);
    for (const QByteArray &bytes : bad) {
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_EQ(Raised([&] { report->Build(); }), QString());
        EXPECT_EQ(report->FilePasses(), 1);
        EXPECT_EQ(Rows(*report, rlDetail)[0][7], 600);
        EXPECT_EQ(ReadAll(cache), good);
    }
}

// Joining only looks at the neighbour in table order: interval 1 joins interval 0 across a 10 s
// gap (under 60) with the same object and value, so 0 now ends at 08:06. Interval 3 follows object
// 146 and is not joined, and interval 4 has another value.
TEST(ReportIntervals, JoinAndDropFollowTheTableOrder)
{
    const auto at = [](int h, int m, int s) { return ReportAt(6, QTime(h, m, s)); };
    const auto interval = [](int id, int object, TDateTime beg, TDateTime end, int value) {
        TZemlarExpertObjectStage r = TZemlarExpertObjectStage::Make(ostValue, id, 0, object, beg, end);
        r.ValueType = opvEngineSensor;
        r.Value = value;
        return r;
    };
    TZemlarExpertObjectStageArray intervals{
        interval(0, 145, at(8, 0, 0), at(8, 5, 0), 1),
        interval(1, 145, at(8, 5, 10), at(8, 6, 0), 1),  // joined: 10 s gap
        interval(2, 146, at(8, 6, 2), at(8, 7, 0), 1),   // another object
        interval(3, 145, at(8, 7, 2), at(8, 8, 0), 1),   // P is object 146's
        interval(4, 145, at(8, 8, 2), at(8, 8, 10), 0),  // another value
    };
    JoinIntervals(intervals, 60);
    ASSERT_EQ(intervals.size(), 4u);
    EXPECT_EQ(intervals[0].DateEnd, at(8, 6, 0));
    EXPECT_EQ(intervals[1].ObjectNumber, 146);
    // Dropping under 60 s removes 146's 58 s, interval 3's 58 s and interval 4's 8 s. Only the
    // joined 08:00 to 08:06 is left, 360 s.
    DropShortIntervals(intervals, 60);
    ASSERT_EQ(intervals.size(), 1u);
    EXPECT_EQ(StageDurationMs(intervals[0].DateBeg, intervals[0].DateEnd), 360000);
}

} // namespace
