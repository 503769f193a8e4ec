// Ruled columns holding two columns of text are cut at the gap between them.
// A table of two 100-wide columns from x 100, four 30-high rows from y 100;
// runs of size 10 (an em of 10). Cut positions and widths are worked out by
// hand from the run boxes.
#include "layout/analysis/tables/gap_column_split.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ruled_page.h"

namespace nxpdf::layout {
namespace {

using ruled_fixture::CellTexts;
using ruled_fixture::TextAt;

constexpr std::size_t kRows = 4;

CellBorder Border() {
  CellBorder border;
  border.present = true;
  return border;
}

// Column 0 holds "n<row>" at 110..130; column 1 holds "a<row>" at 205..225
// and "b<row>" at `b_left`..`b_left` + 20 in rows 1..3 (row 0 is a header
// left empty). Every cell is framed on all four sides.
LayoutTable PairTable(double b_left) {
  LayoutTable table;
  table.left = 100;
  table.top = 100;
  table.width = 200;
  table.height = 120;
  table.column_widths = {100, 100};
  table.row_heights.assign(kRows, 30);
  table.cells.resize(2 * kRows);
  for (LayoutTableCell& cell : table.cells) {
    cell.top_border = cell.bottom_border = cell.left_border = cell.right_border = Border();
  }
  for (std::size_t r = 1; r < kRows; ++r) {
    const double top = 100 + 30 * static_cast<double>(r) + 9;
    table.cells[2 * r].runs.push_back(TextAt("n" + std::to_string(r), 110, top, 20));
    table.cells[2 * r + 1].runs.push_back(TextAt("a" + std::to_string(r), 205, top, 20));
    table.cells[2 * r + 1].runs.push_back(TextAt("b" + std::to_string(r), b_left, top, 20));
  }
  return table;
}

TEST(SplitColumnsAtTextGaps, CutsAColumnAtTheGapEveryRowShows) {
  struct Case {
    std::string name;
    LayoutTable table;
    std::vector<double> widths;  // after the cut
  };
  std::vector<Case> cases;
  // The gap runs from 225 to 255: the cut at 240.
  cases.push_back({"a gap of 3 em", PairTable(255), {100, 40, 60}});
  // 225 to 235 is one em: the cut at 230.
  cases.push_back({"a gap of one em", PairTable(235), {100, 30, 70}});
  cases.push_back({"a gap of 0.9 em", PairTable(234), {100, 100}});
  {
    LayoutTable table = PairTable(255);
    table.cells[2 * 2 + 1].runs.pop_back();  // row 2 holds "a2" only
    cases.push_back({"a row with text on one side only", table, {100, 100}});
  }
  {
    LayoutTable table = PairTable(255);
    table.cells[2 * 3 + 1].runs.clear();  // two rows of text left
    cases.push_back({"two rows of text", table, {100, 100}});
  }
  {
    LayoutTable table = PairTable(255);
    // "a2" runs on to 250, over the gap of the other rows: 250..255 is
    // left, half an em.
    table.cells[2 * 2 + 1].runs[0].width = 45;
    cases.push_back({"a run across the gap", table, {100, 100}});
  }
  {
    LayoutTable table = PairTable(255);
    table.cells[2 * 2 + 1].row_span = 2;
    table.cells[2 * 3 + 1].row_span = 0;
    table.cells[2 * 3 + 1].continues_vertical_merge = true;
    cases.push_back({"a vertical merge in the column", table, {100, 100}});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutTable& table = c.table;
    SplitColumnsAtTextGaps(table);
    ASSERT_EQ(table.column_widths.size(), c.widths.size());
    for (std::size_t k = 0; k < c.widths.size(); ++k) EXPECT_NEAR(table.column_widths[k], c.widths[k], 1e-9);
    const std::size_t columns = c.widths.size();
    ASSERT_EQ(table.cells.size(), columns * kRows);
    if (columns == 2) continue;
    for (std::size_t r = 1; r < kRows; ++r) {
      SCOPED_TRACE(r);
      const std::string row = std::to_string(r);
      const LayoutTableCell& left = table.cells[3 * r + 1];
      const LayoutTableCell& right = table.cells[3 * r + 2];
      EXPECT_EQ(CellTexts(table.cells[3 * r]), (std::vector<std::string>{"n" + row}));
      EXPECT_EQ(CellTexts(left), (std::vector<std::string>{"a" + row}));
      EXPECT_EQ(CellTexts(right), (std::vector<std::string>{"b" + row}));
      // The cut draws nothing; the outer sides, top and bottom keep theirs.
      EXPECT_TRUE(left.left_border.present);
      EXPECT_FALSE(left.right_border.present);
      EXPECT_FALSE(right.left_border.present);
      EXPECT_TRUE(right.right_border.present);
      EXPECT_TRUE(left.top_border.present && right.top_border.present);
      EXPECT_TRUE(left.bottom_border.present && right.bottom_border.present);
      // From 200 to "a" at 205; from "b" (ending 275 or 255) to 300.
      EXPECT_NEAR(left.inset_left, 5, 1e-9);
      EXPECT_NEAR(right.inset_right, 300 - (table.column_widths[1] == 40 ? 275 : 255), 1e-9);
    }
  }
}

TEST(SplitColumnsAtTextGaps, ACellSpanningTheColumnSpansItsParts) {
  LayoutTable table = PairTable(255);
  // The header row is one cell across both columns, shaded.
  table.cells[0].column_span = 2;
  table.cells[0].has_shading = true;
  table.cells[0].runs.push_back(TextAt("Title", 120, 109, 60));
  table.cells[1].covered_by_horizontal_merge = true;
  SplitColumnsAtTextGaps(table);
  ASSERT_EQ(table.column_widths.size(), 3u);
  ASSERT_EQ(table.cells.size(), 3 * kRows);
  EXPECT_EQ(table.cells[0].column_span, 3u);
  EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"Title"}));
  EXPECT_TRUE(table.cells[1].covered_by_horizontal_merge);
  EXPECT_TRUE(table.cells[2].covered_by_horizontal_merge);
  EXPECT_EQ(CellTexts(table.cells[3 * 1 + 2]), (std::vector<std::string>{"b1"}));
}

}  // namespace
}  // namespace nxpdf::layout
