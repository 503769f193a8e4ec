/*
 * Computes transparency pixel by pixel on straight RGBA, in doubles from 0 to 1 that UnitToByte
 * turns back into bytes. CompositeBitmap clips the source to the destination and hands each
 * remaining pair to BlendPixel, which falls through to BlendPixelFormula when no short cut
 * applies; that uses BlendChannel per channel or ApplyNonSeparable for whole colours. The two
 * soft-mask functions share MaskValue and ThroughTransfer and change alpha only. Arguments are
 * checked before the first write, so a refused call leaves its target unchanged.
 */
#include "image/rgba_blend.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "image/image_samples.h"  // UnitToByte

namespace nxpdf::pdf {
namespace {

// The four non-separable modes must stay contiguous, since BlendPixelFormula selects them with a
// range test from kHue to kLuminosity.
constexpr std::int32_t kMultiply = 1, kScreen = 2, kOverlay = 3, kDarken = 4, kLighten = 5, kColorDodge = 6,
                       kColorBurn = 7, kHardLight = 8, kSoftLight = 9, kDifference = 10, kExclusion = 11,
                       kHue = 12, kSaturation = 13, kColor = 14, kLuminosity = 15;

double ByteUnit(std::uint32_t word, int shift) { return static_cast<double>((word >> shift) & 0xFFu) / 255.0; }

std::uint32_t Pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) | (std::uint32_t{a} << 24);
}

// Mixes hue, saturation and luminosity from the two colours. Saturation is set before luminosity
// because SetSaturation moves the lowest channel to 0 and so disturbs the luminosity.
UnitRgb ApplyNonSeparable(const UnitRgb& cb, const UnitRgb& cs, std::int32_t mode) {
  const auto saturation = [](const UnitRgb& c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
  };
  switch (mode) {
    case kHue:
      return SetLuminosity(SetSaturation(cs, saturation(cb)), Luminosity(cb));
    case kSaturation:
      return SetLuminosity(SetSaturation(cb, saturation(cs)), Luminosity(cb));
    case kColor:
      return SetLuminosity(cs, Luminosity(cb));
    default:  // kLuminosity
      return SetLuminosity(cb, Luminosity(cs));
  }
}

// The soft-mask value of one mask pixel, before the transfer table.
double MaskValue(const std::uint8_t* mask_pixel, bool luminosity, double backdrop) {
  const double a = mask_pixel[3] / 255.0;
  if (!luminosity) return a;
  const UnitRgb color{mask_pixel[0] / 255.0, mask_pixel[1] / 255.0, mask_pixel[2] / 255.0};
  // The mask colour is laid over a backdrop of the given luminosity. White at alpha 51 (0.2) over
  // backdrop 0.5 gives 1.0 * 0.2 + 0.8 * 0.5 = 0.6.
  return Luminosity(color) * a + (1.0 - a) * backdrop;
}

double ThroughTransfer(double value, std::span<const std::uint8_t> transfer) {
  if (transfer.empty()) return value;
  return transfer[UnitToByte(value)] / 255.0;
}

// The finite test matters because std::clamp passes NaN through, and the size test because
// ThroughTransfer indexes the table with any byte value.
bool ValidSoftMaskParameters(double backdrop, std::span<const std::uint8_t> transfer) {
  return std::isfinite(backdrop) && (transfer.empty() || transfer.size() == 256);
}

constexpr const char* kBadSoftMaskParameters = "Soft-mask backdrop or transfer table is invalid";

}  // namespace

double BlendChannel(double cb, double cs, std::int32_t mode) {
  switch (mode) {
    case kMultiply:
      return cb * cs;
    case kScreen:
      return cb + cs - cb * cs;
    case kOverlay:
      // Overlay is HardLight with the operands exchanged: here the backdrop chooses between the
      // multiply and screen halves, there the source does.
      return cb <= 0.5 ? 2.0 * cb * cs : 1.0 - 2.0 * (1.0 - cb) * (1.0 - cs);
    case kDarken:
      return std::min(cb, cs);
    case kLighten:
      return std::max(cb, cs);
    case kColorDodge:
      // Testing cs first avoids a division by zero. Otherwise cb = 0.25 with cs = 0.5 gives 0.25 /
      // 0.5 = 0.5.
      return cs >= 1.0 ? 1.0 : std::min(1.0, cb / (1.0 - cs));
    case kColorBurn:
      // The same guard at the other end: cs = 0 never reaches the division. With cb = 0.75 and cs
      // = 0.5 the result is 1 - 0.25 / 0.5 = 0.5.
      return cs <= 0.0 ? 0.0 : 1.0 - std::min(1.0, (1.0 - cb) / cs);
    case kHardLight:
      return cs <= 0.5 ? 2.0 * cb * cs : 1.0 - 2.0 * (1.0 - cb) * (1.0 - cs);
    case kSoftLight: {
      if (cs <= 0.5) return cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb);
      // The polynomial and the square root meet at cb = 0.25, where both give 0.5, so the curve
      // has no jump.
      const double d = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : std::sqrt(cb);
      return cb + (2.0 * cs - 1.0) * (d - cb);
    }
    case kDifference:
      return std::abs(cb - cs);
    case kExclusion:
      return cb + cs - 2.0 * cb * cs;
    default:
      return cs;
  }
}

double Luminosity(const UnitRgb& color) { return 0.3 * color[0] + 0.59 * color[1] + 0.11 * color[2]; }

UnitRgb SetLuminosity(const UnitRgb& color, double luminosity) {
  // The weights in Luminosity add up to 1, so adding d to each channel moves the luminosity by
  // exactly d. The channels may then leave 0 to 1, and the steps below pull them back towards lum,
  // which keeps the luminosity. Red (1, 0, 0) set to 0.59 becomes (1.29, 0.29, 0.29), then about
  // (1, 0.414, 0.414).
  const double d = luminosity - Luminosity(color);
  UnitRgb c{color[0] + d, color[1] + d, color[2] + d};
  const double lum = Luminosity(c);
  const double n = std::min({c[0], c[1], c[2]});
  const double x = std::max({c[0], c[1], c[2]});
  // Comparing lum with n keeps the divisor above zero; for a grey the two can be equal.
  if (n < 0.0 && lum > n) {
    for (double& channel : c) channel = lum + (channel - lum) * lum / (lum - n);
  }
  if (x > 1.0 && lum < x) {
    for (double& channel : c) channel = lum + (channel - lum) * (1.0 - lum) / (x - lum);
  }
  for (double& channel : c) channel = std::clamp(channel, 0.0, 1.0);
  return c;
}

UnitRgb SetSaturation(const UnitRgb& color, double saturation) {
  // Three compare-and-swap steps sort channel indices, not values, so results land in their
  // original channels. For (0.2, 0.8, 0.5) and saturation 0.3, lo is 0, mid is 2 and hi is 1,
  // giving (0, 0.3, 0.15).
  int lo = 0, mid = 1, hi = 2;
  if (color[lo] > color[mid]) std::swap(lo, mid);
  if (color[mid] > color[hi]) std::swap(mid, hi);
  if (color[lo] > color[mid]) std::swap(lo, mid);
  UnitRgb out{};
  // A grey has no spread to scale and would divide by zero, so it stays all zero.
  if (color[hi] > color[lo]) {
    out[mid] = (color[mid] - color[lo]) * saturation / (color[hi] - color[lo]);
    out[hi] = saturation;
  }
  out[lo] = 0.0;
  return out;
}

std::uint32_t BlendPixelFormula(std::uint32_t backdrop, std::uint32_t source, std::int32_t mode, double as) {
  const std::uint8_t backdrop_alpha = static_cast<std::uint8_t>(backdrop >> 24);
  const double ab = backdrop_alpha / 255.0;
  const double ar = as + (1.0 - as) * ab;
  // Nothing visible remains, and the division by ar below needs a positive value.
  if (!(ar > 0.0)) return 0;
  const UnitRgb cb{ByteUnit(backdrop, 0), ByteUnit(backdrop, 8), ByteUnit(backdrop, 16)};
  const UnitRgb cs{ByteUnit(source, 0), ByteUnit(source, 8), ByteUnit(source, 16)};
  UnitRgb blended;
  if (mode >= kHue && mode <= kLuminosity) {
    blended = ApplyNonSeparable(cb, cs, mode);
  } else {
    for (int k = 0; k < 3; ++k) blended[k] = BlendChannel(cb[k], cs[k], mode);
  }
  std::uint8_t out[3];
  for (int k = 0; k < 3; ++k) {
    // Source alone, backdrop alone and their overlap are weighted by coverage; dividing by ar
    // makes the colour straight again. Multiply with both colours 0.5, as = 0.5 and ab = 1 gives
    // 0.25 + 0.125 = 0.375.
    out[k] = UnitToByte(((1.0 - ab) * as * cs[k] + (1.0 - as) * ab * cb[k] + as * ab * blended[k]) / ar);
  }
  return Pack(out[0], out[1], out[2], UnitToByte(ar));
}

core::Result<void> CompositeBitmap(RgbaBitmap& destination, const RgbaBitmap& source, std::int64_t offset_x,
                                   std::int64_t offset_y, std::int32_t mode, double opacity,
                                   std::span<const std::uint8_t> mask) {
  if (!IsValidRgbaBitmap(destination) || !IsValidRgbaBitmap(source)) {
    return core::MakeErrorResult(core::InvalidArgument, "RGBA bitmap storage does not match its dimensions");
  }
  if (!mask.empty() && mask.size() != std::uint64_t{source.width} * source.height) {
    return core::MakeErrorResult(core::InvalidArgument,
                                 "Transparency mask dimensions do not match the source bitmap");
  }
  if (!std::isfinite(opacity)) {
    return core::MakeErrorResult(core::InvalidArgument, "Bitmap opacity must be finite");
  }
  // Only the rows and columns of the source that land on the destination.
  const std::int64_t sw = source.width, sh = source.height;
  const std::int64_t dw = destination.width, dh = destination.height;
  // A source 10 wide at offset -3 on a destination 5 wide gives columns 3 to 7, landing on 0 to 4.
  // When nothing overlaps, begin is not below end and the loops do not run. The indices below rely
  // on this clipping.
  const std::int64_t c_begin = std::clamp<std::int64_t>(-offset_x, 0, sw);
  const std::int64_t c_end = std::clamp<std::int64_t>(dw - offset_x, 0, sw);
  const std::int64_t r_begin = std::clamp<std::int64_t>(-offset_y, 0, sh);
  const std::int64_t r_end = std::clamp<std::int64_t>(dh - offset_y, 0, sh);
  for (std::int64_t r = r_begin; r < r_end; ++r) {
    for (std::int64_t c = c_begin; c < c_end; ++c) {
      const std::size_t s_index = static_cast<std::size_t>(r * sw + c);
      const std::uint8_t* s = source.pixels.data() + s_index * 4;
      std::uint8_t* d = destination.pixels.data() + static_cast<std::size_t>((r + offset_y) * dw + c + offset_x) * 4;
      const std::uint8_t m = mask.empty() ? 255 : mask[s_index];
      StorePixelWord(d, BlendPixel(LoadPixelWord(d), LoadPixelWord(s), mode, opacity, m));
    }
  }
  return core::MakeValueResult();
}

core::Result<void> ApplySoftMaskToBitmap(RgbaBitmap& target, const RgbaBitmap& mask, bool luminosity,
                                         double backdrop, std::span<const std::uint8_t> transfer) {
  if (!IsValidRgbaBitmap(target) || !IsValidRgbaBitmap(mask) || target.width != mask.width ||
      target.height != mask.height) {
    return core::MakeErrorResult(core::InvalidArgument, "Soft-mask bitmap dimensions do not match the target bitmap");
  }
  if (!ValidSoftMaskParameters(backdrop, transfer)) {
    return core::MakeErrorResult(core::InvalidArgument, kBadSoftMaskParameters);
  }
  const double bc = std::clamp(backdrop, 0.0, 1.0);
  // Equal dimensions let one byte offset address the same pixel in both bitmaps. Only byte i + 3
  // is written, since straight colour does not depend on alpha.
  for (std::size_t i = 0; i < target.pixels.size(); i += 4) {
    const double v = ThroughTransfer(MaskValue(mask.pixels.data() + i, luminosity, bc), transfer);
    target.pixels[i + 3] = UnitToByte(target.pixels[i + 3] / 255.0 * v);
  }
  return core::MakeValueResult();
}

core::Result<void> ApplySoftMaskToAlphaPlane(std::span<std::uint8_t> plane, std::uint32_t width,
                                             std::uint32_t height, const RgbaBitmap& mask, bool luminosity,
                                             double backdrop, std::span<const std::uint8_t> transfer) {
  if (!IsValidRgbaBitmap(mask) || mask.width != width || mask.height != height ||
      plane.size() != std::uint64_t{width} * height) {
    return core::MakeErrorResult(core::InvalidArgument, "Soft-mask bitmap dimensions do not match the alpha plane");
  }
  if (!ValidSoftMaskParameters(backdrop, transfer)) {
    return core::MakeErrorResult(core::InvalidArgument, kBadSoftMaskParameters);
  }
  const double bc = std::clamp(backdrop, 0.0, 1.0);
  for (std::size_t k = 0; k < plane.size(); ++k) {
    // The plane has one byte per pixel and the mask four, hence k * 4.
    const double v = ThroughTransfer(MaskValue(mask.pixels.data() + k * 4, luminosity, bc), transfer);
    plane[k] = UnitToByte(plane[k] / 255.0 * v);
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf
