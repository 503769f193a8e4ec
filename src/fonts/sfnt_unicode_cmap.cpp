/*
 * Rebuilds a font program around a newly built cmap and brings the tables that describe its
 * characters into line with it. The cmap is built first, then the old one decides whether a new
 * name identity is needed, and finally the tables are copied, patched and handed to RebuildSfnt.
 * The input program is only read.
 */
#include "fonts/sfnt_unicode_cmap.h"

#include <string>

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_names.h"
#include "fonts/sfnt_table.h"
#include "base/digest.h"

namespace nxpdf::fonts {

using Bytes = std::vector<std::uint8_t>;

core::Result<Bytes> ConvertSymbolFontToUnicode(std::span<const std::uint8_t> program, const CmapMappings& mappings) {
  auto summary = ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<Bytes>(summary);
  if (summary->glyph_count == 0) {
    return core::MakeErrorResult(core::MalformedPdf, "Embedded font has no usable maxp glyph count");
  }
  auto cmap = BuildOpenTypeCmap(mappings, summary->glyph_count);
  if (!cmap) return cmap;

  std::string identity;
  bool had_symbol_subtable = false;
  if (auto old_cmap = FindSfntTable(program, "cmap"); old_cmap && *old_cmap) {
    // An old cmap that cannot be found or parsed is no error here; the flag just stays false and
    // identity empty.
    if (auto records = ParseCmapEncodingRecords(**old_cmap); records) {
      for (const CmapEncodingRecord& r : *records) {
        had_symbol_subtable = had_symbol_subtable || (r.platform_id == 3 && r.encoding_id == 0);
      }
    }
  }
  if (had_symbol_subtable) {
    // Hashing the new cmap too gives different mappings of one program different names.
    const std::span<const std::uint8_t> parts[] = {program, *cmap};
    auto digest = pdf::DigestOfParts(pdf::DigestSha256, parts);
    if (!digest) return core::PropagateError<Bytes>(digest);
    static constexpr char kHex[] = "0123456789ABCDEF";
    identity = "PDFU";
    for (std::size_t i = 0; i < 12; ++i) {
      identity.push_back(kHex[(*digest)[i] >> 4]);
      identity.push_back(kHex[(*digest)[i] & 15]);
    }
  }

  std::vector<SfntTable> tables;
  bool has_head = false;
  for (const auto& [tag, source] : ListSfntTables(program)) {
    // Keeping it would collide with the cmap added at the end, as RebuildSfnt rejects duplicate
    // tags.
    if (tag == "cmap") continue;
    Bytes bytes(source.begin(), source.end());
    if (tag == "head") {
      if (bytes.size() < 12) return core::MakeErrorResult(core::MalformedPdf, "Embedded font head table is truncated");
      // Both the table checksum and the adjustment made by RebuildSfnt count on a zero here.
      WriteBigEndian32(bytes, 8, 0);
      has_head = true;
    } else if (tag == "OS/2") {
      if (bytes.size() >= 86 && ReadBigEndian16(bytes, 0) != 0) {
        // Clears bit 31, the symbol code page flag; if neither word then has a code page bit left,
        // bit 0 (Latin 1) is set.
        std::uint32_t range1 = ReadBigEndian32(bytes, 78) & 0x7FFFFFFFu;
        if (range1 == 0 && ReadBigEndian32(bytes, 82) == 0) range1 = 1;
        WriteBigEndian32(bytes, 78, range1);
      }
      if (bytes.size() >= 68 && !mappings.unicode.empty()) {
        // These 16-bit fields hold the first and last character: keys 0x20 to 0x1F600 give 0x0020
        // and 0xFFFF.
        WriteBigEndian16(bytes, 64, std::min<std::uint32_t>(mappings.unicode.begin()->first, 0xFFFF));
        WriteBigEndian16(bytes, 66, std::min<std::uint32_t>(mappings.unicode.rbegin()->first, 0xFFFF));
      }
    } else if (tag == "name") {
      auto written = WriteNameTableIdentity(bytes, identity);
      if (!written) return core::PropagateError<Bytes>(written);
    }
    // The checksum is taken here, so patches to bytes must come earlier.
    tables.push_back(MakeSfntTable(tag, std::move(bytes)));
  }
  if (!has_head) return core::MakeErrorResult(core::MalformedPdf, "Embedded font has no head table");
  tables.push_back(MakeSfntTable("cmap", std::move(*cmap)));
  return RebuildSfnt(program, std::move(tables));
}

core::Result<Bytes> ConvertSymbolFontToUnicode(std::span<const std::uint8_t> program, const UnicodeGlyphMap& unicode) {
  CmapMappings mappings;
  mappings.unicode = unicode;
  return ConvertSymbolFontToUnicode(program, mappings);
}

}  // namespace nxpdf::fonts
