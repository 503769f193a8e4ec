// Table-cell runs whose text is the source's own text, so that their lines
// get source line keys: an upright geometry per run with one origin per
// glyph and measured vertical line metrics.
#pragma once

#include <memory>
#include <string>

#include "layout/page.h"

namespace nxpdf::docx::test {

using Geometry = layout::TextRun::SourceGeometry;
using SourceText = layout::TextRun::SourceText;

// Glyph origins 6 pt apart.
inline std::shared_ptr<Geometry> Upright(double origin_x, double baseline, std::size_t glyphs) {
  auto geometry = std::make_shared<Geometry>();
  geometry->x_axis = {10.0, 0.0};
  geometry->y_axis = {0.0, -10.0};
  geometry->origin = {origin_x, baseline};
  geometry->baseline_point = {origin_x, baseline};
  geometry->glyph_count = glyphs;
  for (std::size_t i = 0; i < glyphs; ++i) geometry->glyph_offsets.push_back(6.0 * static_cast<double>(i));
  return geometry;
}

inline std::shared_ptr<SourceText> Source(std::uint64_t page, std::uint64_t operation, const std::string& text,
                                          double left, double baseline) {
  auto source = std::make_shared<SourceText>();
  source->page_index = page;
  source->operation = operation;
  source->text = text;
  source->left = left;
  source->geometry = Upright(left, baseline, text.size());
  return source;
}

// A 10 pt run showing `text` of `source` on its own baseline; its box is
// 12 pt high from 8 pt above the baseline.
inline layout::TextRun KeyedRun(const std::shared_ptr<SourceText>& source, const std::string& text, double left,
                                double baseline) {
  layout::TextRun run;
  run.text = text;
  run.left = left;
  run.width = 6.0 * static_cast<double>(text.size());
  run.top = baseline - 8.0;
  run.height = 12.0;
  run.font_size = 10.0;
  run.source_text = source;
  run.source_geometry = Upright(left, baseline, text.size());
  run.font_metrics.line_ascent = 0.8;
  run.font_metrics.line_descent = 0.2;
  run.font_metrics.line_height = 1.0;
  return run;
}

// A run that is its own source text (operation `operation` of page 0).
inline layout::TextRun KeyedRun(std::uint64_t operation, const std::string& text, double left, double baseline) {
  return KeyedRun(Source(0, operation, text, left, baseline), text, left, baseline);
}

}  // namespace nxpdf::docx::test
