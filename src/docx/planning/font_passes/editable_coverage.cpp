/*
 * Rebuilds embedded font programs without the ASCII mappings that the document's text does not
 * need, and moves that text to a new family name. Candidates are collected per family first, then
 * the characters seen in each; the rebuild needs both. Replacements are gathered under the old
 * family names and applied to text and font entries at the end, so a family that fails a step
 * keeps its name and program. The pass then hands the renamed document to the replacement of
 * restricted fonts.
 */
#include "docx/planning/font_passes/editable_coverage.h"

#include <optional>
#include <string_view>
#include <utility>

#include "docx/fonts/document_text_places.h"
#include "docx/fonts/editable_coverage_builder.h"
#include "docx/fonts/installed_fonts.h"
#include "docx/fonts/run_word_state.h"
#include "docx/planning/font_passes/restricted_replacements.h"
#include "fonts/sfnt_desktop.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {
namespace {

// Bounds of the step: embedded-font entries looked at, candidate families,
// the size of one program and the bytes of all rebuilt programs.
constexpr std::size_t kMaxFontEntries = 4096;
constexpr std::size_t kMaxCandidates = 64;
constexpr std::uint64_t kMaxProgramBytes = 0x2000000;   // 32 MiB
constexpr std::uint64_t kMaxRebuiltBytes = 0x8000000;   // 128 MiB

constexpr std::string_view kDigits = "0123456789";

// The first usable entry of a family sets the program and style that later entries of that name
// must match. A mismatch marks the candidate instead of erasing it, because an erased family would
// be added again by its next entry.
EditableCoverageCandidates CollectCandidates(const Document& document) {
  EditableCoverageCandidates candidates;
  for (const auto& page : document.pages) {
    for (const auto& font : page.embedded_fonts) {
      if (font.name.empty() || !font.program || font.program->empty()) continue;
      auto found = candidates.find(font.name);
      if (found == candidates.end()) {
        // The limit stops new families only. With 64 candidates a new name is ignored, while a
        // conflicting entry of a known family still excludes it.
        if (candidates.size() >= kMaxCandidates) continue;
        EditableCoverageCandidate candidate;
        candidate.program = font.program;
        candidate.bold = font.bold;
        candidate.italic = font.italic;
        found = candidates.emplace(font.name, std::move(candidate)).first;
      }
      auto& candidate = found->second;
      // The entry that created the candidate passes through this test too, so a style identity on
      // the first entry also excludes the family.
      if (WordState(font).style_identity || font.bold != candidate.bold || font.italic != candidate.italic ||
          !SameFontProgram(font.program, candidate.program)) {
        candidate.excluded = true;
      }
    }
  }
  return candidates;
}

void Observe(EditableCoverageCandidates& candidates, const std::string& family, std::string_view text) {
  auto found = candidates.find(family);
  if (found == candidates.end()) return;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Working on bytes needs no decoding: in UTF-8 each byte of a non-ASCII character is 128 or
    // more. "A" followed by U+00E9 gives 65, 195 and 169, and 65 alone is recorded.
    if (byte >= 33 && byte <= 126) found->second.observed_code_points.insert(byte);
  }
}

// "PDFE": the same subset gives the same family everywhere.
std::optional<std::string> CoverageFamily(const std::vector<std::uint8_t>& program) {
  auto family = fonts::ProgramFamilyAlias("PDFE", program);
  if (!family) return std::nullopt;
  return std::move(*family);
}

void WarnFirstPage(Document& document, std::string message) {
  if (!document.pages.empty()) document.pages.front().warnings.push_back(std::move(message));
}

}  // namespace

void CollectObservedAscii(const Document& document, EditableCoverageCandidates& candidates) {
  VisitDocumentText(
      document, true,
      [&](const layout::TextRun& run, std::size_t, TextPlace place) {
        Observe(candidates, run.font_family, run.text);
        // A span can name another family than its run, so its text is credited to the span's own
        // family as well.
        for (const auto& span : run.rich_text_spans) Observe(candidates, span.font_family, span.text);
        // A repeated folio shows a different number on every page.
        if (place == TextPlace::kRepeatedMarginRun) Observe(candidates, run.font_family, kDigits);
      },
      [&](const layout::ListMarkerStyle& marker, std::size_t) {
        Observe(candidates, marker.font_family, marker.prefix);
        Observe(candidates, marker.font_family, marker.suffix);
        Observe(candidates, marker.font_family, marker.marker_text);
        // Word numbers the list itself, with digits the labels may not show.
        Observe(candidates, marker.font_family, kDigits);
      });
}

void ReplaceFontFamilyNames(Document& document, const EditableCoverageReplacements& replacements) {
  if (replacements.empty()) return;
  RenameDocumentFontFamilies(document, true, [&](std::string& name) {
    if (auto found = replacements.find(name); found != replacements.end()) name = found->second.family;
  });
}

void RebuildEditableEmbeddedFonts(Document& document) {
  std::size_t entries = 0;
  // Entries are counted per page, not per distinct font: 10 fonts on each of 500 pages make 5000
  // and stop the step, although they may be the same 10 programs.
  for (const auto& page : document.pages) entries += page.embedded_fonts.size();
  if (entries > kMaxFontEntries) {
    WarnFirstPage(document, "Editable font coverage retained: font reference budget exceeded");
    return;
  }

  EditableCoverageCandidates candidates = CollectCandidates(document);
  CollectObservedAscii(document, candidates);

  EditableCoverageReplacements replacements;
  std::uint64_t rebuilt_bytes = 0;
  for (const auto& [family, candidate] : candidates) {
    const std::uint64_t size = candidate.program->size();
    // The subtraction cannot wrap, because rebuilt_bytes grows only by sizes already checked
    // against the remainder. With 120 MiB used, a 10 MiB program is skipped but a later one of 5
    // MiB can still be rebuilt.
    if (candidate.excluded || size > kMaxProgramBytes || size > kMaxRebuiltBytes - rebuilt_bytes) continue;
    auto coverage = BuildEditableFontCoverage(*candidate.program, candidate.observed_code_points);
    if (!coverage.has_value()) {
      WarnFirstPage(document, "Editable coverage retained '" + family + "': " + coverage.message());
      continue;
    }
    // Nothing was removed, so the family keeps its original program and name.
    if (coverage->removed_code_points.empty()) continue;
    // The name is derived from the rebuilt bytes before it is written into them, since writing it
    // changes the bytes.
    const auto new_family = CoverageFamily(coverage->rebuilt_program);
    if (!new_family) continue;
    auto renamed = fonts::ApplyEmbeddedFontFamilyAlias(coverage->rebuilt_program, *new_family);
    if (!renamed.has_value() || renamed->size() > kMaxRebuiltBytes - rebuilt_bytes) continue;
    rebuilt_bytes += renamed->size();
    auto record = std::make_shared<docx::WordEditableCoverage>();
    // The embedded font audit compares this table with the cmap of the embedded program before it
    // relies on the list of removed code points.
    record->cmap_table = std::move(coverage->cmap_table);
    record->removed_code_points = std::move(coverage->removed_code_points);
    record->covers_printable_ascii = coverage->covers_printable_ascii;
    replacements.emplace(family, EditableCoverageReplacement{
                                     *new_family,
                                     std::make_shared<const std::vector<std::uint8_t>>(std::move(*renamed)),
                                     std::move(record)});
  }

  ReplaceFontFamilyNames(document, replacements);
  for (auto& page : document.pages) {
    for (auto& font : page.embedded_fonts) {
      // The map is keyed by the old name, so the lookup must come before font.name is overwritten.
      // All pages share one program and one coverage record, but each entry adds its own warning
      // to its page.
      const auto found = replacements.find(font.name);
      if (found == replacements.end()) continue;
      const auto& replacement = found->second;
      font.name = replacement.family;
      font.program = replacement.program;
      EditWordState(font).editable_coverage = replacement.coverage;
      page.warnings.push_back("Editable font '" + replacement.family + "' removed " +
                              std::to_string(replacement.coverage->removed_code_points.size()) +
                              " unobserved empty ASCII mappings; new characters require renderer font fallback");
    }
  }
}

Document PrepareEditableFontCoverage(Document document, const InstalledFontLoader& installed_font_loader) {
  // The rebuild runs first, so the restricted-font step sees the new family names and programs.
  RebuildEditableEmbeddedFonts(document);
  if (installed_font_loader) {
    ReplaceRestrictedRunFonts(document, installed_font_loader);
  } else {
    ReplaceRestrictedRunFonts(document, [](std::string_view family, bool bold, bool italic) {
      return LoadSystemFontBytes(family, bold, italic);
    });
  }
  return document;
}

}  // namespace nxpdf::docx
