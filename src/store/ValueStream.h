#pragma once
// The tagged value encoding of the program's binary streams (memory table
// streams, day files, export files): every value is one tag byte and its
// bytes, numbers little-endian; a stream opens with "TPF0".
//
// The reader is strict: a tag other than the one asked for, a truncated
// value, a negative length or UTF-8 that does not decode raises
// EValueStreamError "Формат потока некорректен (...).". It is bounded: a
// length read from the stream never makes it allocate more than the bytes
// that are actually there.

#include "core/Extended80.h"
#include "shell/Errors.h"

#include <QByteArray>
#include <QtEndian>
#include <QString>
#include <QSysInfo>

#include <cstring>
#include <vector>

class QIODevice;

namespace zemlar {

class EValueStreamError : public EException {
public:
    using EException::EException;
    const char *ClassName() const noexcept override { return "EValueStreamError"; }
};

enum class TValueType : quint8 {
    vaNull = 0,       // end of a list
    vaList = 1,       // start of a list
    vaInt8 = 2,       // 1 byte, signed
    vaInt16 = 3,      // 2 bytes, signed
    vaInt32 = 4,      // 4 bytes, signed
    vaExtended = 5,   // 10 bytes, x87 80-bit float
    vaString = 6,     // 1-byte length, bytes
    vaIdent = 7,      // 1-byte length, UTF-8 bytes
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,   // 4-byte length, bytes
    vaNil = 13,       // the identifier "nil"
    vaCurrency = 16,  // 8 bytes: value × 10000, signed
    vaDate = 17,      // 8 bytes: IEEE double, a TDateTime
    vaWString = 18,   // 4-byte count of UTF-16 units, the units
    vaUTF8String = 20 // 4-byte length, UTF-8 bytes
};

inline constexpr char ValueStreamSignature[] = "TPF0";
inline constexpr int DefaultValueStreamBufSize = 64 * 1024;

// Appends to a device through a buffer of bufSize bytes; Flush() writes
// what is buffered (a failed device write raises EValueStreamError). Call
// Flush() before the writer goes away: the destructor does not write.
class TValueWriter {
public:
    explicit TValueWriter(QIODevice &device, int bufSize = DefaultValueStreamBufSize);
    TValueWriter(const TValueWriter &) = delete;
    TValueWriter &operator=(const TValueWriter &) = delete;

    void WriteSignature();
    void WriteListBegin(); // vaList
    void WriteListEnd();   // vaNull
    // The smallest of vaInt8, vaInt16 and vaInt32 that holds the value.
    void WriteInteger(qint32 value) { Commit(PutInteger(Reserve(MaxIntegerSize), value)); }
    void WriteBoolean(bool value) { Commit(PutBoolean(Reserve(1), value)); }
    void WriteFloat(long double value) { Commit(PutFloat(Reserve(FloatSize), value)); } // vaExtended
    // vaExtended of a double, which the format holds exactly: the bytes of
    // WriteFloat(value), built from the double's bits.
    void WriteDouble(double value) { Commit(PutDouble(Reserve(FloatSize), value)); }
    void WriteCurrency(qint64 scaledBy10000) { Commit(PutCurrency(Reserve(CurrencySize), scaledBy10000)); }
    void WriteDate(double value) { Commit(PutDate(Reserve(DateSize), value)); } // vaDate

    // Values written straight into room made beforehand, for callers that
    // write many small values at once: Reserve(size) gives room for size
    // bytes, the Put encoders write one value each and return its end, and
    // Commit takes the end the last one reached.
    char *Reserve(qsizetype size)
    {
        if (Room() < size)
            MakeRoom(size);
        return Tail();
    }
    void Commit(char *end)
    {
        FUsed = end - FBuffer.data();
        if (FUsed >= FBufSize)
            Flush();
    }
    static constexpr qsizetype MaxIntegerSize = 5;
    static constexpr qsizetype FloatSize = 11;
    static constexpr qsizetype CurrencySize = 9;
    static constexpr qsizetype DateSize = 9;
    static char *PutBoolean(char *p, bool value)
    {
        *p = char(value ? TValueType::vaTrue : TValueType::vaFalse);
        return p + 1;
    }
    static char *PutInteger(char *p, qint32 value)
    {
        if (value >= -128 && value <= 127) {
            p[0] = char(TValueType::vaInt8);
            p[1] = char(value);
            return p + 2;
        }
        if (value >= -32768 && value <= 32767) {
            p[0] = char(TValueType::vaInt16);
            qToLittleEndian(qint16(value), p + 1);
            return p + 3;
        }
        p[0] = char(TValueType::vaInt32);
        qToLittleEndian(value, p + 1);
        return p + 5;
    }
    static char *PutFloat(char *p, long double value)
    {
        p[0] = char(TValueType::vaExtended);
        const TExtended80Bytes bytes = EncodeExtended80(value);
        std::memcpy(p + 1, bytes.data(), bytes.size());
        return p + FloatSize;
    }
    static char *PutDouble(char *p, double value)
    {
        p[0] = char(TValueType::vaExtended);
        const TExtended80Bytes bytes = EncodeDoubleExtended80(value);
        std::memcpy(p + 1, bytes.data(), bytes.size());
        return p + FloatSize;
    }
    static char *PutCurrency(char *p, qint64 scaledBy10000)
    {
        p[0] = char(TValueType::vaCurrency);
        qToLittleEndian(scaledBy10000, p + 1);
        return p + CurrencySize;
    }
    static char *PutDate(char *p, double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        p[0] = char(TValueType::vaDate);
        qToLittleEndian(bits, p + 1);
        return p + DateSize;
    }

    // Let u be the UTF-8 form: when u is shorter than twice the UTF-16
    // length, vaUTF8String if any byte of u is 128 or more, else vaLString
    // beyond 255 bytes and vaString otherwise; when it is not shorter (the
    // empty string too), vaWString.
    void WriteString(const QString &value);
    // vaIdent with the UTF-8 bytes; "False", "True", "Null" and "nil" (any
    // letter case) become vaFalse, vaTrue, vaNull and vaNil. Over 255 bytes
    // raises EValueStreamError.
    void WriteIdent(const QString &value);

    void Flush();
    qint64 Written() const { return FWritten + FUsed; }

private:
    void Tag(TValueType type)
    {
        char *p = Reserve(1);
        *p = char(type);
        Commit(p + 1);
    }
    // Flushes, and grows the buffer when size is more than it holds.
    void MakeRoom(qsizetype size);
    void Put(const void *data, qsizetype size);
    template <class T> void PutLE(T value);

    QIODevice &FDevice;
    qsizetype Room() const { return qsizetype(FBuffer.size()) - FUsed; }
    char *Tail() { return FBuffer.data() + FUsed; }

    // The first FUsed bytes of FBuffer wait for the device; it is written
    // once they reach FBufSize.
    std::vector<char> FBuffer;
    qsizetype FUsed = 0;
    qsizetype FBufSize;
    qint64 FWritten = 0;
};

// Reads from a device through a buffer of bufSize bytes. Finish() gives
// back to a random-access device the bytes read ahead, so the device stands
// right after the last value read.
class TValueReader {
public:
    explicit TValueReader(QIODevice &device, int bufSize = DefaultValueStreamBufSize);
    TValueReader(const TValueReader &) = delete;
    TValueReader &operator=(const TValueReader &) = delete;

    void ReadSignature();
    // The tag of the next value, not consumed; raises at the end of the data.
    TValueType NextValue();
    bool EndOfList() { return NextValue() == TValueType::vaNull; }
    bool AtEnd();

    void ReadListBegin();
    void ReadListEnd();
    // The well-formed value whole in the buffer is read in line; anything
    // else (refill, wrong tag) by the general path, with its errors.
    qint32 ReadInteger() // vaInt8, vaInt16 or vaInt32
    {
        if (FBuffer.size() - FPos >= 5) {
            const auto *p = reinterpret_cast<const quint8 *>(FBuffer.constData()) + FPos;
            switch (TValueType(p[0])) {
            case TValueType::vaInt8:
                Skip(2);
                return qint8(p[1]);
            case TValueType::vaInt16:
                Skip(3);
                return qint16(quint16(p[1] | (p[2] << 8)));
            case TValueType::vaInt32:
                Skip(5);
                return qint32(quint32(p[1]) | (quint32(p[2]) << 8) | (quint32(p[3]) << 16) | (quint32(p[4]) << 24));
            default:
                break;
            }
        }
        return ReadIntegerValue();
    }
    bool ReadBoolean() // vaFalse or vaTrue
    {
        if (FPos < FBuffer.size()) {
            const auto tag = TValueType(quint8(FBuffer.constData()[FPos]));
            if (tag == TValueType::vaFalse || tag == TValueType::vaTrue) {
                Skip(1);
                return tag == TValueType::vaTrue;
            }
        }
        return ReadBooleanValue();
    }
    // vaExtended; infinities and NaNs come back as such, an invalid
    // encoding as NaN.
    long double ReadFloat();
    // vaExtended as the nearest double: double(ReadFloat()).
    double ReadDouble()
    {
        if (FBuffer.size() - FPos >= 11 &&
            TValueType(quint8(FBuffer.constData()[FPos])) == TValueType::vaExtended) {
            const double value =
                DecodeExtended80Double(reinterpret_cast<const quint8 *>(FBuffer.constData()) + FPos + 1);
            Skip(11);
            return value;
        }
        return double(ReadFloat());
    }
    qint64 ReadCurrency(); // the value × 10000
    double ReadDate()
    {
        if (FBuffer.size() - FPos >= 9 && TValueType(quint8(FBuffer.constData()[FPos])) == TValueType::vaDate) {
            double value;
            std::memcpy(&value, FBuffer.constData() + FPos + 1, sizeof value);
            if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                Skip(9);
                return value;
            }
        }
        return ReadDateValue();
    }
    // Any of vaString, vaLString, vaWString, vaUTF8String. The bytes of
    // vaString and vaLString map one to one onto the first 256 characters.
    QString ReadString();
    // vaIdent, or the four special tags as their names.
    QString ReadIdent();

    void Finish();
    qint64 Position() const { return FConsumed; }
    // Bytes known to be left: the buffered ones, and on a random-access
    // device those after its position.
    qint64 Remaining() const;

    [[noreturn]] static void Fail(const QString &what);

private:
    void Skip(qsizetype size)
    {
        FPos += size;
        FConsumed += size;
    }
    qint32 ReadIntegerValue();
    bool ReadBooleanValue();
    double ReadDateValue();
    TValueType ReadTag();
    void Expect(TValueType type, const char *what);
    [[noreturn]] void FailTag(TValueType found, const char *what);
    bool Fill(qsizetype wanted);
    void Get(void *data, qsizetype size);
    QByteArray GetBytes(qint64 size);
    template <class T> T GetLE();

    QIODevice &FDevice;
    QByteArray FBuffer;
    qsizetype FPos = 0;
    qsizetype FBufSize;
    qint64 FConsumed = 0;
};

} // namespace zemlar
