/*
 * These tests check TProfileFile, an in-memory INI model that is loaded from bytes or a file, read
 * with typed defaults, edited, and written back. Section and key names match regardless of case,
 * while existing lines keep their spelling and layout. Writing always uses CRLF and UTF-8. Loading
 * chooses between UTF-8 and Windows-1251 by what the bytes hold, and records whether decoding was
 * lossless; a lossy file is copied to .bak before it is first rewritten. The free helpers for
 * formatting and parsing floats and date-times, and for decoding Windows-1251, are tested
 * alongside.
 */
#include "monitor/ProfileFile.h"

#include "monitor/OptionsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <sys/stat.h>

namespace zemlar {
namespace {

QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// The load result is ignored; callers check what was parsed.
TProfileFile Parse(const QByteArray &lfText)
{
    TProfileFile ini;
    ini.LoadFromBytes(Crlf(lfText));
    return ini;
}

// New keys go after the last key of their section, before its blank line, and new sections come
// after a blank line at the end. Writing A replaces only its value.
TEST(ProfileFile, NewKeysGoToTheEndOfTheirSectionAndNewSectionsToTheEndOfTheFile)
{
    TProfileFile ini = Parse("; options\n"
                             "[First]\n"
                             "A=1\n"
                             "B = two \n"
                             "\n"
                             "[Second]\n"
                             "C=3\n");
    ini.WriteString("First", "New", "x");
    ini.WriteString("Second", "D", "4");
    ini.WriteString("Third", "E", "5");
    ini.WriteInteger("First", "A", 10);
    ini.WriteString("Third", "F", "6");
    // Matched regardless of case, and the value is unchanged, so the spaced original line is not
    // rewritten.
    ini.WriteString("first", "b", "two"); // same value: the line stays as it was
    EXPECT_EQ(ini.ToBytes(), Crlf("; options\n"
                                  "[First]\n"
                                  "A=10\n"
                                  "B = two \n"
                                  "New=x\n"
                                  "\n"
                                  "[Second]\n"
                                  "C=3\n"
                                  "D=4\n"
                                  "\n"
                                  "[Third]\n"
                                  "E=5\n"
                                  "F=6\n"));
    EXPECT_EQ(ini.Sections(), QStringList({"First", "Second", "Third"}));
    EXPECT_EQ(ini.Keys("first"), QStringList({"A", "B", "New"}));
}

// The first section gets no blank line before it; each later section is separated by exactly one.
TEST(ProfileFile, AnEmptyFileGetsNoLeadingBlankLine)
{
    TProfileFile ini;
    ini.WriteBool("S", "K", true);
    ini.WriteBool("T", "K", false);
    EXPECT_EQ(ini.ToBytes(), Crlf("[S]\nK=1\n\n[T]\nK=0\n"));
}

TEST(ProfileFile, NamesCompareWithoutRegardToCase)
{
    TProfileFile ini = Parse("[Main Section]\nSomeKey=Value\n");
    EXPECT_EQ(ini.ReadString("MAIN SECTION", "somekey", "-"), "Value");
    EXPECT_TRUE(ini.SectionExists("main section"));
    EXPECT_TRUE(ini.ValueExists("Main Section", "SOMEKEY"));
    ini.WriteString("main SECTION", "SOMEKEY", "Other");
    // The line keeps its spelling; no second section or key appears.
    EXPECT_EQ(ini.ToBytes(), Crlf("[Main Section]\nSomeKey=Other\n"));
}

TEST(ProfileFile, EraseSectionRemovesItsLinesOnly)
{
    // Both spellings of the section are erased together with their comment line. The blank lines
    // between sections remain, including a trailing one.
    TProfileFile ini = Parse("[A]\nx=1\n\n[OBJECT_INFO_5]\nn=a\n; note\n\n[B]\ny=2\n\n[object_info_5]\nn=b\n");
    ini.EraseSection("OBJECT_INFO_5");
    EXPECT_EQ(ini.ToBytes(), Crlf("[A]\nx=1\n\n[B]\ny=2\n\n"));
    EXPECT_FALSE(ini.SectionExists("OBJECT_INFO_5"));
    // Erasing a section that does not exist changes nothing.
    ini.EraseSection("missing");
    ini.WriteString("C", "z", "3"); // the blank line is already there
    EXPECT_EQ(ini.ToBytes(), Crlf("[A]\nx=1\n\n[B]\ny=2\n\n[C]\nz=3\n"));
}

TEST(ProfileFile, DeleteKeyLeavesTheRest)
{
    TProfileFile ini = Parse("[A]\nx=1\ny=2\n");
    // Names match regardless of case here too; only the x line goes.
    ini.DeleteKey("a", "X");
    EXPECT_EQ(ini.ToBytes(), Crlf("[A]\ny=2\n"));
}

TEST(ProfileFile, MissingSectionsAndKeysReadAsDefaults)
{
    TProfileFile ini = Parse("[A]\nx=1\nempty=\n");
    EXPECT_EQ(ini.ReadString("B", "x", "def"), "def");
    EXPECT_EQ(ini.ReadString("A", "y", "def"), "def");
    // An empty value is still present, so ReadString gives "", while ReadInteger cannot parse it
    // and returns its default.
    EXPECT_EQ(ini.ReadString("A", "empty", "def"), "");
    EXPECT_EQ(ini.ReadInteger("A", "empty", 42), 42);
    EXPECT_TRUE(ini.ReadBool("A", "y", true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("A", "y", 13.2), 13.2);
    const QDateTime def(QDate(2000, 1, 1), QTime(9, 0));
    EXPECT_EQ(ini.ReadDateTime("A", "y", def), def);
}

TEST(ProfileFile, ValuesAreTrimmedAndLoseEnclosingQuotes)
{
    // Keys and values are trimmed at both ends. A matching pair of quotes is stripped; an unclosed
    // or mismatched quote stays in the value.
    TProfileFile ini = Parse("[A]\n"
                             "  spaced  =   a b  \n"
                             "double=\"quoted text\"\n"
                             "single='x'\n"
                             "half=\"open\n"
                             "mixed=\"a'\n");
    EXPECT_EQ(ini.ReadString("A", "spaced", ""), "a b");
    EXPECT_EQ(ini.ReadString("A", "double", ""), "quoted text");
    EXPECT_EQ(ini.ReadString("A", "single", ""), "x");
    EXPECT_EQ(ini.ReadString("A", "half", ""), "\"open");
    EXPECT_EQ(ini.ReadString("A", "mixed", ""), "\"a'");
}

TEST(ProfileFile, LineBreaksInValuesDoNotSplitTheLine)
{
    TProfileFile ini;
    // CR and LF are each replaced by a space, so "one\r\ntwo" is written as "one  two" on a single
    // line.
    ini.WriteString("A", "k", "one\r\ntwo");
    EXPECT_EQ(ini.ToBytes(), Crlf("[A]\nk=one  two\n"));
}

TEST(ProfileFile, AnyLineEndIsReadAndCrLfIsWritten)
{
    TProfileFile ini;
    // Bare LF, CRLF and bare CR all end lines, and the last line needs no terminator; everything
    // is written back with CRLF.
    ini.LoadFromBytes("[A]\nx=1\r\n[B]\ry=2");
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 1);
    EXPECT_EQ(ini.ReadInteger("B", "y", 0), 2);
    EXPECT_EQ(ini.ToBytes(), Crlf("[A]\nx=1\n[B]\ny=2\n"));
}

struct IntegerCase {
    const char *text;
    int expected;
};

void PrintTo(const IntegerCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class ProfileInteger : public ::testing::TestWithParam<IntegerCase> {};

// Every rejected text yields the default 7, so failures are easy to tell from parsed values.
TEST_P(ProfileInteger, ReadsLikeTheProfileApi)
{
    TProfileFile ini = Parse(QByteArray("[A]\nk=") + GetParam().text + "\n");
    EXPECT_EQ(ini.ReadInteger("A", "k", 7), GetParam().expected) << GetParam().text;
}

// Both $ and 0x mark hex. $FFFFFFFF wraps to -1, while 2147483648 overflows and gives the default.
// Trailing text, decimals and a double sign are rejected.
INSTANTIATE_TEST_SUITE_P(Texts, ProfileInteger,
                         ::testing::Values(IntegerCase{"12", 12}, IntegerCase{" 12 ", 12}, IntegerCase{"-5", -5},
                                           IntegerCase{"+5", 5}, IntegerCase{"$1F", 31}, IntegerCase{"0x1f", 31},
                                           IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"-2147483648", INT_MIN},
                                           IntegerCase{"2147483648", 7}, IntegerCase{"abc", 7},
                                           IntegerCase{"12abc", 7}, IntegerCase{"1.5", 7}, IntegerCase{"--1", 7},
                                           IntegerCase{"", 7}));

TEST(ProfileFile, BooleansAreIntegers)
{
    // Any integer other than zero is true; "true" is not an integer, so each call returns the
    // default it was given.
    TProfileFile ini = Parse("[A]\none=1\nzero=0\ntwo=2\nword=true\n");
    EXPECT_TRUE(ini.ReadBool("A", "one", false));
    EXPECT_FALSE(ini.ReadBool("A", "zero", true));
    EXPECT_TRUE(ini.ReadBool("A", "two", false));
    EXPECT_FALSE(ini.ReadBool("A", "word", false)); // not an integer: the default
    EXPECT_TRUE(ini.ReadBool("A", "word", true));
}

struct FloatCase {
    double value;
    const char *text;
    double tolerance = 0; // 15 digits do not hold every double
};

void PrintTo(const FloatCase &c, std::ostream *os)
{
    *os << c.text;
}

class ProfileFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(ProfileFloat, WritesTheShortestFormAndReadsItBack)
{
    // The shortest text: an uppercase E with no plus sign or leading zeros in the exponent, and at
    // most 15 significant digits, so 3345.0746 / 60 prints as 55.7512433333333.
    EXPECT_EQ(FormatProfileFloat(GetParam().value), QString::fromLatin1(GetParam().text));
    double back = -1;
    ASSERT_TRUE(ParseProfileFloat(QString::fromLatin1(GetParam().text), &back));
    if (GetParam().tolerance == 0)
        EXPECT_EQ(back, GetParam().value);
    else
        EXPECT_NEAR(back, GetParam().value, GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Values, ProfileFloat,
                         ::testing::Values(FloatCase{13.2, "13.2"}, FloatCase{10, "10"}, FloatCase{0, "0"},
                                           FloatCase{-37.5, "-37.5"}, FloatCase{1e-5, "1E-5"},
                                           FloatCase{1.5e20, "1.5E20"},
                                           FloatCase{3345.0746 / 60, "55.7512433333333", 1e-12}));

TEST(ProfileFile, FloatsAcceptADecimalCommaAndRejectGarbage)
{
    double value = 0;
    // A decimal comma and surrounding spaces are accepted; an empty text, letters, two points, inf
    // and nan are all rejected.
    EXPECT_TRUE(ParseProfileFloat(" 13,2 ", &value));
    EXPECT_DOUBLE_EQ(value, 13.2);
    for (const char *bad : {"", "abc", "1.2.3", "inf", "nan"})
        EXPECT_FALSE(ParseProfileFloat(QString::fromLatin1(bad), &value)) << bad;
}

struct DateTimeCase {
    const char *text;
    QDateTime expected; // invalid: not a date-time
};

void PrintTo(const DateTimeCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class ProfileDateTime : public ::testing::TestWithParam<DateTimeCase> {};

TEST_P(ProfileDateTime, IsReadLeniently)
{
    EXPECT_EQ(ParseProfileDateTime(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

const QDateTime NineOClock(QDate(2000, 1, 1), QTime(9, 0));

// Accepted forms include one-digit day and month, slashes, ISO dates with a space or T, and
// fractional seconds. Two-digit years 00 and 99 become 2000 and 1999, and a time alone gets the
// date 30.12.1899. Day 32 or hour 25 gives an invalid QDateTime.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProfileDateTime,
    ::testing::Values(DateTimeCase{"01.01.2000 9:00:00", NineOClock}, DateTimeCase{"1.01.2000 9:00:00", NineOClock},
                      DateTimeCase{"1.1.2000 09:00", NineOClock}, DateTimeCase{" 01.01.2000 ", QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
                      DateTimeCase{"1/1/00 9:00:00", NineOClock}, DateTimeCase{"2000-01-01 09:00:00", NineOClock},
                      DateTimeCase{"2000-01-01T09:00:00", NineOClock},
                      DateTimeCase{"05.03.2011 14:07:09.5", QDateTime(QDate(2011, 3, 5), QTime(14, 7, 9, 500))},
                      DateTimeCase{"9:30", QDateTime(QDate(1899, 12, 30), QTime(9, 30))},
                      DateTimeCase{"31.12.99 23:59:59", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))},
                      DateTimeCase{"32.01.2000", QDateTime()}, DateTimeCase{"01.01.2000 25:00:00", QDateTime()},
                      DateTimeCase{"abc", QDateTime()}, DateTimeCase{"", QDateTime()}));

TEST(ProfileFile, DateTimesAreWrittenInOneForm)
{
    // The form is dd.MM.yyyy H:mm:ss; milliseconds are dropped, so 23:05:07.900 is not rounded up.
    EXPECT_EQ(FormatProfileDateTime(QDateTime(QDate(2000, 1, 1), QTime(9, 0))), "01.01.2000 9:00:00");
    EXPECT_EQ(FormatProfileDateTime(QDateTime(QDate(2011, 12, 31), QTime(23, 5, 7, 900))), "31.12.2011 23:05:07");
}

TEST(ProfileFile, ReadsUtf8AndFallsBackToWindows1251)
{
    // The same text is loaded as plain UTF-8, as UTF-8 behind a byte order mark, and as bytes that
    // are not UTF-8 and so fall back to Windows-1251.
    const QString expected = QStringLiteral("Привет, ёж №1");
    TProfileFile utf8;
    utf8.LoadFromBytes("[A]\r\nk=" + expected.toUtf8() + "\r\n");
    EXPECT_EQ(utf8.ReadString("A", "k", ""), expected);

    TProfileFile bom;
    bom.LoadFromBytes("\xEF\xBB\xBF[A]\r\nk=" + expected.toUtf8() + "\r\n");
    EXPECT_EQ(bom.ReadString("A", "k", ""), expected);

    TProfileFile ansi;
    ansi.LoadFromBytes("[A]\r\nk=\xCF\xF0\xE8\xE2\xE5\xF2, \xB8\xE6 \xB9\x31\r\n");
    EXPECT_EQ(ansi.ReadString("A", "k", ""), expected);
    // Written back as UTF-8.
    EXPECT_EQ(ansi.ToBytes(), "[A]\r\nk=" + expected.toUtf8() + "\r\n");
}

struct TEncodingCase {
    const char *Name;
    QByteArray Bytes; // a note "n" beside a caption "c"
    QString Note;
    QString Caption;
    // Whether decoding kept every byte; false when any byte had to become U+FFFD.
    bool Lossless;
};

// Case names instead of raw bytes in test listings.
[[maybe_unused]] void PrintTo(const TEncodingCase &c, std::ostream *os) { *os << c.Name; }

class ProfileEncoding : public ::testing::TestWithParam<TEncodingCase> {};

TEST_P(ProfileEncoding, IsChosenByWhatTheBytesHold)
{
    const TEncodingCase &c = GetParam();
    TProfileFile ini;
    ini.LoadFromBytes(c.Bytes);
    EXPECT_EQ(ini.ReadString("A", "n", "-"), c.Note);
    EXPECT_EQ(ini.ReadString("A", "c", "-"), c.Caption);
    EXPECT_EQ(ini.IsLossless(), c.Lossless);
}

const QString Bus = QStringLiteral("Автобус");
const QString Fuel = QStringLiteral("Уровень топлива");

// Text that is otherwise UTF-8 keeps UTF-8 despite one bad or truncated byte, getting U+FFFD and
// losing Lossless, rather than switching the whole file to Windows-1251. Several byte order marks
// are all stripped. Overlong and surrogate sequences send the file to Windows-1251, which decodes
// them losslessly.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileEncoding,
    ::testing::Values(
        TEncodingCase{"Utf8", "[A]\r\nn=" + Bus.toUtf8() + "\r\nc=" + Fuel.toUtf8() + "\r\n", Bus, Fuel, true},
        TEncodingCase{"Utf8WithOneBadByte", "[A]\r\nn=" + Bus.toUtf8() + "\xFF\r\nc=" + Fuel.toUtf8() + "\r\n",
                      Bus + QChar(0xFFFD), Fuel, false},
        TEncodingCase{"Utf8WithATruncatedSequence",
                      "[A]\r\nn=\xD0" + Bus.toUtf8() + "\r\nc=" + Fuel.toUtf8() + "\r\n", QChar(0xFFFD) + Bus, Fuel,
                      false},
        TEncodingCase{"RepeatedByteOrderMarks",
                      "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nn=" + Bus.toUtf8() + "\r\nc=" + Fuel.toUtf8() + "\r\n",
                      Bus, Fuel, true},
        TEncodingCase{"BomUtf8WithOneBadByte", "\xEF\xBB\xBF[A]\r\nn=\xC0\r\nc=" + Fuel.toUtf8() + "\r\n",
                      QString(QChar(0xFFFD)), Fuel, false},
        TEncodingCase{"Windows1251", "[A]\r\nn=\xC0\xE2\xF2\xEE\xE1\xF3\xF1\r\nc=\xB9\x31\r\n", Bus,
                      QStringLiteral("№1"), true},
        // Overlong and surrogate forms are no UTF-8 text.
        TEncodingCase{"Windows1251ThatLooksLikeBrokenUtf8", "[A]\r\nn=\xC1\xBF\r\nc=\xED\xA0\x80\r\n",
                      QStringLiteral("Бї"), QStringLiteral("н\u00A0Ђ"), true}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(ProfileFile, LossyFileIsKeptAsBakBeforeItIsRewritten)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/test.ini";
    const QByteArray original = "[A]\r\nn=" + Bus.toUtf8() + "\xFF\r\nc=" + Fuel.toUtf8() + "\r\n";
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    auto readAll = [](const QString &fileName) {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    };

    TProfileFile ini;
    // A lossy load followed by a save to the same name first copies the original bytes to name.bak
    // with mode 0600. The U+FFFD is then written as UTF-8.
    ASSERT_TRUE(ini.LoadFromFile(name));
    ASSERT_FALSE(ini.IsLossless());
    ini.WriteString("A", "k", "1");
    ASSERT_TRUE(ini.SaveToFile(name));
    EXPECT_EQ(readAll(name + ".bak"), original);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(name + ".bak").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readAll(name), "[A]\r\nn=" + Bus.toUtf8() + "\xEF\xBF\xBD\r\nc=" + Fuel.toUtf8() + "\r\nk=1\r\n");

    // Later saves leave the copy of the original alone.
    ini.WriteString("A", "k", "2");
    ASSERT_TRUE(ini.SaveToFile(name));
    EXPECT_EQ(readAll(name + ".bak"), original);

    // A lossless reading, or a save to another file, keeps no copy.
    QTemporaryDir clean;
    // Reloading the rewritten file is lossless, so saving it elsewhere makes no copy. A lossy
    // profile loaded from bytes has no source file, so its save makes none either.
    TProfileFile good;
    ASSERT_TRUE(good.LoadFromFile(name));
    EXPECT_TRUE(good.IsLossless());
    good.WriteString("A", "k", "3");
    ASSERT_TRUE(good.SaveToFile(clean.path() + "/copy.ini"));
    TProfileFile lossy;
    lossy.LoadFromBytes(original);
    ASSERT_TRUE(lossy.SaveToFile(clean.path() + "/other.ini"));
    EXPECT_EQ(QDir(clean.path()).entryList(QDir::Files), QStringList({"copy.ini", "other.ini"}));
}

TEST(ProfileFile, OptionsWithOneBadByteKeepTheirRussianTexts)
{
    // A note saved by another program with one byte that is no UTF-8.
    QTemporaryDir dir;
    const QString name = dir.path() + "/Zemlar_2011_Personal.ini";
    // One note holds a byte that is not UTF-8. The store must keep both Cyrillic notes, turning
    // only that byte into U+FFFD, and its first save must leave the original in .bak.
    const QByteArray original = "[APPLICATION_OPTIONS]\r\nINI_VERSION=2\r\nOBJECT_AMOUNT=2\r\n"
                                "[OBJECT_LIST]\r\nOBJECT_0=12\r\nOBJECT_1=15\r\n"
                                "[OBJECT_INFO_12]\r\nOBJECT_NOTE=" + Bus.toUtf8() + "\r\n"
                                "[OBJECT_INFO_15]\r\nOBJECT_NOTE=" + Fuel.toUtf8() + " \x96 5\r\n";
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    {
        TOptionsStore store(name);
        const TApplicationOptions options = store.GetApplicationOptions();
        EXPECT_EQ(options.ObjectNote[0], Bus);
        EXPECT_EQ(options.ObjectNote[1], Fuel + QStringLiteral(" \uFFFD 5"));
        store.SaveCurrentObjectIndex(1);
    }
    QFile backup(name + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), original);
    TOptionsStore again(name);
    EXPECT_EQ(again.GetApplicationOptions().ObjectNote[0], Bus);
}

TEST(ProfileFile, Windows1251CoversTheWholeUpperHalf)
{
    QByteArray all;
    // All 128 bytes of the upper half decode to one character each.
    for (int b = 0x80; b <= 0xFF; ++b)
        all.append(char(b));
    const QString text = DecodeWindows1251(all);
    ASSERT_EQ(text.size(), 128);
    EXPECT_EQ(text[0x88 - 0x80], QChar(0x20AC));  // euro sign
    EXPECT_EQ(text[0xA8 - 0x80], QChar(0x0401));  // Ё
    EXPECT_EQ(text[0xB9 - 0x80], QChar(0x2116));  // №
    EXPECT_EQ(text[0xC0 - 0x80], QChar(0x0410));  // А
    EXPECT_EQ(text[0xFF - 0x80], QChar(0x044F));  // я
}

TEST(ProfileFile, SaveIsAtomicPrivateAndCreatesTheFolder)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/sub/folder/test.ini";
    TProfileFile ini;
    ini.WriteString("A", "k", "v");
    QString error;
    // Saving creates the missing nested folders; the second save replaces the content.
    ASSERT_TRUE(ini.SaveToFile(name, &error)) << error.toStdString();
    ini.WriteString("A", "k", "w");
    ASSERT_TRUE(ini.SaveToFile(name, &error)) << error.toStdString();

    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[A]\r\nk=w\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path() + "/sub/folder").entryList(QDir::Files | QDir::Hidden), QStringList({"test.ini"}));

    TProfileFile back;
    ASSERT_TRUE(back.LoadFromFile(name));
    EXPECT_EQ(back.ReadString("a", "K", ""), "w");
}

TEST(ProfileFile, LoadingAMissingFileGivesAnEmptyProfile)
{
    QTemporaryDir dir;
    TProfileFile ini = Parse("[A]\nk=1\n");
    // A failed load also clears what was loaded before, leaving an empty profile that writes no
    // bytes.
    EXPECT_FALSE(ini.LoadFromFile(dir.path() + "/none.ini"));
    EXPECT_TRUE(ini.IsEmpty());
    EXPECT_EQ(ini.ToBytes(), QByteArray());
}

TEST(ProfileFile, SaveFailsWhenTheFolderCannotBeMade)
{
    QTemporaryDir dir;
    // A plain file occupies the folder's path, so the folder cannot be made; the save returns
    // false and fills the error text.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TProfileFile ini;
    ini.WriteString("A", "k", "v");
    QString error;
    EXPECT_FALSE(ini.SaveToFile(dir.path() + "/file/test.ini", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace zemlar
