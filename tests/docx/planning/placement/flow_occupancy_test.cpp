/*
 * Checks the arithmetic that turns source positions in points into Word's flow in twips, 20 to the
 * point. The cases cover placing one block below a cursor, splitting row heights and borders of a
 * table into whole twips, and building block extents from pictures, tables and paragraphs. Extents
 * carry a valid flag, and the placement step refuses an extent without it. Expected values are
 * worked by hand, and the small builders at the top give well-formed inputs that single tests then
 * spoil in one respect.
 */
#include "docx/planning/placement/flow_occupancy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/line_runs.h"

namespace nxpdf::docx {
namespace {

using test::ParagraphOfBaselines;

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares false with every number, so a range check such as height < 0 does not catch it; it
// needs a case apart from infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

FlowBlockExtent Extent(double top, double height) {
  FlowBlockExtent extent;
  extent.valid = true;
  extent.top = top;
  extent.height = height;
  // Fixed at 240 whatever the height, so a test can tell that the pitch is passed through and not
  // derived from the height.
  extent.twips = 240;
  return extent;
}

layout::CellBorder Border(double width) {
  layout::CellBorder border;
  border.present = true;
  border.width = width;
  return border;
}

// A rows x columns table at (72, 100) whose every cell edge has a border of
// `border` points; column widths and row heights as given.
layout::LayoutTable RuledTable(std::vector<double> widths, std::vector<double> heights, double border) {
  layout::LayoutTable table;
  table.left = 72.0;
  table.top = 100.0;
  table.column_widths = std::move(widths);
  table.row_heights = std::move(heights);
  // The total is summed from the rows so that table height and row heights agree; the test of a
  // table keeping its source height relies on it.
  for (double h : table.row_heights) table.height += h;
  // Sizes are read from the table's own vectors because the parameters were moved from above.
  // Cells are stored row by row: with two columns, index 2 is row 1, column 0.
  table.cells.resize(table.column_widths.size() * table.row_heights.size());
  for (auto& cell : table.cells) {
    // Neighbouring cells both carry the border of the grid line they share, so a test that wants a
    // thicker line only has to change one side.
    cell.top_border = cell.left_border = cell.bottom_border = cell.right_border = Border(border);
  }
  return table;
}

TEST(WordFlowOccupancy, SpaceBeforeCountsThePendingAfterOfTheBlockAbove) {
  struct Case {
    const char* name;
    double cursor, top, height;
    std::int64_t carrier, after, pending;
    std::int64_t before;
    double realized_top, exit;
  };
  // Worked by hand: before = max(0, round(20 (top - cursor) - carrier + pending)),
  // realized top = cursor + (max(0, before - pending) + carrier) / 20.
  const Case cases[] = {
      {"12 pt below the cursor", 100.0, 112.0, 20.0, 0, 0, 0, 240, 112.0, 132.0},
      {"100 twips pending after", 100.0, 112.0, 20.0, 0, 0, 100, 340, 112.0, 132.0},
      {"table carrier line", 100.0, 112.0, 20.0, 1, 0, 0, 239, 112.0, 132.0},
      {"source top at the cursor is pushed by the carrier", 100.0, 100.0, 20.0, 1, 0, 0, 0, 100.05, 120.05},
      {"source top above the cursor", 100.0, 90.0, 20.0, 0, 0, 0, 0, 100.0, 120.0},
      {"negative carrier, after and pending count 0", 100.0, 112.0, 20.0, -5, -3, -7, 240, 112.0, 132.0},
      {"space after moves the exit", 100.0, 112.0, 20.0, 0, 60, 0, 240, 112.0, 135.0},
      {"zero height", 100.0, 112.0, 0.0, 0, 0, 0, 240, 112.0, 112.0},
  };
  for (const Case& c : cases) {
    // The cursor comes second here but first in the case rows. For the carrier case: 20 x 12 - 1 =
    // 239 twips before, and 100 + (239 + 1) / 20 gives the top 112 again.
    const core::Result<FlowOccupancy> placed =
        WordFlowOccupancy(Extent(c.top, c.height), c.cursor, c.carrier, c.after, c.pending);
    // Stops the test on failure, since the result is dereferenced next.
    ASSERT_TRUE(placed) << c.name << ": " << placed.message();
    const FlowOccupancy& o = *placed;
    EXPECT_EQ(o.before_twips, c.before) << c.name;
    EXPECT_DOUBLE_EQ(o.realized_top, c.realized_top) << c.name;
    EXPECT_DOUBLE_EQ(o.realized_bottom, c.realized_top + c.height) << c.name;
    // The exit adds the space after to the realized bottom: 132 + 60 / 20 = 135.
    EXPECT_DOUBLE_EQ(o.exit_cursor, c.exit) << c.name;
    // The row with -5, -3 and -7 gives these three checks their point: negative inputs come back
    // clamped, not merely ignored in the sums.
    EXPECT_GE(o.carrier_twips, 0) << c.name;
    EXPECT_GE(o.after_twips, 0) << c.name;
    EXPECT_GE(o.previous_after_twips, 0) << c.name;
    EXPECT_EQ(o.block_twips, 240) << c.name;
    // The target stays the source top even where the block lands lower, as with target 100 and
    // realized top 100.05.
    EXPECT_EQ(o.target_top, c.top) << c.name;
    EXPECT_FALSE(o.baseline_drift.has_value()) << c.name;
  }
}

TEST(WordFlowOccupancy, UnplaceableExtentsFail) {
  FlowBlockExtent invalid = Extent(100.0, 10.0);
  // Top and height stay usable, so the flag alone must cause the failure.
  invalid.valid = false;
  const struct {
    const char* name;
    FlowBlockExtent extent;
    double cursor;
  } cases[] = {
      {"invalid extent", invalid, 0.0},
      {"negative height", Extent(100.0, -0.5), 0.0},
      {"infinite height", Extent(100.0, kInf), 0.0},
      {"top not a number", Extent(kNaN, 10.0), 0.0},
      {"cursor infinite", Extent(100.0, 10.0), kInf},
  };
  for (const auto& c : cases) {
    const core::Result<FlowOccupancy> placed = WordFlowOccupancy(c.extent, c.cursor, 0, 0, 0);
    EXPECT_FALSE(placed) << c.name;
    EXPECT_EQ(placed.code(), core::InvalidArgument) << c.name;
    EXPECT_EQ(placed.message(), "Invalid Word flow occupancy") << c.name;
  }
}

TEST(TwipBoundaries, RunningSumsAreRoundedNotEachLength) {
  const struct {
    std::vector<double> lengths;
    std::vector<std::int64_t> twips;
  } cases[] = {
      // Sums 10.01, 20.02, 30.03 pt round to 200, 400, 601 twips.
      {{10.01, 10.01, 10.01}, {200, 200, 201}},
      // Sums 100.02, 200.04, 300.06 pt round to 2000, 4001, 6001 twips.
      {{100.02, 100.02, 100.02}, {2000, 2001, 2000}},
      // 0.2 twips rounds to 0, but a row keeps at least one twip.
      {{0.01}, {1}},
      // Sums 10, 10.01, 30.01 pt: 200, 200 raised to 201, 600 twips.
      {{10.0, 0.01, 20.0}, {200, 1, 399}},
      {{}, {}},
  };
  // Each entry is the difference of two neighbouring rounded sums. Rounding 10.01 pt three times
  // alone would give 600 twips, one short of the rounded total 601. A row raised to one twip takes
  // it from the next: 600 - 201 = 399.
  for (const auto& c : cases) EXPECT_EQ(AccumulateTwipBoundaries(c.lengths), c.twips);
}

// Widths go to the nearest eighth and stay within 0.25 to 12 pt: 0.33 x 8 = 2.64 rounds to 3, thus
// 0.375. Absent or non-finite borders count 0.
TEST(WordBorderWidth, ClampsToWordsEighthsOfAPoint) {
  layout::CellBorder absent = Border(1.0);
  absent.present = false;
  const struct {
    layout::CellBorder border;
    double width;
  } cases[] = {
      {Border(0.1), 0.25}, {Border(20.0), 12.0}, {Border(1.0), 1.0},  {Border(0.33), 0.375},
      {Border(kInf), 0.0}, {Border(kNaN), 0.0},  {absent, 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(MeasureWordBorderWidth(c.border), c.width) << c.border.width;
}

TEST(TableRowPlan, RuledTableRoundsRowsAndCountsItsBorders) {
  // Three rows of 20 pt with 1 pt borders: exact rows of 400 twips; the
  // table starts half a border above its source top and is 0.5 + 60 + 0.5
  // pt high in Word.
  const layout::LayoutTable table = RuledTable({100.0, 100.0, 100.0}, {20.0, 20.0, 20.0}, 1.0);
  const FlowBlockExtent exact = PlanTableRowHeights(table, false);
  ASSERT_EQ(exact.valid, 1);
  EXPECT_EQ(exact.exact_height, 1);
  EXPECT_EQ(exact.row_heights, (std::vector<std::int64_t>{400, 400, 400}));
  EXPECT_DOUBLE_EQ(exact.top, 99.5);
  EXPECT_DOUBLE_EQ(exact.height, 61.0);
  // Half of the 1 pt line above the row plus half of the one below.
  EXPECT_DOUBLE_EQ(MeasureRowBorderInsets(table, 1), 1.0);

  // Growing rows get their minimum heights: 20 - (0.5 + 0.5) = 19 pt.
  const FlowBlockExtent growing = PlanTableRowHeights(table, true);
  ASSERT_EQ(growing.valid, 1);
  EXPECT_EQ(growing.exact_height, 0);
  EXPECT_EQ(growing.row_heights, (std::vector<std::int64_t>{380, 380, 380}));

  // A table whose rows keep their source height keeps its source top and
  // height.
  layout::LayoutTable kept = table;
  kept.keeps_source_height = true;
  const FlowBlockExtent source = PlanTableRowHeights(kept, false);
  EXPECT_EQ(source.exact_height, 0);
  EXPECT_DOUBLE_EQ(source.top, 100.0);
  EXPECT_DOUBLE_EQ(source.height, 60.0);
}

TEST(TableRowPlan, AllowanceTakesTheThickestBorderOnTheGridLine) {
  layout::LayoutTable table = RuledTable({50.0, 50.0}, {10.0, 10.0}, 1.0);
  table.cells[1].bottom_border = Border(3.0);  // row 0, column 1
  table.cells[2].top_border = Border(2.0);     // row 1, column 0
  EXPECT_DOUBLE_EQ(MeasureRowBorderAllowance(table, 0), 0.5);
  EXPECT_DOUBLE_EQ(MeasureRowBorderAllowance(table, 1), 1.5);
  // A cell covered by a horizontal merge does not draw its top border.
  table.cells[3].covered_by_horizontal_merge = true;
  // If this border counted, the allowance would be 3.0.
  table.cells[3].top_border = Border(6.0);
  EXPECT_DOUBLE_EQ(MeasureRowBorderAllowance(table, 1), 1.5);
}

TEST(TableRowPlan, InconsistentGridOrRowHeightIsInvalid) {
  layout::LayoutTable seven = RuledTable({10.0, 10.0, 10.0}, {10.0, 10.0, 10.0}, 1.0);
  // A 3 x 3 grid needs nine cells.
  seven.cells.resize(7);
  layout::LayoutTable zero_row = RuledTable({10.0}, {10.0, 0.0}, 1.0);
  layout::LayoutTable infinite_row = RuledTable({10.0}, {kInf}, 1.0);
  layout::LayoutTable infinite_top = RuledTable({10.0}, {10.0}, 1.0);
  infinite_top.top = kInf;
  layout::LayoutTable no_columns = RuledTable({}, {10.0}, 1.0);
  for (const auto* table : {&seven, &zero_row, &infinite_row, &infinite_top, &no_columns}) {
    const FlowBlockExtent plan = PlanTableRowHeights(*table, false);
    EXPECT_EQ(plan.valid, 0);
    // A rejected table leaves no partial result, even where its first row was fine, as in
    // zero_row.
    EXPECT_TRUE(plan.row_heights.empty());
  }
}

TEST(FlowBlockExtents, PictureExtentAndTolerance) {
  layout::Image picture;
  picture.top = 50.0;
  picture.height = 10.01;  // 200.2 twips
  const FlowBlockExtent extent = MakeFlowBlockExtent(picture);
  EXPECT_EQ(extent.valid, 1);
  EXPECT_EQ(extent.exact_height, 1);
  EXPECT_EQ(extent.twips, 200);
  // The height is taken back from the rounded twips, 200 / 20, not from the source's 10.01.
  EXPECT_DOUBLE_EQ(extent.height, 10.0);
  picture.height = 0.0;
  EXPECT_EQ(MakeFlowBlockExtent(picture).valid, 0);

  // The tolerance of 0.05 is added to a maximum of 0 when there are no values.
  EXPECT_DOUBLE_EQ(ComputeMaxWithTolerance(std::vector<double>{}), 0.05);
  EXPECT_DOUBLE_EQ(ComputeMaxWithTolerance(std::vector<double>{1.0, 3.0, 2.0}), 3.05);
}

TEST(ParagraphFlowBlock, FirstLineTopFlowHeightAndPitch) {
  // Baselines 100, 112, 124: top 92, first-line offset 1.6 (an exact box
  // puts the baseline 9.6 below its top, the source 8), so the block starts
  // at 90.4; three 12 pt slots; pitch 12 pt = 240 twips.
  const FlowBlockExtent extent = MakeParagraphFlowBlock(ParagraphOfBaselines({100, 112, 124}), true);
  EXPECT_EQ(extent.valid, 1);
  EXPECT_EQ(extent.exact_height, 1);
  // 92 - 1.6 is not exact in binary, hence a tolerance.
  EXPECT_NEAR(extent.top, 90.4, 1e-9);
  EXPECT_DOUBLE_EQ(extent.height, 36.0);
  EXPECT_EQ(extent.twips, 240);

  const FlowBlockExtent empty = MakeParagraphFlowBlock(layout::Paragraph{}, true);
  EXPECT_EQ(empty.valid, 0);
  EXPECT_EQ(empty.exact_height, 0);

  layout::Paragraph lost = ParagraphOfBaselines({100});
  // The baseline is still finite; a top that is not a number is enough to reject the paragraph.
  lost.top = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(MakeParagraphFlowBlock(lost, true).valid, 0);
}

}  // namespace
}  // namespace nxpdf::docx
