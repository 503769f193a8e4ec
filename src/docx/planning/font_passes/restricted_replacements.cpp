#include "docx/planning/font_passes/restricted_replacements.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/unicode.h"
#include "docx/fonts/document_text_places.h"
#include "docx/fonts/page_runs.h"
#include "docx/fonts/run_word_state.h"
#include "docx/fonts/word_font_families.h"
#include "docx/planning/font_passes/run_font_verdicts.h"
#include "fonts/sfnt_directory.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {
namespace {

// Installed programs are loaded once per key, for a bounded number of keys
// and bytes: a document can name any number of fonts.
constexpr std::size_t kMaxInstalledFaces = 64;
constexpr std::uint64_t kMaxInstalledProgram = 0x2000000;  // 32 MiB
constexpr std::uint64_t kMaxInstalledBytes = 0x8000000;    // 128 MiB
constexpr std::size_t kMaxReplacementText = 1048576;
// Measuring a face reports where it came from; 2 is an installed Word face.
constexpr std::int32_t kInstalledFaceSource = 2;

FontStyleKey KeyOf(std::string family, bool bold, bool italic) {
  return FontStyleKey{italic, bold, std::move(family)};
}

std::set<FontStyleKey> CollectRestrictedKeys(const Document& document) {
  std::set<FontStyleKey> keys;
  std::map<const std::vector<std::uint8_t>*, bool> restricted_programs;  // each program parsed once
  for (const auto& page : document.pages) {
    for (const auto& font : page.embedded_fonts) {
      if (!font.program || font.program->empty()) continue;
      auto [entry, fresh] = restricted_programs.try_emplace(font.program.get(), false);
      if (fresh) {
        const auto summary = fonts::ParseSfntTableDirectory(*font.program);
        entry->second = summary.has_value() && !summary->editable_embedding_permitted;
      }
      if (entry->second) keys.insert(KeyOf(font.name, font.bold, font.italic));
    }
  }
  return keys;
}

// Scalars an installed font may be verified for: no controls, surrogates,
// private use or variation selectors.
bool IsReplaceableScalar(std::uint32_t scalar) {
  return (scalar >= 0x20 && scalar <= 0xD7FF) || (scalar >= 0xF900 && scalar <= 0xFDFF) ||
         (scalar >= 0xFE10 && scalar <= 0xE00FF) || (scalar >= 0xE01F0 && scalar <= 0xEFFFF);
}

std::string PdfFontName(const layout::TextRun& run) {
  if (run.source_geometry) return run.source_geometry->font_name;
  if (run.source_text) return run.source_text->font_family;
  return run.font_family;
}

FontOutputMetrics InstalledMetrics(const fonts::SfntFontSummary& summary) {
  FontOutputMetrics metrics;
  const double units = summary.units_per_em;
  if (summary.win_ascent && summary.win_descent) {
    metrics.ascent = *summary.win_ascent / units;
    metrics.descent = *summary.win_descent / units;
  }
  metrics.bbox_left = summary.x_min / units;
  metrics.space_advance = 0.0;
  if (summary.line_metrics) {
    metrics.line_ascent = summary.line_metrics->ascent;
    metrics.line_descent = summary.line_metrics->descent;
    metrics.line_height = summary.line_metrics->line_height;
  }
  return metrics;
}

}  // namespace

bool IsEditableReplacementText(const layout::TextRun& run) {
  const std::string& text = run.text;
  if (text.empty() || text.size() > kMaxReplacementText || !run.rich_text_spans.empty()) return false;
  if (layout::NeedsComplexShaping(text)) return false;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  bool beyond_ascii = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto sequence = core::ReadUtf8Sequence(bytes, at);
    if (!sequence.scalar || !IsReplaceableScalar(*sequence.scalar)) return false;
    beyond_ascii = beyond_ascii || *sequence.scalar >= 0x80;
    at += sequence.length;
  }
  if (!beyond_ascii) return true;
  // Beyond ASCII, a replacement is trusted only where the run is plain
  // horizontal text whose glyphs the page showed as they are.
  const auto& geometry = run.source_geometry;
  return geometry && !geometry->vertical && !geometry->actual_text && !geometry->has_clip_rectangle &&
         std::fabs(run.rotation) <= 0.01;
}

InstalledReplacementFace* FindInstalledFace(RestrictedReplacementState& state, const FontStyleKey& key) {
  if (auto found = state.installed_faces.find(key); found != state.installed_faces.end()) return &found->second;
  if (state.installed_faces.size() >= kMaxInstalledFaces) return nullptr;
  InstalledReplacementFace& face = state.installed_faces[key];
  const layout::SharedProgram program = state.loader(key.family, key.bold, key.italic);
  if (!program || program->size() > kMaxInstalledProgram ||
      program->size() > kMaxInstalledBytes - state.installed_bytes) {
    return &face;
  }
  const auto summary = fonts::ParseSfntTableDirectory(*program);
  if (!summary.has_value() || summary->units_per_em == 0) return &face;
  face.metrics = InstalledMetrics(*summary);
  // The measuring cache reads installed faces from a document's Word face
  // map; a throw-away document holding only this face serves.
  Document holder;
  holder.word_font_faces.emplace(key, program);
  // The holder binds no width profile, so the cache needs no audit.
  face.cache = CreateGlyphMetricsCache(holder, nullptr);
  state.installed_bytes += program->size();
  return &face;
}

void ReplaceRunFontWithInstalled(RestrictedReplacementState& state, layout::TextRun& run, layout::Page& page) {
  if (!state.restricted_keys.contains(KeyOf(run.font_family, run.bold, run.italic))) return;
  if (!IsEditableReplacementText(run)) {
    page.warnings.push_back("Editable font fallback retained '" + run.font_family +
                            "': private-use, shaping-sensitive or ambiguous text requires a verified replacement");
    return;
  }
  const std::string pdf_name = PdfFontName(run);
  const std::string candidates[] = {ResolveWordFontFamily(pdf_name, ""),
                                    IsMonospaceFamily(pdf_name) ? "Courier New" : "Arial"};
  for (const std::string& candidate : candidates) {
    InstalledReplacementFace* face = FindInstalledFace(state, KeyOf(candidate, run.bold, run.italic));
    if (face == nullptr || !face->cache) continue;
    layout::TextRun probe = run;
    probe.font_family = candidate;
    const TextRunMeasurement measured = MeasureTextRun(*face->cache, probe, probe.text);
    if (measured.face_source != kInstalledFaceSource || measured.status != MeasureStatus::kMeasured) continue;
    page.warnings.push_back("Editable font '" + run.font_family + "' uses installed '" + candidate +
                            "' with verified character coverage and style");
    run.font_family = candidate;
    EditWordState(run).word_font_settled = true;
    run.font_metrics = face->metrics;
    EditWordState(run).word_glyph_ink_em.reset();
    return;
  }
  page.warnings.push_back("No installed editable replacement for '" + run.font_family +
                          "'; original embedded face retained");
}

bool IsRestrictedFontRemovable(const RestrictedReplacementState& state, const layout::EmbeddedFont& font) {
  const FontStyleKey key = KeyOf(font.name, font.bold, font.italic);
  return state.restricted_keys.contains(key) && !state.used_keys.contains(key);
}

void ReplaceRestrictedRunFonts(Document& document, const InstalledFontLoader& loader) {
  RestrictedReplacementState state;
  state.restricted_keys = CollectRestrictedKeys(document);
  if (state.restricted_keys.empty()) return;
  state.loader = loader;

  for (auto& page : document.pages) {
    ForEachPageRun(page, [&](layout::TextRun& run) { ReplaceRunFontWithInstalled(state, run, page); });
  }

  // Text of the header and footer stories and of the flowing story is shown
  // in its font too: a restricted program it uses must stay on the pages,
  // or that text would lose its font.
  VisitDocumentText(
      std::as_const(document), true,
      [&](const layout::TextRun& run, std::size_t, TextPlace) {
        state.used_keys.insert(KeyOf(run.font_family, run.bold, run.italic));
        for (const auto& span : run.rich_text_spans) {
          state.used_keys.insert(KeyOf(span.font_family, span.bold, span.italic));
        }
      },
      [](const layout::ListMarkerStyle&, std::size_t) {});
  for (auto& page : document.pages) {
    std::erase_if(page.embedded_fonts,
                  [&](const layout::EmbeddedFont& font) { return IsRestrictedFontRemovable(state, font); });
  }

  for (auto& page : document.pages) {
    std::sort(page.warnings.begin(), page.warnings.end());
    page.warnings.erase(std::unique(page.warnings.begin(), page.warnings.end()), page.warnings.end());
  }
}

}  // namespace nxpdf::docx
