// One-line paragraphs whose runs are their source's own text (so their lines
// have source line keys) and whose glyph ink is known, for the re-planning
// tests: a 10 pt run in "Arial", baseline given, ink `above` the baseline and
// `below` it, with an exact line box of ascent share 0.8.
#pragma once

#include <memory>
#include <string>

#include "docx/model/document.h"
#include "docx/planning/natural/cell_fixture.h"
#include "layout/page.h"

namespace nxpdf::docx::test {

inline layout::TextRun InkedRun(std::uint64_t operation, const std::string& text, double left, double baseline,
                                double above, double below) {
  layout::TextRun run = KeyedRun(operation, text, left, baseline);
  run.font_metrics.ascent = 0.8;
  run.font_metrics.descent = 0.2;
  auto geometry = std::make_shared<Geometry>(*run.source_geometry);
  geometry->has_ink_box = true;
  geometry->ink_box = {left, baseline - above, left + run.width, baseline + below};
  run.source_geometry = std::move(geometry);
  return run;
}

// A one-line paragraph with an explicit pitch whose first line needs no
// correction: its top lies 0.8 of the pitch above the baseline.
inline layout::Paragraph InkedLine(std::uint64_t operation, double baseline, double pitch, double above = 8.0,
                                   double below = 2.0, const std::string& text = "Line") {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.top = baseline - 0.8 * pitch;
  paragraph.width = 200.0;
  paragraph.height = pitch;
  paragraph.line_height = pitch;
  paragraph.runs.push_back(InkedRun(operation, text, 72.0, baseline, above, below));
  return paragraph;
}

// InkedLine(1, 100, 14) and a second line "Next" of operation 2 on
// `second_baseline`.
inline layout::Paragraph TwoLineParagraph(double second_baseline) {
  layout::Paragraph paragraph = InkedLine(1, 100.0, 14.0);
  paragraph.runs.push_back(InkedRun(2, "Next", 72.0, second_baseline, 8.0, 2.0));
  return paragraph;
}

// The run's font, "Arial" upright, embedded with its program.
inline void EmbedArial(layout::Page& page) {
  layout::EmbeddedFont& font = page.embedded_fonts.emplace_back();
  font.name = "Arial";
  font.program = std::make_shared<const std::vector<std::uint8_t>>(1, 0);
}

}  // namespace nxpdf::docx::test
