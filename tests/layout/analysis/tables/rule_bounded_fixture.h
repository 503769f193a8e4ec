// Small pages for the tests of tables drawn with horizontal rules: filled
// bars and stroked lines as rules, plain runs whose baseline is where the
// test says (top = baseline − 0.82 × font size), and a three-rule table in
// the style of a scientific paper.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/bounding_rules.h"
#include "layout/page.h"

namespace nxpdf::layout::testing {

// A filled rectangle drawn as move, line, line, line, close.
inline Shape FilledBar(double left, double top, double width, double height) {
  Shape shape;
  const double right = left + width, bottom = top + height;
  shape.path = {{kMoveTo, left, top}, {kLineTo, right, top}, {kLineTo, right, bottom}, {kLineTo, left, bottom},
                {kClosePath}};
  shape.left = left;
  shape.top = top;
  shape.width = width;
  shape.height = height;
  shape.fills = true;
  return shape;
}

// A horizontal rule one point thick centred on y.
inline Shape HorizontalBar(double y, double start, double end) { return FilledBar(start, y - 0.5, end - start, 1.0); }

// A stroked straight line from (x0, y0) to (x1, y1), half a point wide.
inline Shape StrokedLine(double x0, double y0, double x1, double y1) {
  Shape shape;
  shape.path = {{kMoveTo, x0, y0}, {kLineTo, x1, y1}};
  shape.left = std::min(x0, x1);
  shape.top = std::min(y0, y1);
  shape.width = std::max(x0, x1) - shape.left;
  shape.height = std::max(y0, y1) - shape.top;
  shape.strokes = true;
  shape.stroke_width = 0.5;
  return shape;
}

// A run of `width` points whose baseline (no source geometry) is `baseline`.
inline TextRun RunAt(std::string text, double left, double baseline, double width = 20.0,
                     double font_size = 10.0) {
  TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.width = width;
  run.font_size = font_size;
  run.top = baseline - 0.82 * font_size;
  run.height = font_size;
  return run;
}

// A table of three columns framed by a top rule at `top`, a rule under the
// header at `second` and a bottom rule at `bottom`, all from `left` to
// `right`. The header row holds "H0", "H1", "H2" at x 105, 205 and 305 on
// baseline second − 6; body row k (from 1) holds "r<k>c<c>" at the same x on
// baseline second + 14 + 18 (k − 1). Runs are 20 points wide, size 10.
struct RuleTable {
  double left = 100.0;
  double right = 400.0;
  double top = 100.0;
  double second = 120.0;
  double bottom = 200.0;
  std::vector<double> column_lefts{105.0, 205.0, 305.0};
  int body_rows = 3;
  double header_font = 10.0;
  double header_baseline_offset = 6.0;  // how far above the second rule the header baseline lies
  double run_width = 20.0;
  bool bold_header = false;
};

// The rules are shapes 0, 1, 2 (top, second, bottom); header runs come
// first, then the body rows top to bottom, each left to right. Paint orders
// follow list order from 1, runs after shapes.
inline Page MakeRuleTablePage(const RuleTable& table) {
  Page page;
  for (double y : {table.top, table.second, table.bottom}) {
    page.shapes.push_back(HorizontalBar(y, table.left, table.right));
  }
  const double header_baseline = table.second - table.header_baseline_offset;
  for (std::size_t c = 0; c < table.column_lefts.size(); ++c) {
    TextRun run =
        RunAt("H" + std::to_string(c), table.column_lefts[c], header_baseline, table.run_width, table.header_font);
    run.bold = table.bold_header;
    page.text_runs.push_back(std::move(run));
  }
  for (int k = 1; k <= table.body_rows; ++k) {
    for (std::size_t c = 0; c < table.column_lefts.size(); ++c) {
      page.text_runs.push_back(RunAt("r" + std::to_string(k) + "c" + std::to_string(c), table.column_lefts[c],
                                     table.second + 14.0 + 18.0 * (k - 1), table.run_width));
    }
  }
  std::uint64_t order = 1;
  for (Shape& shape : page.shapes) shape.paint_order = order++;
  for (TextRun& run : page.text_runs) run.paint_order = order++;
  return page;
}

// The joined rules of a page and the three that frame its table: of the
// horizontal rules by position, the first, the second and the last.
struct Framed {
  std::vector<BoundingRule> rules;
  std::size_t top = 0, second = 0, bottom = 0;
};

inline Framed FrameOf(const Page& page) {
  Framed framed;
  framed.rules = FindBoundingRules(page);
  std::vector<std::size_t> horizontal;
  for (std::size_t r = 0; r < framed.rules.size(); ++r) {
    if (framed.rules[r].is_horizontal) horizontal.push_back(r);
  }
  StableSort(horizontal, [&framed](std::size_t a, std::size_t b) {
    return framed.rules[a].position < framed.rules[b].position;
  });
  if (horizontal.size() >= 3) {
    framed.top = horizontal[0];
    framed.second = horizontal[1];
    framed.bottom = horizontal.back();
  }
  return framed;
}

// The texts of a cell's runs, in their order.
inline std::vector<std::string> CellTexts(const LayoutTableCell& cell) {
  std::vector<std::string> texts;
  for (const TextRun& run : cell.runs) texts.push_back(run.text);
  return texts;
}

}  // namespace nxpdf::layout::testing
