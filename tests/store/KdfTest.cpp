/*
 * Checks KDFx against fixed vectors for several sizes, indexes and hash algorithms, and checks
 * that ExportKey of the golden password gives a 256-byte key with known bytes and a known MD5. A
 * final test requires a shorter output to equal the prefix of a longer one for the same inputs.
 */
#include "store/ExportFile.h"
#include "store/Kdf.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

using namespace zemlar;

namespace {

TEST(KDFx, Vectors)
{
    // Byte 0 of KDFx("a", "", ·) is the XOR of the 64 bytes of
    // SHA-512(00000000 00000001 00000000 00000001 61) = 0xFB. The others
    // come from tests/data/store/make_fixtures.py's KDFx.
    struct {
        QByteArray Data, Seed;
        int Size;
        quint32 Index;
        QCryptographicHash::Algorithm Hash;
        const char *Key;
    } vectors[] = {
        {"a", "", 1, 1, QCryptographicHash::Sha512, "fb"},
        {"a", "", 4, 1, QCryptographicHash::Sha512, "fbf7f52f"},
        {"a", "", 4, 2, QCryptographicHash::Sha512, "68a9d881"},
        {"password", "salt", 8, 1, QCryptographicHash::Sha256, "01c95b83599f9078"},
        {"a", "", 0, 1, QCryptographicHash::Sha512, ""},
    };
    for (const auto &v : vectors)
        EXPECT_EQ(KDFx(v.Data, v.Seed, v.Size, v.Index, v.Hash).toHex(), QByteArray(v.Key)) << v.Key;
}

TEST(KDFx, ExportKeyOfThePassword)
{
    const QByteArray key = ExportKey("wqpt8317rxzbne");
    ASSERT_EQ(key.size(), 256);
    EXPECT_EQ(key.left(16).toHex(), QByteArray("019c25245d15368e623da984cc00f0d3"));
    EXPECT_EQ(key.right(4).toHex(), QByteArray("16536a2b")) << "the last byte is made too";
    EXPECT_EQ(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex(), QByteArray("92964705d759984b74a9e09ff4e2f4a3"));
}

// Requesting 1, 16 or 39 bytes must give the first bytes of the 40-byte result, so the output
// never depends on the total length asked for.
TEST(KDFx, ShorterKeyIsAPrefixOfTheLonger)
{
    const QByteArray longer = KDFx("wqpt8317rxzbne", "SALT", 40);
    for (int size : {1, 16, 39})
        EXPECT_EQ(KDFx("wqpt8317rxzbne", "SALT", size), longer.left(size)) << size;
}

} // namespace
