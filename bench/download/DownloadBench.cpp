// 200 day files over loopback FTP from vsftpd: files/s of DownloadFiles with
// 1, 2, 3 and 8 threads, and the per-file time against the curl command
// fetching the same files in one run (one connection).
//
// vsftpd runs from a config written into a temporary folder: 127.0.0.1 and
// a free port, anonymous logon into a temporary root, as the launching user
// (no root-only options). Prints the figures; exit 1 when a target is
// missed: 3 threads >= 1.8 x one thread, per file <= 1.5 x curl's.

#include "download/FileDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace zemlar;

namespace {

constexpr int FileCount = 200;
constexpr int FileSize = 40 * 1024; // about a packed day

quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool WaitForPort(quint16 port)
{
    for (int i = 0; i < 100; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(50);
    }
    return false;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    QDir().mkpath(root + "/145");
    QStringList remote;
    QRandomGenerator rng(145);
    for (int i = 0; i < FileCount; ++i) {
        QByteArray data(FileSize, Qt::Uninitialized);
        for (auto &c : data)
            c = char(rng.bounded(256));
        const QString name = QString("145/%1.dat").arg(20120000 + i);
        QFile file(root + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return 2;
        remote << name;
    }

    const quint16 port = FreePort();
    const QString config = dir.filePath("vsftpd.conf");
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        const quint16 pasv = FreePort();
        file.write(QString("listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                           "run_as_launching_user=YES\nanonymous_enable=YES\nanon_root=%2\nno_anon_password=YES\n"
                           "local_enable=NO\nwrite_enable=NO\nseccomp_sandbox=NO\npasv_enable=YES\n"
                           "pasv_address=127.0.0.1\npasv_min_port=%3\npasv_max_port=%4\nxferlog_enable=NO\n"
                           "max_clients=64\nmax_per_ip=64\nsecure_chroot_dir=%5\n")
                       .arg(port)
                       .arg(root)
                       .arg(pasv)
                       .arg(std::min(65000, pasv + 600))
                       .arg(dir.path())
                       .toUtf8());
    }
    QProcess vsftpd;
    vsftpd.start("/usr/sbin/vsftpd", {config});
    if (!vsftpd.waitForStarted(5000) || !WaitForPort(port)) {
        std::fprintf(stderr, "vsftpd did not start: %s\n", vsftpd.readAllStandardError().constData());
        return 2;
    }

    const auto init = [port](const QString &, const QVariant &, TFileDownloadProtocol,
                             TFileDownloadClientSettings &client) {
        client.Host = "127.0.0.1";
        client.Port = port;
        client.Login = "anonymous";
        client.Password = "";
    };
    const auto localNames = [&](const QString &folder) {
        QStringList local;
        for (const QString &name : remote)
            local << folder + "/" + QString(name).replace('/', '_');
        return local;
    };

    std::printf("%d files of %d bytes over loopback FTP (vsftpd), median of %d runs\n", FileCount, FileSize, repeats);
    double perSecond1 = 0, perSecond3 = 0, perFile1 = 0;
    for (int threads : {1, 2, 3, 8}) {
        std::vector<double> seconds;
        for (int r = 0; r < repeats; ++r) {
            const QString out = dir.filePath(QString("out-%1-%2").arg(threads).arg(r));
            const QStringList local = localNames(out);
            QElapsedTimer timer;
            timer.start();
            DownloadFiles(&remote, {}, &local, fdpFTP, {}, threads, {}, dcmReLogon, init);
            seconds.push_back(timer.nsecsElapsed() / 1e9);
            QDir(out).removeRecursively();
        }
        const double s = Median(seconds);
        std::printf("  DownloadFiles, %d thread(s): %7.1f files/s (%.3f s)\n", threads, FileCount / s, s);
        if (threads == 1) {
            perSecond1 = FileCount / s;
            perFile1 = s / FileCount;
        }
        if (threads == 3)
            perSecond3 = FileCount / s;
    }

    std::vector<double> curlSeconds;
    for (int r = 0; r < repeats; ++r) {
        const QString out = dir.filePath(QString("curl-%1").arg(r));
        QDir().mkpath(out);
        // The same FTP commands as the downloader: RETR of the path, no CWD.
        QStringList arguments{"-s", "--ftp-method", "nocwd", "--user", "anonymous:"};
        const QStringList local = localNames(out);
        for (int i = 0; i < FileCount; ++i)
            arguments << QString("ftp://127.0.0.1:%1/%2").arg(port).arg(remote[i]) << "-o" << local[i];
        QProcess curl;
        QElapsedTimer timer;
        timer.start();
        curl.start("curl", arguments);
        curl.waitForFinished(120000);
        curlSeconds.push_back(timer.nsecsElapsed() / 1e9);
        QDir(out).removeRecursively();
    }
    const double curlPerFile = Median(curlSeconds) / FileCount;
    std::printf("  curl, one run:              %7.1f files/s (%.3f s)\n", 1 / curlPerFile, Median(curlSeconds));
    const double speedup = perSecond3 / perSecond1;
    const double cost = perFile1 / curlPerFile;
    std::printf("3 threads / 1 thread: %.2fx (target >= 1.8)\n", speedup);
    std::printf("per file, 1 thread: %.3f ms, curl: %.3f ms: %.2fx (target <= 1.5)\n", perFile1 * 1000,
                curlPerFile * 1000, cost);
    vsftpd.kill();
    vsftpd.waitForFinished(5000);
    return speedup >= 1.8 && cost <= 1.5 ? 0 : 1;
}
