// JBIG2 pattern dictionaries and halftone regions.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"
#include "image/jbig2_bitmap.h"
#include "image/jbig2_text_region.h"

namespace nxpdf::pdf {

// GRAYMAX + 1 patterns of one size; pattern g draws grey value g.
core::Result<std::vector<Jbig2Bitmap>> DecodeJbig2PatternDictionary(std::span<const std::uint8_t> data,
                                                                    std::uint64_t budget);

// The collective bitmap of `width` × `hdph` pixels.
core::Result<Jbig2Bitmap> DecodeCollectiveBitmap(std::span<const std::uint8_t> coded, bool hdmmr,
                                                 std::uint8_t hd_template, std::uint8_t hdpw, std::uint8_t hdph,
                                                 std::uint32_t width, std::uint64_t limit);

core::Result<Jbig2DecodedRegion> DecodeJbig2HalftoneRegion(std::span<const std::uint8_t> data,
                                                           std::span<const Jbig2Bitmap> patterns,
                                                           std::uint64_t budget);

// Where grid cell (mg, ng) is drawn, from the grid origin and vector in
// 1/256 pixel, rounded towards minus infinity.
inline std::pair<std::int64_t, std::int64_t> HalftoneGridPosition(std::int32_t hgx, std::int32_t hgy,
                                                                  std::uint16_t hrx, std::uint16_t hry,
                                                                  std::uint32_t mg, std::uint32_t ng) {
  const std::int64_t x = std::int64_t{hgx} + std::int64_t{mg} * hry + std::int64_t{ng} * hrx;
  const std::int64_t y = std::int64_t{hgy} + std::int64_t{mg} * hrx - std::int64_t{ng} * hry;
  return {x >> 8, y >> 8};
}

}  // namespace nxpdf::pdf
