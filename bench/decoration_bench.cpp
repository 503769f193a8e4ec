// The decoration passes on one large page: `shapes` filled rectangles (a
// highlight behind every other run, the rest thin bars under runs) and
// `runs` plain runs in 50 lines. At 5,000 shapes the page is over the
// 4,096-shape limit of the shape-pair steps and costs only the linear
// passes; at 4,000 shapes every step runs, and the work budgets bound the
// bar tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "docx/positioned/positioned_content_passes.h"

namespace {

using nxpdf::docx::Document;
using nxpdf::layout::Page;
using nxpdf::layout::Shape;
using nxpdf::layout::TextRun;

Shape Rect(double x, double y, double w, double h, std::uint64_t order) {
  Shape shape;
  shape.path = {{nxpdf::layout::kMoveTo, x, y},
                {nxpdf::layout::kLineTo, x + w, y},
                {nxpdf::layout::kLineTo, x + w, y + h},
                {nxpdf::layout::kLineTo, x, y + h},
                {nxpdf::layout::kClosePath}};
  shape.left = x;
  shape.top = y;
  shape.width = w;
  shape.height = h;
  shape.fills = 1;
  shape.fill_rgb = {255, 255, 0};
  shape.paint_order = order;
  return shape;
}

Page LargePage(std::int64_t shapes, std::int64_t runs) {
  Page page;
  std::uint64_t order = 1;
  const std::int64_t per_line = runs / 50;
  const double width = 600.0 / static_cast<double>(per_line);
  for (std::int64_t s = 0; s < shapes; ++s) {
    const std::int64_t r = s % runs;
    const double x = 6.0 + width * static_cast<double>(r % per_line);
    const double baseline = 20.0 + 15.0 * static_cast<double>(r / per_line);
    page.shapes.push_back(s % 2 == 0 ? Rect(x, baseline - 10.0, width, 13.0, order++)
                                     : Rect(x, baseline + 1.5, width, 0.5, order++));
  }
  nxpdf::layout::Paragraph paragraph;
  for (std::int64_t r = 0; r < runs; ++r) {
    TextRun run;
    run.text = "ab";
    run.left = 6.0 + width * static_cast<double>(r % per_line);
    run.width = width;
    const double baseline = 20.0 + 15.0 * static_cast<double>(r / per_line);
    run.top = baseline - 8.0;
    run.height = 10.0;
    run.font_size = 10.0;
    run.paint_order = order++;
    auto geometry = std::make_shared<TextRun::SourceGeometry>();
    geometry->baseline_point = {run.left, baseline};
    geometry->has_ink_box = 1;
    geometry->ink_box = {run.left, baseline - 7.0, run.left + width, baseline + 1.0};
    run.source_geometry = geometry;
    paragraph.runs.push_back(std::move(run));
  }
  page.paragraphs.push_back(std::move(paragraph));
  return page;
}

void BM_DecorationPasses(benchmark::State& state) {
  const Page page = LargePage(state.range(0), state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    Document document;
    document.pages.push_back(page);
    state.ResumeTiming();
    document = nxpdf::docx::RasterizeComplexVectorPaint(std::move(document));
    document = nxpdf::docx::NormalizePageShapes(std::move(document));
    document = nxpdf::docx::MarkVectorDecoratedParagraphs(std::move(document));
    document = nxpdf::docx::AttachRunBackgroundShapes(std::move(document));
    document = nxpdf::docx::ExpandPageStoryWidths(std::move(document));
    document = nxpdf::docx::MarkPageBackgrounds(std::move(document));
    benchmark::DoNotOptimize(document.pages[0].shapes.size());
  }
}
BENCHMARK(BM_DecorationPasses)->Args({5000, 5000})->Args({4000, 5000})->Unit(benchmark::kMillisecond);

}  // namespace
