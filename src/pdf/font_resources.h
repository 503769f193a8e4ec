// Reading the fonts of a resource dictionary into FontResource records; the
// embedded Type 1 and CFF programs become Word programs through the font
// program converters of the font layer.
#pragma once

#include <cstdint>

namespace nxpdf::pdf {

// Limits of the metric arrays of CID fonts.
inline constexpr std::uint64_t kMaxWidthRangeSpan = 4194304;  // c_last - c of one /W range
inline constexpr std::uint64_t kMaxVerticalMetricEntries = 1000000;

}  // namespace nxpdf::pdf
