// Table and cell records of the page layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layout/page.h"

namespace nxpdf::layout {
namespace {

// A small valid table is built and then altered one property at a time, to see which changes
// IsConsistentTable accepts on a 612 × 792 pt page. The starting values agree exactly: columns 120
// + 80 = 200, rows 20 + 20 = 40, and four cells for the 2 × 2 grid.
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

// Measures are compared as sums: 123.9 + 80 = 203.9 is within 4 of 200, and 204.5 is not. For
// rows, 2 % of 40 is only 0.8, so the 2 pt floor lets 41.9 pass and stops 42.5. The page edge
// allows 0.5 pt: 412.5 + 200 = 612.5 passes.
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
    // Each case alters its own new table, so one broken value cannot affect the next.
    LayoutTable table = TwoByTwo();
    c.change(table);
    EXPECT_EQ(IsConsistentTable(table, 612.0, 792.0), c.consistent) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::layout
