/*
 * Checks which tables ValidateTableGeometry accepts and which paint orders TablePaintOrderRange
 * reports. Nearly every case starts from a regular grid made by GridTable, which is valid as
 * built, and alters one property, so a refusal can be traced to that property. The cases cover the
 * table's box against the page, the column and row sums, the cell count, the merge structure and
 * the runs inside cells. Limits are tested on both sides, with one value just accepted and one
 * just refused.
 */
#include "docx/positioned/table_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace nxpdf::docx {
namespace {

using table_fixture::CellRun;
using table_fixture::GridTable;
using table_fixture::PageOf;

// The change receives table and page by reference because validity depends on both. std::function
// lets a case capture values, as the NaN case does.
struct GeometryCase {
  const char* name;
  std::function<void(layout::LayoutTable&, layout::Page&)> change;
  bool valid;
};

// Each case changes a 2 x 2 grid of 50 x 20 pt cells at the top-left corner
// of a 100 x 100 pt page.
void ExpectValidity(const std::vector<GeometryCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Page and table are rebuilt for each case, so one change can't leak into the next.
    layout::Page page = PageOf(100.0, 100.0);
    layout::LayoutTable table = GridTable(0.0, 0.0, {50.0, 50.0}, {20.0, 20.0});
    c.change(table, page);
    EXPECT_EQ(ValidateTableGeometry(table, page), c.valid);
  }
}

TEST(ValidateTableGeometry, BoxMeasuresAndCounts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The grid measures 100 x 40 pt. The right and bottom edges may pass the page by 0.5 pt: 60.5 +
  // 40 = 100.5 is accepted. The left edge has no such allowance, as -0.01 is refused. Column and
  // row sums may differ from the box by 2 pt, so rows of 42 pt pass for a 40 pt height and 42.1 pt
  // do not.
  const std::vector<GeometryCase> cases = {
      {"as built, x and y exactly 0", [](auto&, auto&) {}, true},
      {"box ends 0.5 pt beyond the page", [](auto& t, auto&) { t.left = 0.5; t.top = 60.5; }, true},
      {"box ends 0.51 pt beyond the right edge", [](auto& t, auto&) { t.left = 0.51; }, false},
      {"box ends 0.51 pt below the page", [](auto& t, auto&) { t.top = 60.51; }, false},
      {"negative x", [](auto& t, auto&) { t.left = -0.01; }, false},
      {"NaN top", [nan](auto& t, auto&) { t.top = nan; }, false},
      {"zero width", [](auto& t, auto&) { t.width = 0.0; }, false},
      {"zero height", [](auto& t, auto&) { t.height = 0.0; }, false},
      {"columns add up to 98.5 of 100 pt", [](auto& t, auto&) { t.column_widths = {49.25, 49.25}; }, true},
      {"columns add up to 97.9 of 100 pt", [](auto& t, auto&) { t.column_widths = {48.95, 48.95}; }, false},
      {"rows add up to 42 of 40 pt", [](auto& t, auto&) { t.row_heights = {21.0, 21.0}; }, true},
      {"rows add up to 42.1 of 40 pt", [](auto& t, auto&) { t.row_heights = {21.0, 21.1}; }, false},
      {"a zero column width", [](auto& t, auto&) { t.column_widths = {100.0, 0.0}; }, false},
      {"an infinite row height",
       [](auto& t, auto&) { t.row_heights = {std::numeric_limits<double>::infinity(), 20.0}; }, false},
      {"one cell missing", [](auto& t, auto&) { t.cells.pop_back(); }, false},
      {"no columns",
       [](auto& t, auto&) {
         // Clearing the cells as well keeps the count right at 0 x 2, so the case isn't simply
         // another missing cell.
         t.column_widths.clear();
         t.cells.clear();
       },
       false},
      {"one header flag per row", [](auto& t, auto&) { t.header_rows = {true, false}; }, true},
      {"three header flags for two rows", [](auto& t, auto&) { t.header_rows = {true, false, false}; }, false},
      {"one header flag for two rows", [](auto& t, auto&) { t.header_rows = {true}; }, false},
  };
  ExpectValidity(cases);
}

TEST(ValidateTableGeometry, SumToleranceGrowsWithTheSide) {
  const layout::Page page = PageOf(600.0, 600.0);
  struct Sum {
    double second_column;
    bool valid;
  };
  // 500 pt wide: 2 % is 10 pt, more than the 2 pt floor.
  for (const Sum s : {Sum{240.0, true}, Sum{239.9, false}, Sum{260.0, true}, Sum{260.1, false}}) {
    SCOPED_TRACE(s.second_column);
    layout::LayoutTable table = GridTable(0.0, 0.0, {250.0, 250.0}, {20.0, 20.0});
    // GridTable has already summed the width to 500, and that stays as it is. Only the column sum
    // moves: 250 + 240 = 490 is just within 10 pt, 489.9 is not, and likewise 510 and 510.1 on the
    // other side.
    table.column_widths[1] = s.second_column;
    EXPECT_EQ(ValidateTableGeometry(table, page), s.valid);
  }
}

// Merges on a 3 x 3 grid of 30 x 10 pt cells; cells are addressed (row,
// column) and every case builds the merge it names.
TEST(ValidateTableGeometry, MergesMustTileTheGrid) {
  using Cells = std::vector<layout::LayoutTableCell>;
  // Cells are stored row by row, so row 1, column 2 is index 1 × 3 + 2 = 5.
  auto at = [](Cells& cells, std::size_t r, std::size_t c) -> layout::LayoutTableCell& { return cells[r * 3 + c]; };
  // Marks a cell hidden by a span that starts to its left. Such a cell must hold no runs, so the
  // text GridTable put there is removed.
  auto cover = [](layout::LayoutTableCell& cell) {
    cell.covered_by_horizontal_merge = true;
    cell.runs.clear();
  };
  // Marks a cell as the lower part of a vertical merge. It has a row span of 0, no runs, and the
  // same column span as the anchor above it.
  auto continue_below = [](layout::LayoutTableCell& cell, std::uint64_t span) {
    cell.continues_vertical_merge = true;
    cell.row_span = 0;
    cell.column_span = span;
    cell.runs.clear();
  };
  // Row 0 column 0 spans two columns and two rows.
  auto block = [&](Cells& cells) {
    at(cells, 0, 0).column_span = 2;
    at(cells, 0, 0).row_span = 2;
    cover(at(cells, 0, 1));
    // The lower row repeats the block's horizontal shape: a continuation two columns wide, then a
    // covered cell in its second column.
    continue_below(at(cells, 1, 0), 2);
    cover(at(cells, 1, 1));
  };
  const std::vector<std::pair<const char*, std::function<void(Cells&)>>> valid = {
      {"first cell spans the row",
       [&](Cells& cells) {
         at(cells, 0, 0).column_span = 3;
         cover(at(cells, 0, 1));
         cover(at(cells, 0, 2));
       }},
      {"a cell spans two rows",
       [&](Cells& cells) {
         at(cells, 0, 2).row_span = 2;
         continue_below(at(cells, 1, 2), 1);
       }},
      {"a 2 x 2 block", block},
      {"a cell spans all three rows",
       [&](Cells& cells) {
         // The row span counts the anchor's own row, so 3 means the anchor plus two continuations
         // below it.
         at(cells, 0, 1).row_span = 3;
         continue_below(at(cells, 1, 1), 1);
         continue_below(at(cells, 2, 1), 1);
       }},
  };
  // Where a case needs a merge, most of the structure is built correctly and one part is then
  // broken or left out, so the refusal tests that rule and not a generally malformed grid.
  const std::vector<std::pair<const char*, std::function<void(Cells&)>>> invalid = {
      {"a run inside a covered cell",
       [&](Cells& cells) {
         at(cells, 0, 0).column_span = 2;
         cover(at(cells, 0, 1));
         // Added after cover(), which would otherwise clear it again.
         at(cells, 0, 1).runs.push_back(CellRun("x", 35.0, 2.0, 99));
       }},
      {"a span without its covered cell", [&](Cells& cells) { at(cells, 0, 0).column_span = 2; }},
      {"a covered cell without a span", [&](Cells& cells) { cover(at(cells, 0, 1)); }},
      {"a continuation holding a run",
       [&](Cells& cells) {
         at(cells, 0, 2).row_span = 2;
         continue_below(at(cells, 1, 2), 1);
         at(cells, 1, 2).runs.push_back(CellRun("x", 65.0, 12.0, 99));
       }},
      {"a continuation with a row span",
       [&](Cells& cells) {
         at(cells, 0, 2).row_span = 2;
         continue_below(at(cells, 1, 2), 1);
         at(cells, 1, 2).row_span = 1;
       }},
      {"a continuation narrower than its region",
       [&](Cells& cells) {
         // Starts from the valid 2 x 2 block and splits its lower row into two continuations of
         // one column each. They still fill the same area, but neither matches the two-column
         // region opened above.
         block(cells);
         at(cells, 1, 0).column_span = 1;
         at(cells, 1, 1).covered_by_horizontal_merge = false;
         continue_below(at(cells, 1, 1), 1);
       }},
      {"a continuation where no region is open", [&](Cells& cells) { continue_below(at(cells, 1, 0), 1); }},
      {"a region left without its continuation", [&](Cells& cells) { at(cells, 0, 0).row_span = 2; }},
      {"a row span below the last row",
       [&](Cells& cells) {
         // Starting in row 1, a span of 3 would need rows 1 to 3, while the grid ends at row 2.
         // Row 2 is a proper continuation, so only the overrun is wrong.
         at(cells, 1, 0).row_span = 3;
         continue_below(at(cells, 2, 0), 1);
       }},
      {"a column span past the last column", [&](Cells& cells) { at(cells, 0, 2).column_span = 2; }},
      {"a column span of 0", [&](Cells& cells) { at(cells, 1, 1).column_span = 0; }},
      {"a row span of 0 on an anchor", [&](Cells& cells) { at(cells, 1, 1).row_span = 0; }},
  };
  // The tables run from (10, 10) to (100, 40), well inside this page, so the page bounds play no
  // part in the results.
  const layout::Page page = PageOf(200.0, 200.0);
  for (const auto& [name, change] : valid) {
    SCOPED_TRACE(name);
    layout::LayoutTable table = GridTable(10.0, 10.0, {30.0, 30.0, 30.0}, {10.0, 10.0, 10.0});
    change(table.cells);
    EXPECT_TRUE(ValidateTableGeometry(table, page));
  }
  for (const auto& [name, change] : invalid) {
    SCOPED_TRACE(name);
    layout::LayoutTable table = GridTable(10.0, 10.0, {30.0, 30.0, 30.0}, {10.0, 10.0, 10.0});
    change(table.cells);
    EXPECT_FALSE(ValidateTableGeometry(table, page));
  }
}

TEST(ValidateTableGeometry, CellTextMustBePlainAndHorizontal) {
  // One unsuitable run in one cell is enough to refuse the whole table. The rotation limit applies
  // to the size of the angle: 0.5 degrees passes, while -0.6 is refused although it is the smaller
  // number.
  const std::vector<GeometryCase> cases = {
      {"rotation 0.5 degrees", [](auto& t, auto&) { t.cells[1].runs[0].rotation = 0.5; }, true},
      {"rotation -0.6 degrees", [](auto& t, auto&) { t.cells[1].runs[0].rotation = -0.6; }, false},
      {"empty text", [](auto& t, auto&) { t.cells[3].runs[0].text.clear(); }, false},
      {"NaN font size",
       [](auto& t, auto&) { t.cells[0].runs[0].font_size = std::numeric_limits<double>::quiet_NaN(); }, false},
      {"infinite left",
       [](auto& t, auto&) { t.cells[2].runs[0].left = std::numeric_limits<double>::infinity(); }, false},
      {"box border", [](auto& t, auto&) { t.cells[2].runs[0].container_border.present = true; }, false},
      {"box fill", [](auto& t, auto&) { t.cells[2].runs[0].container_fill.present = true; }, false},
      {"annotation text", [](auto& t, auto&) { t.cells[2].runs[0].is_annotation_text = true; }, false},
  };
  ExpectValidity(cases);
}

TEST(TablePaintOrderRange, SpansTableAndUncoveredRuns) {
  const layout::Page page = PageOf(100.0, 100.0);
  layout::LayoutTable table = GridTable(0.0, 0.0, {50.0, 50.0}, {20.0, 20.0});
  // The table's own order counts as well as those of its runs. With 7 here and 9, 12, 8 and 10 in
  // the cells, the low end comes from the table and the high end from the second cell.
  table.max_paint_order = 7;
  const std::uint64_t orders[] = {9, 12, 8, 10};
  for (std::size_t i = 0; i < 4; ++i) table.cells[i].runs[0].paint_order = orders[i];
  auto range = TablePaintOrderRange(table, page);
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->low, 7u);
  EXPECT_EQ(range->high, 12u);

  // A run painted before the table's own order pulls the low end down to 5; the high end stays at
  // 12.
  table.cells[3].runs[0].paint_order = 5;
  range = TablePaintOrderRange(table, page);
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->low, 5u);
  EXPECT_EQ(range->high, 12u);

  // An order of 0 gives no range at all, instead of a range that starts at 0. The same holds for
  // the table's own order further down.
  table.cells[3].runs[0].paint_order = 0;
  EXPECT_FALSE(TablePaintOrderRange(table, page).has_value());
  // The run gets a usable order back first, so the next refusal depends on the table's order
  // alone.
  table.cells[3].runs[0].paint_order = 10;
  table.max_paint_order = 0;
  EXPECT_FALSE(TablePaintOrderRange(table, page).has_value());
  table.max_paint_order = 7;
  // All the orders are usable again, but three cells can't fill a 2 x 2 grid, and that too leaves
  // no range.
  table.cells.pop_back();
  EXPECT_FALSE(TablePaintOrderRange(table, page).has_value());
}

}  // namespace
}  // namespace nxpdf::docx
