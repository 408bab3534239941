#include "player/route/RouteStage.h"

#include "player/route/RouteTexts.h"
#include "store/ValueStream.h"

#include <QDateTime>
#include <QIODevice>

#include <array>
#include <atomic>
#include <cmath>

namespace zemlar {

namespace {

struct TStageTypeName {
    const char *Value;
    const char *Display;
};

const std::array<TStageTypeName, ObjectStageTypeCount> StageTypeNames = {{
    {"ostUnknown", "Неизвестно"},
    {"ostStop", "Остановка"},
    {"ostMove", "Движение"},
    {"ostValue", "Изменение параметра"},
    {"ostReport", "Отчетные данные"},
    {"ostNoData", "Данные не поступали"},
}};

enum TStageColumn : int {
    scStageType,
    scStageID,
    scServerID,
    scObjectNumber,
    scDateBeg,
    scDateEnd,
    scValueType,
    scValue,
    scSpeedMin,
    scSpeedMax,
    scSpeedAvg,
    scSpeedDuration,
    scSpeedDistance,
    scDistance,
    scPointCount
};

const std::array<std::pair<const char *, TFieldType>, 15> StageColumns = {{
    {"STAGE_TYPE", ftInteger},
    {"STAGE_ID", ftInteger},
    {"SERVER_ID", ftInteger},
    {"OBJECT_NUMBER", ftInteger},
    {"DATE_BEG", ftDateTime},
    {"DATE_END", ftDateTime},
    {"VALUE_TYPE", ftInteger},
    {"VALUE", ftFloat},
    {"SPEED_MIN", ftFloat},
    {"SPEED_MAX", ftFloat},
    {"SPEED_AVG", ftFloat},
    {"SPEED_DURATION", ftFloat},
    {"SPEED_DISTANCE", ftFloat},
    {"DISTANCE", ftFloat},
    {"POINT_COUNT", ftInteger},
}};

const QString RouteClassName = QStringLiteral("TZemlarExpertObjectRoute");
constexpr int RouteStreamBufSize = 32768;

std::atomic<int> NextStageID{0};

} // namespace

QString ObjectStageTypeName(TZemlarExpertObjectStageType type)
{
    if (type < 0 || type >= ObjectStageTypeCount)
        return QString();
    return QString::fromUtf8(StageTypeNames[size_t(type)].Display);
}

QString ObjectStageTypeValueName(TZemlarExpertObjectStageType type)
{
    if (type < 0 || type >= ObjectStageTypeCount)
        return QString();
    return QString::fromLatin1(StageTypeNames[size_t(type)].Value);
}

TZemlarExpertObjectStage TZemlarExpertObjectStage::Make(TZemlarExpertObjectStageType type, int stageID,
                                                        int serverID, int objectNumber, TDateTime dateBeg,
                                                        TDateTime dateEnd)
{
    TZemlarExpertObjectStage stage;
    stage.StageType = type;
    stage.StageID = stageID;
    stage.ServerID = serverID;
    stage.ObjectNumber = objectNumber;
    stage.DateBeg = dateBeg;
    stage.DateEnd = dateEnd;
    return stage;
}

qint64 MillisecondsBetween(TDateTime a, TDateTime b)
{
    return std::llabs(std::llround((b - a) * 86400000.0));
}

qint64 StageDurationMs(TDateTime dateBeg, TDateTime dateEnd)
{
    const qint64 ms = MillisecondsBetween(dateBeg, dateEnd);
    return ms % 1000 == 999 ? ms + 1 : ms;
}

// ------------------------------------------------------------ stage table

TZemlarExpertObjectStageDataSet::TZemlarExpertObjectStageDataSet(QObject *parent) : TdxMemDataEx(parent)
{
    Init();
}

void TZemlarExpertObjectStageDataSet::Init()
{
    Clear();
    for (const auto &[name, type] : StageColumns)
        AddField(QString::fromLatin1(name), type);
    Open();
}

void TZemlarExpertObjectStageDataSet::FromArray(const TZemlarExpertObjectStageArray &AStages)
{
    DisableControls();
    Empty(true);
    for (const TZemlarExpertObjectStage &s : AStages)
        AppendRecord({int(s.StageType), s.StageID, s.ServerID, s.ObjectNumber, s.DateBeg, s.DateEnd, s.ValueType,
                      s.Value, s.SpeedMin, s.SpeedMax, s.SpeedAvg, s.SpeedDuration, s.SpeedDistance, s.Distance,
                      s.PointCount});
    First();
    EnableControls();
}

TZemlarExpertObjectStage TZemlarExpertObjectStageDataSet::RowData(int row) const
{
    const auto integer = [&](int field) { return CellValue(row, field).toInt(); };
    const auto real = [&](int field) { return CellValue(row, field).toDouble(); };
    TZemlarExpertObjectStage s;
    s.StageType = TZemlarExpertObjectStageType(integer(scStageType));
    s.StageID = integer(scStageID);
    s.ServerID = integer(scServerID);
    s.ObjectNumber = integer(scObjectNumber);
    s.DateBeg = real(scDateBeg);
    s.DateEnd = real(scDateEnd);
    s.ValueType = integer(scValueType);
    s.Value = real(scValue);
    s.SpeedMin = real(scSpeedMin);
    s.SpeedMax = real(scSpeedMax);
    s.SpeedAvg = real(scSpeedAvg);
    s.SpeedDuration = real(scSpeedDuration);
    s.SpeedDistance = real(scSpeedDistance);
    s.Distance = real(scDistance);
    s.PointCount = integer(scPointCount);
    return s;
}

TZemlarExpertObjectStageArray TZemlarExpertObjectStageDataSet::ToArray() const
{
    if (!Active())
        throw EZemlarExpertObjectStageError(texts::StageTableInactive);
    TZemlarExpertObjectStageArray out;
    out.reserve(size_t(RecordCount()));
    for (int row = 0; row < RecordCount(); ++row)
        out.push_back(RowData(row));
    return out;
}

TZemlarExpertObjectStage TZemlarExpertObjectStageDataSet::GetRecordData() const
{
    if (!Active() || IsEmpty())
        return {};
    return RowData(RecNo() - 1);
}

// ------------------------------------------------------------ route

TZemlarExpertObjectRoute::TZemlarExpertObjectRoute(int ARouteID, int AServerID, int AObjectNumber)
    : FStages(std::make_unique<TZemlarExpertObjectStageDataSet>()),
      FPoints(std::make_unique<TZemlarExpertObjectPointDataSet>())
{
    Init(ARouteID, AServerID, AObjectNumber);
}

TZemlarExpertObjectRoute::~TZemlarExpertObjectRoute() = default;

void TZemlarExpertObjectRoute::Init(int ARouteID, int AServerID, int AObjectNumber)
{
    FRouteID = ARouteID;
    FServerID = AServerID;
    FObjectNumber = AObjectNumber;
    FStages->Init();
    FPoints->Init();
}

int TZemlarExpertObjectRoute::GetNextStageID()
{
    return ++NextStageID;
}

void TZemlarExpertObjectRoute::WriteToStream(QIODevice *AStream)
{
    if (!AStream)
        throw EZemlarExpertObjectRouteError(texts::RouteStreamNull);
    TValueWriter writer(*AStream, RouteStreamBufSize);
    writer.WriteSignature();
    writer.WriteIdent(RouteClassName);
    writer.WriteInteger(FRouteID);
    writer.WriteInteger(FServerID);
    writer.WriteInteger(FObjectNumber);
    writer.WriteDate(QDateTimeToDateTime(QDateTime::currentDateTime()));
    writer.WriteInteger(FStages->RecordCount());
    writer.WriteInteger(FPoints->RecordCount());
    writer.Flush();
    FStages->WriteToStream(AStream, RouteStreamBufSize);
    FPoints->WriteToStream(AStream, RouteStreamBufSize);
}

void TZemlarExpertObjectRoute::ReadFromStream(QIODevice *AStream)
{
    if (!AStream)
        throw EZemlarExpertObjectRouteError(texts::RouteStreamNull);
    TValueReader reader(*AStream, RouteStreamBufSize);
    reader.ReadSignature();
    if (reader.ReadIdent() != RouteClassName)
        throw EZemlarExpertObjectRouteError(texts::RouteFormatClassName);
    FRouteID = reader.ReadInteger();
    FServerID = reader.ReadInteger();
    FObjectNumber = reader.ReadInteger();
    reader.ReadDate();
    const int stageCount = reader.ReadInteger();
    const int pointCount = reader.ReadInteger();
    reader.Finish();
    FStages->ReadFromStream(AStream, true, RouteStreamBufSize);
    FPoints->ReadFromStream(AStream, true, RouteStreamBufSize);
    if (FStages->RecordCount() != stageCount)
        throw EZemlarExpertObjectRouteError(texts::RouteFormatStageCount);
    if (FPoints->RecordCount() != pointCount)
        throw EZemlarExpertObjectRouteError(texts::RouteFormatPointCount);
}

} // namespace zemlar
