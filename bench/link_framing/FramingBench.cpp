// The line assembler on a stream of 100-byte lines read in 4 KiB chunks, the
// way the socket thread sees a busy link. The owner frees each record, so
// the free is part of the cost.
//
// In a fresh process glibc trims the heap top at 128 KiB: freeing a chunk's
// records right away hands their pages back and the next chunk faults them
// in again, and that, not the cutting, sets the pace of the first benchmark.
// glibc raises the threshold once a large block has been freed (as after the
// first benchmark); MALLOC_TRIM_THRESHOLD_=67108864 gives the warm figure for
// every benchmark.
//
// The last benchmark reads one full chunk of empty lines and reports the heap
// its records take per line.

#include "link/LineAssembler.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <string>

using namespace zemlar;

namespace {

constexpr std::size_t LineSize = 100;
constexpr std::size_t ChunkSize = 4096;
constexpr std::size_t StreamSize = 1 << 20;

std::string MakeStream()
{
    std::string stream;
    stream.reserve(StreamSize);
    for (std::size_t i = 0; stream.size() + LineSize <= StreamSize; ++i) {
        std::string line(LineSize - 2, static_cast<char>('A' + i % 26));
        std::memcpy(line.data(), &i, sizeof i); // binary bytes inside the payload
        stream += line;
        stream += "\r\n";
    }
    return stream;
}

template <bool InPlace>
void BM_Framing(benchmark::State &state)
{
    const std::string stream = MakeStream();
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(stream.data());
    TLineAssembler assembler;
    TPoketList out;
    QStringList log;
    std::size_t lines = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += ChunkSize) {
            const std::size_t n = std::min(ChunkSize, stream.size() - at);
            if constexpr (InPlace) {
                std::memcpy(assembler.WritePointer(), bytes + at, n);
                assembler.Commit(n, out, log);
            } else {
                assembler.OnRecieveData(bytes + at, n, out, log);
            }
            lines += out.size();
            out.clear();
        }
    }
    if (!log.isEmpty())
        state.SkipWithError("unexpected log lines");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Framing<false>)->Name("LineAssembler/100B_lines_4KiB_chunks")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Framing<true>)->Name("LineAssembler/100B_lines_4KiB_chunks_in_place")->Unit(benchmark::kMillisecond);

// Heap in use by this process (glibc), mapped blocks included.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The worst case for the records: one full read of nothing but CR LF pairs,
// every line empty. Reports the heap the queued records take per line.
void BM_EmptyLinesOneRead(benchmark::State &state)
{
    const std::string stream = [] {
        std::string s;
        while (s.size() + 2 <= std::size_t(TLineAssembler::MaxReadSize))
            s += "\r\n";
        return s;
    }();
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(stream.data());
    TLineAssembler assembler;
    QStringList log;
    std::size_t lines = 0;
    double heapPerLine = 0;
    for (auto _ : state) {
        TPoketList out;
        const std::size_t before = HeapInUse();
        assembler.OnRecieveData(bytes, stream.size(), out, log);
        const std::size_t after = HeapInUse();
        lines += out.size();
        heapPerLine = out.empty() ? 0 : double(after - before) / double(out.size());
    }
    if (!log.isEmpty())
        state.SkipWithError("unexpected log lines");
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.counters["heap_B/line"] = heapPerLine;
}

BENCHMARK(BM_EmptyLinesOneRead)->Name("LineAssembler/empty_lines_one_read")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
