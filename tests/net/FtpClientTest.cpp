// The FTP client against the stand-in archive on a loopback port, and
// against servers that refuse or never answer.

#include "common/ArchiveServer.h"
#include "net/FtpClient.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <zlib.h>

using namespace zemlar;
using testkit::ArchiveServer;

namespace {

// The same text is both login and password, so the failure cases can check that neither leaks into
// error messages.
const QString Account = QStringLiteral("kvarnoplit");

// Builds a loopback request with a 5 s connect timeout and a 5 s stall limit; individual tests
// override single fields.
TFtpRequest RequestFor(quint16 port, const QString &name)
{
    TFtpRequest request;
    request.Host = QStringLiteral("127.0.0.1");
    request.Port = port;
    request.Login = Account;
    request.Password = Account;
    request.RemoteName = name;
    request.ConnectTimeoutMs = 5000;
    request.StallSeconds = 5;
    return request;
}

// Day files arrive zlib-packed, so each one is inflated into a buffer of up to 8 MiB before the
// comparison; any uncompress error gives an empty array, which then differs from the file bytes.
QByteArray Unpacked(const QByteArray &packed)
{
    QByteArray out(8 << 20, '\0');
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(packed.data()),
                   uLong(packed.size())) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// A missing or unreadable file gives empty bytes.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A port nobody listens on.
quint16 ClosedPort()
{
    // The server takes a free port and closes it when it leaves scope, so the returned port has no
    // listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Runs the event loop in 10 ms slices until done returns true or ms milliseconds pass;
// TFtpTransfer reports through signals, which only arrive while events are processed.
bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

TEST(FtpClient, FetchesAFileByItsListedNameWithProgress)
{
    ArchiveServer archive;
    // AddDayFile returns the path of the local file the archive serves, and the received data is
    // compared with it.
    const QString day = archive.AddDayFile(12, QDate(2026, 5, 5), 2000);
    ASSERT_TRUE(archive.Start());

    qint64 lastReceived = 0, lastTotal = 0;
    // The remote name puts a backslash between the object folder and the date file.
    const TFtpResult result = TFtpClient::Get(RequestFor(archive.Port(), "12\\20260505.dat"),
                                              [&](qint64 received, qint64 total) {
                                                  lastReceived = received;
                                                  lastTotal = total;
                                              });
    ASSERT_EQ(result.Status, TFtpStatus::Ok) << result.ErrorText.toStdString();
    EXPECT_TRUE(result.ErrorText.isEmpty());
    EXPECT_EQ(Unpacked(result.Data), FileBytes(day));
    // The last progress call reports the full packed size as both received and total, so progress
    // reached the end.
    EXPECT_EQ(lastTotal, result.Data.size());
    EXPECT_EQ(lastReceived, result.Data.size());
    // The archive logs exactly one delivered name, so the file was fetched once.
    EXPECT_EQ(archive.Sent(), QStringList{"12\\20260505.dat"});
}

TEST(FtpClient, TellsConnectionFailuresFromTransferFailures)
{
    ArchiveServer archive;
    archive.AddDayFile(12, QDate(2026, 5, 5), 10);
    ASSERT_TRUE(archive.Start());

    // Only the password differs from a valid request, so this case tests the login step alone.
    TFtpRequest wrongPassword = RequestFor(archive.Port(), "12\\20260505.dat");
    wrongPassword.Password = QStringLiteral("secret-word");
    // A missing file on a working login counts as a transfer failure; anything that fails before
    // the login completes is a connection failure.
    const struct {
        const char *what;
        TFtpRequest request;
        TFtpStatus status;
    } cases[] = {
        {"missing file", RequestFor(archive.Port(), "12\\20260506.dat"), TFtpStatus::TransferFailed},
        {"wrong password", wrongPassword, TFtpStatus::ConnectFailed},
        {"nobody listening", RequestFor(ClosedPort(), "12\\20260505.dat"), TFtpStatus::ConnectFailed},
        {"no host", RequestFor(archive.Port(), "x"), TFtpStatus::ConnectFailed},
    };
    // Each case is taken by value because the array is const and the "no host" case must clear its
    // host.
    for (auto c : cases) {
        if (std::string(c.what) == "no host")
            c.request.Host.clear();
        const TFtpResult result = TFtpClient::Get(c.request);
        EXPECT_EQ(result.Status, c.status) << c.what << ": " << result.ErrorText.toStdString();
        EXPECT_FALSE(result.ErrorText.isEmpty()) << c.what;
        // Error texts must not contain the password or the login.
        EXPECT_FALSE(result.ErrorText.contains("secret-word")) << c.what;
        EXPECT_FALSE(result.ErrorText.contains(Account)) << c.what;
    }
}

TEST(FtpClient, StopsAtTheSizeLimit)
{
    ArchiveServer archive;
    archive.AddDayFile(12, QDate(2026, 5, 5), 20000, true);
    ASSERT_TRUE(archive.Start());
    TFtpRequest request = RequestFor(archive.Port(), "12\\20260505.dat");
    // With a 100000-byte limit the larger packed file must end as TooLarge, and the data kept
    // never exceeds the limit.
    request.MaxSize = 100000;
    const TFtpResult result = TFtpClient::Get(request);
    EXPECT_EQ(result.Status, TFtpStatus::TooLarge);
    EXPECT_LE(result.Data.size(), request.MaxSize);
}

// A server that takes the connection and never says a word: the client
// gives up after the stall limit instead of hanging.
TEST(FtpClient, GivesUpOnASilentServer)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TFtpRequest request = RequestFor(silent.serverPort(), "x");
    // The one-second stall limit must end the wait long before the 10 s bound.
    request.StallSeconds = 1;
    QElapsedTimer timer;
    timer.start();
    const TFtpResult result = TFtpClient::Get(request);
    EXPECT_EQ(result.Status, TFtpStatus::ConnectFailed) << result.ErrorText.toStdString();
    EXPECT_LT(timer.elapsed(), 10000);
}

// Cancel ends a transfer at once: while the data trickle in, and while the
// client still waits for a silent server's greeting.
TEST(FtpClient, CancelEndsATransferAtOnce)
{
    ArchiveServer archive;
    archive.AddDayFile(12, QDate(2026, 5, 5), 20000, true); // about 300 kB packed
    // With "--rate" the server sends slowly enough that the transfer is still running when Cancel
    // is called.
    ASSERT_TRUE(archive.Start({"--rate", "20000"}));
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

    // The same cancel is tried mid-download and while the client waits for a greeting from the
    // silent server.
    for (const quint16 port : {archive.Port(), silent.serverPort()}) {
        TFtpTransfer transfer;
        QSignalSpy finished(&transfer, &TFtpTransfer::finished);
        QSignalSpy progress(&transfer, &TFtpTransfer::progress);
        TFtpRequest request = RequestFor(port, "12\\20260505.dat");
        // A 60 s stall limit makes sure that only Cancel, and not the stall timer, can end the
        // transfer within 2 s.
        request.StallSeconds = 60;
        ASSERT_TRUE(transfer.Start(request));
        // A second Start is refused while the first transfer is running.
        EXPECT_FALSE(transfer.Start(request)); // one at a time
        // For the archive, the test waits until at least one byte is reported; the silent server
        // gets 300 ms, and the result of that wait does not matter.
        if (port == archive.Port())
            ASSERT_TRUE(WaitFor([&] { return !progress.isEmpty() && progress.last().at(0).toLongLong() > 0; }, 10000));
        else
            WaitFor([] { return false; }, 300);

        QElapsedTimer timer;
        timer.start();
        transfer.Cancel();
        // Cancel may finish through the event loop; the finished signal carries the TFtpResult as
        // its first argument.
        ASSERT_TRUE(WaitFor([&] { return !finished.isEmpty(); }, 5000));
        EXPECT_LT(timer.elapsed(), 2000) << "port " << port;
        EXPECT_EQ(finished.first().at(0).value<TFtpResult>().Status, TFtpStatus::Cancelled);
        EXPECT_FALSE(transfer.IsRunning());
    }
    // Neither download completed, and the archive records exactly one cut transfer, the one from
    // the first pass.
    EXPECT_TRUE(archive.Sent().isEmpty());
    EXPECT_EQ(archive.Transfers("cut", 1).size(), 1);
}
