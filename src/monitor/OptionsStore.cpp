#include "monitor/OptionsStore.h"

#include "monitor/OptionsTexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

namespace zemlar {

namespace {

const QString IniFileTitle = QStringLiteral("Zemlar_2011_Personal.ini");
const QString FolderTitle = QStringLiteral("Zemlar 2011 Personal");

const QString SecOptions = QStringLiteral("APPLICATION_OPTIONS");
const QString SecObjectList = QStringLiteral("OBJECT_LIST");
const QString SecObjectInfo = QStringLiteral("OBJECT_INFO_");
const QString SecProperties = QStringLiteral("PROPERTIES_");
const QString SecMainForm = QStringLiteral("TMainForm");

const QString KeyIniVersion = QStringLiteral("INI_VERSION");
const QString KeyDemoMode = QStringLiteral("DEMOMODE");
const QString KeyIP = QStringLiteral("IP");
const QString KeyDataPort = QStringLiteral("DATAPORT");
const QString KeyArchivesPort = QStringLiteral("ARHIVESPORT");
const QString KeyLogin = QStringLiteral("LOGIN");
const QString KeyDebugMode = QStringLiteral("DEBUGMODE");
const QString KeyPassword = QStringLiteral("PASSWORD");
const QString KeyMapIndex = QStringLiteral("MAP_INDEX");
const QString KeyCurrentObjectIndex = QStringLiteral("CURRENT_OBJECT_INDEX");
const QString KeyAutoLoadTrack = QStringLiteral("AUTO_LOAD_TRACK");
const QString KeyAutoLoadIndex = QStringLiteral("AUTO_LOAD_INDEX");
const QString KeyObjectAmount = QStringLiteral("OBJECT_AMOUNT");
const QString KeyFiltrEnable = QStringLiteral("FILTR_ENABLE");
const QString KeyEngineRunsFiltr = QStringLiteral("ENGINE_RUNS_FILTR");
const QString KeyBoardVoltageFiltr = QStringLiteral("BOARD_VOLTAGE_FILTR");
const QString KeyMinSpeed = QStringLiteral("VELOCITY_MIN_SPEED");
const QString KeyMaxSpeed = QStringLiteral("VELOCITY_MAX_SPEED");
const QString KeyMaxDistance = QStringLiteral("VELOCITY_MAX_DISTANCE");
const QString KeyMinBoardVoltage = QStringLiteral("MIN_BOARD_VOLTAGE");
const QString KeyMinParkingDuration = QStringLiteral("MIN_PARKING_DURATION");
const QString KeyAutoCenter = QStringLiteral("AUTO_CENTER");
const QString KeyStartWorkHour = QStringLiteral("START_WORK_HOUR");
const QString KeyFinishWorkHour = QStringLiteral("FINISH_WORK_HOUR");

const QString KeyObject = QStringLiteral("OBJECT_");
const QString KeyObjectNote = QStringLiteral("OBJECT_NOTE");
const QString KeyLastDateTime = QStringLiteral("OBJECT_LAST_DATETIME");
const QString KeyLastLat = QStringLiteral("OBJECT_LAST_LAT");
const QString KeyLastLng = QStringLiteral("OBJECT_LAST_LNG");
const QString KeyFuelConsumption = QStringLiteral("FUEL_CONSUMPTION");

const QString KeyPropertiesName = QStringLiteral("PROPERTIES_NAME");
const QString KeyPropertiesVisible = QStringLiteral("PROPERTIES_VISIBLE");

const QString KeyIsMaximized = QStringLiteral("IsMaximized");
const QString KeyLeft = QStringLiteral("Left");
const QString KeyTop = QStringLiteral("Top");
const QString KeyWidth = QStringLiteral("Width");
const QString KeyHeight = QStringLiteral("Height");
const QString KeyGridPanelHeight = QStringLiteral("GridPanel.Height");
const QString KeyGridPanelVisible = QStringLiteral("GridPanel.Visible");
const QString KeyWebMapType = QStringLiteral("WebMapType");

const QString DefaultStartWorkHour = QStringLiteral("1.01.2000 9:00:00");
const QString DefaultFinishWorkHour = QStringLiteral("1.01.2000 18:00:00");

QString ObjectInfoSection(int objectNumber)
{
    return SecObjectInfo + QString::number(objectNumber);
}

// The object number of a section "OBJECT_INFO_<n>" with n written as the
// options write it (0...100 000, no sign, no leading zeros); -1 otherwise.
int ObjectInfoNumber(const QString &section)
{
    if (!section.startsWith(SecObjectInfo, Qt::CaseInsensitive))
        return -1;
    const QString digits = section.mid(SecObjectInfo.size());
    if (digits.isEmpty() || digits.size() > 6 || (digits.size() > 1 && digits.front() == QLatin1Char('0')))
        return -1;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    const int number = digits.toInt();
    return number <= MaxObjectNumber ? number : -1;
}

TDateTime ParseWorkHour(const QString &text, const QString &defaultText)
{
    QDateTime value = ParseProfileDateTime(text);
    if (!value.isValid())
        value = ParseProfileDateTime(defaultText);
    return QDateTimeToDateTime(value);
}

TOptionsStore::TClock MonotonicClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

QRect CenteredRect(const QSize &size, const QRect &workArea)
{
    return QRect(workArea.left() + (workArea.width() - size.width()) / 2,
                 workArea.top() + (workArea.height() - size.height()) / 2, size.width(), size.height());
}

QString OptionsFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QLatin1Char('/') + FolderTitle + QLatin1Char('/');
    QDir().mkpath(folder);
    return folder;
}

QString DefaultIniFileName()
{
    return OptionsFolder() + IniFileTitle;
}

bool ReadDebugMode(const QString &iniFileName)
{
    TProfileFile ini;
    ini.LoadFromFile(iniFileName.isEmpty() ? DefaultIniFileName() : iniFileName);
    return ini.ReadBool(SecOptions, KeyDebugMode, false);
}

TOptionsStore::TOptionsStore(const QString &iniFileName, QObject *parent)
    : QObject(parent), FIniFileName(iniFileName.isEmpty() ? DefaultIniFileName() : iniFileName),
      FClock(MonotonicClock())
{
    FFlushTimer.setSingleShot(true);
    connect(&FFlushTimer, &QTimer::timeout, this, [this] { FlushIfDue(); });
}

TOptionsStore::~TOptionsStore()
{
    Flush();
}

void TOptionsStore::SetClock(TClock clock)
{
    FClock = clock ? std::move(clock) : MonotonicClock();
}

// --- file -------------------------------------------------------------------

TOptionsStore::TDiskState TOptionsStore::ReadDiskState() const
{
    const QFileInfo info(FIniFileName);
    TDiskState state;
    state.Exists = info.exists();
    if (state.Exists) {
        state.Size = info.size();
        state.Modified = info.lastModified();
    }
    return state;
}

// Takes up changes made to the file by others, unless ours are pending.
void TOptionsStore::Sync()
{
    if (FDirty)
        return;
    const TDiskState state = ReadDiskState();
    if (FLoaded && state == FDiskState)
        return;
    FIni.LoadFromFile(FIniFileName);
    FExists = state.Exists;
    FDiskState = state;
    FLoaded = true;
}

bool TOptionsStore::WriteFile(QString *errorText)
{
    if (!FIni.SaveToFile(FIniFileName, errorText))
        return false;
    FDirty = false;
    FExists = true;
    FLastWrite = FClock();
    FWritten = true;
    ++FFileWriteCount;
    FDiskState = ReadDiskState();
    FLoaded = true;
    FFlushTimer.stop();
    return true;
}

void TOptionsStore::Commit()
{
    FDirty = true;
    FExists = true;
    QString errorText;
    if (!WriteFile(&errorText))
        throw EIniFileException(texts::IniFileWriteError.arg(FIniFileName));
}

bool TOptionsStore::Flush()
{
    if (!FDirty)
        return true;
    QString errorText;
    if (WriteFile(&errorText))
        return true;
    LogError(texts::IniFileWriteError.arg(FIniFileName) + QStringLiteral(": ") + errorText, true);
    FLastWrite = FClock(); // retry after another interval
    FWritten = true;
    ScheduleFlush();
    return false;
}

bool TOptionsStore::FlushIfDue()
{
    if (!FDirty)
        return true;
    if (FWritten && FClock() - FLastWrite < LastActivityWriteInterval) {
        ScheduleFlush();
        return true;
    }
    return Flush();
}

void TOptionsStore::ScheduleFlush()
{
    if (FFlushTimer.isActive())
        return;
    const qint64 remaining = LastActivityWriteInterval - (FClock() - FLastWrite);
    FFlushTimer.start(int(std::clamp<qint64>(remaining, 1, LastActivityWriteInterval)));
}

bool TOptionsStore::IniFileExists()
{
    Sync();
    return FExists;
}

// --- the options record -----------------------------------------------------

void TOptionsStore::ReadOptions(TApplicationOptions &options) const
{
    const TApplicationOptions defaults = GetDefaultOptions();
    options = defaults;

    options.DemoMode = FIni.ReadBool(SecOptions, KeyDemoMode, true);
    options.ServerIP = FIni.ReadString(SecOptions, KeyIP, defaults.ServerIP);
    options.DataServerPort = FIni.ReadInteger(SecOptions, KeyDataPort, defaults.DataServerPort);
    options.ArchivesServerPort = FIni.ReadInteger(SecOptions, KeyArchivesPort, defaults.ArchivesServerPort);
    options.Login = FIni.ReadString(SecOptions, KeyLogin, QString());
    options.DebugMode = FIni.ReadBool(SecOptions, KeyDebugMode, false);
    const QString password = FIni.ReadString(SecOptions, KeyPassword, QString());
    options.Password = password.isEmpty() ? QString() : DecodeStoredPassword(password);
    options.MapIndex = FIni.ReadInteger(SecOptions, KeyMapIndex, 0);
    options.CurrentObjectIndex = FIni.ReadInteger(SecOptions, KeyCurrentObjectIndex, 0);
    options.AutoLoadTrack = FIni.ReadBool(SecOptions, KeyAutoLoadTrack, false);
    options.AutoLoadIndex = FIni.ReadInteger(SecOptions, KeyAutoLoadIndex, 3);
    const int listed = std::clamp(FIni.ReadInteger(SecOptions, KeyObjectAmount, 0), 0, MaxObjectAmount);
    SetTrackFilter(options, ReadTrackFilter());

    options.ObjectNumber.fill(0);
    options.ObjectNote.fill(QString());
    options.FuelConsumption.fill(0);
    options.LastActivity.fill(TCoordStamp{});
    // Only the objects the list holds count: a count above them would add
    // objects numbered 0.
    options.ObjectAmount = 0;
    for (int slot = 0; slot < listed; ++slot) {
        const QString key = KeyObject + QString::number(slot);
        if (!FIni.ValueExists(SecObjectList, key))
            continue;
        const int i = options.ObjectAmount++;
        const int number = FIni.ReadInteger(SecObjectList, key, 0);
        const QString section = ObjectInfoSection(number);
        options.ObjectNumber[i] = number;
        options.ObjectNote[i] = FIni.ReadString(section, KeyObjectNote, texts::NoObjectNote);
        const QDateTime when = FIni.ReadDateTime(section, KeyLastDateTime, QDateTime());
        options.LastActivity[i].DT = QDateTimeToDateTime(when);
        options.LastActivity[i].GeoCoords.Latitude = FIni.ReadFloat(section, KeyLastLat, 0);
        options.LastActivity[i].GeoCoords.Longitude = FIni.ReadFloat(section, KeyLastLng, 0);
        options.FuelConsumption[i] = FIni.ReadFloat(section, KeyFuelConsumption, 10);
    }
    options.CurrentObjectIndex = std::clamp(options.CurrentObjectIndex, 0, std::max(options.ObjectAmount - 1, 0));

    for (int i = 0; i < PropertiesCount; ++i) {
        const QString section = SecProperties + QString::number(i);
        options.PropertiesName[i] = FIni.ReadString(section, KeyPropertiesName, texts::NoPropertyName);
        options.PropertiesVisible[i] = FIni.ReadBool(section, KeyPropertiesVisible, true);
    }
    options.DataIsValid = true;
}

TTrackFilter TOptionsStore::ReadTrackFilter() const
{
    TTrackFilter filter;
    filter.FiltrEnable = FIni.ReadBool(SecOptions, KeyFiltrEnable, false);
    filter.EngineRunsFiltr = FIni.ReadBool(SecOptions, KeyEngineRunsFiltr, false);
    filter.BoardVoltageFiltr = FIni.ReadBool(SecOptions, KeyBoardVoltageFiltr, false);
    filter.MinVelocityFiltr = FIni.ReadInteger(SecOptions, KeyMinSpeed, 10);
    filter.MaxVelocityFiltr = FIni.ReadInteger(SecOptions, KeyMaxSpeed, 220);
    filter.MaxDistanceFiltr = FIni.ReadInteger(SecOptions, KeyMaxDistance, 100);
    filter.MinBoardVoltage = FIni.ReadFloat(SecOptions, KeyMinBoardVoltage, 13.2);
    filter.MinParkingDuration = FIni.ReadInteger(SecOptions, KeyMinParkingDuration, 20);
    return filter;
}

void TOptionsStore::WriteTrackFilter(const TTrackFilter &filter)
{
    FIni.WriteBool(SecOptions, KeyFiltrEnable, filter.FiltrEnable);
    FIni.WriteBool(SecOptions, KeyEngineRunsFiltr, filter.EngineRunsFiltr);
    FIni.WriteBool(SecOptions, KeyBoardVoltageFiltr, filter.BoardVoltageFiltr);
    FIni.WriteInteger(SecOptions, KeyMinSpeed, filter.MinVelocityFiltr);
    FIni.WriteInteger(SecOptions, KeyMaxSpeed, filter.MaxVelocityFiltr);
    FIni.WriteInteger(SecOptions, KeyMaxDistance, filter.MaxDistanceFiltr);
    FIni.WriteFloat(SecOptions, KeyMinBoardVoltage, filter.MinBoardVoltage);
    FIni.WriteInteger(SecOptions, KeyMinParkingDuration, filter.MinParkingDuration);
}

void TOptionsStore::WriteOptions(const TApplicationOptions &options)
{
    const int amount = std::clamp(options.ObjectAmount, 0, MaxObjectAmount);

    FIni.WriteInteger(SecOptions, KeyIniVersion, IniVersion);
    FIni.WriteBool(SecOptions, KeyDemoMode, options.DemoMode);
    FIni.WriteString(SecOptions, KeyIP, options.ServerIP);
    FIni.WriteInteger(SecOptions, KeyDataPort, options.DataServerPort);
    FIni.WriteInteger(SecOptions, KeyArchivesPort, options.ArchivesServerPort);
    FIni.WriteString(SecOptions, KeyLogin, options.Login);
    FIni.WriteBool(SecOptions, KeyDebugMode, options.DebugMode);
    FIni.WriteString(SecOptions, KeyPassword, EncodeStoredPassword(options.Password));
    FIni.WriteInteger(SecOptions, KeyMapIndex, options.MapIndex);
    FIni.WriteInteger(SecOptions, KeyCurrentObjectIndex, options.CurrentObjectIndex);
    FIni.WriteBool(SecOptions, KeyAutoLoadTrack, options.AutoLoadTrack);
    FIni.WriteInteger(SecOptions, KeyAutoLoadIndex, options.AutoLoadIndex);
    FIni.WriteInteger(SecOptions, KeyObjectAmount, amount);
    WriteTrackFilter(TrackFilterOf(options));

    // Sections of objects no longer configured go; only names that a
    // section of object 0...100 000 can have are considered.
    QSet<int> configured;
    for (int i = 0; i < amount; ++i)
        configured.insert(options.ObjectNumber[i]);
    for (const QString &section : FIni.Sections()) {
        const int number = ObjectInfoNumber(section);
        if (number >= 0 && !configured.contains(number))
            FIni.EraseSection(section);
    }

    for (int i = 0; i < amount; ++i) {
        FIni.WriteInteger(SecObjectList, KeyObject + QString::number(i), options.ObjectNumber[i]);
        const QString section = ObjectInfoSection(options.ObjectNumber[i]);
        const TCoordStamp &last = options.LastActivity[i];
        FIni.WriteString(section, KeyObjectNote, options.ObjectNote[i]);
        FIni.WriteDateTime(section, KeyLastDateTime, DateTimeToQDateTime(last.DT));
        FIni.WriteFloat(section, KeyLastLat, double(last.GeoCoords.Latitude));
        FIni.WriteFloat(section, KeyLastLng, double(last.GeoCoords.Longitude));
        FIni.WriteFloat(section, KeyFuelConsumption, options.FuelConsumption[i]);
    }

    for (int i = 0; i < PropertiesCount; ++i) {
        const QString section = SecProperties + QString::number(i);
        FIni.WriteString(section, KeyPropertiesName, options.PropertiesName[i]);
        FIni.WriteBool(section, KeyPropertiesVisible, options.PropertiesVisible[i]);
    }

    const bool gridPanelVisible = FGridPanelVisibleSource ? FGridPanelVisibleSource()
                                                          : FIni.ReadBool(SecMainForm, KeyGridPanelVisible, true);
    FIni.WriteBool(SecMainForm, KeyGridPanelVisible, gridPanelVisible);
}

TApplicationOptions TOptionsStore::GetApplicationOptions()
{
    TApplicationOptions options;
    if (IniFileExists()) {
        UpgradeIniFile();
        LoadOptionsFromIniFile(options);
    } else {
        options = GetDefaultOptions();
        SaveOptionsToIniFile(options, true);
    }
    return options;
}

void TOptionsStore::LoadOptionsFromIniFile(TApplicationOptions &ApplicationOptions)
{
    Sync();
    ReadOptions(ApplicationOptions);
}

TConnectionParams ConnectionParamsOf(const TApplicationOptions &options)
{
    return {options.ServerIP, options.DataServerPort, options.ArchivesServerPort, options.Login, options.Password};
}

void TOptionsStore::SaveOptionsToIniFile(const TApplicationOptions &ApplicationOptions, bool AForce)
{
    if (!AForce && !ApplicationOptions.DataIsValid)
        return;
    Sync();
    if (FOnConnectionParams)
        FOnConnectionParams(ConnectionParamsOf(ApplicationOptions));
    WriteOptions(ApplicationOptions);
    Commit();
    emit applicationOptionsSaved();
}

void TOptionsStore::UpgradeIniFile()
{
    Sync();
    if (FIni.ReadInteger(SecOptions, KeyIniVersion, 0) >= IniVersion)
        return;
    FIni.WriteInteger(SecOptions, KeyIniVersion, IniVersion);
    TApplicationOptions options;
    ReadOptions(options);
    SetDefaultColumns(options);
    SaveOptionsToIniFile(options, true);
}

// --- single values ----------------------------------------------------------

void TOptionsStore::SaveTrackFilter(const TTrackFilter &filter)
{
    if (!IniFileExists())
        GetApplicationOptions();
    Sync();
    WriteTrackFilter(filter);
    Commit();
    emit applicationOptionsSaved();
}

void TOptionsStore::SaveCurrentObjectIndex(int CurrentObjectIndex)
{
    Sync();
    FIni.WriteInteger(SecOptions, KeyCurrentObjectIndex, CurrentObjectIndex);
    Commit();
}

void TOptionsStore::SaveCurrentMap(int MapIndex)
{
    Sync();
    FIni.WriteInteger(SecOptions, KeyMapIndex, MapIndex);
    Commit();
}

void TOptionsStore::SaveAutoLoad(bool AutoLoadTrack, int AutoLoadIndex)
{
    Sync();
    FIni.WriteBool(SecOptions, KeyAutoLoadTrack, AutoLoadTrack);
    FIni.WriteInteger(SecOptions, KeyAutoLoadIndex, AutoLoadIndex);
    Commit();
}

void TOptionsStore::SaveAutoCenter(bool AutoCenter)
{
    Sync();
    FIni.WriteBool(SecOptions, KeyAutoCenter, AutoCenter);
    Commit();
}

void TOptionsStore::SaveWorkHourFilter(TDateTime StartTime, TDateTime FinishTime)
{
    Sync();
    FIni.WriteDateTime(SecOptions, KeyStartWorkHour, DateTimeToQDateTime(StartTime));
    FIni.WriteDateTime(SecOptions, KeyFinishWorkHour, DateTimeToQDateTime(FinishTime));
    Commit();
}

bool TOptionsStore::GetAutoCenter()
{
    Sync();
    return FIni.ReadBool(SecOptions, KeyAutoCenter, true);
}

TDateTime TOptionsStore::GetStartWorkHour()
{
    Sync();
    return ParseWorkHour(FIni.ReadString(SecOptions, KeyStartWorkHour, DefaultStartWorkHour), DefaultStartWorkHour);
}

TDateTime TOptionsStore::GetFinishWorkHour()
{
    Sync();
    return ParseWorkHour(FIni.ReadString(SecOptions, KeyFinishWorkHour, DefaultFinishWorkHour), DefaultFinishWorkHour);
}

void TOptionsStore::SaveLastActivity(int ObjectNumber, const TCoordStamp &LastActivity)
{
    Sync();
    const QString section = ObjectInfoSection(ObjectNumber);
    FIni.WriteDateTime(section, KeyLastDateTime, DateTimeToQDateTime(LastActivity.DT));
    FIni.WriteFloat(section, KeyLastLat, double(LastActivity.GeoCoords.Latitude));
    FIni.WriteFloat(section, KeyLastLng, double(LastActivity.GeoCoords.Longitude));
    FDirty = true;
    FExists = true;
    FlushIfDue();
}

TCoordStamp TOptionsStore::ReadLastActivity(int ObjectNumber)
{
    Sync();
    const QString section = ObjectInfoSection(ObjectNumber);
    TCoordStamp stamp;
    stamp.DT = QDateTimeToDateTime(FIni.ReadDateTime(section, KeyLastDateTime, QDateTime()));
    stamp.GeoCoords.Latitude = FIni.ReadFloat(section, KeyLastLat, 0);
    stamp.GeoCoords.Longitude = FIni.ReadFloat(section, KeyLastLng, 0);
    return stamp;
}

// --- main window layout -----------------------------------------------------

TWindowLayout TOptionsStore::RestoreWindowState(const TWindowLayout &current)
{
    Sync();
    TWindowLayout layout = current;
    layout.Bounds = QRect(FIni.ReadInteger(SecMainForm, KeyLeft, current.Bounds.left()),
                          FIni.ReadInteger(SecMainForm, KeyTop, current.Bounds.top()),
                          FIni.ReadInteger(SecMainForm, KeyWidth, current.Bounds.width()),
                          FIni.ReadInteger(SecMainForm, KeyHeight, current.Bounds.height()));
    layout.IsMaximized = FIni.ReadBool(SecMainForm, KeyIsMaximized, true);
    layout.GridPanelHeight = FIni.ReadInteger(SecMainForm, KeyGridPanelHeight, current.GridPanelHeight);
    return layout;
}

void TOptionsStore::SaveWindowState(const TWindowLayout &layout)
{
    Sync();
    FIni.WriteBool(SecMainForm, KeyIsMaximized, layout.IsMaximized);
    if (!layout.IsMaximized) {
        FIni.WriteInteger(SecMainForm, KeyLeft, layout.Bounds.left());
        FIni.WriteInteger(SecMainForm, KeyTop, layout.Bounds.top());
        FIni.WriteInteger(SecMainForm, KeyWidth, layout.Bounds.width());
        FIni.WriteInteger(SecMainForm, KeyHeight, layout.Bounds.height());
    }
    FIni.WriteInteger(SecMainForm, KeyGridPanelHeight, layout.GridPanelHeight);
    FIni.WriteBool(SecMainForm, KeyGridPanelVisible, layout.GridPanelVisible);
    Commit();
}

bool TOptionsStore::ReadGridPanelVisible()
{
    Sync();
    return FIni.ReadBool(SecMainForm, KeyGridPanelVisible, true);
}

void TOptionsStore::WriteGridPanelVisible(bool visible)
{
    Sync();
    FIni.WriteBool(SecMainForm, KeyGridPanelVisible, visible);
    Commit();
}

TMapSettings TOptionsStore::ReadMapSettings()
{
    Sync();
    const QString section = QStringLiteral("WEB_MAP");
    TMapSettings s;
    const auto read = [&](const char *key, QString &value) {
        value = FIni.ReadString(section, QLatin1String(key), value);
    };
    read("RoadmapTiles", s.RoadmapTiles);
    read("SatelliteTiles", s.SatelliteTiles);
    read("HybridTiles", s.HybridTiles);
    read("OSMTiles", s.OSMTiles);
    read("MailRuTiles", s.MailRuTiles);
    read("GisTiles", s.GisTiles);
    read("MapQuestTiles", s.MapQuestTiles);
    read("TileAttribution", s.TileAttribution);
    read("GeocoderUrl", s.GeocoderUrl);
    read("SearchUrl", s.SearchUrl);
    return s;
}

int TOptionsStore::ReadWebMapType()
{
    Sync();
    return FIni.ReadInteger(SecMainForm, KeyWebMapType, 1);
}

void TOptionsStore::WriteWebMapType(int mapType)
{
    Sync();
    FIni.WriteInteger(SecMainForm, KeyWebMapType, mapType);
    Commit();
}

} // namespace zemlar
