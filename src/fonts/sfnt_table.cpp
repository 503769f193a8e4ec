/*
 * Turns a set of font tables into one SFNT byte stream and supplies the tag, checksum and byte
 * helpers this needs. Tables are wrapped into records that carry their checksum, then sorted,
 * checked for duplicate tags, given aligned offsets and copied behind a directory. The head
 * adjustment is written last, because it depends on the finished bytes. Errors come back as
 * results, without a partial program.
 */
#include "fonts/sfnt_table.h"

#include <algorithm>

namespace nxpdf::fonts {

std::uint32_t ComputeSfntChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  // Rounds down to whole words; the tail is padded below. For 00 01 00 00 80 the first word gives
  // 0x00010000, the tail 0x80000000, and the sum is 0x80010000.
  const std::size_t whole = bytes.size() & ~static_cast<std::size_t>(3);
  for (std::size_t i = 0; i < whole; i += 4) sum += ReadBigEndian32(bytes, i);
  if (whole < bytes.size()) {
    std::uint32_t last = 0;
    for (std::size_t i = whole; i < whole + 4; ++i) {
      last = (last << 8) | (i < bytes.size() ? bytes[i] : 0u);
    }
    sum += last;
  }
  return sum;
}

std::optional<std::vector<std::uint32_t>> ReadSfntGlyphLocations(std::span<const std::uint8_t> loca, bool long_format,
                                                                 std::size_t count) {
  // Dividing the table size avoids the overflow that multiplying a huge count could cause: 10
  // bytes in short format hold 5 entries, so a count of 6 yields nothing. This check is what
  // permits the unchecked reads below.
  if (loca.size() / (long_format ? 4 : 2) < count) return std::nullopt;
  std::vector<std::uint32_t> offsets(count);
  for (std::size_t i = 0; i < count; ++i) offsets[i] = ReadSfntGlyphLocation(loca, long_format, i);
  return offsets;
}

std::uint32_t SfntTagValue(std::string_view tag) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // A three-letter "cvt" becomes 0x63767420, the same value as "cvt " with its trailing space;
    // characters past the fourth are ignored.
    value = (value << 8) | static_cast<std::uint8_t>(i < tag.size() ? tag[i] : ' ');
  }
  return value;
}

std::string SfntTagText(std::uint32_t tag) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(tag >> (24 - 8 * i));
  return text;
}

SfntTable MakeSfntTable(std::string_view tag, std::vector<std::uint8_t>&& bytes) {
  SfntTable table;
  table.tag = SfntTagValue(tag);
  // Must run before the move, which takes the bytes away. For head, the adjustment field has to be
  // zero by now, since this sum goes into the directory as it stands.
  table.checksum = ComputeSfntChecksum(bytes);
  table.bytes = std::move(bytes);
  return table;
}

void SortSfntTablesByTag(std::vector<SfntTable>& tables) {
  // Packing the tag high byte first makes unsigned comparison bytewise.
  std::sort(tables.begin(), tables.end(), [](const SfntTable& a, const SfntTable& b) { return a.tag < b.tag; });
}

void AppendBigEndian16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 24));
  bytes.push_back(static_cast<std::uint8_t>(value >> 16));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

core::Result<std::vector<std::uint8_t>> RebuildSfnt(std::span<const std::uint8_t> program,
                                                    std::vector<SfntTable>&& tables_in) {
  std::vector<SfntTable> tables = std::move(tables_in);
  SortSfntTablesByTag(tables);
  // Sorting has put equal tags side by side, so comparing neighbours is enough to find a
  // duplicate.
  for (std::size_t i = 1; i < tables.size(); ++i) {
    if (tables[i].tag == tables[i - 1].tag) {
      return core::MakeErrorResult(core::MalformedPdf, "Embedded font has duplicate SFNT table tags");
    }
  }
  if (tables.size() > 65535) {
    return core::MakeErrorResult(core::LimitExceeded, "Embedded font has too many SFNT tables");
  }
  const std::uint32_t n = static_cast<std::uint32_t>(tables.size());
  // Ends as the floor of log2(n): nine tables give selector 3, search range 128 and range shift
  // 16.
  std::uint32_t entry_selector = 0;
  while (n >= (2u << entry_selector)) ++entry_selector;
  const std::uint32_t search_range = 16u << entry_selector;
  const std::uint32_t range_shift = 16u * n - search_range;

  std::uint64_t position = 12 + 16ull * n;
  for (SfntTable& table : tables) {
    position = (position + 3) & ~static_cast<std::uint64_t>(3);
    // Offsets must fit the 32-bit directory fields. Testing position first keeps the subtraction
    // from wrapping.
    if (position > 0xFFFFFFFFull || table.bytes.size() > 0xFFFFFFFFull - position) {
      return core::MakeErrorResult(core::LimitExceeded, "Rebuilt SFNT font exceeds the format size limit");
    }
    table.offset = static_cast<std::uint32_t>(position);
    position += table.bytes.size();
  }
  const std::uint64_t total = (position + 3) & ~static_cast<std::uint64_t>(3);
  if (total > kMaxSfntProgramSize) {
    return core::MakeErrorResult(core::LimitExceeded, "Rebuilt SFNT font exceeds the resource limit");
  }

  std::uint32_t version = ReadBigEndian32(program, 0);
  const bool has_glyf = std::any_of(tables.begin(), tables.end(),
                                    [](const SfntTable& t) { return t.tag == SfntTagValue("glyf"); });
  if (version == SfntTagValue("true") && has_glyf) version = 0x00010000;

  // The zero fill also serves as the padding between tables and after the last one.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(total), 0);
  WriteBigEndian32(out, 0, version);
  WriteBigEndian16(out, 4, n);
  WriteBigEndian16(out, 6, search_range);
  WriteBigEndian16(out, 8, entry_selector);
  WriteBigEndian16(out, 10, range_shift);
  std::size_t record = 12;
  // Points into tables, so that vector must not change until the adjustment is written.
  const SfntTable* head = nullptr;
  for (const SfntTable& table : tables) {
    WriteBigEndian32(out, record, table.tag);
    WriteBigEndian32(out, record + 4, table.checksum);
    WriteBigEndian32(out, record + 8, table.offset);
    WriteBigEndian32(out, record + 12, static_cast<std::uint32_t>(table.bytes.size()));
    record += 16;
    std::copy(table.bytes.begin(), table.bytes.end(), out.begin() + table.offset);
    if (table.tag == SfntTagValue("head")) head = &table;
  }
  // A head table shorter than 12 bytes has no checkSumAdjustment field: writing
  // one would land in the next table, so such a program counts as headless.
  if (head == nullptr || head->bytes.size() < 12) {
    return core::MakeErrorResult(core::Internal, "Rebuilt SFNT font lost its head table");
  }
  // The sum covers the whole file while the field is still zero; afterwards the words of the file
  // add up to 0xB1B0AFBA. The head record keeps the checksum taken with a zero field.
  WriteBigEndian32(out, head->offset + 8, 0xB1B0AFBAu - ComputeSfntChecksum(out));
  return core::MakeValueResult(std::move(out));
}

core::Result<std::vector<std::uint8_t>> RebuildSfntFromMap(std::span<const std::uint8_t> program,
                                                           SfntTableMap&& table_map) {
  std::vector<SfntTable> tables;
  tables.reserve(table_map.size());
  // Moves the byte vectors out, so the map keeps its keys but its contents must not be relied on
  // again.
  for (auto& [tag, bytes] : table_map) tables.push_back(MakeSfntTable(tag, std::move(bytes)));
  return RebuildSfnt(program, std::move(tables));
}

core::Result<std::vector<std::uint8_t>> AssembleTrueTypeProgram(SfntTableMap&& table_map) {
  static constexpr std::uint8_t kTrueTypeVersion[4] = {0, 1, 0, 0};
  return RebuildSfntFromMap(kTrueTypeVersion, std::move(table_map));
}

}  // namespace nxpdf::fonts
