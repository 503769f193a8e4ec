// Ruled rows that stack several records without a rule between them are cut
// into a row per record. The fixture rows hold 10-point runs whose text
// reaches from 0.2 to 10.2 below the run top (baseline 8.2 below it, 0.8 em
// above and 0.2 em below the baseline), so lines set at tops 103, 117 and 131
// are cut halfway between one line's text bottom and the next one's top:
// at 115.2 and 129.2.
#include "layout/analysis/tables/stacked_rows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ruled_page.h"

namespace nxpdf::layout {
namespace {

using ruled_fixture::CellTexts;
using ruled_fixture::TextAt;

constexpr CellBorder kRule{true, {0, 0, 0}, 1.0, {}};

// One row of 45 points at (100, 100), the columns as wide as given; every
// cell has all four borders and a grey fill.
LayoutTable OneRow(const std::vector<double>& widths) {
  LayoutTable table;
  table.left = 100;
  table.top = 100;
  table.column_widths = widths;
  table.row_heights = {45};
  for (double width : widths) table.width += width;
  table.height = 45;
  ResizeLayoutTableCells(table.cells, widths.size());
  for (LayoutTableCell& cell : table.cells) {
    cell.top_border = cell.bottom_border = cell.left_border = cell.right_border = kRule;
    cell.has_shading = true;
    cell.shading_rgb = {200, 200, 200};
  }
  return table;
}

// A line per text in column `column`, 2 points in from its left, at tops
// 103, 117, 131... shifted by `shift`, each run `width` wide.
void AddLines(LayoutTable& table, std::size_t column, const std::vector<std::string>& texts, double width,
              double shift = 0.0) {
  double left = table.left;
  for (std::size_t c = 0; c < column; ++c) left += table.column_widths[c];
  for (std::size_t k = 0; k < texts.size(); ++k) {
    table.cells[column].runs.push_back(TextAt(texts[k], left + 2, 103 + 14.0 * static_cast<double>(k) + shift, width));
  }
}

TEST(SplitStackedRows, CutsARowOfRecordsIntoOneRowEach) {
  struct Case {
    std::string name;
    std::vector<double> widths;
    std::vector<std::vector<std::string>> lines;  // per column
    std::vector<double> run_widths;               // per column
    std::vector<double> heights;                  // expected
  };
  const std::vector<Case> cases = {
      {"short words with room to spare", {100, 100}, {{"a1", "a2", "a3"}, {"b1", "b2", "b3"}}, {20, 20},
       {15.2, 14, 15.8}},
      {"figures that fill their cells", {40, 40}, {{"1,234", "5,678"}, {"(12.5%)", "-3.0"}}, {36, 36}, {15.2, 29.8}},
      {"two cells of records outvote one of phrases", {100, 100, 40},
       {{"a1", "a2"}, {"b1", "b2"}, {"lorem ipsum", "dolor sit"}}, {20, 20, 36}, {15.2, 29.8}},
      {"phrases wrapped in narrow cells", {40, 40}, {{"lorem ipsum", "dolor sit"}, {"amet elit", "sed do"}}, {36, 36},
       {45}},
      {"a sentence going on in lower case", {100, 100}, {{"Two lines", "go on here"}, {"Short one", "and more"}},
       {20, 20}, {45}},
      {"East Asian lines broken short", {60, 60},
       {{"\u4ece\u4e1a\u4eba\u5458", "\u8425\u4e1a\u6536\u5165"}, {"\u4eba", "\u4e07\u5143"}}, {40, 10},
       {15.2, 29.8}},
      {"one cell of records against two of phrases", {100, 40, 40},
       {{"a1", "a2"}, {"lorem ipsum", "dolor sit"}, {"amet elit", "sed do"}}, {20, 36, 36}, {45}},
      {"cells of different line counts", {100, 100}, {{"a1", "a2", "a3"}, {"b1", "b2"}}, {20, 20}, {45}},
      {"one filled cell", {100, 100}, {{"a1", "a2", "a3"}, {}}, {20, 20}, {45}},
      {"one line a cell", {100, 100}, {{"a1"}, {"b1"}}, {20, 20}, {45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutTable table = OneRow(c.widths);
    for (std::size_t column = 0; column < c.lines.size(); ++column) {
      AddLines(table, column, c.lines[column], c.run_widths[column]);
    }
    SplitStackedRows(table);
    ASSERT_EQ(table.row_heights.size(), c.heights.size());
    for (std::size_t r = 0; r < c.heights.size(); ++r) EXPECT_NEAR(table.row_heights[r], c.heights[r], 1e-9);
    const std::size_t columns = c.widths.size();
    ASSERT_EQ(table.cells.size(), columns * c.heights.size());
    ASSERT_TRUE(IsConsistentTable(table, 612, 792));
    for (std::size_t column = 0; column < columns; ++column) {
      if (c.heights.size() == 1) {
        EXPECT_EQ(CellTexts(table.cells[column]), c.lines[column]);
        continue;
      }
      for (std::size_t r = 0; r < c.heights.size(); ++r) {
        const LayoutTableCell& cell = table.cells[r * columns + column];
        EXPECT_EQ(CellTexts(cell), (std::vector<std::string>{c.lines[column][r]}));
        EXPECT_EQ(cell.top_border.present, r == 0);
        EXPECT_EQ(cell.bottom_border.present, r + 1 == c.heights.size());
        EXPECT_TRUE(cell.left_border.present && cell.right_border.present);
        EXPECT_TRUE(cell.has_shading);
      }
    }
  }
}

TEST(SplitStackedRows, PutsAOneLineCellOnItsRecordOrAcrossThemAll) {
  // Two columns of three records; the third column's one line sits on the
  // second record's line (top 117), or between the first and the second
  // record lines (top 124), where it labels them all and spans them.
  struct Case {
    std::string name;
    double top;
    std::vector<std::size_t> spans;  // the third column's row spans, per new row
    std::size_t holder;              // the new row whose third cell holds the line
  };
  for (const Case& c : {Case{"on the second record", 117, {1, 1, 1}, 1}, Case{"beside them all", 124, {3, 0, 0}, 0}}) {
    SCOPED_TRACE(c.name);
    LayoutTable table = OneRow({100, 100, 100});
    AddLines(table, 0, {"a1", "a2", "a3"}, 20);
    AddLines(table, 1, {"b1", "b2", "b3"}, 20);
    table.cells[2].runs.push_back(TextAt("label", 302, c.top, 30));
    SplitStackedRows(table);
    ASSERT_EQ(table.row_heights.size(), 3u);
    ASSERT_TRUE(IsConsistentTable(table, 612, 792));
    for (std::size_t r = 0; r < 3; ++r) {
      const LayoutTableCell& cell = table.cells[3 * r + 2];
      EXPECT_EQ(cell.row_span, c.spans[r]);
      EXPECT_EQ(cell.continues_vertical_merge, c.spans[r] == 0);
      EXPECT_EQ(CellTexts(cell), r == c.holder ? std::vector<std::string>{"label"} : std::vector<std::string>{});
      EXPECT_EQ(CellTexts(table.cells[3 * r + 1]), (std::vector<std::string>{"b" + std::to_string(r + 1)}));
    }
  }
}

TEST(SplitStackedRows, ReadsTheWordGapsOfRunsOfAGlyphEach) {
  // Each cell's second line is "go on" drawn as two runs 4 points apart
  // (more than a fifth of the 10-point size), no space written: a sentence
  // going on in lower case all the same, so the row stays whole.
  LayoutTable table = OneRow({100, 100});
  for (std::size_t column = 0; column < 2; ++column) {
    const double left = 102 + 100.0 * static_cast<double>(column);
    std::vector<TextRun>& runs = table.cells[column].runs;
    runs.push_back(TextAt("Short", left, 103, 20));
    runs.push_back(TextAt("go", left, 117, 8));
    runs.push_back(TextAt("on", left + 12, 117, 8));
  }
  SplitStackedRows(table);
  EXPECT_EQ(table.row_heights, (std::vector<double>{45}));
  EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"Short", "go", "on"}));
}

TEST(SplitStackedRows, LeavesRowsWhoseLinesDoNotLineUp) {
  // The second column's lines sit half a line lower, so its lines are no
  // records of the first column's.
  LayoutTable table = OneRow({100, 100});
  AddLines(table, 0, {"a1", "a2"}, 20);
  AddLines(table, 1, {"b1", "b2"}, 20, 7);
  SplitStackedRows(table);
  EXPECT_EQ(table.row_heights, (std::vector<double>{45}));
  EXPECT_EQ(CellTexts(table.cells[1]), (std::vector<std::string>{"b1", "b2"}));
}

TEST(SplitStackedRows, LeavesRowsAVerticalMergeTouches) {
  // Two rows of 45; the first column's cell spans both, the second row's
  // cells hold stacked records.
  LayoutTable table = OneRow({100, 100, 100});
  table.row_heights = {45, 45};
  table.height = 90;
  ResizeLayoutTableCells(table.cells, 6);
  table.cells[0].row_span = 2;
  table.cells[3].row_span = 0;
  table.cells[3].continues_vertical_merge = true;
  for (const std::size_t cell : {std::size_t{4}, std::size_t{5}}) {
    for (std::size_t k = 0; k < 2; ++k) {
      table.cells[cell].runs.push_back(
          TextAt("r" + std::to_string(k), 102 + 100.0 * static_cast<double>(cell - 3), 148 + 14.0 * static_cast<double>(k), 20));
    }
  }
  SplitStackedRows(table);
  EXPECT_EQ(table.row_heights, (std::vector<double>{45, 45}));
  EXPECT_EQ(table.cells.size(), 6u);
}

}  // namespace
}  // namespace nxpdf::layout
