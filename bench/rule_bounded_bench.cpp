// Tables drawn with horizontal rules on a page at both page limits (8192
// runs, 2048 shapes) that refuses every frame as late as it can: a bold
// two-column header, 254 body rows in one band, and a stack of equal rules
// below the band whose bands hold no row. Each of the 128 attempts the stage
// allows scans the whole page and parts all the body rows before it is
// refused, so this is the heaviest page the caps let through.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "layout/analysis/tables/rule_bounded_tables.h"
#include "layout/page.h"

namespace {

using nxpdf::layout::Page;
using nxpdf::layout::Shape;
using nxpdf::layout::TextRun;

Shape Rule(double y) {
  Shape shape;
  shape.path = {{nxpdf::layout::kMoveTo, 100, y - 0.5},
                {nxpdf::layout::kLineTo, 400, y - 0.5},
                {nxpdf::layout::kLineTo, 400, y + 0.5},
                {nxpdf::layout::kLineTo, 100, y + 0.5},
                {nxpdf::layout::kClosePath}};
  shape.left = 100;
  shape.top = y - 0.5;
  shape.width = 300;
  shape.height = 1;
  shape.fills = 1;
  return shape;
}

TextRun Run(double left, double baseline, double font_size, double width) {
  TextRun run;
  run.text = "x";
  run.left = left;
  run.top = baseline - 0.82 * font_size;
  run.width = width;
  run.height = font_size;
  run.font_size = font_size;
  return run;
}

Page RefusedFramesPage() {
  Page page;
  page.height = 100000;
  page.shapes.push_back(Rule(10));
  page.shapes.push_back(Rule(20));
  for (double left : {105.0, 250.0}) {
    TextRun header = Run(left, 16, 5, 20);
    header.bold = 1;
    page.text_runs.push_back(std::move(header));
  }
  // Row starts 24 apart in the first column; between them lines of tiny runs
  // in the second column, each its own stretch of text.
  double y = 40;
  for (int row = 0; row < 254 && page.text_runs.size() < 8192; ++row, y += 24) {
    page.text_runs.push_back(Run(105, y, 10, 20));
    for (int line = 0; line < 31 && page.text_runs.size() < 8192; ++line) {
      page.text_runs.push_back(Run(260, y + 4 + 0.5 * line, 0.1, 5));
    }
  }
  while (page.text_runs.size() < 8192) page.text_runs.push_back(Run(500, y + 5000, 1, 1));
  page.shapes.push_back(Rule(y + 10));
  for (int k = 0; page.shapes.size() < 2048; ++k) page.shapes.push_back(Rule(y + 20 + 10 * k));
  return page;
}

void BM_RuleBoundedRefusedFrames(benchmark::State& state) {
  const Page page = RefusedFramesPage();
  for (auto _ : state) {
    Page copy = page;
    Page result = nxpdf::layout::RecognizeRuleBoundedTables(std::move(copy));
    benchmark::DoNotOptimize(result.tables.size());
  }
}
BENCHMARK(BM_RuleBoundedRefusedFrames)->Unit(benchmark::kMillisecond);

}  // namespace
