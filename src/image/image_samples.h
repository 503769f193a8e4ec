// Plain operations on interleaved 8-bit image samples (rows from the top,
// no padding) and one-byte-per-pixel alpha planes (0 transparent, 255
// opaque): unpacking packed PDF samples, Decode mapping, nearest-neighbour
// resampling, alpha merging, Matte removal and DeviceCMYK conversion. They
// need no document: every allocation is checked against the caller's limit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"

namespace nxpdf::pdf {

// Packed samples of `bits` (1, 2, 4, 8 or 16) per component, rows on byte
// boundaries, most significant bits first, 16-bit values big-endian. The
// caller has checked that `data` holds the rows.
struct UnpackedSamples {
  std::vector<std::uint8_t> samples;  // each value scaled to 0..255
  std::vector<std::uint8_t> alpha;    // empty without a colour key
};
// Scales each value v to floor((v × 255 + floor(m / 2)) / m), m = 2^bits - 1.
// With `color_key` (one inclusive range of raw values per component), a
// pixel whose every component lies in its range gets alpha 0.
UnpackedSamples UnpackSamples(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                              std::uint32_t components, std::uint32_t bits,
                              std::span<const std::pair<std::uint32_t, std::uint32_t>> color_key);

// The raw values (not scaled) of one-component packed samples: palette
// indexes, mask bits.
std::vector<std::uint32_t> UnpackRawValues(std::span<const std::uint8_t> data, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t bits);

// clamp(llround((s / 255 × (d1 - d0) + d0) × 255), 0, 255) per component;
// `decode` holds a pair per component.
void ApplyDecodePairs(std::span<std::uint8_t> samples, std::uint32_t components, std::span<const double> decode);

// clamp(x, 0, 1) × 255, rounded half away from zero; NaN gives 0. Inline
// because every rasterized pixel goes through it; the fraction left after
// truncation is exact, so comparing it with 0.5 rounds as lround does.
inline std::uint8_t UnitToByte(double value) {
  if (!(value > 0.0)) return 0;  // clamps before scaling, NaN included
  if (value >= 1.0) return 255;
  const double scaled = value * 255.0;
  const auto whole = static_cast<std::uint32_t>(scaled);
  return static_cast<std::uint8_t>(whole + (scaled - whole >= 0.5 ? 1u : 0u));
}

// Nearest-neighbour resampling of interleaved samples to dst_width ×
// dst_height.
core::Result<std::vector<std::uint8_t>> ResampleSamplesNearest(std::span<const std::uint8_t> samples,
                                                               std::uint32_t src_width, std::uint32_t src_height,
                                                               std::uint32_t bytes_per_pixel, std::uint32_t dst_width,
                                                               std::uint32_t dst_height, std::uint64_t limit);




}  // namespace nxpdf::pdf
