// Feeds arbitrary chunks to the line assembler and compares it with a plain
// byte-at-a-time model of the same rules.
//
// Input: one flags byte (bit 0: write in place and Commit when the chunk
// fits), then chunks, each led by a control byte c. c < 0x80: the next c
// bytes; c >= 0x80: the next byte repeated (c & 0x7f) * 512 times, which
// reaches over-long lines and buffer overflows with a short input.

#include "link/LineAssembler.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zemlar;

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_framing: %s\n", what);
    std::abort();
}

// The model and the checks are the harness, not the code under test: keep
// them out of the coverage feedback, where their byte loops only cost time.
#if defined(__clang__)
#define HARNESS __attribute__((no_sanitize("coverage"), noinline))
#else
#define HARNESS
#endif

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            Fail(#cond);                                                                                               \
    } while (0)

struct TModel {
    std::string Held;
    bool Discarding = false;
    bool DiscardCR = false;
    int Overflows = 0;
    int LongLines = 0;

    HARNESS void Feed(const std::string &chunk, std::vector<std::string> &out)
    {
        if (chunk.empty())
            return;
        if (Held.size() + chunk.size() > std::size_t(TLineAssembler::BufferSize)) {
            ++Overflows;
            return;
        }
        for (const char ch : chunk) {
            const auto b = static_cast<std::uint8_t>(ch);
            if (Discarding) {
                if (DiscardCR && b == LF)
                    Discarding = DiscardCR = false;
                else
                    DiscardCR = b == CR;
                continue;
            }
            Held.push_back(ch);
            const std::size_t n = Held.size();
            if (n >= 2 && std::uint8_t(Held[n - 2]) == CR && std::uint8_t(Held[n - 1]) == LF) {
                if (n > std::size_t(TLineAssembler::MaxLineSize))
                    ++LongLines;
                else
                    out.push_back(Held);
                Held.clear();
            }
        }
        if (!Discarding && Held.size() >= std::size_t(TLineAssembler::MaxLineSize)) {
            ++LongLines;
            Discarding = true;
            DiscardCR = std::uint8_t(Held.back()) == CR;
            Held.clear();
        }
    }
};

HARNESS void CheckRecords(const TPoketList &out, const std::vector<std::string> &expected, const std::string &input)
{
    CHECK(out.size() == expected.size());
    std::string joined;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const TClientPoket &p = out[i];
        const int length = p.Length();
        const auto *d = reinterpret_cast<const std::uint8_t *>(p.Data.constData());
        CHECK(length >= 2 && length <= TClientPoket::DataSize);
        CHECK(d[length - 2] == CR && d[length - 1] == LF);
        for (int k = 0; k + 1 < length - 2; ++k)
            CHECK(!(d[k] == CR && d[k + 1] == LF));
        CHECK(expected[i].size() == std::size_t(length));
        CHECK(std::memcmp(expected[i].data(), d, length) == 0);
        joined.append(p.Data.constData(), length);
    }

    // What came out is a subsequence of what went in (dropped chunks excluded).
    std::size_t at = 0;
    for (const char ch : joined) {
        while (at < input.size() && input[at] != ch)
            ++at;
        CHECK(at < input.size());
        ++at;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool inPlace = data[0] & 1;
    std::size_t pos = 1;

    static TLineAssembler assembler; // 62 KB: kept off the stack, cleared per input
    assembler.Clear();
    TModel model;
    std::string input;
    std::string chunk;
    std::vector<std::string> expected;
    TPoketList out;
    QStringList log;

    while (pos < size) {
        const std::uint8_t c = data[pos++];
        if (c < 0x80) {
            const std::size_t n = std::min<std::size_t>(c, size - pos);
            chunk.assign(reinterpret_cast<const char *>(data + pos), n);
            pos += n;
        } else {
            const char fill = pos < size ? static_cast<char>(data[pos++]) : '\0';
            chunk.assign(std::size_t(c & 0x7f) * 512, fill);
        }

        const int heldBefore = assembler.HeldBytes();
        const bool fits = chunk.size() <= std::size_t(assembler.FreeSpace());
        const std::size_t outBefore = out.size();
        if (inPlace && fits) {
            std::memcpy(assembler.WritePointer(), chunk.data(), chunk.size());
            assembler.Commit(chunk.size(), out, log);
        } else {
            assembler.OnRecieveData(reinterpret_cast<const std::uint8_t *>(chunk.data()), chunk.size(), out, log);
        }
        model.Feed(chunk, expected);
        if (!chunk.empty() && !fits)
            CHECK(assembler.HeldBytes() == heldBefore && out.size() == outBefore);
        else
            input += chunk;

        CHECK(assembler.HeldBytes() >= 0 && assembler.HeldBytes() <= TLineAssembler::BufferSize);
        CHECK(assembler.HeldBytes() < TLineAssembler::MaxLineSize);
        CHECK(assembler.IsDiscarding() == model.Discarding);
        CHECK(std::size_t(assembler.HeldBytes()) == model.Held.size());
        CHECK(std::memcmp(assembler.HeldData(), model.Held.data(), model.Held.size()) == 0);
    }

    CheckRecords(out, expected, input);
    CHECK(log.count(TLineAssembler::OverflowText()) == model.Overflows);
    CHECK(log.count(TLineAssembler::LongLineText()) == model.LongLines);
    CHECK(log.size() == model.Overflows + model.LongLines);
    return 0;
}
