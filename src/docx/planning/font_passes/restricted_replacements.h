// Installed editable replacements: text set in an embedded font whose
// licence forbids editing cannot stay editable in Word in that font. Each
// such run moves to an installed font (the Word family of its PDF font, else
// "Courier New" or "Arial") once measuring the run's text in it shows every
// character in the run's style; restricted programs no text uses any more
// are then dropped from the pages.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "docx/fonts/font_style_key.h"
#include "docx/fonts/installed_fonts.h"
#include "docx/model/document.h"
#include "docx/planning/font_passes/word_font_passes.h"
#include "docx/planning/metrics/glyph_metrics.h"
#include "layout/page.h"

namespace nxpdf::docx {

// An installed font ready to measure text in; `cache` is null when the font
// could not be loaded, and such a face is not asked for again.
struct InstalledReplacementFace {
  GlyphMetricsCacheHandle cache;
  FontOutputMetrics metrics;
};

// The state of one run of the step.
struct RestrictedReplacementState {
  InstalledFontLoader loader;
  // Keys of the embedded programs that do not allow editing.
  std::set<FontStyleKey> restricted_keys;
  // At most 64 keys; loaded programs count against 128 MiB.
  std::map<FontStyleKey, InstalledReplacementFace> installed_faces;
  std::uint64_t installed_bytes = 0;
  // Keys that runs and spans use after the replacements.
  std::set<FontStyleKey> used_keys;
};

// The whole step: replaces what it can, drops restricted embedded fonts that
// nothing uses, then sorts every page's warnings and removes duplicates.
// A document without restricted programs is left exactly as it was.
void ReplaceRestrictedRunFonts(Document& document, const InstalledFontLoader& loader);

// Offers one run of `page` (both changed in place) to installed fonts.
void ReplaceRunFontWithInstalled(RestrictedReplacementState& state, layout::TextRun& run, layout::Page& page);

// Whether an installed font can be verified for the run's text: plain text
// of 1 byte to 1 MiB without rich-text spans, complex shaping, controls,
// private-use characters or variation selectors; beyond ASCII only on a
// horizontal, unclipped, unrotated run whose glyphs are known.
bool IsEditableReplacementText(const layout::TextRun& run);

// The cached installed face of the key, loaded on first use; null once 64
// keys are cached (that key is not remembered).
InstalledReplacementFace* FindInstalledFace(RestrictedReplacementState& state, const FontStyleKey& key);

// A restricted embedded font that no run or span uses.
bool IsRestrictedFontRemovable(const RestrictedReplacementState& state, const layout::EmbeddedFont& font);

}  // namespace nxpdf::docx
