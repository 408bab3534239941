/*
 * Checks the tagged value stream writer and reader: the exact bytes written for each kind of
 * value, reading back the same value with nothing left over, and the error message the reader
 * gives for each kind of damaged input. Written collects a TValueWriter's output in a QBuffer.
 * ReadBack and ReadError run a TValueReader over given bytes. Buffer sizes of 1, 2, 3 and 7 bytes
 * make values straddle buffer refills, and a sequential device checks reading when the size is
 * unknown.
 */
#include "store/ValueStream.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <limits>

using namespace zemlar;

namespace {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Flush must run before buffer.data(); otherwise bytes still held in the writer's own buffer would
// be missing. bufSize lets a case force a tiny buffer.
QByteArray Written(const std::function<void(TValueWriter &)> &write, int bufSize = DefaultValueStreamBufSize)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TValueWriter writer(buffer, bufSize);
    write(writer);
    writer.Flush();
    return buffer.data();
}

// The message of the EValueStreamError that reading the bytes raises.
QString ReadError(const QByteArray &bytes, const std::function<void(TValueReader &)> &read)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TValueReader reader(buffer);
    try {
        read(reader);
    } catch (const EValueStreamError &e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

template <class T> T ReadBack(const QByteArray &bytes, const std::function<T(TValueReader &)> &read)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TValueReader reader(buffer);
    T value = read(reader);
    // A reader that consumes fewer bytes than were written fails here, even if the value it
    // returns is right.
    EXPECT_TRUE(reader.AtEnd());
    return value;
}

struct TIntegerCase {
    qint32 Value;
    const char *Bytes;
};

TEST(ValueStream, IntegersTakeTheSmallestTag)
{
    // The pairs 127/128, -128/-129, 32767/32768 and -32768 sit on both sides of each width change,
    // so an off-by-one in choosing the tag shows as wrong bytes.
    const TIntegerCase cases[] = {
        {100, "0264"},
        {1000, "03e803"},
        {100000, "04a0860100"},
        {0, "0200"},
        {-1, "02ff"},
        {127, "027f"},
        {-128, "0280"},
        {128, "038000"},
        {-129, "037fff"},
        {32767, "03ff7f"},
        {-32768, "030080"},
        {32768, "0400800000"},
        {std::numeric_limits<qint32>::min(), "0400000080"},
        {std::numeric_limits<qint32>::max(), "04ffffff7f"},
    };
    for (const TIntegerCase &c : cases) {
        SCOPED_TRACE(c.Value);
        const QByteArray bytes = Written([&](TValueWriter &w) { w.WriteInteger(c.Value); });
        EXPECT_EQ(bytes.toHex(), QByteArray(c.Bytes));
        EXPECT_EQ(ReadBack<qint32>(bytes, [](TValueReader &r) { return r.ReadInteger(); }), c.Value);
    }
}

struct TStringCase {
    const char *Name;
    QString Value;
    QByteArray Bytes;
};

TEST(ValueStream, StringsTakeTheirFormByTheUtf8Rule)
{
    // Lengths 255 and 300 sit on either side of the 255-byte limit named in the cases, where the
    // writer changes form.
    const QString ascii300(300, QLatin1Char('a'));
    const QString ascii255(255, QLatin1Char('z'));
    const TStringCase cases[] = {
        {"empty", QString(), Hex("1200000000")},
        {"ASCII short", QStringLiteral("abc"), Hex("0603") + "abc"},
        {"ASCII 255 bytes", ascii255, Hex("06ff") + ascii255.toLatin1()},
        {"ASCII over 255 bytes", ascii300, Hex("0c2c010000") + ascii300.toLatin1()},
        {"Cyrillic only", QStringLiteral("Привет"), Hex("1206000000") + Hex("1f0440043804320435044204")},
        {"Cyrillic and Latin", QStringLiteral("Дом 5"), Hex("1408000000") + Hex("d094d0bed0bc2035")},
        {"three-byte letters", QStringLiteral("中"), Hex("1201000000") + Hex("2d4e")},
        {"surrogate pair", QString::fromUtf8("\xF0\x9F\x98\x80"), Hex("1202000000") + Hex("3dd800de")},
    };
    // Each case fixes the exact bytes, so writing a string in a different form fails here even if
    // it still reads back.
    for (const TStringCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = Written([&](TValueWriter &w) { w.WriteString(c.Value); });
        EXPECT_EQ(bytes.toHex(), c.Bytes.toHex());
        EXPECT_EQ(ReadBack<QString>(bytes, [](TValueReader &r) { return r.ReadString(); }), c.Value);
    }
}

TEST(ValueStream, ReaderAcceptsEveryStringForm)
{
    // The reader must take all four forms for the same text, including forms the writer does not
    // pick for ASCII.
    const QByteArray forms[] = {
        Hex("0603") + "abc",
        Hex("0c03000000") + "abc",
        Hex("1203000000") + Hex("610062006300"),
        Hex("1403000000") + "abc",
    };
    for (const QByteArray &bytes : forms)
        EXPECT_EQ(ReadBack<QString>(bytes, [](TValueReader &r) { return r.ReadString(); }), QStringLiteral("abc"))
            << bytes.toHex().constData();
}

TEST(ValueStream, OtherValuesAndTheirBytes)
{
    struct TCase {
        const char *Name;
        std::function<void(TValueWriter &)> Write;
        const char *Bytes;
    } cases[] = {
        {"signature", [](TValueWriter &w) { w.WriteSignature(); }, "54504630"},
        {"list", [](TValueWriter &w) { w.WriteListBegin(), w.WriteListEnd(); }, "0100"},
        {"false, true", [](TValueWriter &w) { w.WriteBoolean(false), w.WriteBoolean(true); }, "0809"},
        {"date 26.04.2011 12:00", [](TValueWriter &w) { w.WriteDate(40659.5); }, "110000000070dae340"},
        {"currency 1.2345", [](TValueWriter &w) { w.WriteCurrency(12345); }, "103930000000000000"},
        {"currency -1.2345", [](TValueWriter &w) { w.WriteCurrency(-12345); }, "10c7cfffffffffffff"},
        {"extended 1", [](TValueWriter &w) { w.WriteFloat(1.0L); }, "050000000000000080ff3f"},
        {"extended -2.5", [](TValueWriter &w) { w.WriteFloat(-2.5L); }, "0500000000000000a000c0"},
        {"extended 0", [](TValueWriter &w) { w.WriteFloat(0.0L); }, "0500000000000000000000"},
        {"extended 0.1 (from double)", [](TValueWriter &w) { w.WriteFloat(0.1); }, "0500d0ccccccccccccfb3f"},
        {"ident", [](TValueWriter &w) { w.WriteIdent(QStringLiteral("TdxMemDataEx")); }, "070c5464784d656d446174614578"},
        {"special idents", [](TValueWriter &w) {
             for (const char *name : {"False", "TRUE", "null", "Nil"})
                 w.WriteIdent(QLatin1String(name));
         }, "0809000d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Written(c.Write).toHex(), Hex(c.Bytes).toHex());
        // Writing through a one-byte buffer must give identical bytes, so flushing in the middle
        // of a value loses nothing and reorders nothing.
        EXPECT_EQ(Written(c.Write, 1).toHex(), Hex(c.Bytes).toHex()) << "one-byte buffer";
    }
}

TEST(ValueStream, ValuesReadBackAsWritten)
{
    const QByteArray bytes = Written([](TValueWriter &w) {
        w.WriteSignature();
        w.WriteIdent(QStringLiteral("ZemlarExpert.ExportFile[eiStore]"));
        w.WriteIdent(QStringLiteral("nil"));
        w.WriteListBegin();
        w.WriteDate(40659.75);
        w.WriteFloat(-1234.5678);
        w.WriteCurrency(-99990000);
        w.WriteBoolean(true);
        w.WriteListEnd();
    });
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The 3-byte buffer is smaller than most of the values, so nearly every read crosses a refill.
    TValueReader reader(buffer, 3);
    reader.ReadSignature();
    EXPECT_EQ(reader.ReadIdent(), QStringLiteral("ZemlarExpert.ExportFile[eiStore]"));
    EXPECT_EQ(reader.ReadIdent(), QStringLiteral("nil"));
    reader.ReadListBegin();
    // EndOfList is false before the first item and true only after the last, which is why
    // ReadListEnd follows it.
    EXPECT_FALSE(reader.EndOfList());
    EXPECT_EQ(reader.ReadDate(), 40659.75);
    // -1234.5678 was written from a double, so converting back must give that double exactly.
    EXPECT_EQ(double(reader.ReadFloat()), -1234.5678);
    EXPECT_EQ(reader.ReadCurrency(), -99990000);
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_TRUE(reader.EndOfList());
    reader.ReadListEnd();
    EXPECT_TRUE(reader.AtEnd());
    // Position counts the consumed bytes, so after the last value it equals the length written.
    EXPECT_EQ(reader.Position(), bytes.size());
}

TEST(ValueStream, DamagedDataFailsWithItsReason)
{
    // Length fields far larger than the bytes present must still give the end-of-stream message. A
    // negative length, broken UTF-8 and a wrong tag each have a message of their own, and a wrong
    // tag is named in decimal: byte 0x15 reports 21. A signature cut short gives the signature
    // message, not the end-of-stream one.
    const auto integer = [](TValueReader &r) { r.ReadInteger(); };
    const auto string = [](TValueReader &r) { r.ReadString(); };
    const QString end = QStringLiteral("Формат потока некорректен (неожиданный конец потока).");
    struct TCase {
        const char *Name;
        QByteArray Bytes;
        std::function<void(TValueReader &)> Read;
        QString Error;
    } cases[] = {
        {"nothing", QByteArray(), integer, end},
        {"short integer", Hex("04a086"), integer, end},
        {"short string", Hex("0605") + "ab", string, end},
        {"short UTF-16 string", Hex("1202000000") + Hex("6100"), string, end},
        {"string claims 2 GB", Hex("14ffffff7f") + "abc", string, end},
        {"UTF-16 claims 4 GB", Hex("12ffffff7f") + "abc", string, end},
        {"negative length", Hex("0cfeffffff") + "abc", string, QStringLiteral("Формат потока некорректен (длина строки).")},
        {"broken UTF-8", Hex("1402000000c328"), string, QStringLiteral("Формат потока некорректен (строка UTF-8).")},
        {"string for an integer", Hex("0603") + "abc", integer,
         QStringLiteral("Формат потока некорректен (тип значения 6 вместо целого).")},
        {"unknown tag", Hex("15"), string, QStringLiteral("Формат потока некорректен (тип значения 21 вместо строки).")},
        {"integer for a boolean", Hex("0201"), [](TValueReader &r) { r.ReadBoolean(); },
         QStringLiteral("Формат потока некорректен (тип значения 2 вместо логического).")},
        {"list end missing", Hex("01"), [](TValueReader &r) { r.ReadListBegin(), r.ReadListEnd(); }, end},
        {"wrong signature", QByteArray("TPF1"), [](TValueReader &r) { r.ReadSignature(); },
         QStringLiteral("Формат потока некорректен (сигнатура).")},
        {"short signature", QByteArray("TP"), [](TValueReader &r) { r.ReadSignature(); },
         QStringLiteral("Формат потока некорректен (сигнатура).")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadError(c.Bytes, c.Read), c.Error) << c.Name;
}

// A device that cannot seek and says nothing of its size: the reader can
// only learn the true length by reading.
class TPipeDevice : public QIODevice {
public:
    // The device opens itself in the constructor, so a reader can use it at once.
    explicit TPipeDevice(QByteArray data) : FData(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // It hands back at most the bytes that remain; 0 tells the reader the data has run out.
        const qint64 n = std::min<qint64>(maxSize, FData.size() - FAt);
        std::memcpy(data, FData.constData() + FAt, size_t(n));
        FAt += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FAt = 0;
};

TEST(ValueStream, SequentialDeviceIsReadAsFarAsItGoes)
{
    // The length field claims far more than the three bytes present, and the device reports no
    // size, so the reader must find the shortfall only by reading to the end.
    TPipeDevice pipe(Hex("14ffffff7f") + "abc");
    TValueReader reader(pipe, 2);
    EXPECT_THROW(reader.ReadString(), EValueStreamError);

    // A true 300-byte string through a 7-byte buffer must be read whole across many refills.
    TPipeDevice good(Hex("0c2c010000") + QByteArray(300, 'q'));
    TValueReader goodReader(good, 7);
    EXPECT_EQ(goodReader.ReadString(), QString(300, QLatin1Char('q')));
}

TEST(ValueStream, FinishLeavesTheDeviceAfterTheLastValue)
{
    QBuffer buffer;
    buffer.setData(Hex("0264") + "rest");
    buffer.open(QIODevice::ReadOnly);
    TValueReader reader(buffer);
    EXPECT_EQ(reader.ReadInteger(), 100);
    // The reader may have buffered past the value, so Finish must leave the device right after the
    // integer: the tag plus one byte, position 2, with "rest" unread.
    reader.Finish();
    EXPECT_EQ(buffer.pos(), 2);
    EXPECT_EQ(buffer.readAll(), QByteArray("rest"));
}

TEST(ValueStream, IdentifierOver255BytesIsRefused)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TValueWriter writer(buffer);
    // 255 ASCII characters are 255 UTF-8 bytes, the longest identifier allowed.
    EXPECT_NO_THROW(writer.WriteIdent(QString(255, QLatin1Char('a'))));
    EXPECT_THROW(writer.WriteIdent(QString(128, QChar(0x0416))), EValueStreamError); // 256 bytes of UTF-8
}

} // namespace
