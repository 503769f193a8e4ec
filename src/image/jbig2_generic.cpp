/*
 * Decodes bitmaps pixel by pixel with the MQ arithmetic decoder: already known neighbours form a
 * number, that number picks an adaptive context, and the decoded bit becomes a neighbour of later
 * pixels. The segment entry parses the flags, sets up decoder and contexts and goes through the
 * byte-based wrapper into the generic procedure; refinement is a separate procedure that also
 * looks at a reference bitmap. Decoder and contexts belong to the caller and change with each
 * decision, so the order of decisions must match the coded data exactly.
 */
#include "image/jbig2_generic.h"

#include <array>
#include <cstring>

namespace nxpdf::pdf {

namespace {

// Context numbers, by template, for the per-row typical prediction bit. They lie in the same table
// as the pixel contexts, so a pixel whose neighbourhood forms the same number shares the adaptive
// state.
constexpr std::uint32_t kSltpContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

// Per template: how far right the row −1 and row −2 windows reach, their
// widths, the current-row width and where each group sits in the context.
struct TemplateShape {
  int row1_ahead, row1_bits, row2_ahead, row2_bits, current_bits;
};
// Window widths plus AT pixels must add up to the index width of the context table: template 0 has
// 5 + 3 + 4 + 4 = 16 bits for 65536 contexts, template 1 has 5 + 4 + 3 + 1 = 13 for 8192,
// templates 2 and 3 have 10 for 1024. Template 3 does not use row −2.
constexpr TemplateShape kShapes[4] = {
    {2, 5, 1, 3, 4},
    {2, 5, 2, 4, 3},
    {1, 4, 1, 3, 2},
    {1, 5, 0, 0, 4},
};

// A null row stands for one above the bitmap. Columns outside read as 0, and the stored byte is
// used directly as a bit, which needs pixels to be exactly 0 or 1.
inline std::uint32_t RowPixel(const std::uint8_t* row, std::int64_t x, std::uint32_t width) {
  return (row != nullptr && x >= 0 && x < width) ? row[x] : 0u;
}

// Decodes one bitmap with the neighbourhoods of rows −1 and −2 kept in
// rolling windows (a new pixel enters on the right) so that each pixel
// costs the AT reads and one decision.
template <int kTemplate>
bool DecodeRows(MqDecoder& decoder, MqContext* contexts, Jbig2Bitmap& bitmap, bool tpgdon,
                std::span<const Jbig2AtPixel> at, const Jbig2Bitmap* skip) {
  constexpr TemplateShape s = kShapes[kTemplate];
  // The masks drop columns that have moved out on the left; without them old pixels would spill
  // into the neighbouring context fields.
  constexpr std::uint32_t mask1 = (1u << s.row1_bits) - 1;
  constexpr std::uint32_t mask2 = s.row2_bits ? (1u << s.row2_bits) - 1 : 0;
  constexpr std::uint32_t mask_current = (1u << s.current_bits) - 1;
  const std::uint32_t width = bitmap.width;
  const std::uint32_t height = bitmap.height;
  std::array<Jbig2AtPixel, 4> a{};
  for (std::size_t i = 0; i < at.size() && i < 4; ++i) a[i] = at[i];
  bool ltp = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.pixels.data() + static_cast<std::size_t>(y) * width;
    if (tpgdon) {
      const int bit = DecodeMqBitFast(decoder, contexts[kSltpContext[kTemplate]]);
      if (bit < 0) return false;
      // The decoded bit toggles the state instead of setting it: bits 1, 0, 1 give typical,
      // typical, not typical.
      ltp = ltp != (bit == 1);
      if (ltp) {
        // A typical row repeats the one above without any pixel decisions. The first row has none
        // above and stays clear, as it was created.
        if (y > 0) std::memcpy(row, row - width, width);
        continue;
      }
    }
    const std::uint8_t* row1 = y >= 1 ? row - width : nullptr;
    const std::uint8_t* row2 = y >= 2 ? row - 2 * static_cast<std::size_t>(width) : nullptr;
    const std::uint8_t* skip_row = skip ? skip->pixels.data() + static_cast<std::size_t>(y) * width : nullptr;
    std::uint32_t w1 = 0, w2 = 0, current = 0;
    // Preloads the columns right of the window's centre, except the last, which the first step of
    // the pixel loop shifts in. For template 0 that is columns 0 and 1, with column 2 following at
    // x = 0.
    for (int i = 0; i < s.row1_ahead; ++i) w1 = (w1 << 1) | RowPixel(row1, i, width);
    for (int i = 0; i < s.row2_ahead; ++i) w2 = (w2 << 1) | RowPixel(row2, i, width);
    // AT offsets are free, so they are looked up in the bitmap each time. One that points at a
    // pixel not decoded yet reads the initial 0.
    auto at_pixel = [&](int i, std::uint32_t x) -> std::uint32_t {
      return GetJbig2Pixel(bitmap, std::int64_t{x} + a[i].x, std::int64_t{y} + a[i].y) ? 1u : 0u;
    };
    for (std::uint32_t x = 0; x < width; ++x) {
      // After this shift the window is centred on x: for template 0 at x = 10 it holds columns 8
      // to 12, column 8 in the highest bit.
      w1 = ((w1 << 1) | RowPixel(row1, std::int64_t{x} + s.row1_ahead, width)) & mask1;
      if constexpr (s.row2_bits > 0) {
        w2 = ((w2 << 1) | RowPixel(row2, std::int64_t{x} + s.row2_ahead, width)) & mask2;
      }
      std::uint32_t bit = 0;
      // A masked pixel consumes no coded data and keeps its initial 0, but that 0 still enters
      // `current` below so that later contexts stay aligned.
      if (skip_row == nullptr || skip_row[x] == 0) {
        std::uint32_t cx;
        if constexpr (kTemplate == 0) {
          // Fields from the low bit up: four current-row pixels, AT 1 at bit 4, row −1 at bits 5
          // to 9, AT 2 and 3 at 10 and 11, row −2 at 12 to 14, AT 4 at 15. The typical prediction
          // context numbers assume this layout, so both must change together.
          cx = current | at_pixel(0, x) << 4 | w1 << 5 | at_pixel(1, x) << 10 | at_pixel(2, x) << 11 | w2 << 12 |
               at_pixel(3, x) << 15;
        } else if constexpr (kTemplate == 1) {
          cx = current | at_pixel(0, x) << 3 | w1 << 4 | w2 << 9;
        } else if constexpr (kTemplate == 2) {
          cx = current | at_pixel(0, x) << 2 | w1 << 3 | w2 << 7;
        } else {
          cx = current | at_pixel(0, x) << 4 | w1 << 5;
        }
        const int decoded = DecodeMqBitFast(decoder, contexts[cx]);
        if (decoded < 0) return false;
        bit = static_cast<std::uint32_t>(decoded);
        row[x] = static_cast<std::uint8_t>(bit);
      }
      current = ((current << 1) | bit) & mask_current;
    }
  }
  return true;
}

}  // namespace

core::Result<Jbig2Bitmap> DecodeGenericRegionBitmap(MqDecoder& decoder, std::span<MqContext> contexts,
                                                    std::uint32_t width, std::uint32_t height,
                                                    std::uint8_t gb_template, bool tpgdon,
                                                    std::span<const Jbig2AtPixel> at_pixels, std::uint64_t limit,
                                                    const Jbig2Bitmap* skip_mask) {
  // Must come first, because the template indexes the table of context counts below.
  if (gb_template >= 4) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 arithmetic bitmap uses an invalid template");
  }
  if (at_pixels.size() != (gb_template == 0 ? 4u : 1u)) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 arithmetic bitmap has invalid adaptive template pixels");
  }
  // The row loop indexes the contexts unchecked; this size test is what keeps each context number
  // inside the table.
  if (contexts.size() < kJbig2GenericContexts[gb_template]) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 arithmetic bitmap context table is too small");
  }
  // The mask is read with the region's width as its row stride, so its size must agree exactly.
  if (skip_mask != nullptr && (skip_mask->width != width || skip_mask->height != height)) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 arithmetic bitmap skip mask dimensions disagree");
  }
  if (!decoder.ready) return core::MakeErrorResult(core::MalformedPdf, decoder.error);
  auto created = CreateJbig2Bitmap(width, height, limit);
  if (!created) return created;
  Jbig2Bitmap bitmap = std::move(*created);
  bool ok = false;
  // The template becomes a compile-time argument, so window widths and context layout are fixed
  // outside the pixel loop.
  switch (gb_template) {
    case 0:
      ok = DecodeRows<0>(decoder, contexts.data(), bitmap, tpgdon, at_pixels, skip_mask);
      break;
    case 1:
      ok = DecodeRows<1>(decoder, contexts.data(), bitmap, tpgdon, at_pixels, skip_mask);
      break;
    case 2:
      ok = DecodeRows<2>(decoder, contexts.data(), bitmap, tpgdon, at_pixels, skip_mask);
      break;
    default:
      ok = DecodeRows<3>(decoder, contexts.data(), bitmap, tpgdon, at_pixels, skip_mask);
      break;
  }
  // A bitmap broken off by a decoder failure is discarded, never returned in part.
  if (!ok) return MqFailure(decoder);
  return core::MakeValueResult(std::move(bitmap));
}

core::Result<Jbig2Bitmap> DecodeGenericRegionBitmapFromBytes(MqDecoder& decoder, std::span<MqContext> contexts,
                                                             std::uint32_t width, std::uint32_t height,
                                                             std::uint8_t gb_template, bool tpgdon,
                                                             std::span<const std::int8_t> at_bytes,
                                                             std::uint64_t limit, const Jbig2Bitmap* skip_mask) {
  // Eight bytes are four pairs, the capacity of the array filled below.
  if (at_bytes.size() > 8) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 arithmetic bitmap has too many adaptive template pixels");
  }
  std::array<Jbig2AtPixel, 4> at{};
  const std::size_t count = at_bytes.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    at[i] = {at_bytes[2 * i], at_bytes[2 * i + 1]};
  }
  // An odd byte count cannot form a whole list, so it never matches the
  // template's count.
  const std::size_t pairs = at_bytes.size() % 2 == 0 ? count : 5;
  // Three bytes, for example, give count 1 but pairs 5, hence an empty list that the size check
  // refuses. Passing the one whole pair would have satisfied templates 1 to 3.
  return DecodeGenericRegionBitmap(decoder, contexts, width, height, gb_template, tpgdon,
                                   std::span<const Jbig2AtPixel>(at.data(), pairs > 4 ? 0 : pairs), limit,
                                   skip_mask);
}

// Each pixel is predicted from its own decoded neighbours and from the reference pixels around the
// matching place. The reference may differ in size from the result, since reads outside it give
// clear pixels.
core::Result<Jbig2Bitmap> DecodeRefinementRegionBitmap(MqDecoder& decoder, std::span<MqContext> contexts,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::uint8_t gr_template, bool tpgron,
                                                       const Jbig2Bitmap& reference, std::int32_t reference_dx,
                                                       std::int32_t reference_dy,
                                                       std::span<const std::int8_t> at_bytes, std::uint64_t limit) {
  if (gr_template >= 2) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 refinement template is out of range");
  }
  if (contexts.size() < kJbig2RefinementContexts[gr_template]) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 refinement context buffer is too small");
  }
  // Template 0 needs exactly the four bytes read below; template 1 has no adaptive pixels, so any
  // byte is an error.
  if (at_bytes.size() != (gr_template == 0 ? 4u : 0u)) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 refinement adaptive pixels do not match the template");
  }
  auto created = CreateJbig2Bitmap(width, height, limit);
  if (!created) return created;
  Jbig2Bitmap bitmap = std::move(*created);
  std::int64_t at1x = 0, at1y = 0, at2x = 0, at2y = 0;
  if (gr_template == 0) {
    at1x = at_bytes[0];
    at1y = at_bytes[1];
    at2x = at_bytes[2];
    at2y = at_bytes[3];
  }
  // The context in which only the centre reference pixel is set: bit 4 in the template 0 layout
  // below, bit 3 in that of template 1.
  const std::uint32_t sltp = gr_template == 0 ? 16 : 8;
  bool ltp = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (tpgron) {
      const int bit = DecodeMqBitFast(decoder, contexts[sltp]);
      if (bit < 0) return MqFailure(decoder);
      ltp = ltp != (bit == 1);
    }
    // The reference is shifted by (dx, dy) against the result: with reference_dy = 2, row 5 is
    // matched with reference row 3.
    const std::int64_t ry = std::int64_t{y} - reference_dy;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::int64_t rx = std::int64_t{x} - reference_dx;
      auto ref = [&](std::int64_t a, std::int64_t b) -> std::uint32_t {
        return GetJbig2Pixel(reference, rx + a, ry + b) ? 1u : 0u;
      };
      auto own = [&](std::int64_t a, std::int64_t b) -> std::uint32_t {
        return GetJbig2Pixel(bitmap, std::int64_t{x} + a, std::int64_t{y} + b) ? 1u : 0u;
      };
      // Unlike the generic procedure, a typical row is not copied whole; prediction is settled for
      // each pixel from the 3 × 3 reference block around it.
      if (ltp) {
        const std::uint32_t centre = ref(0, 0);
        bool uniform = true;
        for (int b = -1; b <= 1 && uniform; ++b) {
          for (int a = -1; a <= 1; ++a) {
            if (ref(a, b) != centre) {
              uniform = false;
              break;
            }
          }
        }
        // Nine equal reference pixels give the value without a decision; otherwise the pixel is
        // decoded as usual. A set pixel on the reference's edge never qualifies, because its
        // outside neighbours read as clear.
        if (uniform) {
          bitmap.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(centre);
          continue;
        }
      }
      // Reference pixels fill the low bits and pixels of the result the high ones, 13 in template
      // 0 and 10 in template 1, matching the 8192 and 1024 contexts.
      std::uint32_t cx;
      if (gr_template == 0) {
        cx = ref(1, 1) | ref(0, 1) << 1 | ref(-1, 1) << 2 | ref(1, 0) << 3 | ref(0, 0) << 4 | ref(-1, 0) << 5 |
             ref(1, -1) << 6 | ref(0, -1) << 7 | ref(at2x, at2y) << 8 | own(-1, 0) << 9 | own(1, -1) << 10 |
             own(0, -1) << 11 | own(at1x, at1y) << 12;
      } else {
        cx = ref(1, 1) | ref(0, 1) << 1 | ref(1, 0) << 2 | ref(0, 0) << 3 | ref(-1, 0) << 4 | ref(0, -1) << 5 |
             own(-1, 0) << 6 | own(1, -1) << 7 | own(0, -1) << 8 | own(-1, -1) << 9;
      }
      const int bit = DecodeMqBitFast(decoder, contexts[cx]);
      if (bit < 0) return MqFailure(decoder);
      // Stored at once, because the next pixel reads it as its left neighbour.
      bitmap.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(bit);
    }
  }
  return core::MakeValueResult(std::move(bitmap));
}

core::Result<Jbig2Bitmap> DecodeJbig2GenericRegion(std::span<const std::uint8_t> data, std::uint32_t width,
                                                   std::uint32_t height, std::uint64_t budget) {
  // Region information (17 bytes), then flags, AT bytes and coded data.
  if (data.size() < 18) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 arithmetic generic region data is truncated");
  }
  const std::uint8_t flags = data[17];
  if (flags >= 16) {
    return core::MakeErrorResult(core::Unsupported, "JBIG2 generic region uses unsupported extended flags");
  }
  // Flags 0x0A, for example, give (10 >> 1) & 3 = 1 for the template and, with bit 3 set, typical
  // prediction.
  const auto gb_template = static_cast<std::uint8_t>((flags >> 1) & 3);
  const bool tpgdon = (flags & 8) != 0;
  const std::size_t at_count = gb_template == 0 ? 8 : 2;
  // Asks for at least two coded bytes after the AT bytes: 28 bytes in all for template 0, 22 for
  // the others.
  if (data.size() < 18 + at_count + 2) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 arithmetic generic region data is truncated");
  }
  MqDecoder decoder = InitMqDecoder(data.subspan(18 + at_count));
  if (!decoder.ready) return core::MakeErrorResult(core::MalformedPdf, decoder.error);
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const std::uint64_t context_bytes = 2ull * kJbig2GenericContexts[gb_template];
  // Contexts are charged at two bytes each and pixels at one. Template 0 costs 131072, so a budget
  // of 200000 leaves room for 68928 pixels. Comparing with `context_bytes` first keeps the
  // unsigned subtraction from wrapping.
  if (budget < pixels || budget < context_bytes || budget - context_bytes < pixels) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 arithmetic generic region exceeds the configured limit");
  }
  // Fresh contexts for each segment, so nothing learned in one region carries over to another. The
  // bitmap gets only the budget left after them.
  std::vector<MqContext> contexts(kJbig2GenericContexts[gb_template]);
  return DecodeGenericRegionBitmapFromBytes(decoder, contexts, width, height, gb_template, tpgdon,
                                            Jbig2SignedBytes(data.subspan(18, at_count)), budget - context_bytes, nullptr);
}

}  // namespace nxpdf::pdf
