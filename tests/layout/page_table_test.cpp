// Table and cell records of the page layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layout/page.h"

namespace nxpdf::layout {
namespace {

TEST(TableRecords, ResizingGivesDefaultCellsAndKeepsLeadingOnes) {
  std::vector<LayoutTableCell> cells;
  ResizeLayoutTableCells(cells, 3 * 2);
  ASSERT_EQ(cells.size(), 6u);
  for (const LayoutTableCell& cell : cells) {
    EXPECT_EQ(cell.column_span, 1u);
    EXPECT_EQ(cell.row_span, 1u);
    EXPECT_EQ(cell.continues_vertical_merge, 0);
    EXPECT_EQ(cell.covered_by_horizontal_merge, 0);
    for (const CellBorder* border : {&cell.top_border, &cell.right_border, &cell.bottom_border, &cell.left_border}) {
      EXPECT_EQ(border->present, 0);
      EXPECT_EQ(border->width, 1.0);
      EXPECT_TRUE(border->dash.empty());
    }
  }
  cells[0].has_shading = 1;
  cells[1].runs.emplace_back().text = "kept";
  ResizeLayoutTableCells(cells, 2);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].has_shading, 1);
  EXPECT_EQ(cells[1].runs.at(0).text, "kept");
  ResizeLayoutTableCells(cells, 2);
  EXPECT_EQ(cells[1].runs.at(0).text, "kept");
}

TEST(TableRecords, AppendingToAFullListKeepsOrderAndMovesCells) {
  std::vector<LayoutTable> tables;
  for (int i = 0; i < 9; ++i) {
    LayoutTable table;
    table.left = i;
    ResizeLayoutTableCells(table.cells, 1);
    table.cells[0].runs.emplace_back().text = std::to_string(i);
    AppendLayoutTable(tables, std::move(table));
    EXPECT_TRUE(table.cells.empty());  // NOLINT(bugprone-use-after-move): moved in, not copied
  }
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(tables[static_cast<std::size_t>(i)].left, i);
    EXPECT_EQ(tables[static_cast<std::size_t>(i)].cells[0].runs[0].text, std::to_string(i));
  }
}

LayoutTable TwoByTwo() {
  LayoutTable table;
  table.left = 50.0;
  table.top = 100.0;
  table.width = 200.0;
  table.height = 40.0;
  table.column_widths = {120.0, 80.0};
  table.row_heights = {20.0, 20.0};
  ResizeLayoutTableCells(table.cells, 4);
  return table;
}

TEST(TableRecords, ConsistencyChecksGeometryAndGrid) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    void (*change)(LayoutTable&);
    bool consistent;
  };
  const Case cases[] = {
      {"as built", [](LayoutTable&) {}, true},
      // 2 % of a 200 pt width is 4 pt; 2 pt is the floor for the 40 pt height.
      {"widths off by under 2 %", [](LayoutTable& t) { t.column_widths[0] = 123.9; }, true},
      {"widths off by over 2 %", [](LayoutTable& t) { t.column_widths[0] = 124.5; }, false},
      {"rows off by under 2 pt", [](LayoutTable& t) { t.row_heights[1] = 21.9; }, true},
      {"rows off by over 2 pt", [](LayoutTable& t) { t.row_heights[1] = 22.5; }, false},
      {"box 0.5 pt past the page", [](LayoutTable& t) { t.left = 412.5; }, true},
      {"box 0.6 pt past the page", [](LayoutTable& t) { t.left = 412.6; }, false},
      {"negative box", [](LayoutTable& t) { t.top = -1.0; }, false},
      {"non-finite box", [](LayoutTable& t) { t.width = kNan; }, false},
      {"non-finite measure", [](LayoutTable& t) { t.row_heights[0] = kNan; }, false},
      {"no columns", [](LayoutTable& t) { t.column_widths.clear(); }, false},
      {"missing cell", [](LayoutTable& t) { t.cells.pop_back(); }, false},
      {"expected rows match", [](LayoutTable& t) { t.expected_row_count = 2; }, true},
      {"expected rows differ", [](LayoutTable& t) { t.expected_row_count = 3; }, false},
  };
  for (const Case& c : cases) {
    LayoutTable table = TwoByTwo();
    c.change(table);
    EXPECT_EQ(IsConsistentTable(table, 612.0, 792.0), c.consistent) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::layout
