#include "link/ClientPoket.h"
#include "link/Codec.h"
#include "shell/Errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace zemlar;

namespace {

QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

const QByteArray SessionKey = Hex("000102030405060708090A0B0C0D0E0F");

} // namespace

// Published vectors only: RFC 1321 appendix A.5; md5sum output for inputs of
// "a" repeated across the padding boundary; the RC5-32/12/16 chain of
// Rivest's RC5 paper; RFC 2040 section 9 RC5-32/16 (their CBC examples are
// ECB of plain XOR IV); draft-krovetz-rc6-rc5-vectors-00 section 4.
TEST(Codec, PublishedVectors)
{
    struct TVector {
        const char *Source;
        int WordSize; // 0: MD5 of Input as text
        int Rounds;
        const char *Key;
        const char *Input;
        const char *Expected;
    };
    const TVector vectors[] = {
        {"RFC 1321 empty", 0, 0, "", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"RFC 1321 a", 0, 0, "", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"RFC 1321 abc", 0, 0, "", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"RFC 1321 message digest", 0, 0, "", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"RFC 1321 alphabet", 0, 0, "", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"RFC 1321 alphanumeric", 0, 0, "", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"RFC 1321 digits", 0, 0, "",
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"md5sum a*55", 0, 0, "", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "ef1772b6dff9a122358552954ad0df65"},
        {"md5sum a*56", 0, 0, "", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "3b0c8ac703f828b04c6c197006d17218"},
        {"md5sum a*63", 0, 0, "", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "b06521f39153d618550606be297466d5"},
        {"md5sum a*64", 0, 0, "", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "014842d480b571495a4a0363793f7367"},
        {"md5sum a*65", 0, 0, "", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "c743a45e0d2e6a95cb859adae0248435"},

        {"Rivest 1", 32, 12, "00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
        {"Rivest 2", 32, 12, "915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d", "f7c013ac5b2b8952"},
        {"Rivest 3", 32, 12, "783348e75aeb0f2fd7b169bb8dc16787", "f7c013ac5b2b8952", "2f42b3b70369fc92"},
        {"Rivest 4", 32, 12, "dc49db1375a5584f6485b413b5f12baf", "2f42b3b70369fc92", "65c178b284d197cc"},
        {"Rivest 5", 32, 12, "5269f149d41ba0152497574d7f153125", "65c178b284d197cc", "eb44e415da319824"},

        {"RFC 2040 key 00", 32, 16, "00", "1122334455667788", "545f7f32a5fc3836"},
        {"RFC 2040 key 01020304", 32, 16, "01020304", "ffffffffffffffff", "cf270ef9717ff7c4"},
        {"RFC 2040 key 8 bytes", 32, 16, "0102030405060708", "1122334455667788", "5ba0ca6bbe7f5fad"},
        {"RFC 2040 key 16 bytes", 32, 16, "01020304050607081020304050607080", "1122334455667788",
         "dad6bda9dfe8f7e8"},

        {"Krovetz RC5-8/12/4", 8, 12, "00010203", "0001", "212a"},
        {"Krovetz RC5-16/16/8", 16, 16, "0001020304050607", "00010203", "23a8d72e"},
        {"Krovetz RC5-32/12/16", 32, 12, "000102030405060708090a0b0c0d0e0f", "0001020304050607", "c8d3b3c486700cfa"},
    };
    for (const TVector &v : vectors) {
        SCOPED_TRACE(v.Source);
        if (v.WordSize == 0) {
            EXPECT_EQ(MD5Digest(QByteArray(v.Input)).toHex(), QByteArray(v.Expected));
            continue;
        }
        int pad = -1;
        EXPECT_EQ(RC5Crypt(Hex(v.Input), Hex(v.Key), v.WordSize, 1, v.Rounds, &pad).toHex(), QByteArray(v.Expected));
        EXPECT_EQ(pad, 0);
        EXPECT_EQ(RC5Crypt(Hex(v.Expected), Hex(v.Key), v.WordSize, 0, v.Rounds).toHex(), QByteArray(v.Input));
        EXPECT_EQ(RC5Crypt(Hex(v.Expected), Hex(v.Key), v.WordSize, -5, v.Rounds).toHex(), QByteArray(v.Input));
    }
}

TEST(Codec, RC5PadsToWholeBlocksOfTwoWords)
{
    struct TCase {
        int WordSize;
        int Length;
        int Pad;
    };
    const TCase cases[] = {{32, 0, 0}, {32, 1, 7}, {32, 4, 4}, {32, 7, 1}, {32, 8, 0}, {32, 9, 7},
                           {16, 1, 3}, {16, 3, 1}, {16, 4, 0}, {16, 5, 3}, {8, 1, 1}, {8, 2, 0}, {8, 3, 1}};
    const QByteArray key("key of the test");
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("w%1 len %2").arg(c.WordSize).arg(c.Length).toStdString());
        QByteArray data;
        for (int i = 0; i < c.Length; ++i)
            data.append(char(0xA0 + i));
        int pad = -1;
        const QByteArray cipher = RC5Crypt(data, key, c.WordSize, 1, 12, &pad);
        EXPECT_EQ(pad, c.Pad);
        EXPECT_EQ(cipher.size(), c.Length + c.Pad);
        // Padding is zero bytes appended before enciphering.
        EXPECT_EQ(cipher, RC5Crypt(data + QByteArray(c.Pad, '\0'), key, c.WordSize, 1, 12));
        EXPECT_EQ(RC5Crypt(cipher, key, c.WordSize, 0, 12), data + QByteArray(c.Pad, '\0'));
    }
}

TEST(Codec, RC5RejectsBadParametersWithTheirTexts)
{
    struct TCase {
        int WordSize;
        int KeyLength;
        int Rounds;
        const char *Message;
    };
    const TCase cases[] = {
        {64, 16, 16, "The size of word RC5 has the incorrect size: 64"},
        {0, 16, 16, "The size of word RC5 has the incorrect size: 0"},
        {24, 300, 16, "The size of word RC5 has the incorrect size: 24"},
        {32, 256, 16, "The length of a key should not exceed 255 bytes"},
        {8, 1000, 12, "The length of a key should not exceed 255 bytes"},
        {32, 16, -1, "The number of rounds RC5 has the incorrect value: -1"},
        {32, 16, 256, "The number of rounds RC5 has the incorrect value: 256"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Message);
        try {
            RC5Crypt(QByteArray(8, 'x'), QByteArray(c.KeyLength, 'k'), c.WordSize, 1, c.Rounds);
            ADD_FAILURE() << "no error raised";
        } catch (const ERC5Error &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
    }
    EXPECT_EQ(RC5Crypt(QByteArray(8, 'x'), QByteArray(255, 'k'), 32, 1, 255).size(), 8);
    EXPECT_THROW(EncryptMessage(QByteArray(256, 'k'), "abc"), ERC5Error);
}

TEST(Codec, RC5EmptyKeyIsOneZeroWord)
{
    const QByteArray data = Hex("0011223344556677");
    const QByteArray cipher = RC5Crypt(data, QByteArray(), 32, 1, 16);
    EXPECT_EQ(cipher, RC5Crypt(data, Hex("00"), 32, 1, 16));
    EXPECT_EQ(cipher, RC5Crypt(data, Hex("00000000"), 32, 1, 16));
    EXPECT_NE(cipher, data);
    EXPECT_EQ(RC5Crypt(cipher, QByteArray(), 32, 0, 16), data);
}

TEST(Codec, EnvelopeSizesAndPadDigit)
{
    struct TCase {
        int Length;
        char Digit;
        int CipherLength;
    };
    const TCase cases[] = {{0, '0', 0}, {1, '7', 8}, {7, '1', 8}, {8, '0', 8}, {9, '7', 16}, {100, '4', 104}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Length);
        QByteArray plain;
        for (int i = 0; i < c.Length; ++i)
            plain.append(char('A' + i % 26));
        const QByteArray envelope = EncryptMessage(SessionKey, plain);
        ASSERT_FALSE(envelope.isEmpty());
        EXPECT_EQ(envelope[0], c.Digit);
        const QByteArray cipher = ReplaceFirst(envelope.mid(1), "!(@_@)!", "|");
        EXPECT_EQ(cipher.size(), c.CipherLength);
        EXPECT_EQ(cipher, RC5Crypt(plain, SessionKey, 32, 1, 16));
        EXPECT_EQ(DecryptMessage(SessionKey, envelope), plain);
    }
    EXPECT_EQ(EncryptMessage(SessionKey, QByteArray()), QByteArray("0"));
}

TEST(Codec, OnlyTheFirstPipeOfTheCipherTextIsEscaped)
{
    // Found by search: this line enciphers to a text with "|" at 7 and 14.
    const QByteArray key("0123456789abcdef");
    const QByteArray plain("line 10414......");
    const QByteArray cipher = RC5Crypt(plain, key, 32, 1, 16);
    ASSERT_EQ(cipher.count('|'), 2);
    ASSERT_EQ(cipher.indexOf('|'), 7);

    const QByteArray envelope = EncryptMessage(key, plain);
    EXPECT_EQ(envelope, QByteArray("0") + cipher.left(7) + "!(@_@)!" + cipher.mid(8));
    EXPECT_EQ(envelope.count('|'), 1);
    EXPECT_EQ(envelope.indexOf('|'), 1 + 7 + 7 + 6);
    EXPECT_EQ(DecryptMessage(key, envelope), plain);
}

TEST(Codec, ReceiverUnescapesTheFirstEscapeSequence)
{
    // Cipher text that begins with "!(@_@)" and a "|": escaped, it reads
    // "!(@_@)!(@_@)!…", and the receiver takes the escape at 0, as its peers
    // do. The envelope is ambiguous; found by fuzzing.
    const QByteArray key = Hex("10");
    const QByteArray blocks = QByteArray("!(@_@)|") + Hex("0e2d00b06000002921");
    ASSERT_EQ(blocks.size(), 16);
    const QByteArray plain = RC5Crypt(blocks, key, 32, 0, 16);
    const QByteArray envelope = EncryptMessage(key, plain);
    EXPECT_EQ(envelope, QByteArray("0!(@_@)!(@_@)!") + blocks.mid(7));
    EXPECT_EQ(DecryptMessage(key, envelope), RC5Crypt(QByteArray("|(@_@)!") + blocks.mid(7), key, 32, 0, 16));
    EXPECT_NE(DecryptMessage(key, envelope), plain);
}

TEST(Codec, EnvelopeRoundTripsAnyBytes)
{
    QByteArray plain;
    for (int n = 0; n < 300; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(DecryptMessage(SessionKey, EncryptMessage(SessionKey, plain)), plain);
        plain.append(char((n * 37 + 124) & 0xFF));
    }
}

TEST(Codec, EnvelopesThatCannotBeValidDecipherToNothing)
{
    struct TCase {
        const char *Name;
        QByteArray Envelope;
    };
    const QByteArray block = RC5Crypt("12345678", SessionKey, 32, 1, 16);
    const TCase cases[] = {
        {"empty", QByteArray()},
        {"pad digit 8", QByteArray("8") + block},
        {"pad digit 9", QByteArray("9") + block},
        {"letter", QByteArray("A") + block},
        {"byte below the digits", QByteArray("/") + block},
        {"pad 1 without cipher text", QByteArray("1")},
        {"pad 7 without cipher text", QByteArray("7")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(DecryptMessage(SessionKey, c.Envelope).isEmpty());
    }
    EXPECT_EQ(DecryptMessage(SessionKey, QByteArray("0") + block), QByteArray("12345678"));
}

TEST(Codec, ShortCipherTextIsZeroCompleted)
{
    const QByteArray block = RC5Crypt("12345678", SessionKey, 32, 1, 16);
    // Five cipher bytes become one block; pad 3 leaves five plain bytes.
    const QByteArray plain = DecryptMessage(SessionKey, QByteArray("3") + block.left(5));
    EXPECT_EQ(plain.size(), 5);
    EXPECT_EQ(plain, RC5Crypt(block.left(5), SessionKey, 32, 0, 16).left(5));
}

TEST(Codec, EmptyKeyGivesEmptyResults)
{
    EXPECT_TRUE(EncryptMessage(QByteArray(), "abc").isEmpty());
    EXPECT_TRUE(DecryptMessage(QByteArray(), EncryptMessage(SessionKey, "abc")).isEmpty());
}

TEST(Codec, SameKeyAcrossWordSizesAndRoundsIsKeptApart)
{
    // Each call must use its own parameters even when the key repeats.
    const QByteArray key("same key");
    const QByteArray data = Hex("0011223344556677");
    const QByteArray c16 = RC5Crypt(data, key, 32, 1, 16);
    const QByteArray c12 = RC5Crypt(data, key, 32, 1, 12);
    const QByteArray w16 = RC5Crypt(data, key, 16, 1, 16);
    EXPECT_NE(c16, c12);
    EXPECT_NE(c16, w16);
    EXPECT_EQ(RC5Crypt(c16, key, 32, 0, 16), data);
    EXPECT_EQ(RC5Crypt(c12, key, 32, 0, 12), data);
    EXPECT_EQ(RC5Crypt(w16, key, 16, 0, 16), data);
    EXPECT_EQ(RC5Crypt(data, "other key", 32, 1, 16), RC5Crypt(data, "other key", 32, 1, 16));
    EXPECT_NE(RC5Crypt(data, "other key", 32, 1, 16), c16);
}

TEST(Codec, FindText)
{
    struct TCase {
        QString Text;
        QByteArray Bytes;
        int Index;
    };
    const TCase cases[] = {
        {"aab", "aaab", 1},
        {"\r\n", "x\r\r\n", 2},
        {"|", "ab|c|", 2},
        {"abc", "abc", 0},
        {"abcd", "abc", -1},
        {"x", "abc", -1},
        {"", "abc", -1},
        {"a", "", -1},
        {QString(QChar(0x017C)), "a|b", 1}, // compared by its low 8 bits
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text.toStdString() + " in " + c.Bytes.toStdString());
        EXPECT_EQ(FindText(c.Text, c.Bytes), c.Index);
    }
}

TEST(Codec, HexConversions)
{
    struct THexByte {
        QString Text;
        int Value;
    };
    const THexByte cases[] = {{"ff", 0}, {"FF", 255}, {"0A", 10}, {"A0", 160}, {"7f", 0x70}, {"G1", 1},
                              {"1", 0x10}, {"", 0}, {"12Z", 0x12}};
    for (const THexByte &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(HexToByte(c.Text), c.Value);
    }
    EXPECT_EQ(ByteToHex(0), "00");
    EXPECT_EQ(ByteToHex(0xAB), "AB");
    EXPECT_EQ(ByteToHex(0x5F), "5F");
    EXPECT_EQ(BytesToHex(Bytes({0x00, 0xFF, 0x7A, 0x0C})), "00FF7A0C");
    EXPECT_EQ(BytesToHex(QByteArray()), "");
    EXPECT_EQ(HexToBytes("00FF7A0C"), Bytes({0x00, 0xFF, 0x7A, 0x0C}));
    EXPECT_EQ(HexToBytes("ABC"), Bytes({0xAB}));
    EXPECT_EQ(HexToBytes("ab"), Bytes({0x00}));
    EXPECT_EQ(HexToBytes(""), QByteArray());
}

TEST(Codec, Comparisons)
{
    struct TCase {
        QByteArray A;
        QByteArray B;
        bool Equal;
    };
    const TCase cases[] = {
        {"ab", "abc", false}, {"abc", "ab", false}, {"abc", "abc", true}, {"", "", true},
        {"abc", "abd", false}, {Bytes({0, 1}), Bytes({0, 1}), true}, {Bytes({0}), QByteArray(), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.A.toHex().toStdString() + " vs " + c.B.toHex().toStdString());
        EXPECT_EQ(BytesEqual(c.A, c.B), c.Equal);
        EXPECT_EQ(BytesEqualText(BytesToText(c.A), c.B), c.Equal);
    }
    EXPECT_TRUE(BytesEqualText(QString(QChar(0x0141)), "A")); // low 8 bits of U+0141
    EXPECT_FALSE(BytesEqualText("ab", "abc"));
}

TEST(Codec, TextAndBytes)
{
    const QString text = QString::fromUtf16(u"A\u0141\u00FF\u0000z", 5);
    EXPECT_EQ(TextToBytes(text), Bytes({0x41, 0x41, 0xFF, 0x00, 0x7A}));

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString chars = BytesToText(all);
    ASSERT_EQ(chars.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(chars[i].unicode(), i);
    EXPECT_EQ(TextToBytes(chars), all);

    EXPECT_EQ(ConcatBytes("ab", Bytes({0, 'c'})), Bytes({'a', 'b', 0, 'c'}));
    EXPECT_EQ(ConcatBytes("", ""), QByteArray());
    EXPECT_EQ(ReplaceFirst("a|b|c", "|", "!(@_@)!"), QByteArray("a!(@_@)!b|c"));
    EXPECT_EQ(ReplaceFirst("x!(@_@)!y!(@_@)!", "!(@_@)!", "|"), QByteArray("x|y!(@_@)!"));
    EXPECT_EQ(ReplaceFirst("abc", "|", "X"), QByteArray("abc"));
    EXPECT_EQ(ReplaceFirst("abc", "", "X"), QByteArray("abc"));
}

TEST(Codec, DigitsToInt)
{
    struct TCase {
        QByteArray Digits;
        int Value;
    };
    const TCase cases[] = {
        {"123", 123}, {"0042", 42}, {"", 0}, {"7", 7},
        {":", 10},                 // no digit check: ':' is 58
        {"/", -1},                 // '/' is 47
        {"1/", 9},                 // 10 − 1
        {"2147483647", INT_MAX},
        {"4294967296", 0},         // wraps like 32-bit integers
        {"4294967295", -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Digits.toStdString());
        EXPECT_EQ(DigitsToInt(c.Digits), c.Value);
    }
}

TEST(Codec, TextToAnsiBytesUsesWindows1251)
{
    struct TCase {
        QString Text;
        QByteArray Expected;
    };
    const TCase cases[] = {
        {"CE|login|", "CE|login|"},
        {QString::fromUtf8("Привет"), Hex("CFF0E8E2E5F2")},
        {QString::fromUtf8("Ёё№"), Hex("A8B8B9")},
        {QString::fromUtf8("a中b"), "a?b"},
        {QString::fromUtf8("x\xF0\x9F\x98\x80y"), "x?y"}, // one mark for a surrogate pair
        {"", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        TClientPoket poket{QByteArray(40, '\xEE')}; // an earlier, longer line
        const int count = TextToAnsiBytes(poket, c.Text);
        ASSERT_EQ(count, c.Expected.size());
        EXPECT_EQ(poket.Data, c.Expected);
    }
}

TEST(Codec, TextToAnsiBytesKeepsWithinTheRecord)
{
    TClientPoket poket;
    const int count = TextToAnsiBytes(poket, QString(TClientPoket::DataSize + 10, QChar('x')));
    EXPECT_EQ(count, TClientPoket::DataSize);
    EXPECT_EQ(poket.Data, QByteArray(TClientPoket::DataSize, 'x'));
}
