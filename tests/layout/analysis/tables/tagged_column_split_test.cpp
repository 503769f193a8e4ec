// Splitting a one-column table into the columns its structure tags
// describe. The table is 100..400 wide with rows of 20 from y 100; cells
// are worked out by hand in each case.
#include "layout/analysis/tables/tagged_column_split.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tagged_fixture.h"

namespace nxpdf::layout {
namespace {

using tagged_fixture::CellPath;
using tagged_fixture::CellTag;
using tagged_fixture::MakeRun;
using tagged_fixture::Texts;

// Field order matters because the cases fill it by position: {105, {.row = 5, .cell = 6}, 40,
// -1.5} is a text at 105, 40 wide, whose top lies 1.5 above its row.
struct Text {
  double left;
  CellTag at;
  double width = 40;
  double top_offset = 5;  // below the row's top
};

// One old cell per row, holding the runs of that row's texts; the old cells
// carry borders and shading.
LayoutTable OneColumnTable(const std::vector<std::vector<Text>>& rows, double width = 300) {
  LayoutTable table;
  table.left = 100;
  table.top = 100;
  table.width = width;
  table.height = 20.0 * static_cast<double>(rows.size());
  table.column_widths = {width};
  // The split must hand both paint orders over unchanged; two different values would show them
  // being swapped.
  table.max_paint_order = 77;
  table.min_paint_order = 5;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    table.row_heights.push_back(20);
    table.header_rows.push_back(r == 0);
    LayoutTableCell& cell = table.cells.emplace_back();
    // The border tells old cells from new ones: cells made by a split must not have it, while a
    // refused table must still show it on each cell.
    cell.top_border.present = true;
    // Shading on row 0 alone lets the split test check that new cells take their shading from the
    // old cell of their own row.
    cell.has_shading = r == 0;
    cell.shading_rgb = {200, 200, 200};
    for (const Text& text : rows[r]) {
      const double top = 100.0 + 20.0 * static_cast<double>(r) + text.top_offset;
      // Row and left, cut to a whole number, name each text: the one at 305 in row 1 is "r1x305".
      // The expected texts below are spelled the same way.
      const std::string name = "r" + std::to_string(r) + "x" + std::to_string(static_cast<int>(text.left));
      cell.runs.push_back(MakeRun(name, text.left, top, text.width, CellPath(text.at)));
    }
  }
  return table;
}

// Three rows, each one TR of three TD cells at lefts 105, 205, 305.
std::vector<std::vector<Text>> ThreeByThree() {
  std::vector<std::vector<Text>> rows;
  for (std::int32_t r = 0; r < 3; ++r) {
    // TR ids are 10, 20 and 30 with cells 11 to 13, 21 to 23 and 31 to 33, so no element id occurs
    // twice.
    const std::int32_t tr = 10 * (r + 1);
    // The text at 205 is listed before the one at 105. Taking cells in list order would put it in
    // column 0 and fail the per-cell text check.
    rows.push_back({{205, {.row = tr, .cell = tr + 2}}, {105, {.row = tr, .cell = tr + 1}},
                    {305, {.row = tr, .cell = tr + 3}}});
  }
  return rows;
}

TEST(SplitSingleColumnByTags, SplitsThreeRowsOfThreeCells) {
  LayoutTable table = OneColumnTable(ThreeByThree());
  // Candidates may come unsorted, and 50 lies left of the table, which starts at 100, so it must
  // be passed over. 200 and 300 remain and cut 100..400 into three columns of 100.
  const std::vector<double> candidates = {300, 50, 200};
  ASSERT_TRUE(SplitSingleColumnByTags(table, candidates));
  EXPECT_EQ(table.column_widths, (std::vector<double>{100, 100, 100}));
  EXPECT_EQ(table.row_heights, (std::vector<double>{20, 20, 20}));
  EXPECT_EQ(table.header_rows, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(table.max_paint_order, 77u);
  EXPECT_EQ(table.min_paint_order, 5u);
  EXPECT_TRUE(IsConsistentTable(table, 612, 792));
  ASSERT_EQ(table.cells.size(), 9u);
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      SCOPED_TRACE(::testing::Message() << r << "," << c);
      // Cells are stored row by row, so row 1, column 2 is cell 5.
      const LayoutTableCell& cell = table.cells[r * 3 + c];
      EXPECT_EQ(Texts(cell.runs), std::vector<std::string>{"r" + std::to_string(r) + "x" + std::to_string(105 + 100 * c)});
      EXPECT_FALSE(cell.covered_by_horizontal_merge);
      EXPECT_FALSE(cell.top_border.present);
      EXPECT_EQ(cell.has_shading, r == 0 ? 1 : 0);
      // Text 40 wide, 5 in from the left, 5 below the top, 10 high, in a
      // 100 × 20 cell.
      EXPECT_DOUBLE_EQ(cell.inset_left, 5);
      EXPECT_DOUBLE_EQ(cell.inset_top, 5);
      // In column 1, for example, the text covers 205..245 of the cell 200..300, which leaves 300
      // - 245 = 55.
      EXPECT_DOUBLE_EQ(cell.inset_right, 55);
      EXPECT_DOUBLE_EQ(cell.inset_bottom, 5);
    }
  }
}

// A row of two cells spanning 2 and 1 columns under a row of three single
// cells: both total 3 columns.
TEST(SplitSingleColumnByTags, SpansAddUpToTheRowWidth) {
  // The spanning cell's text covers 105..245 and so crosses the candidate 200. That must not rule
  // the boundary out, since row 0 alone has a cell edge there.
  LayoutTable table = OneColumnTable({{{105, {.row = 1, .cell = 2}}, {205, {.row = 1, .cell = 3}}, {305, {.row = 1, .cell = 4}}},
                                      {{105, {.row = 5, .cell = 6, .column_span = 2}, 140}, {305, {.row = 5, .cell = 7}}}});
  const std::vector<double> candidates = {200, 300};
  ASSERT_TRUE(SplitSingleColumnByTags(table, candidates));
  // Two rows of three grid positions: the position hidden by the span keeps a cell of its own, so
  // "r1x305" is cell 5 and not cell 4.
  ASSERT_EQ(table.cells.size(), 6u);
  EXPECT_EQ(table.cells[3].column_span, 2u);
  EXPECT_EQ(Texts(table.cells[3].runs), std::vector<std::string>{"r1x105"});
  EXPECT_TRUE(table.cells[4].covered_by_horizontal_merge);
  EXPECT_EQ(Texts(table.cells[5].runs), std::vector<std::string>{"r1x305"});
  // 105..245 in the merged cell 100..300.
  EXPECT_DOUBLE_EQ(table.cells[3].inset_right, 55);
}

// Columns are 10 wide, with text 5 wide starting 2 in from the column's left. Each gap between
// texts, such as 107..112, holds exactly one candidate, here 110, so the geometry fits for both
// counts and only the number of columns decides.
TEST(SplitSingleColumnByTags, ColumnCountLimit) {
  for (const std::uint64_t columns : {128u, 129u}) {
    SCOPED_TRACE(columns);
    std::vector<std::vector<Text>> rows(2);
    std::vector<double> candidates;
    // One counter numbers the TRs and cells of both rows, so no id repeats and the 129 case cannot
    // be refused for a shared element.
    std::int32_t id = 1000;
    for (std::int32_t r = 0; r < 2; ++r) {
      const std::int32_t tr = id++;
      for (std::uint64_t k = 0; k < columns; ++k) {
        rows[r].push_back({102.0 + 10.0 * static_cast<double>(k), {.row = tr, .cell = id++}, 5});
      }
    }
    // Starting at 1 gives the inner boundaries only: 128 columns have 127 of them, from 110 to
    // 1370, in a table that ends at 1380.
    for (std::uint64_t k = 1; k < columns; ++k) candidates.push_back(100.0 + 10.0 * static_cast<double>(k));
    LayoutTable table = OneColumnTable(rows, 10.0 * static_cast<double>(columns));
    EXPECT_EQ(SplitSingleColumnByTags(table, candidates), columns == 128);
  }
}

// A case without its own candidates gets 200 and 300, which suit three columns of 100, so its
// refusal comes from the tags or the texts.
struct RefusedCase {
  const char* name;
  std::vector<std::vector<Text>> rows;
  std::vector<double> candidates = {200, 300};
};

TEST(SplitSingleColumnByTags, LeavesTheTableAloneWhenTheTagsDoNotFit) {
  std::vector<RefusedCase> cases = {
      {"two TRs in one row",
       {{{105, {.row = 1, .cell = 2}}, {205, {.row = 1, .cell = 3}}, {305, {.row = 9, .cell = 4}}},
        {{105, {.row = 5, .cell = 6}}, {205, {.row = 5, .cell = 7}}, {305, {.row = 5, .cell = 8}}}}},
      {"one TR over two rows",
       {{{105, {.row = 1, .cell = 2}}, {205, {.row = 1, .cell = 3}}, {305, {.row = 1, .cell = 4}}},
        {{105, {.row = 1, .cell = 6}}, {205, {.row = 1, .cell = 7}}, {305, {.row = 1, .cell = 8}}}}},
      {"two Table elements",
       {{{105, {.row = 1, .cell = 2}}, {205, {.row = 1, .cell = 3}}, {305, {.row = 1, .cell = 4}}},
        {{105, {.table = 2, .row = 5, .cell = 6}}, {205, {.table = 2, .row = 5, .cell = 7}},
         {305, {.table = 2, .row = 5, .cell = 8}}}}},
      {"three cells above two",
       {{{105, {.row = 1, .cell = 2}}, {205, {.row = 1, .cell = 3}}, {305, {.row = 1, .cell = 4}}},
        {{105, {.row = 5, .cell = 6}}, {305, {.row = 5, .cell = 8}}}}},
      {"a row span", ThreeByThree()},
      {"two candidates in one gap", ThreeByThree(), {180, 200, 300}},
      {"no candidate in a gap", ThreeByThree(), {300}},
      {"no candidates", ThreeByThree(), {}},
      {"a boundary no row has",
       {{{105, {.row = 1, .cell = 2, .column_span = 2}, 140}, {305, {.row = 1, .cell = 4}}},
        {{105, {.row = 5, .cell = 6, .column_span = 2}, 140}, {305, {.row = 5, .cell = 8}}}}},
      // Boundary 1 lies between 101 and 105; 103 is 3 right of the edge 100.
      {"a candidate 3 right of the table's left",
       {{{100.5, {.row = 1, .cell = 2}, 0.5}, {105, {.row = 1, .cell = 3}}},
        {{100.5, {.row = 5, .cell = 6}, 0.5}, {105, {.row = 5, .cell = 7}}}},
       {103}},
      {"a candidate 3 left of the table's right",
       {{{105, {.row = 1, .cell = 2}}, {397.5, {.row = 1, .cell = 3}, 1}},
        {{105, {.row = 5, .cell = 6}}, {397.5, {.row = 5, .cell = 7}, 1}}},
       {397}},
      {"a run 1.5 above its row",
       {{{105, {.row = 1, .cell = 2}}, {205, {.row = 1, .cell = 3}}, {305, {.row = 1, .cell = 4}}},
        {{105, {.row = 5, .cell = 6}, 40, -1.5}, {205, {.row = 5, .cell = 7}}, {305, {.row = 5, .cell = 8}}}}},
  };
  // Goes by position: index 4 must stay the "a row span" case, so add new cases after it. The
  // first text of row 1 is the one at 205, and a span of 2 from there still ends inside the three
  // rows.
  cases[4].rows[1][0].at.row_span = 2;
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutTable table = OneColumnTable(c.rows);
    // The split edits the table in place, so a copy is needed to show that a refusal changed
    // nothing.
    const LayoutTable before = table;
    EXPECT_FALSE(SplitSingleColumnByTags(table, c.candidates));
    EXPECT_EQ(table.column_widths, before.column_widths);
    ASSERT_EQ(table.cells.size(), before.cells.size());
    for (std::size_t i = 0; i < table.cells.size(); ++i) {
      EXPECT_EQ(Texts(table.cells[i].runs), Texts(before.cells[i].runs));
      // A split drops the borders, so a border still present shows that the old cells were not
      // rebuilt.
      EXPECT_TRUE(table.cells[i].top_border.present);
    }
  }
}

// Row 1 starts at 120 and this text at 119. Together with the refused case at 118.5, this places
// the tolerance at 1 or more but below 1.5 points.
TEST(SplitSingleColumnByTags, RunOnePointAboveItsRowIsAccepted) {
  LayoutTable table = OneColumnTable(
      {{{105, {.row = 1, .cell = 2}}, {205, {.row = 1, .cell = 3}}, {305, {.row = 1, .cell = 4}}},
       {{105, {.row = 5, .cell = 6}, 40, -1}, {205, {.row = 5, .cell = 7}}, {305, {.row = 5, .cell = 8}}}});
  const std::vector<double> candidates = {200, 300};
  EXPECT_TRUE(SplitSingleColumnByTags(table, candidates));
}

}  // namespace
}  // namespace nxpdf::layout
