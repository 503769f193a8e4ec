// Rule segments from shapes, their grouping into closed grids, edge
// clustering, line coverage and grid cells. Expected edges, intervals and
// regions are worked out by hand from the coordinates in each case.
#include "layout/analysis/tables/ruled_grids.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ruled_page.h"

namespace nxpdf::layout {
namespace {

using ruled_fixture::FilledRect;
using ruled_fixture::Point;
using ruled_fixture::StrokedLine;

Shape StrokedPath(std::vector<PathElement> path, double width = 1.0) {
  Shape shape;
  shape.path = std::move(path);
  shape.strokes = true;
  shape.stroke_width = width;
  return shape;
}

TEST(RuleSegmentsFromShape, ReadsAxisAlignedPiecesAndRefusesTheRest) {
  struct Case {
    std::string name;
    Shape shape;
    std::optional<std::vector<std::uint32_t>> orientations;  // absent: no segments
  };
  Shape translucent = StrokedLine(0, 0, 100, 0);
  translucent.stroke_alpha = 0.5;
  Shape thick = StrokedLine(0, 0, 100, 0, 4.5);
  Shape excluded = StrokedLine(0, 0, 100, 0);
  excluded.analysis_excluded = true;
  const std::vector<Case> cases = {
      {"rectangle closed by close-path",
       StrokedPath({Point(kMoveTo, 10, 10), Point(kLineTo, 110, 10), Point(kLineTo, 110, 60), Point(kLineTo, 10, 60),
                    Point(kClosePath, 0, 0)}),
       std::vector<std::uint32_t>{0, 1, 0, 1}},
      {"rectangle whose last line returns to the start before the close",
       StrokedPath({Point(kMoveTo, 10, 10), Point(kLineTo, 110, 10), Point(kLineTo, 110, 60), Point(kLineTo, 10, 60),
                    Point(kLineTo, 10, 10), Point(kClosePath, 0, 0)}),
       std::vector<std::uint32_t>{0, 1, 0, 1}},
      {"one diagonal line", StrokedPath({Point(kMoveTo, 0, 0), Point(kLineTo, 50, 50)}), std::nullopt},
      {"a 3-point horizontal piece spoils the shape",
       StrokedPath({Point(kMoveTo, 0, 0), Point(kLineTo, 100, 0), Point(kMoveTo, 0, 20), Point(kLineTo, 3, 20)}),
       std::nullopt},
      {"a curve", StrokedPath({Point(kMoveTo, 0, 0), Point(kCurveTo, 50, 0)}), std::nullopt},
      {"a line without a current point", StrokedPath({Point(kLineTo, 50, 0)}), std::nullopt},
      {"only a move", StrokedPath({Point(kMoveTo, 0, 0)}), std::nullopt},
      {"translucent stroke", translucent, std::nullopt},
      {"line wider than 4", thick, std::nullopt},
      {"excluded from analysis", excluded, std::nullopt},
      {"filled, not stroked, and no rule bar", FilledRect(0, 0, 50, 50), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto segments = RuleSegmentsFromShape(c.shape, 7);
    ASSERT_EQ(segments.has_value(), c.orientations.has_value());
    if (!segments) continue;
    std::vector<std::uint32_t> orientations;
    for (const RuleSegment& segment : *segments) {
      orientations.push_back(segment.orientation);
      EXPECT_EQ(segment.shape_index, 7u);
    }
    EXPECT_EQ(orientations, *c.orientations);
  }
}

TEST(RuleSegmentsFromShape, GivesPositionAndOrderedEnds) {
  // Drawn right to left and bottom to top: ends still come out ascending.
  const auto segments = RuleSegmentsFromShape(
      StrokedPath({Point(kMoveTo, 110, 60.2), Point(kLineTo, 10, 59.8), Point(kLineTo, 10.4, 5)}), 3);
  ASSERT_TRUE(segments.has_value());
  ASSERT_EQ(segments->size(), 2u);
  EXPECT_EQ((*segments)[0].orientation, 0u);
  EXPECT_DOUBLE_EQ((*segments)[0].position, 60.0);
  EXPECT_DOUBLE_EQ((*segments)[0].start, 10.0);
  EXPECT_DOUBLE_EQ((*segments)[0].end, 110.0);
  EXPECT_EQ((*segments)[1].orientation, 1u);
  EXPECT_DOUBLE_EQ((*segments)[1].position, 10.2);
  EXPECT_DOUBLE_EQ((*segments)[1].start, 5.0);
  EXPECT_DOUBLE_EQ((*segments)[1].end, 59.8);
}

TEST(RuleSegmentsFromShape, TakesAFilledBarAsOneSegment) {
  // A 200 x 1.2 bar centred on y = 50.6.
  const auto segments = RuleSegmentsFromShape(FilledRect(10, 50, 210, 51.2), 2);
  ASSERT_TRUE(segments.has_value());
  ASSERT_EQ(segments->size(), 1u);
  EXPECT_EQ((*segments)[0].orientation, 0u);
  EXPECT_NEAR((*segments)[0].position, 50.6, 1e-9);
  EXPECT_DOUBLE_EQ((*segments)[0].start, 10.0);
  EXPECT_DOUBLE_EQ((*segments)[0].end, 210.0);
}

TEST(AddRuleSegment, RefusesNonFiniteAndSlantedPieces) {
  std::vector<RuleSegment> segments;
  EXPECT_FALSE(AddRuleSegment(segments, {0, 0}, {std::nan(""), 0}, 0));
  EXPECT_FALSE(AddRuleSegment(segments, {0, 0}, {10, 0.6}, 0));  // slanted
  EXPECT_TRUE(AddRuleSegment(segments, {0, 0}, {0.4, 0.4}, 0));  // zero-length piece
  EXPECT_FALSE(AddRuleSegment(segments, {0, 0}, {0.5, 0.5}, 0));  // not below 0.5
  EXPECT_FALSE(AddRuleSegment(segments, {0, 0}, {0.2, 3}, 0));    // vertical but short
  EXPECT_TRUE(segments.empty());
}

TEST(ClusterEdgePositions, JoinsValuesNearTheRunningMean) {
  struct Case {
    std::vector<double> values;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {{100.0, 100.4, 100.6}, {301.0 / 3.0}},
      {{100.0, 100.4, 100.8}, {100.2, 100.8}},
      {{100.8, 100.0, 100.4}, {100.2, 100.8}},
      {{}, {}},
      {{50.0, 10.0}, {10.0, 50.0}},
  };
  for (const Case& c : cases) {
    const std::vector<double> edges = ClusterEdgePositions(c.values);
    ASSERT_EQ(edges.size(), c.expected.size());
    for (std::size_t i = 0; i < edges.size(); ++i) EXPECT_NEAR(edges[i], c.expected[i], 1e-9);
  }
}

TEST(MeasureEdgeCoverage, TellsAbsentPartialAndFullLines) {
  struct Case {
    std::string name;
    std::vector<RuleSegment> segments;
    int expected;
  };
  const auto h = [](double position, double start, double end) { return RuleSegment{0, position, start, end, 0}; };
  const std::vector<Case> cases = {
      {"one segment over the whole line", {h(50, 0, 100)}, 2},
      {"gap of 0.4", {h(50, 0, 50), h(50, 50.4, 100)}, 2},
      {"gap of 0.6", {h(50, 0, 50), h(50, 50.6, 100)}, 1},
      {"pieces listed out of order", {h(50, 50, 100), h(50, 0, 50.2)}, 2},
      {"nothing on the line", {h(60, 0, 100)}, 0},
      {"0.6 off the line", {h(50.6, 0, 100)}, 0},
      {"vertical segment at that position", {RuleSegment{1, 50, 0, 100, 0}}, 0},
      {"starts 0.6 late", {h(50, 0.6, 100)}, 1},
      {"starts 0.4 late", {h(50, 0.4, 100)}, 2},
      {"ends 0.4 early", {h(50, 0, 99.6)}, 2},
      {"ends 0.6 early", {h(50, 0, 99.4)}, 1},
      {"a piece of 0.4 does not count", {h(50, -5, 0.4)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint64_t> indexes;
    for (std::size_t i = 0; i < c.segments.size(); ++i) indexes.push_back(i);
    EXPECT_EQ(MeasureEdgeCoverage(c.segments, indexes, 0, 50, 0, 100), c.expected);
  }
}

// The segments of a grid drawn one piece per crossing interval, each piece
// its own shape; `gaps` leaves pieces out.
std::vector<RuleSegment> GridSegments(const std::vector<double>& xs, const std::vector<double>& ys,
                                      const ruled_fixture::GridGaps& gaps = {}) {
  std::vector<RuleSegment> segments;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      if (!gaps.vertical(i, j)) segments.push_back({1, xs[i], ys[j], ys[j + 1], segments.size()});
    }
  }
  for (std::size_t k = 0; k < ys.size(); ++k) {
    for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
      if (!gaps.horizontal(k, c)) segments.push_back({0, ys[k], xs[c], xs[c + 1], segments.size()});
    }
  }
  return segments;
}

TEST(GroupRuleSegmentsIntoGrids, KeepsOnlyClosedRegularGrids) {
  struct Case {
    std::string name;
    std::vector<RuleSegment> segments;
    std::size_t grids;
  };
  std::vector<RuleSegment> shared_shape = GridSegments({10, 60, 110}, {10, 40});
  shared_shape.push_back({0, 300, 200, 300, shared_shape[0].shape_index});  // same shape, far away
  std::vector<RuleSegment> overhang_04 = GridSegments({10, 60, 110}, {10, 40});
  overhang_04.push_back({0, 40, 109, 110.4, 99});
  std::vector<RuleSegment> overhang_06 = GridSegments({10, 60, 110}, {10, 40});
  overhang_06.push_back({0, 40, 109, 110.6, 99});
  std::vector<RuleSegment> broken_frame = GridSegments({10, 60, 110}, {10, 40}, {.horizontal = [](std::size_t k, std::size_t c) { return k == 0 && c == 1; }});
  broken_frame.push_back({0, 10, 60.6, 110, 98});
  std::vector<RuleSegment> mended_frame = GridSegments({10, 60, 110}, {10, 40}, {.horizontal = [](std::size_t k, std::size_t c) { return k == 0 && c == 1; }});
  mended_frame.push_back({0, 10, 60.4, 110, 98});
  // Borders stroked 1 pt wide, each segment ending at the edge of the stroke
  // it meets, so 0.5 from that line's centre, with the right and the left
  // line a few hundred-thousandths further out, as a PDF's matrices put them.
  const auto half_stroke_frame = [](double right) {
    std::vector<RuleSegment> segments;
    std::uint64_t shape = 0;
    for (double x : {10.500002, 60.5, right}) segments.push_back({1, x, 10.000002, 41, shape++});
    for (double y : {10.500002, 40.5}) segments.push_back({0, y, 10, 110, shape++});
    return segments;
  };
  const std::vector<Case> cases = {
      {"half-stroke frame off by 2e-5", half_stroke_frame(110.5000175), 1},
      {"half-stroke frame with the right line 0.6 out", half_stroke_frame(110.6), 0},
      {"2 x 1 grid 18 high", GridSegments({10, 60, 110}, {10, 28}), 1},
      {"2 x 1 grid 17.9 high", GridSegments({10, 60, 110}, {10, 27.9}), 0},
      {"a box of four segments", GridSegments({10, 110}, {10, 60}), 0},
      {"column edges 3.9 apart", GridSegments({10, 13.9, 110}, {10, 60}), 0},
      {"column edges 4 apart", GridSegments({10, 14, 110}, {10, 60}), 1},
      {"a shape that also drew elsewhere", shared_shape, 0},
      {"segment running 0.4 past the frame", overhang_04, 1},
      {"segment running 0.6 past the frame", overhang_06, 0},
      {"frame with a 0.6 gap", broken_frame, 0},
      {"frame with a 0.4 gap", mended_frame, 1},
      {"grid leaving the page", GridSegments({500, 560, 613.5}, {10, 60}), 0},
      {"grid touching the page edge within 1", GridSegments({500, 560, 612.9}, {10, 60}), 1},
  };
  Page page;  // 612 x 792
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GroupRuleSegmentsIntoGrids(page, c.segments).size(), c.grids);
  }
}

// Horizontal rules from 10 to 210 and column rules at 60 and 160 only: the
// grid's sides are open and its outer edges are the rules' ends. Rules of
// unequal lengths, or rules running only just past the column rules, leave
// the sides closed, and the group is no grid.
TEST(GroupRuleSegmentsIntoGrids, GridsWithOpenSides) {
  struct Case {
    std::string name;
    std::vector<double> row_lefts;  // where each of the three rules starts (each ends at 210)
    std::vector<double> column_rules;
    bool open;
  };
  const std::vector<Case> cases = {
      {"rules from 10", {10, 10, 10}, {60, 160}, true},
      {"one column rule", {10, 10, 10}, {110}, true},
      {"one rule from 30", {10, 30, 10}, {60, 160}, false},
      // The side is where the shorter rules end, the longer one a hair past.
      {"the last rule 0.7 longer", {10, 10, 9.3}, {60, 160}, true},
      {"the last rule 1.5 longer", {10, 10, 8.5}, {60, 160}, false},
      {"an inner rule from the column rule", {10, 60, 10}, {60, 160}, true},
      {"rules 4 past the column rule", {56, 56, 56}, {60, 160}, false},
  };
  Page page;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RuleSegment> segments;
    std::uint64_t shape = 0;
    for (std::size_t k = 0; k < 3; ++k) segments.push_back({0, 10.0 + 30.0 * static_cast<double>(k), c.row_lefts[k], 210, shape++});
    for (double x : c.column_rules) segments.push_back({1, x, 10, 70, shape++});
    segments.push_back({1, 185, 10, 70, shape++});  // keeps five segments with one column rule
    if (c.column_rules.size() == 2) segments.pop_back();
    const std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(page, segments);
    if (!c.open) {
      EXPECT_TRUE(grids.empty());
      continue;
    }
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_TRUE(grids[0].open_sides);
    std::vector<double> edges = {10};
    for (double x : c.column_rules) edges.push_back(x);
    if (c.column_rules.size() == 1) edges.push_back(185);
    edges.push_back(210);
    EXPECT_EQ(grids[0].column_edges, edges);
    EXPECT_EQ(grids[0].row_edges, (std::vector<double>{10, 40, 70}));
  }
}

// Horizontal rules at y 30 and 60 only, column rules running on past them:
// a header row with no rule above it, a last row with none below. The
// column rules' common ends are the outer row edges.
TEST(GroupRuleSegmentsIntoGrids, GridsWithOpenEnds) {
  struct Case {
    std::string name;
    std::vector<double> column_rules;  // x of each column rule
    std::vector<std::array<double, 2>> spans;  // top and bottom of each
    std::vector<double> rows;          // the grid's row edges; empty: no grid
    bool open_top;
    bool open_bottom;
    bool open_sides;
  };
  const std::vector<Case> cases = {
      {"past both rules", {10, 110, 210}, {{10, 80}, {10, 80}, {10, 80}}, {10, 30, 60, 80}, true, true, false},
      {"past the top rule only", {10, 110, 210}, {{10, 60}, {10, 60}, {10, 60}}, {10, 30, 60}, true, false, false},
      // The rules end 4 above and below: no row fits there.
      {"4 past", {10, 110, 210}, {{26, 64}, {26, 64}, {26, 64}}, {}, false, false, false},
      {"one column rule starting lower", {10, 110, 210}, {{10, 80}, {20, 80}, {10, 80}}, {}, false, false, false},
      // Inner column rules only: open on every side.
      {"open sides too", {60, 160}, {{10, 80}, {10, 80}}, {10, 30, 60, 80}, true, true, true},
  };
  Page page;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RuleSegment> segments;
    std::uint64_t shape = 0;
    for (double y : {30.0, 60.0}) segments.push_back({0, y, 10, 210, shape++});
    for (std::size_t i = 0; i < c.column_rules.size(); ++i) {
      segments.push_back({1, c.column_rules[i], c.spans[i][0], c.spans[i][1], shape++});
    }
    if (c.column_rules.size() == 2) segments.push_back({0, 45, 10, 210, shape++});  // keeps five segments
    const std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(page, segments);
    if (c.rows.empty()) {
      EXPECT_TRUE(grids.empty());
      continue;
    }
    ASSERT_EQ(grids.size(), 1u);
    std::vector<double> rows = c.rows;
    if (c.column_rules.size() == 2) rows.insert(rows.begin() + 2, 45);
    EXPECT_EQ(grids[0].row_edges, rows);
    EXPECT_EQ(grids[0].open_top, c.open_top);
    EXPECT_EQ(grids[0].open_bottom, c.open_bottom);
    EXPECT_EQ(grids[0].open_sides, c.open_sides);
    const std::vector<double> columns =
        c.open_sides ? std::vector<double>{10, 60, 160, 210} : std::vector<double>{10, 110, 210};
    EXPECT_EQ(grids[0].column_edges, columns);
  }
}

// A form of three bands 200 wide and 30 high each, framed, with full-width
// rules between the bands: the top band has a column rule at x = top_x, the
// bottom band one at bottom_x, the middle band one at 50. With `twin`, the
// top band also has a second rule 2 to the right of top_x (a double line).
std::vector<RuleSegment> BandedForm(double top_x, double bottom_x, bool twin = false) {
  std::vector<RuleSegment> segments;
  for (double y : {0.0, 30.0, 60.0, 90.0}) segments.push_back({0, y, 0, 200, segments.size()});
  for (double x : {0.0, 200.0}) segments.push_back({1, x, 0, 90, segments.size()});
  segments.push_back({1, top_x, 0, 30, segments.size()});
  segments.push_back({1, 50, 30, 60, segments.size()});
  segments.push_back({1, bottom_x, 60, 90, segments.size()});
  if (twin) segments.push_back({1, top_x + 2.0, 0, 30, segments.size()});
  return segments;
}

TEST(AlignBandRules, PutsNearlyAlignedRulesOfDifferentBandsOnOneLine) {
  struct Case {
    std::string name;
    std::vector<RuleSegment> segments;
    bool moved;
    std::vector<double> column_edges;  // of the one grid; empty: no grid
  };
  const std::vector<Case> cases = {
      // Both rules 30 long: the line lies halfway, at 101.
      {"rules 2 apart in the top and bottom bands", BandedForm(100, 102), true, {0, 50, 101, 200}},
      {"rules 3.5 apart", BandedForm(100, 103.5), true, {0, 50, 101.75, 200}},
      {"rules 20 apart stay two columns", BandedForm(100, 120), false, {0, 50, 100, 120, 200}},
      // Drawn beside each other in the top band: a double line, not one
      // line off by a little, and the grid stays refused.
      {"a double line in one band", BandedForm(100, 150, true), false, {}},
  };
  const Page page;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RuleSegment> segments = c.segments;
    EXPECT_EQ(AlignBandRules(segments), c.moved);
    const std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(page, segments);
    ASSERT_EQ(grids.size(), c.column_edges.empty() ? 0u : 1u);
    if (grids.empty()) continue;
    ASSERT_EQ(grids[0].column_edges.size(), c.column_edges.size());
    for (std::size_t i = 0; i < c.column_edges.size(); ++i) EXPECT_NEAR(grids[0].column_edges[i], c.column_edges[i], 1e-9);
    EXPECT_EQ(grids[0].row_edges, (std::vector<double>{0, 30, 60, 90}));
  }
  // Without the alignment, edges 2 apart are too close for a grid.
  EXPECT_TRUE(GroupRuleSegmentsIntoGrids(page, BandedForm(100, 102)).empty());
}

TEST(AlignBandRules, AlignedGridGivesCellsMergedAcrossTheOtherBands) {
  std::vector<RuleSegment> segments = BandedForm(100, 102);
  ASSERT_TRUE(AlignBandRules(segments));
  const std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(Page{}, segments);
  ASSERT_EQ(grids.size(), 1u);
  const std::optional<GridCells> cells = BuildGridCells(segments, grids[0]);
  ASSERT_TRUE(cells.has_value());
  // 3 columns x 3 rows; the top band's cells are 0..101 and 101..200, the
  // middle band's 0..50 and 50..200, the bottom band's as the top's.
  ASSERT_EQ(cells->cell_boxes.size(), 9u);
  EXPECT_NEAR(cells->cell_boxes[0].right, 101.0, 1e-9);
  EXPECT_NEAR(cells->cell_boxes[1].right, 101.0, 1e-9);
  EXPECT_NEAR(cells->cell_boxes[2].left, 101.0, 1e-9);
  EXPECT_NEAR(cells->cell_boxes[3].right, 50.0, 1e-9);
  EXPECT_NEAR(cells->cell_boxes[4].left, 50.0, 1e-9);
  EXPECT_NEAR(cells->cell_boxes[5].right, 200.0, 1e-9);
  EXPECT_NEAR(cells->cell_boxes[6].right, 101.0, 1e-9);
  EXPECT_NEAR(cells->cell_boxes[8].left, 101.0, 1e-9);
}

TEST(GroupRuleSegmentsIntoGrids, GivesEdgesShapesAndSmallestGridFirst) {
  Page page;
  std::vector<RuleSegment> segments = GridSegments({10, 110, 210}, {10, 60, 110});  // 200 x 100
  for (RuleSegment& segment : segments) segment.shape_index += 100;
  const std::vector<RuleSegment> small = GridSegments({300, 330, 360}, {300, 320});  // 60 x 20
  segments.insert(segments.end(), small.begin(), small.end());
  const std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(page, segments);
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_EQ(grids[0].column_edges, (std::vector<double>{300, 330, 360}));
  EXPECT_EQ(grids[0].row_edges, (std::vector<double>{300, 320}));
  EXPECT_EQ(grids[0].segments.size(), small.size());
  EXPECT_EQ(grids[1].column_edges, (std::vector<double>{10, 110, 210}));
  EXPECT_EQ(grids[1].row_edges, (std::vector<double>{10, 60, 110}));
  // 3 vertical lines x 2 rows + 3 horizontal lines x 2 columns.
  EXPECT_EQ(grids[1].shapes.size(), 12u);
  EXPECT_EQ(*grids[1].shapes.begin(), 100u);
}

TEST(ConnectedSegmentPairs, FindsTouchingPairsAtTheToleranceInIndexOrder) {
  using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::vector<RuleSegment> segments;
    Pairs pairs;
  };
  const std::vector<Case> cases = {
      {"lines 0.5 apart", {{0, 10, 0, 50, 0}, {0, 10.5, 0, 50, 1}}, {{0, 1}}},
      {"lines 0.625 apart", {{0, 10, 0, 50, 0}, {0, 10.625, 0, 50, 1}}, {}},
      {"collinear gap of 0.5", {{0, 10, 0, 50, 0}, {0, 10, 50.5, 100, 1}}, {{0, 1}}},
      {"collinear gap of 0.75", {{0, 10, 0, 50, 0}, {0, 10, 50.75, 100, 1}}, {}},
      {"vertical 0.5 past the end, ending 0.5 short", {{0, 10, 0, 100, 0}, {1, 100.5, 10.5, 50, 1}}, {{0, 1}}},
      {"vertical 0.75 past the end", {{0, 10, 0, 100, 0}, {1, 100.75, 10.5, 50, 1}}, {}},
      {"vertical ending 0.75 short", {{0, 10, 0, 100, 0}, {1, 50, 10.75, 50, 1}}, {}},
      // 0 meets 1; 1 meets 2 on its line and 3 across; 2 meets 3 across.
      {"lines and crossings in index order",
       {{1, 5, 0, 20, 0}, {0, 10, 0, 50, 1}, {0, 10.25, 40, 60, 2}, {1, 45, 0, 20, 3}},
       {{0, 1}, {1, 2}, {1, 3}, {2, 3}}},
      {"far apart", {{0, 10, 0, 50, 0}, {1, 200, 100, 300, 1}, {0, 400, 0, 50, 2}}, {}},
      {"a NaN position meets nothing", {{0, kNaN, 0, 50, 0}, {0, 10, 0, 50, 1}, {1, 10, 0, 20, 2}}, {{1, 2}}},
      {"a NaN end meets nothing", {{1, 10, 0, kNaN, 0}, {0, 10, 0, 50, 1}, {1, 10, 0, 20, 2}}, {{1, 2}}},
      {"an endless line meets a far crossing", {{0, 10, -kInf, kInf, 0}, {1, 1e6, 0, 20, 1}}, {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConnectedSegmentPairs(c.segments), c.pairs);
  }
}

TEST(FindEdgeInterval, PlacesValuesInTheIntervalThatStartsAtThem) {
  const std::vector<double> edges = {0, 10, 20};
  struct Case {
    double x;
    std::optional<std::size_t> expected;
  };
  const std::vector<Case> cases = {{10, 1},  {20.4, 1}, {-0.6, std::nullopt}, {-0.4, 0}, {5, 0},
                                   {20, 1},  {20.6, std::nullopt}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(FindEdgeInterval(edges, c.x), c.expected);
  }
  EXPECT_EQ(FindEdgeInterval(std::vector<double>{5}, 5), std::nullopt);
}

RuledGrid WholeGrid(const std::vector<RuleSegment>& segments, std::vector<double> xs, std::vector<double> ys) {
  RuledGrid grid;
  for (std::size_t i = 0; i < segments.size(); ++i) grid.segments.push_back(i);
  grid.column_edges = std::move(xs);
  grid.row_edges = std::move(ys);
  return grid;
}

TEST(BuildGridCells, MergesCellsAcrossMissingPieces) {
  const std::vector<double> xs = {0, 50, 100, 150};
  const std::vector<double> ys = {0, 20, 40, 60};
  // The vertical piece between the first two cells of the middle row is missing.
  const auto segments = GridSegments(xs, ys, {.vertical = [](std::size_t i, std::size_t j) { return i == 1 && j == 1; }});
  const RuledGrid grid = WholeGrid(segments, xs, ys);
  EXPECT_TRUE(IsGridFullyRuled(segments, grid));
  const std::optional<GridCells> cells = BuildGridCells(segments, grid);
  ASSERT_TRUE(cells.has_value());
  EXPECT_EQ(cells->regions.size(), 8u);
  ASSERT_TRUE(cells->regions.contains(3));
  EXPECT_EQ(cells->regions.at(3), (std::vector<std::uint64_t>{3, 4}));
  for (std::size_t cell : {3u, 4u}) {
    EXPECT_DOUBLE_EQ(cells->cell_boxes[cell].left, 0);
    EXPECT_DOUBLE_EQ(cells->cell_boxes[cell].top, 20);
    EXPECT_DOUBLE_EQ(cells->cell_boxes[cell].right, 100);
    EXPECT_DOUBLE_EQ(cells->cell_boxes[cell].bottom, 40);
  }
  EXPECT_DOUBLE_EQ(cells->cell_boxes[8].left, 100);
  EXPECT_DOUBLE_EQ(cells->cell_boxes[8].bottom, 60);
}

TEST(BuildGridCells, MergesTwoByThreeRegion) {
  const std::vector<double> xs = {0, 50, 100};
  const std::vector<double> ys = {0, 20, 40, 60};
  // Column edge 1 is missing everywhere and so are the inner row edges: one
  // region of all six cells.
  const auto segments = GridSegments(xs, ys,
                                     {.vertical = [](std::size_t i, std::size_t) { return i == 1; },
                                      .horizontal = [](std::size_t k, std::size_t) { return k == 1 || k == 2; }});
  const std::optional<GridCells> cells = BuildGridCells(segments, WholeGrid(segments, xs, ys));
  ASSERT_TRUE(cells.has_value());
  ASSERT_EQ(cells->regions.size(), 1u);
  EXPECT_EQ(cells->regions.begin()->second, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
}

// The L of cells 0, 1 and 2 of a 2 x 2 grid (no rule between cells 0 and 1,
// none between 0 and 2) cut into rectangles one way or the other; cell 3
// stays as it is.
TEST(BuildGridCells, CutsARegionThatIsNoRectangle) {
  const std::vector<double> xs = {0, 50, 100};
  const std::vector<double> ys = {0, 20, 40};
  const auto segments = GridSegments(xs, ys,
                                     {.vertical = [](std::size_t i, std::size_t j) { return i == 1 && j == 0; },
                                      .horizontal = [](std::size_t k, std::size_t c) { return k == 1 && c == 0; }});
  const RuledGrid grid = WholeGrid(segments, xs, ys);
  struct Case {
    RegionCut cut;
    std::vector<std::vector<std::uint64_t>> regions;
    std::vector<Box> boxes;  // of cells 0 to 3
  };
  const std::vector<Case> cases = {
      {RegionCut::kRowsFirst, {{0, 1}, {2}, {3}}, {{0, 0, 100, 20}, {0, 0, 100, 20}, {0, 20, 50, 40}, {50, 20, 100, 40}}},
      {RegionCut::kColumnsFirst, {{0, 2}, {1}, {3}}, {{0, 0, 50, 40}, {50, 0, 100, 20}, {0, 0, 50, 40}, {50, 20, 100, 40}}},
  };
  EXPECT_FALSE(BuildGridCells(segments, grid).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut == RegionCut::kRowsFirst ? "rows first" : "columns first");
    const std::optional<GridCells> cells = BuildGridCells(segments, grid, c.cut);
    ASSERT_TRUE(cells.has_value());
    std::vector<std::vector<std::uint64_t>> regions;
    for (const auto& [root, members] : cells->regions) regions.push_back(members);
    EXPECT_EQ(regions, c.regions);
    ASSERT_EQ(cells->cell_boxes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(cells->cell_boxes[i].left, c.boxes[i].left) << i;
      EXPECT_DOUBLE_EQ(cells->cell_boxes[i].top, c.boxes[i].top) << i;
      EXPECT_DOUBLE_EQ(cells->cell_boxes[i].right, c.boxes[i].right) << i;
      EXPECT_DOUBLE_EQ(cells->cell_boxes[i].bottom, c.boxes[i].bottom) << i;
    }
  }
}

TEST(BuildGridCells, RefusesUncleanGrids) {
  const std::vector<double> xs = {0, 50, 100};
  const std::vector<double> ys = {0, 20, 40};
  struct Case {
    std::string name;
    std::vector<RuleSegment> segments;
  };
  // L-shaped merge: cells 0, 1 and 2 join, cell 3 stays apart.
  const auto l_shape = GridSegments(xs, ys,
                                    {.vertical = [](std::size_t i, std::size_t j) { return i == 1 && j == 0; },
                                     .horizontal = [](std::size_t k, std::size_t c) { return k == 1 && c == 0; }});
  auto half_piece = GridSegments(xs, ys, {.vertical = [](std::size_t i, std::size_t j) { return i == 1 && j == 0; }});
  half_piece.push_back({1, 50, 0, 10, 90});
  auto frame_gap = GridSegments(xs, ys, {.vertical = [](std::size_t i, std::size_t j) { return i == 0 && j == 0; }});
  frame_gap.push_back({1, 0, 0, 19.4, 91});
  const std::vector<Case> cases = {{"L-shaped merge", l_shape},
                                   {"inner piece drawn over half its side", half_piece},
                                   {"outer frame with a 0.6 gap", frame_gap}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RuledGrid grid = WholeGrid(c.segments, xs, ys);
    EXPECT_FALSE(BuildGridCells(c.segments, grid).has_value());
  }
  EXPECT_FALSE(IsGridFullyRuled(half_piece, WholeGrid(half_piece, xs, ys)));
  EXPECT_FALSE(IsGridFullyRuled(frame_gap, WholeGrid(frame_gap, xs, ys)));
  EXPECT_TRUE(IsGridFullyRuled(l_shape, WholeGrid(l_shape, xs, ys)));

  auto small_gap = GridSegments(xs, ys, {.vertical = [](std::size_t i, std::size_t j) { return i == 0 && j == 0; }});
  small_gap.push_back({1, 0, 0, 19.6, 92});
  EXPECT_TRUE(BuildGridCells(small_gap, WholeGrid(small_gap, xs, ys)).has_value());
}

}  // namespace
}  // namespace nxpdf::layout
