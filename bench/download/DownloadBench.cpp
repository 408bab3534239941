// 200 day files over loopback FTP from vsftpd: files/s of DownloadFiles with
// 1, 2, 3 and 8 threads, and the per-file time of one thread against the
// curl command fetching the same files in one run.
//
// vsftpd runs from a config written into a temporary folder: 127.0.0.1 and
// a free port, anonymous logon into a temporary root, as the launching user
// (no root-only options). Every round runs each case once, so load from
// elsewhere falls on all of them alike; the best and the median of the
// rounds are printed. Exit 1 when a target is missed on the best figures:
// 3 threads >= 1.8 x one thread, per file <= 1.5 x curl's.
//
// The comparison: one thread in mode dcmReLogon and one curl run both log
// on once and fetch the 200 files one after another over one control
// connection, with SIZE and RETR of the path (no CWD) and a new data
// connection per file, from 127.0.0.1 (no name lookup), into the same
// temporary folder; curl reads no ~/.curlrc (-q) and no .netrc. curl runs
// in active mode (PORT): in passive mode the curl command (7.88) often
// waits a whole second before it opens the data connection, when the
// server's 229 reply comes within the same turn of its loop as the EPSV it
// sent; how often depends on scheduling, so its time for the same files
// varied from under a second to a minute. Its passive figures are printed
// too, as a measure of that wait, not as the reference.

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
#include <map>
#include <vector>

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
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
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

    const auto runOurs = [&](int threads, const QString &out) {
        const QStringList local = localNames(out);
        QElapsedTimer timer;
        timer.start();
        DownloadFiles(&remote, {}, &local, fdpFTP, {}, threads, {}, dcmReLogon, init);
        const double seconds = timer.nsecsElapsed() / 1e9;
        QDir(out).removeRecursively();
        return seconds;
    };
    const auto runCurl = [&](bool active, const QString &out) {
        QDir().mkpath(out);
        QStringList arguments{"-q", "-s", "-S", "--ftp-method", "nocwd", "--user", "anonymous:"};
        if (active)
            arguments << "--ftp-port" << "127.0.0.1";
        const QStringList local = localNames(out);
        for (int i = 0; i < FileCount; ++i)
            arguments << QString("ftp://127.0.0.1:%1/%2").arg(port).arg(remote[i]) << "-o" << local[i];
        QProcess curl;
        QElapsedTimer timer;
        timer.start();
        curl.start("curl", arguments);
        const bool ok = curl.waitForFinished(300000) && curl.exitCode() == 0;
        const double seconds = timer.nsecsElapsed() / 1e9;
        const bool complete = QDir(out).entryList(QDir::Files).size() == FileCount;
        QDir(out).removeRecursively();
        if (!ok || !complete) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return -1.0;
        }
        return seconds;
    };

    const int threadCases[] = {1, 2, 3, 8};
    std::map<int, std::vector<double>> ours;
    std::vector<double> curlActive, curlPassive;
    for (int r = 0; r < repeats; ++r) {
        for (int threads : threadCases)
            ours[threads].push_back(runOurs(threads, dir.filePath(QString("out-%1-%2").arg(threads).arg(r))));
        curlActive.push_back(runCurl(true, dir.filePath(QString("curl-active-%1").arg(r))));
        curlPassive.push_back(runCurl(false, dir.filePath(QString("curl-passive-%1").arg(r))));
        if (curlActive.back() < 0 || curlPassive.back() < 0)
            return 2;
    }

    const auto best = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("%d files of %d bytes over loopback FTP (vsftpd), %d rounds; time for all files, best / median\n",
                FileCount, FileSize, repeats);
    for (int threads : threadCases) {
        const auto &v = ours[threads];
        std::printf("  DownloadFiles, %d thread(s), passive: %7.3f s / %7.3f s  (%6.1f files/s best)\n", threads,
                    best(v), Median(v), FileCount / best(v));
    }
    std::printf("  curl, one run, active (PORT):       %7.3f s / %7.3f s  (%6.1f files/s best)\n", best(curlActive),
                Median(curlActive), FileCount / best(curlActive));
    std::printf("  curl, one run, passive (EPSV):      %7.3f s / %7.3f s  (not the reference, see above)\n",
                best(curlPassive), Median(curlPassive));
    const double speedup = best(ours[1]) / best(ours[3]);
    const double cost = best(ours[1]) / best(curlActive);
    std::printf("3 threads / 1 thread: %.2fx best, %.2fx median (target >= 1.8)\n", speedup,
                Median(ours[1]) / Median(ours[3]));
    std::printf("per file, 1 thread: %.3f ms, curl: %.3f ms: %.2fx best, %.2fx median (target <= 1.5)\n",
                best(ours[1]) / FileCount * 1000, best(curlActive) / FileCount * 1000, cost,
                Median(ours[1]) / Median(curlActive));
    vsftpd.kill();
    vsftpd.waitForFinished(5000);
    return speedup >= 1.8 && cost <= 1.5 ? 0 : 1;
}
