#include "shell/ApplicationEx.h"

#include "shell/BuildInfo.h"
#include "shell/Errors.h"
#include "shell/ShellTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

namespace zemlar {

namespace {

struct SessionFacts {
    QDateTime date = QDateTime::currentDateTime();
    QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
};

const SessionFacts &Session()
{
    static const SessionFacts facts;
    return facts;
}

// Taken when the library is loaded, as the session facts are.
[[maybe_unused]] const SessionFacts &gSessionAtLoad = Session();

QString ProcessExeName(const QString &procDir)
{
    const QFileInfo exe(procDir + QStringLiteral("/exe"));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty()) {
        QString name = QFileInfo(target).fileName();
        name.remove(QStringLiteral(" (deleted)"));
        return name;
    }
    // The exe link can be unreadable (a process that changed its identity);
    // fall back to argv[0].
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
        if (!argv0.isEmpty())
            return QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    }
    return {};
}

// Real user id of a process; -1 when unknown.
qint64 ProcessUserId(const QString &procDir)
{
    QFile status(procDir + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:")) {
            bool ok = false;
            const qint64 uid = line.mid(4).simplified().split(' ').value(0).toLongLong(&ok);
            return ok ? uid : -1;
        }
    }
    return -1;
}

bool TracedByDebugger()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toInt() != 0;
    }
    return false;
}

QString UserLoginName()
{
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString StandardFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    return path.isEmpty() ? QString() : FolderPath(path);
}

} // namespace

QString FolderPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString full = QDir::cleanPath(QDir(path).absolutePath());
    if (!full.endsWith(QLatin1Char('/')))
        full += QLatin1Char('/');
    return full;
}

QDateTime SessionStartDate()
{
    return Session().date;
}

QString SessionGuid()
{
    return Session().guid;
}

int CountProcessesNamed(const QString &exeFileName)
{
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return -1;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return -1;
    const qint64 user = getuid();
    int count = 0;
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString procDir = proc.filePath(entry);
        if (ProcessUserId(procDir) == user &&
            ProcessExeName(procDir).compare(exeFileName, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

TApplicationExInfo GatherApplicationInfo()
{
    TApplicationExInfo info;
    const QString exePath = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    info.EXEFileName = QFileInfo(exePath).fileName();
    info.InstanceCount = CountProcessesNamed(info.EXEFileName);
    info.Version = BuildVersion();
    info.CompilerVersion = BuildCompilerVersion();
    info.BuildDate = BuildDateTime();
#ifdef NDEBUG
    info.IsDebugBuild = false;
#else
    info.IsDebugBuild = false; // the field is fixed False
#endif
    info.IsIDE = false;
    info.IsDebugger = TracedByDebugger();
    info.SessionDate = SessionStartDate();
    info.SessionGUID = SessionGuid();
    info.HostName = QSysInfo::machineHostName();
    info.UserName = UserLoginName();
    info.IsAdmin = geteuid() == 0;
    info.ExeDir = FolderPath(QFileInfo(exePath).absolutePath());
    info.WorkDir = FolderPath(QDir::currentPath());
    info.TempDir = FolderPath(QDir::tempPath());
    info.WinDir = QStringLiteral("/");
    info.WinSysDir = QStringLiteral("/usr/lib/");
    info.AppDataDir = StandardFolder(QStandardPaths::GenericDataLocation);
    info.CommonProgramsMenu = QStringLiteral("/usr/share/applications/");
    info.UserProgramsMenu = StandardFolder(QStandardPaths::ApplicationsLocation);
    info.UserDocumentsDir = StandardFolder(QStandardPaths::DocumentsLocation);
    return info;
}

void CheckApplicationInfo(const TApplicationExInfo &info)
{
    auto fail = [](const QString &message) { throw EApplicationExError(message); };
    if (info.InstanceCount <= 0)
        fail(texts::ErrInstanceCount);
    if (info.Version.isEmpty())
        fail(texts::ErrVersion);
    if (info.CompilerVersion.isEmpty())
        fail(texts::ErrCompilerVersion);
    if (!info.BuildDate.isValid() || info.BuildDate.date().year() < 1900)
        fail(texts::ErrBuildDate);
    if (!info.SessionDate.isValid() || info.SessionDate.date().year() < 1900)
        fail(texts::ErrSessionDate);
    if (info.SessionGUID.isEmpty())
        fail(texts::ErrSessionGUID);
    if (info.HostName.isEmpty())
        fail(texts::ErrHostName);
    if (info.UserName.isEmpty())
        fail(texts::ErrUserName);
    if (info.AppDataDir.isEmpty())
        fail(texts::ErrAppDataDir);
    if (info.CommonProgramsMenu.isEmpty())
        fail(texts::ErrCommonProgramsMenu);
    if (info.UserProgramsMenu.isEmpty())
        fail(texts::ErrUserProgramsMenu);
    if (info.UserDocumentsDir.isEmpty())
        fail(texts::ErrUserDocumentsDir);
}

TApplicationEx::~TApplicationEx()
{
    // Descendants call ShutdownFromDestructor(); by now their part is gone.
    FInited = false;
}

void TApplicationEx::ShutdownFromDestructor()
{
    Shutdown();
}

int TApplicationEx::GetInstanceCount()
{
    const QString exePath = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return CountProcessesNamed(QFileInfo(exePath).fileName());
}

bool TApplicationEx::Init(bool silent)
{
    Errors().clear();
    bool result = false;
    try {
        FInfo = CollectInfo();
        CheckApplicationInfo(FInfo);
        if (Title().isEmpty())
            throw EApplicationExError(texts::ErrTitle);
        DoInit();
        result = true;
    } catch (const std::exception &e) {
        result = false;
        LogError(DescribeException(e), false);
        if (!silent) {
            FInited = false;
            throw;
        }
    }
    FInited = result;
    return result;
}

void TApplicationEx::Shutdown()
{
    if (FInited) {
        try {
            DoShutdown();
        } catch (...) {
        }
    }
    FInited = false;
}

} // namespace zemlar
