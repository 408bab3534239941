#pragma once
// A stand-in server started by a test: waits for its "listening on
// 127.0.0.1:<port>" line on stdout.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

namespace zemlar::testkit {

// Starts the process as set up and reads its output into output until the
// listening line names the port; false when it did not come up within
// timeoutMs or ended before.
inline bool StartListening(QProcess &process, QString &output, quint16 &port, int timeoutMs = 10000)
{
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return false;
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        process.waitForReadyRead(100);
        output += QString::fromUtf8(process.readAllStandardOutput());
        const auto m = listening.match(output);
        if (m.hasMatch()) {
            port = quint16(m.captured(1).toUInt());
            return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

} // namespace zemlar::testkit
