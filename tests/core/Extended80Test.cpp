#include "core/Extended80.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zemlar {
namespace {

constexpr bool LongDoubleIsX87 = LDBL_MANT_DIG == 64 && LDBL_MIN_EXP == -16381;

struct KnownCase {
    TExtended80Bytes bytes;
    long double value;
};

void PrintTo(const KnownCase &c, std::ostream *os)
{
    *os << double(c.value);
}

// A long double may be narrower (double) or wider (quad) than the file
// format: compare to the mantissa's 64 bits.
void ExpectSameValue(long double actual, long double expected)
{
    if (LongDoubleIsX87 || expected == 0)
        EXPECT_EQ(actual, expected);
    else
        EXPECT_NEAR(double(actual), double(expected),
                    std::fabs(double(expected)) * std::max(std::ldexp(1.0, -63), DBL_EPSILON));
    EXPECT_EQ(std::signbit(actual), std::signbit(expected));
}

class Extended80Known : public ::testing::TestWithParam<KnownCase> {};

TEST_P(Extended80Known, Decodes)
{
    const KnownCase &c = GetParam();
    long double value = 12345;
    EXPECT_TRUE(DecodeExtended80(c.bytes, value));
    ExpectSameValue(value, c.value);
}

TEST_P(Extended80Known, Encodes)
{
    const KnownCase &c = GetParam();
    if (!LongDoubleIsX87 && c.value != std::trunc(c.value * 4) / 4)
        GTEST_SKIP() << "the literal is not the file's value with this long double";
    EXPECT_EQ(EncodeExtended80(c.value), c.bytes);
}

// Encodings worked out separately with exact fractions.
INSTANTIATE_TEST_SUITE_P(
    Values, Extended80Known,
    ::testing::Values(KnownCase{{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, 1.0L},
                      KnownCase{{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0xBF}, -0.5L},
                      KnownCase{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0L},
                      KnownCase{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, -0.0L},
                      KnownCase{{0, 0, 0, 0, 0, 0, 0, 0xDF, 0x04, 0x40}, 55.75L},
                      // minutes of arc as stored in history files
                      KnownCase{{0x22, 0xFD, 0xF6, 0x75, 0xE0, 0x9C, 0xE4, 0xC1, 0x0A, 0x40}, 3102.2883L},
                      KnownCase{{0x68, 0xB3, 0xEA, 0x73, 0xB5, 0x15, 0xA9, 0x8B, 0x0A, 0xC0}, -2234.5678L},
                      KnownCase{{0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}, 0.1L},
                      // the smallest double denormal is a normal extended value
                      KnownCase{{0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B}, std::ldexp(1.0L, -1074)}));

TEST(Extended80, ExtendedDenormals)
{
    const TExtended80Bytes smallest{1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const TExtended80Bytes largest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0};
    // integer bit set with a zero exponent: read as exponent 1
    const TExtended80Bytes pseudo{0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0};
    long double a = -1, b = -1, c = -1;
    EXPECT_TRUE(DecodeExtended80(smallest, a));
    EXPECT_TRUE(DecodeExtended80(largest, b));
    EXPECT_TRUE(DecodeExtended80(pseudo, c));
    EXPECT_GE(a, 0.0L);
    EXPECT_GE(b, a);
    EXPECT_GE(c, b);
    if (LongDoubleIsX87) {
        EXPECT_EQ(a, std::numeric_limits<long double>::denorm_min());
        EXPECT_LT(b, std::numeric_limits<long double>::min());
        EXPECT_EQ(c, std::numeric_limits<long double>::min());
        EXPECT_EQ(EncodeExtended80(a), smallest);
        EXPECT_EQ(EncodeExtended80(b), largest);
    } else if (LDBL_MANT_DIG == DBL_MANT_DIG) {
        EXPECT_EQ(a, 0.0L); // far below the range of double
        EXPECT_EQ(c, 0.0L);
    }
}

struct NonFiniteCase {
    TExtended80Bytes bytes;
    int kind; // 1 +inf, -1 -inf, 0 NaN
};

class Extended80NonFinite : public ::testing::TestWithParam<NonFiniteCase> {};

TEST_P(Extended80NonFinite, ReportedAsNotFinite)
{
    const NonFiniteCase &c = GetParam();
    long double value = 0;
    EXPECT_FALSE(DecodeExtended80(c.bytes, value));
    if (c.kind == 0) {
        EXPECT_TRUE(std::isnan(value));
    } else {
        EXPECT_TRUE(std::isinf(value));
        EXPECT_EQ(value > 0, c.kind > 0);
        EXPECT_EQ(EncodeExtended80(value), c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, Extended80NonFinite,
    ::testing::Values(NonFiniteCase{{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}, 1},
                      NonFiniteCase{{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}, -1},
                      NonFiniteCase{{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}, 0},  // quiet NaN
                      NonFiniteCase{{1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}, 0},  // signalling NaN
                      NonFiniteCase{{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F}, 0},     // pseudo-infinity
                      NonFiniteCase{{0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F}, 0})); // unnormal

TEST(Extended80, NaNEncodesAsQuietNaN)
{
    const TExtended80Bytes bytes = EncodeExtended80(std::numeric_limits<long double>::quiet_NaN());
    long double value = 0;
    EXPECT_FALSE(DecodeExtended80(bytes, value));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(bytes[7], 0xC0);
    EXPECT_EQ(bytes[8], 0xFF);
    EXPECT_EQ(bytes[9] & 0x7F, 0x7F);
}

// A double encodes from its bits as it does through long double: every
// class of double (zeros, denormals, normals, infinities, NaNs of both
// signs) and random bit patterns.
TEST(Extended80, DoublesEncodeAsTheirLongDouble)
{
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -51.704805,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::min() / 3,
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::signaling_NaN()};
    quint64 state = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 100000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        quint64 bits = state;
        if (i % 4 == 0)
            bits &= ~(quint64(0x7FF) << 52); // a denormal or zero
        else if (i % 4 == 1)
            bits |= quint64(0x7FF) << 52; // an infinity or NaN
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    for (const double v : values) {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        ASSERT_EQ(EncodeDoubleExtended80(v), EncodeExtended80(static_cast<long double>(v))) << std::hex << bits;
    }
}

// Decoded to a double at once, any encoding gives what the long double
// gives as a double: encodings of doubles, of values between doubles, out
// of their range, and random bytes.
TEST(Extended80, DecodesToTheNearestDouble)
{
    std::vector<TExtended80Bytes> encodings = {EncodeExtended80(0.0L), EncodeExtended80(-0.0L),
                                               EncodeExtended80(1.0L / 3), EncodeExtended80(1e-4940L),
                                               EncodeExtended80(1e4900L), EncodeExtended80(-1e-320L)};
    quint64 state = 0x853C49E6748FEA9Bull;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state;
    };
    for (int i = 0; i < 100000; ++i) {
        TExtended80Bytes bytes;
        if (i % 2 == 0) {
            const quint64 bits = next();
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            bytes = EncodeDoubleExtended80(value);
        } else {
            const quint64 low = next(), high = next();
            std::memcpy(bytes.data(), &low, 8);
            bytes[8] = quint8(high);
            bytes[9] = quint8(high >> 8);
            if (i % 3 == 0) // near the doubles' exponents
                bytes[9] = quint8((bytes[9] & 0x80) | (0x3C + (high >> 16) % 8));
        }
        encodings.push_back(bytes);
    }
    for (const TExtended80Bytes &bytes : encodings) {
        long double value = 0;
        DecodeExtended80(bytes, value);
        const double expected = double(value), decoded = DecodeExtended80Double(bytes.data());
        quint64 expectedBits = 0, decodedBits = 0;
        std::memcpy(&expectedBits, &expected, 8);
        std::memcpy(&decodedBits, &decoded, 8);
        ASSERT_EQ(decodedBits, expectedBits) << std::hex << quint64(bytes[9]) << quint64(bytes[8]);
    }
}

TEST(Extended80, RoundTrips)
{
    const long double values[] = {1.0L,
                                  -0.5L,
                                  3102.2883L,
                                  -2234.5678L,
                                  1.0L / 3,
                                  51.704805L,
                                  40607.75L,
                                  1e300L,
                                  -1e-300L,
                                  std::ldexp(1.0L, -1074),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<long double>::min()};
    for (const long double v : values) {
        long double back = 0;
        EXPECT_TRUE(DecodeExtended80(EncodeExtended80(v), back)) << double(v);
        ExpectSameValue(back, v);
    }
    if (LongDoubleIsX87) {
        long double back = 0;
        const long double max = std::numeric_limits<long double>::max();
        EXPECT_TRUE(DecodeExtended80(EncodeExtended80(max), back));
        EXPECT_EQ(back, max);
    }
}

TEST(Extended80, BytesRoundTripForNormalValues)
{
    // every normal encoding comes back byte for byte when long double holds it
    if (!LongDoubleIsX87)
        GTEST_SKIP() << "long double is not the 80-bit format";
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000; ++i) {
        TExtended80Bytes bytes;
        for (quint8 &b : bytes) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            b = quint8(state >> 56);
        }
        bytes[7] |= 0x80; // integer bit
        if ((bytes[9] & 0x7F) == 0x7F && bytes[8] == 0xFF)
            bytes[8] = 0xFE;
        if ((bytes[9] & 0x7F) == 0 && bytes[8] == 0)
            bytes[8] = 1;
        long double value = 0;
        ASSERT_TRUE(DecodeExtended80(bytes, value));
        EXPECT_EQ(EncodeExtended80(value), bytes);
    }
}

} // namespace
} // namespace zemlar
