#include "docx/natural/margin_story.h"

#include <algorithm>
#include <cmath>

namespace nxpdf::docx {

// Margin stories are not laid out yet: their loose runs and paragraph runs
// become one centred text paragraph, folios page-number boxes and shapes
// stay positioned, so that no text of a running head or foot is lost. Link
// areas are left out until they can be placed with the text they cover.
CompiledMarginStory CompileMarginStory(const MarginStory& story, bool /*header*/, double /*page_width*/,
                                       WordPlan& /*plan*/, bool /*use_page_flow*/, double /*left_margin*/,
                                       double /*right_margin*/) {
  CompiledMarginStory compiled;
  double size = 0.0;
  auto add = [&](const layout::TextRun& run) {
    if (run.text.empty()) return;
    compiled.pieces.push_back({run, !compiled.pieces.empty()});
    if (std::isfinite(run.font_size)) size = std::max(size, run.font_size);
  };
  for (const auto& run : story.runs) add(run);
  for (const auto& paragraph : story.paragraphs) {
    for (const auto& run : paragraph.runs) add(run);
  }
  if (!compiled.pieces.empty()) {
    compiled.text_paragraph = true;
    // One exact line tall enough for the largest run, at least one point.
    compiled.line_height = std::max<std::int64_t>(20, std::llround(std::min(size, 1584.0) * 1.2 * 20.0));
  }
  for (const auto& folio : story.repeated_runs) {
    compiled.items.push_back({kMarginFolio, &folio, EstimateRunBoxHeight(folio.run), false});
  }
  for (const auto& shape : story.shapes) compiled.items.push_back({kMarginShape, &shape, {}, true});
  return compiled;
}

}  // namespace nxpdf::docx
