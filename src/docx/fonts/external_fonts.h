// External fonts: the font files of a caller-chosen folder and font pack,
// loaded once per conversion into a read-only catalogue, and the step of
// every page worker that sets page runs whose fonts are not embedded in one
// of those fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "docx/fonts/installed_fonts.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct ExternalFontRecord {
  std::string family;        // the family the converted program names
  layout::EmbeddedFont font;  // "NXF" + 24 digits of the file's SHA-256; the converted program
  FontOutputMetrics metrics;
  std::vector<std::uint32_t> code_points;  // ascending; mapped to a glyph other than 0
  double space_advance = 0.0;              // em
  bool from_pack = false;              // listed in the pack's manifest
};

struct ExternalFontCatalog {
  std::vector<ExternalFontRecord> fonts;  // in the manifest reader's order, each content once
  bool enabled = false;                   // a folder was given, even when it held no font
};

// Reads, verifies, converts, renames and measures the fonts of both folders
// within `budget_bytes`. With both folders empty it succeeds with a disabled
// catalogue and touches no file. Any failure fails the whole load.
core::Result<ExternalFontCatalog> LoadExternalFontPack(std::string_view loose_font_folder,
                                                       std::string_view font_pack_folder,
                                                       std::uint64_t budget_bytes);

// Moves the page's runs whose font is not embedded to an external font that
// covers all their text in their exact style, embedding it in the page, and
// appends page warnings saying what was decided. Does not fail.
void ApplyExternalRunFonts(const ExternalFontCatalog& catalog, layout::Page& page);

// Appends the code points of a run's text; false when the text is not
// well-formed UTF-8 or holds a character that must keep the original font
// (private use, joiners, variation selectors, surrogates, noncharacter
// planes). TAB, LF and CR are accepted and not appended.
bool CollectRunCodePoints(std::string_view text, std::vector<std::uint32_t>& codes);

// 3 monospace, 1 serif, 2 sans-serif, 0 unknown.
int FontFamilyClass(std::string_view family_name);

}  // namespace nxpdf::docx
