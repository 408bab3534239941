/*
 * Derives a key one byte per round: each round hashes the byte's number, every key byte made so
 * far, the index and the length-prefixed seed and data, then folds the whole digest into one byte
 * by XOR.
 */
#include "store/Kdf.h"

#include <QtEndian>

namespace zemlar {

namespace {

void AddBE32(QCryptographicHash &hash, quint32 value)
{
    // Counters and lengths enter the hash as four big-endian bytes, so keys do not depend on the
    // host's byte order.
    const quint32 big = qToBigEndian(value);
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&big), sizeof big));
}

} // namespace

QByteArray KDFx(const QByteArray &data, const QByteArray &seed, int size, quint32 index,
                QCryptographicHash::Algorithm algorithm)
{
    QByteArray key;
    key.reserve(size > 0 ? size : 0);
    QCryptographicHash hash(algorithm);
    for (int i = 0; i < size; ++i) {
        hash.reset();
        AddBE32(hash, quint32(i));
        hash.addData(key);
        AddBE32(hash, index);
        AddBE32(hash, quint32(seed.size()));
        hash.addData(seed);
        AddBE32(hash, quint32(data.size()));
        hash.addData(data);
        quint8 folded = 0;
        for (char byte : hash.result())
            folded ^= quint8(byte);
        key.append(char(folded));
    }
    return key;
}

} // namespace zemlar
