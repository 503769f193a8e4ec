// JPEG (DCTDecode) decoding through libjpeg-turbo's libjpeg interface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::pdf {

struct JpegSamples {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;  // 1 grey, 3 RGB, 4 CMYK
  // width × height × channels bytes, interleaved, rows from the top. CMYK
  // samples are exactly what the library delivers: never inverted here.
  std::vector<std::uint8_t> samples;
  // The data carries an Adobe APP14 segment. For four-component data this
  // is the marker of the Adobe convention of inverted CMYK samples, which a
  // stand-alone reader of the file applies.
  bool adobe_marker = false;
};

// Decodes under `limit` bytes of samples. `color_transform_zero` is true only
// when the image's DCTDecode parameters hold /ColorTransform 0: three
// YCbCr-coded components are then taken as RGB unless the data's own Adobe
// segment says otherwise. Any libjpeg warning (corrupt or truncated data)
// fails the decode.
// The size a JPEG stream's frame header (its SOFn segment) gives, read
// without decoding anything.
struct JpegFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
};
// Nothing when the data has no readable frame header before its first scan
// (a header cut short, segments running past the end, no SOI).
std::optional<JpegFrame> ReadJpegFrame(std::span<const std::uint8_t> data);

core::Result<JpegSamples> DecodeJpeg(std::span<const std::uint8_t> data, std::uint64_t limit,
                                     bool color_transform_zero);

}  // namespace nxpdf::pdf
