// The tagged-table stage on pages of tagged cells: one tall table, and many
// small tables. Its cost should grow in step with the runs on the page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "layout/analysis/tables/tagged_tables.h"
#include "layout/page.h"

namespace {

using nxpdf::layout::Page;
using nxpdf::layout::StructureTag;
using nxpdf::layout::TextRun;

StructureTag Tag(const char* type, std::int32_t id) {
  StructureTag tag;
  tag.structure_type = type;
  tag.element_id = id;
  return tag;
}

// `tables` tables of `rows` rows × 8 cells, one run a cell, 12 points per row.
Page TaggedPage(std::int64_t tables, std::int64_t rows) {
  Page page;
  page.height = 1e6;
  std::int32_t id = 1;
  for (std::int64_t t = 0; t < tables; ++t) {
    const std::int32_t table = id++;
    for (std::int64_t r = 0; r < rows; ++r) {
      const std::int32_t row = id++;
      for (int c = 0; c < 8; ++c) {
        TextRun run;
        run.text = "cell";
        run.left = 40.0 + 60.0 * c;
        run.top = 10.0 + 12.0 * static_cast<double>(r);
        run.width = 40.0;
        run.height = 10.0;
        run.font_size = 10.0;
        run.paint_order = page.TakePaintOrder();
        run.semantic_path = {Tag("P", id++), Tag("TD", id++), Tag("TR", row), Tag("Table", table)};
        page.text_runs.push_back(std::move(run));
      }
    }
  }
  return page;
}

void Time(benchmark::State& state, const Page& page) {
  for (auto _ : state) {
    state.PauseTiming();
    Page copy = page;
    state.ResumeTiming();
    Page result = nxpdf::layout::RecognizeTaggedTables(std::move(copy));
    benchmark::DoNotOptimize(result.tables.size());
    state.PauseTiming();
    result = Page{};
    state.ResumeTiming();
  }
  state.SetComplexityN(static_cast<std::int64_t>(page.text_runs.size()));
}

void BM_OneTallTable(benchmark::State& state) { Time(state, TaggedPage(1, state.range(0))); }
BENCHMARK(BM_OneTallTable)->Arg(64)->Arg(256)->Arg(512)->Complexity(benchmark::oN);

void BM_ManySmallTables(benchmark::State& state) { Time(state, TaggedPage(state.range(0), 4)); }
BENCHMARK(BM_ManySmallTables)->Arg(16)->Arg(64)->Arg(256)->Complexity(benchmark::oN);

}  // namespace
