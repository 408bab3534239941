// The record stream of a point table of one day (43 200 rows, one every two
// seconds, 27 typed columns): rows per second written and read back, strict
// and by name. The export cipher (RC6-32/20, CTSx) in bytes per second next
// to Crypto++'s RC6 in CBC mode on the same key and data.

#include "store/ExportFile.h"
#include "store/MemData.h"
#include "store/Rc6.h"

#include <benchmark/benchmark.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc6.h>

#include <QBuffer>

using namespace zemlar;

namespace {

constexpr int DayRows = 43200;

// The point table's columns, in its order and types.
void AddPointColumns(TdxMemDataEx &table)
{
    table.AddField(QStringLiteral("SERVER_ID"), ftInteger);
    table.AddField(QStringLiteral("OBJECT_NUMBER"), ftInteger);
    table.AddField(QStringLiteral("STAGE_ID"), ftInteger);
    table.AddField(QStringLiteral("DATE_TIME"), ftDateTime);
    for (const char *name : {"LAT", "LNG", "DISTANCE", "AZIMUTH", "SPEED", "TEMPERATURE"})
        table.AddField(QLatin1String(name), ftFloat);
    table.AddField(QStringLiteral("IS_VALID"), ftBoolean);
    table.AddField(QStringLiteral("BOARD_VOLTAGE"), ftFloat);
    table.AddField(QStringLiteral("FUEL_LEVEL"), ftWord);
    for (const char *name : {"TANK_SENSOR", "KUNG_SENSOR", "ENGINE_SENSOR", "EXT_OUT1", "EXT_OUT2", "ALERT_BUTTON",
                             "RELAY1", "RELAY2", "RELAY3", "RELAY4", "GUARD1", "GUARD2", "GUARD3", "GUARD4"})
        table.AddField(QLatin1String(name), ftByte);
}

TdxMemDataEx &DayTable()
{
    static TdxMemDataEx table;
    if (!table.Active()) {
        AddPointColumns(table);
        table.Open();
        for (int row = 0; row < DayRows; ++row) {
            const double t = row * 2.0;
            table.AppendRecord({1, 145, 0, 40659.0 + t / 86400, 51.65 + row * 1e-5, 39.26 - row * 1e-5, row * 3.5,
                                row % 360, 30 + row % 50, 21.5, true, 13.8 + (row % 10) / 10.0, 40 + row % 20, 0,
                                row % 2, row % 3 == 0 ? 1 : 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
        }
    }
    return table;
}

QByteArray DayStream()
{
    static const QByteArray bytes = [] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        DayTable().WriteToStream(&buffer);
        return buffer.data();
    }();
    return bytes;
}

void BM_StreamWrite(benchmark::State &state)
{
    TdxMemDataEx &table = DayTable();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        table.WriteToStream(&buffer);
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetItemsProcessed(state.iterations() * DayRows);
    state.SetBytesProcessed(state.iterations() * DayStream().size());
}
BENCHMARK(BM_StreamWrite)->Unit(benchmark::kMillisecond);

void BM_StreamRead(benchmark::State &state)
{
    const bool lenient = state.range(0) != 0;
    const QByteArray bytes = DayStream();
    TdxMemDataEx table;
    if (lenient) {
        AddPointColumns(table);
        table.Open();
    }
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        table.ReadFromStream(&buffer, lenient);
        benchmark::DoNotOptimize(table.RecordCount());
    }
    if (table.RecordCount() != DayRows)
        state.SkipWithError("rows lost");
    state.SetItemsProcessed(state.iterations() * DayRows);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetLabel(lenient ? "lenient" : "strict");
}
BENCHMARK(BM_StreamRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

QByteArray Data(qsizetype size)
{
    QByteArray d(size, Qt::Uninitialized);
    std::uint32_t x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        d[i] = char(x);
    }
    return d;
}

const QByteArray &ExportKeyBytes()
{
    static const QByteArray key = ExportKey(build::DatabasePassword);
    return key;
}

void BM_CTSxEncode(benchmark::State &state)
{
    const QByteArray data = Data(state.range(0));
    const TRC6Key key(ExportKeyBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeCTSx(key, data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CTSxEncode)->Arg(4096)->Arg(1 << 20);

void BM_CTSxDecode(benchmark::State &state)
{
    const TRC6Key key(ExportKeyBytes());
    const QByteArray cipher = EncodeCTSx(key, Data(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeCTSx(key, cipher));
    state.SetBytesProcessed(state.iterations() * cipher.size());
}
BENCHMARK(BM_CTSxDecode)->Arg(1 << 20);

// Crypto++ takes at most 32 key bytes: the first 32 of the export key.
void BM_CryptoPPRC6CBC(benchmark::State &state)
{
    const QByteArray data = Data(state.range(0));
    const auto *key = reinterpret_cast<const CryptoPP::byte *>(ExportKeyBytes().constData());
    const CryptoPP::byte iv[16] = {};
    CryptoPP::CBC_Mode<CryptoPP::RC6>::Encryption cbc(key, 32, iv);
    QByteArray out(data.size(), Qt::Uninitialized);
    for (auto _ : state) {
        cbc.Resynchronize(iv);
        cbc.ProcessData(reinterpret_cast<CryptoPP::byte *>(out.data()),
                        reinterpret_cast<const CryptoPP::byte *>(data.constData()), size_t(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CryptoPPRC6CBC)->Arg(1 << 20);

// A whole export of a 1 MB database: key derivation, cipher, hex and MD5.
void BM_ExportFile(benchmark::State &state)
{
    const QByteArray database = Data(1 << 20);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        WriteExportFile(buffer, eiDatabase, database, 40659.5);
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetBytesProcessed(state.iterations() * database.size());
}
BENCHMARK(BM_ExportFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
