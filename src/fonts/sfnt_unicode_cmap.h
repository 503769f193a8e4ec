// Replacing a program's cmap by a generated Unicode cmap.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "fonts/sfnt_cmap.h"

namespace nxpdf::fonts {

// The program with its cmap generated from `mappings`. A program whose old
// cmap had a Windows symbol subtable also gets the name identity "PDFU" +
// 24 hexadecimal digits derived from its bytes and the new cmap.
core::Result<std::vector<std::uint8_t>> ConvertSymbolFontToUnicode(std::span<const std::uint8_t> program,
                                                                   const CmapMappings& mappings);
core::Result<std::vector<std::uint8_t>> ConvertSymbolFontToUnicode(std::span<const std::uint8_t> program,
                                                                   const UnicodeGlyphMap& unicode);

}  // namespace nxpdf::fonts
