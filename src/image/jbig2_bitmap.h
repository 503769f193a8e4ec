// The bilevel bitmap under all JBIG2 and CCITT decoding: one byte per pixel,
// no packing, no row padding; and the most-significant-bit-first reader that
// the Huffman and MMR decoders pull their bits through.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"

namespace nxpdf::pdf {

// A plain value, movable and copyable. Pixel (x, y) is byte y × width + x;
// 0 is a clear (white, background) pixel and any other value a set (black,
// foreground) one; the decoders only ever store 0 or 1. A moved-from bitmap
// has an empty pixel vector.
struct Jbig2Bitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  Jbig2Bitmap() = default;
  Jbig2Bitmap(const Jbig2Bitmap&) = default;
  Jbig2Bitmap& operator=(const Jbig2Bitmap&) = default;
  Jbig2Bitmap(Jbig2Bitmap&& other) noexcept
      : width(other.width), height(other.height), pixels(std::move(other.pixels)) {
    other.pixels.clear();
  }
  Jbig2Bitmap& operator=(Jbig2Bitmap&& other) noexcept {
    if (this != &other) {
      width = other.width;
      height = other.height;
      pixels = std::move(other.pixels);
      other.pixels.clear();
    }
    return *this;
  }
};

// The combination operators in their coded numbering.
enum Jbig2CombinationOperator : std::uint8_t {
  kJbig2Or = 0,
  kJbig2And = 1,
  kJbig2Xor = 2,
  kJbig2Xnor = 3,
  kJbig2Replace = 4,
};

// A bitmap of clear pixels; the only constructor that enforces the pixel
// limit (a count equal to the limit is accepted).
core::Result<Jbig2Bitmap> CreateJbig2Bitmap(std::uint32_t width, std::uint32_t height, std::uint64_t limit);

void FillJbig2Bitmap(Jbig2Bitmap& bitmap, std::uint8_t value);

// Every neighbourhood read goes through this rule: outside reads as clear.
inline bool GetJbig2Pixel(const Jbig2Bitmap& bitmap, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return false;
  return bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + static_cast<std::size_t>(x)] != 0;
}

// Writes outside the bitmap are dropped and reported by false.
inline bool SetJbig2Pixel(Jbig2Bitmap& bitmap, std::uint32_t x, std::uint32_t y, std::uint8_t value) {
  if (x >= bitmap.width || y >= bitmap.height) return false;
  bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = value;
  return true;
}

// Places `source` with its top-left corner at (x, y) of `destination`; parts
// outside are clipped. An unknown operator fails before any pixel changes.
core::Result<void> CombineJbig2Bitmap(Jbig2Bitmap& destination, const Jbig2Bitmap& source, std::int64_t x,
                                      std::int64_t y, std::uint8_t op);

// 255 where a pixel's set state equals `polarity`, 0 elsewhere.
core::Result<std::vector<std::uint8_t>> MakeJbig2GraySamples(const Jbig2Bitmap& bitmap, bool polarity,
                                                             std::uint64_t limit);

// A big-endian 32-bit field of segment data; the caller has checked that
// four bytes are there.
inline std::uint32_t ReadJbig2BigEndian32(std::span<const std::uint8_t> data, std::size_t offset) {
  return std::uint32_t{data[offset]} << 24 | std::uint32_t{data[offset + 1]} << 16 |
         std::uint32_t{data[offset + 2]} << 8 | data[offset + 3];
}

// Segment bytes that hold signed values (AT offsets), seen as such.
inline std::span<const std::int8_t> Jbig2SignedBytes(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const std::int8_t*>(bytes.data()), bytes.size()};
}

struct Jbig2BitReader {
  std::span<const std::uint8_t> data;
  std::uint64_t position = 0;  // in bits, from the first byte's top bit
};

// Up to 32 bits, first bit most significant; a failed read leaves the
// position where it was.
core::Result<std::uint32_t> ReadJbig2Bits(Jbig2BitReader& reader, std::uint32_t count);

// `count` whole bytes from a byte-aligned position.
core::Result<std::span<const std::uint8_t>> ReadJbig2Bytes(Jbig2BitReader& reader, std::uint64_t count);

}  // namespace nxpdf::pdf
