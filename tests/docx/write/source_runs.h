// The plain 10 pt Arial run the writer tests build paragraphs from.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "layout/page.h"

namespace nxpdf::docx::testing {

inline layout::TextRun SourceRun(std::string text, double left) {
  layout::TextRun run;
  run.text = std::move(text);
  run.font_family = "Arial";
  run.font_size = 10.0;
  run.left = left;
  run.top = 100.0;
  run.width = 30.0;
  run.height = 12.0;
  return run;
}

// The same run as a content stream shows it: its glyphs were painted, so it
// carries a source geometry.
inline layout::TextRun PaintedRun(std::string text, double left) {
  layout::TextRun run = SourceRun(std::move(text), left);
  run.source_geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  return run;
}

}  // namespace nxpdf::docx::testing
