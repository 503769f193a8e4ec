// Throughput of the body writer: "word/document.xml" of 1,000 flowing
// paragraphs (five lines of six runs each) and 100 native tables (four rows
// of four cells), all compiled by hand. Reports MB/s of XML written.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "docx/planning/natural/body_story.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/placement/word_plan.h"
#include "docx/write/document_part.h"
#include "docx/write/numbering.h"

namespace {

using namespace nxpdf;
using namespace nxpdf::docx;

layout::TextRun Run(const std::string& text, double left, double top) {
  layout::TextRun run;
  run.text = text;
  run.font_family = "Liberation Serif";
  run.font_size = 10.0;
  run.left = left;
  run.top = top;
  // A flat 6.0 per character stands in for font metrics: "cell 12" has 7 characters and becomes
  // 42.0 wide.
  run.width = 6.0 * static_cast<double>(text.size());
  run.height = 12.0;
  return run;
}

struct Fixture {
  Document document;
  CompiledBodyStory story;
};

// Built once, on the first call, because the library may call a benchmark function several times
// while it settles the iteration count. The result must not be copied: the table blocks hold
// addresses inside the document's own table list, and a copy would still point at the old one.
const Fixture& Body() {
  static const Fixture fixture = [] {
    Fixture f;
    f.document.pages.resize(1);
    layout::Page& page = f.document.pages[0];
    const char* words[] = {"flowing", "text", "of", "a", "converted", "document"};
    // Tables first: the blocks point into the page's table list.
    page.tables.reserve(100);
    // The count must not exceed the reserve above. Growing the list would move the tables and
    // leave the addresses kept in earlier blocks dangling.
    for (int t = 0; t < 100; ++t) {
      layout::LayoutTable& table = page.tables.emplace_back();
      table.column_widths.assign(4, 100.0);
      table.row_heights.assign(4, 14.0);
      TablePlan plan;
      plan.valid = 1;
      // Plan sizes are the layout's sizes times 20, Word's twentieths of a point: 100.0 becomes
      // 2000 and the row height 14.0 becomes 280.
      plan.column_widths.assign(4, 2000);
      plan.row_heights.assign(4, 280);
      plan.table_borders = BorderSpec{1, 4, 0, 0, 0};
      for (int c = 0; c < 16; ++c) {
        layout::LayoutTableCell& cell = table.cells.emplace_back();
        // Cells go row by row, four to a row: cell 6 is in column 2 of row 1, so its run starts at
        // left 200, top 14.
        cell.runs.push_back(Run("cell " + std::to_string(c), 100.0 * (c % 4), 14.0 * (c / 4)));
        CellPlan& cp = plan.cells.emplace_back();
        cp.emitted = 1;
        cp.width = 2000;
        cp.left_margin = cp.right_margin = 40;
        NaturalLine& line = cp.paragraphs.emplace_back();
        line.runs.push_back(MakeNaturalTextRun(cell.runs[0], cell.runs[0].text, 0.0, false));
        CellParagraphGeometry& g = cp.geometry.emplace_back();
        g.write = 1;
        g.line = 240;
      }
      NaturalTableBlock block;
      block.table = &table;
      CompiledStoryBlock compiled;
      compiled.table_plan = std::move(plan);
      // The layout blocks and the compiled blocks are parallel lists: entry i of one belongs to
      // entry i of the other, so both grow together here and in the paragraph loop.
      f.story.layout.blocks.emplace_back(block);
      f.story.blocks.push_back(std::move(compiled));
    }
    for (int p = 0; p < 1000; ++p) {
      layout::Paragraph paragraph;
      NaturalFragment fragment;
      for (int l = 0; l < 5; ++l) {
        NaturalLine& line = fragment.lines.emplace_back();
        line.first_run = paragraph.runs.size();
        for (int r = 0; r < 6; ++r) {
          paragraph.runs.push_back(Run(std::string(words[r]) + " ", 72.0 + 60.0 * r, 100.0 + 12.0 * l));
          line.runs.push_back(MakeNaturalTextRun(paragraph.runs.back(), paragraph.runs.back().text, 0.0, false));
        }
        line.end_run = paragraph.runs.size();
      }
      CompiledNaturalTextPlan plan;
      plan.owned_container = std::vector<StoryParagraph>{StoryParagraph{0, paragraph, 0, 0, std::nullopt}};
      plan.fragments.push_back(std::move(fragment));
      plan.format.line = 240;
      plan.format.after = 120;
      NaturalParagraphBlock block;
      // The pieces are taken from the plan before it is moved into the compiled block below;
      // afterwards the plan must not be read.
      block.pieces = *plan.owned_container;
      CompiledStoryBlock compiled;
      compiled.containers.push_back(std::move(plan));
      // Tables stand between the paragraphs, one after every tenth.
      const auto at = f.story.layout.blocks.begin() + (p / 10) + p;
      // The p / 10 skips the tables already passed: paragraph 9 goes to index 9, before the first
      // table, and paragraph 10 to index 11, just after it. Both lists use the same offset, which
      // keeps them in step.
      f.story.layout.blocks.insert(at, StoryBlock(block));
      f.story.blocks.insert(f.story.blocks.begin() + (p / 10) + p, std::move(compiled));
    }
    return f;
  }();
  return fixture;
}

void BM_WriteDocumentPart(benchmark::State& state) {
  const Fixture& f = Body();
  WordPlanHandle plan = CreateWordPlan(f.document, false);
  // Creating and sealing the plan happens once, outside the timed loop; each pass then writes from
  // the same sealed plan.
  if (auto sealed = SealWordPlan(*plan); !sealed) {
    state.SkipWithError(sealed.message().c_str());
    return;
  }
  const NumberingPlan numbering;
  const EmbeddedFontAudit audit;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The string lives inside the loop body, so the time covers allocating and freeing it as well
    // as writing.
    const std::string xml = WriteDocumentPart(f.document, false, numbering, *plan, audit, f.story, {}, nullptr).value();
    bytes = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["part_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteDocumentPart)->Unit(benchmark::kMillisecond);

}  // namespace
