// Feeds arbitrary chunks to the line assembler and compares it with a plain
// byte-at-a-time model of the same rules.
//
// Input: one flags byte (bit 0: write in place and Commit when the chunk
// fits), then chunks, each led by a control byte c. c < 0x80: the next c
// bytes; c >= 0x80: the next byte repeated (c & 0x7f) * 512 times, which
// reaches over-long lines and buffer overflows with a short input.
//
// Speed: the chunks of one input carry at most FeedBudget bytes in all,
// enough to fill the buffer twice. A run of CR bytes is cut to 64: the
// instrumented scan stops at every CR, so long CR runs cost a thousand times
// more than other runs and reach nothing a shorter one (or a run of another
// byte) does not.

#define FUZZ_TARGET_NAME "fuzz_framing"
#include "FuzzCheck.h"

#include "link/LineAssembler.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace zemlar;

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::size_t RunUnit = 512;
constexpr std::size_t MaxRun = 0x7f * RunUnit;
constexpr std::size_t FeedBudget = 2 * TLineAssembler::BufferSize + 2 * RunUnit;
constexpr std::size_t MaxCRRun = 64;

// The model and the checks are the harness, not the code under test: keep
// them out of the coverage feedback and the sanitizers, where their byte
// loops only cost time.
#if defined(__clang__)
#define HARNESS __attribute__((no_sanitize("coverage", "address", "undefined"), noinline))
#else
#define HARNESS
#endif

// One chunk: Size bytes at Data; for a run, Data holds Size copies of one byte.
struct TChunk {
    const std::uint8_t *Data = nullptr;
    std::size_t Size = 0;
    bool Run = false;
};

// Kept from one input to the next: its buffers, once grown, stay.
struct TModel {
    std::string Held;
    std::string Lines;             // every complete line, one after the other
    std::vector<std::size_t> Ends; // where each line ends in Lines
    bool Discarding = false;
    bool DiscardCR = false;
    int Overflows = 0;
    int LongLines = 0;

    HARNESS void Reset()
    {
        Held.clear();
        Lines.clear();
        Ends.clear();
        Discarding = DiscardCR = false;
        Overflows = LongLines = 0;
    }

    HARNESS void Byte(std::uint8_t b)
    {
        if (Discarding) {
            if (DiscardCR && b == LF)
                Discarding = DiscardCR = false;
            else
                DiscardCR = b == CR;
            return;
        }
        Held.push_back(static_cast<char>(b));
        const std::size_t n = Held.size();
        if (n >= 2 && std::uint8_t(Held[n - 2]) == CR && std::uint8_t(Held[n - 1]) == LF) {
            if (n > std::size_t(TLineAssembler::MaxLineSize)) {
                ++LongLines;
            } else {
                Lines += Held;
                Ends.push_back(Lines.size());
            }
            Held.clear();
        }
    }

    HARNESS void Feed(const TChunk &chunk)
    {
        if (chunk.Size == 0)
            return;
        if (Held.size() + chunk.Size > std::size_t(TLineAssembler::BufferSize)) {
            ++Overflows;
            return;
        }
        if (chunk.Run) {
            // After its first byte a run of one byte value ends no line and
            // ends no skipping: only the state after the first byte matters.
            const std::uint8_t b = chunk.Data[0];
            Byte(b);
            if (Discarding)
                DiscardCR = b == CR;
            else
                Held.append(chunk.Size - 1, static_cast<char>(b));
        } else {
            for (std::size_t i = 0; i < chunk.Size; ++i)
                Byte(chunk.Data[i]);
        }
        if (!Discarding && Held.size() >= std::size_t(TLineAssembler::MaxLineSize)) {
            ++LongLines;
            Discarding = true;
            DiscardCR = std::uint8_t(Held.back()) == CR;
            Held.clear();
        }
    }
};

HARNESS void CheckRecords(const TPoketList &out, const TModel &model)
{
    CHECK(out.size() == model.Ends.size());
    std::size_t begin = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string_view line(out[i].Data.constData(), std::size_t(out[i].Data.size()));
        CHECK(line.size() >= 2 && line.size() <= std::size_t(TClientPoket::DataSize));
        CHECK(line.substr(line.size() - 2) == "\r\n");
        CHECK(line.substr(0, line.size() - 2).find("\r\n") == std::string_view::npos);
        CHECK(line == std::string_view(model.Lines).substr(begin, model.Ends[i] - begin));
        begin = model.Ends[i];
    }
}

// The held bytes themselves are compared once, at the end of the input.
HARNESS void CheckState(const TLineAssembler &assembler, const TModel &model)
{
    CHECK(assembler.HeldBytes() >= 0 && assembler.HeldBytes() < TLineAssembler::MaxLineSize);
    CHECK(assembler.IsDiscarding() == model.Discarding);
    CHECK(std::size_t(assembler.HeldBytes()) == model.Held.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool inPlace = data[0] & 1;
    std::size_t pos = 1;

    static TLineAssembler assembler; // 62 KB: kept off the stack, cleared per input
    static std::uint8_t run[MaxRun];
    static TModel model;
    assembler.Clear();
    model.Reset();
    TPoketList out;
    QStringList log;
    std::size_t fed = 0;

    while (pos < size && fed < FeedBudget) {
        const std::uint8_t c = data[pos++];
        TChunk chunk;
        if (c < 0x80) {
            chunk.Data = data + pos;
            chunk.Size = std::min<std::size_t>(c, size - pos);
            pos += chunk.Size;
        } else {
            const std::uint8_t fill = pos < size ? data[pos++] : 0;
            chunk.Size = std::min((c & 0x7f) * RunUnit, FeedBudget - fed);
            if (fill == CR)
                chunk.Size = std::min(chunk.Size, MaxCRRun);
            chunk.Run = chunk.Size > 0;
            std::memset(run, fill, chunk.Size);
            chunk.Data = run;
        }
        fed += chunk.Size;

        const int heldBefore = assembler.HeldBytes();
        const bool fits = chunk.Size <= std::size_t(assembler.FreeSpace());
        const std::size_t outBefore = out.size();
        if (inPlace && fits) {
            std::memcpy(assembler.WritePointer(), chunk.Data, chunk.Size);
            assembler.Commit(chunk.Size, out, log);
        } else {
            assembler.OnRecieveData(chunk.Data, chunk.Size, out, log);
        }
        model.Feed(chunk);
        if (chunk.Size > 0 && !fits)
            CHECK(assembler.HeldBytes() == heldBefore && out.size() == outBefore);
        CheckState(assembler, model);
    }

    CheckRecords(out, model);
    CHECK(std::memcmp(assembler.HeldData(), model.Held.data(), model.Held.size()) == 0);
    CHECK(log.count(TLineAssembler::OverflowText()) == model.Overflows);
    CHECK(log.count(TLineAssembler::LongLineText()) == model.LongLines);
    CHECK(log.size() == model.Overflows + model.LongLines);
    return 0;
}
