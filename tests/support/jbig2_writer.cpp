/*
 * Turns pictures, integers and symbol numbers into JBIG2 bytes for test fixtures. MqEncoder is the
 * core: it takes a context and a bit at a time, and the integer, IAID, generic and refinement
 * routines differ in how they choose that context. The caller owns the contexts, which adapt with
 * the bits coded, so passing the same table again continues its statistics. The region and
 * dictionary builders put flags and dimensions before the coded bytes, and AppendSegment wraps
 * such data in a segment header. Finish closes an arithmetic stream and has to come last.
 */
#include "jbig2_writer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace nxpdf::test {

using pdf::Jbig2Bitmap;
using pdf::kMqProbabilities;
using pdf::MqContext;

// The leading 0 gives ByteOut a previous byte to inspect before real output exists; Finish leaves
// it out of the result.
MqEncoder::MqEncoder() { out_.push_back(0); }

// Codes one bit by splitting the interval of size a_ with base c_: the lower qe part normally goes
// to the less probable symbol and the rest to the more probable one. The context adapts only when
// the interval is renormalised, so a likely bit that leaves a_ at 0x8000 or above changes no
// state.
void MqEncoder::Encode(MqContext& context, int bit) {
  const auto& p = kMqProbabilities[context.state];
  const std::uint32_t qe = p.qe;
  if (bit == context.mps) {
    a_ -= qe;
    if ((a_ & 0x8000) == 0) {
      // Conditional exchange: the more probable symbol gets the larger part even when subtracting
      // qe left the smaller one. With a_ = 0x8000 and qe = 0x5601 the remainder is 0x29FF, so a_
      // becomes 0x5601 and c_ stays where it is.
      if (a_ < qe) {
        a_ = qe;
      } else {
        c_ += qe;
      }
      context.state = p.nmps;
      Renormalize();
    } else {
      c_ += qe;
    }
  } else {
    a_ -= qe;
    // The mirror of the exchange above, which must pick the opposite part: in the same example the
    // less probable symbol keeps 0x29FF and c_ moves up by 0x5601.
    if (a_ < qe) {
      c_ += qe;
    } else {
      a_ = qe;
    }
    if (p.switch_mps) context.mps = static_cast<std::uint8_t>(1 - context.mps);
    context.state = p.nlps;
    Renormalize();
  }
}

// Doubles the interval until bit 15 of a_ is set again, at least once, so it may be called only
// when a_ has dropped below 0x8000. ct_ counts the shifts left until a byte is complete, and
// ByteOut reloads it.
void MqEncoder::Renormalize() {
  do {
    a_ <<= 1;
    c_ <<= 1;
    if (--ct_ == 0) ByteOut();
  } while ((a_ & 0x8000) == 0);
}

// Moves the finished top bits of c_ into out_. Bit 27 of c_ is a carry that belongs to the byte
// already written. After a 0xFF byte no carry can be added, so the next byte takes only seven new
// bits and leaves its top bit for the carry.
void MqEncoder::ByteOut() {
  if (out_.back() == 0xFF) {
    out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
  } else if (c_ < 0x8000000) {
    out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
  } else {
    // This cannot wrap, since a previous byte of 0xFF was handled above. It can become 0xFF,
    // though, and then the byte after it needs the seven-bit form, with the carry bit cleared
    // first because it has just been used.
    ++out_.back();
    if (out_.back() == 0xFF) {
      c_ &= 0x7FFFFFF;
      out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
      c_ &= 0xFFFFF;
      ct_ = 7;
    } else {
      // The carry sits at bit 8 after the shift and the cast drops it. With c_ = 0x8000000 and a
      // previous byte of 0x12, the output becomes 0x13 0x00.
      out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
      c_ &= 0x7FFFF;
      ct_ = 8;
    }
  }
}

std::vector<std::uint8_t> MqEncoder::Finish() {
  // SETBITS, two byte outputs, then the 0xFF 0xAC marker.
  const std::uint32_t temp = c_ + a_;
  // Picks a value inside the final interval that ends in as many one bits as possible. With c_ =
  // 0x10000 and a_ = 0x8000 the limit is 0x18000; 0x1FFFF is too large, so 0x17FFF is used.
  c_ |= 0xFFFF;
  if (c_ >= temp) c_ -= 0x8000;
  c_ <<= ct_;
  ByteOut();
  c_ <<= ct_;
  ByteOut();
  // A final 0xFF already serves as the first marker byte, so it is not written twice. The coder
  // state is not reset, so nothing more may be coded with this object.
  if (out_.back() != 0xFF) out_.push_back(0xFF);
  out_.push_back(0xAC);
  return std::vector<std::uint8_t>(out_.begin() + 1, out_.end());
}

// Codes a sign, a prefix of ones naming the magnitude range, then the offset within that range.
// For example 100 falls in the range from 84: sign 0, prefix 1110, then 16 in eight bits. -5 gives
// sign 1, prefix 10, then 1 in four bits. The magnitude must stay below 4436 + 2^32 to fit the
// last range.
void MqEncoder::EncodeInteger(std::span<MqContext> contexts, std::optional<std::int64_t> value) {
  std::uint32_t prev = 1;
  auto put = [&](int bit) {
    Encode(contexts[prev], bit);
    // The context number is a leading 1 followed by the bits coded so far; from nine bits on, only
    // the latest eight are kept below the fixed 0x100. It therefore stays within 1 to 511, and the
    // table needs 512 entries.
    prev = prev < 256 ? (prev << 1) | static_cast<std::uint32_t>(bit)
                      : ((((prev << 1) | static_cast<std::uint32_t>(bit)) & 0xFF) | 0x100);
  };
  // A real zero is coded with sign 0, so this negative zero is free to mean out of band.
  if (!value) {  // sign 1 with the value 0
    put(1);
    put(0);
    put(0);
    put(0);
    return;
  }
  const std::int64_t v = *value < 0 ? -*value : *value;
  put(*value < 0 ? 1 : 0);
  int prefix_ones, bits;
  std::int64_t offset;
  if (v < 4) {
    prefix_ones = 0, bits = 2, offset = 0;
  } else if (v < 20) {
    prefix_ones = 1, bits = 4, offset = 4;
  } else if (v < 84) {
    prefix_ones = 2, bits = 6, offset = 20;
  } else if (v < 340) {
    prefix_ones = 3, bits = 8, offset = 84;
  } else if (v < 4436) {
    prefix_ones = 4, bits = 12, offset = 340;
  } else {
    prefix_ones = 5, bits = 32, offset = 4436;
  }
  for (int i = 0; i < prefix_ones; ++i) put(1);
  // Five ones are the longest prefix, so they need no closing zero.
  if (prefix_ones < 5) put(0);
  const std::int64_t rest = v - offset;
  for (int i = bits - 1; i >= 0; --i) put(static_cast<int>((rest >> i) & 1));
}

// Codes the number from its top bit down, each bit under a context named by the bits before it, so
// the table needs 2^code_length entries. Length 3 with value 5 codes 1, 0, 1 under contexts 1, 3
// and 6. A length of 0 codes nothing.
void MqEncoder::EncodeIaid(std::span<MqContext> contexts, std::uint32_t code_length, std::uint32_t value) {
  std::uint32_t prev = 1;
  for (int i = static_cast<int>(code_length) - 1; i >= 0; --i) {
    const int bit = static_cast<int>((value >> i) & 1);
    Encode(contexts[prev], bit);
    prev = (prev << 1) | static_cast<std::uint32_t>(bit);
  }
}

std::vector<std::string> BitmapRows(const Jbig2Bitmap& bitmap) {
  std::vector<std::string> rows;
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    std::string row;
    for (std::uint32_t x = 0; x < bitmap.width; ++x) row += bitmap.pixels[std::size_t{y} * bitmap.width + x] ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The inverse of BitmapRows. The first row sets the width and pixels are simply appended, so the
// rows must be equally long. A character other than '#' counts as 0.
Jbig2Bitmap BitmapFromRows(const std::vector<std::string>& rows) {
  Jbig2Bitmap bitmap;
  bitmap.height = static_cast<std::uint32_t>(rows.size());
  bitmap.width = rows.empty() ? 0 : static_cast<std::uint32_t>(rows[0].size());
  for (const std::string& row : rows) {
    for (char c : row) bitmap.pixels.push_back(c == '#' ? 1 : 0);
  }
  return bitmap;
}

namespace {

// Pixels outside the bitmap read as 0, which lets the template code look past the edges without
// checks; the coordinates are signed for that reason.
int Pixel(const Jbig2Bitmap& b, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return 0;
  return b.pixels[static_cast<std::size_t>(y) * b.width + static_cast<std::size_t>(x)] ? 1 : 0;
}

// The template neighbourhoods, pixel by pixel, read from what has been
// coded so far.
std::uint32_t GenericContext(const Jbig2Bitmap& coded, std::int64_t x, std::int64_t y, int t,
                             const std::vector<std::pair<int, int>>& at) {
  auto p = [&](std::int64_t dx, std::int64_t dy) { return static_cast<std::uint32_t>(Pixel(coded, x + dx, y + dy)); };
  auto a = [&](int i) { return p(at[i].first, at[i].second); };
  switch (t) {
    // The pixel just left of the current one is bit 0, and the positions run backwards from there.
    // Template 0 fills 16 bits with four adaptive pixels; the others have one adaptive pixel and
    // need 13, 10 and 10 bits. A decoder must build the same numbers, so the order is part of the
    // format.
    case 0:
      return p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(-4, 0) << 3 | a(0) << 4 | p(2, -1) << 5 | p(1, -1) << 6 |
             p(0, -1) << 7 | p(-1, -1) << 8 | p(-2, -1) << 9 | a(1) << 10 | a(2) << 11 | p(1, -2) << 12 |
             p(0, -2) << 13 | p(-1, -2) << 14 | a(3) << 15;
    case 1:
      return p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | a(0) << 3 | p(2, -1) << 4 | p(1, -1) << 5 | p(0, -1) << 6 |
             p(-1, -1) << 7 | p(-2, -1) << 8 | p(2, -2) << 9 | p(1, -2) << 10 | p(0, -2) << 11 | p(-1, -2) << 12;
    case 2:
      return p(-1, 0) | p(-2, 0) << 1 | a(0) << 2 | p(1, -1) << 3 | p(0, -1) << 4 | p(-1, -1) << 5 |
             p(-2, -1) << 6 | p(1, -2) << 7 | p(0, -2) << 8 | p(-1, -2) << 9;
    default:
      return p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(-4, 0) << 3 | a(0) << 4 | p(1, -1) << 5 | p(0, -1) << 6 |
             p(-1, -1) << 7 | p(-2, -1) << 8 | p(-3, -1) << 9;
  }
}

// Adaptive pixel positions used when the options give none. The encoder and GenericRegionData both
// fall back to these, so the positions written in the header match those used for coding.
std::vector<std::pair<int, int>> NominalAt(int t) {
  if (t == 0) return {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
  if (t == 1) return {{3, -1}};
  return {{2, -1}};
}

}  // namespace

// Codes a bitmap into a stream that the caller may continue, without finishing it. The table must
// cover the template's context range, up to 65536 entries for template 0.
void EncodeGenericBitmapInto(MqEncoder& encoder, std::span<MqContext> contexts, const Jbig2Bitmap& bitmap,
                             const Jbig2GenericOptions& options) {
  const int t = options.gb_template;
  const auto at = options.at.empty() ? NominalAt(t) : options.at;
  // The typical-prediction bit of a row has one fixed context per template, taken from the same
  // table as the pixel contexts.
  static constexpr std::uint32_t kSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
  // Contexts are read from this copy, which starts blank and fills as coding proceeds, so they see
  // just what a decoder would know at that point. Skipped pixels remain 0 in it whatever the
  // source holds.
  Jbig2Bitmap coded = bitmap;
  std::fill(coded.pixels.begin(), coded.pixels.end(), 0);
  bool ltp = false;
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    if (options.tpgdon) {
      bool same = true;
      for (std::uint32_t x = 0; x < bitmap.width && same; ++x) {
        // The row above the first one reads as 0, so a blank first row counts as a repeat.
        same = Pixel(bitmap, x, y) == Pixel(bitmap, x, std::int64_t{y} - 1);
      }
      // The coded bit says whether the state changed, not the state itself. Rows that repeat,
      // repeat, then differ give 1, 0, 1.
      encoder.Encode(contexts[kSltp[t]], same != ltp ? 1 : 0);
      ltp = same;
      if (ltp) {
        // A repeated row has no pixel bits, but later rows still take their contexts from it.
        for (std::uint32_t x = 0; x < bitmap.width; ++x) {
          coded.pixels[std::size_t{y} * bitmap.width + x] = static_cast<std::uint8_t>(Pixel(bitmap, x, y));
        }
        continue;
      }
    }
    for (std::uint32_t x = 0; x < bitmap.width; ++x) {
      if (options.skip != nullptr && Pixel(*options.skip, x, y)) continue;
      const int bit = Pixel(bitmap, x, y);
      encoder.Encode(contexts[GenericContext(coded, x, y, t, at)], bit);
      coded.pixels[std::size_t{y} * bitmap.width + x] = static_cast<std::uint8_t>(bit);
    }
  }
}

std::vector<std::uint8_t> EncodeGenericBitmap(const Jbig2Bitmap& bitmap, const Jbig2GenericOptions& options) {
  MqEncoder encoder;
  std::vector<MqContext> contexts(65536);
  EncodeGenericBitmapInto(encoder, contexts, bitmap, options);
  return encoder.Finish();
}

std::vector<std::uint8_t> EncodeRefinementBitmap(const Jbig2Bitmap& bitmap, const Jbig2Bitmap& reference,
                                                 const Jbig2RefinementOptions& o) {
  MqEncoder encoder;
  // Template 0 forms 13-bit contexts, hence 8192 entries; template 1 needs 1024.
  std::vector<MqContext> contexts(8192);
  EncodeRefinementBitmapInto(encoder, contexts, bitmap, reference, o);
  return encoder.Finish();
}

void EncodeRefinementBitmapInto(MqEncoder& encoder, std::span<MqContext> contexts, const Jbig2Bitmap& bitmap,
                                const Jbig2Bitmap& reference, const Jbig2RefinementOptions& o) {
  Jbig2Bitmap coded = bitmap;
  std::fill(coded.pixels.begin(), coded.pixels.end(), 0);
  // These are the contexts in which only the centre reference pixel is set: bit 4 in template 0
  // and bit 3 in template 1, as laid out below.
  const std::uint32_t sltp = o.gr_template == 0 ? 16 : 8;
  bool ltp = false;
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    // Reads the reference at an offset from the pixel under (x, y). The reference is shifted by
    // (dx, dy), so with dx = 2 column 5 of the bitmap lies over column 3 of the reference.
    auto r = [&](std::int64_t x, std::int64_t a, std::int64_t b) {
      return static_cast<std::uint32_t>(Pixel(reference, x - o.dx + a, std::int64_t{y} - o.dy + b));
    };
    // True when the nine reference pixels around x have one value; only there can prediction
    // replace a coded pixel.
    auto typical = [&](std::uint32_t x) {
      for (int b = -1; b <= 1; ++b)
        for (int a = -1; a <= 1; ++a)
          if (r(x, a, b) != r(x, 0, 0)) return false;
      return true;
    };
    if (o.tpgron) {
      // A row is typical when every uniform-neighbourhood pixel equals its
      // reference; then it need not be coded there.
      bool row_typical = true;
      for (std::uint32_t x = 0; x < bitmap.width && row_typical; ++x) {
        if (typical(x) && static_cast<std::uint32_t>(Pixel(bitmap, x, y)) != r(x, 0, 0)) row_typical = false;
      }
      encoder.Encode(contexts[sltp], row_typical != ltp ? 1 : 0);
      ltp = row_typical;
    }
    for (std::uint32_t x = 0; x < bitmap.width; ++x) {
      const int bit = Pixel(bitmap, x, y);
      coded.pixels[std::size_t{y} * bitmap.width + x] = 0;
      // In a typical row the decoder copies such pixels from the reference, so no bit is spent on
      // them. They are still stored in coded below, because neighbouring contexts read them.
      if (!(ltp && typical(x))) {
        auto own = [&](std::int64_t a, std::int64_t b) {
          return static_cast<std::uint32_t>(Pixel(coded, std::int64_t{x} + a, std::int64_t{y} + b));
        };
        std::uint32_t cx;
        if (o.gr_template == 0) {
          // The low bits come from the reference and the high ones from pixels already coded. Of
          // the four adaptive numbers, the first pair moves a pixel in the coded bitmap and the
          // second pair one in the reference; template 1 uses neither.
          cx = r(x, 1, 1) | r(x, 0, 1) << 1 | r(x, -1, 1) << 2 | r(x, 1, 0) << 3 | r(x, 0, 0) << 4 |
               r(x, -1, 0) << 5 | r(x, 1, -1) << 6 | r(x, 0, -1) << 7 | r(x, o.at[2], o.at[3]) << 8 | own(-1, 0) << 9 |
               own(1, -1) << 10 | own(0, -1) << 11 | own(o.at[0], o.at[1]) << 12;
        } else {
          cx = r(x, 1, 1) | r(x, 0, 1) << 1 | r(x, 1, 0) << 2 | r(x, 0, 0) << 3 | r(x, -1, 0) << 4 |
               r(x, 0, -1) << 5 | own(-1, 0) << 6 | own(1, -1) << 7 | own(0, -1) << 8 | own(-1, -1) << 9;
        }
        encoder.Encode(contexts[cx], bit);
      }
      coded.pixels[std::size_t{y} * bitmap.width + x] = static_cast<std::uint8_t>(bit);
    }
  }
}

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendBigEndian16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Writes the header and then the data. Several field widths depend on the values: a page above 255
// takes four bytes and sets 0x40 in the type byte to announce it.
void AppendSegment(std::vector<std::uint8_t>& out, const Jbig2SegmentHeader& h, std::span<const std::uint8_t> data) {
  AppendBigEndian32(out, h.number);
  const bool long_page = h.page > 255;
  out.push_back(static_cast<std::uint8_t>((h.type & 0x3F) | (long_page ? 0x40 : 0)));
  const auto count = static_cast<std::uint32_t>(h.referred.size());
  if (count <= 4) {
    out.push_back(static_cast<std::uint8_t>(count << 5));
  } else {
    // The long form marks itself with three top ones, then stores the count and one retention bit
    // for each referred segment plus one for this segment. Here these bits are zero; 5 references
    // need one byte of them, 8 need two.
    AppendBigEndian32(out, 0xE0000000u | count);
    out.insert(out.end(), (count + 8) / 8, 0);
  }
  for (std::uint32_t r : h.referred) {
    // The width of a reference follows from this segment's own number, not from the number
    // referred to. References must point to lower numbers, so segment 256 still manages with one
    // byte, as 255 is the highest it can name.
    if (h.number <= 256) {
      out.push_back(static_cast<std::uint8_t>(r));
    } else if (h.number <= 65536) {
      AppendBigEndian16(out, static_cast<std::uint16_t>(r));
    } else {
      AppendBigEndian32(out, r);
    }
  }
  if (long_page) {
    AppendBigEndian32(out, h.page);
  } else {
    out.push_back(static_cast<std::uint8_t>(h.page));
  }
  // An explicit length overrides the real one, so a test can declare a length that differs from
  // the data.
  AppendBigEndian32(out, h.data_length.value_or(static_cast<std::uint32_t>(data.size())));
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> PageInformationData(const Jbig2PageOptions& o) {
  std::vector<std::uint8_t> out;
  AppendBigEndian32(out, o.width);
  AppendBigEndian32(out, o.height);
  AppendBigEndian32(out, 0);  // resolutions
  AppendBigEndian32(out, 0);
  // Bit 2 holds the default pixel, bits 3 and 4 the default operator, and bit 6 allows regions to
  // override it.
  out.push_back(static_cast<std::uint8_t>((o.default_pixel ? 4 : 0) | (o.default_operator & 3) << 3 |
                                          (o.operator_overridden ? 0x40 : 0)));
  AppendBigEndian16(out, static_cast<std::uint16_t>((o.striped ? 0x8000 : 0) | (o.max_stripe & 0x7FFF)));
  return out;
}

// Writes 17 bytes, which puts the flags byte of the region that follows at index 17;
// HalftoneRegionData relies on this. Negative positions go out in two's complement.
void AppendRegionInfo(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height, std::int32_t x,
                      std::int32_t y, std::uint8_t combination_operator) {
  AppendBigEndian32(out, width);
  AppendBigEndian32(out, height);
  AppendBigEndian32(out, static_cast<std::uint32_t>(x));
  AppendBigEndian32(out, static_cast<std::uint32_t>(y));
  out.push_back(combination_operator);
}

std::vector<std::uint8_t> GenericRegionData(const Jbig2Bitmap& bitmap, std::int32_t x, std::int32_t y,
                                            std::uint8_t combination_operator, const Jbig2GenericOptions& o) {
  std::vector<std::uint8_t> out;
  AppendRegionInfo(out, bitmap.width, bitmap.height, x, y, combination_operator);
  out.push_back(static_cast<std::uint8_t>(o.gb_template << 1 | (o.tpgdon ? 8 : 0)));
  const auto at = o.at.empty() ? NominalAt(o.gb_template) : o.at;
  for (const auto& [ax, ay] : at) {
    out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(ax)));
    out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(ay)));
  }
  const auto coded = EncodeGenericBitmap(bitmap, o);
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

std::vector<std::uint8_t> MmrGenericRegionData(std::uint32_t width, std::uint32_t height, std::int32_t x,
                                               std::int32_t y, std::uint8_t combination_operator,
                                               std::span<const std::uint8_t> mmr) {
  std::vector<std::uint8_t> out;
  AppendRegionInfo(out, width, height, x, y, combination_operator);
  // Only the MMR bit is set. Adaptive pixels have no meaning for MMR, so the coded bytes follow
  // directly.
  out.push_back(1);
  out.insert(out.end(), mmr.begin(), mmr.end());
  return out;
}

// Neither the reference nor its offset dx, dy is stored in the result, so a decoder has to obtain
// the same reference in the same position by other means.
std::vector<std::uint8_t> RefinementRegionData(const Jbig2Bitmap& bitmap, const Jbig2Bitmap& reference,
                                               std::int32_t x, std::int32_t y, std::uint8_t combination_operator,
                                               const Jbig2RefinementOptions& o) {
  std::vector<std::uint8_t> out;
  AppendRegionInfo(out, bitmap.width, bitmap.height, x, y, combination_operator);
  out.push_back(static_cast<std::uint8_t>(o.gr_template | (o.tpgron ? 2 : 0)));
  if (o.gr_template == 0) {
    for (std::int8_t v : o.at) out.push_back(static_cast<std::uint8_t>(v));
  }
  const auto coded = EncodeRefinementBitmap(bitmap, reference, o);
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

// Codes the patterns side by side as one wide bitmap. At least one pattern is required, and the
// first sets the size for all; it must fit in one byte each way. Smaller patterns are padded with
// 0 by Pixel.
std::vector<std::uint8_t> PatternDictionaryData(const std::vector<Jbig2Bitmap>& patterns, std::uint8_t hd_template,
                                                bool mmr) {
  const std::uint32_t pw = patterns[0].width, ph = patterns[0].height;
  const auto n = static_cast<std::uint32_t>(patterns.size());
  Jbig2Bitmap collective;
  collective.width = pw * n;
  collective.height = ph;
  collective.pixels.assign(std::size_t{collective.width} * ph, 0);
  for (std::uint32_t g = 0; g < n; ++g) {
    for (std::uint32_t y = 0; y < ph; ++y) {
      for (std::uint32_t x = 0; x < pw; ++x) {
        collective.pixels[std::size_t{y} * collective.width + g * pw + x] =
            static_cast<std::uint8_t>(Pixel(patterns[g], x, y));
      }
    }
  }
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(hd_template << 1 | (mmr ? 1 : 0)));
  out.push_back(static_cast<std::uint8_t>(pw));
  out.push_back(static_cast<std::uint8_t>(ph));
  // The field holds the highest pattern index, not the count: three patterns store 2.
  AppendBigEndian32(out, n - 1);
  if (mmr) {
    const auto coded = EncodeMmrWithTiffLibrary(collective);
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
  }
  Jbig2GenericOptions options;
  options.gb_template = hd_template;
  // The first adaptive pixel looks one pattern width to the left, at the same spot in the previous
  // pattern. With width 4, column 9 (pattern 2, column 1) looks at column 5 (pattern 1, column 1).
  options.at = {{-static_cast<int>(pw), 0}};
  if (hd_template == 0) options.at.insert(options.at.end(), {{-3, -1}, {2, -2}, {-2, -2}});
  const auto coded = EncodeGenericBitmap(collective, options);
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

// Codes a grid of pattern indices as bit planes. The grey values are row by row over the grid, and
// there must be no more of them than grid cells.
std::vector<std::uint8_t> HalftoneRegionData(const Jbig2HalftoneOptions& o, const std::vector<std::uint32_t>& grey,
                                             std::uint32_t pattern_count, std::uint32_t pattern_width,
                                             std::uint32_t pattern_height) {
  std::vector<std::uint8_t> out;
  AppendRegionInfo(out, o.region_width, o.region_height, o.x, o.y, o.region_operator);
  out.push_back(static_cast<std::uint8_t>(o.h_template << 1 | (o.enable_skip ? 8 : 0) | (o.h_combop & 7) << 4 |
                                          (o.default_pixel ? 0x80 : 0)));
  AppendBigEndian32(out, o.grid_width);
  AppendBigEndian32(out, o.grid_height);
  AppendBigEndian32(out, static_cast<std::uint32_t>(o.grid_x));
  AppendBigEndian32(out, static_cast<std::uint32_t>(o.grid_y));
  AppendBigEndian16(out, o.vector_x);
  AppendBigEndian16(out, o.vector_y);
  // The number of bits needed for the largest index, but at least one: 5 patterns need 3 planes,
  // while 1 or 2 patterns need 1.
  std::uint32_t planes = 1;
  while ((1u << planes) < pattern_count) ++planes;
  Jbig2Bitmap skip;
  skip.width = o.grid_width;
  skip.height = o.grid_height;
  // Built even when skipping is off, since it also gives each plane its size and is consulted for
  // each grey value; all zeros then means that nothing is skipped.
  skip.pixels.assign(std::size_t{o.grid_width} * o.grid_height, 0);
  if (o.enable_skip) {
    for (std::uint32_t mg = 0; mg < o.grid_height; ++mg) {
      for (std::uint32_t ng = 0; ng < o.grid_width; ++ng) {
        // Grid positions have eight fractional bits, removed by the shift. With the origin at 0,
        // vector_x = 0x400 and vector_y = 0, row 1, column 2 lands at x = 8, y = 4. A cell is
        // skipped when its pattern would lie wholly outside the region.
        const std::int64_t x = (std::int64_t{o.grid_x} + std::int64_t{mg} * o.vector_y + std::int64_t{ng} * o.vector_x) >> 8;
        const std::int64_t y = (std::int64_t{o.grid_y} + std::int64_t{mg} * o.vector_x - std::int64_t{ng} * o.vector_y) >> 8;
        const bool inside = x < o.region_width && y < o.region_height && x + pattern_width > 0 &&
                            y + pattern_height > 0;
        skip.pixels[std::size_t{mg} * o.grid_width + ng] = inside ? 0 : 1;
      }
    }
  }
  // Index 17 is the flags byte, right after the region information; bit 0 marks MMR.
  out[17] |= o.mmr ? 1 : 0;
  MqEncoder encoder;
  std::vector<MqContext> contexts(65536);
  Jbig2GenericOptions options;
  // The adaptive positions stay empty so that NominalAt supplies them; this header has no field to
  // carry others.
  options.gb_template = o.h_template;
  options.skip = o.enable_skip ? &skip : nullptr;
  for (int j = static_cast<int>(planes) - 1; j >= 0; --j) {
    // Gray coding: each plane below the top holds its bit xor the next one.
    Jbig2Bitmap plane = skip;
    for (std::size_t i = 0; i < grey.size(); ++i) {
      const std::uint32_t v = skip.pixels[i] ? 0 : grey[i];
      std::uint32_t bit = (v >> j) & 1;
      // With three planes the value 5 (101) is stored as 1, 1, 1. A decoder recovers it from the
      // top down: 1, then 1 xor 1 = 0, then 1 xor 0 = 1, which is why the top plane goes first.
      if (j + 1 < static_cast<int>(planes)) bit ^= (v >> (j + 1)) & 1;
      plane.pixels[i] = static_cast<std::uint8_t>(bit);
    }
    if (o.mmr) {
      const auto coded = EncodeMmrWithTiffLibrary(plane);
      out.insert(out.end(), coded.begin(), coded.end());
    } else {
      // The arithmetic planes share one encoder and one context table, so statistics carry over
      // and the stream is finished once after the loop. MMR planes are coded separately and placed
      // one after another.
      EncodeGenericBitmapInto(encoder, contexts, plane, options);
    }
  }
  if (!o.mmr) {
    const auto coded = encoder.Finish();
    out.insert(out.end(), coded.begin(), coded.end());
  }
  return out;
}

// Writes the bitmap to a temporary Group 4 TIFF and reads the compressed strip back without
// decoding it. An empty result stands for failure, such as a missing library or a failed write.
std::vector<std::uint8_t> EncodeMmrWithTiffLibrary(const Jbig2Bitmap& bitmap) {
  // The TIFF library is loaded at run time so that neither the tests nor the
  // benchmarks link it; its Group 4 encoder is an outside MMR writer.
  void* library = dlopen("libtiff.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {};
  using Open = void* (*)(const char*, const char*);
  using SetField = int (*)(void*, std::uint32_t, ...);
  using WriteScanline = int (*)(void*, void*, std::uint32_t, std::uint16_t);
  using Close = void (*)(void*);
  using RawStripSize = std::int64_t (*)(void*, std::uint32_t);
  using ReadRawStrip = std::int64_t (*)(void*, std::uint32_t, void*, std::int64_t);
  auto open = reinterpret_cast<Open>(dlsym(library, "TIFFOpen"));
  auto set = reinterpret_cast<SetField>(dlsym(library, "TIFFSetField"));
  auto write = reinterpret_cast<WriteScanline>(dlsym(library, "TIFFWriteScanline"));
  // This name hides the POSIX function, which is why the descriptor below is closed with ::close.
  auto close = reinterpret_cast<Close>(dlsym(library, "TIFFClose"));
  auto raw_size = reinterpret_cast<RawStripSize>(dlsym(library, "TIFFRawStripSize"));
  auto read_raw = reinterpret_cast<ReadRawStrip>(dlsym(library, "TIFFReadRawStrip"));
  std::vector<std::uint8_t> result;
  // mkstemp replaces the X characters in place, so this has to be a writable array; the later
  // opens and the removal use the resulting name.
  char path[] = "/tmp/nxpdf-mmr-XXXXXX";
  const int fd = mkstemp(path);
  if (open && set && write && close && raw_size && read_raw && fd >= 0) {
    ::close(fd);
    if (void* tif = open(path, "w")) {
      set(tif, 256u, bitmap.width);           // ImageWidth
      set(tif, 257u, bitmap.height);          // ImageLength
      set(tif, 258u, 1);                      // BitsPerSample
      set(tif, 277u, 1);                      // SamplesPerPixel
      set(tif, 259u, 4);                      // Compression: Group 4
      set(tif, 262u, 0);                      // Photometric: min-is-white, so 1 is black
      set(tif, 266u, 1);                      // FillOrder: most significant bit first
      set(tif, 278u, bitmap.height);          // RowsPerStrip: one strip
      std::vector<std::uint8_t> row((bitmap.width + 7) / 8);
      bool ok = true;
      for (std::uint32_t y = 0; y < bitmap.height && ok; ++y) {
        // The pixels are merged in with OR, so bits of the previous row must be cleared first.
        // Column 10 sets 0x20 in byte 1.
        std::fill(row.begin(), row.end(), 0);
        for (std::uint32_t x = 0; x < bitmap.width; ++x) {
          if (Pixel(bitmap, x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        ok = write(tif, row.data(), y, 0) == 1;
      }
      // Closing flushes the strip and the directory to the file, so it must come before the file
      // is opened for reading.
      close(tif);
      if (ok) {
        if (void* in = open(path, "r")) {
          const std::int64_t size = raw_size(in, 0);
          if (size > 0) {
            result.resize(static_cast<std::size_t>(size));
            const std::int64_t got = read_raw(in, 0, result.data(), size);
            // Trims the buffer to the bytes actually read; a failed read reports a negative count
            // and leaves the result empty.
            result.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
          }
          close(in);
        }
      }
    }
    std::remove(path);
  }
  dlclose(library);
  return result;
}

}  // namespace nxpdf::test
