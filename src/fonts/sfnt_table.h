// Writing SFNT programs: table records with their checksums, big-endian byte
// access and the rebuilding of a complete, checksummed program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

// One table of a program being written.
struct SfntTable {
  std::uint32_t tag = 0;  // the four tag characters, first one in the high byte
  std::vector<std::uint8_t> bytes;
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;  // set when the file is laid out
};

// A program's tables by four-character tag, each a copy of the table bytes.
using SfntTableMap = std::map<std::string, std::vector<std::uint8_t>>;

// Largest generated or rebuilt program (and cmap table).
inline constexpr std::size_t kMaxSfntProgramSize = 67108864;

// The OpenType checksum: the sum modulo 2^32 of the bytes read as big-endian
// 32-bit words, the last word padded with zero bytes.
std::uint32_t ComputeSfntChecksum(std::span<const std::uint8_t> bytes);

// Packs the first four characters of a tag (missing ones count as spaces).
std::uint32_t SfntTagValue(std::string_view tag);
std::string SfntTagText(std::uint32_t tag);

SfntTable MakeSfntTable(std::string_view tag, std::vector<std::uint8_t>&& bytes);
void SortSfntTablesByTag(std::vector<SfntTable>& tables);

void AppendBigEndian16(std::vector<std::uint8_t>& bytes, std::uint32_t value);
void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value);

// Unchecked big-endian access: the caller guarantees the bytes exist.
inline std::uint16_t ReadBigEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}
inline std::uint32_t ReadBigEndian24(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return (static_cast<std::uint32_t>(bytes[offset]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         bytes[offset + 2];
}
inline std::uint32_t ReadBigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return (static_cast<std::uint32_t>(bytes[offset]) << 24) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 8) | bytes[offset + 3];
}
inline std::int16_t ReadBigEndianS16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int16_t>(ReadBigEndian16(bytes, offset));
}
inline void WriteBigEndian16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value >> 8);
  bytes[offset + 1] = static_cast<std::uint8_t>(value);
}
inline void WriteBigEndian32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value >> 24);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 16);
  bytes[offset + 2] = static_cast<std::uint8_t>(value >> 8);
  bytes[offset + 3] = static_cast<std::uint8_t>(value);
}

// Byte offset of glyph `index` in glyf from a loca table; short entries hold
// half the offset. Unchecked like the readers above.
inline std::uint32_t ReadSfntGlyphLocation(std::span<const std::uint8_t> loca, bool long_format, std::size_t index) {
  return long_format ? ReadBigEndian32(loca, 4 * index) : 2u * ReadBigEndian16(loca, 2 * index);
}

// The first `count` loca offsets in bytes, or nothing when the table is too
// short.
std::optional<std::vector<std::uint32_t>> ReadSfntGlyphLocations(std::span<const std::uint8_t> loca, bool long_format,
                                                                 std::size_t count);

// Where a glyph's advance and left side bearing stand in an hmtx or vmtx
// table of `long_metrics` (numberOf*Metrics) full records: glyphs past them
// repeat the last advance and keep only a bearing.
inline std::size_t SfntAdvanceOffset(std::size_t long_metrics, std::size_t glyph) {
  return 4 * std::min(glyph, long_metrics - 1);
}
inline std::size_t SfntSideBearingOffset(std::size_t long_metrics, std::size_t glyph) {
  return glyph < long_metrics ? 4 * glyph + 2 : 4 * long_metrics + 2 * (glyph - long_metrics);
}

// Lays the tables out in ascending tag order, 4-byte aligned, with the
// directory fields and head checkSumAdjustment computed. Only the first four
// bytes of `program` are read (the sfnt version). The head table's
// checkSumAdjustment must be 0 in the given bytes.
core::Result<std::vector<std::uint8_t>> RebuildSfnt(std::span<const std::uint8_t> program,
                                                    std::vector<SfntTable>&& tables);

// RebuildSfnt over every table of a map (the map is consumed).
core::Result<std::vector<std::uint8_t>> RebuildSfntFromMap(std::span<const std::uint8_t> program,
                                                           SfntTableMap&& tables);

// Rebuilds a TrueType program (version 0x00010000) from a table map.
core::Result<std::vector<std::uint8_t>> AssembleTrueTypeProgram(SfntTableMap&& tables);

}  // namespace nxpdf::fonts
