/*
 * Storage and bit-level helpers shared by the region decoders. A bitmap is allocated clear after
 * its size passes the limit, then painted with others through one clipped row loop, and at the end
 * turned into 8-bit grey. The two read functions keep all their state in the caller's reader: bits
 * and whole bytes advance the same bit position, so they can be mixed as long as a byte read
 * starts on a byte boundary.
 */
#include "image/jbig2_bitmap.h"

#include <algorithm>

namespace nxpdf::pdf {

// The product is taken in 64 bits, where two 32-bit factors cannot overflow, and is checked before
// any memory is requested.
core::Result<Jbig2Bitmap> CreateJbig2Bitmap(std::uint32_t width, std::uint32_t height, std::uint64_t limit) {
  if (width == 0 || height == 0) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 bitmap dimensions must be non-zero");
  }
  const std::uint64_t count = std::uint64_t{width} * height;
  if (count > limit) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 bitmap exceeds the configured allocation limit");
  }
  Jbig2Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.assign(static_cast<std::size_t>(count), 0);
  return core::MakeValueResult(std::move(bitmap));
}

// Stores the byte as given over the whole pixel vector; the dimensions stay, and a moved-from
// bitmap has nothing to fill.
void FillJbig2Bitmap(Jbig2Bitmap& bitmap, std::uint8_t value) {
  std::fill(bitmap.pixels.begin(), bitmap.pixels.end(), value);
}

namespace {

template <typename Op>
void CombineRows(Jbig2Bitmap& destination, const Jbig2Bitmap& source, std::int64_t x, std::int64_t y, Op op) {
  // Clip once, then run whole row spans: every destination pixel is touched
  // at most once, so the visiting order is free.
  const std::int64_t x0 = std::max<std::int64_t>(0, x);
  const std::int64_t y0 = std::max<std::int64_t>(0, y);
  const std::int64_t x1 = std::min<std::int64_t>(destination.width, x + std::int64_t{source.width});
  const std::int64_t y1 = std::min<std::int64_t>(destination.height, y + std::int64_t{source.height});
  // Without this return a source lying wholly outside would give a negative width, which the cast
  // below turns into a huge span.
  if (x0 >= x1 || y0 >= y1) return;
  const auto span = static_cast<std::size_t>(x1 - x0);
  for (std::int64_t row = y0; row < y1; ++row) {
    // Example: x = -3, source width 10, destination width 8 gives x0 = 0 and x1 = 7, so seven
    // pixels are written from column 0 while reading starts at source column 3.
    std::uint8_t* out = destination.pixels.data() + static_cast<std::size_t>(row) * destination.width +
                        static_cast<std::size_t>(x0);
    const std::uint8_t* in = source.pixels.data() + static_cast<std::size_t>(row - y) * source.width +
                             static_cast<std::size_t>(x0 - x);
    // Both operands are reduced to set or clear first, so the result is stored as 0 or 1 whatever
    // non-zero value was there.
    for (std::size_t i = 0; i < span; ++i) out[i] = op(out[i] != 0, in[i] != 0) ? 1 : 0;
  }
}

}  // namespace

core::Result<void> CombineJbig2Bitmap(Jbig2Bitmap& destination, const Jbig2Bitmap& source, std::int64_t x,
                                      std::int64_t y, std::uint8_t op) {
  switch (op) {
    case kJbig2Or:
      CombineRows(destination, source, x, y, [](bool d, bool s) { return d || s; });
      break;
    case kJbig2And:
      CombineRows(destination, source, x, y, [](bool d, bool s) { return d && s; });
      break;
    case kJbig2Xor:
      CombineRows(destination, source, x, y, [](bool d, bool s) { return d != s; });
      break;
    case kJbig2Xnor:
      CombineRows(destination, source, x, y, [](bool d, bool s) { return d == s; });
      break;
    case kJbig2Replace:
      CombineRows(destination, source, x, y, [](bool, bool s) { return s; });
      break;
    default:
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 bitmap uses an invalid combination operator");
  }
  return core::MakeValueResult();
}

// With `polarity` false a set pixel gives 0 and a clear one 255; true swaps them. The output takes
// one byte per pixel, so the limit applies to the pixel count.
core::Result<std::vector<std::uint8_t>> MakeJbig2GraySamples(const Jbig2Bitmap& bitmap, bool polarity,
                                                             std::uint64_t limit) {
  if (std::uint64_t{bitmap.width} * bitmap.height > limit) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 grayscale bitmap exceeds the configured allocation limit");
  }
  std::vector<std::uint8_t> samples(bitmap.pixels.size());
  std::transform(bitmap.pixels.begin(), bitmap.pixels.end(), samples.begin(),
                 [polarity](std::uint8_t p) -> std::uint8_t { return (p != 0) == polarity ? 255 : 0; });
  return core::MakeValueResult(std::move(samples));
}

core::Result<std::uint32_t> ReadJbig2Bits(Jbig2BitReader& reader, std::uint32_t count) {
  if (count > 32) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 bit reader cannot read more than 32 bits");
  }
  if (count == 0) return core::MakeValueResult(std::uint32_t{0});
  // Checking the last wanted bit covers them all: position 6 with count 4 needs bits 6 to 9, hence
  // byte 1. The first comparison catches a position so large that the sum wraps.
  const std::uint64_t last = reader.position + (count - 1);
  if (last < reader.position || last / 8 >= reader.data.size()) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 Huffman data is truncated");
  }
  std::uint32_t value = 0;
  for (std::uint64_t bit = reader.position; bit <= last; ++bit) {
    value = (value << 1) | ((reader.data[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1u);
  }
  reader.position = last + 1;
  return core::MakeValueResult(value);
}

// Returns a view into the reader's data, not a copy, so it lives only as long as those bytes do. A
// failed read does not move the position.
core::Result<std::span<const std::uint8_t>> ReadJbig2Bytes(Jbig2BitReader& reader, std::uint64_t count) {
  if (reader.position % 8 != 0) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 byte read is not aligned");
  }
  const std::uint64_t start = reader.position / 8;
  // The start is compared first so that the subtraction cannot wrap; a zero count exactly at the
  // end succeeds.
  if (start > reader.data.size() || reader.data.size() - start < count) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 byte data is truncated");
  }
  if (count > (UINT64_MAX - reader.position) / 8) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 byte-reader offset overflows");
  }
  reader.position += 8 * count;
  return core::MakeValueResult(reader.data.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

}  // namespace nxpdf::pdf
