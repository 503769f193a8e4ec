// Column gutter detection on large pages: two columns of text (one gutter,
// the common case) and a staircase of one-gap lines (a cluster per line,
// the quadratic case that the examination budget stops). From 4,096 to
// 65,536 runs the time should grow about 16 times and at most about 25.
#include <benchmark/benchmark.h>

#include <utility>

#include "layout/analysis/run_bands.h"
#include "support/layout_page.h"

namespace {

using nxpdf::layout::Page;
using nxpdf::layout::TextRun;

TextRun Run(double left, double right, double top) { return nxpdf::test::RunOver(left, right, top, 10.0, 10.0); }

// A page of runs / 2 lines 12 points apart, each of the two runs that
// `line` gives for its index and top.
template <typename Line>
Page PageOfLines(std::int64_t runs, Line line) {
  Page page;
  page.height = 12.0 * static_cast<double>(runs / 2) + 200.0;
  for (std::int64_t i = 0; i < runs / 2; ++i) {
    const auto [first, second] = line(static_cast<double>(i), 100.0 + 12.0 * static_cast<double>(i));
    page.text_runs.push_back(first);
    page.text_runs.push_back(second);
  }
  return page;
}

Page TwoColumns(std::int64_t runs) {
  return PageOfLines(runs, [](double, double top) { return std::pair{Run(72.0, 272.0, top), Run(292.0, 492.0, top)}; });
}

Page Staircase(std::int64_t runs) {
  return PageOfLines(runs, [](double i, double top) {
    const double c = 50.0 + 16.0 * i;
    return std::pair{Run(0.0, c, top), Run(c + 10.0, c + 70.0, top)};
  });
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
