#pragma once
// tests/download/http_standin.py started for a test over a folder of its own.

#include "common/ListeningProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zemlar::testkit {

class HttpStandin {
public:
    ~HttpStandin()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    QString Root() const { return FRoot.path(); }
    quint16 Port() const { return FPort; }

    bool Start(const QStringList &arguments = {})
    {
        FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        FProcess.setArguments(QStringList{QStringLiteral(ZEMLAR_SOURCE_DIR "/tests/download/http_standin.py"),
                                          "--root", Root()} +
                              arguments);
        return StartListening(FProcess, FOutput, FPort);
    }

    // The request lines so far ("<status> <target> <auth>").
    QStringList Requests()
    {
        FProcess.waitForReadyRead(200);
        FOutput += QString::fromUtf8(FProcess.readAllStandardOutput());
        QStringList lines = FOutput.split('\n', Qt::SkipEmptyParts);
        lines.removeFirst();
        return lines;
    }

private:
    QTemporaryDir FRoot;
    QProcess FProcess;
    QString FOutput;
    quint16 FPort = 0;
};

} // namespace zemlar::testkit
