// A plain run whose source glyphs and Word advances are given, for the
// tests of fitting a run's scale to its source glyph positions.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "layout/page.h"
#include "support/layout_page.h"

namespace nxpdf::test {

// Gives `run` the geometry and a source text of its own text sharing it.
inline void PlaceRunOn(layout::TextRun& run, std::shared_ptr<const layout::TextRun::SourceGeometry> geometry) {
  run.source_geometry = geometry;
  auto source = std::make_shared<layout::TextRun::SourceText>();
  source->text = run.text;
  source->geometry = std::move(geometry);
  run.source_text = source;
}

// A 10 pt run of "abc" on the line whose top is 100: its source glyphs
// start at `offsets`, the last one `last_width` pt wide, and its Word face
// advances `targets`. Its source text shares its geometry.
inline layout::TextRun PlacedGlyphRun(const std::array<double, 3>& offsets, double last_width,
                                      std::vector<double> targets) {
  const double right = offsets[2] + last_width;
  layout::TextRun run = RunOver(0, right, 100, 12, 10, "abc");
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->glyph_offsets.assign(offsets.begin(), offsets.end());
  geometry->glyph_count = 3;
  geometry->character_spacing = 0.0;
  geometry->last_glyph_width = last_width;
  geometry->glyph_width_sum = right;
  geometry->effective_font_size = 10.0;
  PlaceRunOn(run, geometry);
  docx::EditWordState(run).target_advances = std::make_shared<const std::vector<double>>(std::move(targets));
  return run;
}

}  // namespace nxpdf::test
