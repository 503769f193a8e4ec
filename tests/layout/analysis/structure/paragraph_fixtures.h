// Small runs, blocks and shapes for the paragraph tests. A run of size s
// has its baseline at top + 0.82 × s unless it carries source geometry.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "layout/analysis/structure/line_blocks.h"
#include "layout/page.h"
#include "layout/analysis/tables/ruled_page.h"
#include "list_fixture.h"

namespace nxpdf::layout::testing {

// The list tests' run, with the paint order before the size.
inline TextRun Word(std::string text, double left, double top, double width, std::uint64_t paint_order,
                    double size = 10.0) {
  return list_fixture::TextRunAt(std::move(text), left, top, width, size, paint_order);
}

using list_fixture::Tag;

// Exact source geometry: the origin at the run's left, the advance its
// width, one glyph per character (ASCII text), an ink box inside the run.
inline TextRun Exact(TextRun run) {
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->origin = {run.left, run.top + 0.82 * run.font_size};
  geometry->baseline_point = geometry->origin;
  geometry->advance = run.width;
  geometry->glyph_count = run.text.size();
  geometry->ink_box = {run.left, run.top + 1.0, run.left + run.width, run.top + run.height - 1.0};
  geometry->has_ink_box = true;
  run.source_geometry = std::move(geometry);
  return run;
}

// A filled rectangle as the interpreter emits it (move, three lines, close),
// by its width and height.
inline Shape Rectangle(double left, double top, double width, double height, std::uint64_t paint_order) {
  return ruled_fixture::FilledRect(left, top, left + width, top + height, {0, 0, 0}, paint_order);
}

// A block as BuildLineBlocks would measure it, for the pair tests.
inline LineBlock Block(std::string text, double left, double top, double right, std::uint64_t first_paint,
                       std::uint64_t last_paint, double size = 10.0) {
  LineBlock block;
  block.text = std::move(text);
  block.left = left;
  block.top = top;
  block.right = right;
  block.bottom = top + 1.2 * size;
  block.baseline = top + 0.82 * size;
  block.font_size = size;
  block.min_paint_order = first_paint;
  block.max_paint_order = last_paint;
  block.band_left = 0.0;
  block.band_right = 612.0;
  return block;
}

inline constexpr auto& RunTexts = list_fixture::Texts;

inline std::vector<std::vector<std::string>> ParagraphTexts(const Page& page) {
  std::vector<std::vector<std::string>> texts;
  for (const Paragraph& paragraph : page.paragraphs) texts.push_back(RunTexts(paragraph.runs));
  return texts;
}

}  // namespace nxpdf::layout::testing
