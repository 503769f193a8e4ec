/*
 * Checks how JoinContinuedTables merges the pieces of a table cut across pages into one table on
 * the first page, and how it finishes the page plans. The builders make pages whose pieces match
 * in geometry and header, and the tests then disturb one property at a time. A join moves later
 * body rows to page 0, drops the repeated headers and records one table entry with its page span
 * in document_flow. A refusal is checked by comparing full dumps taken before and after. The last
 * tests cover the pass's other work: marking enabled plans as reflowing and measuring a right
 * margin from full text lines.
 */
#include "docx/planning/flow/continued_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/planning/flow/structure_passes.h"
#include "docx/positioned/table_fixture.h"

namespace nxpdf::docx {
namespace {

using table_fixture::DumpDocument;
using table_fixture::GridTable;
using table_fixture::TextParagraph;

// The piece tops and the expected top margin both rest on this value. With three body rows a piece
// ends at 80 + 20 + 3 x 160 = 580 pt, or 73 % of the page, whereas two body rows end at 420 pt.
constexpr double kTableTop = 80.0;

// Page k's piece of a long table on a 612 x 792 pt page: two 234 pt columns
// at x = 72, a bold 20 pt header row "r0c0" / "r0c1", then `body_rows` rows
// of 160 pt whose texts carry the page's prefix; every cell has 1 pt black
// top and bottom borders.
layout::LayoutTable Piece(std::size_t body_rows, const std::string& prefix) {
  // The header height comes first, then body_rows copies of 160, so a count of zero gives a piece
  // that has only its header.
  std::vector<double> heights{20.0};
  heights.insert(heights.end(), body_rows, 160.0);
  layout::LayoutTable table = GridTable(72.0, kTableTop, {234.0, 234.0}, heights, 1, 1, "");
  for (std::size_t i = 0; i < table.cells.size(); ++i) {
    layout::LayoutTableCell& cell = table.cells[i];
    cell.top_border.present = cell.bottom_border.present = true;
    // Cells 0 and 1 are the header row and keep the same text on every page, which lets the
    // headers match. The body texts get a prefix so that a lost, doubled or misplaced row shows up
    // in the joined text list.
    if (i >= 2) cell.runs[0].text = prefix + cell.runs[0].text;
  }
  return table;
}

// One page per piece; `body_rows[k]` rows under page k's header.
Document TablePages(const std::vector<std::size_t>& body_rows) {
  Document document;
  for (std::size_t k = 0; k < body_rows.size(); ++k) {
    layout::Page page;
    page.tables.push_back(Piece(body_rows[k], "p" + std::to_string(k) + "-"));
    document.pages.push_back(std::move(page));
  }
  return document;
}

// A page plan that lets every paragraph and the table flow.
PageFlowPlan FlowingPlan(const layout::Page& page) {
  // An empty reason string means that nothing holds the item fixed. The vectors are sized from the
  // page as it is now, so a paragraph added later has no entry until the vector is resized.
  PageFlowPlan plan;
  plan.enabled = true;
  plan.tableReasons.assign(page.tables.size(), "");
  plan.paragraphReasons.assign(page.paragraphs.size(), "");
  return plan;
}

void PlanEveryPage(Document& document) {
  // Clearing first keeps the plans parallel to the pages, with plan k for page k, even when the
  // function is called again.
  document.page_flow_plans.clear();
  for (const layout::Page& page : document.pages) document.page_flow_plans.push_back(FlowingPlan(page));
}

// Texts come out in stored cell order, so comparing the list checks row order as well as
// completeness. A cell without runs adds nothing.
std::vector<std::string> CellTexts(const layout::LayoutTable& table) {
  std::vector<std::string> texts;
  for (const auto& cell : table.cells) {
    for (const auto& run : cell.runs) texts.push_back(run.text);
  }
  return texts;
}

TEST(JoinContinuedTables, TwoPiecesBecomeOneTableWithARepeatedHeader) {
  // The pieces have four and three rows. Dropping the second header leaves 4 + 3 - 1 = 6 rows.
  const Document joined = JoinContinuedTables(TablePages({3, 2}));
  ASSERT_EQ(joined.pages.size(), 2u);
  ASSERT_EQ(joined.pages[0].tables.size(), 1u);
  EXPECT_TRUE(joined.pages[1].tables.empty());
  const layout::LayoutTable& table = joined.pages[0].tables[0];
  EXPECT_EQ(table.row_heights, (std::vector<double>{20, 160, 160, 160, 160, 160}));
  EXPECT_EQ(table.header_rows, (std::vector<bool>{true, false, false, false, false, false}));
  // 20 + 5 x 160 = 820 pt, more than the 792 pt page: the joined table keeps its full height and
  // is not clipped to the page that holds it.
  EXPECT_EQ(table.height, 820.0);
  EXPECT_EQ(table.top, kTableTop);
  EXPECT_EQ(table.left, 72.0);
  EXPECT_EQ(table.width, 468.0);
  // Every text once: the first header, the first page's rows, then the
  // second page's rows without its header.
  EXPECT_EQ(CellTexts(table),
            (std::vector<std::string>{"r0c0", "r0c1", "p0-r1c0", "p0-r1c1", "p0-r2c0", "p0-r2c1", "p0-r3c0",
                                      "p0-r3c1", "p1-r1c0", "p1-r1c1", "p1-r2c0", "p1-r2c1"}));

  const DocumentFlow& flow = joined.document_flow;
  EXPECT_TRUE(flow.enabled);
  EXPECT_FALSE(flow.story_flow);
  EXPECT_TRUE(flow.positioned_body);
  EXPECT_EQ(flow.column_count, 1u);
  EXPECT_EQ(flow.top_margin, 80.0);
  EXPECT_EQ(flow.left_margin, 72.0);
  // 612 - 72 - 468 = 72: the right margin follows from the table's right edge.
  EXPECT_EQ(flow.right_margin, 72.0);
  // 792 - 80 - 500 of the first piece, less 5 grid lines x 0.05 and the
  // 1 pt rule.
  EXPECT_DOUBLE_EQ(flow.bottom_margin, 210.75);
  // With no paragraphs around the table there is no text to flow, so the table is the sole entry
  // in the order.
  EXPECT_TRUE(flow.text_containers.empty());
  ASSERT_EQ(flow.flow_order.size(), 1u);
  const FlowOrderEntry& entry = flow.flow_order[0];
  EXPECT_EQ(entry.kind, FlowBlockKind::kTable);
  EXPECT_EQ(entry.page, 0u);
  EXPECT_EQ(entry.index, 0u);
  ASSERT_TRUE(entry.page_span.has_value());
  EXPECT_EQ(entry.page_span->first_page, 0u);
  EXPECT_EQ(entry.page_span->last_page, 1u);
  // Word draws the table from half its 1 pt top rule above the source top;
  // the last piece ends 20 + 2 x 160 pt and half a rule further down.
  EXPECT_DOUBLE_EQ(entry.page_span->top, 79.5);
  // The span's bottom belongs to the last page and its top to the first, so the two are not ends
  // of one box: 80 + 340 + 0.5 = 420.5.
  EXPECT_DOUBLE_EQ(entry.page_span->bottom, 420.5);
}

TEST(JoinContinuedTables, ThreePiecesKeepOneHeaderAndSpanEveryPage) {
  Document document = TablePages({3, 3, 2});
  // Two flagged header rows, the second one repeating the same texts.
  for (auto& page : document.pages) {
    auto& t = page.tables[0];
    // The flags are assigned before two are set because the vector needs one entry per row. Rows 0
    // and 1 become the header on every page, and the joined table has 4 + (4 - 2) + (3 - 2) = 7
    // rows.
    t.header_rows.assign(t.row_heights.size(), false);
    t.header_rows[0] = t.header_rows[1] = true;
    // Cells 2 and 3 had been given a page prefix by the builder. They must read the same on all
    // three pages, or the second header row would not count as repeated.
    t.cells[2].runs[0].text = "r1c0";
    t.cells[3].runs[0].text = "r1c1";
  }
  const Document joined = JoinContinuedTables(std::move(document));
  ASSERT_EQ(joined.pages[0].tables.size(), 1u);
  EXPECT_TRUE(joined.pages[1].tables.empty());
  EXPECT_TRUE(joined.pages[2].tables.empty());
  const auto& table = joined.pages[0].tables[0];
  EXPECT_EQ(table.header_rows, (std::vector<bool>{true, true, false, false, false, false, false}));
  EXPECT_EQ(CellTexts(table),
            (std::vector<std::string>{"r0c0", "r0c1", "r1c0", "r1c1", "p0-r2c0", "p0-r2c1", "p0-r3c0", "p0-r3c1",
                                      "p1-r2c0", "p1-r2c1", "p1-r3c0", "p1-r3c1", "p2-r2c0", "p2-r2c1"}));
  ASSERT_EQ(joined.document_flow.flow_order.size(), 1u);
  // One entry covers all three pages: pages are counted from zero, so the last is 2.
  EXPECT_EQ(joined.document_flow.flow_order[0].page_span->last_page, 2u);
}

// The change is applied to matching pieces built from body_rows, and joins tells which of the two
// outcomes to check.
struct RefusalCase {
  const char* name;
  std::vector<std::size_t> body_rows;
  std::function<void(Document&)> change;
  bool joins;
};

// Each refusal returns the document exactly as it came; the cases beside
// them that still join show where the limit lies.
TEST(JoinContinuedTables, RefusalsLeaveTheDocumentAsItCame) {
  // Row 0 is stored first, so the column number is also the cell index. The explicit return type
  // matters: without it the lambda would return a copy and the edits would be lost.
  auto header = [](Document& d, std::size_t page, std::size_t column) -> layout::LayoutTableCell& {
    return d.pages[page].tables[0].cells[column];
  };
  // Pairs of neighbouring cases bracket a tolerance: a header rule of 1.4 pt against 1 pt still
  // joins, and 1.6 pt does not. The row counts do the same for middle pieces: {3, 3, 1} joins
  // because only the last piece is shorter, while {3, 2, 1} has a middle piece that differs from
  // the first.
  const std::vector<RefusalCase> cases = {
      {"one page", {3}, [](Document&) {}, false},
      {"an outline entry", {3, 2}, [](Document& d) { d.outline.emplace_back(); }, false},
      {"header text differs", {3, 2}, [&](Document& d) { header(d, 1, 1).runs[0].text = "other"; }, false},
      {"header colour differs", {3, 2}, [&](Document& d) { header(d, 1, 0).runs[0].fill_color = {200, 0, 0}; },
       false},
      {"header rule 0.6 pt wider", {3, 2}, [&](Document& d) { header(d, 1, 0).top_border.width = 1.6; }, false},
      {"header rule 0.4 pt wider", {3, 2}, [&](Document& d) { header(d, 1, 0).top_border.width = 1.4; }, true},
      {"header font 0.4 pt larger", {3, 2}, [&](Document& d) { header(d, 1, 0).runs[0].font_size = 10.4; }, true},
      {"header shading on one page only", {3, 2}, [&](Document& d) { header(d, 1, 0).has_shading = true; }, false},
      {"only one bold header cell",
       {3, 2},
       [](Document& d) {
         // The second header cell is emptied on both pages, so the headers still agree and the
         // refusal comes from having a single bold cell, not from a mismatch.
         for (auto& page : d.pages) page.tables[0].cells[1].runs.clear();
       },
       false},
      {"a flagged row after the header",
       {3, 2},
       [](Document& d) { d.pages[1].tables[0].header_rows = {true, false, true}; },
       false},
      {"a middle piece 1 pt shorter",
       {3, 3, 1},
       [](Document& d) {
         // The last row and the total height shrink together, 160 to 159 and 500 to 499, so the
         // piece stays consistent in itself and differs only from the first piece.
         d.pages[1].tables[0].row_heights.back() -= 1.0;
         d.pages[1].tables[0].height -= 1.0;
       },
       false},
      {"a middle piece of another row count", {3, 2, 1}, [](Document&) {}, false},
      {"a page 1 pt wider", {3, 2}, [](Document& d) { d.pages[1].width += 1.0; }, false},
      {"a piece 1 pt further right", {3, 2}, [](Document& d) { d.pages[1].tables[0].left += 1.0; }, false},
      {"a piece with only its header", {3, 0}, [](Document&) {}, false},
      {"a first piece ending at 53 % of the page", {2, 2}, [](Document&) {}, false},
      {"three pieces, the last one shorter", {3, 3, 1}, [](Document&) {}, true},
      {"a narrow table",
       {3, 2},
       [](Document& d) {
         // Both pieces are narrowed alike, with column widths that still add up to the table
         // width. They match each other, so the 300 pt width is what causes the refusal.
         for (auto& page : d.pages) {
           auto& t = page.tables[0];
           t.column_widths = {150.0, 150.0};
           t.width = 300.0;
         }
       },
       false},
      {"a loose run", {3, 2}, [](Document& d) { d.pages[1].text_runs.emplace_back().text = "2"; }, false},
      {"a page label", {3, 2}, [](Document& d) { d.pages[0].page_label.emplace(); }, false},
      {"a rotated page", {3, 2}, [](Document& d) { d.pages[1].rotation = 90; }, false},
      {"a second table", {3, 2}, [](Document& d) { d.pages[1].tables.push_back(d.pages[1].tables[0]); }, false},
      {"a broken grid", {3, 2}, [](Document& d) { d.pages[1].tables[0].cells.pop_back(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = TablePages(c.body_rows);
    c.change(document);
    // The dump has to be taken here, after the change and before the document is moved into the
    // pass.
    const std::string before = DumpDocument(document);
    const Document planned = JoinContinuedTables(std::move(document));
    if (c.joins) {
      EXPECT_EQ(planned.document_flow.flow_order.size(), 1u);
      EXPECT_TRUE(planned.pages[1].tables.empty());
    } else {
      // Comparing dumps catches a partial join too, such as rows moved or a flow entry added
      // before the refusal was decided.
      EXPECT_EQ(DumpDocument(planned), before);
    }
  }
}

// Paragraphs above the table on the first page and below it on the last
// page flow before and after it; pictures may only follow it.
TEST(JoinContinuedTables, EdgeContentFlowsAroundTheTable) {
  Document document = TablePages({3, 2});
  // The title covers 40 to 54 pt, above the table's top at 80. On the second page the piece ends
  // at 80 + 20 + 320 = 420 pt, so the items from 440 pt on lie below it.
  document.pages[0].paragraphs.push_back(TextParagraph("Title", 72.0, 40.0, 200.0, 14.0));
  document.pages[1].paragraphs.push_back(TextParagraph("Total", 72.0, 440.0, 200.0, 12.0));
  document.pages[1].images.push_back(test::positioned::PictureAt(72.0, 460.0, 100.0, 50.0));
  document.pages[1].paragraphs.push_back(TextParagraph("Note", 72.0, 700.0, 200.0, 80.0));
  // The plans are made after the paragraphs are added, so that each paragraph gets its empty
  // reason.
  PlanEveryPage(document);

  const Document joined = JoinContinuedTables(std::move(document));
  const DocumentFlow& flow = joined.document_flow;
  ASSERT_EQ(flow.text_containers.size(), 3u);
  EXPECT_EQ(flow.text_containers[0][0].paragraph->runs[0].text, "Title");
  EXPECT_EQ(flow.text_containers[0][0].page, 0u);
  EXPECT_EQ(flow.text_containers[1][0].paragraph->runs[0].text, "Total");
  EXPECT_EQ(flow.text_containers[2][0].paragraph->runs[0].text, "Note");
  EXPECT_EQ(flow.text_containers[2][0].page, 1u);
  struct Expected {
    FlowBlockKind kind;
    std::uint64_t page;
    std::uint64_t index;
  };
  // The index counts within the entry's own kind: a text container's place in text_containers
  // across the document, but a picture's place on its page. The picture at 460 pt sorts between
  // the paragraphs at 440 and 700 pt.
  const std::vector<Expected> order = {{FlowBlockKind::kTextContainer, 0, 0},
                                       {FlowBlockKind::kTable, 0, 0},
                                       {FlowBlockKind::kTextContainer, 1, 1},
                                       {FlowBlockKind::kPicture, 1, 0},
                                       {FlowBlockKind::kTextContainer, 1, 2}};
  ASSERT_EQ(flow.flow_order.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(flow.flow_order[i].kind, order[i].kind);
    EXPECT_EQ(flow.flow_order[i].page, order[i].page);
    EXPECT_EQ(flow.flow_order[i].index, order[i].index);
  }
  // The bottom margin shrinks to the last paragraph: 792 - 780 - 0.1.
  EXPECT_DOUBLE_EQ(flow.bottom_margin, 11.9);
  // The pages keep their paragraphs for a page-by-page layout.
  EXPECT_EQ(joined.pages[0].paragraphs.size(), 1u);
  // The joined flow holds its own reference to the text, so the count here stays at two although
  // both paragraphs also appear in text_containers.
  EXPECT_EQ(joined.pages[1].paragraphs.size(), 2u);
}

TEST(JoinContinuedTables, EdgeContentOnTheWrongPageRefuses) {
  const std::vector<std::pair<const char*, std::function<void(Document&)>>> cases = {
      {"a paragraph on a middle page",
       [](Document& d) { d.pages[1].paragraphs.push_back(TextParagraph("x", 72.0, 40.0, 200.0, 14.0)); }},
      {"a paragraph below the table on the first page",
       [](Document& d) { d.pages[0].paragraphs.push_back(TextParagraph("x", 72.0, 600.0, 200.0, 14.0)); }},
      {"a paragraph above the table on the last page",
       [](Document& d) { d.pages[2].paragraphs.push_back(TextParagraph("x", 72.0, 40.0, 200.0, 14.0)); }},
      {"a picture on the first page",
       [](Document& d) { d.pages[0].images.push_back(test::positioned::PictureAt(72.0, 10.0, 50.0, 50.0)); }},
      {"a paragraph wider than the table",
       [](Document& d) { d.pages[0].paragraphs.push_back(TextParagraph("x", 72.0, 40.0, 469.0, 14.0)); }},
      {"a paragraph held fixed",
       [](Document& d) {
         // The paragraph fits above the table and would be accepted by position; its non-empty
         // reason is what refuses the join.
         d.pages[0].paragraphs.push_back(TextParagraph("x", 72.0, 40.0, 200.0, 14.0));
         d.page_flow_plans[0].paragraphReasons = {"rotated_text"};
       }},
      {"overlapping paragraphs",
       [](Document& d) {
         // The boxes cover 30 to 44 and 40 to 54 pt, so they share 4 pt and have no clear order
         // from top to bottom.
         d.pages[0].paragraphs.push_back(TextParagraph("x", 72.0, 30.0, 200.0, 14.0));
         d.pages[0].paragraphs.push_back(TextParagraph("y", 72.0, 40.0, 200.0, 14.0));
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    // Three pieces are needed so that there is a middle page, on which no paragraph may stand.
    Document document = TablePages({3, 3, 2});
    // Plans must exist before the change runs, because one case writes into the first plan.
    PlanEveryPage(document);
    change(document);
    for (std::size_t k = 0; k < document.pages.size(); ++k) {
      auto& reasons = document.page_flow_plans[k].paragraphReasons;
      // Growing the vector adds empty reasons for new paragraphs and leaves a reason set by the
      // case in place; a plain reassignment would wipe it.
      if (reasons.size() < document.pages[k].paragraphs.size()) reasons.resize(document.pages[k].paragraphs.size());
    }
    // Finishing the plans changes them either way; the pass's own refusal
    // is what must leave the rest as it came.
    for (auto& plan : document.page_flow_plans) plan.reflowing = true;
    const std::string before = DumpDocument(document);
    const Document planned = JoinContinuedTables(std::move(document));
    EXPECT_EQ(DumpDocument(planned), before);
  }
}

TEST(JoinContinuedTables, AnExistingFlowIsOnlySwitchedOn) {
  Document document = TablePages({3, 2});
  // One container with a single default entry is enough for the document to count as having a flow
  // already.
  document.document_flow.text_containers.emplace_back().emplace_back();
  PlanEveryPage(document);
  document.page_flow_plans[1].enabled = false;
  // The expected document is built separately with its two tables still apart. Besides the flow
  // being enabled, the only change is that the first plan reflows; the second is disabled and must
  // stay as it was.
  Document expected_document = TablePages({3, 2});
  expected_document.document_flow.text_containers.emplace_back().emplace_back();
  expected_document.document_flow.enabled = true;
  PlanEveryPage(expected_document);
  expected_document.page_flow_plans[0].reflowing = true;
  expected_document.page_flow_plans[1].enabled = false;
  const Document planned = JoinContinuedTables(std::move(document));
  EXPECT_EQ(DumpDocument(planned), DumpDocument(expected_document));
}

// Lines of 80 monospaced 6 pt glyphs from x = 72 whose ink ends at 572 pt,
// 40 pt before the edge of a 612 pt page.
layout::Paragraph MonospacedLines(std::size_t lines) {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.top = 100.0;
  paragraph.width = 500.0;
  paragraph.height = 12.0 * static_cast<double>(lines);
  const std::string text(80, 'm');
  // The advances are 6 pt each, 480 pt in all, while the glyph offsets below step by 6.25 pt,
  // which makes 80 x 6.25 = 500 pt, the width of the run. The lines share one immutable vector.
  auto advances = std::make_shared<const std::vector<double>>(80, 6.0);
  for (std::size_t l = 0; l < lines; ++l) {
    auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
    geometry->font_name = "CourierNewPSMT";
    geometry->glyph_count = 80;
    for (int i = 0; i < 80; ++i) geometry->glyph_offsets.push_back(6.25 * i);
    // The baseline lies 8 pt below the top of its line, and lines are 12 pt apart like the run
    // tops.
    geometry->baseline_point = {72.0, 108.0 + 12.0 * static_cast<double>(l)};
    layout::TextRun run;
    run.text = text;
    run.font_family = "Courier New";
    run.left = 72.0;
    run.top = 100.0 + 12.0 * static_cast<double>(l);
    run.width = 500.0;
    run.height = 10.0;
    run.font_size = 10.0;
    run.source_geometry = geometry;
    docx::EditWordState(run).target_advances = advances;
    paragraph.runs.push_back(std::move(run));
  }
  return paragraph;
}

TEST(MeasureTextRightEdge, ThreeFullLinesSetTheRightMargin) {
  struct EdgeCase {
    std::size_t lines;
    bool measured;
  };
  // The last line of a paragraph is never counted: four lines give three.
  for (const EdgeCase c : {EdgeCase{4, true}, EdgeCase{3, false}}) {
    SCOPED_TRACE(c.lines);
    Document document;
    layout::Page page;
    page.paragraphs.push_back(MonospacedLines(c.lines));
    document.pages.push_back(std::move(page));
    PageFlowPlan plan;
    plan.enabled = true;
    // The starting margin differs from the measured one, so the test can tell a kept value from a
    // new one.
    plan.flow.right_margin = 54.0;
    plan.nativeBlocks.emplace_back();  // the first paragraph
    document.page_flow_plans.push_back(plan);
    const Document planned = JoinContinuedTables(std::move(document));
    const PageFlowPlan& finished = planned.page_flow_plans[0];
    EXPECT_EQ(finished.reflowing, 1);
    // Right edge 572 pt plus 0.1 pt: a 39.9 pt margin.
    EXPECT_NEAR(finished.flow.right_margin, c.measured ? 39.9 : 54.0, 1e-9);
  }
}

TEST(MeasureTextRightEdge, DisabledAndMultiColumnPlansKeepTheirMargin) {
  for (const bool two_columns : {false, true}) {
    Document document;
    layout::Page page;
    page.paragraphs.push_back(MonospacedLines(4));
    document.pages.push_back(std::move(page));
    PageFlowPlan plan;
    plan.enabled = two_columns;
    plan.flow.column_count = two_columns ? 2 : 1;
    plan.flow.right_margin = 54.0;
    plan.nativeBlocks.emplace_back();  // the first paragraph
    document.page_flow_plans.push_back(plan);
    const Document planned = JoinContinuedTables(std::move(document));
    EXPECT_EQ(planned.page_flow_plans[0].flow.right_margin, 54.0);
    // Reflowing follows enabled alone: the two-column plan is switched on although its margin is
    // not measured.
    EXPECT_EQ(planned.page_flow_plans[0].reflowing, two_columns ? 1 : 0);
  }
}

}  // namespace
}  // namespace nxpdf::docx
