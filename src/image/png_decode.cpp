// The engine's strict PNG reader.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "image/encoded_image.h"
#include "image/raster_fallback.h"

namespace nxpdf::pdf {
namespace {

// Turns a whole PNG file into 8-bit RGBA pixels under a byte limit. DecodePng first walks the
// chunks up to IEND, checking CRCs, order and sizes, and only notes where the palette,
// transparency and IDAT bytes lie in the caller's buffer. InflateExactly then inflates the IDAT
// pieces as one stream, and each row is unfiltered in place and expanded to RGBA. Rows must go
// from top to bottom, because a row is unfiltered against the finished row above it. Valid PNG
// features outside the supported subset, such as 16-bit samples and interlacing, are refused.
constexpr std::uint64_t kMaxU32 = 0xFFFFFFFFull;

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

core::ErrorResult Fail(core::ErrorCode code, const char* message) { return core::MakeErrorResult(code, message); }

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  std::uint8_t color_type = 0;
  // Samples stored per pixel, so a palette image has 1 here, although it expands to colour.
  std::uint32_t channels = 0;
};

// Samples are packed from the high bits down. At depth 2, index 5 starts at bit 10: byte 1, shift
// 8 - 2 - 2 = 4, mask 3. Works for depths 1, 2, 4 and 8, where no sample crosses a byte.
unsigned SampleAt(const std::uint8_t* row, std::uint64_t index, unsigned depth) {
  if (depth == 8) return row[index];
  const std::uint64_t bit = index * depth;
  const unsigned shift = 8u - depth - static_cast<unsigned>(bit & 7);
  return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
}

// Inflates the zlib stream split over `parts` into `out`, which it must fill
// exactly; data after the end of the stream is ignored.
bool InflateExactly(const std::vector<std::span<const std::uint8_t>>& parts, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = Z_OK;
  for (std::size_t i = 0; i < parts.size() && rc == Z_OK; ++i) {
    // Chunk payloads and the whole output are below 4 GiB (checked by the caller).
    z.next_in = const_cast<Bytef*>(parts[i].data());
    // An empty IDAT leaves this at 0 and skips the loop below; calling inflate with no input would
    // return Z_BUF_ERROR and fail the image.
    z.avail_in = static_cast<uInt>(parts[i].size());
    while (rc == Z_OK && z.avail_in != 0) rc = inflate(&z, Z_NO_FLUSH);
  }
  // Both tests are needed: a short stream ends with output space left, and one that is too long
  // fills the output without reaching Z_STREAM_END.
  const bool complete = rc == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  return complete;
}

}  // namespace

core::Result<RgbaBitmap> DecodePng(std::span<const std::uint8_t> file, std::uint64_t limit) {
  if (file.size() < 8 || std::memcmp(file.data(), kPngSignature, 8) != 0) {
    return Fail(core::MalformedPdf, "PNG signature is invalid");
  }
  PngHeader header;
  bool have_header = false;
  bool have_iend = false;
  std::span<const std::uint8_t> palette;
  std::span<const std::uint8_t> transparency;
  bool have_palette = false;
  bool have_transparency = false;
  bool have_idat = false;
  // The IDAT payloads stay where they are in the file; they are inflated
  // as one stream once the chunk sequence has been checked.
  std::vector<std::span<const std::uint8_t>> idat_parts;
  std::uint64_t compressed_size = 0;

  std::uint64_t offset = 8;
  while (!have_iend) {
    if (offset >= file.size()) return Fail(core::MalformedPdf, "PNG chunk sequence is incomplete");
    const std::uint64_t left = file.size() - offset;
    // The smallest chunk is 12 bytes: length, type and CRC of four bytes each. This test also
    // keeps `left - 12` below from wrapping.
    if (left < 12) return Fail(core::MalformedPdf, "PNG chunk is truncated");
    const std::uint8_t* p = file.data() + offset;
    const std::uint64_t length = ReadBigEndian32(p);
    if (length > left - 12) return Fail(core::MalformedPdf, "PNG chunk length exceeds the input");
    if (length > 4294967291ull) {
      return Fail(core::LimitExceeded, "PNG chunk exceeds the checksum implementation limit");
    }
    const std::uint8_t* type = p + 4;
    const std::uint8_t* data = p + 8;
    // The CRC covers the type and the data but not the length field.
    const uLong crc = crc32(crc32(0, type, 4), data, static_cast<uInt>(length));
    if (ReadBigEndian32(data + length) != static_cast<std::uint32_t>(crc)) {
      return Fail(core::MalformedPdf, "PNG chunk CRC is invalid");
    }
    const std::span<const std::uint8_t> body(data, length);
    if (std::memcmp(type, "IHDR", 4) == 0) {
      // IHDR must be the first chunk, so it can only start right after the 8 signature bytes.
      if (offset != 8 || have_header || length != 13) return Fail(core::MalformedPdf, "PNG IHDR chunk is invalid");
      have_header = true;
      header.width = ReadBigEndian32(data);
      header.height = ReadBigEndian32(data + 4);
      header.depth = data[8];
      header.color_type = data[9];
      // Only grey and palette images may use depths under 8.
      const bool low_depth_ok = header.color_type == 0 || header.color_type == 3;
      const bool depth_ok = header.depth == 8 ||
                            (low_depth_ok && (header.depth == 1 || header.depth == 2 || header.depth == 4));
      switch (header.color_type) {
        case 0: header.channels = 1; break;
        case 2: header.channels = 3; break;
        case 3: header.channels = 1; break;
        case 4: header.channels = 2; break;
        case 6: header.channels = 4; break;
        default: header.channels = 0; break;
      }
      // The last three bytes are the compression, filter and interlace methods; zero for interlace
      // means the rows are stored once, in order.
      if (header.width == 0 || header.height == 0 || header.channels == 0 || !depth_ok || data[10] != 0 ||
          data[11] != 0 || data[12] != 0) {
        return Fail(core::Unsupported, "PNG sample depth or color type is unsupported");
      }
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      // A palette may not have more entries than the depth can index: at depth 4, at most 16.
      // Shorter palettes pass, so each pixel's index is checked later.
      if (!have_header || have_idat || have_palette || length == 0 || length % 3 != 0 || length > 768 ||
          (header.color_type == 3 && length / 3 > (1u << header.depth))) {
        return Fail(core::MalformedPdf, "PNG palette is invalid");
      }
      have_palette = true;
      palette = body;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      // Transparency is taken for palette images only, as one alpha byte per entry. It may cover
      // fewer entries than the palette has.
      if (!have_header || header.color_type != 3 || !have_palette || have_idat || have_transparency ||
          length == 0 || length > palette.size() / 3) {
        return Fail(core::Unsupported, "PNG transparency is unsupported or invalid");
      }
      have_transparency = true;
      transparency = body;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // Malformed ordering is a damaged file, not a limit.
      if (!have_header) return Fail(core::MalformedPdf, "PNG IDAT chunk appears before IHDR");
      if (header.color_type == 3 && !have_palette) {
        return Fail(core::MalformedPdf, "PNG palette image has no palette before its IDAT data");
      }
      // The first test keeps `limit - length` from wrapping in the second.
      if (length > limit || compressed_size > limit - length) {
        return Fail(core::LimitExceeded, "PNG compressed raster exceeds the configured limit");
      }
      compressed_size += length;
      idat_parts.push_back(body);
      have_idat = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      if (!have_header || length != 0) return Fail(core::MalformedPdf, "PNG IEND chunk is invalid");
      // IEND has to be the last 12 bytes of the file, so trailing data is refused.
      if (!have_idat || offset + 12 != file.size()) {
        return Fail(core::MalformedPdf, "PNG chunk sequence is incomplete");
      }
      have_iend = true;
    } else if (type[0] >= 'A' && type[0] <= 'Z') {
      return Fail(core::Unsupported, "PNG contains an unsupported critical chunk");
    }
    offset += 12 + length;
  }

  const std::uint64_t width = header.width;
  const std::uint64_t height = header.height;
  const std::uint64_t bits_per_pixel = std::uint64_t{header.depth} * header.channels;
  // Byte distance to the left neighbour used by the filters: 3 for 8-bit RGB, and 1 for pixels of
  // a byte or less.
  const std::uint64_t unit = bits_per_pixel >= 16 ? bits_per_pixel / 8 : 1;
  // Rows are padded to whole bytes: 10 pixels at depth 1 take (10 + 7) / 8 = 2.
  const std::uint64_t row_bytes = (width * bits_per_pixel + 7) / 8;
  const std::uint64_t pixels = width * height;
  // The `+ 1` is the filter byte before each row. The division by `row_bytes + 1` comes before the
  // products so they cannot wrap, and the kMaxU32 tests make the uInt casts in InflateExactly
  // lossless.
  if (pixels > limit / 4 || height > limit / (row_bytes + 1) || height * (row_bytes + 1) > limit ||
      height * (row_bytes + 1) > kMaxU32 || 4 * pixels > limit || compressed_size > kMaxU32) {
    return Fail(core::LimitExceeded, "Decoded PNG raster exceeds the configured limit");
  }
  const std::uint64_t inflated_size = height * (row_bytes + 1);
  std::vector<std::uint8_t> inflated(inflated_size);
  if (!InflateExactly(idat_parts, inflated)) return Fail(core::MalformedPdf, "PNG IDAT data is invalid or truncated");

  RgbaBitmap bitmap;
  bitmap.width = header.width;
  bitmap.height = header.height;
  bitmap.pixels.resize(pixels * 4);
  const std::uint64_t palette_entries = palette.size() / 3;
  const unsigned depth = header.depth;
  const unsigned max_value = (1u << depth) - 1;
  std::uint8_t* out = bitmap.pixels.data();
  for (std::uint64_t y = 0; y < height; ++y) {
    std::uint8_t* slot = inflated.data() + y * (row_bytes + 1);
    const unsigned filter = slot[0];
    if (filter > 4) return Fail(core::MalformedPdf, "PNG scanline filter is invalid");
    std::uint8_t* row = slot + 1;
    // One full slot back, which steps over this row's filter byte and lands on the first data byte
    // of the row above.
    const std::uint8_t* prev = y == 0 ? nullptr : row - (row_bytes + 1);
    UnfilterPngRow(filter, row, row, prev, row_bytes, unit);
    switch (header.color_type) {
      case 3:
        for (std::uint64_t x = 0; x < width; ++x, out += 4) {
          const unsigned index = SampleAt(row, x, depth);
          if (index >= palette_entries) {
            return Fail(core::MalformedPdf, "PNG pixel references a missing palette entry");
          }
          std::memcpy(out, palette.data() + index * 3, 3);
          // Entries beyond the end of tRNS are opaque.
          out[3] = index < transparency.size() ? transparency[index] : 255;
        }
        break;
      case 0:
        for (std::uint64_t x = 0; x < width; ++x, out += 4) {
          // Spreads the sample over 0 to 255: at depth 2, the value 2 becomes 2 * 255 / 3 = 170.
          // The division is exact, since 1, 3, 15 and 255 all divide 255.
          const auto g = static_cast<std::uint8_t>(SampleAt(row, x, depth) * 255 / max_value);
          out[0] = out[1] = out[2] = g;
          out[3] = 255;
        }
        break;
      case 4:
        for (std::uint64_t x = 0; x < width; ++x, out += 4) {
          out[0] = out[1] = out[2] = row[x * 2];
          out[3] = row[x * 2 + 1];
        }
        break;
      case 2:
        for (std::uint64_t x = 0; x < width; ++x, out += 4) {
          std::memcpy(out, row + x * 3, 3);
          out[3] = 255;
        }
        break;
      default:  // 6
        // Rows of this type are already laid out as RGBA, so they are copied whole.
        std::memcpy(out, row, width * 4);
        out += width * 4;
        break;
    }
  }
  return core::MakeValueResult(std::move(bitmap));
}

}  // namespace nxpdf::pdf
