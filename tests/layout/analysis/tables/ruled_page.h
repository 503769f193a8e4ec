// Small page fixtures for the ruled-grid tests: filled bars, stroked lines,
// grids drawn piece by piece, and plain text runs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout::ruled_fixture {

inline PathElement Point(std::int32_t kind, double x, double y) {
  PathElement element;
  element.kind = kind;
  element.x1 = x;
  element.y1 = y;
  return element;
}

// A closed rectangle path: move, three lines, close.
inline std::vector<PathElement> RectanglePath(double left, double top, double right, double bottom) {
  return {Point(kMoveTo, left, top), Point(kLineTo, right, top), Point(kLineTo, right, bottom),
          Point(kLineTo, left, bottom), Point(kClosePath, 0, 0)};
}

inline Shape FilledRect(double left, double top, double right, double bottom, Rgb rgb = {0, 0, 0},
                        std::uint64_t paint_order = 0) {
  Shape shape;
  shape.path = RectanglePath(left, top, right, bottom);
  shape.left = left;
  shape.top = top;
  shape.width = right - left;
  shape.height = bottom - top;
  shape.fills = true;
  shape.fill_rgb = rgb;
  shape.paint_order = paint_order;
  return shape;
}

// A stroked straight line from (x0, y0) to (x1, y1).
inline Shape StrokedLine(double x0, double y0, double x1, double y1, double width = 1.0, Rgb rgb = {0, 0, 0},
                         std::uint64_t paint_order = 0) {
  Shape shape;
  shape.path = {Point(kMoveTo, x0, y0), Point(kLineTo, x1, y1)};
  shape.left = std::min(x0, x1) - width / 2;
  shape.top = std::min(y0, y1) - width / 2;
  shape.width = std::abs(x1 - x0) + width;
  shape.height = std::abs(y1 - y0) + width;
  shape.strokes = true;
  shape.stroke_rgb = rgb;
  shape.stroke_width = width;
  shape.paint_order = paint_order;
  return shape;
}

// Which line pieces between neighbouring crossings a grid leaves undrawn:
// vertical (column edge, row interval) and horizontal (row edge, column
// interval).
struct GridGaps {
  std::function<bool(std::size_t, std::size_t)> vertical = [](std::size_t, std::size_t) { return false; };
  std::function<bool(std::size_t, std::size_t)> horizontal = [](std::size_t, std::size_t) { return false; };
};

// Draws a grid as 1-point black stroked lines, one shape per piece between
// neighbouring crossings, each with its own paint order from `paint_order`.
inline void AddStrokedGrid(Page& page, const std::vector<double>& xs, const std::vector<double>& ys,
                           std::uint64_t& paint_order, const GridGaps& gaps = {}) {
  for (std::size_t i = 0; i < xs.size(); ++i) {
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      if (!gaps.vertical(i, j)) page.shapes.push_back(StrokedLine(xs[i], ys[j], xs[i], ys[j + 1], 1, {0, 0, 0}, paint_order++));
    }
  }
  for (std::size_t k = 0; k < ys.size(); ++k) {
    for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
      if (!gaps.horizontal(k, c)) page.shapes.push_back(StrokedLine(xs[c], ys[k], xs[c + 1], ys[k], 1, {0, 0, 0}, paint_order++));
    }
  }
}

// Draws every full grid line as one filled black bar of `thickness`.
inline void AddBarGrid(Page& page, const std::vector<double>& xs, const std::vector<double>& ys, double thickness,
                       std::uint64_t& paint_order, Rgb rgb = {0, 0, 0}) {
  const double half = thickness / 2;
  for (double x : xs) page.shapes.push_back(FilledRect(x - half, ys.front(), x + half, ys.back(), rgb, paint_order++));
  for (double y : ys) page.shapes.push_back(FilledRect(xs.front(), y - half, xs.back(), y + half, rgb, paint_order++));
}

// A plain upright 10-point black run.
inline TextRun TextAt(std::string text, double left, double top, double width, std::uint64_t paint_order = 0,
                   double height = 12.0) {
  TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = height;
  run.font_size = 10.0;
  run.paint_order = paint_order;
  return run;
}

inline std::vector<std::string> CellTexts(const LayoutTableCell& cell) {
  std::vector<std::string> texts;
  for (const TextRun& run : cell.runs) texts.push_back(run.text);
  return texts;
}

}  // namespace nxpdf::layout::ruled_fixture
