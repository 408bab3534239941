#pragma once
// Byte helpers, MD5, RC5 and the envelope of enciphered protocol lines.
// Texts map to bytes one UTF-16 code unit to one byte (its low 8 bits).

#include <QByteArray>
#include <QString>

namespace zemlar {

struct TClientPoket;

QByteArray TextToBytes(const QString &text);
QString BytesToText(const QByteArray &bytes);
// The record's Data becomes the Windows-1251 bytes of the text, cut to the
// record's limit; returns their count.
int TextToAnsiBytes(TClientPoket &poket, const QString &text);

int DigitsToInt(const QByteArray &bytes);

QString ByteToHex(quint8 value);
QString BytesToHex(const QByteArray &bytes);
quint8 HexToByte(const QString &twoChars);
QByteArray HexToBytes(const QString &text);

int FindText(const QString &text, const QByteArray &bytes);
bool BytesEqualText(const QString &text, const QByteArray &bytes);
bool BytesEqual(const QByteArray &a, const QByteArray &b);
QByteArray ConcatBytes(const QByteArray &a, const QByteArray &b);
QByteArray ReplaceFirst(const QByteArray &bytes, const QString &find, const QString &replacement);

QByteArray MD5Digest(const QByteArray &bytes);

// RC5 in ECB over little-endian words of 8, 16 or 32 bits. direction > 0
// enciphers, otherwise deciphers. padCount receives the zero bytes added.
// Raises ERC5Error on a bad word size or a key over 255 bytes.
QByteArray RC5Crypt(const QByteArray &data, const QByteArray &key, int wordSize, int direction, int rounds,
                    int *padCount = nullptr);

// The envelope: pad digit, then RC5-32/16 cipher text with its first "|"
// escaped as "!(@_@)!". Empty key gives an empty result; an invalid
// envelope deciphers to an empty result.
QByteArray EncryptMessage(const QByteArray &sessionKey, const QByteArray &arr);
QByteArray DecryptMessage(const QByteArray &sessionKey, const QByteArray &arr);

} // namespace zemlar
