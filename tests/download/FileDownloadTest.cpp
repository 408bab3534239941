// The generic downloaders against the stand-in archive (FTP) and a small
// HTTP server and proxy, all on 127.0.0.1.

#include "common/FileTree.h"
#include "download/FileDownload.h"
#include "download/FileDownloadTexts.h"

#include "common/ArchiveServer.h"
#include "download/HttpStandin.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <set>

using namespace zemlar;
using testkit::ArchiveServer;
using testkit::FilesUnder;
using testkit::HttpStandin;

namespace {

// Class name and message of a caught EException; both are empty when the call returned normally.
struct TRaised {
    QString ClassName;
    QString Message;
};

// Catches only EException, so any other exception still escapes and fails the test.
template <class F>
TRaised Raised(F &&f)
{
    try {
        f();
    } catch (const EException &e) {
        return {QString::fromLatin1(e.ClassName()), e.Message()};
    }
    return {};
}


// Fixture for FTP runs: the archive, a temporary folder for the local files, and the two parallel
// file lists passed to DownloadFiles.
class FtpDownloadTest : public ::testing::Test {
protected:
    // Day files of objects 145 and 146 in the archive, `days` each.
    void AddDays(int days, int records = 50)
    {
        for (int object : {145, 146})
            for (int d = 0; d < days; ++d) {
                const QDate day = QDate(2012, 3, 1).addDays(d);
                // The server and local lists grow in step, with object 145's days first and then
                // 146's. AddDays(6) gives 12 pairs, such as 145\20120301.dat with
                // Dir/145/20120301.dat.
                Archive.AddDayFile(object, day, records);
                Remote << QString("%1\\%2.dat").arg(object).arg(day.toString("yyyyMMdd"));
                Local << Dir.filePath(QString("%1/%2.dat").arg(object).arg(day.toString("yyyyMMdd")));
            }
    }

    TFileDownloadInitEvent Init(const QString &password = "kvarnoplit")
    {
        // The password is captured by value because the returned callback outlives this call. The
        // callback ignores its first three arguments and writes the same host, port, account and
        // timeouts whenever it is called.
        return [this, password](const QString &, const QVariant &, TFileDownloadProtocol,
                                TFileDownloadClientSettings &client) {
            client.Host = "127.0.0.1";
            client.Port = Archive.Port();
            client.Login = "kvarnoplit";
            client.Password = password;
            client.ConnectTimeoutMs = client.ReadTimeoutMs = 10000;
        };
    }

    void Run(int threads, TFileDownloadConnectionMode mode, const TFileDownloadEvents &events = {})
    {
        // The sizes and the fifth argument stay empty; only the thread count, events and
        // connection mode vary.
        DownloadFiles(&Remote, {}, &Local, fdpFTP, {}, threads, events, mode, Init());
    }

    ArchiveServer Archive;
    QTemporaryDir Dir;
    QStringList Remote, Local;
};

} // namespace

TEST(FileDownload, RefusesBadArguments)
{
    // Each case breaks exactly one argument, so the text shows which check refused it.
    const QStringList one{"a"}, two{"a", "b"};
    const auto init = [](const QString &, const QVariant &, TFileDownloadProtocol, TFileDownloadClientSettings &) {};
    const struct {
        const QStringList *Server, *Local;
        bool WithInit;
        QString Text;
    } cases[] = {
        {nullptr, &one, true, texts::FdServerListBad},
        {&one, nullptr, true, texts::FdLocalListBad},
        {&one, &two, true, texts::FdListCountsDiffer},
        {&one, &one, false, texts::FdNoInit},
    };
    for (const auto &c : cases) {
        const TRaised raised = Raised([&] {
            DownloadFiles(c.Server, {}, c.Local, fdpFTP, {}, 1, {}, dcmReLogon,
                          c.WithInit ? TFileDownloadInitEvent(init) : TFileDownloadInitEvent());
        });
        EXPECT_EQ(raised.ClassName, "EFileDownloadError");
        EXPECT_EQ(raised.Message, c.Text);
    }
}

// Three threads over two files: one finds the queue empty; both arrive
// (packed, as the server sends them) and every event names its thread.
TEST_F(FtpDownloadTest, MoreThreadsThanFiles)
{
    Archive.AddDayFile(145, QDate(2012, 3, 6), 50);
    Archive.AddDayFile(145, QDate(2012, 3, 7), 60);
    ASSERT_TRUE(Archive.Start());
    Remote = {"145\\20120306.dat", "145\\20120307.dat"};
    Local = {Dir.filePath("a/1.dat"), Dir.filePath("a/2.dat")};
    // File events come from worker threads, so the shared list is guarded by a mutex.
    std::mutex mutex;
    std::vector<std::pair<QString, TFileDownloadFileInfo>> events;
    TFileDownloadEvents on;
    on.OnDownloadFile = [&](const QString &id, const TFileDownloadFileInfo &info, bool &) {
        std::lock_guard lock(mutex);
        events.emplace_back(id, info);
    };
    Run(3, dcmReLogon, on);
    // Both files arrive under the local names given, not the server names.
    EXPECT_EQ(FilesUnder(Dir.path()), QStringList({"a/1.dat", "a/2.dat"}));
    QStringList sent = Archive.Sent();
    sent.sort();
    // The server sends each file once, even though three threads ran.
    EXPECT_EQ(sent, QStringList({"145\\20120306.dat", "145\\20120307.dat"}));
    // Four events for two files, and each event names its thread by a positive number.
    ASSERT_EQ(events.size(), 4u);
    for (const auto &[id, info] : events)
        EXPECT_GT(id.toInt(), 0);
}

// The logons the server sees: one per thread, one per file when every file
// gets a new connection; a thread count of 0 runs one thread, more than 8
// run 8.
TEST_F(FtpDownloadTest, LogonsFollowTheConnectionMode)
{
    // 6 days for 2 objects gives 12 files in every case.
    AddDays(6); // 12 files
    ASSERT_TRUE(Archive.Start());
    const struct {
        int Threads;
        TFileDownloadConnectionMode Mode;
        int Logons;
    } cases[] = {
        {3, dcmForceReconnect, 12}, {3, dcmReLogon, 3}, {0, dcmReLogon, 1}, {20, dcmReLogon, 8}, {2, dcmKeepLogon, 2},
    };
    // The archive counts logons over all runs, so each case subtracts the total seen before it.
    int before = 0;
    for (const auto &c : cases) {
        // Each case starts from an empty folder, so the 12 files counted are its own.
        QDir(Dir.path()).removeRecursively();
        Run(c.Threads, c.Mode);
        EXPECT_EQ(FilesUnder(Dir.path()).size(), 12) << c.Threads << " " << c.Mode;
        const int logons = int(Archive.Transfers("login", before + c.Logons).size());
        EXPECT_EQ(logons - before, c.Logons) << c.Threads << " " << c.Mode;
        before = logons;
    }
}

TEST_F(FtpDownloadTest, WrongPasswordNamesTheServersReply)
{
    AddDays(1);
    ASSERT_TRUE(Archive.Start());
    const TRaised raised = Raised([&] { DownloadFiles(&Remote, {}, &Local, fdpFTP, {}, 2, {}, dcmReLogon, Init("nope-secret")); });
    EXPECT_EQ(raised.ClassName, "EFileDownloadError");
    // The message quotes the server's 530 reply but contains neither the password nor the login.
    EXPECT_TRUE(raised.Message.startsWith("Ошибка авторизации на сервере (\"530 ")) << raised.Message.toStdString();
    EXPECT_TRUE(raised.Message.endsWith("\").")) << raised.Message.toStdString();
    EXPECT_FALSE(raised.Message.contains("nope-secret"));
    EXPECT_FALSE(raised.Message.contains("kvarnoplit"));
    // A refused logon leaves no file behind.
    EXPECT_EQ(FilesUnder(Dir.path()), QStringList());
}

// The first error stops the run; it names both files and comes once more as
// a dfsError file event on the calling thread. Files already fetched stay,
// the failed one leaves nothing.
TEST_F(FtpDownloadTest, MissingFileStopsTheRunWithBothNames)
{
    AddDays(1);
    ASSERT_TRUE(Archive.Start());
    // Remote becomes 145\20120301.dat, the missing 145\20120309.dat, then 146\20120301.dat. With
    // one thread the first arrives, the second fails, and the third is not left on disk.
    Remote.insert(1, "145\\20120309.dat");
    Local.insert(1, Dir.filePath("145/20120309.dat"));
    std::vector<TFileDownloadFileInfo> errors;
    TFileDownloadEvents on;
    on.OnDownloadFile = [&](const QString &, const TFileDownloadFileInfo &info, bool &) {
        // Only error-state events are collected; other file events are ignored.
        if (info.FileState == dfsError)
            errors.push_back(info);
    };
    const TRaised raised = Raised([&] { Run(1, dcmReLogon, on); });
    EXPECT_EQ(raised.ClassName, "EFileDownloadError");
    EXPECT_TRUE(raised.Message.startsWith("Ошибка операции протокола загрузки (\"550 ")) << raised.Message.toStdString();
    // The server's 550 reply is followed by the server and local names of the failed file.
    EXPECT_TRUE(raised.Message.endsWith("\").\r\nФайл (на сервере): 145\\20120309.dat\r\nФайл (локальный): " +
                                        Dir.filePath("145/20120309.dat")))
        << raised.Message.toStdString();
    ASSERT_EQ(errors.size(), 1u);
    // The error event carries the same text as the exception.
    EXPECT_EQ(errors[0].FileError, raised.Message);
    EXPECT_EQ(FilesUnder(Dir.path()), QStringList({"145/20120301.dat"}));
}

// A cancel answer of the wait event aborts every transfer at once: no
// waiting for the slow server, no partial or ".part" file.
TEST_F(FtpDownloadTest, CancelStopsEveryThreadAtOnce)
{
    for (int i = 0; i < 3; ++i)
        Archive.AddDayFile(145, QDate(2012, 3, 1 + i), 8000, true);
    ASSERT_TRUE(Archive.Start({"--rate", "20000"}));
    Remote = {"145\\20120301.dat", "145\\20120302.dat", "145\\20120303.dat"};
    Local = {Dir.filePath("1.dat"), Dir.filePath("2.dat"), Dir.filePath("3.dat")};
    std::atomic<qint64> received = 0;
    QElapsedTimer sinceCancel;
    TFileDownloadEvents on;
    on.OnStatus = [&](const QString &, TFileDownloadStatusReason, const QString &value, bool &) {
        // Every status value is added regardless of its reason, so the threshold counts all
        // reported traffic.
        received += value.toLongLong();
    };
    // The wait event is asked repeatedly. Once more than 30000 is counted, every answer is cancel,
    // and the timer starts on the first one.
    on.OnThreadWait = [&](bool &cancel) {
        cancel = received > 30000;
        if (cancel && !sinceCancel.isValid())
            sinceCancel.start();
    };
    const TRaised raised = Raised([&] { Run(3, dcmReLogon, on); });
    EXPECT_EQ(raised.ClassName, "EZemlarExpertUserCancelError");
    EXPECT_EQ(raised.Message, "Процесс прерван пользователем.");
    // Prints how long the run took to return after the first cancel answer.
    std::cout << "cancel to return: " << sinceCancel.elapsed() << " ms" << std::endl;
    EXPECT_EQ(FilesUnder(Dir.path()), QStringList());
    // A thread still logging on when the cancel came has nothing to cut.
    EXPECT_GE(Archive.Transfers("cut", 3).size(), 1);
    // No transfer is recorded as fully sent.
    EXPECT_EQ(Archive.Transfers("sent", 0, 0), QStringList());
}

// A cancel answer of a status event (a worker thread) ends the run too.
TEST_F(FtpDownloadTest, CancelFromAWorkerEvent)
{
    Archive.AddDayFile(145, QDate(2012, 3, 1), 8000, true);
    ASSERT_TRUE(Archive.Start({"--rate", "20000"}));
    Remote = {"145\\20120301.dat"};
    Local = {Dir.filePath("1.dat")};
    TFileDownloadEvents on;
    // The first progress event answers cancel from the worker thread.
    on.OnProgress = [&](const QString &, bool &cancel) { cancel = true; };
    EXPECT_EQ(Raised([&] { Run(1, dcmForceReconnect, on); }).ClassName, "EZemlarExpertUserCancelError");
    EXPECT_EQ(FilesUnder(Dir.path()), QStringList());
}

// ---------------------------------------------------------------------------
// HTTP

namespace {

// A non-zero proxy port turns on the proxy with login "proxyuser" and the given password; with 0
// the client goes straight to the host.
TFileDownloadInitEvent HttpInit(quint16 port, quint16 proxyPort = 0, QString proxyPassword = {})
{
    return [=](const QString &, const QVariant &, TFileDownloadProtocol, TFileDownloadClientSettings &client) {
        client.Host = "127.0.0.1";
        client.Port = port;
        client.ConnectTimeoutMs = client.ReadTimeoutMs = 10000;
        if (proxyPort) {
            client.ProxyEnabled = true;
            client.ProxyHost = "127.0.0.1";
            client.ProxyPort = proxyPort;
            client.ProxyLogin = "proxyuser";
            client.ProxyPassword = proxyPassword;
        }
    };
}

void WriteFile(const QString &path, const QByteArray &data)
{
    // Creates the parent folders first, because QFile does not create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

TEST(HttpDownload, FetchesAndNamesTheStatusOfAFailure)
{
    HttpStandin web;
    WriteFile(web.Root() + "/photos/1.jpg", QByteArray(70000, 'p'));
    ASSERT_TRUE(web.Start());
    QTemporaryDir dir;
    // The first name is relative and resolves against the host and port from the init event. The
    // second is a full URL to a file that does not exist, which gives a 404.
    QStringList remote{"photos/1.jpg", QString("http://127.0.0.1:%1/photos/2.jpg").arg(web.Port())};
    QStringList local{dir.filePath("1.jpg"), dir.filePath("2.jpg")};
    std::atomic<qint64> read = 0, written = 0;
    TFileDownloadEvents on;
    on.OnStatus = [&](const QString &, TFileDownloadStatusReason reason, const QString &value, bool &) {
        (reason == dsrBytesRead ? read : written) += value.toLongLong();
    };
    const TRaised raised =
        Raised([&] { DownloadFiles(&remote, {70000, 5}, &local, fdpHTTP, {}, 1, on, dcmReLogon, HttpInit(web.Port())); });
    // The HTTP code and reason appear unquoted, unlike the FTP replies, followed by the server and
    // local names.
    EXPECT_EQ(raised.Message, "Ошибка операции протокола загрузки (404 \"Not Found\")." + texts::FdServerFile +
                                  remote[1] + texts::FdLocalFile + local[1]);
    // The file fetched before the failure stays at its full 70000 bytes.
    EXPECT_EQ(QFileInfo(local[0]).size(), 70000);
    EXPECT_EQ(FilesUnder(dir.path()), QStringList({"1.jpg"}));
    // All 70000 bytes were reported as read, and some bytes as written.
    EXPECT_GE(read, 70000);
    EXPECT_GT(written, 0);
}

TEST(HttpDownload, ProxyGetsItsAccountWhenItAsks)
{
    HttpStandin proxy;
    WriteFile(proxy.Root() + "/data/1.jpg", "photo");
    // The proxy demands this account and serves files from its own root.
    ASSERT_TRUE(proxy.Start({"--proxy-account", "proxyuser:proxy-secret"}));
    QTemporaryDir dir;
    // The URL names port 9, yet the file arrives, so it came through the proxy.
    const QStringList remote{"http://127.0.0.1:9/data/1.jpg"};
    const QStringList local{dir.filePath("1.jpg")};
    DownloadFiles(&remote, {}, &local, fdpHTTP, {}, 1, {}, dcmReLogon, HttpInit(9, proxy.Port(), "proxy-secret"));
    EXPECT_EQ(FilesUnder(dir.path()), QStringList({"1.jpg"}));
    // The first request goes without credentials and gets 407; the repeat carries them and gets
    // 200.
    EXPECT_EQ(proxy.Requests(), QStringList({"407 http://127.0.0.1:9/data/1.jpg none",
                                             "200 http://127.0.0.1:9/data/1.jpg auth"}));

    // A wrong account: the proxy's refusal, the account in no text.
    const TRaised raised = Raised([&] {
        DownloadFiles(&remote, {}, &local, fdpHTTP, {}, 1, {}, dcmReLogon, HttpInit(9, proxy.Port(), "wrong-secret"));
    });
    EXPECT_TRUE(raised.Message.startsWith("Ошибка операции протокола загрузки (407 ")) << raised.Message.toStdString();
    // "secret" covers both passwords, so neither one appears.
    EXPECT_FALSE(raised.Message.contains("secret"));
    EXPECT_FALSE(raised.Message.contains("proxyuser"));
}

TEST(HttpDownload, NoServerIsATransportFailure)
{
    QTemporaryDir dir;
    const QStringList remote{"http://127.0.0.1:9/x.jpg"}, local{dir.filePath("x.jpg")};
    // With no server on port 9 the failure is a transport error that names the URL.
    const TRaised raised =
        Raised([&] { DownloadFiles(&remote, {}, &local, fdpHTTP, {}, 1, {}, dcmReLogon, HttpInit(9)); });
    EXPECT_TRUE(raised.Message.startsWith("Ошибка загрузки файла.\r\nURL: http://127.0.0.1:9/x.jpg\r\n\""))
        << raised.Message.toStdString();
    EXPECT_EQ(FilesUnder(dir.path()), QStringList());
}


// ---------------------------------------------------------------------------
// A server that sends the start of a file and then falls silent, both
// connections open: the transfer fails with the protocol's error once
// nothing has arrived for the read timeout of the settings, instead of
// hanging (or failing seconds late).

namespace {

// Short enough to keep the stall tests quick.
constexpr int StallReadTimeoutMs = 1000;

struct TStalledRun {
    TRaised Raised;
    // Stays -1 when no byte arrived at all.
    qint64 SilenceMs = -1; // from the last byte that arrived to the failure
    qint64 BytesRead = 0;
};

// Runs one file on one thread with a 1000 ms read timeout and measures how long the run stayed
// silent after its last received byte.
TStalledRun RunStalled(const QStringList &remote, const QStringList &local, TFileDownloadProtocol protocol,
                       quint16 port)
{
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> lastByteMs = -1, read = 0;
    TFileDownloadEvents on;
    on.OnStatus = [&](const QString &, TFileDownloadStatusReason reason, const QString &value, bool &) {
        if (reason != dsrBytesRead)
            return;
        read += value.toLongLong();
        // Each read moves the time of the last byte, so the final value marks where the silence
        // began.
        lastByteMs = clock.elapsed();
    };
    // A run that hangs far beyond the timeout ends as a user cancel.
    on.OnThreadWait = [&](bool &cancel) { cancel = clock.elapsed() > 30000; };
    const auto init = [port](const QString &, const QVariant &, TFileDownloadProtocol,
                             TFileDownloadClientSettings &client) {
        client.Host = "127.0.0.1";
        client.Port = port;
        client.Login = client.Password = "kvarnoplit";
        client.ConnectTimeoutMs = 10000;
        client.ReadTimeoutMs = StallReadTimeoutMs;
    };
    TStalledRun run;
    run.Raised = Raised([&] { DownloadFiles(&remote, {}, &local, protocol, {}, 1, on, dcmReLogon, init); });
    // Without any byte the silence has no start, so SilenceMs stays -1.
    if (lastByteMs >= 0)
        run.SilenceMs = clock.elapsed() - lastByteMs;
    run.BytesRead = read;
    return run;
}

QByteArray Noise(int size)
{
    // Seed 7 gives the same bytes every run. Random bytes barely compress, so the packed file
    // stays near 60000 bytes and the stall after 3000 falls well inside it.
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (auto &c : data)
        c = char(rng.bounded(256));
    return data;
}

} // namespace

TEST_F(FtpDownloadTest, StalledTransferFailsAfterTheReadTimeout)
{
    Archive.AddFile(145, "20120306.dat", Noise(60000)); // packs to about as much
    ASSERT_TRUE(Archive.Start({"--stall-after", "3000"}));
    Remote = {"145\\20120306.dat"};
    Local = {Dir.filePath("145/20120306.dat")};
    const TStalledRun run = RunStalled(Remote, Local, fdpFTP, Archive.Port());
    EXPECT_EQ(run.Raised.ClassName.toStdString(), "EFileDownloadError");
    EXPECT_TRUE(run.Raised.Message.startsWith("Ошибка операции протокола загрузки (\"")) << run.Raised.Message.toStdString();
    EXPECT_TRUE(run.Raised.Message.endsWith("\")." + texts::FdServerFile + Remote[0] + texts::FdLocalFile + Local[0]))
        << run.Raised.Message.toStdString();
    EXPECT_EQ(Archive.Transfers("stalled", 1).size(), 1);
    // The 3000 bytes sent before the stall are exactly what the read events report.
    EXPECT_EQ(run.BytesRead, 3000);
    // The silence must last at least the timeout minus 100 ms of slack and end within 2500 ms
    // after it, that is, between 900 and 3500 ms.
    EXPECT_GE(run.SilenceMs, StallReadTimeoutMs - 100);
    EXPECT_LT(run.SilenceMs, StallReadTimeoutMs + 2500);
    EXPECT_EQ(FilesUnder(Dir.path()), QStringList());
}

TEST(HttpDownload, StalledBodyFailsAfterTheReadTimeout)
{
    HttpStandin web;
    // Same file and same stall over HTTP; here the failure is the transfer error that names the
    // URL.
    WriteFile(web.Root() + "/photos/1.jpg", Noise(60000));
    ASSERT_TRUE(web.Start({"--stall-after", "3000"}));
    QTemporaryDir dir;
    const QStringList remote{"photos/1.jpg"}, local{dir.filePath("1.jpg")};
    const TStalledRun run = RunStalled(remote, local, fdpHTTP, web.Port());
    EXPECT_EQ(run.Raised.ClassName.toStdString(), "EFileDownloadError");
    EXPECT_TRUE(run.Raised.Message.startsWith(
        QString("Ошибка загрузки файла.\r\nURL: http://127.0.0.1:%1/photos/1.jpg\r\n\"").arg(web.Port())))
        << run.Raised.Message.toStdString();
    EXPECT_TRUE(run.Raised.Message.endsWith(texts::FdServerFile + remote[0] + texts::FdLocalFile + local[0]));
    EXPECT_EQ(run.BytesRead, 3000);
    EXPECT_GE(run.SilenceMs, StallReadTimeoutMs - 100);
    EXPECT_LT(run.SilenceMs, StallReadTimeoutMs + 2500);
    EXPECT_EQ(FilesUnder(dir.path()), QStringList());
}
