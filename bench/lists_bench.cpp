// List recognition on pages whose bullet items stand at an irregular pitch:
// every chain runs to the end of the page and fails the pitch test, so each
// item restarts a chain. The examination budget keeps the pass from growing
// with the square of the page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "layout/analysis/structure/lists.h"
#include "layout/analysis/structure/untagged_lists.h"
#include "layout/page.h"

namespace {

using nxpdf::layout::Page;
using nxpdf::layout::TextRun;

TextRun MakeRun(const char* text, double left, double top, double width, std::uint64_t paint_order) {
  TextRun run;
  run.text = text;
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = 12.0;
  run.font_size = 10.0;
  run.paint_order = paint_order;
  return run;
}

// `runs` runs: bullet items of a label and a body run, 12 and 30 points
// apart in turn.
Page IrregularBulletPage(std::int64_t runs) {
  Page page;
  page.text_runs.reserve(static_cast<std::size_t>(runs));
  double top = 0.0;
  for (std::int64_t i = 0; i < runs / 2; ++i) {
    page.text_runs.push_back(MakeRun("\u2022", 72.0, top, 6.0, page.TakePaintOrder()));
    page.text_runs.push_back(MakeRun("Item text", 90.0, top, 100.0, page.TakePaintOrder()));
    top += i % 2 == 0 ? 12.0 : 30.0;
  }
  return page;
}

// Times `pass` on fresh copies of `page`; copying and freeing are not timed.
template <typename Pass>
void TimePassOnCopies(benchmark::State& state, const Page& page, Pass pass) {
  for (auto _ : state) {
    state.PauseTiming();
    Page copy = page;
    state.ResumeTiming();
    Page result = pass(std::move(copy));
    benchmark::DoNotOptimize(result.paragraphs.size());
    state.PauseTiming();
    result = Page{};
    state.ResumeTiming();
  }
}

void BM_RecognizeListsRestartedChains(benchmark::State& state) {
  TimePassOnCopies(state, IrregularBulletPage(state.range(0)),
                   [](Page page) { return nxpdf::layout::RecognizeLists(std::move(page)); });
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_RecognizeListsRestartedChains)
    ->RangeMultiplier(2)
    ->Range(4096, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The same pages without a budget, to show what it saves: the untagged
// stage then grows with the square of the page.
void BM_UntaggedListsWithoutBudget(benchmark::State& state) {
  TimePassOnCopies(state, IrregularBulletPage(state.range(0)), [](Page page) {
    return nxpdf::layout::RecognizeUntaggedLists(std::move(page),
                                                 std::numeric_limits<std::uint64_t>::max());
  });
}

BENCHMARK(BM_UntaggedListsWithoutBudget)->RangeMultiplier(2)->Range(4096, 16384)->Unit(benchmark::kMillisecond);

}  // namespace
