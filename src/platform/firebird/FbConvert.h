#pragma once

#include <QtGlobal>
#include <optional>

// Conversions between the values in Firebird's messages and ours; pure, no client calls.
namespace FbConvert {

// A scaled integer (NUMERIC/DECIMAL: unscaled * 10^scale, scale <= 0 as the server describes
// it) as the double nearest to the decimal it stands for.
double ScaledToDouble(qint64 unscaled, int scale);

// The scaled integer of the shortest decimal that reads back as value, rounded half away
// from zero at the scale: what ScaledToDouble gave returns to the integer it came from when
// that has at most 15 significant digits. Empty when not finite or out of the 64-bit range.
std::optional<qint64> DoubleToScaled(double value, int scale);

}  // namespace FbConvert
