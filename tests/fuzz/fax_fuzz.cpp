// libFuzzer target over the bilevel decoders: CCITT Group 3/4 and MMR, the
// CCITT sample and stencil conversions, the one-strip TIFF reader, and the
// JBIG2 decoder. A successful decode must give exactly width × height
// pixels of 0 or 1, and the Group 4 path of DecodeCcittFax must agree with
// DecodeMmrBitmap.
//
// Input: byte 0 picks the decoder, bytes 1-6 the parameters, the rest is
// the coded data (for JBIG2, globals of the length in byte 6, then the
// page). Run: scripts/fuzz-fax.sh [seconds].
//
// fuzz-sources: src/image/ccitt.cpp src/image/ccitt_samples.cpp src/image/ccitt_tiff.cpp
// fuzz-sources: src/image/jbig2*.cpp src/image/png_encode.cpp
// fuzz-libs: -lz

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/ccitt.h"
#include "image/ccitt_tiff.h"
#include "image/jbig2.h"

using namespace nxpdf::pdf;

namespace {

// Enough for every picture the parameters can ask for, small enough that
// the limits are reached too.
constexpr std::uint64_t kLimit = 1u << 22;

void CheckBitmap(const nxpdf::core::Result<Jbig2Bitmap>& bitmap, std::uint32_t width, std::uint32_t height) {
  if (!bitmap) return;
  if (bitmap->width != width || bitmap->height != height) __builtin_trap();
  if (bitmap->pixels.size() != std::uint64_t{width} * height) __builtin_trap();
  for (std::uint8_t p : bitmap->pixels) {
    if (p > 1) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 7) return 0;
  const std::uint8_t mode = input[0] % 4;
  const std::uint32_t width = 1 + ((std::uint32_t{input[1]} << 8 | input[2]) % 3000);
  const std::uint32_t height = 1 + input[3] % 64;
  const std::int64_t k = static_cast<std::int8_t>(input[4]) % 5;
  const bool end_of_line = (input[5] & 1) != 0;
  const bool byte_align = (input[5] & 2) != 0;
  const bool black_is_1 = (input[5] & 4) != 0;
  const std::uint8_t split = input[6];
  const std::span<const std::uint8_t> data(input + 7, size - 7);

  switch (mode) {
    case 0: {
      auto bitmap = DecodeCcittFax(data, width, height, k, end_of_line, byte_align, kLimit);
      CheckBitmap(bitmap, width, height);
      if (k < 0) {
        auto mmr = DecodeMmrBitmap(data, width, height, kLimit);
        if (bitmap.has_value() != mmr.has_value()) __builtin_trap();
        if (bitmap && bitmap->pixels != mmr->pixels) __builtin_trap();
      }
      auto plane =
          ConvertCcittStencilMask(data, width, height, k, end_of_line, byte_align, black_is_1, 0.0, 1.0, kLimit);
      if (plane.has_value() != bitmap.has_value()) __builtin_trap();
      if (plane && plane->size() != bitmap->pixels.size()) __builtin_trap();
      break;
    }
    case 1: {
      std::uint64_t consumed = 0;
      auto bitmap = DecodeMmrBitmap(data, width, height, kLimit, &consumed);
      CheckBitmap(bitmap, width, height);
      if (bitmap && consumed > data.size()) __builtin_trap();
      break;
    }
    case 2: {
      // A wrapped strip must read back; so must any TIFF the data forms.
      auto tiff = WrapCcittAsTiff(width, height, k < 0, k > 0, byte_align, black_is_1, data, kLimit);
      if (tiff) {
        auto rgba = ReadCcittTiff(*tiff, kLimit * 4);
        if (rgba && rgba->pixels.size() != std::uint64_t{width} * height * 4) __builtin_trap();
      }
      static_cast<void>(ReadCcittTiff(data, kLimit));
      break;
    }
    default: {
      // JBIG2 pages are larger: the K byte is the height's high byte, the
      // width is not folded, and `split` bytes of globals come first.
      const std::uint32_t page_width = 1 + (std::uint32_t{input[1]} << 8 | input[2]);
      const std::uint32_t page_height = 1 + (std::uint32_t{input[4]} << 8 | input[3]);
      const std::size_t cut = std::min<std::size_t>(split, data.size());
      auto image = DecodeJbig2Image(data.first(cut), data.subspan(cut), page_width, page_height, black_is_1, kLimit,
                                    end_of_line);
      if (image && end_of_line && !image->decoded_samples.empty() &&
          image->decoded_samples.size() != std::uint64_t{page_width} * page_height) {
        __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
