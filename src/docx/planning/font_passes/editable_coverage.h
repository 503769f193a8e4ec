// Editable font coverage: an embedded subset font that maps printable ASCII
// the document never shows to empty glyphs would show nothing for a
// character typed later in Word. Such programs are rebuilt without those
// mappings under a family of their own, so that Word falls back to another
// font; then text in fonts whose licence forbids editing is offered to
// installed fonts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/font_passes/word_font_passes.h"
#include "layout/page.h"

namespace nxpdf::docx {

// What the rebuild of an embedded program removed. Made once, then shared
// and immutable.
struct WordEditableCoverage {
  std::vector<std::uint8_t> cmap_table;  // the rebuilt program's cmap table
  std::vector<std::uint32_t> removed_code_points;  // ascending
  // Every code point U+0020..U+007E was mapped before the rebuild.
  bool covers_printable_ascii = false;
};

// One embedded family the coverage step may rebuild.
struct EditableCoverageCandidate {
  layout::SharedProgram program;
  bool bold = false;
  bool italic = false;
  // A style identity, another style or other program bytes under the same
  // name: the family is not one program, so it is left alone.
  bool excluded = false;
  std::set<std::uint32_t> observed_code_points;  // each in 33..126
};

// Ordered by family name in byte order; at most 64 entries.
using EditableCoverageCandidates = std::map<std::string, EditableCoverageCandidate>;

struct EditableCoverageReplacement {
  std::string family;
  layout::SharedProgram program;
  std::shared_ptr<const WordEditableCoverage> coverage;
};

// Old family name to its rebuilt replacement.
using EditableCoverageReplacements = std::map<std::string, EditableCoverageReplacement>;

// The whole pass (declared with the other passes in word_font_passes.h):
// rebuilds the coverage of embedded programs, then offers text in fonts that
// may not be edited to installed fonts through `installed_font_loader`
// (LoadSystemFontBytes when empty). Never fails.
Document PrepareEditableFontCoverage(Document document, const InstalledFontLoader& installed_font_loader);

// The coverage step alone.
void RebuildEditableEmbeddedFonts(Document& document);

// Adds the printable ASCII (without the space) of every text to the candidate
// named by its font; list markers and repeated margin runs also keep the ten
// digits, which Word renumbers.
void CollectObservedAscii(const Document& document, EditableCoverageCandidates& candidates);

// Moves every run, rich-text span and list marker of a replaced family to the
// new family.
void ReplaceFontFamilyNames(Document& document, const EditableCoverageReplacements& replacements);

}  // namespace nxpdf::docx
