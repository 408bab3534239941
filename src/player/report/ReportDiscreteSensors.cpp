/*
 * Builds the discrete sensor report: for each data file, a pass over its points turns the chosen
 * sensor's valid 0/1 readings into value intervals, or reads them from a per-file cache keyed by
 * the source file's identity. BuildStages merges the intervals of all files, drops the short ones,
 * merges again and stores the result as the route's stages. FillDetail turns each stage into a
 * detail row with its durations and result parameter, and FillTotals sums the detail rows per
 * object and day, month and year. The calls must run in that order, since the totals read the
 * detail table back by column name.
 */
#include "player/report/ReportDiscreteSensors.h"

#include "player/report/ReportTexts.h"
#include "store/ObjectDataFiles.h"
#include "store/PointDataFile.h"
#include "store/ValueStream.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zemlar {

namespace {

constexpr qint64 MsPerDay = 86400000;
// Gap used by the per-file pass, which joins points at most 4 s apart. The user's
// BetweenPointMaxSeconds applies later, when intervals are joined across files.
constexpr int FilePassGapSeconds = 4;
constexpr int CacheBufSize = 32768;
const QString CacheIdent = QStringLiteral("TZemlarExpertReportDiscreteSensors");

// TDateTime counts days as a double, so 0.5 gives 43200000 ms; rounding keeps the millisecond
// arithmetic exact.
qint64 ToMs(TDateTime value)
{
    return std::llround(value * double(MsPerDay));
}

// Floor division, so negative times fall on the earlier day: -1 ms gives day -1, while 0 to
// 86399999 give day 0.
qint64 DayOfMs(qint64 ms)
{
    return ms >= 0 ? ms / MsPerDay : -((-ms + MsPerDay - 1) / MsPerDay);
}

qint64 DayOf(TDateTime value)
{
    return DayOfMs(ToMs(value));
}

// Pairs a sensor with the name used in cache file names and in name lookups.
struct TSensorInfo {
    TZemlarExpertObjectPointValue Value;
    const char *EnumName;
};

// The order of this table is the order DiscreteSensorValues returns.
constexpr TSensorInfo Sensors[] = {
    {opvTankSensor, "opvTankSensor"},     {opvKungSensor, "opvKungSensor"}, {opvEngineSensor, "opvEngineSensor"},
    {opvExtOut1, "opvExtOut1"},           {opvExtOut2, "opvExtOut2"},       {opvAlertButton, "opvAlertButton"},
};

// The columns of the stage table a value stage uses: the cache file's
// interval table.
constexpr int IntervalFieldCount = 8;

// Names of the first eight columns of a default stage data set; the cache reads and writes only
// these. The static data set is built once, on the first call.
QString IntervalField(int AIndex)
{
    static const TZemlarExpertObjectStageDataSet stages;
    return stages.FieldDef(AIndex).Name;
}

} // namespace

// Any state other than off or on gets the unknown text.
QString DiscreteSensorStateText(TDiscreteSensorState AState)
{
    switch (AState) {
    case dssOff:
        return texts::SensorStateOff;
    case dssOn:
        return texts::SensorStateOn;
    default:
        return texts::SensorStateUnknown;
    }
}

const std::vector<TZemlarExpertObjectPointValue> &DiscreteSensorValues()
{
    // Built once, on the first call, from the Sensors table.
    static const std::vector<TZemlarExpertObjectPointValue> values = [] {
        std::vector<TZemlarExpertObjectPointValue> out;
        for (const TSensorInfo &sensor : Sensors)
            out.push_back(sensor.Value);
        return out;
    }();
    return values;
}

bool IsDiscreteSensor(TZemlarExpertObjectPointValue AValue)
{
    // A range test on the enum values, while the name lookups below go by the Sensors table.
    return AValue >= opvTankSensor && AValue <= opvAlertButton;
}

QString DiscreteSensorEnumName(TZemlarExpertObjectPointValue AValue)
{
    // Returns an empty string for a value not in the table.
    for (const TSensorInfo &sensor : Sensors)
        if (sensor.Value == AValue)
            return QString::fromLatin1(sensor.EnumName);
    return QString();
}

bool DiscreteSensorFromEnumName(const QString &AName, TZemlarExpertObjectPointValue &AValue)
{
    // AValue is left untouched when no name matches.
    for (const TSensorInfo &sensor : Sensors)
        if (AName == QLatin1String(sensor.EnumName)) {
            AValue = sensor.Value;
            return true;
        }
    return false;
}

// Merges, in place, each interval into the last kept one when stage type, server, object, value
// type and value all match, both lie on the same day and the gap is at most AMaxGapSeconds. With a
// 10 s maximum, on 10:00:00–10:00:05 and on 10:00:12–10:01:00 (7 s apart) become
// 10:00:00–10:01:00. Only neighbours are compared, so input order decides what can merge, and
// intervals never merge across midnight. The merged entry keeps the first interval's StageID.
void JoinIntervals(TZemlarExpertObjectStageArray &AIntervals, int AMaxGapSeconds)
{
    const qint64 maxGap = qint64(AMaxGapSeconds) * 1000;
    size_t kept = 0;
    for (size_t i = 0; i < AIntervals.size(); ++i) {
        const TZemlarExpertObjectStage &r = AIntervals[i];
        if (kept > 0) {
            TZemlarExpertObjectStage &p = AIntervals[kept - 1];
            const qint64 pEnd = ToMs(p.DateEnd);
            const qint64 rBeg = ToMs(r.DateBeg);
            if (p.StageType == r.StageType && p.ServerID == r.ServerID && p.ObjectNumber == r.ObjectNumber &&
                p.ValueType == r.ValueType && p.Value == r.Value && DayOfMs(rBeg) == DayOfMs(pEnd) &&
                std::llabs(rBeg - pEnd) <= maxGap) {
                p.DateEnd = r.DateEnd;
                continue;
            }
        }
        // Compaction: kept never passes i, so the copy only moves entries toward the front.
        if (kept != i)
            AIntervals[kept] = r;
        ++kept;
    }
    AIntervals.resize(kept);
}

// Keeps only the intervals whose StageDurationMs is at least AMinSeconds.
void DropShortIntervals(TZemlarExpertObjectStageArray &AIntervals, int AMinSeconds)
{
    const qint64 min = qint64(AMinSeconds) * 1000;
    std::erase_if(AIntervals,
                  [min](const TZemlarExpertObjectStage &r) { return StageDurationMs(r.DateBeg, r.DateEnd) < min; });
}

// ---------------------------------------------------------------- cache

TDiscreteSensorsCache::TKey TDiscreteSensorsCache::KeyOf(const TZemlarExpertObjectPointDataFile &AFile)
{
    // A cache file is accepted only if every field of this key matches the data file it was built
    // from. A changed record count, source name, size or hash makes it stale.
    TKey key;
    // The object date floored to its day number.
    key.Day = std::floor(AFile.ObjectDate());
    key.ServerID = AFile.ServerID();
    key.ObjectNumber = AFile.ObjectNumber();
    key.RecordCount = AFile.RecordCount();
    key.SourceName = AFile.OriginalFileName();
    key.SourceSize = AFile.OriginalFileSize();
    key.SourceHash = AFile.OriginalFileHash();
    return key;
}

QString TDiscreteSensorsCache::FileName(const QString &AReportDir, const QString &ADataFileName, int AServerID,
                                        int AObjectNumber, TZemlarExpertObjectPointValue ASensor)
{
    // Layout: ReportDir, report ID, "/", server and object zero-padded to 3 and 6 digits (server
    // 7, object 123 give "007-000123"), "/", the data file name without its last suffix, "-", the
    // sensor's enum name, ".scf".
    return AReportDir + texts::DiscreteSensorsReportID + QLatin1Char('/') +
           QString::asprintf("%.3u-%.6u", unsigned(AServerID), unsigned(AObjectNumber)) + QLatin1Char('/') +
           QFileInfo(ADataFileName).completeBaseName() + QLatin1Char('-') + DiscreteSensorEnumName(ASensor) +
           QStringLiteral(".scf");
}

bool TDiscreteSensorsCache::Read(const QString &AFileName, const TKey &AKey, TZemlarExpertObjectPointValue ASensor,
                                 TZemlarExpertObjectStageDataSet &AWork)
{
    // Returns false when the file is missing or cannot be opened, and leaves it in place. Any
    // other rejection (header mismatch, missing column, null cell, a row breaking the rules below,
    // or an exception) deletes the file so the next build does a file pass.
    QFile file(AFileName);
    if (!file.exists())
        return false;
    TZemlarExpertObjectStageArray intervals;
    bool valid = false;
    try {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        TValueReader reader(file, CacheBufSize);
        reader.ReadSignature();
        // Header fields are checked in the order Write puts them; the first mismatch stops further
        // comparisons.
        valid = reader.ReadIdent() == CacheIdent;
        valid = valid && reader.ReadDate() == AKey.Day;
        valid = valid && reader.ReadInteger() == AKey.ServerID;
        valid = valid && reader.ReadInteger() == AKey.ObjectNumber;
        valid = valid && reader.ReadInteger() == AKey.RecordCount;
        valid = valid && reader.ReadString() == AKey.SourceName;
        valid = valid && reader.ReadInteger() == AKey.SourceSize;
        valid = valid && reader.ReadString() == AKey.SourceHash;
        if (valid) {
            // The interval table follows the header in the same stream, so the header reader is
            // finished first.
            reader.Finish();
            TdxMemDataEx table;
            table.ReadFromStream(&file, false, CacheBufSize);
            int fields[IntervalFieldCount];
            for (int i = 0; i < IntervalFieldCount; ++i) {
                fields[i] = table.FindField(IntervalField(i));
                // Every one of the eight columns must be present by name; their positions may
                // differ from the writer's.
                valid = valid && fields[i] >= 0;
            }
            // Whole day number of the key, against which each row's times are checked.
            const qint64 day = qint64(AKey.Day);
            // A time far from the day is refused before its milliseconds
            // are counted, which it would overflow.
            const auto onDay = [day](TDateTime value) {
                // Example: with day 45000, 45000.75 passes, while 1e300 fails the fabs test before
                // llround could overflow.
                return std::isfinite(value) && std::fabs(value - double(day)) < 2 && DayOf(value) == day;
            };
            for (int row = 0; valid && row < table.RecordCount(); ++row) {
                TZemlarExpertObjectStage r;
                for (int i = 0; i < IntervalFieldCount; ++i)
                    valid = valid && !table.CellIsNull(row, fields[i]);
                if (!valid)
                    break;
                const int stageType = table.CellValue(row, fields[0]).toInt();
                r.StageType = TZemlarExpertObjectStageType(stageType);
                r.StageID = table.CellValue(row, fields[1]).toInt();
                r.ServerID = table.CellValue(row, fields[2]).toInt();
                r.ObjectNumber = table.CellValue(row, fields[3]).toInt();
                r.DateBeg = table.CellValue(row, fields[4]).toDouble();
                r.DateEnd = table.CellValue(row, fields[5]).toDouble();
                r.ValueType = table.CellValue(row, fields[6]).toInt();
                const double value = table.CellValue(row, fields[7]).toDouble();
                // Only what the file pass can have written is taken.
                valid = stageType == ostValue && r.ServerID == AKey.ServerID &&
                        r.ObjectNumber == AKey.ObjectNumber && r.ValueType == ASensor &&
                        (value == 0 || value == 1) && onDay(r.DateBeg) && onDay(r.DateEnd) && r.DateBeg <= r.DateEnd;
                // An invalid row is still pushed, but the loop stops and the whole read is
                // rejected, so it is never used.
                r.Value = valid ? value : 0;
                intervals.push_back(r);
            }
        }
    } catch (const std::exception &) {
        valid = false;
    }
    // Closed before the remove below, which needs the file released.
    file.close();
    if (!valid) {
        QFile::remove(AFileName);
        return false;
    }
    // AWork is filled only on a fully valid read.
    AWork.FromArray(intervals);
    return true;
}

void TDiscreteSensorsCache::Write(const QString &AFileName, const TKey &AKey,
                                  const TZemlarExpertObjectStageDataSet &AWork)
{
    const QString folder = QFileInfo(AFileName).absolutePath();
    // mkpath also creates the report ID and object folders in one call.
    if (!QDir().mkpath(folder))
        throw EZemlarExpertReportError(texts::ReportDirCreateError.arg(folder));
    // The value stage columns only: the file keeps its eight columns.
    TdxMemDataEx table;
    // Only the eight value-stage columns are copied, keeping the file layout Read expects.
    for (int i = 0; i < IntervalFieldCount; ++i)
        table.AddField(AWork.FieldDef(i).Name, AWork.FieldDef(i).DataType);
    table.Open();
    for (int row = 0; row < AWork.RecordCount(); ++row) {
        QVariantList values;
        for (int i = 0; i < IntervalFieldCount; ++i)
            values << AWork.CellValue(row, i);
        table.AppendRecord(values);
    }
    // QSaveFile writes to a temporary and only replaces the target on commit, so a failed write
    // leaves no partial cache file.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EZemlarExpertReportError(QStringLiteral("Ошибка создания файла (") + AFileName + QStringLiteral(")."));
    TValueWriter writer(file, CacheBufSize);
    writer.WriteSignature();
    writer.WriteIdent(CacheIdent);
    // Header written in the order Read checks it.
    writer.WriteDate(AKey.Day);
    writer.WriteInteger(AKey.ServerID);
    writer.WriteInteger(AKey.ObjectNumber);
    writer.WriteInteger(AKey.RecordCount);
    writer.WriteString(AKey.SourceName);
    writer.WriteInteger(qint32(AKey.SourceSize));
    writer.WriteString(AKey.SourceHash);
    // The header is flushed so the table, written straight to the file, follows it in order.
    writer.Flush();
    table.WriteToStream(&file, CacheBufSize);
    if (!file.commit())
        throw EZemlarExpertReportError(QStringLiteral("Ошибка записи файла (") + AFileName + QStringLiteral(")."));
}

// ---------------------------------------------------------------- params

void TZemlarExpertReportDiscreteSensorsParams::SetDefaults()
{
    TZemlarExpertReportParams::SetDefaults();
    // BetweenPointMaxSeconds 0 and ResultSensorState dssUnknown both fail Validate, so the window
    // must supply real values.
    BetweenPointMaxSeconds = 0;
    StageDurationMinSeconds = 0;
    ValueType = opvEngineSensor;
    ResultFactor = 0;
    ResultSensorState = dssUnknown;
}

void TZemlarExpertReportDiscreteSensorsParams::Validate() const
{
    TZemlarExpertReportParams::Validate();
    // The join gap must be positive; the minimum duration may be 0, which drops nothing shorter
    // than zero.
    if (BetweenPointMaxSeconds <= 0)
        throw EZemlarExpertReportParamsError(texts::ReportBetweenPointMaxInvalid);
    if (StageDurationMinSeconds < 0)
        throw EZemlarExpertReportParamsError(texts::ReportStageDurationMinInvalid);
    if (!IsDiscreteSensor(ValueType))
        throw EZemlarExpertReportParamsError(texts::ReportSensorInvalid);
    if (ResultSensorState != dssOff && ResultSensorState != dssOn)
        throw EZemlarExpertReportParamsError(texts::ReportResultStateInvalid);
}

// ---------------------------------------------------------------- report

TZemlarExpertReportDiscreteSensors::TZemlarExpertReportDiscreteSensors(TZemlarExpertReportForm *AReportForm,
                                                                       TZemlarExpertReportEnvironment AEnvironment)
    : TZemlarExpertReport(AReportForm, std::move(AEnvironment))
{
    // The virtual steps (tables, params, IDs) must be called from here, once the descendant
    // exists.
    Initialize();
}

QString TZemlarExpertReportDiscreteSensors::GetReportID() const
{
    return texts::DiscreteSensorsReportID;
}

QString TZemlarExpertReportDiscreteSensors::GetReportFormName() const
{
    return texts::DiscreteSensorsReportFormName;
}

std::unique_ptr<TZemlarExpertReportParams> TZemlarExpertReportDiscreteSensors::CreateParams() const
{
    return std::make_unique<TZemlarExpertReportDiscreteSensorsParams>();
}

// Column order matters: FillDetail and FillTotals append values by position, 12 to the detail
// table, 7 to day, 8 to month and 7 to year totals.
void TZemlarExpertReportDiscreteSensors::CreateTables()
{
    const auto head = [](TdxMemDataEx &t) {
        t.AddField(QStringLiteral("Row"), ftInteger, 0, texts::ColumnRow);
        t.AddField(QStringLiteral("ServerID"), ftInteger, 0, texts::ColumnServerID);
        t.AddField(QStringLiteral("ObjectNumber"), ftInteger, 0, texts::ColumnObjectNumber);
    };
    const auto sums = [](TdxMemDataEx &t) {
        t.AddField(QStringLiteral("Duration0"), ftFloat, 0, texts::ColumnDuration0);
        t.AddField(QStringLiteral("Duration1"), ftFloat, 0, texts::ColumnDuration1);
        t.AddField(QStringLiteral("ResultParam"), ftFloat, 0, texts::ColumnResultParam);
    };
    TdxMemDataEx &detail = *Table(rlDetail);
    head(detail);
    detail.AddField(QStringLiteral("Value"), ftFloat, 0, texts::ColumnValue);
    detail.AddField(QStringLiteral("Date"), ftDate, 0, texts::ColumnDate);
    detail.AddField(QStringLiteral("TimeBeg"), ftTime, 0, texts::ColumnTimeBeg);
    detail.AddField(QStringLiteral("TimeEnd"), ftTime, 0, texts::ColumnTimeEnd);
    detail.AddField(QStringLiteral("Duration"), ftFloat, 0, texts::ColumnDuration);
    detail.AddField(QStringLiteral("Duration0"), ftFloat, 0, texts::ColumnDuration0);
    detail.AddField(QStringLiteral("Duration1"), ftFloat, 0, texts::ColumnDuration1);
    detail.AddField(QStringLiteral("ResultDuration"), ftFloat, 0, texts::ColumnResultDuration);
    detail.AddField(QStringLiteral("ResultParam"), ftFloat, 0, texts::ColumnResultParam);

    TdxMemDataEx &day = *Table(rlTotalDay);
    head(day);
    day.AddField(QStringLiteral("Date"), ftDate, 0, texts::ColumnDate);
    sums(day);
    TdxMemDataEx &month = *Table(rlTotalMonth);
    head(month);
    month.AddField(QStringLiteral("Year"), ftInteger, 0, texts::ColumnYear);
    month.AddField(QStringLiteral("Month"), ftInteger, 0, texts::ColumnMonth);
    sums(month);
    TdxMemDataEx &year = *Table(rlTotalYear);
    head(year);
    year.AddField(QStringLiteral("Year"), ftInteger, 0, texts::ColumnYear);
    sums(year);
}

// One pass over one data file. A used point extends the current interval when it has the previous
// used point's object and value, falls on the same day and is at most AGapSeconds later; otherwise
// it opens a new interval with DateBeg = DateEnd = its time. With a 4 s gap, on-points at
// 10:00:00, 10:00:03 and 10:00:09 give 10:00:00–10:00:03 and a new interval from 10:00:09. Raises
// on an empty file, a point of an object outside the report, or a value other than 0 or 1.
void TZemlarExpertReportDiscreteSensors::ReadDataFile(const QString &AFileName, int AGapSeconds,
                                                      TZemlarExpertObjectStageArray &AIntervals)
{
    const TZemlarExpertReportDiscreteSensorsParams &params = *SensorsParams();
    const TZemlarExpertObjectPointValue sensor = params.ValueType;
    TZemlarExpertObjectPointDataFile file;
    file.Open(AFileName, true);
    Progress(rpbFile, 0, 100, 0, true);
    const int count = file.RecordCount();
    if (count <= 0)
        throw EZemlarExpertReportError(texts::ReportSourceDataNotFound);
    const TZemlarExpertObjectPointDataSet &table = *file.DataSet();
    const qint64 gap = qint64(AGapSeconds) * 1000;

    bool havePrev = false;
    qint64 prevMs = 0;
    int prevValue = 0, prevServer = 0, prevObject = 0;
    int stageID = -1;
    // The report's objects, to tell a foreign point.
    std::vector<std::pair<int, int>> objects;
    for (const TZemlarExpertObjectHandle &handle : params.Objects)
        objects.emplace_back(handle.ServerID, handle.ObjectNumber);
    // Sorted for the binary_search on every row.
    std::sort(objects.begin(), objects.end());
    // Retaken after each push_back, since a push may move the vector's elements.
    TZemlarExpertObjectStage *current = nullptr;
    for (int row = 0; row < count; ++row) {
        const QVariant time = table.CellValue(row, opvDateTime);
        const QVariant value = table.CellValue(row, sensor);
        const int server = table.CellValue(row, opvServerID).toInt();
        const int object = table.CellValue(row, opvObjectNumber).toInt();
        const QVariant validity = table.CellValue(row, opvIsValid);
        // Every row is checked, including rows skipped below, so any foreign point fails the whole
        // file.
        if (!std::binary_search(objects.begin(), objects.end(), std::pair{server, object}) ||
            !IsValidObjectNumber(object) || !IsValidServerID(server))
            throw EZemlarExpertReportError(texts::ReportForeignPoint);
        const double t = time.isNull() ? 0.0 : time.toDouble();
        // A point is used only with a nonzero time, a non-null sensor value and a true validity
        // flag. Skipped points leave the previous state alone, so the gap is measured from the
        // last used point.
        if (t != 0 && !value.isNull() && validity.isValid() && validity.toBool()) {
            const int v = value.toInt();
            if (v != 0 && v != 1)
                throw EZemlarExpertReportError(texts::ReportValueOutOfRange);
            const qint64 ms = ToMs(t);
            if (current && havePrev && prevMs != 0 && prevObject != 0 && server == prevServer &&
                object == prevObject && v == prevValue && DayOfMs(ms) == DayOfMs(prevMs) && ms - prevMs <= gap) {
                current->DateEnd = t;
            } else {
                TZemlarExpertObjectStage r = TZemlarExpertObjectStage::Make(ostValue, ++stageID, server, object, t, t);
                r.ValueType = sensor;
                r.Value = v;
                AIntervals.push_back(std::move(r));
                current = &AIntervals.back();
            }
            havePrev = true;
            prevMs = ms;
            prevValue = v;
            prevServer = server;
            prevObject = object;
        }
        // Every 1000 rows: cancel check, then progress as a percentage, e.g. row 1000 of 4000
        // gives 25.
        if ((row + 1) % 1000 == 0) {
            CheckCancel();
            Progress(rpbFile, 0, 100, int(std::lround((row + 1) * 100.0 / count)), true);
            ProcessMessages(1);
        }
    }
    Progress(rpbFile, 0, 100, 100, true);
    ProcessMessages(300);
}

// The main bar runs 0 to n+2: one step per file, one after the first join, one after the drop and
// second join. CacheEnabled only controls reading: after every file pass the cache is written
// anyway.
void TZemlarExpertReportDiscreteSensors::BuildStages(const QStringList &AList, TZemlarExpertObjectRoute &ARoute)
{
    const TZemlarExpertReportDiscreteSensorsParams &params = *SensorsParams();
    const int n = int(AList.size());
    FCacheHits = 0;
    FFilePasses = 0;
    TZemlarExpertObjectStageDataSet &stages = *ARoute.Stages();
    stages.Init();
    TZemlarExpertObjectStageArray all;
    TZemlarExpertObjectStageDataSet work;
    Progress(rpbMain, 0, n + 2, 0, true);
    Progress(rpbFile, 0, 100, 0, true);
    for (int i = 0; i < n; ++i) {
        const QString &name = AList[i];
        TZemlarExpertObjectPointDataFile file;
        file.Open(name, false);
        // A day with fewer than two points has no interval to tell: it adds
        // nothing, and the other days still make the report.
        if (file.RecordCount() >= 2) {
            const TDiscreteSensorsCache::TKey key = TDiscreteSensorsCache::KeyOf(file);
            const QString cacheName = TDiscreteSensorsCache::FileName(FEnvironment.ReportDir, name, key.ServerID,
                                                                      key.ObjectNumber, params.ValueType);
            // Clears the previous file's rows before this file is read.
            work.Empty(true);
            if (params.CacheEnabled && TDiscreteSensorsCache::Read(cacheName, key, params.ValueType, work)) {
                ++FCacheHits;
            } else {
                TZemlarExpertObjectStageArray pass;
                ReadDataFile(name, FilePassGapSeconds, pass);
                ++FFilePasses;
                work.FromArray(pass);
                TDiscreteSensorsCache::Write(cacheName, key, work);
            }
            // Rows are appended in AList order; since JoinIntervals compares only neighbours, that
            // order decides which intervals can merge.
            const TZemlarExpertObjectStageArray rows = work.ToArray();
            all.insert(all.end(), rows.begin(), rows.end());
        }
        Progress(rpbMain, 0, n + 2, i + 1, true);
        CheckCancel();
        ProcessMessages(1);
    }
    // The passes over the stage table's rows in table order, then the
    // table takes what is left.
    JoinIntervals(all, params.BetweenPointMaxSeconds);
    Progress(rpbMain, 0, n + 2, n + 1, true);
    DropShortIntervals(all, params.StageDurationMinSeconds);
    JoinIntervals(all, params.BetweenPointMaxSeconds);
    stages.FromArray(all);
    Progress(rpbMain, 0, n + 2, n + 2, true);
    // Fills the bar completely, waits half a second, then hides both bars.
    Progress(rpbMain, 0, 100, 100, true);
    ProcessMessages(500);
    Progress(rpbMain, 0, 100, 0, false);
    Progress(rpbFile, 0, 100, 0, false);
}

// One detail row per stage, in stage order; raises when there are no stages or a stage spans two
// days. Durations are milliseconds: Duration0 or Duration1 gets the duration by the stage's value,
// and the result takes one of them by ResultSensorState. ResultParam is hours times ResultFactor,
// rounded to 3 decimals: 5400000 ms with factor 2.5 gives 1.5 × 2.5 = 3.75.
void TZemlarExpertReportDiscreteSensors::FillDetail(TZemlarExpertObjectRoute &ARoute)
{
    const TZemlarExpertObjectStageArray stages = ARoute.Stages()->ToArray();
    if (stages.empty())
        throw EZemlarExpertReportError(texts::ReportNoStages);
    const TZemlarExpertReportDiscreteSensorsParams &params = *SensorsParams();
    TdxMemDataEx &detail = *Table(rlDetail);
    int row = 0;
    for (const TZemlarExpertObjectStage &r : stages) {
        const qint64 begMs = ToMs(r.DateBeg);
        const qint64 endMs = ToMs(r.DateEnd);
        if (DayOfMs(begMs) != DayOfMs(endMs))
            throw EZemlarExpertReportError(texts::ReportStageDatesInvalid);
        const qint64 day = DayOfMs(begMs);
        const double duration = double(StageDurationMs(r.DateBeg, r.DateEnd));
        const double duration0 = r.Value == 0 ? duration : 0;
        const double duration1 = r.Value == 1 ? duration : 0;
        const double result = params.ResultSensorState == dssOff ? duration0
                              : params.ResultSensorState == dssOn ? duration1
                                                                  : 0;
        const double resultParam = std::round(result / 3600000.0 * params.ResultFactor * 1000.0) / 1000.0;
        // Date is the day number, and the times are the offset within that day as a fraction of
        // it: 10:00 gives 36000000 / 86400000 ≈ 0.41667.
        detail.AppendRecord({++row, r.ServerID, r.ObjectNumber, double(r.Value), double(day),
                             double(begMs - day * MsPerDay) / MsPerDay, double(endMs - day * MsPerDay) / MsPerDay,
                             duration, duration0, duration1, result, resultParam});
    }
}

// Sums the detail rows per object and day, month and year, reading columns by name. Each level
// keeps one sum per key, in the order keys first appear, so totals follow the detail order.
// ResultParam is rounded again after summing.
void TZemlarExpertReportDiscreteSensors::FillTotals()
{
    struct TSum {
        int ServerID, ObjectNumber, Year, Month;
        double Date;
        double Duration0 = 0, Duration1 = 0, ResultParam = 0;
    };
    // One sum per key, in the order of their first rows.
    struct TLevel {
        std::vector<TSum> Sums;
        std::unordered_map<quint64, size_t> Index;
        void Add(quint64 key, const TSum &init, double d0, double d1, double param)
        {
            auto [it, added] = Index.try_emplace(key, Sums.size());
            if (added)
                Sums.push_back(init);
            TSum &sum = Sums[it->second];
            sum.Duration0 += d0;
            sum.Duration1 += d1;
            sum.ResultParam += param;
        }
    } days, months, years;

    const TdxMemDataEx &detail = *Table(rlDetail);
    const int fServer = detail.FieldIndex(QStringLiteral("ServerID"));
    const int fObject = detail.FieldIndex(QStringLiteral("ObjectNumber"));
    const int fDate = detail.FieldIndex(QStringLiteral("Date"));
    const int fD0 = detail.FieldIndex(QStringLiteral("Duration0"));
    const int fD1 = detail.FieldIndex(QStringLiteral("Duration1"));
    const int fParam = detail.FieldIndex(QStringLiteral("ResultParam"));
    for (int row = 0; row < detail.RecordCount(); ++row) {
        const int server = detail.CellValue(row, fServer).toInt();
        const int object = detail.CellValue(row, fObject).toInt();
        const double date = detail.CellValue(row, fDate).toDouble();
        const double d0 = detail.CellValue(row, fD0).toDouble();
        const double d1 = detail.CellValue(row, fD1).toDouble();
        const double param = detail.CellValue(row, fParam).toDouble();
        QDate day;
        QTime time;
        DecodeDateTime(date, day, time);
        // Packs the object from bit 24 and the server from bit 44 up, leaving the low 24 bits for
        // the period part of each level's key.
        const quint64 who = (quint64(quint32(server)) << 20 | quint64(quint32(object))) << 24;
        // Date is the day of the key's first row; only the day level outputs it.
        const TSum init{server, object, day.year(), day.month(), date};
        // Low 24 bits of the day number.
        days.Add(who | quint64(qint64(date) & 0xFFFFFF), init, d0, d1, param);
        // Year Y and month M give Y*16+M, distinct for each month since M is below 16.
        months.Add(who | quint64(day.year() * 16 + day.month()), init, d0, d1, param);
        years.Add(who | quint64(day.year()), init, d0, d1, param);
    }
    int row = 0;
    for (const TSum &s : days.Sums)
        Table(rlTotalDay)->AppendRecord({++row, s.ServerID, s.ObjectNumber, s.Date, s.Duration0, s.Duration1,
                                         std::round(s.ResultParam * 1000.0) / 1000.0});
    row = 0;
    for (const TSum &s : months.Sums)
        Table(rlTotalMonth)->AppendRecord({++row, s.ServerID, s.ObjectNumber, s.Year, s.Month, s.Duration0,
                                           s.Duration1, std::round(s.ResultParam * 1000.0) / 1000.0});
    row = 0;
    for (const TSum &s : years.Sums)
        Table(rlTotalYear)->AppendRecord({++row, s.ServerID, s.ObjectNumber, s.Year, s.Duration0, s.Duration1,
                                          std::round(s.ResultParam * 1000.0) / 1000.0});
}

} // namespace zemlar
