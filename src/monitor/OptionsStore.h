#pragma once
// Owner of the options file "Zemlar_2011_Personal.ini": the whole options
// record, the single values saved on the fly, and the main window layout.
//
// The file is held in memory and checked for outside changes before every
// operation. Each change is written at once, except the last positions of
// SaveLastActivity, which arrive with every report: those are written at most
// once per LastActivityWriteInterval (and by Flush and the destructor). The
// file always ends up as if each change had been written on its own.

#include "map/MapSettings.h"
#include "monitor/ApplicationOptions.h"
#include "monitor/ProfileFile.h"
#include "shell/ObjectEx.h"

#include <QDateTime>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>

namespace zemlar {

// What the application's system parameters take over from the options.
struct TConnectionParams {
    QString ServerIP;
    int DataServerPort = 0;
    int ArchivesServerPort = 0;
    QString Login;
    QString Password;
};

TConnectionParams ConnectionParamsOf(const TApplicationOptions &options);

// The main window's placement as kept in section "TMainForm".
struct TWindowLayout {
    QRect Bounds; // "Left", "Top", "Width", "Height" of the normal window
    bool IsMaximized = true;
    int GridPanelHeight = 0;
    bool GridPanelVisible = true;
};

// A rectangle of the given size centred on the work area.
QRect CenteredRect(const QSize &size, const QRect &workArea);

// The per-user folder "<application data>/Zemlar 2011 Personal/", created
// when missing; empty when there is no such location.
QString OptionsFolder();
QString DefaultIniFileName();
// DEBUGMODE of the options file, read on its own before the options are
// loaded; false without the file or the key. An empty name means
// DefaultIniFileName().
bool ReadDebugMode(const QString &iniFileName = QString());

class TOptionsStore : public QObject, public TObjectEx {
    Q_OBJECT
public:
    static constexpr qint64 LastActivityWriteInterval = 1000; // ms
    static constexpr int IniVersion = 2;

    using TClock = std::function<qint64()>; // monotonic milliseconds
    using TConnectionParamsEvent = std::function<void(const TConnectionParams &)>;

    // An empty name means DefaultIniFileName().
    explicit TOptionsStore(const QString &iniFileName = QString(), QObject *parent = nullptr);
    ~TOptionsStore() override; // writes what is pending

    const QString &IniFileName() const { return FIniFileName; }
    bool IniFileExists();

    void SetClock(TClock clock);
    // Called by SaveOptionsToIniFile with the connection settings it writes.
    void SetOnConnectionParams(TConnectionParamsEvent handler) { FOnConnectionParams = std::move(handler); }
    // The table panel's visibility written by SaveOptionsToIniFile; without
    // one the stored value stays.
    void SetGridPanelVisibleSource(std::function<bool()> source) { FGridPanelVisibleSource = std::move(source); }

    // The stored options (upgraded first), or the defaults, which then become
    // the new file.
    TApplicationOptions GetApplicationOptions();
    void LoadOptionsFromIniFile(TApplicationOptions &ApplicationOptions);
    // Writes nothing unless AForce or the record is valid.
    void SaveOptionsToIniFile(const TApplicationOptions &ApplicationOptions, bool AForce);
    // Files below version 2 keep their values but get the default columns.
    void UpgradeIniFile();

    // The track filter window's keys alone (the file is made first when
    // missing); the options are then taken up again like a whole record.
    void SaveTrackFilter(const TTrackFilter &filter);
    void SaveCurrentObjectIndex(int CurrentObjectIndex);
    void SaveCurrentMap(int MapIndex);
    void SaveAutoLoad(bool AutoLoadTrack, int AutoLoadIndex);
    void SaveAutoCenter(bool AutoCenter);
    void SaveWorkHourFilter(TDateTime StartTime, TDateTime FinishTime);
    bool GetAutoCenter();
    TDateTime GetStartWorkHour();
    TDateTime GetFinishWorkHour();

    // Never raises; a failed write is listed in Errors() and retried.
    void SaveLastActivity(int ObjectNumber, const TCoordStamp &LastActivity);
    TCoordStamp ReadLastActivity(int ObjectNumber);

    // current: the window centred on the work area with its design size and
    // panel height; the stored values replace it.
    TWindowLayout RestoreWindowState(const TWindowLayout &current);
    void SaveWindowState(const TWindowLayout &layout);
    bool ReadGridPanelVisible();
    void WriteGridPanelVisible(bool visible);
    int ReadWebMapType();
    void WriteWebMapType(int mapType);
    // Section "WEB_MAP": tile templates, the address and search services; a missing
    // key keeps the default.
    TMapSettings ReadMapSettings();

    // Writes pending changes now; false when that failed.
    bool Flush();
    // Writes pending changes when the interval since the last write is over.
    bool FlushIfDue();
    bool HasPendingWrites() const { return FDirty; }
    // Files written so far by this store.
    int FileWriteCount() const { return FFileWriteCount; }

signals:
    // SaveOptionsToIniFile wrote a record: whoever works with the options
    // takes them up again.
    void applicationOptionsSaved();

private:
    struct TDiskState {
        bool Exists = false;
        qint64 Size = -1;
        QDateTime Modified;
        bool operator==(const TDiskState &) const = default;
    };

    TDiskState ReadDiskState() const;
    void Sync();
    // Raises EIniFileException when the file cannot be written.
    void Commit();
    bool WriteFile(QString *errorText);
    void ScheduleFlush();
    void ReadOptions(TApplicationOptions &options) const;
    void WriteOptions(const TApplicationOptions &options);
    TTrackFilter ReadTrackFilter() const;
    void WriteTrackFilter(const TTrackFilter &filter);

    QString FIniFileName;
    TProfileFile FIni;
    bool FExists = false;
    bool FDirty = false;
    bool FLoaded = false;
    TDiskState FDiskState;
    TClock FClock;
    qint64 FLastWrite = 0;
    bool FWritten = false;
    int FFileWriteCount = 0;
    QTimer FFlushTimer;
    TConnectionParamsEvent FOnConnectionParams;
    std::function<bool()> FGridPanelVisibleSource;
};

} // namespace zemlar
