// The tagged-table stage: which runs read as table cells, which Table
// elements become tables, and what is left on the page. Expected grids are
// worked out by hand in the comments.
#include "layout/analysis/tables/tagged_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tagged_fixture.h"

namespace nxpdf::layout {
namespace {

using tagged_fixture::CellPath;
using tagged_fixture::CellRun;
using tagged_fixture::CellTag;
using tagged_fixture::ExpectSoundTables;
using tagged_fixture::NumberPaintOrders;
using tagged_fixture::MakeRun;
using tagged_fixture::Tag;
using tagged_fixture::Texts;

// The path lists elements from the innermost outwards. The expected tags are given by position as
// table, row, cell, row span, column span and header flag; nullopt means that the run does not
// read as a table cell.
struct TagCase {
  const char* name;
  std::vector<StructureTag> path;
  std::optional<TableCellTags> expected;
};

// The cases describe a walk outwards: the first TD or TH, then the next TR beyond it, then the
// next Table beyond that. A TR nearer to the run than the TD therefore does not count, and a
// second cell element met before the TR is passed over.
TEST(ReadTableCellTags, ReadsTheInnermostCellRowAndTable) {
  // Limits come in pairs where possible: a column span of 4096 is read and 4097 is not. Spans and
  // ids of 0 are refused, type names must match exactly, and the id -1 becomes 0xFFFFFFFF instead
  // of being refused.
  const std::vector<TagCase> cases = {
      {"cell, row, group, table",
       {Tag("P", 1), Tag("TD", 2, 1, 3), Tag("TR", 3), Tag("TBody", 4), Tag("Table", 5), Tag("Document", 6)},
       TableCellTags{5, 3, 2, 1, 3, 0}},
      {"header cell", {Tag("TH", 2, 2, 1), Tag("TR", 3), Tag("Table", 5)}, TableCellTags{5, 3, 2, 2, 1, 1}},
      {"row nearer the run than the cell", {Tag("TR", 3), Tag("TD", 2), Tag("Table", 5)}, std::nullopt},
      {"nested table binds inside",
       {Tag("TD", 20), Tag("TR", 21), Tag("Table", 22), Tag("TD", 2), Tag("TR", 3), Tag("Table", 5)},
       TableCellTags{22, 21, 20, 1, 1, 0}},
      {"second cell between cell and row", {Tag("TD", 2), Tag("TH", 7), Tag("TR", 3), Tag("Table", 5)},
       TableCellTags{5, 3, 2, 1, 1, 0}},
      {"no table", {Tag("TD", 2), Tag("TR", 3), Tag("Document", 6)}, std::nullopt},
      {"column span 4096", {Tag("TD", 2, 1, 4096), Tag("TR", 3), Tag("Table", 5)}, TableCellTags{5, 3, 2, 1, 4096, 0}},
      {"column span 4097", {Tag("TD", 2, 1, 4097), Tag("TR", 3), Tag("Table", 5)}, std::nullopt},
      {"column span 0", {Tag("TD", 2, 1, 0), Tag("TR", 3), Tag("Table", 5)}, std::nullopt},
      {"row span 4097", {Tag("TD", 2, 4097, 1), Tag("TR", 3), Tag("Table", 5)}, std::nullopt},
      {"table id 0", {Tag("TD", 2), Tag("TR", 3), Tag("Table", 0)}, std::nullopt},
      {"row id 0", {Tag("TD", 2), Tag("TR", 0), Tag("Table", 5)}, std::nullopt},
      {"cell id 0", {Tag("TD", 0), Tag("TR", 3), Tag("Table", 5)}, std::nullopt},
      {"lower-case td", {Tag("td", 2), Tag("TR", 3), Tag("Table", 5)}, std::nullopt},
      {"TD with a trailing blank", {Tag("TD ", 2), Tag("TR", 3), Tag("Table", 5)}, std::nullopt},
      {"negative id read as 32 bits", {Tag("TD", -1), Tag("TR", 3), Tag("Table", 5)},
       TableCellTags{5, 3, 0xFFFFFFFFu, 1, 1, 0}},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextRun run;
    // The path is all that is set, so the reading must not depend on the run's position, size or
    // text.
    run.semantic_path = c.path;
    const std::optional<TableCellTags> tags = ReadTableCellTags(run);
    ASSERT_EQ(tags.has_value(), c.expected.has_value());
    // Both sides are empty here, since the assertion above has already compared them; the field
    // checks below would otherwise dereference an empty optional.
    if (!tags) continue;
    EXPECT_EQ(tags->table_id, c.expected->table_id);
    EXPECT_EQ(tags->row_id, c.expected->row_id);
    EXPECT_EQ(tags->cell_id, c.expected->cell_id);
    EXPECT_EQ(tags->row_span, c.expected->row_span);
    EXPECT_EQ(tags->column_span, c.expected->column_span);
    EXPECT_EQ(tags->is_header, c.expected->is_header);
  }
}

// A header row of three TH cells, then a row that mixes TH and TD and is
// no header row; "Apple" spans two rows; "Note" spans the
// last two columns of the last row. Text lefts 100, 200, 300 and tops 100,
// 120, 140, runs 10 high:
//   column edges 98, 198, 298 and the end max(298 + 100, 350 + 2) = 398;
//   row edges 98, 118, 138 and the end max(138 + 20, 150 + 2) = 158.
Page HeaderSpanPage() {
  Page page;
  // "before" and "after" carry no tags and enclose the table in the list, so the test can see that
  // just the tagged runs leave the page and that the rest keep their order.
  page.text_runs = {
      MakeRun("before", 100, 60, 50),
      CellRun("Name", 100, 100, 40, {.row = 10, .cell = 11, .header = true}),
      CellRun("Qty", 200, 100, 20, {.row = 10, .cell = 12, .header = true}),
      CellRun("Price", 300, 100, 30, {.row = 10, .cell = 13, .header = true}),
      CellRun("Apple", 100, 120, 40, {.row = 20, .cell = 21, .row_span = 2}),
      CellRun("3", 200, 120, 10, {.row = 20, .cell = 22, .header = true}),
      CellRun("1.00", 300, 120, 25, {.row = 20, .cell = 23}),
      CellRun("Note", 200, 140, 150, {.row = 30, .cell = 32, .column_span = 2}),
      MakeRun("after", 100, 300, 50),
  };
  // List order gives "before" 1, the cell runs 2 to 8 and "after" 9. The table's expected maximum
  // of 8 therefore excludes "after".
  NumberPaintOrders(page);
  return page;
}

// Checks one grid that holds a header row, a row span and a column span at once, since each of
// them shifts which cell index a text ends up in.
TEST(RecognizeTaggedTables, BuildsHeaderRowSpanAndColumnSpan) {
  const Page page = RecognizeTaggedTables(HeaderSpanPage());
  ExpectSoundTables(page);
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"before", "after"}));
  ASSERT_EQ(page.tables.size(), 1u);
  const LayoutTable& table = page.tables[0];
  // Edges lie 2 points before the smallest text left and top: 100 - 2 = 98. Width and height are
  // the differences of the outer edges, 398 - 98 = 300 and 158 - 98 = 60.
  EXPECT_DOUBLE_EQ(table.left, 98.0);
  EXPECT_DOUBLE_EQ(table.top, 98.0);
  EXPECT_DOUBLE_EQ(table.width, 300.0);
  EXPECT_DOUBLE_EQ(table.height, 60.0);
  EXPECT_EQ(table.column_widths, (std::vector<double>{100.0, 100.0, 100.0}));
  EXPECT_EQ(table.row_heights, (std::vector<double>{20.0, 20.0, 20.0}));
  // Row 1 holds the TH cell "3" beside TD cells; one header cell is not enough to make a header
  // row.
  EXPECT_EQ(table.header_rows, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(table.max_paint_order, 8u);
  // The expected minimum is 0 although the lowest paint order among the cell runs is 2, so it does
  // not follow from the runs as the maximum does.
  EXPECT_EQ(table.min_paint_order, 0u);
  ASSERT_EQ(table.cells.size(), 9u);

  struct Expected {
    std::vector<std::string> texts;
    std::uint64_t column_span, row_span;
    bool continues, covered;
  };
  // Listed row by row. Cell 6 lies under "Apple": it has no runs, row span 0 and the continuation
  // flag. Cell 8 is hidden by "Note": it has no runs and the covered flag but keeps both spans at
  // 1. "Note" is tagged as the first cell of its row yet starts in column 1, because "Apple" still
  // occupies column 0.
  const Expected expected[9] = {
      {{"Name"}, 1, 1, false, false}, {{"Qty"}, 1, 1, false, false}, {{"Price"}, 1, 1, false, false},
      {{"Apple"}, 1, 2, false, false}, {{"3"}, 1, 1, false, false},  {{"1.00"}, 1, 1, false, false},
      {{}, 1, 0, true, false},         {{"Note"}, 2, 1, false, false}, {{}, 1, 1, false, true},
  };
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const LayoutTableCell& cell = table.cells[i];
    EXPECT_EQ(Texts(cell.runs), expected[i].texts);
    EXPECT_EQ(cell.column_span, expected[i].column_span);
    EXPECT_EQ(cell.row_span, expected[i].row_span);
    EXPECT_EQ(cell.continues_vertical_merge, expected[i].continues);
    EXPECT_EQ(cell.covered_by_horizontal_merge, expected[i].covered);
  }
  // "Name" 100..140 × 100..110 in 98..198 × 98..118.
  EXPECT_DOUBLE_EQ(table.cells[0].inset_left, 2.0);
  EXPECT_DOUBLE_EQ(table.cells[0].inset_top, 2.0);
  // 198 - 140 = 58 to the right of the text and 118 - 110 = 8 below it. The latter is under half
  // the row height of 20, so the cap does not apply.
  EXPECT_DOUBLE_EQ(table.cells[0].inset_right, 58.0);
  EXPECT_DOUBLE_EQ(table.cells[0].inset_bottom, 8.0);
  // "Apple" in 98..198 × 118..158: 28 below the text, capped at half of 40.
  EXPECT_DOUBLE_EQ(table.cells[3].inset_bottom, 20.0);
  // "Note" 200..350 in 198..398.
  EXPECT_DOUBLE_EQ(table.cells[7].inset_left, 2.0);
  // The inset is measured from the right edge of the whole span: 398 - 350 = 48. Against column 1
  // alone, which ends at 298, the text would stick out.
  EXPECT_DOUBLE_EQ(table.cells[7].inset_right, 48.0);
}

TEST(RecognizeTaggedTables, PageWithoutTableTagsComesBackUnchanged) {
  Page page;
  // "row only" has a TR and a Table but no TD or TH, so even a nearly complete path must leave the
  // run on the page.
  page.text_runs = {MakeRun("plain", 100, 100, 40), MakeRun("paragraph", 100, 120, 40, {Tag("P", 3), Tag("Document", 1)}),
                    MakeRun("row only", 100, 140, 40, {Tag("TR", 3), Tag("Table", 1)})};
  // Passed without a move because the input's runs are compared with the output below.
  const Page out = RecognizeTaggedTables(page);
  EXPECT_TRUE(out.tables.empty());
  EXPECT_EQ(Texts(out.text_runs), Texts(page.text_runs));
}

// The outer table's second cell holds a caption of its own and a whole
// 2 × 2 table; the nested runs belong to the nested table only.
TEST(RecognizeTaggedTables, NestedTableBindsToTheInnermostTable) {
  // Builds a path that runs through two tables: P, TD, TR, TBody and Table 40, then the outer TD
  // 4, TR 2 and Table 1. The outer elements have to come last because paths go from the inside
  // out.
  const auto nested = [](const char* text, double left, double top, std::int32_t row, std::int32_t cell) {
    std::vector<StructureTag> path = CellPath({.table = 40, .row = row, .cell = cell});
    path.pop_back();  // the document
    // The same cell, row and table ids as those of "caption". Binding to the outer table would
    // thus put the nested texts into the caption's cell, which the check on that cell would
    // reveal.
    path.push_back(Tag("TD", 4));
    path.push_back(Tag("TR", 2));
    path.push_back(Tag("Table", 1));
    return MakeRun(text, left, top, 30, std::move(path));
  };
  // The caption is what gives outer cell 4 a run of its own. Without it, row 2 of the outer table
  // would have one cell above the two of row 5, and tables with rows of unequal width are refused.
  Page page;
  page.text_runs = {
      CellRun("A", 50, 100, 30, {.table = 1, .row = 2, .cell = 3}),
      CellRun("caption", 300, 85, 60, {.table = 1, .row = 2, .cell = 4}),
      nested("x", 300, 100, 41, 42),
      nested("y", 360, 100, 41, 43),
      nested("z", 300, 120, 44, 45),
      nested("w", 360, 120, 44, 46),
      CellRun("B", 50, 160, 30, {.table = 1, .row = 5, .cell = 6}),
      CellRun("C", 300, 160, 30, {.table = 1, .row = 5, .cell = 7}),
  };
  page = RecognizeTaggedTables(std::move(page));
  ExpectSoundTables(page);
  EXPECT_TRUE(page.text_runs.empty());
  ASSERT_EQ(page.tables.size(), 2u);
  // Ascending Table ids: the outer table (1) first.
  const LayoutTable& outer = page.tables[0];
  const LayoutTable& inner = page.tables[1];
  ASSERT_EQ(outer.cells.size(), 4u);
  EXPECT_EQ(Texts(outer.cells[0].runs), std::vector<std::string>{"A"});
  EXPECT_EQ(Texts(outer.cells[1].runs), std::vector<std::string>{"caption"});
  EXPECT_EQ(Texts(outer.cells[2].runs), std::vector<std::string>{"B"});
  EXPECT_EQ(Texts(outer.cells[3].runs), std::vector<std::string>{"C"});
  ASSERT_EQ(inner.cells.size(), 4u);
  EXPECT_EQ(Texts(inner.cells[0].runs), std::vector<std::string>{"x"});
  EXPECT_EQ(Texts(inner.cells[3].runs), std::vector<std::string>{"w"});
  // The nested table gets its edges from its own texts, the leftmost at 300 and the topmost at
  // 100, less 2 points each. The caption at 85 has no effect on it.
  EXPECT_DOUBLE_EQ(inner.left, 298.0);
  EXPECT_DOUBLE_EQ(inner.top, 98.0);
}

// A 2 × 2 table and one further run in its first cell with some property;
// the run takes part or stays on the page.
TEST(RecognizeTaggedTables, RunsThatCannotSitInACellStayOnThePage) {
  struct Case {
    const char* name;
    void (*change)(TextRun&);
    bool in_table;
  };
  // The rotation cases have opposite signs: 0.5 is still taken and -0.6 is not, so the limit has
  // to work on the size of the angle.
  const Case cases[] = {
      {"plain", [](TextRun&) {}, true},
      {"rotation 0.5", [](TextRun& r) { r.rotation = 0.5; }, true},
      {"rotation -0.6", [](TextRun& r) { r.rotation = -0.6; }, false},
      {"annotation text", [](TextRun& r) { r.is_annotation_text = true; }, false},
      {"container fill", [](TextRun& r) { r.container_fill.present = true; }, false},
      {"container border", [](TextRun& r) { r.container_border.present = true; }, false},
      {"container wrap", [](TextRun& r) { r.container_wrap = true; }, false},
      {"clipped",
       [](TextRun& r) {
         // The clip flag keeps the run out, not the mere presence of a geometry: the last case
         // attaches one without setting anything on it and the run is still taken.
         auto geometry = std::make_shared<TextRun::SourceGeometry>();
         geometry->has_clip_rectangle = true;
         r.source_geometry = geometry;
       },
       false},
      {"clipped with its own clip font",
       [](TextRun& r) {
         auto geometry = std::make_shared<TextRun::SourceGeometry>();
         geometry->has_clip_rectangle = true;
         r.source_geometry = geometry;
         // The one difference from the case before: a clipped run is accepted once this flag is
         // set.
         r.clip_font_bound = true;
       },
       true},
      {"geometry without clip",
       [](TextRun& r) { r.source_geometry = std::make_shared<TextRun::SourceGeometry>(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.text_runs = {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}),
                      CellRun("c", 100, 120, 30, {.row = 5, .cell = 6}), CellRun("d", 200, 120, 30, {.row = 5, .cell = 7}),
                      CellRun("extra", 100, 104, 20, {.row = 2, .cell = 3})};
    // Index 4 is "extra", the last run of the list. It shares cell 3 with "a", so that cell keeps
    // a text even when the extra run is left out.
    c.change(page.text_runs[4]);
    page = RecognizeTaggedTables(std::move(page));
    ExpectSoundTables(page);
    ASSERT_EQ(page.tables.size(), 1u);
    std::vector<std::string> first_cell = Texts(page.tables[0].cells[0].runs);
    std::sort(first_cell.begin(), first_cell.end());  // their reading order is not at issue here
    if (c.in_table) {
      EXPECT_EQ(first_cell, (std::vector<std::string>{"a", "extra"}));
      EXPECT_TRUE(page.text_runs.empty());
    } else {
      // A run that does not qualify is left out alone; it must not bring the whole table down with
      // it.
      EXPECT_EQ(first_cell, std::vector<std::string>{"a"});
      EXPECT_EQ(Texts(page.text_runs), std::vector<std::string>{"extra"});
    }
  }
}

// Tables the stage must refuse: every run stays on the page, in order.
TEST(RecognizeTaggedTables, RefusedTablesLeaveEveryRunOnThePage) {
  // Each case lists a full set of runs and spoils one thing, so that a single rule explains the
  // refusal.
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
  };
  // For the spans: in three rows, a row span of 3 that starts in row 1 would need a fourth row,
  // and a span of 2 in a one-row table needs a second. For the columns: lefts 100 and 103.9 give
  // edges 98 and 101.9, less than the 4 points a column needs.
  const std::vector<Case> cases = {
      {"one cell", {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3}), CellRun("b", 100, 112, 30, {.row = 2, .cell = 3})}},
      {"runs of one cell disagree on the column span",
       {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}),
        CellRun("c", 100, 120, 30, {.row = 5, .cell = 6}), CellRun("d", 200, 120, 30, {.row = 5, .cell = 7}),
        CellRun("e", 100, 104, 20, {.row = 2, .cell = 3, .column_span = 2})}},
      {"runs of one cell disagree on the row span",
       {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3, .row_span = 2}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}),
        CellRun("d", 200, 120, 30, {.row = 5, .cell = 7}), CellRun("e", 100, 104, 20, {.row = 2, .cell = 3})}},
      {"runs of one cell disagree on TH and TD",
       {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3, .header = true}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}),
        CellRun("c", 100, 120, 30, {.row = 5, .cell = 6}), CellRun("d", 200, 120, 30, {.row = 5, .cell = 7}),
        CellRun("e", 100, 104, 20, {.row = 2, .cell = 3})}},
      {"a run of width 0",
       {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}),
        CellRun("c", 100, 120, 30, {.row = 5, .cell = 6}), CellRun("d", 200, 120, 0, {.row = 5, .cell = 7})}},
      {"rows of unequal width",
       {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}),
        CellRun("c", 300, 100, 30, {.row = 2, .cell = 5}), CellRun("d", 100, 120, 30, {.row = 6, .cell = 7}),
        CellRun("e", 200, 120, 30, {.row = 6, .cell = 8})}},
      {"one TD in two rows",
       {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}),
        CellRun("c", 100, 120, 30, {.row = 5, .cell = 3}), CellRun("d", 200, 120, 30, {.row = 5, .cell = 7})}},
      {"row span 3 in the last-but-one row",
       {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}),
        CellRun("c", 100, 120, 30, {.row = 5, .cell = 6, .row_span = 3}), CellRun("d", 200, 120, 30, {.row = 5, .cell = 7}),
        CellRun("f", 200, 140, 30, {.row = 8, .cell = 9})}},
      {"row span hanging below the table",
       {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4, .row_span = 2})}},
      {"columns 3.9 points apart",
       {CellRun("a", 100, 100, 3, {.row = 2, .cell = 3}), CellRun("b", 103.9, 100, 30, {.row = 2, .cell = 4}),
        CellRun("c", 100, 120, 3, {.row = 5, .cell = 6}), CellRun("d", 103.9, 120, 30, {.row = 5, .cell = 7})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    // Copied, not moved, because the case's own list is the reference for the comparison below.
    page.text_runs = c.runs;
    page = RecognizeTaggedTables(std::move(page));
    EXPECT_TRUE(page.tables.empty());
    // Compares the whole list, so a run that was dropped, doubled or moved also fails, including
    // the run of width 0.
    EXPECT_EQ(Texts(page.text_runs), Texts(c.runs));
  }
}

// A table of two one-run cells side by side is the smallest there is; one
// tagged cell alone stays on the page.
TEST(RecognizeTaggedTables, TwoOneRunCellsMakeATableOneDoesNot) {
  for (std::size_t cells : {1u, 2u}) {
    SCOPED_TRACE(cells);
    Page page;
    page.text_runs = {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3})};
    // The second cell has the same row id, so the accepted table is one row of two columns; a
    // second row is not required.
    if (cells == 2) page.text_runs.push_back(CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}));
    page = RecognizeTaggedTables(std::move(page));
    ExpectSoundTables(page);
    if (cells == 1) {
      EXPECT_TRUE(page.tables.empty());
      EXPECT_EQ(Texts(page.text_runs), std::vector<std::string>{"a"});
      // No table exists in the one-cell case, so the checks below would index an empty list.
      continue;
    }
    ASSERT_EQ(page.tables.size(), 1u);
    EXPECT_TRUE(page.text_runs.empty());
    ASSERT_EQ(page.tables[0].cells.size(), 2u);
    EXPECT_EQ(Texts(page.tables[0].cells[0].runs), std::vector<std::string>{"a"});
    EXPECT_EQ(Texts(page.tables[0].cells[1].runs), std::vector<std::string>{"b"});
  }
}

// Row span 2 in the last-but-one row fits; the cell below it continues it.
TEST(RecognizeTaggedTables, RowSpanIntoTheLastRowIsAccepted) {
  Page page;
  // The last row tags one cell only. Its column 0 is filled by the span of "c" from the row above,
  // so "f" at left 200 has to land in column 1.
  page.text_runs = {CellRun("a", 100, 100, 30, {.row = 2, .cell = 3}), CellRun("b", 200, 100, 30, {.row = 2, .cell = 4}),
                    CellRun("c", 100, 120, 30, {.row = 5, .cell = 6, .row_span = 2}),
                    CellRun("d", 200, 120, 30, {.row = 5, .cell = 7}), CellRun("f", 200, 140, 30, {.row = 8, .cell = 9})};
  page = RecognizeTaggedTables(std::move(page));
  ExpectSoundTables(page);
  ASSERT_EQ(page.tables.size(), 1u);
  const LayoutTable& table = page.tables[0];
  // Three rows of two columns: cell 2 starts the span, cell 4 lies directly below it and cell 5
  // holds "f".
  ASSERT_EQ(table.cells.size(), 6u);
  EXPECT_EQ(table.cells[2].row_span, 2u);
  // Row span 0 marks a position that continues a cell from above, where an ordinary cell has at
  // least 1.
  EXPECT_EQ(table.cells[4].row_span, 0u);
  EXPECT_TRUE(table.cells[4].continues_vertical_merge);
  EXPECT_TRUE(table.cells[4].runs.empty());
  EXPECT_EQ(Texts(table.cells[5].runs), std::vector<std::string>{"f"});
}

// Rows listed bottom-up in the run list, and with their TR ids in the
// opposite order, still come out top to bottom.
TEST(RecognizeTaggedTables, RowsFollowThePageNotTheRunOrder) {
  Page page;
  // The upper row has the larger TR id, 5 against 2, so both list order and id order would put "c"
  // first. The tops are 20 points apart, far beyond the 3 points within which ids may decide, so
  // position wins.
  page.text_runs = {CellRun("c", 100, 120, 30, {.row = 2, .cell = 6}), CellRun("d", 200, 120, 30, {.row = 2, .cell = 7}),
                    CellRun("a", 100, 100, 30, {.row = 5, .cell = 3}), CellRun("b", 200, 100, 30, {.row = 5, .cell = 4})};
  page = RecognizeTaggedTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 1u);
  EXPECT_EQ(Texts(page.tables[0].cells[0].runs), std::vector<std::string>{"a"});
  EXPECT_EQ(Texts(page.tables[0].cells[3].runs), std::vector<std::string>{"d"});
}

// Table 7 is higher on the page and first in the run list; table 3 is
// appended first all the same, after a table an earlier stage left.
TEST(RecognizeTaggedTables, AppendsTablesInTableIdOrderAfterEarlierOnes) {
  Page page;
  // The earlier table has to be a valid 1 × 1 grid, with one column of 50, one row of 20 and one
  // cell, because ExpectSoundTables checks it along with the new ones.
  LayoutTable earlier;
  earlier.left = 400;
  earlier.top = 10;
  earlier.width = 50;
  earlier.height = 20;
  earlier.column_widths = {50};
  earlier.row_heights = {20};
  earlier.cells.resize(1);
  page.tables.push_back(earlier);
  for (auto [table, top] : {std::pair{7, 100.0}, std::pair{3, 300.0}}) {
    // Both tables use row id 2 and cell ids 3 and 4. The runs must therefore be grouped by table
    // id first, or the two tables would merge into one.
    page.text_runs.push_back(CellRun("a", 100, top, 30, {.table = table, .row = 2, .cell = 3}));
    page.text_runs.push_back(CellRun("b", 200, top, 30, {.table = table, .row = 2, .cell = 4}));
  }
  // Makes the four texts differ, as in "a100.000000" and "a300.000000". ExpectSoundTables takes a
  // text seen twice for a run in two places.
  for (TextRun& run : page.text_runs) run.text += std::to_string(run.top);
  page = RecognizeTaggedTables(std::move(page));
  ExpectSoundTables(page);
  ASSERT_EQ(page.tables.size(), 3u);
  EXPECT_DOUBLE_EQ(page.tables[0].left, 400.0);
  // Table 3 has its text at 300, so its top is 298; table 7, higher on the page, follows with 100
  // - 2 = 98.
  EXPECT_DOUBLE_EQ(page.tables[1].top, 298.0);
  EXPECT_DOUBLE_EQ(page.tables[2].top, 98.0);
}

// 257 one-row tables; the Table met last in run order (id 1, the smallest)
// is over the cap and its runs stay.
TEST(RecognizeTaggedTables, AtMost256TablesPerPage) {
  Page page;
  for (std::int32_t table = 2; table <= 258; ++table) {
    // Ids run from 2 to 257 and the last pass uses 1, which makes 257 tables. If the cap counted
    // in id order, table 257 would be left out instead of table 1.
    const std::int32_t id = table == 258 ? 1 : table;
    page.text_runs.push_back(CellRun("a" + std::to_string(id), 100, 100, 30, {.table = id, .row = 2, .cell = 3}));
    page.text_runs.push_back(CellRun("b" + std::to_string(id), 200, 100, 30, {.table = id, .row = 2, .cell = 4}));
  }
  page = RecognizeTaggedTables(std::move(page));
  EXPECT_EQ(page.tables.size(), 256u);
  // The runs over the cap are treated like those of a refused table: both stay on the page in
  // their order.
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"a1", "b1"}));
}

// The runs of an accepted table leave; the others keep their order, the
// runs of a refused table among them.
TEST(RecognizeTaggedTables, KeepsTheOtherRunsInOrder) {
  Page page;
  // "refused" is the sole cell of table 9, too few for a table. It stands between the runs of
  // table 1 in the list, so taking those out must not disturb it.
  page.text_runs = {MakeRun("p1", 100, 50, 30),
                    CellRun("a", 100, 100, 30, {.table = 1, .row = 2, .cell = 3}),
                    CellRun("refused", 100, 400, 30, {.table = 9, .row = 2, .cell = 3}),
                    MakeRun("p2", 100, 60, 30),
                    CellRun("b", 200, 100, 30, {.table = 1, .row = 2, .cell = 4}),
                    MakeRun("p3", 100, 70, 30)};
  page = RecognizeTaggedTables(std::move(page));
  ExpectSoundTables(page);
  ASSERT_EQ(page.tables.size(), 1u);
  // This is list order and not page order: "refused" at top 400 stays ahead of "p2" at 60 and "p3"
  // at 70.
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"p1", "refused", "p2", "p3"}));
}

}  // namespace
}  // namespace nxpdf::layout
