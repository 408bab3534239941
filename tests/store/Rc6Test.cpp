/*
 * Checks the project's RC6 block cipher and its CTSx mode against fixed vectors and against
 * Crypto++'s RC6. Block tests push one 16-byte block through TRC6Key in both directions, for the
 * key lengths Crypto++ accepts and for lengths it does not, up to the 256-byte limit. CTSx tests
 * compare EncodeCTSx with ReferenceCTSx, a local version built on Crypto++'s block function, and
 * check that DecodeCTSx returns the plaintext. Random keys and data come from a seeded
 * QRandomGenerator, so a failure repeats on every run.
 */
#include "store/Rc6.h"

#include <gtest/gtest.h>

#include <cryptopp/rc6.h>

#include <QRandomGenerator>

#include <array>
#include <cstring>

using namespace zemlar;

namespace {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The block must hold at least 16 bytes, because EncryptBlock reads through a raw pointer and is
// given no length.
QByteArray Encrypted(const TRC6Key &key, const QByteArray &block)
{
    QByteArray out(16, '\0');
    key.EncryptBlock(reinterpret_cast<const std::uint8_t *>(block.constData()), reinterpret_cast<std::uint8_t *>(out.data()));
    return out;
}

QByteArray Decrypted(const TRC6Key &key, const QByteArray &block)
{
    QByteArray out(16, '\0');
    key.DecryptBlock(reinterpret_cast<const std::uint8_t *>(block.constData()), reinterpret_cast<std::uint8_t *>(out.data()));
    return out;
}

// Each byte comes from bounded(256), so it lies in 0 to 255; the seeded generator makes the
// sequence the same on every run.
QByteArray Random(int size, QRandomGenerator &random)
{
    QByteArray bytes(size, '\0');
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

struct TBlockVector {
    const char *Key, *Plain, *Cipher;
};

// The RC6 paper's vectors (Rivest, Robshaw, Sidney, Yin, 1998, appendix).
TEST(RC6, PaperVectors)
{
    // There are two vectors for each key length of 16, 24 and 32 bytes: one with all-zero key and
    // block, and one patterned.
    const TBlockVector vectors[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000", "8fc3a53656b1f778c129df4e9848a41e"},
        {"0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1", "524e192f4715c6231f51f6367ea43f18"},
        {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "6cd61bcb190b30384e8a3f168690ae82"},
        {"0123456789abcdef0112233445566778899aabbccddeeff0", "02132435465768798a9bacbdcedfe0f1",
         "688329d019e505041e52e92af95291d4"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "8f5fbd0510d15fa893fa3fda6e857ec2"},
        {"0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe", "02132435465768798a9bacbdcedfe0f1",
         "c8241816f0d7e48920ad16a1674e5d48"},
    };
    for (const TBlockVector &v : vectors) {
        const TRC6Key key(Hex(v.Key));
        // The key text is streamed into the failure message, so a mismatch names its vector.
        EXPECT_EQ(Encrypted(key, Hex(v.Plain)).toHex(), QByteArray(v.Cipher)) << v.Key;
        EXPECT_EQ(Decrypted(key, Hex(v.Cipher)).toHex(), QByteArray(v.Plain)) << v.Key;
    }
}

// Crypto++ takes keys of 16, 24 and 32 bytes.
TEST(RC6, SameBlocksAsCryptoPP)
{
    QRandomGenerator random(20110426);
    // 64 random keys for each length give 192 comparisons, each with a reference object built for
    // its own key.
    for (int length : {16, 24, 32}) {
        for (int round = 0; round < 64; ++round) {
            const QByteArray keyBytes = Random(length, random);
            const QByteArray plain = Random(16, random);
            CryptoPP::RC6::Encryption reference(reinterpret_cast<const CryptoPP::byte *>(keyBytes.constData()),
                                                size_t(length));
            QByteArray expected(16, '\0');
            reference.ProcessBlock(reinterpret_cast<const CryptoPP::byte *>(plain.constData()),
                                   reinterpret_cast<CryptoPP::byte *>(expected.data()));
            const TRC6Key key(keyBytes);
            // ASSERT stops at the first mismatch, so a broken key schedule reports one case
            // instead of 192.
            ASSERT_EQ(Encrypted(key, plain).toHex(), expected.toHex()) << "key of " << length << " bytes";
            ASSERT_EQ(Decrypted(key, expected), plain);
        }
    }
}

// Keys of other lengths: byte i of the key is 7i + 1, the block 00 01 … 0f;
// computed by tests/data/store/make_fixtures.py's RC6.
TEST(RC6, OtherKeyLengths)
{
    const struct {
        int Length;
        const char *Cipher;
    } vectors[] = {
        {0, "9dc2e7c5cb625eec6ab730f7fb827584"},   {1, "a91880790ca15f120c1a6e461aa8d0ce"},
        {5, "165a39016fd559ddbe376b20b53990df"},   {11, "52f2f3a8eadd8ade7538e1195ad3525a"},
        {17, "3802960d09e7da71699b6d804fa1bb78"},  {100, "2e6c68c07c6ad5ce0616e782faf1190b"},
        {255, "ca038372090d54d8e8aae472fc59d7b0"},
    };
    QByteArray block;
    for (int i = 0; i < 16; ++i)
        block.append(char(i));
    for (const auto &v : vectors) {
        QByteArray keyBytes;
        // Byte i is 7i + 1, so a 5-byte key is 01 08 0f 16 1d; for longer keys the char conversion
        // keeps only the low byte.
        for (int i = 0; i < v.Length; ++i)
            keyBytes.append(char(i * 7 + 1));
        const TRC6Key key(keyBytes);
        EXPECT_EQ(Encrypted(key, block).toHex(), QByteArray(v.Cipher)) << v.Length;
        EXPECT_EQ(Decrypted(key, Hex(v.Cipher)), block) << v.Length;
    }
}

TEST(RC6, FullKeyLengthOf256Bytes)
{
    // The export key (256 bytes, see KdfTest), enciphering a zero block;
    // computed by tests/data/store/make_fixtures.py's RC6.
    const QByteArray key = Hex(
        "019c25245d15368e623da984cc00f0d38a53796a4d6e40fb2a000972920c4b774f0435bf4771e1bed7083a866ed152b37c16b011986bcf71"
        "be76b8fd6f4d247f32a12ba5723c537de1ff975693ebb01d79f625c0cbd554349e3293f57aa624e3f98aafc48558e1ae8bad9f0d2f07f7d0"
        "fde7246c1f2f09eab79c5053bba695f280a4899d98f84e4be15fdd1a990b37769d7f82bfd99ed0567d59cb4e544b3e4483e579059652702b"
        "c01edbb267f221125a0d434add1d0142c0739482737e6e461689fe0b807045b1a83ee80f2d6161f8c384ad91c29e77d610e131f912f3f5e5"
        "02687a3dcb45aaf601410cd0f32126b37262350898cd415a80abc21a16536a2b");
    // This guards the hex text: only an exact 256-byte key tests the upper limit that the 257-byte
    // key below must exceed.
    ASSERT_EQ(key.size(), 256);
    const TRC6Key rc6(key);
    EXPECT_EQ(Encrypted(rc6, QByteArray(16, '\0')).toHex(), QByteArray("c93fcbcc51edea685fc4f801d4956dcd"));
    EXPECT_THROW(TRC6Key(QByteArray(257, 'k')), ERC6Error);
}

// CTSx from its description, on Crypto++'s RC6 block function.
QByteArray ReferenceCTSx(const QByteArray &keyBytes, const QByteArray &plain)
{
    // Crypto++ accepts only some key lengths, so this reference serves only the 16, 24 and 32-byte
    // keys of the test that uses it.
    CryptoPP::RC6::Encryption e(reinterpret_cast<const CryptoPP::byte *>(keyBytes.constData()), size_t(keyBytes.size()));
    const auto encrypt = [&e](const std::array<CryptoPP::byte, 16> &in) {
        std::array<CryptoPP::byte, 16> out;
        e.ProcessBlock(in.data(), out.data());
        return out;
    };
    std::array<CryptoPP::byte, 16> f;
    f.fill(0xFF);
    // The feedback register starts as the encryption of sixteen 0xFF bytes.
    f = encrypt(f);
    QByteArray out;
    // at is shared by both loops, so the byte-wise tail starts where the last full block ended.
    qsizetype at = 0;
    // For each full block, plain XOR f is encrypted, the result is written out and also XORed into
    // f for the next block.
    for (; at + 16 <= plain.size(); at += 16) {
        std::array<CryptoPP::byte, 16> x;
        for (int k = 0; k < 16; ++k)
            x[size_t(k)] = CryptoPP::byte(plain[at + k]) ^ f[size_t(k)];
        const auto c = encrypt(x);
        for (int k = 0; k < 16; ++k) {
            out.append(char(c[size_t(k)]));
            f[size_t(k)] ^= c[size_t(k)];
        }
    }
    // For each tail byte, the input is XORed with the first byte of the encrypted register; the
    // register then shifts left by one and the cipher byte is XORed into its last byte. A 37-byte
    // input takes two full blocks and then five tail bytes, with one block encryption for each
    // tail byte.
    for (; at < plain.size(); ++at) {
        const CryptoPP::byte c = CryptoPP::byte(plain[at]) ^ encrypt(f)[0];
        out.append(char(c));
        std::memmove(f.data(), f.data() + 1, 15);
        f[15] ^= c;
    }
    return out;
}

TEST(CTSx, PublishedVectorOfTheLibrary)
{
    // Its self-test vector for RC6: key "TCipher_RC6", filler 0xFF, no IV.
    const TRC6Key key(QByteArray("TCipher_RC6"));
    const QByteArray plain = Hex("3044ED6E45A496F5F635A2EB3D1A5DD6CB1D09822DBDF560C2B858A191F981B1");
    const QByteArray cipher = Hex("987165a110febdf907853efc21dbfca18f5f8bf74528810def9a227af0622cc6");
    // The 32 bytes are exactly two full blocks, so this vector never reaches the tail path.
    EXPECT_EQ(EncodeCTSx(key, plain).toHex(), cipher.toHex());
    EXPECT_EQ(DecodeCTSx(key, cipher).toHex(), plain.toHex());
}

TEST(CTSx, TruncatedLastBlock)
{
    // This 11-byte key is not a length Crypto++ accepts, so these cases use fixed expected bytes
    // instead of ReferenceCTSx.
    const TRC6Key key(QByteArray("TCipher_RC6"));
    struct {
        QByteArray Plain;
        const char *Cipher;
    } vectors[] = {
        {QByteArray(), ""},
        {QByteArray(1, '\0'), "3c"},
        {[] {
             QByteArray b;
             for (int i = 0; i < 37; ++i)
                 b.append(char(i));
             return b;
         }(),
         "bdac3082b7ec71fb700a63bae288d716b42a5b075146a3d9ac5cd68a2295970250ca84e48f"},
    };
    // The cases cover empty input giving empty output, a lone tail byte, and two full blocks
    // followed by five tail bytes.
    for (const auto &v : vectors) {
        EXPECT_EQ(EncodeCTSx(key, v.Plain).toHex(), QByteArray(v.Cipher)) << v.Plain.size();
        EXPECT_EQ(DecodeCTSx(key, Hex(v.Cipher)), v.Plain);
    }
}

TEST(CTSx, EveryLengthAsTheReference)
{
    QRandomGenerator random(7788);
    // Each key is used for every plaintext length, so each key schedule is built once.
    for (int keyLength : {16, 24, 32}) {
        const QByteArray keyBytes = Random(keyLength, random);
        const TRC6Key key(keyBytes);
        // Lengths 0 to 70 cover tail-only input, exact multiples of 16 up to 64, and tails after
        // one to four full blocks.
        for (int length = 0; length <= 70; ++length) {
            const QByteArray plain = Random(length, random);
            const QByteArray cipher = EncodeCTSx(key, plain);
            ASSERT_EQ(cipher.toHex(), ReferenceCTSx(keyBytes, plain).toHex()) << keyLength << " " << length;
            ASSERT_EQ(DecodeCTSx(key, cipher), plain) << keyLength << " " << length;
        }
    }
}

} // namespace
