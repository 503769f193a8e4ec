// Cost of layout pass C on generated pages that drive its two budgeted
// paths: many line blocks on a few baselines (every block would examine
// every other one on its baseline) and many shaded boxes over many
// paragraphs (every box against every paragraph). Argument: text runs.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "layout/analysis/structure/structure_groups.h"
#include "layout/analysis/structure/list_fixture.h"
#include "layout/page.h"

namespace {

using nxpdf::layout::Page;
using nxpdf::layout::Shape;
using nxpdf::layout::StructureTag;
using nxpdf::layout::TextRun;

// The list tests' 10-point run, 10 points wide.
TextRun Run(std::string text, double left, double top, std::uint64_t paint) {
  return nxpdf::layout::list_fixture::TextRunAt(std::move(text), left, top, 10.0, 10.0, paint);
}

// Lines of up to 16,384 one-word blocks, 31 pt apart (too far to share a
// block), 100 pt between lines.
Page CrowdedBaselines(std::int64_t runs) {
  Page page;
  for (std::int64_t i = 0; i < runs; ++i) {
    const std::int64_t line = i / 16384, column = i % 16384;
    page.text_runs.push_back(Run("w", 41.0 * static_cast<double>(column), 100.0 + 100.0 * static_cast<double>(line),
                                 static_cast<std::uint64_t>(i + 1)));
  }
  return page;
}

// One tagged address paragraph per run, and a shaded box for every fourth
// run, each box holding no paragraph.
Page BoxesOverParagraphs(std::int64_t runs) {
  Page page;
  page.height = 1e7;
  std::uint64_t paint = 1;
  for (std::int64_t i = 0; i < runs; ++i) {
    TextRun run = Run("https://example.org/" + std::to_string(i), 50.0, 20.0 * static_cast<double>(i), paint++);
    StructureTag tag;
    tag.structure_type = "P";
    tag.element_id = static_cast<std::int32_t>(i + 1);
    run.semantic_path.push_back(tag);
    page.text_runs.push_back(std::move(run));
  }
  for (std::int64_t i = 0; i < runs / 4; ++i) {
    Shape box;
    const double top = 20.0 * static_cast<double>(i) + 13.0;
    box.path = {{nxpdf::layout::kMoveTo, 300, top}, {nxpdf::layout::kLineTo, 320, top},
                {nxpdf::layout::kLineTo, 320, top + 5}, {nxpdf::layout::kLineTo, 300, top + 5},
                {nxpdf::layout::kClosePath}};
    box.left = 300.0;
    box.top = top;
    box.width = 20.0;
    box.height = 5.0;
    box.fills = 1;
    box.paint_order = paint++;
    page.shapes.push_back(std::move(box));
  }
  return page;
}

void RunPass(benchmark::State& state, Page (*make)(std::int64_t)) {
  const Page source = make(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Page page = source;
    state.ResumeTiming();
    Page result = nxpdf::layout::GroupStructureElements(std::move(page));
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    result = Page();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

void BM_CrowdedBaselines(benchmark::State& state) { RunPass(state, CrowdedBaselines); }
void BM_BoxesOverParagraphs(benchmark::State& state) { RunPass(state, BoxesOverParagraphs); }

BENCHMARK(BM_CrowdedBaselines)->RangeMultiplier(4)->Range(4096, 65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxesOverParagraphs)->RangeMultiplier(4)->Range(4096, 65536)->Unit(benchmark::kMillisecond);

}  // namespace
