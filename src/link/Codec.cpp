#include "link/Codec.h"

#include "link/ClientPoket.h"
#include "link/RC5.h"

#include <QCryptographicHash>
#include <QStringEncoder>

#include <cstring>
#include <memory>

namespace zemlar {

namespace {

constexpr char PipeEscape[] = "!(@_@)!";
constexpr qsizetype PipeEscapeLength = sizeof(PipeEscape) - 1;
constexpr int EnvelopeWordSize = 32;
constexpr int EnvelopeRounds = 16;
constexpr qsizetype EnvelopeBlock = 8;

inline quint8 Low8(QChar c) { return quint8(c.unicode() & 0xFF); }

// Upper-case hexadecimal digits only; anything else counts as 0.
inline quint8 HexNibble(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return quint8(u - u'0');
    if (u >= u'A' && u <= u'F')
        return quint8(u - u'A' + 10);
    return 0;
}

inline qsizetype PaddedLength(qsizetype size, qsizetype block) { return (size + block - 1) / block * block; }

// The last expanded key of this thread: the session key is the same for
// every line of a connection.
const TRC5Key &CachedKey(const QByteArray &key, int wordSize, int rounds)
{
    thread_local std::unique_ptr<TRC5Key> cached;
    if (!cached || !cached->Matches(key, wordSize, rounds))
        cached = std::make_unique<TRC5Key>(key, wordSize, rounds);
    return *cached;
}

// Windows-1251 of one code point, '?' when the code page has no such character.
QByteArray AnsiCodePoint(QStringView codePoint)
{
    QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(codePoint);
    if (encoder.hasError() || bytes.isEmpty())
        return QByteArrayLiteral("?");
    return bytes;
}

} // namespace

QByteArray TextToBytes(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const QChar *in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char(Low8(in[i]));
    return bytes;
}

QString BytesToText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

int TextToAnsiBytes(TClientPoket &poket, const QString &text)
{
    QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
    QByteArray bytes;
    if (encoder.isValid()) {
        bytes = encoder.encode(text);
        if (encoder.hasError()) {
            bytes.clear();
            for (qsizetype i = 0; i < text.size();) {
                const qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size()
                                     && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
                bytes += AnsiCodePoint(QStringView(text).mid(i, n));
                i += n;
            }
        }
    } else {
        bytes = text.toLatin1();
    }
    // The record holds one line; a longer text is cut to its size.
    bytes.truncate(TClientPoket::DataSize);
    poket.Data = bytes;
    return poket.Length();
}

int DigitsToInt(const QByteArray &bytes)
{
    // Horner form of Σ (byte − 48) × 10^(n−1−i); too many digits wrap like
    // 32-bit integer arithmetic instead of overflowing.
    quint32 value = 0;
    for (char c : bytes)
        value = value * 10u + quint32(int(quint8(c)) - 48);
    return int(value);
}

QString ByteToHex(quint8 value)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    const QChar chars[2] = {QLatin1Char(Digits[value >> 4]), QLatin1Char(Digits[value & 15])};
    return QString(chars, 2);
}

QString BytesToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

quint8 HexToByte(const QString &twoChars)
{
    // A missing character counts like an unknown one.
    const quint8 high = twoChars.size() > 0 ? HexNibble(twoChars[0]) : 0;
    const quint8 low = twoChars.size() > 1 ? HexNibble(twoChars[1]) : 0;
    return quint8((high << 4) | low);
}

QByteArray HexToBytes(const QString &text)
{
    const qsizetype n = text.size() / 2;
    QByteArray bytes(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char((HexNibble(text[2 * i]) << 4) | HexNibble(text[2 * i + 1]));
    return bytes;
}

int FindText(const QString &text, const QByteArray &bytes)
{
    if (text.isEmpty() || bytes.isEmpty())
        return -1;
    return int(bytes.indexOf(TextToBytes(text)));
}

bool BytesEqualText(const QString &text, const QByteArray &bytes)
{
    if (text.size() != bytes.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (quint8(bytes[i]) != Low8(text[i]))
            return false;
    return true;
}

bool BytesEqual(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray ConcatBytes(const QByteArray &a, const QByteArray &b)
{
    return a + b;
}

QByteArray ReplaceFirst(const QByteArray &bytes, const QString &find, const QString &replacement)
{
    const int at = FindText(find, bytes);
    if (at < 0)
        return bytes;
    QByteArray result;
    result.reserve(bytes.size() - find.size() + replacement.size());
    result.append(bytes.constData(), at);
    result.append(TextToBytes(replacement));
    result.append(bytes.constData() + at + find.size(), bytes.size() - at - find.size());
    return result;
}

QByteArray MD5Digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

QByteArray RC5Crypt(const QByteArray &data, const QByteArray &key, int wordSize, int direction, int rounds,
                    int *padCount)
{
    const TRC5Key &expanded = CachedKey(key, wordSize, rounds);
    const qsizetype padded = PaddedLength(data.size(), expanded.BlockSize());
    QByteArray result(padded, '\0');
    std::memcpy(result.data(), data.constData(), size_t(data.size()));
    auto *p = reinterpret_cast<std::uint8_t *>(result.data());
    if (direction > 0)
        expanded.EncryptBlocks(p, padded);
    else
        expanded.DecryptBlocks(p, padded);
    if (padCount)
        *padCount = int(padded - data.size());
    return result;
}

QByteArray EncryptMessage(const QByteArray &sessionKey, const QByteArray &arr)
{
    if (sessionKey.isEmpty())
        return {};
    const TRC5Key &key = CachedKey(sessionKey, EnvelopeWordSize, EnvelopeRounds);
    const qsizetype padded = PaddedLength(arr.size(), EnvelopeBlock);
    const qsizetype pad = padded - arr.size();

    // Room for the escape so that replacing the first "|" does not reallocate.
    QByteArray envelope;
    envelope.reserve(1 + padded + PipeEscapeLength - 1);
    envelope.resize(1 + padded);
    char *out = envelope.data();
    out[0] = char('0' + pad);
    std::memcpy(out + 1, arr.constData(), size_t(arr.size()));
    std::memset(out + 1 + arr.size(), 0, size_t(pad));
    key.EncryptBlocks(reinterpret_cast<std::uint8_t *>(out + 1), padded);

    if (const void *pipe = std::memchr(out + 1, '|', size_t(padded)))
        envelope.replace(static_cast<const char *>(pipe) - out, 1, PipeEscape, PipeEscapeLength);
    return envelope;
}

QByteArray DecryptMessage(const QByteArray &sessionKey, const QByteArray &arr)
{
    if (sessionKey.isEmpty() || arr.isEmpty())
        return {};
    const char digit = arr[0];
    if (digit < '0' || digit > '7')
        return {};
    const qsizetype pad = digit - '0';
    const TRC5Key &key = CachedKey(sessionKey, EnvelopeWordSize, EnvelopeRounds);

    const QByteArrayView body = QByteArrayView(arr).sliced(1);
    const qsizetype escape = body.indexOf(QByteArrayView(PipeEscape, PipeEscapeLength));
    const qsizetype cipherLength = escape < 0 ? body.size() : body.size() - PipeEscapeLength + 1;
    const qsizetype padded = PaddedLength(cipherLength, EnvelopeBlock);
    if (pad > padded)
        return {};

    QByteArray plain(padded, '\0');
    char *out = plain.data();
    if (escape < 0) {
        std::memcpy(out, body.data(), size_t(body.size()));
    } else {
        std::memcpy(out, body.data(), size_t(escape));
        out[escape] = '|';
        const qsizetype rest = body.size() - escape - PipeEscapeLength;
        std::memcpy(out + escape + 1, body.data() + escape + PipeEscapeLength, size_t(rest));
    }
    key.DecryptBlocks(reinterpret_cast<std::uint8_t *>(out), padded);
    plain.truncate(padded - pad);
    return plain;
}

} // namespace zemlar
