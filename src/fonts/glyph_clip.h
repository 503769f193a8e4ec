// Glyph clips (one glyph cut down to a rectangle) and glyph bounds in ems,
// both through FreeType.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

struct GlyphClipRect {
  double left = 0, bottom = 0, right = 0, top = 0;  // ems
};

struct GlyphBox {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // ems
};

using CharacterBoundsMap = std::map<std::uint32_t, GlyphBox>;
using ClipPolygon = std::vector<std::pair<double, double>>;

enum class ClipAxis { X, Y };
enum class ClipSide { KeepAtOrAbove, KeepAtOrBelow };

// One Sutherland–Hodgman pass against the half-plane axis >= bound or <= bound.
ClipPolygon ClipPolygonToHalfPlane(const ClipPolygon& polygon, ClipAxis axis, double bound, ClipSide side);

// The font with the glyph of `code` clipped to the rectangle; every other
// glyph keeps its record.
core::Result<std::vector<std::uint8_t>> BuildGlyphClip(std::span<const std::uint8_t> program, std::uint32_t code,
                                                       const GlyphClipRect& rect);

// The outline box of every character the Unicode charmap maps; null when the
// font cannot be measured.
std::shared_ptr<const CharacterBoundsMap> MeasureGlyphBounds(std::span<const std::uint8_t> program);

}  // namespace nxpdf::fonts
