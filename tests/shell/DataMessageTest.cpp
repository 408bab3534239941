/*
 * Tests the text format of TDataMessage and TDataMessageEx: a frame of Name=value lines and
 * {Name.Begin}/{Name.End} blocks. Golden files are loaded and saved back, and saving values set in
 * code must give the same bytes. Fault cases take the golden lines, change one of them through
 * WithLine and expect the read error to name the value that failed. Further tests cover the static
 * Read and Write helpers, date parsing, the refusal of line breaks on write, Assign against Copy,
 * message numbers made on several threads, and files and streams.
 */
#include "shell/ApplicationEx.h"
#include "shell/DataMessage.h"
#include "shell/Errors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <climits>
#include <functional>
#include <mutex>
#include <thread>

using namespace zemlar;

namespace {

// ZEMLAR_TESTDATA_DIR is a string literal macro pasted in front of "/shell/" by the preprocessor,
// so the folder is fixed when the test is built.
QString GoldenPath(const char *name)
{
    return QStringLiteral(ZEMLAR_TESTDATA_DIR "/shell/") + QLatin1String(name);
}

// A file that does not open is reported as a test failure and yields an empty array, as readAll on
// an unopened file returns nothing.
QByteArray GoldenBytes(const char *name)
{
    QFile file(GoldenPath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The golden text split as the message reader splits it, used as the base that each fault case
// edits.
QStringList GoldenLines(const char *name)
{
    return SplitMessageText(QString::fromUtf8(GoldenBytes(name)));
}

// Saves into an in-memory buffer so the bytes can be compared with a golden file.
QByteArray SavedBytes(const TDataMessage &message)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    message.SaveToStream(buffer);
    return buffer.data();
}

// The default arguments let a caller give only the date, or a date with part of a time.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// The bytes of the binary block of the golden message.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    // Each byte is (i × 37 + 11) mod 256: i = 0 gives 11, i = 1 gives 48, i = 7 gives 270 − 256 =
    // 14. As 37 is odd, the sequence repeats every 256 bytes.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + 11) & 0xFF);
    return bytes;
}

// The exact text of a read error, naming the value, block or class that failed.
QString ReadErrorText(const QString &name)
{
    return "Формат сообщения некорректен (ошибка чтения " + name + ").";
}

// The message of the EDataMessageError the call raises; empty when none.
QString RaisedText(const std::function<void()> &call)
{
    // Only EDataMessageError is caught; any other exception leaves the call and fails the test.
    try {
        call();
    } catch (const EDataMessageError &e) {
        return e.Message();
    }
    return {};
}

// Replaces the line starting with the prefix; an empty replacement removes it.
QStringList WithLine(QStringList lines, const QString &prefix, const QString &replacement)
{
    // Only the first line with the prefix is changed; when no line has it, the test fails and the
    // list comes back unchanged.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(prefix)) {
            if (replacement.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = replacement;
            return lines;
        }
    }
    ADD_FAILURE() << "no line " << prefix.toStdString();
    return lines;
}

} // namespace

TEST(DataMessage, GoldenMessageReadsAndWritesBackByteForByte)
{
    TDataMessage message;
    message.LoadFromFile(GoldenPath("data_message.txt"));
    EXPECT_EQ(message.MsgDate(), At(2012, 3, 6, 14, 30, 15, 123));
    EXPECT_EQ(message.MsgID(), 42);
    EXPECT_EQ(message.MsgGUID(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(message.MsgSessionDate(), At(2012, 3, 6, 14, 29));
    EXPECT_EQ(message.MsgSessionGUID(), "{0B3A1D4C-5E6F-4A7B-8C9D-0E1F2A3B4C5D}");
    EXPECT_EQ(message.MsgTag(), (TTaggedStrings{{"first", 1}, {"with.dot \"quoted\"", -7}}));
    // The unique ID is the date down to the millisecond, a '#' and the number padded to ten
    // digits, so 42 becomes 0000000042.
    EXPECT_EQ(message.GetMsgUniqueID(), "20120306143015123#0000000042");

    EXPECT_EQ(SavedBytes(message), GoldenBytes("data_message.txt"));
}

TEST(DataMessage, GoldenValuesWithQuotesDatesAndSeventyThousandBinaryBytes)
{
    TDataMessageEx read;
    read.LoadFromFile(GoldenPath("data_message_ex.txt"));
    EXPECT_EQ(read.ValueInteger(), INT_MIN);
    EXPECT_EQ(read.ValueString(), "Он сказал: \"Стоп\" = конец");
    EXPECT_TRUE(read.ValueBoolean());
    EXPECT_EQ(read.ValueDateTime(), At(2011, 4, 26, 23, 59, 59, 999));
    EXPECT_EQ(read.ValueText(), (TTaggedStrings{{"строка 1", 0}, {"", 5}}));
    EXPECT_EQ(read.ValueBinary(), Pattern(70000));

    // Written from values set here, under the golden message's header.
    TDataMessage header;
    header.LoadFromFile(GoldenPath("data_message.txt"));
    TDataMessageEx written;
    // Assign takes the header with its number and GUID, which the saved bytes need to match the
    // golden file.
    written.Assign(&header);
    written.MsgTag().clear();
    written.SetValueInteger(INT_MIN);
    written.SetValueString("Он сказал: \"Стоп\" = конец");
    written.SetValueBoolean(true);
    written.SetValueDateTime(At(2011, 4, 26, 23, 59, 59, 999));
    written.ValueText() = {{"строка 1", 0}, {"", 5}};
    written.ValueBinary() = Pattern(70000);
    EXPECT_EQ(SavedBytes(written), GoldenBytes("data_message_ex.txt"));

    // 65536 = 2184 × 30 + 16: full lines, a 16-byte line at the chunk's end,
    // then 148 full lines and 24 bytes.
    QStringList lines;
    written.SaveToStrings(lines, true);
    const qsizetype begin = lines.indexOf("{ValueBinary.Begin}");
    const qsizetype end = lines.indexOf("{ValueBinary.End}");
    // 70000 − 65536 = 4464 = 148 × 30 + 24, so the block holds 2184 full lines, the 16-byte line
    // ending the first chunk, 148 full lines and a 24-byte line.
    ASSERT_EQ(end - begin - 1, 2184 + 1 + 148 + 1);
    // A full line holds 30 bytes as 60 hex digits inside two quotes, hence 62 characters.
    EXPECT_EQ(lines[begin + 1].size(), 62);
    EXPECT_EQ(lines[begin + 2185].size(), 2 + 32);
    EXPECT_EQ(lines[begin + 2186].size(), 62);
    EXPECT_EQ(lines[end - 1].size(), 2 + 48);
}

TEST(DataMessage, ReadFaultsNameTheValue)
{
    const QStringList message = GoldenLines("data_message.txt");
    const QStringList ex = GoldenLines("data_message_ex.txt");
    // Swapping the two markers puts the block's end before its begin.
    QStringList swappedTag = message;
    swappedTag.swapItemsAt(swappedTag.indexOf("{MsgTag.Begin}"), swappedTag.indexOf("{MsgTag.End}"));
    QStringList noEnd = message;
    // Dropping the last line removes the frame's end line.
    noEnd.removeLast();

    struct Case {
        const char *what;
        QStringList lines;
        bool ex; // read as TDataMessageEx with SilentRead off
        QString name;
    };
    // Frame faults name the class, not a value. 2147483648 is 2^31, one past the largest 32-bit
    // int, so it must fail rather than wrap.
    const std::vector<Case> cases = {
        {"letters after the number", WithLine(message, "MsgID=", "MsgID=17x"), false, "MsgID"},
        {"beyond 32 bits", WithLine(message, "MsgID=", "MsgID=2147483648"), false, "MsgID"},
        {"no such day", WithLine(message, "MsgDate=", "MsgDate=2012-02-30,10:00"), false, "MsgDate"},
        {"time of four characters", WithLine(message, "MsgDate=", "MsgDate=2012-03-06,10:0"), false, "MsgDate"},
        {"no time part", WithLine(message, "MsgDate=", "MsgDate=2012-03-06"), false, "MsgDate"},
        {"hour 24", WithLine(message, "MsgDate=", "MsgDate=2012-03-06,24:00"), false, "MsgDate"},
        {"before the zero date", WithLine(message, "MsgDate=", "MsgDate=1899-12-29,23:59:59.999"), false, "MsgDate"},
        {"GUID without braces", WithLine(message, "MsgGUID=", "MsgGUID=6F9619FF-8B86-D011-B42D-00C04FC964FF"), false,
         "MsgGUID"},
        {"required value missing", WithLine(message, "MsgSessionGUID=", ""), false, "MsgSessionGUID"},
        {"item without its number", WithLine(message, "\"first\"", "\"first\""), false, "MsgTag"},
        {"item number not a number", WithLine(message, "\"first\"", "\"first\".x"), false, "MsgTag"},
        {"block end before its begin", swappedTag, false, "MsgTag"},
        {"another class's frame", WithLine(message, "[TDataMessage.Begin]", "[TDataMessageEx.Begin]"), false,
         "TDataMessage"},
        {"no end line", noEnd, false, "TDataMessage"},
        {"nothing", {}, false, "TDataMessage"},
        {"yes for a Boolean", WithLine(ex, "ValueBoolean=", "ValueBoolean=yes"), true, "ValueBoolean"},
        {"odd hexadecimal digits", WithLine(ex, "\"0B30", "\"0B305\""), true, "ValueBinary"},
        {"not hexadecimal", WithLine(ex, "\"0B30", "\"ZZ\""), true, "ValueBinary"},
        {"empty binary line", WithLine(ex, "\"0B30", "\"\""), true, "ValueBinary"},
        {"value required when not silent", WithLine(ex, "ValueString=", ""), true, "ValueString"},
        {"block required when not silent", WithLine(ex, "{ValueText.End}", "{ValueText.Ende}"), true, "ValueText"},
    };
    for (const Case &c : cases) {
        // Each failure is labelled with the case's description.
        SCOPED_TRACE(c.what);
        const QString raised = RaisedText([&] {
            if (c.ex) {
                TDataMessageEx m;
                // With SilentRead off a missing value is an error, which the last two cases need.
                m.SetSilentRead(false);
                m.LoadFromStrings(c.lines);
            } else {
                TDataMessage m;
                m.LoadFromStrings(c.lines);
            }
        });
        EXPECT_EQ(raised, ReadErrorText(c.name));
    }

    // Silent reading takes what it finds and skips what is missing.
    TDataMessageEx silent;
    silent.SetValueString("kept");
    // With the ValueString line removed, silent reading raises nothing and keeps the value set
    // before.
    EXPECT_EQ(RaisedText([&] { silent.LoadFromStrings(WithLine(ex, "ValueString=", "")); }), "");
    EXPECT_EQ(silent.ValueString(), "kept");
    // The values present in the lines still load.
    EXPECT_EQ(silent.ValueInteger(), INT_MIN);
}

TEST(DataMessage, ValueReadRules)
{
    int number = 9;
    // Spaces around the value are trimmed before the number is read.
    EXPECT_TRUE(TDataMessage::ReadInteger({"MsgID= 17 "}, "MsgID", number, true));
    EXPECT_EQ(number, 17);
    EXPECT_TRUE(TDataMessage::ReadInteger({"Other=1", "msgid=5", "MSGID=6"}, "MsgID", number, false));
    EXPECT_EQ(number, 5); // any letter case, first line wins
    // Neither a longer name nor a name inside a quoted item counts as the key.
    EXPECT_FALSE(TDataMessage::ReadInteger({"MsgIDx=1", "\"MsgID=2\".0"}, "MsgID", number, false));
    EXPECT_EQ(number, 5); // absent and optional: unchanged
    EXPECT_EQ(RaisedText([&] { TDataMessage::ReadInteger({}, "MsgID", number, true); }), ReadErrorText("MsgID"));
    EXPECT_EQ(number, 0); // absent and required: cleared
    number = 3;
    // A malformed value raises even when the value is optional, and leaves the variable as it was.
    EXPECT_EQ(RaisedText([&] { TDataMessage::ReadInteger({"MsgID=x"}, "MsgID", number, false); }),
              ReadErrorText("MsgID"));
    EXPECT_EQ(number, 3);

    bool flag = false;
    EXPECT_TRUE(TDataMessage::ReadBoolean({"ValueBoolean=true"}, "ValueBoolean", flag, true));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(TDataMessage::ReadBoolean({"ValueBoolean= FaLsE"}, "ValueBoolean", flag, true));
    EXPECT_FALSE(flag);

    // Inner quotes are doubled inside a quoted string; an unquoted value is trimmed; only the
    // first '=' splits; text after the closing quote is dropped; an unclosed quote is kept as
    // text.
    const struct {
        const char *line;
        QString value;
    } strings[] = {
        {R"(S="x ""y"" = z")", "x \"y\" = z"},
        {"S=  plain text  ", "plain text"},
        {"S=a=b", "a=b"},
        {R"(S="closed" and more)", "closed"},
        {R"(S="never closed)", "\"never closed"},
        {R"(S="")", ""},
    };
    for (const auto &s : strings) {
        QString value;
        EXPECT_TRUE(TDataMessage::ReadString({s.line}, "S", value, true));
        EXPECT_EQ(value, s.value) << s.line;
    }

    QChar c;
    EXPECT_TRUE(TDataMessage::ReadChar({"C=\"Ж\""}, "C", c, true));
    EXPECT_EQ(c, QChar(u'Ж'));
    // Four quotes are a quoted doubled quote, so the character read is a single quote.
    EXPECT_TRUE(TDataMessage::ReadChar({"C=\"\"\"\""}, "C", c, true));
    EXPECT_EQ(c, QChar(u'"'));
    // More than one character inside the quotes is a read error.
    EXPECT_EQ(RaisedText([&] { TDataMessage::ReadChar({"C=\"ab\""}, "C", c, true); }), ReadErrorText("C"));

    QStringList enumLines;
    // The enumerator is written by name, and ReadEnum maps the name back; a name the enum lacks
    // raises.
    TDataMessage::WriteEnum(enumLines, "Cursor", Qt::WaitCursor);
    EXPECT_EQ(enumLines, QStringList{"Cursor=WaitCursor"});
    Qt::CursorShape shape = Qt::ArrowCursor;
    EXPECT_TRUE(TDataMessage::ReadEnum(enumLines, "Cursor", shape, true));
    EXPECT_EQ(shape, Qt::WaitCursor);
    EXPECT_EQ(RaisedText([&] { TDataMessage::ReadEnum({"Cursor=NoSuchCursor"}, "Cursor", shape, false); }),
              ReadErrorText("Cursor"));

    QUuid guid;
    // Lower-case hex reads; writing gives upper case inside braces.
    EXPECT_TRUE(TDataMessage::ReadGUID({"G={6f9619ff-8b86-d011-b42d-00c04fc964ff}"}, "G", guid, true));
    QStringList guidLines;
    TDataMessage::WriteGUID(guidLines, "G", guid);
    EXPECT_EQ(guidLines, QStringList{"G={6F9619FF-8B86-D011-B42D-00C04FC964FF}"});

    // A block that is absent leaves the list alone unless it is required.
    TTaggedStrings items{{"old", 1}};
    // A begin line with no end counts as an absent block.
    EXPECT_FALSE(TDataMessage::ReadStrings({"{L.Begin}"}, "L", items, false));
    EXPECT_EQ(items, (TTaggedStrings{{"old", 1}}));
    // A block that is present replaces the whole list; the number follows a dot after the text,
    // which may be quoted to hold dots of its own.
    EXPECT_TRUE(TDataMessage::ReadStrings({"{L.Begin}", "plain.2", "\"a.b\".-3", "{L.End}"}, "L", items, false));
    EXPECT_EQ(items, (TTaggedStrings{{"plain", 2}, {"a.b", -3}}));
}

TEST(DataMessage, DateTimeReadRules)
{
    // Seconds and milliseconds may be left out and spaces may surround the separators, but
    // milliseconds need three digits; 1899-12-30 at midnight is value 0 and earlier moments are
    // refused.
    const struct {
        const char *text;
        bool valid;
        TDateTime value;
    } cases[] = {
        {"2011-04-26,10:20", true, At(2011, 4, 26, 10, 20)},
        {"2011-04-26,10:20:30", true, At(2011, 4, 26, 10, 20, 30)},
        {"2011-04-26,10:20:30.450", true, At(2011, 4, 26, 10, 20, 30, 450)},
        {"2011-04-26 , 10 : 20 : 30.450", true, At(2011, 4, 26, 10, 20, 30, 450)},
        {"1899-12-30,00:00", true, 0},
        {"9999-12-31,23:59:59.999", true, At(9999, 12, 31, 23, 59, 59, 999)},
        {"2011-04-26,10:20:30.45", false, 0},
        {"2011-04-26,10:60", false, 0},
        {"2011-04-26,1a:20", false, 0},
        {"0000-01-01,00:00", false, 0},
        {"1899-12-29,12:00", false, 0},
        {"", false, 0},
    };
    for (const auto &c : cases) {
        // The -1 marks the output, so a failed parse is seen to leave it untouched.
        TDateTime value = -1;
        EXPECT_EQ(ParseMessageDateTime(c.text, value), c.valid) << c.text;
        if (c.valid)
            EXPECT_EQ(value, c.value) << c.text;
        else
            EXPECT_EQ(value, -1) << c.text;
    }
    // Each field is padded: 9:05:07 with 3 ms becomes 09:05:07.003.
    EXPECT_EQ(FormatMessageDateTime(At(2011, 4, 26, 9, 5, 7, 3)), "2011-04-26,09:05:07.003");

    // Not at the format's places: three numbers with the locale's separator,
    // year first; two-digit years fall into the window around this year.
    const QLocale saved;
    // EXPECT, not ASSERT, is used until the restore below, so a failed check does not skip putting
    // the locale back.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TDateTime value = 0;
    EXPECT_TRUE(ParseMessageDateTime("2011.4.26,10:00", value));
    EXPECT_EQ(value, At(2011, 4, 26, 10));
    EXPECT_TRUE(ParseMessageDateTime("11.4.26,10:00", value));
    EXPECT_EQ(value, At(2011, 4, 26, 10));
    // The dashed date with a one-digit month fits neither the format nor the Russian locale's '.'
    // separator.
    EXPECT_FALSE(ParseMessageDateTime("2011-4-26,10:00", value));
    QLocale::setDefault(saved);
}

TEST(DataMessage, LineBreaksAreRefusedWhenWriting)
{
    QStringList lines;
    EXPECT_EQ(RaisedText([&] { TDataMessage::WriteString(lines, "ValueString", "a\r\nb"); }),
              "Значение не может содержать перевод строки (ошибка записи ValueString).");
    EXPECT_FALSE(RaisedText([&] { TDataMessage::WriteStrings(lines, "ValueText", {{"ok", 0}, {"a\nb", 0}}); })
                     .isEmpty());
    EXPECT_FALSE(RaisedText([&] { TDataMessage::WriteChar(lines, "C", QChar('\r')); }).isEmpty());
    // The failed writes add no lines.
    EXPECT_TRUE(lines.isEmpty());

    TDataMessageEx message;
    message.SetValueString("first\nsecond");
    // A line feed in a string value also makes saving the whole message fail.
    EXPECT_FALSE(RaisedText([&] { message.SaveToStrings(lines, true); }).isEmpty());
}

TEST(DataMessage, AssignKeepsTheIdentityCopyMakesANewMessage)
{
    TDataMessageEx source;
    source.SetValueInteger(7);
    source.MsgTag().append({"tag", 3});
    TDataMessageEx second;
    // Each new message takes a larger number and a fresh GUID, while all share the process's
    // session GUID.
    EXPECT_GT(second.MsgID(), source.MsgID());
    EXPECT_NE(second.MsgGUID(), source.MsgGUID());
    EXPECT_EQ(source.MsgSessionGUID(), SessionGuid());

    TDataMessageEx assigned;
    assigned.Assign(&source);
    EXPECT_EQ(assigned.MsgID(), source.MsgID());
    EXPECT_EQ(assigned.MsgGUID(), source.MsgGUID());
    EXPECT_EQ(assigned.ValueInteger(), 7);
    EXPECT_EQ(assigned.MsgTag(), source.MsgTag());

    TDataMessage loaded;
    loaded.LoadFromFile(GoldenPath("data_message.txt"));
    TDataMessageEx copied;
    // Copy takes the content, the date and the tags, but gives the copy a new number, a new GUID
    // and this session's GUID.
    copied.Copy(&loaded);
    EXPECT_GT(copied.MsgID(), second.MsgID());
    EXPECT_NE(copied.MsgGUID(), loaded.MsgGUID());
    EXPECT_EQ(copied.MsgSessionGUID(), SessionGuid());
    EXPECT_EQ(copied.MsgDate(), loaded.MsgDate());
    EXPECT_EQ(copied.MsgTag(), loaded.MsgTag());
}

TEST(DataMessage, NumbersOfMessagesMadeOnSeveralThreadsDiffer)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 500;
    std::mutex guard;
    QSet<int> ids;
    std::vector<std::thread> threads;
    // Four threads each make 500 messages; 2000 distinct numbers show no number is handed out
    // twice when messages are made at once.
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            QList<int> mine;
            for (int i = 0; i < PerThread; ++i)
                mine.append(TDataMessage().MsgID());
            // The shared set is filled under the mutex only after the thread's messages are made,
            // so the lock does not hold back message creation.
            const std::lock_guard<std::mutex> lock(guard);
            for (int id : mine)
                ids.insert(id);
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(ids.size(), Threads * PerThread);
}

TEST(DataMessage, FilesAndStreams)
{
    QTemporaryDir dir;
    TDataMessageEx message;
    message.SetValueString("Текст");
    message.ValueBinary() = QByteArray("\x00\xFF", 2);
    const QString path = dir.filePath("message.txt");
    message.SaveToFile(path);

    TDataMessageEx again;
    again.LoadFromFile(path);
    EXPECT_EQ(again.GetMsgUniqueID(), message.GetMsgUniqueID());
    EXPECT_EQ(again.ValueString(), "Текст");
    EXPECT_EQ(again.ValueBinary(), message.ValueBinary());

    // Written elsewhere: a byte order mark and bare LF line ends.
    QByteArray edited = "\xEF\xBB\xBF" + SavedBytes(message);
    // The value is edited too, so the check below proves the stream was parsed anew despite the
    // mark and LF line ends.
    edited.replace("\r\n", "\n");
    edited.replace("ValueString=\"Текст\"", "ValueString=\"Правка\"");
    QBuffer buffer(&edited);
    buffer.open(QIODevice::ReadOnly);
    again.LoadFromStream(buffer);
    EXPECT_EQ(again.ValueString(), "Правка");

    // Saving into a folder that does not exist and loading a missing file both raise a message
    // error.
    EXPECT_FALSE(RaisedText([&] { message.SaveToFile(dir.filePath("missing/message.txt")); }).isEmpty());
    EXPECT_FALSE(RaisedText([&] { again.LoadFromFile(dir.filePath("missing.txt")); }).isEmpty());
}
