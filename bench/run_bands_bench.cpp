// Column gutter detection on large pages: two columns of text (one gutter,
// the common case) and a staircase of one-gap lines (a cluster per line,
// the quadratic case that the examination budget stops). From 4,096 to
// 65,536 runs the time should grow about 16 times and at most about 25.
#include <benchmark/benchmark.h>

#include "layout/analysis/run_bands.h"

namespace {

using nxpdf::layout::Page;
using nxpdf::layout::TextRun;

TextRun Run(double left, double right, double top) {
  TextRun run;
  run.text = "text";
  run.left = left;
  run.width = right - left;
  run.top = top;
  run.height = 10.0;
  run.font_size = 10.0;
  return run;
}

Page TwoColumns(std::int64_t runs) {
  Page page;
  page.height = 12.0 * static_cast<double>(runs / 2) + 200.0;
  for (std::int64_t line = 0; line < runs / 2; ++line) {
    const double top = 100.0 + 12.0 * static_cast<double>(line);
    page.text_runs.push_back(Run(72.0, 272.0, top));
    page.text_runs.push_back(Run(292.0, 492.0, top));
  }
  return page;
}

Page Staircase(std::int64_t runs) {
  Page page;
  page.height = 12.0 * static_cast<double>(runs / 2) + 200.0;
  for (std::int64_t line = 0; line < runs / 2; ++line) {
    const double top = 100.0 + 12.0 * static_cast<double>(line);
    const double c = 50.0 + 16.0 * static_cast<double>(line);
    page.text_runs.push_back(Run(0.0, c, top));
    page.text_runs.push_back(Run(c + 10.0, c + 70.0, top));
  }
  return page;
}

void BM_RunBandsTwoColumns(benchmark::State& state) {
  const Page page = TwoColumns(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nxpdf::layout::BuildRunBands(page));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RunBandsTwoColumns)->RangeMultiplier(4)->Range(4096, 65536)->Complexity();

void BM_RunBandsStaircase(benchmark::State& state) {
  const Page page = Staircase(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nxpdf::layout::BuildRunBands(page));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RunBandsStaircase)->RangeMultiplier(4)->Range(4096, 65536)->Complexity();

}  // namespace
