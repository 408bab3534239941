#pragma once
// Runs zemlar-cli as a script does and keeps its exit code and output.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zemlar::testkit {

inline const QString CliProgram = QStringLiteral(ZEMLAR_BINARY_DIR "/bin/zemlar-cli");

struct TCliRun {
    int Code = -1; // -1: did not finish within a minute; -2: did not exit normally
    QString Out;
    QString Err;
};

inline TCliRun RunCli(const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(CliProgram, arguments);
    TCliRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.Err = QStringLiteral("did not finish");
        return run;
    }
    run.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace zemlar::testkit
