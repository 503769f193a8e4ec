// JPEG 2000 (JPXDecode) decoding through OpenJPEG.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::pdf {

struct JpxSamples {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  // The samples are the codestream's own unsigned 8-bit values, neither
  // rescaled nor converted; only then does a Decode array apply to them.
  bool direct = false;
  std::vector<std::uint8_t> samples;  // width × height × channels, rows from the top
  std::vector<std::uint8_t> alpha;    // raw mode only: one byte per pixel, or empty
};

// Decodes a JP2 file or a bare codestream. With `preserve_components` every
// colour component is kept (rescaled to 8 bits) for the caller's own colour
// space; otherwise the result is grey, RGB or RGBA. The limit bounds the
// sample bytes and, before decoding, OpenJPEG's own 32-bit component planes.
core::Result<JpxSamples> DecodeJpx(std::span<const std::uint8_t> data, std::uint64_t limit,
                                   bool preserve_components);

// Applies the image's /SMaskInData (1 keep, 2 un-premultiply, otherwise drop
// the alpha). Never fails.
void ApplyAlphaMode(JpxSamples& samples, int mode);

}  // namespace nxpdf::pdf
