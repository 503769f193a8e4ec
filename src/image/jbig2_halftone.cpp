/*
 * Decodes JBIG2 halftoning in two stages. A pattern dictionary is coded as one wide bitmap with
 * its patterns side by side, which is then cut into equal tiles. A halftone region decodes a grid
 * of grey values as bit planes and stamps the tile chosen by each value onto a region bitmap, so
 * it needs the decoded tiles as input. Both stages parse a fixed header, check their memory needs
 * against the caller's budget before allocating, and then run either the MMR or the arithmetic
 * coder over the remaining bytes.
 */
#include "image/jbig2_halftone.h"

#include "image/ccitt.h"
#include "image/jbig2_mq.h"
#include "image/jbig2_generic.h"

namespace nxpdf::pdf {

core::Result<Jbig2Bitmap> DecodeCollectiveBitmap(std::span<const std::uint8_t> coded, bool hdmmr,
                                                 std::uint8_t hd_template, std::uint8_t hdpw, std::uint8_t hdph,
                                                 std::uint32_t width, std::uint64_t limit) {
  if (hdmmr) return DecodeMmrBitmap(coded, width, hdph, limit);
  const std::uint32_t n = kJbig2GenericContexts[hd_template & 3];
  // Each context is charged as two bytes. The same amount is later taken off the limit passed to
  // the generic decoder, and this check keeps that subtraction from wrapping.
  if (limit < 2ull * n) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 pattern dictionary contexts exceed the allocation limit");
  }
  MqDecoder decoder = InitMqDecoder(coded);
  if (!decoder.ready) return core::MakeErrorResult(core::MalformedPdf, decoder.error);
  std::vector<MqContext> contexts(n);
  // The first adaptive pixel looks hdpw columns back in the same row, which is the matching column
  // of the pattern to the left. Template 0 takes three more adaptive pixels.
  std::vector<Jbig2AtPixel> at = {{-static_cast<std::int32_t>(hdpw), 0}};
  if (hd_template == 0) at.insert(at.end(), {{-3, -1}, {2, -2}, {-2, -2}});
  return DecodeGenericRegionBitmap(decoder, contexts, width, hdph, hd_template, false, at, limit - 2ull * n, nullptr);
}

core::Result<std::vector<Jbig2Bitmap>> DecodeJbig2PatternDictionary(std::span<const std::uint8_t> data,
                                                                    std::uint64_t budget) {
  using Patterns = std::vector<Jbig2Bitmap>;
  if (data.size() < 7) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 pattern dictionary header is truncated");
  const std::uint8_t flags = data[0];
  if (flags >= 8) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 pattern dictionary has reserved flags set");
  const bool hdmmr = (flags & 1) != 0;
  const auto hd_template = static_cast<std::uint8_t>((flags >> 1) & 3);
  if (hdmmr && hd_template != 0) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 MMR pattern dictionary has a non-zero template");
  }
  const std::uint8_t hdpw = data[1];
  const std::uint8_t hdph = data[2];
  if (hdpw == 0 || hdph == 0) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 pattern dimensions must be non-zero");
  }
  // Widening before the addition keeps a stored 0xFFFFFFFF from wrapping to a count of zero. The
  // check that follows bounds the collective width, which the cast to 32 bits further down relies
  // on.
  const std::uint64_t count = std::uint64_t{ReadJbig2BigEndian32(data, 3)} + 1;
  if (hdpw * count >= (std::uint64_t{1} << 32)) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 collective pattern width exceeds the supported range");
  }
  const std::uint64_t pixels = count * hdpw * hdph;
  const std::uint64_t overhead = 32 * count;
  // The tiles' pixels and 32 bytes per pattern must fit together. What is left after both becomes
  // the limit for the collective bitmap, because it is still alive while the tiles are cut from
  // it.
  if (budget < pixels || budget < overhead || budget - overhead < pixels) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 pattern dictionary exceeds the allocation limit");
  }
  const auto width = static_cast<std::uint32_t>(hdpw * count);
  auto collective =
      DecodeCollectiveBitmap(data.subspan(7), hdmmr, hd_template, hdpw, hdph, width, budget - pixels - overhead);
  if (!collective) return core::PropagateError<Patterns>(collective);
  Patterns patterns;
  patterns.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t g = 0; g < count; ++g) {
    auto pattern = CreateJbig2Bitmap(hdpw, hdph, budget - overhead);
    if (!pattern) return core::PropagateError<Patterns>(pattern);
    for (std::uint32_t y = 0; y < hdph; ++y) {
      // Pixels are stored one element each, row by row. With hdpw 8 and four patterns the width is
      // 32, so row 2 of pattern 3 starts at 2 * 32 + 3 * 8 = 88.
      const std::uint8_t* from = collective->pixels.data() + std::size_t{y} * width + g * hdpw;
      std::copy(from, from + hdpw, pattern->pixels.begin() + std::size_t{y} * hdpw);
    }
    patterns.push_back(std::move(*pattern));
  }
  return core::MakeValueResult(std::move(patterns));
}

core::Result<Jbig2DecodedRegion> DecodeJbig2HalftoneRegion(std::span<const std::uint8_t> data,
                                                           std::span<const Jbig2Bitmap> patterns,
                                                           std::uint64_t budget) {
  using Region = Jbig2DecodedRegion;
  // The header holds 17 bytes of region information, one flag byte, 16 bytes of grid size and
  // origin and 4 bytes of grid vector. Coded data starts at byte 38.
  if (data.size() < 38) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 halftone region header is truncated");
  if (patterns.empty()) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 halftone region has no pattern dictionary");
  }
  const std::uint32_t hbw = ReadJbig2BigEndian32(data, 0);
  const std::uint32_t hbh = ReadJbig2BigEndian32(data, 4);
  const std::uint8_t region_flags = data[16];
  if (hbw == 0 || hbh == 0 || region_flags > 4) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 halftone region information is invalid");
  }
  const std::uint8_t flags = data[17];
  const bool hmmr = (flags & 1) != 0;
  const auto h_template = static_cast<std::uint8_t>((flags >> 1) & 3);
  const bool enable_skip = (flags & 8) != 0;
  const auto combop = static_cast<std::uint8_t>((flags >> 4) & 7);
  const bool default_pixel = (flags & 0x80) != 0;
  if (combop > 4 || (hmmr && (h_template != 0 || enable_skip))) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 halftone coding flags are invalid");
  }
  const std::uint32_t hgw = ReadJbig2BigEndian32(data, 18);
  const std::uint32_t hgh = ReadJbig2BigEndian32(data, 22);
  const auto hgx = static_cast<std::int32_t>(ReadJbig2BigEndian32(data, 26));
  const auto hgy = static_cast<std::int32_t>(ReadJbig2BigEndian32(data, 30));
  const auto hrx = static_cast<std::uint16_t>(data[34] << 8 | data[35]);
  const auto hry = static_cast<std::uint16_t>(data[36] << 8 | data[37]);
  if (hgw == 0 || hgh == 0) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 halftone grid dimensions must be non-zero");
  }
  const std::uint32_t hpw = patterns[0].width;
  const std::uint32_t hph = patterns[0].height;
  if (hpw == 0 || hph == 0) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 halftone pattern dimensions must be non-zero");
  }
  // The skip test below measures each cell with the size of the first pattern, so all patterns
  // must share it.
  for (const Jbig2Bitmap& p : patterns) {
    if (p.width != hpw || p.height != hph) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 halftone patterns have inconsistent dimensions");
    }
  }
  // Finds the smallest number of planes, at least one, that can index the patterns: 2 patterns
  // need 1 plane, 5 need 3, 16 need 4 and 17 need 5.
  std::uint32_t hbpp = 1;
  while ((std::uint64_t{1} << hbpp) < patterns.size()) ++hbpp;
  const std::uint64_t cells = std::uint64_t{hgw} * hgh;
  // Dividing avoids forming a product that could overflow. cells is non-zero because both grid
  // dimensions were checked above.
  if (budget < cells || budget / cells < hbpp) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 halftone Gray planes exceed the allocation limit");
  }
  const std::uint64_t region_pixels = std::uint64_t{hbw} * hbh;
  const std::uint64_t plane_pixels = hbpp * cells;
  constexpr const char* kRegionLimit = "JBIG2 halftone region exceeds the allocation limit";
  // Each term is compared before it is subtracted, so no unsigned difference wraps and the sum
  // kept in total stays within the budget.
  if (budget < region_pixels || budget < plane_pixels || budget - plane_pixels < region_pixels ||
      budget < 32ull * hbpp || budget - 32ull * hbpp < region_pixels + plane_pixels) {
    return core::MakeErrorResult(core::LimitExceeded, kRegionLimit);
  }
  std::uint64_t total = region_pixels + plane_pixels + 32ull * hbpp;
  if (enable_skip) {
    if (budget < cells || budget - cells < total) return core::MakeErrorResult(core::LimitExceeded, kRegionLimit);
    total += cells;
  }
  const std::uint32_t n = kJbig2GenericContexts[h_template];
  const std::uint64_t working = hmmr ? (std::uint64_t{hgw} + 5) * 12 : 2ull * n;
  if (budget < working || budget - working < total) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 halftone working set exceeds the allocation limit");
  }
  auto created = CreateJbig2Bitmap(hbw, hbh, budget);
  if (!created) return core::PropagateError<Region>(created);
  Region region;
  region.bitmap = std::move(*created);
  // The background must be in place before drawing, because patterns are combined with the pixels
  // already there and uncovered areas keep the default.
  FillJbig2Bitmap(region.bitmap, default_pixel ? 1 : 0);
  region.x = ReadJbig2BigEndian32(data, 8);
  region.y = ReadJbig2BigEndian32(data, 12);
  region.combination_operator = region_flags & 7;

  Jbig2Bitmap skip;
  if (enable_skip) {
    auto skip_bitmap = CreateJbig2Bitmap(hgw, hgh, budget);
    if (!skip_bitmap) return core::PropagateError<Region>(skip_bitmap);
    skip = std::move(*skip_bitmap);
    for (std::uint32_t mg = 0; mg < hgh; ++mg) {
      for (std::uint32_t ng = 0; ng < hgw; ++ng) {
        const auto [x, y] = HalftoneGridPosition(hgx, hgy, hrx, hry, mg, ng);
        // x and y are signed 64-bit values, so cells left of or above the region compare
        // correctly. With hpw 8, x = -8 gives 0 and misses the region, while x = -7 still covers
        // one column.
        const bool touches = x < hbw && y < hbh && x + hpw > 0 && y + hph > 0;
        if (!touches) skip.pixels[std::size_t{mg} * hgw + ng] = 1;
      }
    }
  }

  std::vector<Jbig2Bitmap> planes;
  planes.reserve(hbpp);
  const std::span<const std::uint8_t> coded = data.subspan(38);
  MqDecoder decoder;
  std::vector<MqContext> contexts;
  std::vector<Jbig2AtPixel> at;
  // The arithmetic decoder and its contexts are set up once, outside the plane loop, so later
  // planes continue the same stream with the contexts as the earlier ones left them.
  if (!hmmr) {
    decoder = InitMqDecoder(coded);
    if (!decoder.ready) return core::MakeErrorResult(core::MalformedPdf, decoder.error);
    contexts.resize(n);
    at = {{h_template <= 1 ? 3 : 2, -1}};
    if (h_template == 0) at.insert(at.end(), {{-3, -1}, {2, -2}, {-2, -2}});
  }
  std::uint64_t offset = 0;
  for (std::uint32_t j = 0; j < hbpp; ++j) {
    core::Result<Jbig2Bitmap> plane = core::MakeErrorResult(core::Internal, "");
    if (hmmr) {
      std::uint64_t consumed = 0;
      plane = DecodeMmrBitmap(coded.subspan(static_cast<std::size_t>(offset)), hgw, hgh,
                              cells + (std::uint64_t{hgw} + 5) * 12, &consumed);
      // Each MMR plane starts where the one before it ended. A length of zero would make the next
      // plane reread the same bytes, and one past the end would make the next subspan call
      // invalid.
      if (plane && (consumed == 0 || consumed > coded.size() - offset)) {
        return core::MakeErrorResult(core::MalformedPdf, "JBIG2 MMR halftone plane has an invalid length");
      }
      offset += consumed;
    } else {
      plane = DecodeGenericRegionBitmap(decoder, contexts, hgw, hgh, h_template, false, at, cells,
                                        enable_skip ? &skip : nullptr);
    }
    if (!plane) return core::PropagateError<Region>(plane);
    // Planes arrive most significant first and in Gray code. XOR with the previous plane, which is
    // already converted, yields the binary bit: Gray bits 1, 1, 0 become 1, 0, 0, which is 4.
    if (!planes.empty()) {
      auto combined = CombineJbig2Bitmap(*plane, planes.back(), 0, 0, kJbig2Xor);
      if (!combined) return core::PropagateError<Region>(combined);
    }
    planes.push_back(std::move(*plane));
  }

  const std::size_t last = patterns.size() - 1;
  for (std::uint32_t mg = 0; mg < hgh; ++mg) {
    for (std::uint32_t ng = 0; ng < hgw; ++ng) {
      const std::size_t cell = std::size_t{mg} * hgw + ng;
      if (enable_skip && skip.pixels[cell] != 0) continue;
      std::uint64_t grey = 0;
      for (const Jbig2Bitmap& plane : planes) grey = (grey << 1) | (plane.pixels[cell] != 0 ? 1 : 0);
      const auto [x, y] = HalftoneGridPosition(hgx, hgy, hrx, hry, mg, ng);
      // The planes can express values beyond the last pattern, and these are clamped: with 5
      // patterns and 3 planes, a grey value of 7 draws pattern 4.
      auto combined =
          CombineJbig2Bitmap(region.bitmap, patterns[grey > last ? last : static_cast<std::size_t>(grey)], x, y, combop);
      if (!combined) return core::PropagateError<Region>(combined);
    }
  }
  return core::MakeValueResult(std::move(region));
}

}  // namespace nxpdf::pdf
