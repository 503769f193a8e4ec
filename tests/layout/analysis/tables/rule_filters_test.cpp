// Rules hidden in same-coloured fills, rule ends snapped onto crossing rules,
// and corner squares taken into their grid. Distances and tolerances are
// worked out by hand in each case.
#include "layout/analysis/tables/rule_filters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ruled_page.h"

namespace nxpdf::layout {
namespace {

using ruled_fixture::AddBarGrid;
using ruled_fixture::FilledRect;
using ruled_fixture::StrokedLine;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

TEST(IsRuleCoveredByFill, TellsRulesFromBarsInsideAPanelOfTheirColour) {
  struct Case {
    std::string name;
    std::vector<Shape> others;  // drawn after the rule, in this order
    Rgb bar;
    std::uint64_t budget;
    bool covered;
    std::uint64_t left;  // of the budget: one per shape looked at, the rule's own included
  };
  const Shape panel = FilledRect(0, 0, 300, 100, kWhite);
  const Shape far_panel = FilledRect(0, 400, 300, 500, kWhite);
  const std::vector<Case> cases = {
      {"white bar on a white panel", {panel}, kWhite, 100, true, 98},
      {"black bar on a white panel", {panel}, kBlack, 100, false, 98},
      {"white bar on a panel 4 high", {FilledRect(0, 48, 300, 52, kWhite)}, kWhite, 100, false, 98},
      {"panel 0.05 short of the bar", {FilledRect(10.05, 0, 290, 100, kWhite)}, kWhite, 100, true, 98},
      {"panel 0.2 short of the bar", {FilledRect(10.2, 0, 290, 100, kWhite)}, kWhite, 100, false, 98},
      {"budget spent", {panel}, kWhite, 0, false, 0},
      {"budget reaching only the bar itself", {panel}, kWhite, 1, false, 0},
      // The walk stops at the first covering fill, the far ones before it
      // counted; it pays for every shape when none covers the rule.
      {"panel after two far fills", {far_panel, far_panel, panel}, kWhite, 100, true, 96},
      {"only far fills", {far_panel, far_panel, far_panel}, kWhite, 100, false, 96},
      {"budget ending before the panel", {far_panel, far_panel, panel}, kWhite, 3, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.shapes.push_back(FilledRect(10, 50, 290, 51, c.bar));  // the rule: 280 x 1
    page.shapes.insert(page.shapes.end(), c.others.begin(), c.others.end());
    std::uint64_t budget = c.budget;
    EXPECT_EQ(IsRuleCoveredByFill(page, 0, budget), c.covered);
    EXPECT_EQ(budget, c.left);
    // Looking only at the fills an index names near the rule answers alike
    // and charges the budget alike.
    std::vector<std::optional<Box>> fills;
    for (const Shape& shape : page.shapes) fills.push_back(PlainFillRect(shape));
    const BoxIndex index(fills);
    budget = c.budget;
    EXPECT_EQ(IsRuleCoveredByFill(page, 0, budget, fills, &index), c.covered);
    EXPECT_EQ(budget, c.left);
  }
  Page page;
  page.shapes.push_back(FilledRect(0, 0, 300, 100, kWhite));
  std::uint64_t budget = 100;
  EXPECT_FALSE(IsRuleCoveredByFill(page, 0, budget));  // the panel is no rule
  EXPECT_EQ(budget, 100u);
}

std::vector<RuleSegment> Segments(const Page& page) {
  std::vector<RuleSegment> segments;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    if (auto found = RuleSegmentsFromShape(page.shapes[i], i)) segments.insert(segments.end(), found->begin(), found->end());
  }
  return segments;
}

TEST(SnapRuleSegmentEnds, MovesEndsOntoTheCrossingRule) {
  struct Case {
    std::string name;
    Page page;
    double start;  // of the horizontal segment after snapping
    double end;
  };
  std::vector<Case> cases;
  {
    // A 1-point solid line stopping 0.3 short of a 1-point vertical line at x 100.
    Case c{"solid line 0.3 short", {}, 10, 100};
    c.page.shapes = {StrokedLine(10, 50, 99.7, 50), StrokedLine(100, 0, 100, 100)};
    cases.push_back(c);
  }
  {
    Case c{"solid line 0.7 short", {}, 10, 99.3};
    c.page.shapes = {StrokedLine(10, 50, 99.3, 50), StrokedLine(100, 0, 100, 100)};
    cases.push_back(c);
  }
  {
    Case c{"solid line running 0.5 past", {}, 10, 100};
    c.page.shapes = {StrokedLine(10, 50, 100.5, 50), StrokedLine(100, 0, 100, 100)};
    cases.push_back(c);
  }
  {
    Case c{"dashed line keeps its ends", {}, 10, 99.7};
    c.page.shapes = {StrokedLine(10, 50, 99.7, 50), StrokedLine(100, 0, 100, 100)};
    c.page.shapes[0].dash = {2, 2};
    cases.push_back(c);
  }
  {
    // The nearer of two crossing lines wins for each end.
    Case c{"nearest crossing", {}, 10.2, 100};
    c.page.shapes = {StrokedLine(10, 50, 99.8, 50), StrokedLine(100.4, 0, 100.4, 100), StrokedLine(100, 0, 100, 100),
                     StrokedLine(10.2, 0, 10.2, 100)};
    cases.push_back(c);
  }
  {
    // Filled 1-point rules: the end lies 1.05 from the vertical's centre,
    // beyond the crossing tolerance of 0.5 + 0.5.
    Case c{"filled rule 1.05 short", {}, 10, 98.95};
    c.page.shapes = {FilledRect(10, 49.5, 98.95, 50.5), FilledRect(99.5, 0, 100.5, 100)};
    cases.push_back(c);
  }
  {
    Case c{"filled rule 1.05 short with a corner square", {}, 10, 100};
    c.page.shapes = {FilledRect(10, 49.5, 98.95, 50.5), FilledRect(99.5, 0, 100.5, 100),
                     FilledRect(99.0, 49.45, 100.1, 50.55)};
    cases.push_back(c);
  }
  {
    Case c{"corner square in another colour", {}, 10, 98.95};
    c.page.shapes = {FilledRect(10, 49.5, 98.95, 50.5), FilledRect(99.5, 0, 100.5, 100),
                     FilledRect(99.0, 49.45, 100.1, 50.55, kWhite)};
    cases.push_back(c);
  }
  {
    // The search goes past shapes that are no plain fill and past fills of
    // another colour to the square that fits.
    Case c{"corner square after a stroked line and a square in another colour", {}, 10, 100};
    c.page.shapes = {FilledRect(10, 49.5, 98.95, 50.5), FilledRect(99.5, 0, 100.5, 100),
                     StrokedLine(300, 300, 400, 300), FilledRect(99.0, 49.45, 100.1, 50.55, kWhite),
                     FilledRect(99.0, 49.45, 100.1, 50.55)};
    cases.push_back(c);
  }
  {
    Case c{"corner square larger than 1.1", {}, 10, 98.95};
    c.page.shapes = {FilledRect(10, 49.5, 98.95, 50.5), FilledRect(99.5, 0, 100.5, 100),
                     FilledRect(98.9, 49.4, 100.2, 50.6)};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RuleSegment> segments = Segments(c.page);
    ASSERT_EQ(segments[0].orientation, 0u);
    SnapRuleSegmentEnds(c.page, segments);
    EXPECT_NEAR(segments[0].start, c.start, 1e-9);
    EXPECT_NEAR(segments[0].end, c.end, 1e-9);
  }
}

// The corner search looks only at the fills near the corner; it must still
// find the square wherever it lies among many fills of the page, for either
// orientation of the short rule, and refuse one just out of reach.
TEST(SnapRuleSegmentEnds, FindsCornerSquaresAmongManyFills) {
  // 1 x 1 black squares 20 apart over x 150..530, y 150..530: far from the
  // corners below, each in some bucket of the page's fill index.
  const auto add_far_fills = [](Page& page) {
    for (int i = 0; i < 20; ++i) {
      for (int j = 0; j < 20; ++j) {
        page.shapes.push_back(FilledRect(150 + 20 * i, 150 + 20 * j, 151 + 20 * i, 151 + 20 * j));
      }
    }
  };
  // Each page: the rule stopping short (shape 0, from 10 to 98.95), the
  // rule it stops short of, the far fills, then the square if any.
  const Shape horizontal = FilledRect(10, 49.5, 98.95, 50.5);
  const Shape vertical_crossing = FilledRect(99.5, 0, 100.5, 100);
  const Shape vertical = FilledRect(49.5, 10, 50.5, 98.95);
  const Shape horizontal_crossing = FilledRect(0, 99.5, 100, 100.5);
  struct Case {
    std::string name;
    Shape rule;
    Shape crossing;
    std::optional<Shape> square;
    double end;  // of the rule after snapping; its start stays at 10
  };
  const std::vector<Case> cases = {
      // As "filled rule 1.05 short with a corner square", the square last
      // of 403 shapes.
      {"horizontal rule, square after the far fills", horizontal, vertical_crossing,
       FilledRect(99.0, 49.45, 100.1, 50.55), 100},
      {"horizontal rule, far fills only", horizontal, vertical_crossing, std::nullopt, 98.95},
      // The square's top at 50.15 leaves the rule's centre line 50 more than
      // 0.1 outside it.
      {"horizontal rule, square 0.15 below the rule's line", horizontal, vertical_crossing,
       FilledRect(99.0, 50.15, 100.1, 51.25), 98.95},
      // The same corner turned: the vertical rule stops 1.05 above the
      // centre of a horizontal rule at y 100.
      {"vertical rule, square after the far fills", vertical, horizontal_crossing,
       FilledRect(49.45, 99.0, 50.55, 100.1), 100},
      {"vertical rule, far fills only", vertical, horizontal_crossing, std::nullopt, 98.95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.shapes = {c.rule, c.crossing};
    add_far_fills(page);
    if (c.square) page.shapes.push_back(*c.square);
    std::vector<RuleSegment> segments = Segments(page);
    ASSERT_FALSE(segments.empty());
    ASSERT_EQ(segments[0].shape_index, 0u);
    SnapRuleSegmentEnds(page, segments);
    EXPECT_NEAR(segments[0].start, 10, 1e-9);
    EXPECT_NEAR(segments[0].end, c.end, 1e-9);
  }
}

// Cell borders that stop one thickness short of the crossing, with the
// corner filled by squares of their colour, as some word processors write
// them: the 1-point horizontal bar starts at 102.5, and the vertical bar's
// centre is at 100 (its right side at 100.5).
TEST(ExtendRulesThroughSquares, RunsABarOnThroughTheSquaresOfItsCorner) {
  struct Case {
    std::string name;
    std::vector<Shape> squares;  // drawn after the two bars
    double start;                // of the horizontal segment after the extension
    std::size_t taken;           // squares the horizontal took
    double snapped;              // its start once the ends snap
  };
  const Shape near = FilledRect(101.5, 49.5, 102.5, 50.5);
  const Shape far = FilledRect(100.5, 49.5, 101.5, 50.5);
  const std::vector<Case> cases = {
      // 2.5 from the crossing is out of the snap's reach (0.5 + 0.5) and of
      // a single corner square's (1 + 0.1).
      {"no squares", {}, 102.5, 0, 102.5},
      {"one square", {near}, 101.5, 1, 101.5},
      // 100.5 lies 0.5 from the crossing: the end snaps onto it.
      {"two squares in a row", {near, far}, 100.5, 2, 100},
      {"two squares drawn far one first", {far, near}, 100.5, 2, 100},
      {"the far square painted twice", {near, far, far}, 100.5, 3, 100},
      {"a square in another colour", {FilledRect(101.5, 49.5, 102.5, 50.5, kWhite), far}, 102.5, 0, 102.5},
      {"a square taller than the bar", {FilledRect(101.5, 49.3, 102.5, 50.7), far}, 102.5, 0, 102.5},
      {"a square longer than the bar is thick", {FilledRect(101.0, 49.5, 102.5, 50.5), far}, 102.5, 0, 102.5},
      {"a square 0.3 off the end", {FilledRect(101.2, 49.5, 102.2, 50.5), far}, 102.5, 0, 102.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.shapes = {FilledRect(102.5, 49.5, 300, 50.5), FilledRect(99.5, 0, 100.5, 100)};
    page.shapes.insert(page.shapes.end(), c.squares.begin(), c.squares.end());
    std::vector<RuleSegment> segments = Segments(page);
    ASSERT_EQ(segments.size(), 2u);
    ASSERT_EQ(segments[0].orientation, 0u);
    const std::vector<std::vector<std::uint64_t>> taken = ExtendRulesThroughSquares(page, segments);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_NEAR(segments[0].start, c.start, 1e-9);
    EXPECT_NEAR(segments[0].end, 300, 1e-9);
    EXPECT_EQ(taken[0].size(), c.taken);
    for (std::uint64_t shape : taken[0]) EXPECT_GE(shape, 2u);
    // The vertical's ends meet no square.
    EXPECT_TRUE(taken[1].empty());
    EXPECT_NEAR(segments[1].start, 0, 1e-9);
    SnapRuleSegmentEnds(page, segments);
    EXPECT_NEAR(segments[0].start, c.snapped, 1e-9);
  }
  // A run of squares is a corner only over four of them: the rest is a
  // dotted line that the bar does not take.
  Page page;
  page.shapes = {FilledRect(102.5, 49.5, 300, 50.5)};
  for (int k = 0; k < 6; ++k) page.shapes.push_back(FilledRect(101.5 - k, 49.5, 102.5 - k, 50.5));
  std::vector<RuleSegment> segments = Segments(page);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(ExtendRulesThroughSquares(page, segments)[0].size(), 4u);
  EXPECT_NEAR(segments[0].start, 98.5, 1e-9);
}

// A 3-point black bar on y 50 (48.5..51.5) stops at x 297 and a 3 x 3
// black square runs it on to 300, past a thin red column rule on x 298
// (297.75..298.25) that the square covers: the bar's end is that crossing,
// 2 from where the square ends (out of reach of the plain snap, 0.25 +
// 0.5, and of a corner patch, which takes a fill of both rules' colour).
TEST(SnapRuleSegmentEnds, StopsABarCarriedThroughASquareAtTheCrossingItCovers) {
  constexpr Rgb kRed{255, 0, 0};
  struct Case {
    std::string name;
    std::vector<Shape> shapes;  // after the bar
    double end;                 // the bar's end once carried on and snapped
    double drawn_to = 297;      // where the bar itself ends
  };
  const Shape square = FilledRect(297, 48.5, 300, 51.5);
  const std::vector<Case> cases = {
      {"a crossing rule through the band", {square, FilledRect(297.75, 0, 298.25, 100, kRed)}, 298},
      // The column rule is cut at the band's side, as the writer draws it.
      {"a crossing rule stopping at the band's side", {square, FilledRect(297.75, 0, 298.25, 48.5, kRed)}, 298},
      {"no crossing under the square", {square, FilledRect(303.75, 0, 304.25, 100, kRed)}, 300},
      {"a crossing rule ending 1 short of the band", {square, FilledRect(297.75, 0, 298.25, 47.5, kRed)}, 300},
      // Without the square the bar ends where it is drawn: a bar running
      // 2 past a crossing is not shortened.
      {"the bar itself running on to 300", {FilledRect(297.75, 0, 298.25, 100, kRed)}, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.shapes = {FilledRect(100, 48.5, c.drawn_to, 51.5)};
    page.shapes.insert(page.shapes.end(), c.shapes.begin(), c.shapes.end());
    std::vector<RuleSegment> segments = Segments(page);
    ASSERT_FALSE(segments.empty());
    ASSERT_EQ(segments[0].orientation, 0u);
    ExtendRulesThroughSquares(page, segments);
    SnapRuleSegmentEnds(page, segments);
    EXPECT_NEAR(segments[0].start, 100, 1e-9);
    EXPECT_NEAR(segments[0].end, c.end, 1e-9);
  }
}

// A double rule of half-point bars on y 100 and 101 stops at a column rule
// (x 199.75..200.25, reaching down from the lower line) and goes on from
// 201.25: each line is carried over the crossing by a joint piece from
// 199.75 to 201.25, 1.5 long, under the double rule's width (2 and two
// thicknesses, 3). The bar of the top line before the crossing runs on
// through its joint; a longer piece, or one that is not such a joint (no
// second line beside it, no rule under it, no line beyond it), is left.
TEST(ExtendRulesThroughSquares, CarriesALineOfADoubleRuleOverACrossingRule) {
  struct Case {
    std::string name;
    bool partner;   // the second line, on y 101
    bool crossing;  // the column rule at 200
    bool beyond;    // the top line's bar after the crossing
    double joint_end;
    double end;  // of the top line's first bar after the extension
  };
  const std::vector<Case> cases = {
      {"a joint of a double rule", true, true, true, 201.25, 201.25},
      {"a single line", false, true, true, 201.25, 199.75},
      {"no rule under the joint", true, false, true, 201.25, 199.75},
      {"nothing beyond the joint", true, true, false, 201.25, 199.75},
      {"a piece 3.25 long", true, true, true, 203.0, 199.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.shapes.push_back(FilledRect(100, 99.75, 199.75, 100.25));
    page.shapes.push_back(FilledRect(199.75, 99.75, c.joint_end, 100.25));
    if (c.beyond) page.shapes.push_back(FilledRect(c.joint_end, 99.75, 300, 100.25));
    if (c.partner) {
      page.shapes.push_back(FilledRect(100, 100.75, 199.75, 101.25));
      page.shapes.push_back(FilledRect(199.75, 100.75, c.joint_end, 101.25));
      page.shapes.push_back(FilledRect(c.joint_end, 100.75, 300, 101.25));
    }
    if (c.crossing) page.shapes.push_back(FilledRect(199.75, 101.25, 200.25, 150));
    std::vector<RuleSegment> segments = Segments(page);
    ASSERT_EQ(segments[0].shape_index, 0u);
    const std::vector<std::vector<std::uint64_t>> taken = ExtendRulesThroughSquares(page, segments);
    EXPECT_NEAR(segments[0].end, c.end, 1e-9);
    EXPECT_EQ(taken[0], c.end == 199.75 ? std::vector<std::uint64_t>{} : std::vector<std::uint64_t>{1});
  }
}

TEST(AdoptJointPatches, TakesSquaresOnCrossingsOfTheirColour) {
  struct Case {
    std::string name;
    Shape square;
    bool adopted;
  };
  const std::vector<Case> cases = {
      {"2 x 2 black square on a crossing of 2-point rules", FilledRect(109, 9, 111, 11), true},
      {"5 x 5 black square", FilledRect(107.5, 7.5, 112.5, 12.5), false},
      {"white square", FilledRect(109, 9, 111, 11, kWhite), false},
      {"square on a rule between crossings", FilledRect(59, 9, 61, 11), false},
      {"square off the grid lines", FilledRect(59, 29, 61, 31), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    AddBarGrid(page, {10, 110, 210}, {10, 60}, 2.0, order);
    const std::vector<RuleSegment> segments = Segments(page);
    std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(page, segments);
    ASSERT_EQ(grids.size(), 1u);
    const std::size_t square = page.shapes.size();
    page.shapes.push_back(c.square);
    AdoptJointPatches(page, segments, grids[0]);
    EXPECT_EQ(grids[0].shapes.contains(square), c.adopted);
    EXPECT_EQ(grids[0].shapes.size(), c.adopted ? 6u : 5u);
  }
}

// A grid of 0.12-point black bars over {10, 110, 210} x {10, 60} whose
// column rule on x 110 is drawn in the case's own way; the patch lies on
// that rule's crossing with the top rule (y 9.94..10.06). A patch of either
// crossing rule's colour, no larger than the thicker of them, is the
// crossing's; so is a piece within the column rule's width that carries it
// on over the top rule (the column rule stopped at 10.42, the piece from
// 9.94 to 10.42), which no rule there is thick enough to hold, when it ends
// on the top rule's line (within 0.5).
TEST(AdoptJointPatches, TakesPatchesWhereRulesOfTwoColoursOrPiecesOfOneLineCross) {
  constexpr Rgb kRed{255, 0, 0};
  constexpr Rgb kGreen{0, 160, 80};
  struct Case {
    std::string name;
    Shape column;
    Shape patch;
    bool adopted;
  };
  const Shape red_column = FilledRect(109.75, 10, 110.25, 60, kRed);
  const Shape stopped_column = FilledRect(109.94, 10.42, 110.06, 60);
  const std::vector<Case> cases = {
      {"a red patch where a red column rule meets the black top", red_column,
       FilledRect(109.75, 9.75, 110.25, 10.25, kRed), true},
      {"a green patch there", red_column, FilledRect(109.75, 9.75, 110.25, 10.25, kGreen), false},
      {"a red patch larger than the red rule is thick", red_column, FilledRect(109.5, 9.5, 110.5, 10.5, kRed), false},
      {"a piece carrying the column rule over the top", stopped_column, FilledRect(109.94, 9.94, 110.06, 10.42), true},
      {"the piece beside the column rule", stopped_column, FilledRect(110.2, 9.94, 110.32, 10.42), false},
      {"the piece stopping short of the top rule", stopped_column, FilledRect(109.94, 10.2, 110.06, 10.42), false},
      // Ending 1.5 above the top rule, 1.5 from the crossing line: the piece
      // runs on into what lies above the grid.
      {"the piece running on past the top rule", stopped_column, FilledRect(109.94, 8.5, 110.06, 10.42), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (double y : {10.0, 60.0}) page.shapes.push_back(FilledRect(10, y - 0.06, 210, y + 0.06));
    for (double x : {10.0, 210.0}) page.shapes.push_back(FilledRect(x - 0.06, 10, x + 0.06, 60));
    page.shapes.push_back(c.column);
    const std::vector<RuleSegment> segments = Segments(page);
    std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(page, segments);
    ASSERT_EQ(grids.size(), 1u);
    ASSERT_EQ(grids[0].column_edges.size(), 3u);
    const std::size_t patch = page.shapes.size();
    page.shapes.push_back(c.patch);
    AdoptJointPatches(page, segments, grids[0]);
    EXPECT_EQ(grids[0].shapes.contains(patch), c.adopted);
  }
}

// A grid of half-point bars over {10, 110, 210} x {10, 60}, its top drawn
// double or not: with a second line on y 11 the top edge lies between the
// lines, at 10.5. A piece of the rules' colour within 1 of a crossing (half
// the double rule's gap) and against a bar of the grid closes a corner of
// the double rule; beside single rules the same piece is no joint.
TEST(AdoptJointPatches, TakesThePiecesThatCloseADoubleRulesCorner) {
  struct Case {
    std::string name;
    bool double_top;
    Shape piece;
    bool adopted;
  };
  const std::vector<Case> cases = {
      {"the outer line's end over the corner", true, FilledRect(9.75, 9.75, 11.25, 10.25), true},
      {"the inner line's corner square", true, FilledRect(10.3, 10.75, 10.8, 11.25), true},
      {"a piece off the grid's bars", true, FilledRect(11.5, 12, 12, 12.5), false},
      {"the same piece beside single rules", false, FilledRect(10.3, 10.3, 11.3, 10.8), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    AddBarGrid(page, {10, 110, 210}, {10, 60}, 0.5, order);
    if (c.double_top) page.shapes.push_back(FilledRect(10, 10.75, 210, 11.25));
    std::vector<RuleSegment> segments = Segments(page);
    MergeDoubleRules(segments, RuleSegmentThicknesses(page, segments));
    std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(page, segments);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_DOUBLE_EQ(grids[0].row_edges.front(), c.double_top ? 10.5 : 10);
    const std::size_t piece = page.shapes.size();
    page.shapes.push_back(c.piece);
    AdoptJointPatches(page, segments, grids[0]);
    EXPECT_EQ(grids[0].shapes.contains(piece), c.adopted);
  }
}

TEST(MergeDoubleRules, JoinsBarsOfOneBorderDrawnWithDifferentWidths) {
  struct Case {
    std::string name;
    std::vector<RuleSegment> segments;
    std::vector<double> thickness;
    std::vector<double> positions;  // after the merge, in segment order
  };
  const auto horizontal = [](double y, double from, double to) { return RuleSegment{0, y, from, to, 0}; };
  // A 3-point bar over 99..102 continues a half-point one over 101.5..102:
  // both move to where both paint, 101.75.
  const std::vector<Case> cases = {
      {"end to end, sharing a side", {horizontal(101.75, 0, 100), horizontal(100.5, 100, 200)}, {0.5, 3}, {101.75, 101.75}},
      {"a gap of 0.4 between the ends", {horizontal(101.75, 0, 100), horizontal(100.5, 100.4, 200)}, {0.5, 3},
       {101.75, 101.75}},
      // Bands 0.5 + 3 wide, centres 1.75 apart: they do not overlap.
      {"bars that do not overlap across", {horizontal(102, 0, 100), horizontal(100.25, 100, 200)}, {0.5, 3},
       {102, 100.25}},
      {"ends a point apart", {horizontal(101.75, 0, 100), horizontal(100.5, 101, 200)}, {0.5, 3}, {101.75, 100.5}},
      // Side by side over their length they were a double rule already: the mean.
      {"side by side", {horizontal(100, 0, 200), horizontal(101.5, 0, 200)}, {0.5, 0.5}, {100.75, 100.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RuleSegment> segments = c.segments;
    MergeDoubleRules(segments, c.thickness);
    ASSERT_EQ(segments.size(), c.positions.size());
    for (std::size_t i = 0; i < segments.size(); ++i) EXPECT_DOUBLE_EQ(segments[i].position, c.positions[i]) << i;
  }
}

TEST(MergeDoubleRules, MovesTheSecondLineOfADoubleRuleOntoTheFirst) {
  struct Case {
    std::string name;
    std::vector<RuleSegment> segments;
    std::vector<double> positions;  // after the merge, in segment order
  };
  const auto horizontal = [](double y, double from, double to) { return RuleSegment{0, y, from, to, 0}; };
  const auto vertical = [](double x, double from, double to) { return RuleSegment{1, x, from, to, 0}; };
  // The lines of a double rule move to the mean of their positions.
  const std::vector<Case> cases = {
      {"1.5 apart", {horizontal(100, 0, 200), horizontal(101.5, 0, 200)}, {100.75, 100.75}},
      {"1.9 apart, listed lower first", {horizontal(101.9, 0, 200), horizontal(100, 0, 200)}, {100.95, 100.95}},
      {"2 apart: two rules", {horizontal(100, 0, 200), horizontal(102, 0, 200)}, {100, 102}},
      {"0.4 apart: one line already", {horizontal(100, 0, 200), horizontal(100.4, 0, 200)}, {100, 100.4}},
      // 180 of the shorter 190 lie side by side (0.947), then 160 of 180 (0.889).
      {"side by side over 0.947", {horizontal(100, 0, 190), horizontal(101, 10, 200)}, {100.5, 100.5}},
      {"side by side over 0.889", {horizontal(100, 0, 180), horizontal(101, 20, 200)}, {100, 101}},
      {"a short rule beside a long one", {horizontal(100, 0, 400), horizontal(101, 50, 60)}, {100.5, 100.5}},
      // The pieces of the outer line between crossings move with it:
      // (100 + 100 + 101.5) / 3.
      {"pieces of a line beside one long line",
       {horizontal(100, 0, 100), horizontal(100, 100, 200), horizontal(101.5, 0, 200)}, {100.5, 100.5, 100.5}},
      {"three lines over 3 points: left alone",
       {horizontal(100, 0, 200), horizontal(101.5, 0, 200), horizontal(103, 0, 200)}, {100, 101.5, 103}},
      {"verticals too", {vertical(50, 0, 90), vertical(51.5, 1.5, 88.5)}, {50.75, 50.75}},
      {"a horizontal and a vertical stay", {horizontal(100, 0, 200), vertical(101, 0, 200)}, {100, 101}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RuleSegment> segments = c.segments;
    MergeDoubleRules(segments);
    ASSERT_EQ(segments.size(), c.positions.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_DOUBLE_EQ(segments[i].position, c.positions[i]) << i;
      EXPECT_EQ(segments[i].start, c.segments[i].start) << i;
      EXPECT_EQ(segments[i].end, c.segments[i].end) << i;
    }
  }
}

}  // namespace
}  // namespace nxpdf::layout
