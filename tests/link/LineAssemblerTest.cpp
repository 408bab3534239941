#include "link/LineAssembler.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zemlar;
using namespace std::string_literals;

namespace {

struct TFeedResult {
    std::vector<std::string> Lines;
    QStringList Log;
};

std::string Record(const TClientPoket &poket)
{
    return poket.Data.toStdString();
}

TFeedResult Feed(TLineAssembler &assembler, const std::vector<std::string> &chunks)
{
    TFeedResult result;
    TPoketList out;
    for (const std::string &chunk : chunks)
        assembler.OnRecieveData(reinterpret_cast<const std::uint8_t *>(chunk.data()), chunk.size(), out, result.Log);
    for (const TClientPoket &poket : out)
        result.Lines.push_back(Record(poket));
    return result;
}

std::string Held(const TLineAssembler &assembler)
{
    return std::string(reinterpret_cast<const char *>(assembler.HeldData()), assembler.HeldBytes());
}

int Count(const QStringList &log, const QString &text)
{
    return static_cast<int>(log.count(text));
}

// Lines of the given total size, each at most 1000 bytes with its CR LF.
std::string LinesOfSize(std::size_t total)
{
    std::string out;
    char fill = 'a';
    while (out.size() < total) {
        const std::size_t size = std::min<std::size_t>(1000, total - out.size());
        out += std::string(size - 2, fill) + "\r\n";
        fill = fill == 'z' ? 'a' : fill + 1;
    }
    return out;
}

struct TCutCase {
    const char *Name;
    std::vector<std::string> Chunks;
    std::vector<std::string> Lines;
    std::string Held;
};

// Case names instead of raw bytes in test listings.
[[maybe_unused]] void PrintTo(const TCutCase &c, std::ostream *os) { *os << c.Name; }

class LineAssemblerCut : public ::testing::TestWithParam<TCutCase> {};

TEST_P(LineAssemblerCut, CutsAtEveryCrLf)
{
    const TCutCase &c = GetParam();
    TLineAssembler assembler;
    const TFeedResult result = Feed(assembler, c.Chunks);
    EXPECT_EQ(result.Lines, c.Lines);
    EXPECT_EQ(Held(assembler), c.Held);
    EXPECT_TRUE(result.Log.isEmpty()) << result.Log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineAssemblerCut,
    ::testing::Values(
        TCutCase{"TwoLinesInOneRead", {"AB\r\nCD\r\n"}, {"AB\r\n", "CD\r\n"}, ""},
        TCutCase{"SplitOverThreeReadsKeepsFollowingBytes", {"Hel", "lo wo", "rld\r\nNEXT"}, {"Hello world\r\n"}, "NEXT"},
        TCutCase{"CrAtEndOfRead", {"abc\r", "\ndef"}, {"abc\r\n"}, "def"},
        TCutCase{"CrAloneThenLfInLaterRead", {"ab\r", "", "\n"}, {"ab\r\n"}, ""},
        TCutCase{"EmptyReads", {"", "ab", "", "\r\n", ""}, {"ab\r\n"}, ""},
        TCutCase{"EmptyLine", {"\r\n\r\n"}, {"\r\n", "\r\n"}, ""},
        TCutCase{"LoneCrAndLfStayInTheLine", {"a\rb\nc\n\r\r\r\n"}, {"a\rb\nc\n\r\r\r\n"}, ""},
        TCutCase{"LfCrAcrossReadsIsNoTerminator", {"ab\n", "\rcd"}, {}, "ab\n\rcd"},
        TCutCase{"CrCrLfAcrossReads", {"x\r", "\r", "\n"}, {"x\r\r\n"}, ""},
        TCutCase{"BinaryPayloadWithZeros", {"\0\xff\r"s, "\x01\r\n\0\n"s}, {"\0\xff\r\x01\r\n"s}, "\0\n"s},
        TCutCase{"ManyLinesAndTail", {"1\r\n2\r\n3\r\n4"}, {"1\r\n", "2\r\n", "3\r\n"}, "4"}),
    [](const auto &info) { return std::string(info.param.Name); });

struct TOverflowCase {
    const char *Name;
    std::size_t ChunkSize; // after 1000 held bytes
    bool Overflow;
};

// Case names instead of raw bytes in test listings.
[[maybe_unused]] void PrintTo(const TOverflowCase &c, std::ostream *os) { *os << c.Name; }

class LineAssemblerOverflow : public ::testing::TestWithParam<TOverflowCase> {};

TEST_P(LineAssemblerOverflow, ChunkAboveTheBufferIsDroppedWhole)
{
    const TOverflowCase &c = GetParam();
    TLineAssembler assembler;
    const std::string held(1000, 'h');
    Feed(assembler, {held});
    ASSERT_EQ(assembler.HeldBytes(), 1000);

    // The chunk ends the held line, then carries whole lines up to its size.
    const std::string chunk = "\r\n" + LinesOfSize(c.ChunkSize - 2);
    ASSERT_EQ(chunk.size(), c.ChunkSize);
    const TFeedResult result = Feed(assembler, {chunk});

    if (c.Overflow) {
        EXPECT_TRUE(result.Lines.empty());
        EXPECT_EQ(result.Log, QStringList{TLineAssembler::OverflowText()});
        EXPECT_EQ(Held(assembler), held);
        const TFeedResult after = Feed(assembler, {"\r\n"});
        EXPECT_EQ(after.Lines, std::vector<std::string>{held + "\r\n"});
    } else {
        EXPECT_TRUE(result.Log.isEmpty());
        ASSERT_FALSE(result.Lines.empty());
        EXPECT_EQ(result.Lines.front(), held + "\r\n");
        std::string joined;
        for (const std::string &line : result.Lines)
            joined += line;
        EXPECT_EQ(joined, held + chunk);
        EXPECT_EQ(assembler.HeldBytes(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LineAssemblerOverflow,
                         ::testing::Values(TOverflowCase{"ExactlyFills", 62488, false},
                                           TOverflowCase{"OneByteTooMany", 62489, true},
                                           TOverflowCase{"FarTooMany", 70000, true}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(LineAssembler, OverflowOfAnEmptyBufferKeepsNothing)
{
    TLineAssembler assembler;
    const std::string chunk(TLineAssembler::BufferSize + 1, 'x');
    const TFeedResult result = Feed(assembler, {chunk});
    EXPECT_EQ(result.Log, QStringList{TLineAssembler::OverflowText()});
    EXPECT_EQ(assembler.HeldBytes(), 0);
    EXPECT_FALSE(assembler.IsDiscarding());
}

struct TLongCase {
    const char *Name;
    std::vector<std::string> Chunks;
    std::vector<std::string> Lines;
    int LongLineLogs;
};

// Case names instead of raw bytes in test listings.
[[maybe_unused]] void PrintTo(const TLongCase &c, std::ostream *os) { *os << c.Name; }

class LineAssemblerLongLine : public ::testing::TestWithParam<TLongCase> {};

TEST_P(LineAssemblerLongLine, IsDroppedAndTheStreamResynchronises)
{
    const TLongCase &c = GetParam();
    TLineAssembler assembler;
    const TFeedResult result = Feed(assembler, c.Chunks);
    EXPECT_EQ(result.Lines, c.Lines);
    EXPECT_EQ(Count(result.Log, TLineAssembler::LongLineText()), c.LongLineLogs);
    EXPECT_EQ(result.Log.size(), c.LongLineLogs);
    EXPECT_FALSE(assembler.IsDiscarding());
    EXPECT_LT(assembler.HeldBytes(), TLineAssembler::MaxLineSize);
}

const std::string L32766(32766, 'L');
const std::string L32767(32767, 'L');

INSTANTIATE_TEST_SUITE_P(
    Table, LineAssemblerLongLine,
    ::testing::Values(
        TLongCase{"LargestLineFits", {L32766 + "\r\n"}, {L32766 + "\r\n"}, 0},
        TLongCase{"LargestLineEndingInCrThenLf", {L32766 + "\r", "\n"}, {L32766 + "\r\n"}, 0},
        TLongCase{"OneByteOverInOneRead", {"A\r\n" + L32767 + "\r\nB\r\n"}, {"A\r\n", "B\r\n"}, 1},
        TLongCase{"CompletedInLaterRead", {std::string(20000, 'x'), std::string(20000, 'y') + "\r\nC\r\n"}, {"C\r\n"}, 1},
        TLongCase{"SkippedOverManyReads",
                  {std::string(30000, 'L'), std::string(3000, 'L'), std::string(5000, 'L'), "\r", "\nD\r\n"},
                  {"D\r\n"},
                  1},
        TLongCase{"CrThenOtherByteDoesNotResync",
                  {std::string(33000, 'L') + "\r", "x\r\nE\r\n"},
                  {"E\r\n"},
                  1},
        TLongCase{"TailEndingInCrIsTooLong", {L32767 + "\r", "\nF\r\n"}, {"F\r\n"}, 1},
        TLongCase{"TwoLongLines",
                  {std::string(40000, 'a'), "\r\nG\r\n" + std::string(33000, 'b'), "\r\nH\r\n"},
                  {"G\r\n", "H\r\n"},
                  2}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(LineAssembler, CommitCutsBytesWrittenInPlace)
{
    TLineAssembler assembler;
    TPoketList out;
    QStringList log;
    const std::string first = "one\r\ntw";
    std::copy(first.begin(), first.end(), assembler.WritePointer());
    assembler.Commit(first.size(), out, log);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Record(out[0]), "one\r\n");
    EXPECT_EQ(assembler.FreeSpace(), TLineAssembler::BufferSize - 2);

    const std::string second = "o\r\n";
    std::copy(second.begin(), second.end(), assembler.WritePointer());
    assembler.Commit(second.size(), out, log);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(Record(out[1]), "two\r\n");
    EXPECT_EQ(assembler.FreeSpace(), TLineAssembler::BufferSize);
    EXPECT_TRUE(log.isEmpty());
}

// Heap in use by this process (glibc), mapped blocks included.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(LineAssembler, RecordsTakeTheSizeOfTheirLines)
{
    // The worst case: one whole read of nothing but CR LF pairs.
    std::string chunk;
    while (chunk.size() + 2 <= std::size_t(TLineAssembler::MaxReadSize))
        chunk += "\r\n";
    TLineAssembler assembler;
    TPoketList out;
    QStringList log;
    const std::size_t before = HeapInUse();
    assembler.OnRecieveData(reinterpret_cast<const std::uint8_t *>(chunk.data()), chunk.size(), out, log);
    const std::size_t grown = HeapInUse() - before;
    ASSERT_EQ(out.size(), chunk.size() / 2);
    EXPECT_EQ(Record(out.back()), "\r\n");
    // Bytes per line, list slot included; a record of fixed size took 32 KB.
    EXPECT_LT(grown / out.size(), 128u);
}

TEST(LineAssembler, ClearForgetsHeldBytesAndSkipping)
{
    TLineAssembler assembler;
    Feed(assembler, {std::string(40000, 'L')});
    ASSERT_TRUE(assembler.IsDiscarding());
    assembler.Clear();
    EXPECT_FALSE(assembler.IsDiscarding());
    EXPECT_EQ(assembler.HeldBytes(), 0);
    EXPECT_EQ(Feed(assembler, {"ok\r\n"}).Lines, std::vector<std::string>{"ok\r\n"});
}

} // namespace
