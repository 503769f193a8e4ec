// Baseline lines and their cells as the borderless-table search cuts them.
// Every expected line and cell count is worked out by hand from the
// tolerances in the case comments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "layout/analysis/tables/aligned_lines.h"
#include "layout/analysis/tables/aligned_page.h"

namespace nxpdf::layout {
namespace {

using test::AlignedPage;

// Flattens each line to its run indices, cell by cell from left to right. A line that was found
// but rejected as a row shows up as an empty list, so it still counts as a line.
std::vector<std::vector<std::uint64_t>> LineRuns(const std::vector<AlignedLine>& lines) {
  std::vector<std::vector<std::uint64_t>> result;
  for (const AlignedLine& line : lines) {
    std::vector<std::uint64_t> runs;
    if (line.row) {
      for (const CellCandidate& cell : line.row->cells) runs.insert(runs.end(), cell.runs.begin(), cell.runs.end());
    }
    result.push_back(runs);
  }
  return result;
}

// Two runs far apart on baselines `delta` apart; tolerance is
// max(0.2 × smaller size, 0.75).
TEST(AlignedLines, BaselineToleranceJoinsOrSplits) {
  struct Case {
    const char* name;
    // The differences are exact binary fractions, so a case on the limit is not decided by
    // rounding. At size 1, 0.2 × 1 is below the floor and 0.75 applies; for sizes 10 and 4 the
    // smaller gives 0.2 × 4 = 0.8, between the tested 0.75 and 0.875.
    double first_size, second_size, delta;
    std::size_t lines;
  };
  const Case cases[] = {
      {"size 1, 0.75 apart: floor tolerance", 1.0, 1.0, 0.75, 1},
      {"size 1, 0.875 apart", 1.0, 1.0, 0.875, 2},
      {"size 10, 2 apart: 0.2 x 10", 10.0, 10.0, 2.0, 1},
      {"size 10, 2.125 apart", 10.0, 10.0, 2.125, 2},
      {"sizes 10 and 4: tolerance 0.8", 10.0, 4.0, 0.875, 2},
      {"sizes 10 and 4, 0.75 apart", 10.0, 4.0, 0.75, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    // Explicit baselines make the boundary values exact; the tops keep the
    // same order for the geometry sort.
    p[p.Add("a", 10, 100, 20, c.first_size)].explicit_baseline = 100.0;
    p[p.Add("b", 200, 100 + c.delta, 20, c.second_size)].explicit_baseline = 100.0 + c.delta;
    EXPECT_EQ(BuildAlignedLines(p.page).size(), c.lines);
  }
}

TEST(AlignedLines, OnlyTheLinesFirstRunIsCompared) {
  // Size 5: tolerance 1. The third run is 0.5 from the second but 1.5 from
  // the first, so it opens a line of its own.
  AlignedPage p;
  // Tops 90, 91 and 92 fix the visiting order, while the explicit baselines set the distances that
  // are compared.
  p[p.Add("a", 10, 90, 20, 5)].explicit_baseline = 100.0;
  p[p.Add("b", 100, 91, 20, 5)].explicit_baseline = 101.0;
  p[p.Add("c", 200, 92, 20, 5)].explicit_baseline = 101.5;
  const std::vector<AlignedLine> lines = BuildAlignedLines(p.page);
  // Comparing with the latest run instead would let a line drift downwards step by step and take
  // in "c".
  EXPECT_EQ(LineRuns(lines), (std::vector<std::vector<std::uint64_t>>{{0, 1}, {2}}));
}

TEST(AlignedLines, VisitedByGeometryBaselineComparedByEffectiveBaseline) {
  // "late" lies 30 pt lower by geometry but carries the first line's
  // physical baseline 108.2: it joins that line while it is the open one.
  {
    AlignedPage p;
    p.Add("first", 10, 100, 20);
    p[p.Add("late", 200, 130, 20)].explicit_baseline = 108.2;
    EXPECT_EQ(LineRuns(BuildAlignedLines(p.page)), (std::vector<std::vector<std::uint64_t>>{{0, 1}}));
  }
  {
    // A line in between (baseline 123.2) is open when "late" comes.
    AlignedPage p;
    p.Add("first", 10, 100, 20);
    // "late" has index 1 although it is visited last, hence the expected order 0, 2, 1.
    p[p.Add("late", 200, 130, 20)].explicit_baseline = 108.2;
    p.Add("middle", 10, 115, 20);
    // The first line's baseline would match, but a line is not reopened once another has started.
    // Against 123.2 "late" is 15 off, far beyond the tolerance of 2, and opens a third line.
    EXPECT_EQ(LineRuns(BuildAlignedLines(p.page)), (std::vector<std::vector<std::uint64_t>>{{0}, {2}, {1}}));
  }
}

TEST(AlignedLines, NonFiniteBaselinesGoLast) {
  AlignedPage p;
  // Added first, so that coming out second must be the work of the sort. NaN compares false with
  // everything, which would break the ordering a sort relies on unless it is handled apart.
  p.Add("broken", 10, std::numeric_limits<double>::quiet_NaN(), 20);
  p.Add("plain", 10, 100, 20);
  const std::vector<AlignedLine> lines = BuildAlignedLines(p.page);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_TRUE(lines[0].row.has_value());
  EXPECT_EQ(lines[0].row->cells[0].runs, (std::vector<std::uint64_t>{1}));
  EXPECT_FALSE(lines[1].row.has_value());  // a NaN top is unfit
}

// Run "a" spans 10..30; "b" starts at 30 + gap. Threshold:
// max(1.25 × larger size, 12).
TEST(AlignedLines, CellsSplitAtWideGaps) {
  // A gap equal to the threshold already splits: 42.5 - 30 = 12.5 = 1.25 × 10. At size 8 the
  // product is 10, so the floor of 12 decides. Runs may overlap by up to 0.75 and still share a
  // cell.
  struct Case {
    const char* name;
    double size, b_left;
    // nullopt means that the whole line is refused, not that it has no cells.
    std::optional<std::size_t> cells;
  };
  const Case cases[] = {
      {"size 10, gap 12.5 splits", 10, 42.5, 2},
      {"size 10, gap 12.4 joins", 10, 42.4, 1},
      {"size 8, gap 12 still splits (floor 12)", 8, 42.0, 2},
      {"size 8, gap 11.9 joins", 8, 41.9, 1},
      {"overlap of exactly 0.75 joins", 10, 29.25, 1},
      {"overlap of 0.76 spoils the line", 10, 29.24, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    p.Add("a", 10, 100, 20, c.size);
    p.Add("b", c.b_left, 100, 20, c.size);
    const std::vector<std::uint64_t> runs{0, 1};
    // The last argument is the least number of cells; 1 lets a line joined into a single cell
    // through.
    const std::optional<RowCandidate> row = SegmentAlignedLine(p.page, runs, 1);
    ASSERT_EQ(row.has_value(), c.cells.has_value());
    if (row) {
      EXPECT_EQ(row->cells.size(), *c.cells);
    }
  }
}

TEST(AlignedLines, CellBoxesAndRowSummary) {
  // Added out of order: "c" (x 100) first, then "a" (x 10) and "b" (x 32)
  // which share a cell (gap 2).
  AlignedPage p;
  p.Add("c", 100, 101, 30, 10);
  p.Add("a", 10, 100, 20, 10);
  p.Add("b", 32, 102, 10, 12);
  // Set by hand so that each cell gets its own range: 2 to 3 on the left, 7 on the right.
  p[0].paint_order = 7;
  p[1].paint_order = 2;
  p[2].paint_order = 3;
  const std::vector<std::uint64_t> runs{0, 1, 2};
  const std::optional<RowCandidate> row = SegmentAlignedLine(p.page, runs, 1);
  ASSERT_TRUE(row.has_value());
  ASSERT_EQ(row->cells.size(), 2u);
  const CellCandidate& left = row->cells[0];
  // The runs are sorted by left edge first, so the cell lists indices 1 and 2 whatever order they
  // were passed in.
  EXPECT_EQ(left.runs, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(left.left, 10.0);
  EXPECT_EQ(left.top, 100.0);
  EXPECT_EQ(left.right, 42.0);
  // "b" reaches lowest, 102 + 12, and its right edge 32 + 10 = 42 also closes the cell.
  EXPECT_EQ(left.bottom, 114.0);
  EXPECT_EQ(left.max_font_size, 12.0);
  EXPECT_EQ(left.min_paint_order, 2u);
  EXPECT_EQ(left.max_paint_order, 3u);
  EXPECT_EQ(row->left, 10.0);
  EXPECT_EQ(row->right, 130.0);
  EXPECT_EQ(row->top, 100.0);
  EXPECT_EQ(row->bottom, 114.0);
  EXPECT_EQ(row->max_font_size, 12.0);
  EXPECT_EQ(row->min_paint_order, 2u);
  EXPECT_EQ(row->max_paint_order, 7u);
  // The left cell's last paint order 3 comes before the right cell's 7.
  EXPECT_TRUE(row->ordered);
}

TEST(AlignedLines, CellCountLimits) {
  // Runs 10 wide every 40 pt: gaps of 30 make one cell each.
  for (std::size_t count : {12u, 13u}) {
    AlignedPage p;
    std::vector<std::uint64_t> runs;
    // The thirteenth run ends at 10 + 480 + 10 = 500, well inside the page, so it is the count
    // that rejects the line.
    for (std::size_t i = 0; i < count; ++i) runs.push_back(p.Add("x", 10 + 40.0 * i, 100, 10));
    const std::optional<RowCandidate> row = SegmentAlignedLine(p.page, runs, 1);
    EXPECT_EQ(row.has_value(), count == 12) << count;
  }
  AlignedPage p;
  p.Add("a", 10, 100, 20);
  p.Add("b", 100, 100, 20);
  const std::vector<std::uint64_t> two{0, 1};
  // The gap of 70 makes two cells, one short of the three required.
  EXPECT_FALSE(SegmentAlignedLine(p.page, two, 3).has_value()) << "fewer cells than asked";
  EXPECT_FALSE(SegmentAlignedLine(p.page, std::vector<std::uint64_t>{0}, 2).has_value()) << "fewer runs than asked";
}

// Paint order must rise strictly from cell to cell, or the line is refused. A paint order of 0
// stops the comparison: the line is kept but not marked as ordered, and in 5, 0, 3 the falling
// step from 5 to 3 is never judged.
TEST(AlignedLines, PaintOrderOfCells) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> orders;  // cells left to right, one run each
    bool accepted;
    bool ordered;
  };
  const std::vector<Case> cases = {
      {"left to right", {1, 2, 3}, true, true},
      {"right cell painted first", {5, 3}, false, false},
      {"equal paint orders", {4, 4}, false, false},
      {"paint order 0 in the middle ends the test", {5, 0, 3}, true, false},
      {"paint order 0 first", {0, 5, 3}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    std::vector<std::uint64_t> runs;
    for (std::size_t i = 0; i < c.orders.size(); ++i) {
      runs.push_back(p.Add("x", 10 + 100.0 * i, 100, 20));
      // Replaces whatever paint order the run got when it was added.
      p[runs.back()].paint_order = c.orders[i];
    }
    const std::optional<RowCandidate> row = SegmentAlignedLine(p.page, runs, 1);
    ASSERT_EQ(row.has_value(), c.accepted);
    if (row) {
      EXPECT_EQ(row->ordered, c.ordered);
    }
  }
}

TEST(AlignedLines, OneUnfitRunSpoilsTheLine) {
  struct Case {
    const char* name;
    std::function<void(TextRun&)> change;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](TextRun&) {}, true},
      {"rotation 0.75 degrees", [](TextRun& r) { r.rotation = 0.75; }, true},
      {"rotation 1 degree", [](TextRun& r) { r.rotation = 1.0; }, false},
      {"empty text", [](TextRun& r) { r.text.clear(); }, false},
      {"zero fill alpha", [](TextRun& r) { r.fill_alpha = 0.0; }, false},
      {"zero width", [](TextRun& r) { r.width = 0.0; }, false},
      {"infinite height", [](TextRun& r) { r.height = std::numeric_limits<double>::infinity(); }, false},
      {"1 pt beyond the right edge", [](TextRun& r) { r.left = 612.0 + 1.0 - r.width; }, false},
      {"0.75 pt beyond the right edge", [](TextRun& r) { r.left = 612.0 + 0.75 - r.width; }, true},
      {"1 pt above the page", [](TextRun& r) { r.top = -1.0; }, false},
      {"under a structure tag", [](TextRun& r) { StructureTag tag;
         // Text that already has a structure tag is kept out of the borderless search, even when
         // the tag names a table cell.
         tag.structure_type = "TD";
         r.semantic_path.push_back(tag); }, false},
      {"annotation text", [](TextRun& r) { r.is_annotation_text = true; }, false},
      {"exact glyph positions", [](TextRun& r) { r.glyph_exact = true; }, false},
      {"wrapping text box", [](TextRun& r) { r.container_wrap = true; }, false},
      {"text box fill", [](TextRun& r) { r.container_fill.present = true; }, false},
      {"text box border", [](TextRun& r) { r.container_border.present = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    p.Add("a", 10, 100, 20);
    // The run is changed in place after it was added, so the index in the list below still refers
    // to it.
    c.change(p[p.Add("b", 300, 100, 20)]);
    const std::vector<std::uint64_t> runs{0, 1};
    EXPECT_EQ(SegmentAlignedLine(p.page, runs, 1).has_value(), c.accepted);
  }
}

}  // namespace
}  // namespace nxpdf::layout
