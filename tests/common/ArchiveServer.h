#pragma once
// The stand-in archive (tools/zemlar-archive/zemlar_archive.py, an FTP
// server) started for a test on a free loopback port over a folder of its
// own, and day files written into that folder. The server names every
// transfer it finished ("sent <name>") or broke off ("cut <name>"), and
// with --stall-after each one it let hang ("stalled <name>").

#include "common/ListeningProcess.h"
#include "history/HistoryFiles.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zemlar::testkit {

inline const QString ArchiveScript = QStringLiteral(ZEMLAR_SOURCE_DIR "/tools/zemlar-archive/zemlar_archive.py");

// Records of one day: `records` points `stepSeconds` apart from 08:00,
// with 12-byte status blocks. `noise` fills the status with random bytes
// (a file that packs badly).
inline std::vector<TDataFileRecord> FixtureDay(const QDate &date, int records, int stepSeconds = 2,
                                               bool noise = false)
{
    std::vector<TDataFileRecord> out;
    QRandomGenerator rng(quint32(date.toJulianDay()));
    const double day = double(QDate(1899, 12, 30).daysTo(date));
    for (int i = 0; i < records; ++i) {
        TDataFileRecord r;
        r.DT = day + (8 * 3600.0 + i * stepSeconds) / 86400;
        r.LatitudeMinutes = 55.75L * 60 + i * 0.001L;
        r.LongitudeMinutes = 37.62L * 60 + i * 0.0015L;
        r.Status = QByteArray(12, '\0');
        r.Status[4] = char(8);
        if (noise)
            for (auto &c : r.Status)
                c = char(rng.bounded(256));
        out.push_back(r);
    }
    return out;
}

class ArchiveServer {
public:
    ~ArchiveServer() { Stop(); }

    QString Root() const { return FRoot.path(); }
    quint16 Port() const { return FPort; }

    // ROOT/<object>/<yyyymmdd>.dat; returns its path.
    QString AddDayFile(int object, const QDate &date, int records, bool noise = false)
    {
        const QString folder = FRoot.filePath(QString::number(object));
        QDir().mkpath(folder);
        const QString path = folder + "/" + date.toString("yyyyMMdd") + ".dat";
        WriteDataFile(path, FixtureDay(date, records, 2, noise));
        return path;
    }

    // ROOT/<object>/<name> with these bytes (photos); returns its path.
    QString AddFile(int object, const QString &name, const QByteArray &data)
    {
        const QString folder = FRoot.filePath(QString::number(object));
        QDir().mkpath(folder);
        QFile file(folder + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return {};
        return file.fileName();
    }

    // Starts the server with these extra arguments; false when it did not
    // come up within 10 s.
    bool Start(const QStringList &arguments = {})
    {
        Stop();
        FOutput.clear();
        FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        FProcess.setArguments(QStringList{ArchiveScript, "--root", Root(), "--port", "0"} + arguments);
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        return StartListening(FProcess, FOutput, FPort);
    }

    void Stop()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    // Names of the transfers the server finished so far ("sent"), or broke
    // off ("cut"), after waiting up to waitMs for at least `atLeast` of them.
    QStringList Transfers(const QString &kind = QStringLiteral("sent"), int atLeast = 0, int waitMs = 3000)
    {
        QElapsedTimer timer;
        timer.start();
        QStringList names;
        for (;;) {
            FProcess.waitForReadyRead(20);
            FOutput += QString::fromUtf8(FProcess.readAllStandardOutput());
            names.clear();
            for (const QString &line : FOutput.split('\n'))
                if (line.startsWith(kind + ' '))
                    names << line.mid(kind.size() + 1).trimmed();
            if (names.size() >= atLeast || timer.elapsed() > waitMs)
                return names;
            QCoreApplication::processEvents();
        }
    }
    // The finished transfers after a short wait for late reports.
    QStringList Sent()
    {
        Transfers(QStringLiteral("sent"), 1 << 30, 150);
        return Transfers();
    }

private:
    QTemporaryDir FRoot;
    QProcess FProcess;
    QString FOutput;
    quint16 FPort = 0;
};

} // namespace zemlar::testkit
