// Writing computed straight-line outlines into a TrueType template program.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

// On-curve points, each packed as x (signed 16 bits, low half) and y
// (signed 16 bits, high half), in font units.
using TrueTypeContour = std::vector<std::uint32_t>;
using TrueTypeGlyphOutline = std::vector<TrueTypeContour>;

struct OutlinePoint {
  double x = 0;
  double y = 0;
};

struct GlyphReplacementScope {
  std::uint16_t glyph = 0;
  bool this_glyph_only = false;
};

inline constexpr std::size_t kMaxContourListPoints = 60000;

inline std::int16_t ContourPointX(std::uint32_t packed) { return static_cast<std::int16_t>(packed & 0xFFFF); }
inline std::int16_t ContourPointY(std::uint32_t packed) { return static_cast<std::int16_t>(packed >> 16); }

// Appends the rounded point unless it repeats the last one; false for a
// non-finite coordinate, one beyond ±32000, or a full list.
bool AppendOutlinePoint(TrueTypeContour& contour, OutlinePoint point);

// Appends points following the cubic from p0 (already in the list) to p3.
bool FlattenCubicSegment(TrueTypeContour& contour, OutlinePoint p0, OutlinePoint c1, OutlinePoint c2, OutlinePoint p3,
                         int depth);

// `glyphs` holds one outline per glyph of the template, in glyph id order.
core::Result<std::vector<std::uint8_t>> ReplaceGlyphsInOutlineTemplate(
    std::span<const std::uint8_t> template_program, const std::vector<TrueTypeGlyphOutline>& glyphs,
    const std::set<std::uint16_t>& needs_nonzero_advance, GlyphReplacementScope scope, bool keep_line_metrics);

}  // namespace nxpdf::fonts
