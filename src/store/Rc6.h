#pragma once
// RC6-32/20 (32-bit words, 20 rounds, 16-byte blocks) and the CTSx block
// mode in which export files are enciphered.
//
// RC6 as published by Rivest, Robshaw, Sidney and Yin: keys of 0 to 255
// bytes, plus 256 bytes, the longest key (the "full key length") of the
// cryptography library whose files we read; its key schedule simply takes
// c = 64 key words then. Blocks are four little-endian words A, B, C, D.
//
// CTSx, the library's "double CBC" (Delphi Encryption Compendium 5.2,
// TDECCipher.Encode/Decode with cmCTSx; unchanged in 6.x), with the
// feedback register F of one block:
//   start      F = E(16 × 0xFF) when no initialisation vector is given
//              (the filler block enciphered under the key);
//   full block C = E(P xor F), then F = F xor C;
//              P = D(C) xor F, then F = F xor C;
//   last 1…15  bytes, each (CFS8): K = E(F); out = in xor K[0]; F moves
//              one byte to the front (F[i] = F[i+1] for i < 15; F[15]
//              keeps its value) and F[15] ^= the cipher byte.
// The cipher text is as long as the plain text; no padding.

#include "shell/Errors.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace zemlar {

class ERC6Error : public EException {
public:
    using EException::EException;
    const char *ClassName() const noexcept override { return "ERC6Error"; }
};

class TRC6Key {
public:
    static constexpr int BlockSize = 16;
    static constexpr int Rounds = 20;
    static constexpr int MaxKeyLength = 256;

    // Raises ERC6Error for a key over MaxKeyLength bytes.
    explicit TRC6Key(const QByteArray &key);

    void EncryptBlock(const std::uint8_t *in, std::uint8_t *out) const;
    void DecryptBlock(const std::uint8_t *in, std::uint8_t *out) const;

private:
    std::array<std::uint32_t, 2 * Rounds + 4> FS;
};

// The whole message in one call, as the export file enciphers it.
QByteArray EncodeCTSx(const TRC6Key &key, const QByteArray &plain);
QByteArray DecodeCTSx(const TRC6Key &key, const QByteArray &cipher);

} // namespace zemlar
