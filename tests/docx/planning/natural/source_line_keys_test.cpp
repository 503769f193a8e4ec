/*
 * Checks how the lines of a table cell are tied back to their source text, and how measured line
 * corrections are turned into a plan. The key tests start from one two-line cell and change copies
 * of it: a usable cell gives one key per line, while a single unsuitable run or cell flag empties
 * the whole list. The planning tests pass lines in points with corrections in twips, plus lanes
 * that refer to those lines by index. They check the corrections that come back and also how far
 * the planner got, since its result still holds the tops and heights copied before it stopped.
 */
#include "docx/planning/natural/source_line_keys.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "docx/planning/natural/cell_fixture.h"

namespace nxpdf::docx {
namespace {

using test::KeyedRun;
using test::Source;
using test::Upright;

// Both runs share one source text, so their keys differ only in the start offset. The space
// counts: five letters and one space put "Beta" at 6.
layout::LayoutTableCell TwoLineCell() {
  // Two lines from one source text: "Alpha" starts at scalar 0, "Beta" at 6.
  auto source = Source(2, 7, "Alpha Beta", 72.0, 100.0);
  layout::LayoutTableCell cell;
  cell.runs.push_back(KeyedRun(source, "Alpha", 72.0, 100.0));
  cell.runs.push_back(KeyedRun(source, "Beta", 72.0, 114.0));
  return cell;
}

TEST(SourceLineKeys, OneKeyPerLineFromTheSourceText) {
  const layout::LayoutTableCell cell = TwoLineCell();
  const std::vector<SourceLineKey> keys = CollectSourceLineKeys(cell);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (SourceLineKey{2, 7, 0}));
  EXPECT_EQ(keys[1], (SourceLineKey{2, 7, 6}));
  // A two-line cell has no single key.
  EXPECT_FALSE(FindSingleSourceLineKey(cell).has_value());

  // The offset is counted from the start of the source text, not of the cell, so "Beta" keeps 6
  // even when it is the cell's only run.
  layout::LayoutTableCell single;
  single.runs.push_back(cell.runs[1]);
  ASSERT_TRUE(FindSingleSourceLineKey(single).has_value());
  EXPECT_EQ(*FindSingleSourceLineKey(single), (SourceLineKey{2, 7, 6}));
}

TEST(SourceLineKeys, CellsThatCannotBeKeyedGiveNone) {
  const layout::LayoutTableCell base = TwoLineCell();
  struct Case {
    const char* name;
    layout::LayoutTableCell cell;
  };
  // Each case changes a fresh copy of the usable cell in one respect, so a failure points to the
  // condition named in the case. Several touch only one of the two runs, yet no key may come back
  // for the other either.
  std::vector<Case> cases;
  cases.push_back({"merged over vertically", base});
  cases.back().cell.continues_vertical_merge = true;
  cases.push_back({"covered by a horizontal merge", base});
  cases.back().cell.covered_by_horizontal_merge = true;
  cases.push_back({"no runs", base});
  cases.back().cell.runs.clear();
  cases.push_back({"superscript run", base});
  cases.back().cell.runs[1].vertical_align = 1;
  cases.push_back({"run with a background shape", base});
  cases.back().cell.runs[0].decoration_shapes.push_back(std::make_shared<layout::Shape>());
  cases.push_back({"unmeasured line height", base});
  cases.back().cell.runs[0].font_metrics.line_height.reset();
  cases.push_back({"text not in the source", base});
  cases.back().cell.runs[1].text = "Gamma";
  cases.push_back({"same key twice", base});
  // The copied run brings its text and source along, so both runs resolve to offset 0. The new
  // geometry and top then place the copy on a line of its own, which leaves the repeated key as
  // the reason for refusal.
  cases.back().cell.runs[1] = cases.back().cell.runs[0];
  cases.back().cell.runs[1].source_geometry = Upright(72.0, 114.0, 5);
  cases.back().cell.runs[1].top = 106.0;
  {
    layout::LayoutTableCell other_page = base;
    // Same text and same second key field, but page 3 instead of 2: the lines of one cell may not
    // come from different pages.
    other_page.runs[1].source_text = Source(3, 7, "Alpha Beta", 72.0, 100.0);
    cases.push_back({"second line on another page", other_page});
  }
  for (const Case& c : cases) EXPECT_TRUE(CollectSourceLineKeys(c.cell).empty()) << c.name;
}

// Top and height are in points, the correction in twips (20 to the point). The metrics fields keep
// their defaults; a test that needs them sets them itself.
FeedbackLine Line(double top, double height, std::int32_t correction) {
  FeedbackLine line;
  line.top = top;
  line.height = height;
  line.correction = correction;
  return line;
}

// With no lane there is no limit and no neighbour to respect, so 80 and -80, the ends of the
// accepted range, pass unchanged. The returned tops stay at the source positions: the first line
// is still at 100 although its correction is 4 pt.
TEST(FeedbackLineHeights, CorrectionsWithoutLanesAreKeptAsMeasured) {
  const std::vector<FeedbackLine> lines{Line(100.0, 12.0, 80), Line(120.0, 12.0, -80), Line(140.0, 12.0, 5)};
  const FeedbackLineHeightPlan plan = PlanFeedbackLineHeights(lines, {});
  EXPECT_EQ(plan.corrections, (std::vector<std::int32_t>{80, -80, 5}));
  EXPECT_EQ(plan.iterations, 1u);
  EXPECT_TRUE(plan.feasible);
  EXPECT_TRUE(plan.converged);
  EXPECT_EQ(plan.position_constraints, 0u);
  EXPECT_EQ(plan.tops, (std::vector<double>{100.0, 120.0, 140.0}));
  EXPECT_EQ(plan.heights, (std::vector<double>{12.0, 12.0, 12.0}));

  // One correction beyond 80 twips makes the solver refuse its input.
  const std::vector<FeedbackLine> far{Line(100.0, 12.0, 81), Line(120.0, 12.0, 10)};
  // The refusal covers the whole plan: the second line's valid 10 is dropped together with the 81.
  const FeedbackLineHeightPlan refused = PlanFeedbackLineHeights(far, {});
  EXPECT_TRUE(refused.corrections.empty());
  EXPECT_FALSE(refused.feasible);
  EXPECT_FALSE(refused.converged);
}

TEST(FeedbackLineHeights, LanesBoundAndOrderTheCorrections) {
  struct Case {
    const char* name;
    std::vector<FeedbackLine> lines;
    double limit;
    std::vector<std::int32_t> corrections;
    std::uint64_t constraints;
  };
  // The last number counts neighbouring pairs in the lane: two lines give one constraint, a single
  // line none. The bottom limit is not counted, even where it cuts the correction from 30 to 20.
  const Case cases[] = {
      // Bottom 110 lies 1 pt above the limit 111: at most 20 twips down.
      {"cut at the lane limit", {Line(100.0, 10.0, 30)}, 111.0, {20}, 0},
      // 0.5 pt apart: line 2 may rise by at most 0.45 pt (9 twips); line 1
      // has no room to move (its correction is 0).
      {"no closer than 0.05 pt", {Line(100.0, 10.0, 0), Line(110.5, 10.0, -20)}, 200.0, {0, -9}, 1},
      // Overlapping by 1 pt in the source: the overlap may stay but not grow.
      {"source overlap kept", {Line(100.0, 10.0, 0), Line(109.0, 10.0, -10)}, 200.0, {0, 0}, 1},
      {"moving apart is free", {Line(100.0, 10.0, 0), Line(109.0, 10.0, 10)}, 200.0, {0, 10}, 1},
  };
  for (const Case& c : cases) {
    FeedbackLane lane;
    lane.bottom_limit = c.limit;
    for (std::uint64_t i = 0; i < c.lines.size(); ++i) lane.lines.push_back(i);
    const FeedbackLineHeightPlan plan = PlanFeedbackLineHeights(c.lines, std::vector<FeedbackLane>{lane});
    EXPECT_EQ(plan.corrections, c.corrections) << c.name;
    EXPECT_EQ(plan.position_constraints, c.constraints) << c.name;
    EXPECT_TRUE(plan.feasible) << c.name;
    EXPECT_TRUE(plan.converged) << c.name;
    // Lines without ink metrics are never lowered.
    EXPECT_EQ(plan.adjusted_line_heights, 0u) << c.name;
  }
}

TEST(FeedbackLineHeights, UnusableInputEndsThePlanningEarly) {
  FeedbackLane infinite;
  infinite.lines = {0};
  infinite.bottom_limit = std::numeric_limits<double>::infinity();
  const std::vector<FeedbackLine> lines{Line(100.0, 10.0, 30)};
  // Tops and heights are filled because the lines are copied before the lane is examined; zero
  // iterations show that solving never began.
  const FeedbackLineHeightPlan plan = PlanFeedbackLineHeights(lines, std::vector<FeedbackLane>{infinite});
  EXPECT_EQ(plan.tops, (std::vector<double>{100.0}));
  EXPECT_EQ(plan.heights, (std::vector<double>{10.0}));
  EXPECT_TRUE(plan.corrections.empty());
  EXPECT_EQ(plan.iterations, 0u);

  // Index 1 is one past the only line, so the lane is refused although its limit is finite.
  FeedbackLane beyond;
  beyond.lines = {0, 1};
  beyond.bottom_limit = 500.0;
  EXPECT_TRUE(PlanFeedbackLineHeights(lines, std::vector<FeedbackLane>{beyond}).corrections.empty());

  // A line without a finite top ends the copying where it stands.
  const std::vector<FeedbackLine> broken{Line(100.0, 10.0, 0), Line(std::numeric_limits<double>::quiet_NaN(), 10.0, 0),
                                         Line(130.0, 10.0, 0)};
  // The third line is valid but comes after the broken one, so it is not copied either.
  const FeedbackLineHeightPlan cut = PlanFeedbackLineHeights(broken, {});
  EXPECT_EQ(cut.tops, (std::vector<double>{100.0}));
  EXPECT_TRUE(cut.corrections.empty());

  // Metrics with an ascent fraction outside (0, 1) are unusable.
  std::vector<FeedbackLine> metrics{Line(100.0, 10.0, 0)};
  // Here even the tops stay empty: a line's metrics are checked before its top is stored, unlike
  // the lane checks above.
  metrics[0].metrics = true;
  metrics[0].ascent_fraction = 1.0;
  metrics[0].ink_minimum = 5.0;
  EXPECT_TRUE(PlanFeedbackLineHeights(metrics, {}).tops.empty());
}

}  // namespace
}  // namespace nxpdf::docx
