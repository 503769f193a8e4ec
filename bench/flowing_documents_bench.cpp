// Cost of the whole-document recognisers that make a document flow as one
// Word story, on 1,000-page documents built in code: a table continued over
// every page (joined into one table), and single-column text pages whose
// plans are finished with a measured right margin. Each iteration runs
// structure-role refinement and the continued-table join on a fresh
// document; building it is not timed.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/model/document.h"
#include "docx/planning/flow/structure_passes.h"
#include "support/layout_page.h"

namespace {

using nxpdf::docx::Document;
using nxpdf::docx::NativeBlock;
using nxpdf::docx::PageFlowPlan;

constexpr std::size_t kPages = 1000;

// A run of 10 pt text.
nxpdf::layout::TextRun Run(std::string text, double left, double top, double width, std::uint64_t order) {
  nxpdf::layout::TextRun run = nxpdf::test::RunOver(left, left + width, top, 10.0, 10.0, std::move(text));
  run.paint_order = order;
  return run;
}

// Page k's piece: a bold header row and 30 body rows of four 117 pt cells.
nxpdf::layout::LayoutTable TablePiece(std::size_t k) {
  nxpdf::layout::LayoutTable table;
  table.left = 72.0;
  table.top = 72.0;
  table.column_widths.assign(4, 117.0);
  table.width = 468.0;
  table.row_heights.assign(31, 20.0);
  table.height = 620.0;
  std::uint64_t order = 1;
  for (std::size_t r = 0; r < 31; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      auto& cell = table.cells.emplace_back();
      const std::string text = r == 0 ? "Head " + std::to_string(c) : std::to_string(k) + "/" + std::to_string(r);
      cell.runs.push_back(Run(text, 76.0 + 117.0 * static_cast<double>(c), 76.0 + 20.0 * static_cast<double>(r),
                              60.0, order++));
      cell.runs.back().bold = r == 0 ? 1 : 0;
      cell.bottom_border.present = 1;
    }
  }
  table.max_paint_order = order;
  return table;
}

Document ContinuedTableDocument() {
  Document document;
  document.pages.resize(kPages);
  for (std::size_t k = 0; k < kPages; ++k) document.pages[k].tables.push_back(TablePiece(k));
  return document;
}

// Single-column pages of 40 monospaced lines in four paragraphs, every
// paragraph a native block of the page's enabled plan.
Document TextPagesDocument() {
  Document document;
  document.pages.resize(kPages);
  document.page_flow_plans.resize(kPages);
  // One geometry per line position, shared by the pages: a geometry's
  // baseline places its run's line.
  std::vector<std::shared_ptr<const nxpdf::layout::TextRun::SourceGeometry>> geometries;
  for (std::size_t l = 0; l < 40; ++l) {
    auto geometry = std::make_shared<nxpdf::layout::TextRun::SourceGeometry>();
    geometry->glyph_count = 80;
    for (int i = 0; i < 80; ++i) geometry->glyph_offsets.push_back(6.0 * i);
    geometry->baseline_point = {72.0, 80.0 + 150.0 * static_cast<double>(l / 10) + 12.0 * static_cast<double>(l % 10)};
    geometries.push_back(std::move(geometry));
  }
  auto advances = std::make_shared<const std::vector<double>>(80, 6.0);
  const std::string line(80, 'x');
  for (std::size_t k = 0; k < kPages; ++k) {
    auto& page = document.pages[k];
    PageFlowPlan& plan = document.page_flow_plans[k];
    plan.enabled = 1;
    std::uint64_t order = 1;
    for (std::size_t p = 0; p < 4; ++p) {
      auto& paragraph = page.paragraphs.emplace_back();
      paragraph.left = 72.0;
      paragraph.top = 72.0 + 150.0 * static_cast<double>(p);
      paragraph.width = 480.0;
      paragraph.height = 120.0;
      for (std::size_t l = 0; l < 10; ++l) {
        auto run = Run(line, 72.0, paragraph.top + 12.0 * static_cast<double>(l), 480.0, order++);
        run.font_family = "Courier New";
        run.source_geometry = geometries[p * 10 + l];
        nxpdf::docx::EditWordState(run).target_advances = advances;
        paragraph.runs.push_back(std::move(run));
      }
      plan.nativeBlocks.emplace_back().index = p;  // a paragraph block
    }
  }
  return document;
}

template <Document (*Build)()>
void BM_FlowingDocument(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Document document = Build();
    state.ResumeTiming();
    document = nxpdf::docx::ChooseDocumentFlow(std::move(document));
    document = nxpdf::docx::JoinContinuedTables(std::move(document));
    benchmark::DoNotOptimize(document.document_flow.flow_order.size());
    state.PauseTiming();
    { Document discarded = std::move(document); }
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FlowingDocument<ContinuedTableDocument>)->Name("ContinuedTable1000Pages")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowingDocument<TextPagesDocument>)->Name("TextPages1000")->Unit(benchmark::kMillisecond);

}  // namespace
