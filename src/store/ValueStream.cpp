/*
 * Implements the buffered writer and reader of the tagged value stream. TValueWriter appends
 * encoded values to FBuffer through Put or through Reserve and Commit. It writes the buffer to the
 * device once FUsed reaches FBufSize, or on Flush. TValueReader keeps read-ahead bytes in FBuffer
 * from FPos on and refills them with Fill. Get and GetBytes consume those bytes and add them to
 * FConsumed, and each typed reader checks the tag before decoding. Finish seeks a random-access
 * device back over any unread read-ahead.
 */
#include "store/ValueStream.h"

#include "core/Extended80.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>

namespace zemlar {

namespace {

// The room a writer makes at once; a larger buffer size grows it as it fills.
constexpr qsizetype MaxWriterBufSize = 1024 * 1024;

QString FormatError(const QString &what)
{
    return QStringLiteral("Формат потока некорректен (") + what + QStringLiteral(").");
}

bool SameIdent(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------- writer

TValueWriter::TValueWriter(QIODevice &device, int bufSize)
    : FDevice(device), FBufSize(std::max(1, bufSize))
{
    // The buffer starts at no more than 1 MiB even for a larger bufSize, and Put or MakeRoom grows
    // it when needed. With bufSize 4 MiB, the buffer starts at 1 MiB and the flush waits until 4
    // MiB are held.
    FBuffer.resize(size_t(std::min<qsizetype>(FBufSize, MaxWriterBufSize)));
}

void TValueWriter::Put(const void *data, qsizetype size)
{
    // Grows the buffer to hold the whole value rather than splitting it, then flushes once FUsed
    // reaches FBufSize.
    if (Room() < size)
        FBuffer.resize(size_t(FUsed + size));
    std::memcpy(Tail(), data, size_t(size));
    FUsed += size;
    if (FUsed >= FBufSize)
        Flush();
}

void TValueWriter::MakeRoom(qsizetype size)
{
    // Flushing first empties the buffer so Room is its full size; only a value longer than the
    // whole buffer grows it.
    Flush();
    if (Room() < size)
        FBuffer.resize(size_t(size));
}

template <class T> void TValueWriter::PutLE(T value)
{
    char bytes[sizeof(T)];
    // Going through quint64 gives signed values their two's-complement bytes, so qint32(-2) is
    // written as FE FF FF FF.
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = char(quint64(value) >> (8 * i));
    Put(bytes, sizeof(T));
}

void TValueWriter::Flush()
{
    if (FUsed == 0)
        return;
    // A short write raises before FUsed is reset, so the buffered bytes stay in place.
    const qint64 done = FDevice.write(FBuffer.data(), FUsed);
    if (done != FUsed)
        throw EValueStreamError(QStringLiteral("Ошибка записи потока (") + FDevice.errorString() + QStringLiteral(")."));
    FWritten += done;
    FUsed = 0;
}

void TValueWriter::WriteSignature()
{
    Put(ValueStreamSignature, 4);
}

void TValueWriter::WriteListBegin()
{
    Tag(TValueType::vaList);
}

void TValueWriter::WriteListEnd()
{
    Tag(TValueType::vaNull);
}

void TValueWriter::WriteString(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // Lengths are written as qint32, so longer strings are refused before any tag is written.
    if (utf8.size() > std::numeric_limits<qint32>::max() || value.size() > std::numeric_limits<qint32>::max())
        throw EValueStreamError(QStringLiteral("Строка слишком длинна для записи в поток."));
    // Compares the UTF-8 byte count with twice the UTF-16 unit count. "abc" is 3 against 6 and
    // goes as vaString. A Cyrillic-only string is 2n against 2n, not shorter, and goes as
    // vaWString, as does the empty string at 0 against 0.
    if (utf8.size() < 2 * value.size()) {
        const bool ascii = std::all_of(utf8.cbegin(), utf8.cend(), [](char c) { return quint8(c) < 128; });
        if (!ascii) {
            Tag(TValueType::vaUTF8String);
            PutLE(qint32(utf8.size()));
        } else if (utf8.size() > 255) {
            Tag(TValueType::vaLString);
            PutLE(qint32(utf8.size()));
        } else {
            Tag(TValueType::vaString);
            PutLE(quint8(utf8.size()));
        }
        Put(utf8.constData(), utf8.size());
        return;
    }
    Tag(TValueType::vaWString);
    PutLE(qint32(value.size()));
    // Each UTF-16 unit is written as two little-endian bytes, surrogate halves included.
    for (QChar unit : value)
        PutLE(quint16(unit.unicode()));
}

void TValueWriter::WriteIdent(const QString &value)
{
    // Matching is case-insensitive, so "true" writes vaTrue, which ReadIdent gives back as "True".
    if (SameIdent(value, "False"))
        return Tag(TValueType::vaFalse);
    if (SameIdent(value, "True"))
        return Tag(TValueType::vaTrue);
    if (SameIdent(value, "Null"))
        return Tag(TValueType::vaNull);
    if (SameIdent(value, "nil"))
        return Tag(TValueType::vaNil);
    const QByteArray utf8 = value.toUtf8();
    // The length is one byte, so the UTF-8 form may not exceed 255 bytes; the message quotes at
    // most 64 characters.
    if (utf8.size() > 255)
        throw EValueStreamError(QStringLiteral("Идентификатор длиннее 255 байт (") + value.left(64) + QStringLiteral(")."));
    Tag(TValueType::vaIdent);
    PutLE(quint8(utf8.size()));
    Put(utf8.constData(), utf8.size());
}

// ---------------------------------------------------------------- reader

TValueReader::TValueReader(QIODevice &device, int bufSize)
    : FDevice(device), FBufSize(std::max(1, bufSize))
{
}

// Static, so code outside a reader can raise the same format message.
void TValueReader::Fail(const QString &what)
{
    throw EValueStreamError(FormatError(what));
}

// Makes at least `wanted` unread bytes available (wanted is small: a tag or
// a number). False when the data ends first.
bool TValueReader::Fill(qsizetype wanted)
{
    // Enough bytes are already buffered, so no device read is needed.
    qsizetype available = FBuffer.size() - FPos;
    if (available >= wanted)
        return true;
    // Drops the consumed bytes so the buffer holds only unread data, starting at index 0.
    FBuffer.remove(0, FPos);
    FPos = 0;
    while (available < wanted) {
        // Reads at least FBufSize bytes at a time, or the whole shortfall when that is larger.
        qsizetype chunk = std::max(FBufSize, wanted - available);
        // On a random-access device, the read is capped at bytesAvailable but never below the
        // shortfall, so the buffer does not grow far past the end of the file.
        if (!FDevice.isSequential()) // no bigger than what is left
            chunk = qsizetype(std::min<qint64>(chunk, std::max<qint64>(FDevice.bytesAvailable(), wanted - available)));
        FBuffer.resize(available + chunk);
        const qint64 got = FDevice.read(FBuffer.data() + available, chunk);
        // A failed or empty read trims the unused room and reports the end; bytes gathered so far
        // stay buffered.
        if (got <= 0) {
            FBuffer.resize(available);
            return false;
        }
        available += qsizetype(got);
        FBuffer.resize(available);
    }
    return true;
}

void TValueReader::Get(void *data, qsizetype size)
{
    if (!Fill(size))
        Fail(QStringLiteral("неожиданный конец потока"));
    std::memcpy(data, FBuffer.constData() + FPos, size_t(size));
    FPos += size;
    FConsumed += size;
}

qint64 TValueReader::Remaining() const
{
    qint64 known = FBuffer.size() - FPos;
    if (!FDevice.isSequential())
        known += std::max<qint64>(0, FDevice.size() - FDevice.pos());
    return known;
}

// Grows with the bytes actually read, never by the claimed size alone.
QByteArray TValueReader::GetBytes(qint64 size)
{
    if (size < 0)
        Fail(QStringLiteral("длина строки"));
    QByteArray result;
    // On a random-access device, a claimed length beyond the bytes left fails before anything is
    // allocated. On a sequential one, the reservation is capped at the known bytes, and the result
    // grows only with bytes actually read.
    const qint64 known = Remaining();
    if (!FDevice.isSequential() && size > known)
        Fail(QStringLiteral("неожиданный конец потока"));
    result.reserve(qsizetype(std::min(size, known)));
    while (result.size() < size) {
        // Refills only when the buffer is used up; Fill(1) still reads a chunk of at least
        // FBufSize.
        if (FPos == FBuffer.size() && !Fill(1))
            Fail(QStringLiteral("неожиданный конец потока"));
        const qsizetype take = qsizetype(std::min<qint64>(size - result.size(), FBuffer.size() - FPos));
        result.append(FBuffer.constData() + FPos, take);
        FPos += take;
        FConsumed += take;
    }
    return result;
}

template <class T> T TValueReader::GetLE()
{
    quint8 bytes[sizeof(T)];
    Get(bytes, sizeof(T));
    quint64 value = 0;
    // Assembles from the highest byte down, so the bytes are read little-endian; the cast to T
    // restores the sign, so FF FF as qint16 is -1.
    for (size_t i = sizeof(T); i-- > 0;)
        value = (value << 8) | bytes[i];
    return T(value);
}

TValueType TValueReader::NextValue()
{
    if (!Fill(1))
        Fail(QStringLiteral("неожиданный конец потока"));
    // Peeks at the tag without advancing FPos.
    return TValueType(quint8(FBuffer.at(FPos)));
}

bool TValueReader::AtEnd()
{
    // True only when not even one more byte can be read; finding out may read ahead.
    return !Fill(1);
}

TValueType TValueReader::ReadTag()
{
    return TValueType(GetLE<quint8>());
}

void TValueReader::FailTag(TValueType found, const char *what)
{
    Fail(QStringLiteral("тип значения %1 вместо %2").arg(int(found)).arg(QString::fromUtf8(what)));
}

void TValueReader::Expect(TValueType type, const char *what)
{
    const TValueType found = ReadTag();
    if (found != type)
        FailTag(found, what);
}

void TValueReader::ReadSignature()
{
    char bytes[4];
    // A stream shorter than four bytes is reported as a bad signature rather than as an unexpected
    // end.
    if (!Fill(4))
        Fail(QStringLiteral("сигнатура"));
    Get(bytes, 4);
    if (std::memcmp(bytes, ValueStreamSignature, 4) != 0)
        Fail(QStringLiteral("сигнатура"));
}

void TValueReader::ReadListBegin()
{
    Expect(TValueType::vaList, "начала списка");
}

void TValueReader::ReadListEnd()
{
    Expect(TValueType::vaNull, "конца списка");
}

qint32 TValueReader::ReadIntegerValue()
{
    const TValueType tag = ReadTag();
    switch (tag) {
    case TValueType::vaInt8:
        return GetLE<qint8>();
    case TValueType::vaInt16:
        return GetLE<qint16>();
    case TValueType::vaInt32:
        return GetLE<qint32>();
    default:
        FailTag(tag, "целого");
    }
}

bool TValueReader::ReadBooleanValue()
{
    const TValueType tag = ReadTag();
    if (tag == TValueType::vaTrue)
        return true;
    if (tag != TValueType::vaFalse)
        FailTag(tag, "логического");
    return false;
}

long double TValueReader::ReadFloat()
{
    // Fast path when the tag and its 10 data bytes are all buffered: the value is decoded straight
    // from the buffer.
    if (FBuffer.size() - FPos >= 11 && TValueType(quint8(FBuffer.constData()[FPos])) == TValueType::vaExtended) {
        long double value = 0;
        DecodeExtended80(reinterpret_cast<const quint8 *>(FBuffer.constData()) + FPos + 1, value);
        Skip(11);
        return value;
    }
    Expect(TValueType::vaExtended, "вещественного");
    TExtended80Bytes bytes;
    Get(bytes.data(), qsizetype(bytes.size()));
    long double value = 0;
    DecodeExtended80(bytes, value); // a non-finite value is kept as decoded
    return value;
}

qint64 TValueReader::ReadCurrency()
{
    Expect(TValueType::vaCurrency, "денежного");
    return GetLE<qint64>();
}

double TValueReader::ReadDateValue()
{
    Expect(TValueType::vaDate, "даты");
    // The 8 bytes are read little-endian and then reinterpreted as a double, so the result does
    // not depend on the host byte order.
    const quint64 bits = GetLE<quint64>();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString TValueReader::ReadString()
{
    const TValueType tag = ReadTag();
    switch (tag) {
    case TValueType::vaString:
        // vaString and vaLString bytes become characters one to one through Latin-1, whatever
        // encoding they held.
        return QString::fromLatin1(GetBytes(GetLE<quint8>()));
    case TValueType::vaLString:
        // GetBytes refuses a negative qint32 length.
        return QString::fromLatin1(GetBytes(GetLE<qint32>()));
    case TValueType::vaWString: {
        const qint32 units = GetLE<qint32>();
        if (units < 0)
            Fail(QStringLiteral("длина строки"));
        // The product is taken in 64 bits so that a large unit count cannot overflow; each unit is
        // then assembled little-endian from two bytes.
        const QByteArray bytes = GetBytes(qint64(units) * 2);
        QString text(units, Qt::Uninitialized);
        for (qint32 i = 0; i < units; ++i)
            text[i] = QChar(quint16(quint8(bytes[2 * i]) | (quint8(bytes[2 * i + 1]) << 8)));
        return text;
    }
    case TValueType::vaUTF8String: {
        const QByteArray bytes = GetBytes(GetLE<qint32>());
        // Invalid UTF-8 sets hasError, which is turned into a stream error below.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            Fail(QStringLiteral("строка UTF-8"));
        return text;
    }
    default:
        FailTag(tag, "строки");
    }
}

QString TValueReader::ReadIdent()
{
    const TValueType tag = ReadTag();
    switch (tag) {
    case TValueType::vaFalse:
        return QStringLiteral("False");
    case TValueType::vaTrue:
        return QStringLiteral("True");
    case TValueType::vaNull:
        return QStringLiteral("Null");
    case TValueType::vaNil:
        return QStringLiteral("nil");
    case TValueType::vaIdent: {
        const QByteArray bytes = GetBytes(GetLE<quint8>());
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            Fail(QStringLiteral("идентификатор UTF-8"));
        return text;
    }
    default:
        FailTag(tag, "идентификатора");
    }
}

void TValueReader::Finish()
{
    // Only read-ahead bytes are given back, and only on a random-access device; on a sequential
    // device they are dropped with the cleared buffer.
    const qsizetype unread = FBuffer.size() - FPos;
    if (unread > 0 && !FDevice.isSequential())
        FDevice.seek(FDevice.pos() - unread);
    FBuffer.clear();
    FPos = 0;
}

} // namespace zemlar
