// Wrapping a bare CFF program as a complete OpenType font ("OTTO") with the
// tables Word needs to embed it: OS/2, cmap, head, hhea, hmtx, maxp, name
// and post, written from the caller's facts and the parsed program.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fonts/sfnt_cmap.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::fonts {

struct OpenTypeWrapInfo {
  std::string family_name;
  std::string postscript_name;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  CmapMappings unicode_mappings;
  std::vector<std::uint16_t> advance_widths;  // one per glyph, 1000 units per em
  std::array<std::int16_t, 4> bounding_box{0, -200, 1000, 800};
};

// The embedding permission of every wrapped font: editable embedding. The
// sources never grant installable use, and editable embedding is what Word
// needs to keep the font in a document that stays editable.
inline constexpr std::uint16_t kWrappedFontFsType = 0x0008;

core::Result<std::vector<std::uint8_t>> WrapCffAsOpenType(std::span<const std::uint8_t> program,
                                                          const OpenTypeWrapInfo& info);

using MappedScalars = std::vector<std::pair<std::uint32_t, std::uint16_t>>;
MappedScalars CollectCmapScalars(const OpenTypeWrapInfo& info);

std::vector<std::uint8_t> BuildOpenTypeHeadTable(const OpenTypeWrapInfo& info);
std::vector<std::uint8_t> BuildOpenTypeHheaTable(const OpenTypeWrapInfo& info, std::uint16_t advance_width_max);
std::vector<std::uint8_t> BuildOpenTypeHmtxTable(const OpenTypeWrapInfo& info);
std::vector<std::uint8_t> BuildOpenTypeMaxpTable(std::uint16_t glyph_count);
std::vector<std::uint8_t> BuildOpenTypePostTable(bool italic);
std::vector<std::uint8_t> BuildOpenTypeOs2Table(const OpenTypeWrapInfo& info, const MappedScalars& scalars);
std::vector<std::uint8_t> BuildOpenTypeNameTable(std::string_view family, std::string_view postscript_name, bool bold,
                                                 bool italic);

std::string SanitizeOpenTypeFamilyName(std::string_view text);
std::string MakePostScriptName(std::string_view preferred, std::string_view fallback);
std::vector<std::uint8_t> EncodeUtf16BeName(std::string_view text);

}  // namespace nxpdf::fonts
