/*
 * Gives each font of a document the program, family name, metrics and glyph boxes used for Word. A
 * font with an embedded program goes through a cache keyed by family and style, whose entries are
 * told apart by the program bytes; a miss completes, converts and if needed renames the program,
 * then stores the result. A font without a program gets system metrics, cached under the same kind
 * of key. One mutex guards both caches for the whole of a preparation.
 */
#include "docx/fonts/font_policy.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "docx/fonts/outline_conversion.h"
#include "docx/fonts/word_font_families.h"
#include "fonts/glyph_clip.h"
#include "fonts/sfnt_desktop.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Outline conversion of one program may use this much memory for points.
constexpr std::uint64_t kOutlineByteBudget = 33554432;

FontStyleKey StyleKey(const pdf::FontResource& font) {
  // Two adjacent flags: swapping italic and bold would still compile but mix up the styles.
  return FontStyleKey{font.italic, font.bold, font.family_name};
}

// Equal pointers skip the byte comparison; otherwise both must be non-null, which holds for
// programs that reach the cache.
bool SameProgram(const pdf::SharedBytes& a, const pdf::SharedBytes& b) { return a == b || *a == *b; }

// Line metrics of a prepared program; what the program does not say stays
// as the font had it.
void ReadProgramMetrics(std::span<const std::uint8_t> program, pdf::WordFontMetrics& metrics) {
  auto summary = fonts::ParseSfntTableDirectory(program);
  // Zero units per em would make the divisions below meaningless, so the metrics stay untouched.
  if (!summary || summary->units_per_em == 0) return;
  const double units = summary->units_per_em;
  // A sum of zero would give the font no height, so the earlier ascent and descent are kept. With
  // 2048 units, a win ascent of 1024 becomes 0.5.
  if (summary->win_ascent && summary->win_descent && *summary->win_ascent + *summary->win_descent > 0) {
    metrics.ascent = *summary->win_ascent / units;
    metrics.descent = *summary->win_descent / units;
  }
  metrics.bbox_left = summary->x_min / units;
  if (summary->line_metrics) {
    metrics.line_ascent = summary->line_metrics->ascent;
    metrics.line_descent = summary->line_metrics->descent;
    metrics.line_height = summary->line_metrics->line_height;
  }
}

std::shared_ptr<const pdf::GlyphBoundsMap> MeasureInkBoxes(std::span<const std::uint8_t> program) {
  auto measured = fonts::MeasureGlyphBounds(program);
  if (!measured) return nullptr;
  auto bounds = std::make_shared<pdf::GlyphBoundsMap>();
  for (const auto& [key, box] : *measured) {
    bounds->emplace_hint(bounds->end(), key, pdf::GlyphInkBox{box.x_min, box.y_min, box.x_max, box.y_max});
  }
  return bounds;
}

}  // namespace

core::Result<void> PrepareEmbeddedFont(EmbeddedFontCache& cache, pdf::FontResource& font) {
  if (!font.word_program) return core::MakeValueResult();
  font.program_as_read = font.word_program;
  // The key is taken before the family name can be replaced by an alias, so later fonts arriving
  // under the original name find this list.
  std::vector<PreparedFontVariant>& variants = cache[StyleKey(font)];
  const pdf::SharedBytes& incoming = font.program_as_read;
  for (const PreparedFontVariant& variant : variants) {
    if (!SameProgram(variant.incoming_program, incoming)) continue;
    font.family_name = variant.family_name;
    font.word_program = variant.prepared_program;
    font.metrics = variant.metrics;
    font.glyph_bounds = variant.glyph_bounds;
    return core::MakeValueResult();
  }

  // Everything is prepared aside and given to the font only at the end: a
  // font whose preparation fails is used without its program, and must then
  // keep the family and metrics it came with rather than an alias that
  // names no font at all.
  PreparedFontVariant prepared{incoming, nullptr, font.family_name, font.metrics, nullptr};
  auto first_alias = fonts::ProgramFamilyAlias("PDFS", *incoming);
  if (!first_alias) return core::PropagateError<void>(first_alias);
  auto completed = fonts::CompleteDesktopFontMetadata(*incoming, *first_alias, font.bold, font.italic);
  if (!completed) return core::PropagateError<void>(completed);
  // Only a program that parses and has an empty family name takes the first alias here; otherwise
  // the font's own name stands for now.
  if (auto summary = fonts::ParseSfntTableDirectory(*incoming); summary && summary->family_name.empty()) {
    prepared.family_name = *first_alias;
  }
  auto converted = docx::ConvertEmbeddedFontOutlines(*completed, &prepared.metrics.space_advance, kOutlineByteBudget);
  if (!converted) return core::PropagateError<void>(converted);
  ReadProgramMetrics(*converted, prepared.metrics);

  // A font with companion faces, and each companion, carry one family name
  // in their programs; each gets a name of its own.
  if (*converted == *incoming && variants.empty() && font.private_use_codes.empty() && font.companion_codes.empty()) {
    prepared.prepared_program = std::make_shared<const Bytes>(std::move(*converted));
  } else {
    auto second_alias = fonts::ProgramFamilyAlias("PDFS", *converted);
    if (!second_alias) return core::PropagateError<void>(second_alias);
    auto aliased = fonts::ApplyEmbeddedFontFamilyAlias(*converted, *second_alias);
    if (!aliased) return core::PropagateError<void>(aliased);
    prepared.family_name = std::move(*second_alias);
    prepared.prepared_program = std::make_shared<const Bytes>(std::move(*aliased));
  }
  // Measured on the final bytes. A failed measurement leaves a null map and does not fail the
  // preparation.
  prepared.glyph_bounds = MeasureInkBoxes(*prepared.prepared_program);

  // Copied to the font before the variant is moved into the cache; both then share the same
  // program and glyph boxes.
  font.family_name = prepared.family_name;
  font.word_program = prepared.prepared_program;
  font.metrics = prepared.metrics;
  font.glyph_bounds = prepared.glyph_bounds;
  variants.push_back(std::move(prepared));
  return core::MakeValueResult();
}

// The cast names the exact signature, as std::function cannot choose among overloads.
DocxFontPolicy::DocxFontPolicy()
    : DocxFontPolicy(static_cast<SystemFontMeasurement (*)(std::string_view, bool, bool)>(
          docx::MeasureSystemFontMetrics)) {}

DocxFontPolicy::DocxFontPolicy(SystemFontMeasurer measure) : measure_(std::move(measure)) {}

std::string DocxFontPolicy::MapFontFamily(std::string_view pdf_font_name, std::string_view descriptor_family) const {
  return docx::ResolveWordFontFamily(pdf_font_name, descriptor_family);
}

core::Result<void> DocxFontPolicy::PrepareFont(pdf::FontResource& font) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto prepared = PrepareEmbeddedFont(embedded_fonts_, font);
  if (!prepared) {
    return core::MakeErrorResult(prepared.code(), "Unable to prepare embedded font " + font.family_name +
                                                      " for Word: " + prepared.message());
  }
  if (font.word_program) return prepared;
  const FontStyleKey key = StyleKey(font);
  auto found = system_metrics_.find(key);
  if (found == system_metrics_.end()) {
    // An invalid measurement is stored too, so a family that could not be measured is not queried
    // again.
    found = system_metrics_.emplace(key, measure_(font.family_name, font.bold, font.italic)).first;
  }
  if (found->second.valid) font.metrics = found->second.metrics;
  return prepared;
}

}  // namespace nxpdf::docx
