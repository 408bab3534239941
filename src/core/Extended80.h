#pragma once
// x87 80-bit extended floats as stored in files: 10 little-endian bytes,
// 64-bit mantissa with explicit integer bit, 15-bit exponent (bias 16383)
// and sign. Decoded by hand, so any width of long double works.

#include <QtGlobal>

#include <array>

namespace zemlar {

using TExtended80Bytes = std::array<quint8, 10>;

// Returns false for infinities, NaNs, invalid encodings (unnormals) and
// values out of the range of long double; value then holds +-inf or NaN.
bool DecodeExtended80(const quint8 *bytes, long double &value);
bool DecodeExtended80(const TExtended80Bytes &bytes, long double &value);
// The decoded value as the nearest double: double(value) of the above,
// built from the bits at once when the value is a double exactly.
double DecodeExtended80Double(const quint8 *bytes);

// Rounds to a 64-bit mantissa where long double is wider.
TExtended80Bytes EncodeExtended80(long double value);
// The same for a double, which the format holds exactly: built from its
// bits, the bytes EncodeExtended80 gives for the double as a long double.
TExtended80Bytes EncodeDoubleExtended80(double value);

} // namespace zemlar
