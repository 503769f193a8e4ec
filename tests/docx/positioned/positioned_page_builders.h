// Small page builders for the positioned-content tests: upright runs with source
// geometry, paragraphs boxed around their runs, rule shapes and pictures.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "layout/page.h"

namespace nxpdf::test::positioned {

// A run without source geometry (baseline top + 0.82 em).
inline layout::TextRun PlainRun(double x, double top, double width, double size, std::string text = "word",
                                std::uint64_t paint = 0) {
  layout::TextRun run;
  run.text = std::move(text);
  run.left = x;
  run.top = top;
  run.width = width;
  run.height = size;
  run.font_size = size;
  run.paint_order = paint;
  return run;
}

// An upright run whose top is `top`, whose baseline lies 0.8 em lower and
// whose glyph ink fills the box; `paint` is its paint order.
inline layout::TextRun GeoRun(double x, double top, double width, double size, std::string text = "word",
                              std::uint64_t paint = 0) {
  layout::TextRun run = PlainRun(x, top, width, size, std::move(text), paint);
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->x_axis = {size, 0.0};
  geometry->y_axis = {0.0, -size};
  geometry->origin = {x, top + 0.8 * size};
  geometry->baseline_point = {x, top + 0.8 * size};
  geometry->advance = width;
  geometry->extent = width;
  // One glyph per byte of ASCII text, evenly spaced: a clean glyph sequence.
  const std::size_t glyphs = std::max<std::size_t>(run.text.size(), 1);
  geometry->glyph_count = run.text.size();
  for (std::size_t i = 0; i < run.text.size(); ++i) geometry->glyph_offsets.push_back(i * width / glyphs);
  geometry->character_spacing = 0.0;
  geometry->last_glyph_width = width / glyphs;
  geometry->glyph_width_sum = width;
  geometry->ink_box = {x, top, x + width, top + size};
  geometry->has_ink_box = true;
  run.source_geometry = std::move(geometry);
  return run;
}

inline layout::Paragraph ParagraphOf(std::vector<layout::TextRun> runs) {
  layout::Paragraph p;
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (const auto& r : runs) {
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.left + r.width);
    bottom = std::max(bottom, r.top + r.height);
  }
  p.left = left;
  p.top = top;
  p.width = right - left;
  p.height = bottom - top;
  p.paint_order = runs.empty() ? 0 : runs.front().paint_order;
  p.runs = std::move(runs);
  return p;
}

// `lines` lines of one run each, `pitch` apart, starting at `top`.
inline layout::Paragraph BlockOf(double x, double top, double width, double size, int lines, double pitch,
                                 std::uint64_t first_paint = 0) {
  std::vector<layout::TextRun> runs;
  for (int i = 0; i < lines; ++i) {
    runs.push_back(GeoRun(x, top + i * pitch, width, size, "line text here", first_paint ? first_paint + i : 0));
  }
  return ParagraphOf(std::move(runs));
}

// A filled rectangle path with its box set.
inline layout::Shape RectShape(double x, double y, double w, double h, std::uint64_t paint = 0) {
  layout::Shape s;
  s.path = {{layout::kMoveTo, x, y},
            {layout::kLineTo, x + w, y},
            {layout::kLineTo, x + w, y + h},
            {layout::kLineTo, x, y + h},
            {layout::kClosePath}};
  s.left = x;
  s.top = y;
  s.width = w;
  s.height = h;
  s.fills = true;
  s.paint_order = paint;
  return s;
}

inline layout::Image PictureAt(double x, double y, double w, double h, std::uint64_t paint = 0) {
  layout::Image image;
  image.encoded_bytes = {0x89, 'P', 'N', 'G'};
  image.format = "png";
  image.media_type = "image/png";
  image.left = x;
  image.top = y;
  image.width = w;
  image.height = h;
  image.paint_order = paint;
  return image;
}

inline layout::Page PageOf(double width, double height) {
  layout::Page page;
  page.width = width;
  page.height = height;
  return page;
}

}  // namespace nxpdf::test::positioned
