// Cost of compiling native Word tables and of the difference-constraint
// solver behind the feedback line heights.
//
// BM_CompileTableCellParagraphs: a ruled table of 10 columns and n / 10
// rows, one source line per cell whose text is the source's own text (so
// every cell gets its source line keys); growth is allowed, so every cell is
// also validated against its source lines. Time must grow linearly with n.
//
// BM_SolverStep / BM_SolverSolve: n variables in one chain of tight order
// constraints (value[i+1] - value[i] >= 0), preferring +80 and -80 in turn,
// so that both unit-move searches of a step push flow along the whole
// chain. A step is the solver's unit of work (two minimum cuts); the
// solver's worst case is 512 of them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/natural/cell_fixture.h"
#include "docx/planning/natural/cell_table.h"
#include "docx/planning/natural/difference_constraints.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace {

using namespace nxpdf;
// A run that is its own source text, as the cell tests make them.
using docx::test::KeyedRun;

layout::LayoutTable GeneratedTable(std::size_t cells) {
  constexpr std::size_t kColumns = 10;
  layout::LayoutTable table;
  table.left = 36.0;
  table.top = 36.0;
  table.column_widths.assign(kColumns, 54.0);
  table.row_heights.assign(cells / kColumns, 14.0);
  table.height = 14.0 * static_cast<double>(cells / kColumns);
  table.cells.resize(cells);
  layout::CellBorder border;
  border.present = 1;
  border.width = 0.5;
  for (std::size_t i = 0; i < cells; ++i) {
    layout::LayoutTableCell& cell = table.cells[i];
    cell.top_border = cell.left_border = cell.bottom_border = cell.right_border = border;
    cell.inset_left = cell.inset_top = 1.5;
    const double x = 36.0 + 54.0 * static_cast<double>(i % kColumns) + 1.5;
    const double baseline = 36.0 + 14.0 * static_cast<double>(i / kColumns) + 11.0;
    cell.runs.push_back(KeyedRun(i + 1, "v" + std::to_string(i), x, baseline));
  }
  return table;
}

void BM_CompileTableCellParagraphs(benchmark::State& state) {
  const layout::LayoutTable table = GeneratedTable(static_cast<std::size_t>(state.range(0)));
  const docx::Document document;
  for (auto _ : state) {
    state.PauseTiming();
    docx::WordPlanHandle plan = docx::CreateWordPlan(document, false);
    state.ResumeTiming();
    docx::CompiledCellTable compiled = docx::CompileTableCellParagraphs(table, *plan, false, true, nullptr).value();
    benchmark::DoNotOptimize(compiled);
    state.PauseTiming();
    docx::DestroyWordPlan(plan);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompileTableCellParagraphs)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

struct Chain {
  std::vector<docx::BoundedVariable> variables;
  std::vector<docx::DifferenceConstraint> constraints;
};

Chain AlternatingChain(std::size_t n) {
  Chain chain;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t preferred = i % 2 == 0 ? 80 : -80;
    chain.variables.push_back({preferred, -80, 80});
    if (i > 0) chain.constraints.push_back({i - 1, i, 0});
  }
  return chain;
}

void BM_SolverStep(benchmark::State& state) {
  const Chain chain = AlternatingChain(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::int32_t> values(chain.variables.size(), 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(docx::FindBestUnitMove(chain.variables, chain.constraints, values, +1));
    benchmark::DoNotOptimize(docx::FindBestUnitMove(chain.variables, chain.constraints, values, -1));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SolverStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// Variables preferring +80 and -80 that no constraint ties: the search
// alternates their directions, one step each, until both reach their
// preferences (161 steps); a tight pair keeps the preferred point
// infeasible.
void BM_SolverSolve(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  Chain chain;
  for (std::size_t i = 0; i < n; ++i) chain.variables.push_back({i % 2 == 0 ? 80 : -80, -80, 80});
  chain.variables.push_back({1, -80, 80});
  chain.variables.push_back({0, -80, 80});
  chain.constraints.push_back({n, n + 1, 0});
  std::uint64_t iterations = 0;
  for (auto _ : state) {
    const docx::BoundedDifferenceSolution solution =
        docx::SolveBoundedDifferenceConstraints(chain.variables, chain.constraints);
    iterations = solution.iterations;
    benchmark::DoNotOptimize(solution);
  }
  state.counters["steps"] = static_cast<double>(iterations);
}
BENCHMARK(BM_SolverSolve)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
