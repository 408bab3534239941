#pragma once
// The application object: facts about the run, start-up and shutdown frame.

#include "shell/ObjectEx.h"

#include <QDateTime>
#include <QString>

namespace zemlar {

struct TApplicationExInfo {
    int InstanceCount = 0;
    QString Version;
    QString CompilerVersion;
    QDateTime BuildDate;
    bool IsDebugBuild = false;
    bool IsIDE = false;
    bool IsDebugger = false;
    QDateTime SessionDate;
    QString SessionGUID;
    QString HostName;
    QString UserName;
    bool IsAdmin = false;
    QString ExeDir;
    QString WorkDir;
    QString TempDir;
    QString WinDir;
    QString WinSysDir;
    QString AppDataDir;
    QString EXEFileName;
    QString CommonProgramsMenu;
    QString UserProgramsMenu;
    QString UserDocumentsDir;
};

// Raises EApplicationExError with the message of the first field, in field
// order, that could not be obtained.
void CheckApplicationInfo(const TApplicationExInfo &info);

// Gathers the facts of this process from the system.
TApplicationExInfo GatherApplicationInfo();

// Number of running processes of this user (real user id) whose executable
// name equals this one's, compared case-insensitively; -1 if the process
// table cannot be read.
int CountProcessesNamed(const QString &exeFileName);

// Session date and identifier, taken once per process.
QDateTime SessionStartDate();
QString SessionGuid();

// A folder in the form every folder value of the info has: absolute, ending in "/".
QString FolderPath(const QString &path);

class TApplicationEx : public TObjectEx {
public:
    TApplicationEx() = default;
    ~TApplicationEx() override;

    bool Init(bool silent);
    virtual void Shutdown();

    virtual QString Company() const = 0;
    virtual QString Title() const = 0;

    bool Inited() const { return FInited; }
    const TApplicationExInfo &Info() const { return FInfo; }

    static int GetInstanceCount();

protected:
    virtual void DoInit() {}
    virtual void DoShutdown() {}
    // Source of the run's facts; descendants and tests may replace it.
    virtual TApplicationExInfo CollectInfo() const { return GatherApplicationInfo(); }
    // Destructors of descendants call this so their DoShutdown still runs.
    void ShutdownFromDestructor();

private:
    bool FInited = false;
    TApplicationExInfo FInfo;
};

} // namespace zemlar
