/*
 * Two fixed lists sort scalars into opening and closing marks, and one walk over the line shrinks
 * the advances of the caller's array in place. Each choice reads the neighbouring scalars, not
 * their advances, so a mark already narrowed does not change what happens to the next.
 */
#include "docx/planning/metrics/compressed_punctuation.h"

#include <cmath>

namespace nxpdf::docx {

bool IsOpeningFullWidthMark(std::uint32_t scalar) {
  switch (scalar) {
    case 0x3008: case 0x300A: case 0x300C: case 0x300E: case 0x3010: case 0x3014: case 0x3016:
    case 0x3018: case 0x301A: case 0x301D: case 0xFF08: case 0xFF3B: case 0xFF5B:
      return true;
    default:
      return false;
  }
}

// No scalar is in both lists, so the walk below can test for an opening mark first.
bool IsClosingFullWidthMark(std::uint32_t scalar) {
  switch (scalar) {
    case 0x3001: case 0x3002: case 0x3009: case 0x300B: case 0x300D: case 0x300F: case 0x3011: case 0x3015:
    case 0x3017: case 0x3019: case 0x301B: case 0x301E: case 0x301F: case 0xFF09: case 0xFF0C: case 0xFF0E:
    case 0xFF1A: case 0xFF1B: case 0xFF3D: case 0xFF5D:
      return true;
    default:
      return false;
  }
}

double CompressFullWidthPunctuation(std::span<const std::uint32_t> scalars, std::span<double> advances, double em,
                                    bool line_start, std::span<const double> source_advances) {
  const std::size_t n = scalars.size();
  // Written as a negation so that a NaN `em` is refused too.
  if (advances.size() != n || (!source_advances.empty() && source_advances.size() != n) || !(em > 0.0) ||
      !std::isfinite(em))
    return 0.0;
  const auto mark = [](std::uint32_t s) { return IsOpeningFullWidthMark(s) || IsClosingFullWidthMark(s); };
  double taken = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t s = scalars[i];
    // Two marks side by side lose half an em between them, once: the
    // closing one gives its blank half ("。」", "，「"), else the second of two
    // opening ones ("（「").
    bool compress = false;
    if (IsOpeningFullWidthMark(s)) {
      // In "。「" the opening mark follows a closing one and stays whole, since the closing mark has
      // already given its half.
      compress = (i == 0 && line_start) || (i > 0 && IsOpeningFullWidthMark(scalars[i - 1]));
    } else if (IsClosingFullWidthMark(s)) {
      compress = i + 1 < n && mark(scalars[i + 1]);
    }
    if (compress && !source_advances.empty()) compress = source_advances[i] <= 0.55 * em;
    // With `em` 12, an advance of 12 becomes 6 and adds 6 to `taken`; one of 5 stays.
    if (compress && advances[i] > 0.5 * em) {
      taken += advances[i] - 0.5 * em;
      advances[i] = 0.5 * em;
    }
  }
  return taken;
}

}  // namespace nxpdf::docx
