#include "core/Extended80.h"

#include <QSysInfo>
#include <QtAlgorithms>

#include <cmath>
#include <cstring>
#include <limits>

namespace zemlar {

namespace {

constexpr int ExponentBias = 16383;
constexpr int MaxExponent = 0x7FFF;
constexpr quint64 IntegerBit = quint64(1) << 63;

// Where long double is itself the x87 format, a normal value is its bytes.
constexpr bool NativeExtended = std::numeric_limits<long double>::digits == 64 &&
                                std::numeric_limits<long double>::max_exponent == 16384 &&
                                QSysInfo::ByteOrder == QSysInfo::LittleEndian;

} // namespace

bool DecodeExtended80(const quint8 *bytes, long double &value)
{
    if constexpr (NativeExtended) { // normal values and zeros, the usual ones, at once
        const int exponent = ((bytes[9] & 0x7F) << 8) | bytes[8];
        if (exponent != 0 && exponent != MaxExponent && (bytes[7] & 0x80) != 0) {
            long double native = 0;
            std::memcpy(&native, bytes, 10);
            value = native;
            return true;
        }
        quint64 low = 0;
        std::memcpy(&low, bytes, sizeof low);
        if (exponent == 0 && low == 0) {
            value = (bytes[9] & 0x80) != 0 ? -0.0L : 0.0L;
            return true;
        }
    }
    quint64 mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | bytes[i];
    const bool negative = (bytes[9] & 0x80) != 0;
    const int exponent = ((bytes[9] & 0x7F) << 8) | bytes[8];

    bool finite = true;
    if (exponent == MaxExponent) {
        finite = false;
        value = mantissa == IntegerBit ? std::numeric_limits<long double>::infinity()
                                       : std::numeric_limits<long double>::quiet_NaN();
    } else if (exponent == 0) {
        // zero, denormal or pseudo-denormal: all scaled as exponent 1
        value = std::ldexp(static_cast<long double>(mantissa), 1 - ExponentBias - 63);
    } else if ((mantissa & IntegerBit) == 0) {
        finite = false; // unnormal: an invalid operand since the 387
        value = std::numeric_limits<long double>::quiet_NaN();
    } else if constexpr (NativeExtended) {
        long double native = 0;
        std::memcpy(&native, bytes, 10);
        value = native; // the sign is in the bytes already
        return true;
    } else {
        value = std::ldexp(static_cast<long double>(mantissa), exponent - ExponentBias - 63);
        finite = std::isfinite(value); // beyond a narrower long double
    }
    if (negative)
        value = -value;
    return finite;
}

bool DecodeExtended80(const TExtended80Bytes &bytes, long double &value)
{
    return DecodeExtended80(bytes.data(), value);
}

TExtended80Bytes EncodeExtended80(long double value)
{
    TExtended80Bytes bytes{};
    if constexpr (NativeExtended) {
        if (std::isnormal(value) || value == 0) { // its bytes are the encoding
            std::memcpy(bytes.data(), &value, bytes.size());
            return bytes;
        }
    }
    const bool negative = std::signbit(value);
    int exponent = 0;
    quint64 mantissa = 0;

    if (std::isnan(value)) {
        exponent = MaxExponent;
        mantissa = IntegerBit | (quint64(1) << 62); // quiet NaN
    } else if (std::isinf(value)) {
        exponent = MaxExponent;
        mantissa = IntegerBit;
    } else if (value != 0) {
        int binaryExponent = 0;
        const long double fraction = std::frexp(std::fabs(value), &binaryExponent); // [0.5, 1)
        exponent = binaryExponent - 1 + ExponentBias;
        long double scaled;
        if (exponent > 0) {
            scaled = std::nearbyint(std::ldexp(fraction, 64));
        } else { // denormal
            scaled = std::nearbyint(std::ldexp(std::fabs(value), ExponentBias - 1 + 63));
            exponent = 0;
        }
        if (scaled >= std::ldexp(1.0L, 64)) { // rounded up past the mantissa
            scaled = std::ldexp(1.0L, 63);
            ++exponent;
        } else if (exponent == 0 && scaled >= std::ldexp(1.0L, 63)) {
            exponent = 1; // a denormal rounded up to the smallest normal
        }
        if (exponent >= MaxExponent) {
            exponent = MaxExponent;
            scaled = std::ldexp(1.0L, 63);
        }
        mantissa = static_cast<quint64>(scaled);
    }

    for (int i = 0; i < 8; ++i)
        bytes[i] = quint8(mantissa >> (8 * i));
    bytes[8] = quint8(exponent);
    bytes[9] = quint8((exponent >> 8) | (negative ? 0x80 : 0));
    return bytes;
}

double DecodeExtended80Double(const quint8 *bytes)
{
    quint64 mantissa = 0;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        std::memcpy(&mantissa, bytes, sizeof mantissa);
    } else {
        for (int i = 7; i >= 0; --i)
            mantissa = (mantissa << 8) | bytes[i];
    }
    const quint64 sign = quint64(bytes[9] & 0x80) << 56;
    const int exponent = ((bytes[9] & 0x7F) << 8) | bytes[8];
    const int doubleExponent = exponent - ExponentBias + 1023;
    // A zero, or a normal double: the integer bit set, no bits below its 52.
    quint64 bits = 0;
    bool exact = true;
    if ((mantissa & IntegerBit) != 0 && (mantissa & 0x7FF) == 0 && doubleExponent >= 1 && doubleExponent <= 2046)
        bits = sign | (quint64(doubleExponent) << 52) | ((mantissa >> 11) & ((quint64(1) << 52) - 1));
    else if (exponent == 0 && mantissa == 0)
        bits = sign;
    else
        exact = false;
    if (exact) {
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    long double value = 0;
    DecodeExtended80(bytes, value);
    return double(value);
}

TExtended80Bytes EncodeDoubleExtended80(double value)
{
    constexpr int DoubleBias = 1023;
    constexpr int DoubleFractionBits = 52;
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int doubleExponent = int((bits >> DoubleFractionBits) & 0x7FF);
    const quint64 fraction = bits & ((quint64(1) << DoubleFractionBits) - 1);
    int exponent = 0;
    quint64 mantissa = 0;
    if (doubleExponent == 0x7FF) { // infinity, or NaN made quiet as the long double path does
        exponent = MaxExponent;
        mantissa = fraction == 0 ? IntegerBit : IntegerBit | (quint64(1) << 62);
    } else if (doubleExponent != 0) {
        exponent = doubleExponent - DoubleBias + ExponentBias;
        mantissa = IntegerBit | (fraction << (63 - DoubleFractionBits));
    } else if (fraction != 0) { // a denormal double is a normal extended
        const int shift = qCountLeadingZeroBits(fraction);
        mantissa = fraction << shift;
        exponent = ExponentBias + 63 - shift - (DoubleBias - 1 + DoubleFractionBits);
    }
    TExtended80Bytes bytes;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        std::memcpy(bytes.data(), &mantissa, sizeof mantissa);
    } else {
        for (int i = 0; i < 8; ++i)
            bytes[size_t(i)] = quint8(mantissa >> (8 * i));
    }
    bytes[8] = quint8(exponent);
    bytes[9] = quint8((exponent >> 8) | (negative ? 0x80 : 0));
    return bytes;
}

} // namespace zemlar
