// The arithmetic of transparency on straight (not premultiplied) RGBA: the
// PDF blend modes, one pixel over another, one bitmap over another through an
// optional mask, and soft masks applied to alpha. Every byte written goes
// through UnitToByte so all rasterizers round alike.
//
// Blend modes are the numbers of layout::BlendMode: 0 Normal, 1 Multiply,
// 2 Screen, 3 Overlay, 4 Darken, 5 Lighten, 6 ColorDodge, 7 ColorBurn,
// 8 HardLight, 9 SoftLight, 10 Difference, 11 Exclusion, 12 Hue,
// 13 Saturation, 14 Color, 15 Luminosity. Any other number acts as Normal.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "image/image_samples.h"  // UnitToByte
#include "image/rgba_bitmap.h"

namespace nxpdf::pdf {

using UnitRgb = std::array<double, 3>;

// One pixel's four bytes as the little-endian word (R in the low byte).
inline std::uint32_t LoadPixelWord(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline void StorePixelWord(std::uint8_t* p, std::uint32_t word) {
  p[0] = static_cast<std::uint8_t>(word);
  p[1] = static_cast<std::uint8_t>(word >> 8);
  p[2] = static_cast<std::uint8_t>(word >> 16);
  p[3] = static_cast<std::uint8_t>(word >> 24);
}

// B(cb, cs) of a separable mode (0 to 11); unit values in and out.
double BlendChannel(double cb, double cs, std::int32_t mode);

// The helpers of the non-separable modes on unit RGB triples.
double Luminosity(const UnitRgb& color);
UnitRgb SetLuminosity(const UnitRgb& color, double luminosity);
UnitRgb SetSaturation(const UnitRgb& color, double saturation);

// The full compositing formula of BlendPixel once the source alpha `as`
// (above 0) is known and the backdrop is not transparent.
std::uint32_t BlendPixelFormula(std::uint32_t backdrop, std::uint32_t source, std::int32_t mode, double as);

// `source` over `backdrop` (pixels as little-endian RGBA words), the
// source alpha scaled by clamp(opacity, 0, 1) and mask / 255. Inline: it
// runs once per painted pixel, and most pixels take one of the short cuts.
inline std::uint32_t BlendPixel(std::uint32_t backdrop, std::uint32_t source, std::int32_t mode, double opacity,
                                std::uint8_t mask) {
  // clamp to [0, 1] with NaN as 0, so no NaN reaches the channel arithmetic.
  const double clamped = opacity > 0.0 ? (opacity < 1.0 ? opacity : 1.0) : 0.0;
  const double as = static_cast<double>(source >> 24) / 255.0 * clamped * (mask / 255.0);
  const std::uint32_t backdrop_alpha = backdrop >> 24;
  // An invisible source leaves the backdrop as the full formula would (which
  // rounds back to the same bytes), except that a transparent backdrop comes
  // back as transparent black.
  if (!(as > 0.0)) return backdrop_alpha == 0 ? 0u : backdrop;
  // Two common cases where the formula reduces to the source colour (its
  // arithmetic only rounds back to the same bytes): over a transparent
  // backdrop, whatever the mode, the source with alpha αs; an opaque Normal
  // source, (1 - αb)·cs + αb·cs.
  if (backdrop_alpha == 0) return (source & 0x00FFFFFFu) | (std::uint32_t{UnitToByte(as)} << 24);
  const bool normal = mode < 1 || mode > 15;
  if (normal && as >= 1.0) return source | 0xFF000000u;
  return BlendPixelFormula(backdrop, source, mode, as);
}

// Blends every source pixel that lands inside `destination` when the
// source's top-left pixel sits at (offset_x, offset_y). `mask` is empty (all
// 255) or one byte per source pixel. All checks precede the first write.
core::Result<void> CompositeBitmap(RgbaBitmap& destination, const RgbaBitmap& source, std::int64_t offset_x,
                                   std::int64_t offset_y, std::int32_t mode, double opacity,
                                   std::span<const std::uint8_t> mask);

// Multiplies the target's alpha by the soft-mask value of the same pixel:
// the mask's alpha (`luminosity` false) or the luminosity of its colour over
// `backdrop` (`luminosity` true), through `transfer` (empty for identity or
// 256 bytes). A fully transparent mask is valid: an Alpha mask hides the
// target, a Luminosity mask gives the backdrop through the table.
core::Result<void> ApplySoftMaskToBitmap(RgbaBitmap& target, const RgbaBitmap& mask, bool luminosity,
                                         double backdrop, std::span<const std::uint8_t> transfer);

// The same for a separate plane of width × height alpha bytes.
core::Result<void> ApplySoftMaskToAlphaPlane(std::span<std::uint8_t> plane, std::uint32_t width,
                                             std::uint32_t height, const RgbaBitmap& mask, bool luminosity,
                                             double backdrop, std::span<const std::uint8_t> transfer);

}  // namespace nxpdf::pdf
