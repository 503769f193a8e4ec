// The generic and generic-refinement bitmap decoding procedures of JBIG2
// (arithmetic coding), and the decoder of arithmetic generic region segments.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "image/jbig2_mq.h"
#include "image/jbig2_bitmap.h"

namespace nxpdf::pdf {

// An adaptive template pixel: an offset from the pixel being decoded.
struct Jbig2AtPixel {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Contexts each template needs.
inline constexpr std::uint32_t kJbig2GenericContexts[4] = {65536, 8192, 1024, 1024};
inline constexpr std::uint32_t kJbig2RefinementContexts[2] = {8192, 1024};

// Templates 0 to 3 with typical prediction, AT pixels (four for template 0,
// one otherwise) and an optional skip mask of the region's size whose set
// pixels are left clear without decoding.
core::Result<Jbig2Bitmap> DecodeGenericRegionBitmap(MqDecoder& decoder, std::span<MqContext> contexts,
                                                    std::uint32_t width, std::uint32_t height,
                                                    std::uint8_t gb_template, bool tpgdon,
                                                    std::span<const Jbig2AtPixel> at_pixels, std::uint64_t limit,
                                                    const Jbig2Bitmap* skip_mask);

// The same with the AT pixels as the signed bytes x1, y1, x2, y2, ... in
// which segments store them.
core::Result<Jbig2Bitmap> DecodeGenericRegionBitmapFromBytes(MqDecoder& decoder, std::span<MqContext> contexts,
                                                             std::uint32_t width, std::uint32_t height,
                                                             std::uint8_t gb_template, bool tpgdon,
                                                             std::span<const std::int8_t> at_bytes,
                                                             std::uint64_t limit, const Jbig2Bitmap* skip_mask);

// Templates 0 and 1 with typical prediction; `at_bytes` are RAX1, RAY1,
// RAX2, RAY2 for template 0 and empty for template 1.
core::Result<Jbig2Bitmap> DecodeRefinementRegionBitmap(MqDecoder& decoder, std::span<MqContext> contexts,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::uint8_t gr_template, bool tpgron,
                                                       const Jbig2Bitmap& reference, std::int32_t reference_dx,
                                                       std::int32_t reference_dy,
                                                       std::span<const std::int8_t> at_bytes, std::uint64_t limit);

// The data of an arithmetic generic region segment (region information,
// flags, AT bytes, coded data) decoded as a width × height bitmap whose
// pixels and contexts fit `budget`.
core::Result<Jbig2Bitmap> DecodeJbig2GenericRegion(std::span<const std::uint8_t> data, std::uint32_t width,
                                                   std::uint32_t height, std::uint64_t budget);

}  // namespace nxpdf::pdf
