// Rows of a borderless table collected from baseline lines: wrapped cell
// text, rows with blank cells, spacing and paint-order limits. Positions are
// chosen so that each expectation can be followed by hand (size 10: cell
// tolerance 4.5, row gap limit 18, continuation gap limit 7).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "layout/analysis/tables/aligned_page.h"
#include "layout/analysis/tables/aligned_rows.h"

namespace nxpdf::layout {
namespace {

using test::AlignedPage;

struct Span {
  double left, width;
};

// Cells are added in list order, so run indices and paint order rise from left to right when the
// list does.
void AddRow(AlignedPage& p, double top, const std::vector<Span>& cells, double size = 10.0) {
  for (const Span& cell : cells) p.Add("x", cell.left, top, cell.width, size);
}

const std::vector<Span> kThreeColumns = {{72, 40}, {200, 60}, {350, 40}};
const std::vector<Span> kFourColumns = {{72, 40}, {160, 40}, {250, 40}, {340, 40}};

// Only the edges and the font size are set; the cell has no runs and no vertical position of its
// own, so it suits checks of horizontal alignment alone.
CellCandidate Cell(double left, double right, double size = 10.0) {
  CellCandidate cell;
  cell.left = left;
  cell.right = right;
  cell.max_font_size = size;
  return cell;
}

TEST(AlignedRows, WrappedCellTextJoinsTheRowAbove) {
  // Row 1's middle cell wraps onto a line 3 pt below it (one cell at the
  // middle column's left edge); a full row follows 4 pt further down.
  AlignedPage p;
  AddRow(p, 100, kThreeColumns);                   // runs 0-2
  AddRow(p, 114, kThreeColumns);                   // runs 3-5, bottom 124
  AddRow(p, 127, {{200, 50}});                     // run 6, bottom 137
  AddRow(p, 141, kThreeColumns);                   // runs 7-9
  const AlignedRowSet set = CollectAlignedRows(BuildAlignedLines(p.page), 0);
  ASSERT_EQ(set.rows.size(), 3u);
  EXPECT_EQ(set.row_ends, (std::vector<std::uint64_t>{1, 3, 4}));
  EXPECT_EQ(set.rows[1].cells[1].runs, (std::vector<std::uint64_t>{4, 6}));
  EXPECT_EQ(set.rows[1].cells[1].bottom, 137.0);
  EXPECT_EQ(set.rows[1].bottom, 137.0);
  EXPECT_EQ(set.rows[2].cells[0].runs, (std::vector<std::uint64_t>{7}));
}

TEST(AlignedRows, WrappedLinesUnderTheLastRowAreLeftOut) {
  AlignedPage p;
  AddRow(p, 100, kThreeColumns);
  AddRow(p, 114, kThreeColumns);
  AddRow(p, 127, {{200, 50}});
  const AlignedRowSet set = CollectAlignedRows(BuildAlignedLines(p.page), 0);
  EXPECT_EQ(set.rows.size(), 2u);
  EXPECT_EQ(set.row_ends, (std::vector<std::uint64_t>{1, 2}));
}

TEST(AlignedRows, RowWithABlankCellIsExpanded) {
  // The third row leaves column 1 blank and stands 10 pt below row 1 (more
  // than the continuation limit 7); a full row follows.
  AlignedPage p;
  AddRow(p, 100, kFourColumns);                                  // runs 0-3
  AddRow(p, 114, kFourColumns);                                  // runs 4-7, bottom 124
  AddRow(p, 134, {{72, 40}, {250, 40}, {340, 40}});              // runs 8-10
  AddRow(p, 148, kFourColumns);                                  // runs 11-14
  const AlignedRowSet set = CollectAlignedRows(BuildAlignedLines(p.page), 0);
  ASSERT_EQ(set.rows.size(), 4u);
  EXPECT_EQ(set.row_ends, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  const RowCandidate& row = set.rows[2];
  ASSERT_EQ(row.cells.size(), 4u);
  EXPECT_EQ(row.cells[0].runs, (std::vector<std::uint64_t>{8}));
  EXPECT_EQ(row.cells[2].runs, (std::vector<std::uint64_t>{9}));
  EXPECT_EQ(row.cells[3].runs, (std::vector<std::uint64_t>{10}));
  const CellCandidate& blank = row.cells[1];
  EXPECT_TRUE(blank.runs.empty());
  // The blank cell has the horizontal edges of column 1 in the full rows, 160 and 160 + 40, and
  // the vertical ones of its own line, 134 and 144.
  EXPECT_EQ(blank.left, 160.0);
  EXPECT_EQ(blank.right, 200.0);
  EXPECT_EQ(blank.top, 134.0);
  EXPECT_EQ(blank.bottom, 144.0);
  EXPECT_EQ(blank.max_font_size, 10.0);
  // Without runs the paint range is inverted, so taking the minimum and maximum with another
  // cell's range gives that other range unchanged.
  EXPECT_EQ(blank.min_paint_order, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(blank.max_paint_order, 0u);
  EXPECT_EQ(row.left, 72.0);
  EXPECT_EQ(row.right, 380.0);
  EXPECT_EQ(row.top, 134.0);
}

TEST(AlignedRows, PartialRowsThatAreNeverExpanded) {
  struct Case {
    const char* name;
    std::vector<Span> first;
    std::vector<Span> line;
    double line_top;
    bool expanded;
  };
  const std::vector<Span> five = {{72, 40}, {140, 40}, {210, 40}, {280, 40}, {350, 40}};
  // The first row ends at 110, so a line top of 124 is a gap of 14 and 117 a gap of 7. The
  // continuation limit 7 is inclusive, which is why the last case is refused with the same cells
  // as the first. Exactly half of the cells, 2 of 4, is enough.
  const std::vector<Case> cases = {
      {"2 of 4 cells, 14 pt below", kFourColumns, {{72, 40}, {250, 40}}, 124, true},
      {"2 of 5 cells: fewer than half", five, {{72, 40}, {210, 40}}, 124, false},
      {"1 of 3 cells", kThreeColumns, {{200, 40}}, 124, false},
      {"2 of 4 cells only 7 pt below: a continuation", kFourColumns, {{72, 40}, {250, 40}}, 117, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    AddRow(p, 100, c.first);  // bottom 110
    AddRow(p, c.line_top, c.line);
    const std::vector<AlignedLine> lines = BuildAlignedLines(p.page);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(lines[0].row && lines[1].row);
    // The page has one full row, so it is passed as both the first and the third argument.
    EXPECT_EQ(ExpandPartialRow(*lines[0].row, *lines[1].row, *lines[0].row).has_value(), c.expanded);
  }
}

TEST(AlignedRows, CellMappingNeedsOneColumnPerCell) {
  // Columns 72..100, 113..140 and 300..340 at size 10 (tolerance 4.5).
  RowCandidate reference;
  reference.cells = {Cell(72, 100), Cell(113, 140), Cell(300, 340)};
  struct Case {
    const char* name;
    std::vector<CellCandidate> cells;
    std::optional<std::vector<std::uint64_t>> columns;
  };
  // Cell 310..340 starts 10 pt off column 2 but shares its right edge 340, so it maps. Cell
  // 72..140 has the left edge of column 0 and the right edge of column 1, so no single column can
  // be chosen. A refusal is nullopt and not an empty list, also for a line with no cells.
  const std::vector<Case> cases = {
      {"left edge of column 1", {Cell(113, 125)}, std::vector<std::uint64_t>{1}},
      {"columns 0 and 2", {Cell(72, 90), Cell(310, 340)}, std::vector<std::uint64_t>{0, 2}},
      {"spans columns 0 and 1: both align", {Cell(72, 140)}, std::nullopt},
      {"lines up with nothing", {Cell(200, 220)}, std::nullopt},
      {"columns must increase", {Cell(300, 340), Cell(72, 100)}, std::nullopt},
      {"as many cells as the reference", {Cell(72, 100), Cell(113, 140), Cell(300, 340)}, std::nullopt},
      {"no cells", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowCandidate line;
    line.cells = c.cells;
    EXPECT_EQ(MapCellsToColumns(reference, line), c.columns);
  }
}

TEST(AlignedRows, CellsAlignByLeftCentreOrRight) {
  struct Case {
    const char* name;
    CellCandidate a, b;
    bool aligned;
  };
  // The tolerance is inclusive and follows the larger font size: 4.5 at size 10, 9 when just one
  // of the cells has size 20. One agreeing position is enough: 100..140 and 110..130 differ by 10
  // at both edges but share the centre 120.
  const std::vector<Case> cases = {
      {"lefts 4.5 apart", Cell(100, 140), Cell(104.5, 200), true},
      {"lefts 4.6 apart, nothing else", Cell(100, 140), Cell(104.6, 200), false},
      {"rights agree", Cell(100, 140), Cell(130, 140), true},
      {"centred under a wider cell", Cell(100, 140), Cell(110, 130), true},
      {"size 20 widens the tolerance to 9", Cell(100, 140, 20), Cell(109, 200), true},
      {"floor 3 at size 2", Cell(100, 140, 2), Cell(103, 200, 2), true},
      {"floor 3 at size 2, 3.25 apart", Cell(100, 140, 2), Cell(103.25, 200, 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AreCellsAligned(c.a, c.b), c.aligned);
  }
}

TEST(AlignedRows, RowGapLimitFollowsTheFontSize) {
  // A full line 20 pt below: the limit is max(1.8 × size, 18).
  for (double size : {10.0, 12.0}) {
    AlignedPage p;
    AddRow(p, 100, kThreeColumns, size);
    AddRow(p, 100 + size + 20, kThreeColumns, size);
    const AlignedRowSet set = CollectAlignedRows(BuildAlignedLines(p.page), 0);
    // The gap of 20 exceeds the limit 18 at size 10 but not 1.8 × 12 = 21.6 at size 12. The start
    // row is kept even when nothing can follow it, hence 1 and not 0.
    EXPECT_EQ(set.rows.size(), size == 10.0 ? 1u : 2u) << size;
  }
}

TEST(AlignedRows, RowsPaintedInReverseEndTheCollection) {
  struct Case {
    const char* name;
    std::uint64_t second_row_order;  // the first row's runs are painted 10, 11, 12
    std::size_t rows;
  };
  const Case cases[] = {
      {"painted after", 20, 2},
      {"painted before", 1, 1},
      {"no paint order: no evidence", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    AddRow(p, 100, kThreeColumns);
    AddRow(p, 114, kThreeColumns);
    for (std::uint64_t i = 0; i < 3; ++i) {
      p[i].paint_order = 10 + i;
      p[3 + i].paint_order = c.second_row_order == 0 ? 0 : c.second_row_order + i;
    }
    EXPECT_EQ(CollectAlignedRows(BuildAlignedLines(p.page), 0).rows.size(), c.rows);
  }
}

TEST(AlignedRows, CollectionStopsAtBreakingLines) {
  struct Case {
    const char* name;
    std::vector<Span> third;
    std::size_t rows;
  };
  // The full fourth line shows that collection ends at a breaking line instead of skipping it,
  // which would give 3 rows. Cell 280..310 lines up with neither 200..260 nor 350..390 by edge or
  // centre.
  const std::vector<Case> cases = {
      {"a full third row", kThreeColumns, 4},
      {"more cells than the first row", {{72, 40}, {140, 20}, {200, 60}, {350, 40}}, 2},
      {"a cell between the columns", {{72, 40}, {280, 30}, {350, 40}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    AddRow(p, 100, kThreeColumns);
    AddRow(p, 114, kThreeColumns);
    AddRow(p, 128, c.third);
    AddRow(p, 142, kThreeColumns);
    EXPECT_EQ(CollectAlignedRows(BuildAlignedLines(p.page), 0).rows.size(), c.rows);
  }
  // A line with a single cell cannot open a table, so not even the start row comes back.
  AlignedPage p;
  AddRow(p, 100, {{72, 200}});
  AddRow(p, 114, kThreeColumns);
  EXPECT_TRUE(CollectAlignedRows(BuildAlignedLines(p.page), 0).rows.empty()) << "a one-cell start line";
}

}  // namespace
}  // namespace nxpdf::layout
