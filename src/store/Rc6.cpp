/*
 * Implements the RC6 block cipher and the CTSx whole-message mode built on it. A TRC6Key builds
 * its round key table FS once, in the constructor. EncryptBlock and DecryptBlock only read FS, so
 * one key serves both directions. EncodeCTSx and DecodeCTSx start a 16-byte feedback register from
 * the enciphered filler block and chain full blocks through it. A tail shorter than a block is
 * finished byte by byte through Cfs8Mask, so the output is always as long as the input.
 */
#include "store/Rc6.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace zemlar {

namespace {

constexpr std::uint32_t P32 = 0xB7E15163u;
constexpr std::uint32_t Q32 = 0x9E3779B9u;
// Two whitening words go before the rounds, two per round and two after, giving 44 words for 20
// rounds.
constexpr int TableSize = 2 * TRC6Key::Rounds + 4;

std::uint32_t Rotl(std::uint32_t value, std::uint32_t count)
{
    // The count is taken mod 32, so a key-schedule sum a + b or a 32-bit product can be passed
    // directly as the rotation.
    return std::rotl(value, int(count & 31));
}

std::uint32_t Rotr(std::uint32_t value, std::uint32_t count)
{
    return std::rotr(value, int(count & 31));
}

std::uint32_t Load(const std::uint8_t *p)
{
    // Bytes are loaded little-endian whatever the host order, so bytes 01 02 03 04 load as
    // 0x04030201.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void Store(std::uint32_t value, std::uint8_t *p)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
    p[2] = std::uint8_t(value >> 16);
    p[3] = std::uint8_t(value >> 24);
}

using TBlock = std::array<std::uint8_t, TRC6Key::BlockSize>;

// The feedback register at the start: the filler block under the key.
TBlock InitialFeedback(const TRC6Key &key)
{
    TBlock feedback;
    feedback.fill(0xFF);
    // Enciphers in place; this works because EncryptBlock loads all four words before it stores
    // any.
    key.EncryptBlock(feedback.data(), feedback.data());
    return feedback;
}

// One byte of the CFS8 tail: the key stream byte, with the register moved
// one byte forward; the caller folds the cipher byte into its last byte.
std::uint8_t Cfs8Mask(const TRC6Key &key, TBlock &feedback)
{
    TBlock stream;
    key.EncryptBlock(feedback.data(), stream.data());
    // Shifts the register one byte toward the front; byte 15 keeps its old value until the caller
    // xors the cipher byte into it.
    std::memmove(feedback.data(), feedback.data() + 1, feedback.size() - 1);
    return stream[0];
}

} // namespace

TRC6Key::TRC6Key(const QByteArray &key)
{
    if (key.size() > MaxKeyLength)
        throw ERC6Error(QStringLiteral("Длина ключа RC6 некорректна (%1 байт, не более %2).").arg(key.size()).arg(MaxKeyLength));
    // Key bytes pack little-endian into 32-bit words, with at least one word even for an empty
    // key. A 5-byte key gives 2 words, the second holding only byte 4.
    const int words = std::max<int>(1, int((key.size() + 3) / 4));
    std::vector<std::uint32_t> l(size_t(words), 0);
    for (qsizetype i = 0; i < key.size(); ++i)
        l[size_t(i / 4)] |= std::uint32_t(quint8(key[i])) << (8 * (i % 4));

    // The table starts at P32, each entry being the previous one plus Q32 (wrapping), before the
    // key is mixed in.
    FS[0] = P32;
    for (int i = 1; i < TableSize; ++i)
        FS[size_t(i)] = FS[size_t(i - 1)] + Q32;

    std::uint32_t a = 0, b = 0;
    int i = 0, j = 0;
    // Runs three passes over the longer of the key words and the table, mixing each into the
    // other. With 2 key words and 44 table entries that is 132 steps.
    for (int s = 3 * std::max(words, TableSize); s > 0; --s) {
        a = FS[size_t(i)] = Rotl(FS[size_t(i)] + a + b, 3);
        b = l[size_t(j)] = Rotl(l[size_t(j)] + a + b, a + b);
        i = (i + 1) % TableSize;
        j = (j + 1) % words;
    }
    // The key words are cleared before the vector is freed.
    std::fill(l.begin(), l.end(), 0u);
}

void TRC6Key::EncryptBlock(const std::uint8_t *in, std::uint8_t *out) const
{
    std::uint32_t a = Load(in), b = Load(in + 4), c = Load(in + 8), d = Load(in + 12);
    // B and D are pre-whitened with the first two table words.
    b += FS[0];
    d += FS[1];
    for (int i = 1; i <= Rounds; ++i) {
        const std::uint32_t t = Rotl(b * (2 * b + 1), 5);
        const std::uint32_t u = Rotl(d * (2 * d + 1), 5);
        a = Rotl(a ^ t, u) + FS[size_t(2 * i)];
        c = Rotl(c ^ u, t) + FS[size_t(2 * i + 1)];
        // Rotates the registers one word left: (A,B,C,D) becomes (B,C,D,A).
        const std::uint32_t first = a;
        a = b;
        b = c;
        c = d;
        d = first;
    }
    a += FS[size_t(2 * Rounds + 2)];
    c += FS[size_t(2 * Rounds + 3)];
    Store(a, out);
    Store(b, out + 4);
    Store(c, out + 8);
    Store(d, out + 12);
}

void TRC6Key::DecryptBlock(const std::uint8_t *in, std::uint8_t *out) const
{
    std::uint32_t a = Load(in), b = Load(in + 4), c = Load(in + 8), d = Load(in + 12);
    c -= FS[size_t(2 * Rounds + 3)];
    a -= FS[size_t(2 * Rounds + 2)];
    for (int i = Rounds; i >= 1; --i) {
        // Undoes the rotation first, so (A,B,C,D) becomes (D,A,B,C). This lets t and u be
        // recomputed from the same B and D that the encryption round used.
        const std::uint32_t last = d;
        d = c;
        c = b;
        b = a;
        a = last;
        const std::uint32_t u = Rotl(d * (2 * d + 1), 5);
        const std::uint32_t t = Rotl(b * (2 * b + 1), 5);
        c = Rotr(c - FS[size_t(2 * i + 1)], t) ^ u;
        a = Rotr(a - FS[size_t(2 * i)], u) ^ t;
    }
    d -= FS[1];
    b -= FS[0];
    Store(a, out);
    Store(b, out + 4);
    Store(c, out + 8);
    Store(d, out + 12);
}

QByteArray EncodeCTSx(const TRC6Key &key, const QByteArray &plain)
{
    constexpr qsizetype block = TRC6Key::BlockSize;
    // No padding: the result has the plain text's length.
    QByteArray result(plain.size(), Qt::Uninitialized);
    const auto *in = reinterpret_cast<const std::uint8_t *>(plain.constData());
    auto *out = reinterpret_cast<std::uint8_t *>(result.data());
    TBlock feedback = InitialFeedback(key);
    qsizetype at = 0;
    // Each full block is xored with the register, encrypted in place, and then folded into the
    // register as cipher text.
    for (; at + block <= plain.size(); at += block) {
        for (qsizetype k = 0; k < block; ++k)
            out[at + k] = in[at + k] ^ feedback[size_t(k)];
        key.EncryptBlock(out + at, out + at);
        for (qsizetype k = 0; k < block; ++k)
            feedback[size_t(k)] ^= out[at + k];
    }
    // Handles the 0 to 15 leftover bytes, for example 3 for a 35-byte message after two blocks;
    // each byte costs one block encryption.
    for (; at < plain.size(); ++at) {
        out[at] = in[at] ^ Cfs8Mask(key, feedback);
        feedback[block - 1] ^= out[at];
    }
    return result;
}

QByteArray DecodeCTSx(const TRC6Key &key, const QByteArray &cipher)
{
    constexpr qsizetype block = TRC6Key::BlockSize;
    QByteArray result(cipher.size(), Qt::Uninitialized);
    const auto *in = reinterpret_cast<const std::uint8_t *>(cipher.constData());
    auto *out = reinterpret_cast<std::uint8_t *>(result.data());
    TBlock feedback = InitialFeedback(key);
    qsizetype at = 0;
    for (; at + block <= cipher.size(); at += block) {
        // Decrypting into out leaves in unchanged, so the register can be folded with the cipher
        // block just as the encoder does.
        key.DecryptBlock(in + at, out + at);
        for (qsizetype k = 0; k < block; ++k) {
            out[at + k] ^= feedback[size_t(k)];
            feedback[size_t(k)] ^= in[at + k];
        }
    }
    for (; at < cipher.size(); ++at) {
        out[at] = in[at] ^ Cfs8Mask(key, feedback);
        // The register takes the cipher byte, here in[at] and in EncodeCTSx out[at], so both sides
        // keep identical registers.
        feedback[block - 1] ^= in[at];
    }
    return result;
}

} // namespace zemlar
