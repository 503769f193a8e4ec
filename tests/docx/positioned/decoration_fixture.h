// Small pages for the decoration pass tests: rectangles and hairlines as the
// interpreter paints them, and runs with the glyph geometry the shape tests
// read.
#pragma once

#include <memory>
#include <string>

#include "docx/positioned/positioned_page_builders.h"
#include "layout/page.h"

namespace nxpdf::test {

// A filled rectangle drawn as move, three lines and a close.
inline layout::Shape FilledRect(double x, double y, double w, double h, layout::Rgb rgb, std::uint64_t order) {
  layout::Shape shape = positioned::RectShape(x, y, w, h, order);
  shape.fill_rgb = rgb;
  return shape;
}

// A horizontal stroked line from x0 to x1 at y.
inline layout::Shape StrokedLine(double x0, double x1, double y, double line_width, layout::Rgb rgb,
                                 std::uint64_t order) {
  layout::Shape shape;
  shape.path = {{layout::kMoveTo, x0, y}, {layout::kLineTo, x1, y}};
  shape.left = x0;
  shape.top = y;
  shape.width = x1 - x0;
  shape.height = 0.0;
  shape.strokes = true;
  shape.stroke_rgb = rgb;
  shape.stroke_width = line_width;
  shape.paint_order = order;
  return shape;
}

// An upright run on `baseline` whose glyph ink reaches 0.7 em up and 0.2 em
// down, with one glyph per character.
inline layout::TextRun GlyphRun(std::string text, double x, double width, double baseline, double size,
                                std::uint64_t order, std::string font_name = "Helvetica") {
  layout::TextRun run;
  run.text = std::move(text);
  run.left = x;
  run.width = width;
  run.top = baseline - 0.8 * size;
  run.height = size;
  run.font_size = size;
  run.paint_order = order;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->font_name = std::move(font_name);
  geometry->baseline_point = {x, baseline};
  geometry->has_ink_box = true;
  geometry->ink_box = {x, baseline - 0.7 * size, x + width, baseline + 0.2 * size};
  geometry->glyph_count = run.text.size();
  run.source_geometry = geometry;
  return run;
}

}  // namespace nxpdf::test
