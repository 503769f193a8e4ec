// Content colour spaces: parsing a colour-space name or array (as the
// resource reader hands it over: direct, ICC profiles decoded, Indexed
// lookups as strings) into a shared ContentColorSpace, the builders of the
// sampled spaces, and the conversion of colour components to sRGB.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "records/color_space.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

using ContentColorSpacePointer = std::shared_ptr<const ContentColorSpace>;

inline constexpr std::uint64_t kMaxColorTableEntries = 4096;

core::Result<ContentColorSpacePointer> ParseContentColorSpace(const Object& space);
core::Result<ContentColorSpacePointer> MakePatternColorSpace(ContentColorSpacePointer base);
// An Indexed array ([/Indexed base hival lookup], the lookup a string) over
// a base already built; a null base is refused like a malformed one.
core::Result<ContentColorSpacePointer> MakeIndexedColorSpace(const PdfArray& array, ContentColorSpacePointer base);
core::Result<ContentColorSpacePointer> MakeSeparationColorSpace(std::vector<RgbColor> table);
core::Result<ContentColorSpacePointer> MakeDeviceNColorGrid(std::uint64_t components, std::uint64_t grid_size,
                                                            std::vector<RgbColor> grid);
core::Result<ContentColorSpacePointer> MakeTableColorSpace(ContentColorSpaceKind kind, std::uint64_t components,
                                                           std::uint64_t grid_size, std::vector<RgbColor> table);
// The colour a space starts with when it becomes current.
std::vector<double> InitialColorComponents(const ContentColorSpace& space);
// Hands a new space out only when its initial colour converts.
core::Result<ContentColorSpacePointer> FinishContentColorSpace(ContentColorSpace space);

core::Result<RgbColor> ConvertContentColor(const ContentColorSpace& space, std::span<const double> components);
// k colours of space.components values each, in order. Calibrated, Lab
// and ICC-based colours go through their converter in one call (one profile
// open for the lot); the others as ConvertContentColor.
core::Result<std::vector<RgbColor>> ConvertContentColors(const ContentColorSpace& space, std::span<const double> values);
// One Indexed palette entry: a byte per base component.
core::Result<RgbColor> ConvertIndexedLookupEntry(const ContentColorSpace& base, std::span<const std::uint8_t> entry);
// v clamped to [lo, hi], scaled to 0..1, as a byte.
std::uint8_t RangeToByte(double value, double minimum, double maximum);

// Multilinear interpolation in a grid of g^n colours (component 0 varying
// fastest), each component clamped to [0, 1]; channel(entry, i) reads
// channel i as 0..255. Rounded half away from zero.
template <typename Table, typename Channel>
std::array<std::uint8_t, 3> InterpolateColorGrid(const Table& table, std::uint64_t n, std::uint64_t g,
                                                 std::span<const double> c, Channel channel) {
  std::uint64_t low[8], high[8];
  double fraction[8];
  for (std::size_t k = 0; k < n && k < 8; ++k) {
    const double v = k < c.size() && !std::isnan(c[k]) ? std::clamp(c[k], 0.0, 1.0) : 0.0;
    const double t = v * static_cast<double>(g - 1);
    low[k] = static_cast<std::uint64_t>(std::floor(t));
    high[k] = std::min(low[k] + 1, g - 1);
    fraction[k] = t - static_cast<double>(low[k]);
  }
  double sum[3] = {0.0, 0.0, 0.0};
  for (std::uint64_t corner = 0; corner < (std::uint64_t{1} << n); ++corner) {
    double weight = 1.0;
    std::uint64_t index = 0, stride = 1;
    for (std::size_t k = 0; k < n; ++k, stride *= g) {
      const bool upper = (corner >> k) & 1;
      weight *= upper ? fraction[k] : 1.0 - fraction[k];
      index += (upper ? high[k] : low[k]) * stride;
    }
    if (index >= table.size()) continue;
    for (int ch = 0; ch < 3; ++ch) sum[ch] += weight * channel(table[index], ch);
  }
  std::array<std::uint8_t, 3> out{};
  for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<std::uint8_t>(std::clamp(std::llround(sum[ch]), 0LL, 255LL));
  return out;
}

}  // namespace nxpdf::pdf
