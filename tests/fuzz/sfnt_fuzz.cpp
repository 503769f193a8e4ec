// libFuzzer target over the SFNT readers and editors: the table directory,
// cmap subtables (all formats and format 14), post glyph names, name-table
// rewriting, simple-glyph resolution and the glyf/loca edits. Rebuilt
// programs must read back through the directory parser.
//
// Run: scripts/fuzz.sh sfnt_fuzz 300 /path/to/seed-fonts (e.g. a folder with
// a few Debian TrueType files copied into it).
//
// fuzz-sources: src/fonts/sfnt_table.cpp src/fonts/sfnt_directory.cpp src/fonts/sfnt_cmap.cpp
// fuzz-sources: src/fonts/sfnt_post.cpp src/fonts/sfnt_names.cpp src/fonts/sfnt_glyph_edits.cpp
// fuzz-sources: src/fonts/sfnt_simple_glyphs.cpp src/fonts/glyph_names.cpp src/base/unicode.cpp

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fonts/sfnt_cmap.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_glyph_edits.h"
#include "fonts/sfnt_names.h"
#include "fonts/sfnt_post.h"
#include "fonts/sfnt_simple_glyphs.h"

using namespace nxpdf::fonts;

namespace {

// An edit returns the input unchanged or a rebuilt program, which must read
// back and carry a correct checkSumAdjustment.
void CheckRebuilt(std::span<const std::uint8_t> input, const nxpdf::core::Result<std::vector<std::uint8_t>>& result) {
  if (!result || std::equal(input.begin(), input.end(), result->begin(), result->end())) return;
  if (!ParseSfntTableDirectory(*result)) __builtin_trap();
  if (ComputeSfntChecksum(*result) != 0xB1B0AFBAu) __builtin_trap();
}

void FuzzCmap(std::span<const std::uint8_t> cmap, std::uint16_t glyphs, std::uint32_t seed) {
  auto records = ParseCmapEncodingRecords(cmap);
  if (!records) return;
  const std::uint32_t codes[] = {0, 0x20, 0x41, 0xFF, 0x100, 0x8140, 0xD83D, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, seed,
                                 seed & 0xFFFF, seed & 0xFF};
  for (const CmapEncodingRecord& r : *records) {
    for (std::uint32_t c : codes) (void)LookupBoundedCmapGlyph(glyphs, r.subtable, c);
  }
  const auto f14 = FindVariationSubtable(*records);
  const std::pair<std::uint16_t, std::uint16_t> prefs[] = {{3, 10}, {3, 1}, {0, 3}};
  const auto unicode = SelectCmapSubtable(*records, prefs);
  for (std::uint32_t base : {0x41u, 0x4E00u, seed & 0x1FFFFF}) {
    for (std::uint32_t selector : {0xFE00u, 0xE0100u, 0x180Bu}) {
      (void)LookupBoundedVariationGlyph(f14, unicode, glyphs, {base, selector});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> program(data, size);
  auto summary = ParseSfntTableDirectory(program);
  if (!summary) return 0;
  const std::uint32_t seed = size >= 4 ? ReadBigEndian32(program, size - 4) : 0;

  if (auto cmap = FindSfntTable(program, "cmap"); cmap && *cmap) FuzzCmap(**cmap, summary->glyph_count, seed);
  (void)ReadPostGlyphNames(program, summary->glyph_count);

  if (auto name = FindSfntTable(program, "name"); name && *name) {
    (void)RewriteMacintoshNameIdentity(**name, "Family", "Bold Italic");
    (void)RewriteWindowsNameIdentity(**name, "Family", "Regular");
    std::vector<std::uint8_t> copy((*name)->begin(), (*name)->end());
    (void)WriteNameTableIdentity(copy, "PDFU0123456789ABCDEF012345");
  }

  std::vector<SfntSimpleGlyphRequest> requests(256);
  for (int c = 0; c < 256; ++c) {
    requests[c].code = static_cast<std::uint8_t>(c);
    requests[c].unicode = static_cast<std::uint32_t>(c);
    requests[c].mac_code = static_cast<std::uint8_t>(c);
    if (c == 'A') requests[c].glyph_name = "A";
    if (c == 'B') requests[c].variation = VariationSequence{0x42, 0xFE00};
    if (c == 'C') requests[c].fallback_unicode = 0xF043;
  }
  (void)ResolveSfntSimpleGlyphs(program, requests, static_cast<SfntSimpleCharmapPreference>(seed % 3));

  CheckRebuilt(program, RemoveEmptyGlyphRecords(program));
  CheckRebuilt(program, ExtendFontWithBlankGlyph(program, {{0x41, 1}}, 300));
  CheckRebuilt(program, AdjustOs2CodePageRanges(program, {{0x4E00, 1}}));
  return 0;
}
