// CCITT TIFF wrapping and reading.
#include "image/ccitt_tiff.h"

#include <limits>

#include "image/ccitt.h"

namespace nxpdf::pdf {
namespace {

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
// 8 bytes of file header, 2 of entry count, 11 entries of 12 bytes and 4 for the next IFD offset:
// 8 + 2 + 132 + 4 = 146. Adding or removing an entry in WrapCcittAsTiff changes this number, and
// with it the strip offset written to the file.
constexpr std::uint32_t kHeaderBytes = 146;

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift; shifting a promoted int by 24 would run into
// the sign bit for bytes of 128 and above.
std::uint32_t Read32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

core::ErrorResult NotProfile() {
  return core::MakeErrorResult(core::Unsupported, "TIFF is not a bounded one-strip bilevel CCITT image");
}

}  // namespace

void AppendLittleEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Writes the 12 bytes of one IFD entry. A SHORT value goes through the same 32-bit write:
// little-endian order puts its two bytes first in the value field, where TIFF expects them,
// followed by two zero bytes.
void AppendTiffEntry(std::vector<std::uint8_t>& bytes, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(tag));
  bytes.push_back(static_cast<std::uint8_t>(tag >> 8));
  bytes.push_back(static_cast<std::uint8_t>(type));
  bytes.push_back(static_cast<std::uint8_t>(type >> 8));
  AppendLittleEndian32(bytes, count);
  AppendLittleEndian32(bytes, value);
}

core::Result<std::vector<std::uint8_t>> WrapCcittAsTiff(std::uint32_t width, std::uint32_t height, bool group4,
                                                        bool two_dimensional, bool encoded_byte_align,
                                                        bool black_is_1, std::span<const std::uint8_t> data,
                                                        std::uint64_t limit) {
  if (width == 0 || height == 0 || data.empty()) {
    return core::MakeErrorResult(core::InvalidArgument, "CCITT TIFF dimensions and compressed data must be non-empty");
  }
  // The strip length is stored in a 32-bit field, so larger data is refused. That test comes first
  // and also keeps the sum with the header size from wrapping.
  if (data.size() > 0xFFFFFFFFull || limit < data.size() + kHeaderBytes) {
    return core::MakeErrorResult(core::LimitExceeded, "CCITT TIFF output exceeds the configured limit");
  }
  std::vector<std::uint8_t> out;
  out.reserve(data.size() + kHeaderBytes);
  // The byte order mark II and the number 42 open the file, and the offset 8 places the IFD
  // directly after this 8-byte header.
  out.insert(out.end(), {'I', 'I', 42, 0});
  AppendLittleEndian32(out, 8);
  // The entry count as two little-endian bytes. It must match the entries appended below: ten
  // common ones and one options entry that depends on the group.
  out.insert(out.end(), {11, 0});
  const auto n = static_cast<std::uint32_t>(data.size());
  // TIFF wants entries in ascending tag order, so a new one has to go in at its sorted place.
  AppendTiffEntry(out, 256, kLong, 1, width);
  AppendTiffEntry(out, 257, kLong, 1, height);
  AppendTiffEntry(out, 258, kShort, 1, 1);
  AppendTiffEntry(out, 259, kShort, 1, group4 ? 4 : 3);
  // TIFF readers fill black runs with 1 bits. WhiteIsZero (0) therefore
  // shows black runs black, as a PDF without BlackIs1 does; with BlackIs1
  // the PDF shows them white, which is BlackIsZero (1).
  AppendTiffEntry(out, 262, kShort, 1, black_is_1 ? 1 : 0);
  AppendTiffEntry(out, 266, kShort, 1, 1);
  // The strip starts right behind the IFD, which holds only while exactly kHeaderBytes bytes
  // precede the data.
  AppendTiffEntry(out, 273, kLong, 1, kHeaderBytes);
  AppendTiffEntry(out, 277, kShort, 1, 1);
  // As many rows per strip as the picture has makes it a single strip, which ReadCcittTiff checks
  // for.
  AppendTiffEntry(out, 278, kLong, 1, height);
  AppendTiffEntry(out, 279, kLong, 1, n);
  if (group4) {
    AppendTiffEntry(out, 293, kLong, 1, 0);
  } else {
    // Bit 0 marks two-dimensional coding and bit 2 byte alignment, so a picture with both gets 1 |
    // 4 = 5. ReadCcittTiff takes the same two bits apart.
    AppendTiffEntry(out, 292, kLong, 1, (two_dimensional ? 1u : 0u) | (encoded_byte_align ? 4u : 0u));
  }
  // A next IFD offset of zero ends the chain: the file has one picture.
  AppendLittleEndian32(out, 0);
  out.insert(out.end(), data.begin(), data.end());
  return core::MakeValueResult(std::move(out));
}

std::optional<TiffEntry> FindTiffEntry(std::span<const std::uint8_t> file, std::uint32_t ifd_offset,
                                       std::uint16_t entry_count, std::uint16_t tag) {
  // The entries follow the two-byte entry count at the start of the IFD.
  const std::uint8_t* entries = file.data() + ifd_offset + 2;
  for (std::uint32_t i = 0; i < entry_count; ++i) {
    const std::uint8_t* e = entries + i * 12;
    if (Read16(e) != tag) continue;
    TiffEntry entry{Read16(e + 2), Read32(e + 4), Read32(e + 8)};
    // The first entry with the tag decides. If its count or type does not fit, the search ends
    // with nothing and does not go on to a later duplicate.
    if (entry.count != 1 || (entry.type != kShort && entry.type != kLong)) return std::nullopt;
    // A SHORT fills only the first two bytes of the field, so whatever another writer left in the
    // other two is masked off.
    if (entry.type == kShort) entry.value &= 0xFFFF;
    return entry;
  }
  return std::nullopt;
}

core::Result<RgbaBitmap> ReadCcittTiff(std::span<const std::uint8_t> file, std::uint64_t limit) {
  // At least 8 bytes are needed for the mark, the number and the IFD offset. The later subtraction
  // of 2 from the file size relies on this too.
  if (file.size() <= 7 || file[0] != 'I' || file[1] != 'I' || Read16(file.data() + 2) != 42) {
    return core::MakeErrorResult(core::Unsupported, "TIFF is not the supported little-endian CCITT profile");
  }
  const std::uint64_t ifd = Read32(file.data() + 4);
  // Leaves room for the two-byte entry count that is read next.
  if (ifd > file.size() - 2) return core::MakeErrorResult(core::MalformedPdf, "TIFF IFD offset is out of bounds");
  const std::uint16_t count = Read16(file.data() + ifd);
  // All entries must lie inside the file, since FindTiffEntry reads them without bounds checks.
  // The subtraction cannot wrap because the offset was tested above.
  if (count < 1 || count > 64 || std::uint64_t{count} * 12 > file.size() - ifd - 2) {
    return core::MakeErrorResult(core::MalformedPdf, "TIFF IFD entries are out of bounds");
  }
  const auto ifd32 = static_cast<std::uint32_t>(ifd);
  auto find = [&](std::uint16_t tag) { return FindTiffEntry(file, ifd32, count, tag); };
  const auto width = find(256), height = find(257), bits = find(258), compression = find(259),
             photometric = find(262), fill_order = find(266), offsets = find(273), samples = find(277),
             rows_per_strip = find(278), byte_counts = find(279);
  // FillOrder, SamplesPerPixel and RowsPerStrip may be absent, as their TIFF defaults fit this
  // profile; the other tags are required. The strip offset is tested against the file size before
  // it is subtracted from it, so the order of the last two tests matters.
  if (!width || width->value == 0 || !height || height->value == 0 || !bits || bits->value != 1 || !compression ||
      (compression->value != 3 && compression->value != 4) || !photometric || photometric->value > 1 ||
      (fill_order && fill_order->value != 1) || (samples && samples->value != 1) ||
      (rows_per_strip && rows_per_strip->value != height->value) || !offsets || !byte_counts ||
      offsets->value > file.size() || byte_counts->value > file.size() - offsets->value) {
    return NotProfile();
  }
  const std::uint64_t pixels = std::uint64_t{width->value} * height->value;
  // Dividing the limit instead of multiplying the pixels avoids overflow, and proves that the RGBA
  // size of pixels * 4 computed below fits.
  if (pixels > limit / 4) {
    return core::MakeErrorResult(core::LimitExceeded, "Decoded TIFF raster exceeds the configured limit");
  }
  bool two_dimensional = false;
  bool byte_aligned = false;
  if (compression->value == 3) {
    if (const auto options = find(292)) {
      // Only bits 0 and 2 are understood; a value such as 2 or 7 has another bit set and is
      // refused.
      if ((options->value & ~5u) != 0) {
        return core::MakeErrorResult(core::Unsupported, "TIFF Group 3 options are unsupported");
      }
      two_dimensional = (options->value & 1u) != 0;
      byte_aligned = (options->value & 4u) != 0;
    }
  }
  const std::span<const std::uint8_t> strip = file.subspan(offsets->value, byte_counts->value);
  // The mirror of the writer: BlackIsZero stands for a PDF BlackIs1 picture.
  const bool black_is_1 = photometric->value == 1;
  const bool group4 = compression->value == 4;
  // A TIFF file does not record K, and writers put any number of 2-D rows
  // between 1-D ones (libtiff three at fine resolution; a PDF /K passed
  // through as it is): the count of 2-D rows is left unbounded.
  const std::int64_t k = group4 ? -1 : (two_dimensional ? std::numeric_limits<std::int64_t>::max() : 0);
  // Decode 0 1 gives coverage 255 for sample 0. The end-of-line argument is a first guess: markers
  // are expected with two-dimensional coding and not without it.
  auto coverage = ConvertCcittStencilMask(strip, width->value, height->value, k, two_dimensional, byte_aligned,
                                          black_is_1, 0.0, 1.0, limit);
  if (!coverage && !group4) {
    // Group 3 writers disagree on EOL markers: try once with the other
    // convention before giving up.
    coverage = ConvertCcittStencilMask(strip, width->value, height->value, k, !two_dimensional, byte_aligned,
                                       black_is_1, 0.0, 1.0, limit);
  }
  // After a second attempt, the error passed on is the one from that attempt.
  if (!coverage) return core::PropagateError<RgbaBitmap>(coverage);
  RgbaBitmap bitmap;
  bitmap.width = width->value;
  bitmap.height = height->value;
  bitmap.pixels.resize(pixels * 4);
  std::uint8_t* out = bitmap.pixels.data();
  // Coverage is turned back into grey: a black run under WhiteIsZero is sample 0, coverage 255 and
  // grey 255 - 255 = 0. The loop writes four bytes per coverage byte, so it relies on the plane
  // holding exactly width × height of them.
  for (std::uint8_t c : coverage.value()) {
    const auto v = static_cast<std::uint8_t>(255 - c);
    out[0] = out[1] = out[2] = v;
    out[3] = 255;
    out += 4;
  }
  return core::MakeValueResult(std::move(bitmap));
}

}  // namespace nxpdf::pdf
