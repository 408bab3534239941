#pragma once
// The records through which the program reads and writes the rows of the
// local database, one per settings table. Each reads itself from a row and
// writes itself into one (the same-named columns, flags as 1 and 0; the row
// must have the columns) and gets its defaults from the schema.

#include "core/GeoTypes.h"
#include "download/FileDownloadTypes.h"
#include "store/DatabaseMeta.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace zemlar {

enum TZemlarExpertProxyType { ptHTTP, ptSOCKS4, ptSOCKS4a, ptSOCKS5, ptFW };

// The current local time as a date-time value: creation and edit times.
TDateTime DatabaseNow();

struct TZemlarExpertSystemParams {
    // Stored: the columns of TSystem.
    bool IsDemoMode = true;
    int DefServerID = 0;
    int DefServerZemlarProxyID = 0;
    int DefServerDataProxyID = 0;
    bool UpdateOnStart = false;
    bool UpdateProxyEnabled = false;
    int UpdateProxyID = 0;
    QString UpdateHTTPBaseURL;
    int UpdateHTTPTimeout = 0;
    bool UpdateHTTPKeepAliveEnabled = true;
    int UpdateHTTPKeepAliveTimeout = 0;
    QString UpdateHTTPUserAgent;
    bool DownloadConfirmRetry = true;
    int DownloadAutoConfirmTimeout = 0;
    bool WebBrowserProxyAutoLogon = false;
    QString WebBrowserProxyLogin;
    QString WebBrowserProxyPassword;
    QString WebBrowserWebMapStartPoint;
    int WebBrowserWebMapStartZoom = 0;
    bool WebBrowserDialogsOff = false;
    bool WebBrowserSilentMode = false;
    bool ConfirmSaveChanges = true;
    bool ConfirmDeleteProxy = true;
    bool ConfirmDeleteServer = true;
    bool ConfirmDeleteFilter = true;
    bool ConfirmDeleteObject = true;
    bool ConfirmDeleteGroup = true;
    bool AutosaveObjectFiltering = false;
    bool SupportStopOnStart = false;

    // In memory only. The monitoring window hands its connection options
    // over into ServerHost, ServerPort, ServerPortFTP, Login and Password.
    QString ServerHost;
    int ServerPort = 0;
    int ServerPortFTP = 0;
    int ServerPortHTTP = 0;
    QString Login;
    QString Password;
    int FTPTimeout = 0;
    int HTTPTimeout = 0;
    bool HTTPKeepAliveEnabled = true;
    int HTTPKeepAliveTimeout = 0;
    QString HTTPUserAgent;
    bool HTTPProxyEnabled = false;
    QString HTTPProxyHost;
    int HTTPProxyPort = 0;
    QString HTTPProxyLogin;
    QString HTTPProxyPassword;
    int DataFilesLoadThreadCount = 0;

    // Every field 0, false or empty, except the demo mode, the two
    // keep-alive flags, the retry question and the six confirmations.
    void Zero();
    void Defaults();
    void ReadFromRow(const TDBRow &row);
    void WriteToRow(TDBRow &row) const;

    friend bool operator==(const TZemlarExpertSystemParams &, const TZemlarExpertSystemParams &) = default;
};

struct TZemlarExpertProxy {
    int ProxyID = 0;
    QString Name;
    QString ShortName;
    QString Comment;
    bool Enabled = false;
    TDateTime DTCreate = 0;
    TDateTime DTEdit = 0;
    TZemlarExpertProxyType ProxyType = ptHTTP;
    QString ProxyHost;
    int ProxyPort = 0;
    QString ProxyLogin;
    QString ProxyPassword;
    int ProxyTimeout = 0;
    int ProxyMode = 0;

    void Defaults(int id);
    void ReadFromRow(const TDBRow &row);
    void WriteToRow(TDBRow &row) const;
    static QStringList FillWhenNullColumns();

    friend bool operator==(const TZemlarExpertProxy &, const TZemlarExpertProxy &) = default;
};

struct TZemlarExpertServer {
    quint8 ServerID = 0;
    QString ServerGUID;
    QString Name;
    QString ShortName;
    QString Comment;
    bool Enabled = false;
    TDateTime DTCreate = 0;
    TDateTime DTEdit = 0;
    QString ZemlarHost;
    int ZemlarPortClient = 0;
    int ZemlarPortExpert = 0;
    QString ZemlarLogin;
    QString ZemlarPassword;
    int ZemlarTimeout = 0;
    bool ZemlarProxyEnabled = false;
    int ZemlarProxyID = 0;
    TFileDownloadProtocol DataProtocolType = fdpFTP;
    int DataFTPPort = 0;
    int DataFTPTimeout = 0;
    bool DataFTPPassiveModeEnabled = false;
    QString DataHTTPBaseURL;
    int DataHTTPTimeout = 0;
    bool DataHTTPKeepAliveEnabled = false;
    int DataHTTPKeepAliveTimeout = 0;
    QString DataHTTPUserAgent;
    bool DataProxyEnabled = false;
    int DataProxyID = 0;
    int DataThreadCount = 0;
    TFileDownloadConnectionMode DataConnectionMode = dcmReLogon;

    void Defaults(quint8 id);
    void ReadFromRow(const TDBRow &row);
    void WriteToRow(TDBRow &row) const;
    static QStringList FillWhenNullColumns();

    friend bool operator==(const TZemlarExpertServer &, const TZemlarExpertServer &) = default;
};

struct TZemlarExpertObjectFilter {
    int FilterID = 0;
    QString Name;
    QString ShortName;
    QString Comment;
    bool Enabled = true;
    TDateTime DTCreate = 0;
    TDateTime DTEdit = 0;
    int BetweenPointMaxSeconds = 0;
    int StageDurationMinSeconds = 0;
    double MinMoveSpeed = 0;
    double MaxSpeed = 0;
    bool IsStopEngineOff = false;
    bool IsStopByBoardVoltage = false;
    double MinBoardVoltage = 0;
    int MaxSmoothAzimuthDelta = 0;
    int MaxSmoothRadius = 0;
    int MaxPointFromPointDistance = 0;

    // exists: the row is there already; its creation and edit times stay.
    void Defaults(int id, bool exists = false);
    void ReadFromRow(const TDBRow &row);
    void WriteToRow(TDBRow &row) const;
    static QStringList FillWhenNullColumns();

    // The comma text of the ten parameter values, numbers with "." and
    // flags as 1 and 0.
    QString ParamsText() const;
    // MD5 of ParamsText as upper-case hexadecimal: equal for equal parameters.
    QString ParamsHash() const;
    // The 17 values, identity and times included, as comma text.
    QString ToText() const;
    // From an empty filter; a value that does not convert keeps its empty
    // value. Any count other than 17 raises EZemlarExpertObjectFilterError.
    static TZemlarExpertObjectFilter FromText(const QString &text);

    friend bool operator==(const TZemlarExpertObjectFilter &, const TZemlarExpertObjectFilter &) = default;
};

struct TZemlarExpertObjectHandle {
    int ObjectID = 0;
    quint8 ServerID = 0;
    int ObjectNumber = 0;

    bool IsValid() const { return ObjectID >= 0 && ObjectNumber >= 0 && ObjectNumber <= 100000; }
    // "%.3u-%.6u": server, object number (001-000145).
    QString ToText() const;
    // Two numbers joined by "-": server and object number; the id stays 0.
    // Anything else raises EZemlarExpertError "Формат описателя объекта
    // некорректен.".
    static TZemlarExpertObjectHandle FromText(const QString &text);

    friend bool operator==(const TZemlarExpertObjectHandle &, const TZemlarExpertObjectHandle &) = default;
};
using TZemlarExpertObjectHandles = QList<TZemlarExpertObjectHandle>;
// The objects of a report or a load.
using TZemlarExpertObjectHandleArray = TZemlarExpertObjectHandles;

// The comma text of the handles' text forms, and back.
QString HandlesToText(const TZemlarExpertObjectHandles &handles);
TZemlarExpertObjectHandles HandlesFromText(const QString &text);
// Handles sort by their texts.
void SortHandles(TZemlarExpertObjectHandles &handles);

struct TZemlarExpertObject {
    TZemlarExpertObjectHandle Handle;
    QString Name;
    QString ShortName;
    QString Comment;
    bool Enabled = false;
    TDateTime DTCreate = 0;
    TDateTime DTEdit = 0;
    int ObjGroupID = 0;
    int ObjFilterID = 0;
    int ObjType = 0;
    int ObjCameraCount = 0;
    int ObjRelayCount = 0;
    bool ObjSensorsEnabled = false;
    bool ObjSecurityEnabled = false;
    int ObjTimeZoneDelta = 0;
    int ObjMarkerIcon = 0;
    int ObjMarkerLabel = 0;

    // The handle's id becomes id; its server and number those of a new
    // object (0, 0).
    void Defaults(int id, bool exists = false);
    void ReadFromRow(const TDBRow &row);
    void WriteToRow(TDBRow &row) const;
    static QStringList FillWhenNullColumns();

    friend bool operator==(const TZemlarExpertObject &, const TZemlarExpertObject &) = default;
};

struct TZemlarExpertGroup {
    int GroupID = 0;
    QString Name;
    QString ShortName;
    QString Comment;
    bool Enabled = false;
    TDateTime DTCreate = 0;
    TDateTime DTEdit = 0;
    int ParentID = 0;
    int IconID = 0;

    void Defaults(int id, bool exists = false);
    void ReadFromRow(const TDBRow &row);
    void WriteToRow(TDBRow &row) const;
    static QStringList FillWhenNullColumns();

    friend bool operator==(const TZemlarExpertGroup &, const TZemlarExpertGroup &) = default;
};

} // namespace zemlar
