// Text runs for the line geometry tests: upright, filled runs whose baseline
// comes from exact source geometry.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "layout/page.h"

namespace nxpdf::test {

// A run over [left, left + width) on `baseline`, its top 0.8 x size above
// the baseline, with one glyph position per byte of `text`, half a size
// apart.
inline layout::TextRun RunOnBaseline(std::string text, double left, double width, double baseline = 100.0,
                                     double size = 10.0) {
  layout::TextRun run;
  run.left = left;
  run.width = width;
  run.font_size = size;
  run.height = size;
  run.top = baseline - 0.8 * size;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->origin = {left, baseline};
  geometry->baseline_point = {left, baseline};
  for (std::size_t i = 0; i < text.size(); ++i) geometry->glyph_offsets.push_back(0.5 * size * static_cast<double>(i));
  geometry->glyph_count = text.size();
  run.source_geometry = std::move(geometry);
  run.text = std::move(text);
  return run;
}

// RunOnBaseline with font metrics that give an ascent fraction of 0.8.
inline layout::TextRun MetricRunOnBaseline(std::string text, double left, double width, double baseline,
                                           double size = 10.0) {
  layout::TextRun run = RunOnBaseline(std::move(text), left, width, baseline, size);
  run.font_metrics.ascent = 0.8;
  run.font_metrics.descent = 0.2;
  return run;
}

// A paragraph at x 72, 200 wide, of one 150 pt run "line" per baseline
// (size 10, metrics of MetricRunOnBaseline).
inline layout::Paragraph ParagraphOfBaselines(const std::vector<double>& baselines) {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.width = 200.0;
  for (double baseline : baselines) paragraph.runs.push_back(MetricRunOnBaseline("line", 72.0, 150.0, baseline));
  paragraph.top = paragraph.runs.front().top;
  paragraph.height = baselines.back() - baselines.front() + 10.0;
  return paragraph;
}

// The run's own copy of its shared source geometry, to change.
inline layout::TextRun::SourceGeometry& EditSourceGeometry(layout::TextRun& run) {
  auto copy = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
  run.source_geometry = copy;
  return *copy;
}

}  // namespace nxpdf::test
