// Received data records through the whole client path: framing, decipher,
// dispatch and decoding, for a stream of records of 500 objects.

#include "link/Codec.h"
#include "link/DataRecord.h"
#include "link/LineAssembler.h"
#include "link/Session.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

using namespace zemlar;

namespace {

constexpr int Objects = 500;
// The same 16 bytes encrypt every data line and are handed to the session, encrypted with the
// password key, during the handshake.
const QByteArray SessionKey("0123456789abcdef", 16);

// Builds one encrypted, CR LF terminated data line. Device time moves one second per step. Step %
// 4 extra points are appended, so step 3 gives 4 points.
QByteArray DataLine(int number, int step)
{
    TObjectDataBuild build;
    build.DeviceTime = 46000.5 + step / 86400.0;
    build.Points = {TGeoCoords{55.75L + number * 1e-4L, 37.62L + step * 1e-5L}};
    for (int k = 1; k <= step % 4; ++k)
        build.Points.append(TGeoCoords{build.Points.last().Latitude + 1e-5L, build.Points.last().Longitude});
    build.DeviceStatus = QByteArray("\x0E\x11\x00\x00\x3D\x01\x20\x02\x80\x00\x90\x00", 12);
    const QByteArray payload = BuildObjectDataPayload(build);
    // The free first character is varied until the line holds no CR LF.
    for (char first = 'a'; first <= 'z'; ++first) {
        const QByteArray plain = QByteArray(1, first) + "|" + QByteArray::number(number) + "|data|" + payload;
        const QByteArray line = EncryptMessage(SessionKey, plain);
        if (!line.contains("\r\n"))
            return line + "\r\n";
    }
    // When no letter from a to z avoids CR LF, the result is empty and adds nothing to the stream.
    return {};
}

void BM_ReceiveDataRecords(benchmark::State &state)
{
    TMonitorSession session;
    session.SetTimerDriven(false);
    TSessionSettings settings;
    settings.Login = "kvarnoplit";
    settings.Password = "kvarnoplit";
    for (int i = 1; i <= Objects; ++i)
        settings.ObjectNumbers << i;
    session.SetSettings(settings);
    // A fixed challenge makes the reply lines below computable in advance. The server's side of
    // the handshake is played by dispatching its lines by hand.
    const QString challenge = QStringLiteral("74185296307418529630741852963074");
    const QByteArray passwordKey = MD5Digest(TextToBytes(settings.Password));
    session.SetChallengeSource([&] { return challenge; });
    session.StartHandshake();
    // The challenge is encrypted with the MD5 of the password; the reply carries it without its
    // first character.
    session.DispatchLine("auth|grb|" + EncryptMessage(passwordKey, TextToBytes(challenge)).mid(1) + "|1\r\n");
    session.DispatchLine("auth|yes|" + EncryptMessage(passwordKey, SessionKey) + "\r\n");
    if (!session.IsAutorised()) {
        state.SkipWithError("not authorised");
        return;
    }
    qint64 positions = 0;
    // Counts position outputs over all iterations, checked against the lines fed at the end.
    QObject::connect(&session, &TMonitorSession::objectPosition, [&positions] { ++positions; });

    QByteArray stream;
    int lines = 0;
    // 8 steps × 500 objects = 4000 lines. The inner loop's increment counts them.
    for (int step = 0; step < 8; ++step)
        for (int n = 1; n <= Objects; ++n, ++lines)
            stream += DataLine(n, step);

    for (auto _ : state) {
        // A new assembler every iteration, so no partial line carries over between iterations.
        TLineAssembler assembler;
        TPoketList pokets;
        QStringList log;
        // Fixed 4096-byte chunks split lines across chunk boundaries, so the assembler's joining
        // of partial lines is part of the measurement. The last chunk takes only what is left.
        for (qsizetype at = 0; at < stream.size(); at += 4096) {
            const auto *chunk = reinterpret_cast<const std::uint8_t *>(stream.constData() + at);
            assembler.OnRecieveData(chunk, size_t(std::min<qsizetype>(4096, stream.size() - at)), pokets, log);
            for (const auto &p : pokets)
                session.DispatchLine(p.Data);
            // Emptied after dispatch, so no line is dispatched twice.
            pokets.clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
    // kIsRate divides iterations × 4000 lines by the elapsed time.
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * lines, benchmark::Counter::kIsRate);
    if (positions != state.iterations() * lines)
        state.SkipWithError("not every record reached the position output");
}
BENCHMARK(BM_ReceiveDataRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
