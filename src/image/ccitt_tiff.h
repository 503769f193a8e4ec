// CCITT pictures carried to Word unchanged inside a minimal one-strip
// bilevel little-endian TIFF, and the reader of exactly that profile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/rgba_bitmap.h"

namespace nxpdf::pdf {

// The 146-byte header and IFD followed by the data, at most `limit` bytes.
// `black_is_1` has its PDF meaning; the picture looks in any TIFF reader as
// the PDF image looks with its default Decode array.
core::Result<std::vector<std::uint8_t>> WrapCcittAsTiff(std::uint32_t width, std::uint32_t height, bool group4,
                                                        bool two_dimensional, bool encoded_byte_align,
                                                        bool black_is_1, std::span<const std::uint8_t> data,
                                                        std::uint64_t limit);

// Reads a TIFF of the profile above and decodes its strip to RGBA.
core::Result<RgbaBitmap> ReadCcittTiff(std::span<const std::uint8_t> file, std::uint64_t limit);

void AppendLittleEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value);
void AppendTiffEntry(std::vector<std::uint8_t>& bytes, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     std::uint32_t value);

struct TiffEntry {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;  // SHORT values are the low 16 bits
};

// The first entry with `tag` that has count 1 and type SHORT or LONG. The
// caller has checked that the entries lie inside the file.
std::optional<TiffEntry> FindTiffEntry(std::span<const std::uint8_t> file, std::uint32_t ifd_offset,
                                       std::uint16_t entry_count, std::uint16_t tag);

}  // namespace nxpdf::pdf
