#include "docx/measure/word_units.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

namespace nxpdf::docx {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// 2^63 is exactly representable; every double below it converts safely.
constexpr double kTwoPow63 = 9223372036854775808.0;

// llround with the result held inside the signed 64-bit range: a product
// that reaches 2^63 in magnitude would make llround report an overflow with
// an unspecified value (INT64_MIN on x86, a huge value of the wrong sign).
std::int64_t RoundSaturated(double value) {
  if (value >= kTwoPow63) return kInt64Max;
  if (value <= -kTwoPow63) return -kInt64Max;
  return std::llround(value);
}

}  // namespace

std::int64_t PointsToPositiveTwips(double points) {
  if (!std::isfinite(points) || points <= 0.0) return 0;
  const std::int64_t twips = RoundSaturated(points * 20.0);
  return twips < 1 ? 0 : twips;
}

std::int64_t PointsToEmu(double points) {
  if (!std::isfinite(points)) return 0;
  // Offsets in a drawing are 32-bit (ECMA-376 ST_PositionOffset), the
  // strictest range of any EMU value the package holds.
  constexpr double kBound = 2147483647.0 / 12700.0;
  return RoundSaturated(std::clamp(points, -kBound, kBound) * 12700.0);
}

std::int64_t OpacityToDrawingPercent(double opacity) {
  if (!std::isfinite(opacity)) return 100000;
  return std::llround(std::clamp(opacity, 0.0, 1.0) * 100000.0);
}

std::int64_t FractionToDrawingPercent(double fraction) {
  if (!std::isfinite(fraction)) return 0;
  return std::llround(std::clamp(fraction, 0.0, 1.0) * 100000.0);
}

std::int64_t RatioToPositivePercent(double ratio) {
  if (!std::isfinite(ratio) || ratio <= 0.0) return 1;
  return std::llround(std::clamp(ratio * 100000.0, 1.0, 2147483647.0));
}

std::string FormatOutlineNumber(double value) {
  // std::to_chars never consults a locale; "general" with precision 15 is
  // the default floating form of a stream set to precision 15.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

std::int64_t SumColumnWidths(std::span<const std::int64_t> widths) {
  return std::accumulate(widths.begin(), widths.end(), std::int64_t{0});
}

}  // namespace nxpdf::docx
