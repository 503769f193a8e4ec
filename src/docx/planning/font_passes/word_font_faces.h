// The Word face of every text run: which face a run is measured and set in,
// the installed fonts loaded for runs whose PDF font carries no program, and
// what later planning reads from that face (target advances, the space, the
// leading word, the glyph ink box, the face's vertical metrics).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docx/fonts/installed_font_source.h"
#include "docx/fonts/painted_faces.h"
#include "docx/model/document.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/metrics/glyph_metrics.h"
#include "layout/page.h"

namespace nxpdf::docx {

// One face at one size. Natural text planning keys its per-face records by
// it too.
struct WordFaceKey {
  double size = 0.0;  // points
  bool italic = false;
  bool bold = false;
  std::string family;
};

// Family byte by byte, then bold, then italic (clear before set), then size
// ascending; a NaN size is equivalent to every size.
bool CompareWordFaceKeys(const WordFaceKey& a, const WordFaceKey& b);

// A run whose text can be measured character by character in a plain face:
// horizontal, plain source geometry, no effects, and well-formed UTF-8 of the
// scripts that need no shaping. The scalars are appended to `codes`.
bool IsMeasurablePlainRun(const layout::TextRun& run, bool allow_clip_bounds, std::vector<std::uint32_t>& codes);

// The pass: refills `word_font_faces` and sets the Word-face members of every
// page run. `reflow` adds what only reflowed text needs. Installed fonts
// come from `installed`; the font audit of reflowed text asks `queries`.
// With `workers` the pages' runs are measured on them; the document is the
// one the pass makes alone.
Document CollectWordFontFaces(Document document, bool reflow, const InstalledFontSource& installed,
                              const NaturalTextQueries& queries, const PaintedFaceWorkers& workers = {});

// The ink box of the run's glyphs in its Word face, in em with y upwards
// (left, bottom, right, top); none without a face, for text that needs
// shaping, or when a glyph has no outline box.
std::optional<std::array<double, 4>> MeasureRunGlyphInkEm(GlyphMetricsCache& cache, const layout::TextRun& run);

}  // namespace nxpdf::docx
