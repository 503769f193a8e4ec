// CCITT rows to image samples and stencil coverage.
#include <algorithm>
#include <cmath>

#include "image/ccitt.h"

namespace nxpdf::pdf {

core::Result<std::vector<std::uint8_t>> ConvertCcittSamples(std::span<const std::uint8_t> data,
                                                            std::uint32_t width, std::uint32_t height,
                                                            std::int64_t k, bool end_of_line,
                                                            bool encoded_byte_align, bool black_is_1,
                                                            std::uint64_t limit) {
  using Bytes = std::vector<std::uint8_t>;
  // The decoder is not told about BlackIs1. It marks black pixels with 1, one byte per pixel, and
  // the polarity is applied further down.
  auto bitmap = DecodeCcittFax(data, width, height, k, end_of_line, encoded_byte_align, limit);
  if (!bitmap) return core::MakeErrorResult(bitmap.code(), "CCITT samples: " + bitmap.message());
  // The product is taken in 64 bits, so two 32-bit dimensions cannot wrap it. It is also the
  // output size, as each pixel takes one byte.
  if (limit < std::uint64_t{width} * height) {
    return core::MakeErrorResult(core::LimitExceeded, "CCITT samples exceed the configured limit");
  }
  // The filter's output bit: black runs give 1 with BlackIs1 and 0
  // without, which 1-bit DeviceGray then shows as white and black.
  Bytes samples = std::move(bitmap->pixels);
  // XOR with 1 swaps 0 and 1, and XOR with 0 changes nothing: a black pixel becomes 1 ^ 1 = 0
  // without BlackIs1 and stays 1 with it.
  const std::uint8_t white_sample = black_is_1 ? 0 : 1;
  for (std::uint8_t& p : samples) p = static_cast<std::uint8_t>(p ^ white_sample);
  return core::MakeValueResult(std::move(samples));
}

core::Result<std::vector<std::uint8_t>> ConvertCcittStencilMask(std::span<const std::uint8_t> data,
                                                                std::uint32_t width, std::uint32_t height,
                                                                std::int64_t k, bool end_of_line,
                                                                bool encoded_byte_align, bool black_is_1,
                                                                double d0, double d1, std::uint64_t limit) {
  // BlackIs1 is already settled in these samples, so the Decode pair below applies to the filter's
  // output bits and must not account for it again.
  auto samples = ConvertCcittSamples(data, width, height, k, end_of_line, encoded_byte_align, black_is_1, limit);
  if (!samples) return core::MakeErrorResult(samples.code(), "CCITT stencil: " + samples.message());
  std::uint8_t coverage[2];
  // Coverage is one minus the decoded sample. Decode 0 1 gives {255, 0}, so sample 0 paints;
  // Decode 1 0 gives {0, 255}. Results outside the byte range are clamped.
  for (int s = 0; s < 2; ++s) {
    const long long v = std::llround((1.0 - (d0 + s * (d1 - d0))) * 255.0);
    coverage[s] = static_cast<std::uint8_t>(std::clamp<long long>(v, 0, 255));
  }
  std::vector<std::uint8_t> plane = std::move(samples.value());
  // Each sample is used as an index into a table of two, so this relies on the samples being 0 or
  // 1.
  for (std::uint8_t& p : plane) p = coverage[p];
  return core::MakeValueResult(std::move(plane));
}

}  // namespace nxpdf::pdf
