// Cost of the column reflow and its page predicates on one hostile page:
// 2,048 pictures and 2,048 shapes, 60,000 runs (body paragraphs of three
// lines, 12,000 one-item lists and 12,000 loose sentence lines to promote)
// in two columns on a very tall page. Without the shapes the page is a
// valid column layout, so the reflow goes all the way to the flow.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/flow/column_grid.h"
#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/column_reflow.h"
#include "docx/planning/flow/flowing_pages.h"
#include "docx/planning/flow/list_continuation.h"
#include "docx/planning/flow/page_columns.h"
#include "support/column_article.h"

namespace {

using namespace nxpdf;

constexpr int kBlocksPerColumn = 6000;  // 5 runs each, two columns: 60,000 runs
constexpr int kPicturesPerColumn = 1024;

layout::Page HostilePage(bool with_shapes) {
  test::ColumnArticlePage page(612.0, 500000.0);
  std::int32_t list_id = 1;
  for (const double left : {72.0, 315.0}) {
    double top = 100.0;
    int pictures = 0;
    for (int b = 0; b < kBlocksPerColumn; ++b) {
      page.Body("b", left, top, 3, "end.");
      top += 38.0;
      page.Item(left, top, list_id++, 1);
      top += 14.0;
      page.Loose("Loose line.", left, top, 200.0, test::kArticleFontSize);
      top += 14.0;
      if (b % 3 == 0 && pictures < kPicturesPerColumn) {
        page.Picture(left, top, 200.0, 20.0);
        top += 22.0;
        ++pictures;
      }
    }
  }
  if (with_shapes) {
    for (int i = 0; i < 2048; ++i) {
      layout::Shape shape;
      shape.left = 10.0;
      shape.top = 100.0 + i;
      shape.width = 5.0;
      shape.height = 0.5;
      shape.paint_order = page.page().TakePaintOrder();
      page.page().shapes.push_back(shape);
    }
  }
  return page.Take();
}

docx::Document DocumentOf(const layout::Page& page) {
  docx::Document document;
  document.pages.push_back(page);
  return document;
}

void BM_HostileReflowFlows(benchmark::State& state) {
  const layout::Page page = HostilePage(false);
  std::uint64_t containers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    docx::Document document = DocumentOf(page);
    state.ResumeTiming();
    docx::Document flowed = docx::ReflowColumnDocument(std::move(document));
    containers = flowed.document_flow.text_containers.size();
    benchmark::DoNotOptimize(containers);
    state.PauseTiming();
    flowed = docx::Document{};
    state.ResumeTiming();
  }
  state.counters["containers"] = static_cast<double>(containers);
}
BENCHMARK(BM_HostileReflowFlows)->Unit(benchmark::kMillisecond);

void BM_HostileReflowRefuses(benchmark::State& state) {
  const layout::Page page = HostilePage(true);
  for (auto _ : state) {
    state.PauseTiming();
    docx::Document document = DocumentOf(page);
    state.ResumeTiming();
    docx::Document back = docx::ReflowColumnDocument(std::move(document));
    benchmark::DoNotOptimize(back.pages.size());
  }
}
BENCHMARK(BM_HostileReflowRefuses)->Unit(benchmark::kMillisecond);

// The same page refused at the end of its page plan (the last list item is
// a bullet without a marker), after the loose runs were promoted: the
// promotion is undone.
void BM_HostileReflowRefusesLate(benchmark::State& state) {
  layout::Page page = HostilePage(false);
  for (auto it = page.paragraphs.rbegin(); it != page.paragraphs.rend(); ++it) {
    if (it->role != "LI") continue;
    it->list_kind = layout::ListKind::kBullet;
    it->marker_style.marker_text.clear();
    break;
  }
  std::uint64_t restored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    docx::Document document = DocumentOf(page);
    state.ResumeTiming();
    docx::Document back = docx::ReflowColumnDocument(std::move(document));
    restored = back.pages[0].text_runs.size();
    benchmark::DoNotOptimize(restored);
  }
  state.counters["loose_runs_back"] = static_cast<double>(restored);
}
BENCHMARK(BM_HostileReflowRefusesLate)->Unit(benchmark::kMillisecond);

// Every page predicate and planner of the reflow, once each, on the page
// with its shapes (the predicates do not look at shapes).
void BM_HostilePagePasses(benchmark::State& state) {
  const layout::Page page = HostilePage(true);
  std::vector<std::uint64_t> order(page.paragraphs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const layout::TextRun reference = docx::FirstRunInReadingOrder(page.paragraphs.front());
  const docx::Document document = DocumentOf(page);
  std::uint64_t answers = 0;
  for (auto _ : state) {
    const docx::ColumnGrid grid = docx::DetectColumnGrid(page);
    const docx::PageColumnPlan plan = docx::PlanPageColumns(page, grid, reference);
    answers += grid.valid + plan.valid;
    answers += docx::IsFlowingTextPage(page, order, false);
    answers += docx::IsPaintOrderInReadingOrder(page, order);
    answers += docx::IsSingleListPage(page, order);
    answers += docx::IsFlowingColumnGroups(page, plan.column_paragraphs);
    std::vector<docx::ColumnPlacement> placements;
    for (std::uint64_t c = 0; c < plan.column_items.size(); ++c) {
      placements.push_back({0, c, &plan.column_paragraphs[c], &plan.column_items[c]});
    }
    answers += docx::PlanListContinuations(document, placements, grid).valid;
    benchmark::DoNotOptimize(answers);
  }
  state.counters["answers"] = static_cast<double>(answers) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HostilePagePasses)->Unit(benchmark::kMillisecond);

}  // namespace
