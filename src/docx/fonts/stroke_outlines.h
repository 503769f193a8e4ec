// The font in which a filled-and-stroked text run of one colour shows as
// plain filled text: every glyph becomes the outer border of its outline
// stroked with the run's pen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::docx {

// The pen of a stroked run, as the run's outline paint gives it.
struct GlyphStrokePaint {
  std::int32_t line_cap = 0;   // 1 round, 2 square, else butt
  std::int32_t line_join = 0;  // 1 round, 2 bevel, else miter
  double miter_limit = 10.0;
  std::vector<double> dash_array;  // must be empty: dashes cannot be filled
};

// Glyph space to display space (horizontal scale and oblique shear), where
// the pen is round.
struct GlyphStrokeTransform {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0;
};

// What the stroker is given for a call, in its own fixed-point units: pen
// radius, cap, join, miter limit, whether the space is the identity, and the
// matrices into and out of the pen's space. Calls on one program whose
// setups are equal make equal bytes; none when the call would be refused
// before any glyph is stroked.
using GlyphStrokeSetup = std::array<std::int64_t, 13>;
std::optional<GlyphStrokeSetup> StrokeSetupOf(std::span<const std::uint8_t> program, double radius_ratio,
                                              const GlyphStrokePaint& paint, const GlyphStrokeTransform& transform);

// `radius_ratio` is the pen's half width over the font size. The result has
// been through ConvertEmbeddedFontOutlines (32 MiB budget).
core::Result<std::vector<std::uint8_t>> AdaptStrokeFontOutlines(std::span<const std::uint8_t> program,
                                                                double radius_ratio, const GlyphStrokePaint& paint,
                                                                const GlyphStrokeTransform& transform);

}  // namespace nxpdf::docx
