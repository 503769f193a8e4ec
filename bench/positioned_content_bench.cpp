// Classifying one generated page of 2,000 one-line paragraphs, 2,000 loose
// runs that stay positioned and 1,000 shapes.
#include <benchmark/benchmark.h>

#include <memory>

#include "docx/positioned/positioned_content.h"
#include "layout/analysis/run_bands.h"

namespace {

using namespace nxpdf;

layout::TextRun Run(double x, double top, double width, std::uint64_t paint) {
  layout::TextRun run;
  run.text = "a line of text";
  run.left = x;
  run.top = top;
  run.width = width;
  run.height = 10;
  run.font_size = 10;
  run.paint_order = paint;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->x_axis = {10, 0};
  geometry->y_axis = {0, -10};
  geometry->origin = {x, top + 8};
  geometry->baseline_point = {x, top + 8};
  geometry->advance = width;
  geometry->ink_box = {x, top, x + width, top + 10};
  geometry->has_ink_box = 1;
  run.source_geometry = std::move(geometry);
  return run;
}

layout::Page GeneratedPage() {
  layout::Page page;
  page.width = 612;
  page.height = 24'100;
  std::uint64_t paint = 1;
  for (int i = 0; i < 2000; ++i) {
    layout::Paragraph p;
    p.runs = {Run(72, 40 + 12.0 * i, 200, paint++)};
    p.left = 72;
    p.top = 40 + 12.0 * i;
    p.width = 200;
    p.height = 10;
    p.paint_order = p.runs[0].paint_order;
    page.paragraphs.push_back(std::move(p));
    layout::TextRun loose = Run(350, 40 + 12.0 * i, 150, paint++);
    loose.rotation = 5;  // stays a positioned loose run
    page.text_runs.push_back(std::move(loose));
  }
  for (int i = 0; i < 1000; ++i) {
    layout::Shape s;
    s.left = 290;
    s.top = 40 + 24.0 * i;
    s.width = 20;
    s.height = 5;
    s.fills = 1;
    s.paint_order = paint++;
    page.shapes.push_back(std::move(s));
  }
  return page;
}

void BM_ClassifyGeneratedPage(benchmark::State& state) {
  const layout::Page source = GeneratedPage();
  const layout::PageRunBands bands = layout::BuildRunBands(source);
  std::size_t blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    layout::Page page = source;
    docx::PageFlowPlan plan;
    state.ResumeTiming();
    docx::ClassifyPagePositionedContent(page, plan, bands);
    benchmark::DoNotOptimize(plan.nativeBlocks.data());
    blocks = plan.nativeBlocks.size();
  }
  if (blocks != 2000) state.SkipWithError("the paragraphs did not all flow");
}
BENCHMARK(BM_ClassifyGeneratedPage)->Unit(benchmark::kMillisecond);

}  // namespace
