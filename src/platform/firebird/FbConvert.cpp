/*
 * Converts between Firebird's scaled integers and doubles with correct rounding. ScaledToDouble
 * multiplies or divides by an exact power of ten when both numbers are exact in a double, and
 * otherwise has from_chars read the decimal text. DoubleToScaled goes the other way: it takes the
 * shortest scientific text of the double and rebuilds the integer from its digits, checking for
 * overflow at every step.
 */
#include "platform/firebird/FbConvert.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace FbConvert {

namespace {

// Powers of ten up to 1e22 are the ones a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 2^53; every integer of this size or less is exact in a double.
constexpr qint64 kExactInDouble = qint64(1) << 53;

// Applies the sign to a magnitude and allows 2^63 only when negative. Magnitude 2^63 gives
// INT64_MIN when negative and empty when positive.
std::optional<qint64> Signed(quint64 magnitude, bool negative) {
  constexpr quint64 kMinMagnitude = quint64(1) << 63;
  if (magnitude > (negative ? kMinMagnitude : kMinMagnitude - 1)) return std::nullopt;
  if (negative)
    return magnitude == kMinMagnitude ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
  return qint64(magnitude);
}

}  // namespace

double ScaledToDouble(qint64 unscaled, int scale) {
  // Both operands exact: one IEEE operation rounds correctly.
  if (unscaled >= -kExactInDouble && unscaled <= kExactInDouble && scale >= -22 && scale <= 22)
    return scale <= 0 ? double(unscaled) / kPow10[-scale] : double(unscaled) * kPow10[scale];
  // Otherwise through the decimal text, which from_chars rounds correctly.
  char text[48];
  // Unscaled -12345 with scale -2 gives the text '-12345e-2', which from_chars reads as -123.45.
  char* end = std::to_chars(text, text + 24, unscaled).ptr;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, scale).ptr;
  double d = 0;
  std::from_chars(text, end, d);
  return d;
}

std::optional<qint64> DoubleToScaled(double value, int scale) {
  if (!std::isfinite(value)) return std::nullopt;
  // Shortest text that reads back as value: "d.ddde+XX" or "de+XX".
  char text[40];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  if (r.ec != std::errc()) return std::nullopt;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[24];
  int n = 0;
  // Collects the mantissa digits without the sign or the point. The shortest form of a double
  // needs at most 17 digits, so 24 places are enough.
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  // Skips the 'e' and any '+', which from_chars does not accept; a '-' is read as part of the
  // exponent.
  if (p < r.ptr) std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
  // value = digits * 10^(exponent - (n - 1)); wanted: value * 10^-scale.
  const long shift = long(exponent) - (n - 1) - scale;
  quint64 magnitude = 0;
  auto push = [&magnitude](unsigned digit) {
    return !__builtin_mul_overflow(magnitude, 10u, &magnitude) &&
           !__builtin_add_overflow(magnitude, digit, &magnitude);
  };
  if (shift >= 0) {
    // Zero prints as '0e+00' and is answered at once, without looping over the shift.
    if (value == 0) return qint64(0);
    for (int i = 0; i < n; ++i)
      if (!push(unsigned(digits[i] - '0'))) return std::nullopt;
    for (long i = 0; i < shift; ++i)
      if (!push(0)) return std::nullopt;
  } else {
    // A negative keep pushes nothing and does not round, since the value is below half a unit. A
    // keep of 0 rounds on the first digit, so 0.07 at scale -1 gives 1 and 0.007 gives 0.
    const long keep = n + shift;  // digits left of the scale's point
    for (long i = 0; i < keep; ++i)
      if (!push(unsigned(digits[i] - '0'))) return std::nullopt;
    if (keep >= 0 && keep < n && digits[keep] >= '5' &&
        __builtin_add_overflow(magnitude, 1u, &magnitude))
      return std::nullopt;
  }
  return Signed(magnitude, negative);
}

}  // namespace FbConvert
