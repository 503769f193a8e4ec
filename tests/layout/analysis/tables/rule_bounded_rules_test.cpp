// Rules taken from shapes for tables drawn with horizontal rules: which
// shapes are rules, how pieces of one rule join, the border a rule lends a
// cell, and where joined pieces met. Expected values are worked out by hand
// from the shapes' coordinates.
#include "layout/analysis/tables/bounding_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "rule_bounded_fixture.h"

namespace nxpdf::layout {
namespace {

using testing::FilledBar;
using testing::StrokedLine;

// `position` is the coordinate across the rule (y when horizontal, x when vertical); `start` and
// `end` run along it. A bar 1 wide and 4 high at (10, 100) gives position 10.5, from 100 to 104.
struct ExpectedRule {
  bool horizontal;
  double position, start, end;
};

TEST(ExtractBoundingRule, WhichShapesAreRules) {
  struct Case {
    const char* what;
    std::function<Shape()> shape;
    std::optional<ExpectedRule> rule;
  };
  // Builds the line first and edits it afterwards, so the box fields keep the values of the plain
  // line. In "move, line, line" the path gains a point at x 30 while the box still spans 10 to 22.
  const auto stroked = [](double x0, double y0, double x1, double y1, const std::function<void(Shape&)>& edit) {
    // Captures by value because the shape is built only when the case runs, after the parameters
    // of this call are gone.
    return [=] {
      Shape shape = StrokedLine(x0, y0, x1, y1);
      edit(shape);
      return shape;
    };
  };
  const auto as_is = [](Shape&) {};
  const std::vector<Case> cases = {
      {"filled bar 11.9 x 1: too short for a horizontal rule", [] { return FilledBar(10, 100, 11.9, 1); },
       std::nullopt},
      {"filled bar 12 x 1", [] { return FilledBar(10, 100, 12, 1); }, ExpectedRule{true, 100.5, 10, 22}},
      {"filled bar 1 x 4: a vertical rule", [] { return FilledBar(10, 100, 1, 4); },
       ExpectedRule{false, 10.5, 100, 104}},
      {"stroked line slightly off level", stroked(10, 100, 22, 100.4, as_is), ExpectedRule{true, 100.2, 10, 22}},
      {"stroked line drawn right to left", stroked(22, 100, 10, 100, as_is), ExpectedRule{true, 100, 10, 22}},
      {"stroked line 4.5 wide", stroked(10, 100, 22, 100.4, [](Shape& s) { s.stroke_width = 4.5; }), std::nullopt},
      {"stroked line 4 wide", stroked(10, 100, 22, 100, [](Shape& s) { s.stroke_width = 4; }),
       ExpectedRule{true, 100, 10, 22}},
      {"stroked line of width 0", stroked(10, 100, 22, 100, [](Shape& s) { s.stroke_width = 0; }), std::nullopt},
      {"stroked line at alpha 0.99", stroked(10, 100, 22, 100.4, [](Shape& s) { s.stroke_alpha = 0.99; }),
       std::nullopt},
      {"stroked line in a non-normal blend mode", stroked(10, 100, 22, 100, [](Shape& s) { s.blend_mode = 1; }),
       std::nullopt},
      {"stroked line withdrawn from analysis",
       stroked(10, 100, 22, 100, [](Shape& s) { s.analysis_excluded = true; }), std::nullopt},
      {"filled and stroked line", stroked(10, 100, 22, 100, [](Shape& s) { s.fills = true; }),
       ExpectedRule{true, 100, 10, 22}},
      {"move, line, line", stroked(10, 100, 22, 100, [](Shape& s) { s.path.push_back({kLineTo, 30, 100}); }),
       std::nullopt},
      {"move, line, close", stroked(10, 100, 22, 100, [](Shape& s) { s.path.push_back({kClosePath}); }),
       ExpectedRule{true, 100, 10, 22}},
      {"line not stroked", stroked(10, 100, 22, 100, [](Shape& s) { s.strokes = false; }), std::nullopt},
      {"stroked horizontal line 11.9 long", stroked(10, 100, 21.9, 100, as_is), std::nullopt},
      {"stroked vertical line 2 long", stroked(50, 10, 50.5, 12, as_is), ExpectedRule{false, 50.25, 10, 12}},
      {"stroked vertical line 1.9 long", stroked(50, 10, 50, 11.9, as_is), std::nullopt},
      {"stroked diagonal", stroked(10, 100, 22, 101, as_is), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The extraction sees a lone shape and no page, so its index must come from the caller. The
    // arbitrary 7 shows below that it is passed through to both `first_shape` and `shapes`.
    const std::optional<BoundingRule> rule = ExtractBoundingRule(c.shape(), 7);
    ASSERT_EQ(rule.has_value(), c.rule.has_value());
    // Both sides are empty here, as the assertion above has matched them; past this line both hold
    // a value.
    if (!rule) continue;
    EXPECT_EQ(rule->is_horizontal, c.rule->horizontal);
    EXPECT_NEAR(rule->position, c.rule->position, 1e-9);
    EXPECT_NEAR(rule->start, c.rule->start, 1e-9);
    EXPECT_NEAR(rule->end, c.rule->end, 1e-9);
    EXPECT_EQ(rule->first_shape, 7u);
    EXPECT_EQ(rule->shapes, (std::set<std::uint64_t>{7}));
  }
}

// The two shapes carry different colours and widths, so a border that mixes up the fill and stroke
// sources fails. The bar's thickness, 1.2, becomes the width, and the line lends its stroke width
// and dash.
TEST(BoundingRuleBorder, FromTheBarOrFromTheStroke) {
  Page page;
  Shape bar = FilledBar(0, 99.4, 200, 1.2);
  bar.fill_rgb = {10, 20, 30};
  // Differs from the fill on purpose: a border taken from the stroke colour would show up as 200,
  // 200, 200.
  bar.stroke_rgb = {200, 200, 200};
  Shape line = StrokedLine(0, 150, 200, 150);
  line.stroke_rgb = {40, 50, 60};
  line.stroke_width = 0.8;
  line.dash = {3, 1};
  page.shapes = {bar, line};

  // The index given must be the shape's place in `page.shapes`, since it is what ties the rule to
  // the page passed beside it. Both shapes are 200 long and thin enough to be rules, which the
  // dereference relies on.
  const CellBorder from_bar = BoundingRuleBorder(page, *ExtractBoundingRule(page.shapes[0], 0));
  EXPECT_EQ(from_bar.present, 1);
  EXPECT_EQ(from_bar.rgb, (Rgb{10, 20, 30}));
  EXPECT_NEAR(from_bar.width, 1.2, 1e-9);
  EXPECT_TRUE(from_bar.dash.empty());

  const CellBorder from_line = BoundingRuleBorder(page, *ExtractBoundingRule(page.shapes[1], 1));
  EXPECT_EQ(from_line.present, 1);
  EXPECT_EQ(from_line.rgb, (Rgb{40, 50, 60}));
  EXPECT_DOUBLE_EQ(from_line.width, 0.8);
  EXPECT_EQ(from_line.dash, (std::vector<double>{3, 1}));
}

// Pieces join across a gap of 0.5 along the rule but not 1, and at 0.7 across it but not 0.8.
// Results are compared by index, so each case lists its rules in the order they are returned.
TEST(FindBoundingRules, JoinsPiecesOfOneRuleAndFindsTheirJoints) {
  struct Piece {
    double y, start, end;
    Rgb colour;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;  // filled bars 1 point thick centred on y
    std::vector<ExpectedRule> rules;
    // One set per expected rule, holding indices into `pieces`; they equal shape indices because
    // each piece becomes one shape, in list order.
    std::vector<std::set<std::uint64_t>> shapes;
    // One list per expected rule, empty for a rule made of a single piece. A joint is a piece's
    // end lying inside the joined rule: 0 to 150 and 100 to 200 give both 100 and 150.
    std::vector<std::vector<double>> joints;
  };
  const Rgb black{0, 0, 0}, red{255, 0, 0};
  const std::vector<Case> cases = {
      {"touching pieces 0.5 apart; joints 100 and 100.5 count once",
       {{100, 0, 100, black}, {100, 100.5, 200, black}},
       {{true, 100, 0, 200}},
       {{0, 1}},
       {{100}}},
      {"pieces listed right to left are sorted by start first",
       {{100, 100.5, 200, black}, {100, 0, 100, black}},
       {{true, 100, 0, 200}},
       {{0, 1}},
       {{100}}},
      {"pieces in different colours stay apart",
       {{100, 0, 100, black}, {100, 100.5, 200, red}},
       {{true, 100, 0, 100}, {true, 100, 100.5, 200}},
       {{0}, {1}},
       {{}, {}}},
      {"overlapping pieces: the larger end wins",
       {{100, 0, 150, black}, {100, 100, 200, black}},
       {{true, 100, 0, 200}},
       {{0, 1}},
       {{100, 150}}},
      {"a piece ending within 0.75 of the rule's end is no joint",
       {{100, 0, 200, black}, {100, 50, 199.5, black}},
       {{true, 100, 0, 200}},
       {{0, 1}},
       {{50}}},
      {"a gap of one point parts two rules",
       {{100, 0, 100, black}, {100, 101, 200, black}},
       {{true, 100, 0, 100}, {true, 100, 101, 200}},
       {{0}, {1}},
       {{}, {}}},
      {"0.7 apart across the rule still join; the first keeps its position",
       {{100, 0, 100, black}, {100.7, 100, 200, black}},
       {{true, 100, 0, 200}},
       {{0, 1}},
       {{100}}},
      {"0.8 apart across the rule stay apart",
       {{100, 0, 100, black}, {100.8, 100, 200, black}},
       {{true, 100, 0, 100}, {true, 100.8, 100, 200}},
       {{0}, {1}},
       {{}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    for (const Piece& piece : c.pieces) {
      // The bar spans y − 0.5 to y + 0.5, so the rule's position comes back as y itself.
      Shape bar = testing::HorizontalBar(piece.y, piece.start, piece.end);
      bar.fill_rgb = piece.colour;
      page.shapes.push_back(bar);
    }
    const std::vector<BoundingRule> rules = FindBoundingRules(page);
    // Must stop the test on a mismatch, because the loop below indexes the expected lists by the
    // rules found.
    ASSERT_EQ(rules.size(), c.rules.size());
    for (std::size_t r = 0; r < rules.size(); ++r) {
      EXPECT_NEAR(rules[r].position, c.rules[r].position, 1e-9);
      EXPECT_NEAR(rules[r].start, c.rules[r].start, 1e-9);
      EXPECT_NEAR(rules[r].end, c.rules[r].end, 1e-9);
      EXPECT_EQ(rules[r].shapes, c.shapes[r]);
      // Joints are compared exactly, unlike the positions above, so a new case needs coordinates
      // that survive the bar's start + (end − start) without rounding.
      EXPECT_EQ(FindRuleJoints(page, rules[r]), c.joints[r]);
    }
  }
}

// Both lines start at (100, 100) and give the same numbers, position 100 from 100 to 200, so
// nothing but the direction can keep them apart.
TEST(FindBoundingRules, VerticalAndHorizontalRulesNeverJoin) {
  Page page;
  page.shapes = {StrokedLine(100, 100, 100, 200), StrokedLine(100, 100, 200, 100)};
  const std::vector<BoundingRule> rules = FindBoundingRules(page);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_NE(rules[0].is_horizontal, rules[1].is_horizontal);
}

TEST(FindCommonRuleJoints, KeepsTopJointsTheOtherTwoRulesShare) {
  // Top rule pieces meet at 200 and 300, the second rule's at 200.5 and 300,
  // the bottom rule's only at 199.4: only 200 is common (300 has no bottom
  // joint; 199.4 is within 0.75 of 200).
  Page page;
  // Draws one rule from 0 to 400 as touching bars: cuts 200 and 300 give 0 to 200, 200 to 300 and
  // 300 to 400. Cuts must be ascending and inside that range; with none, a single bar remains.
  const auto add_rule = [&page](double y, const std::vector<double>& cuts) {
    std::vector<double> ends{0};
    ends.insert(ends.end(), cuts.begin(), cuts.end());
    ends.push_back(400);
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
      page.shapes.push_back(testing::HorizontalBar(y, ends[i], ends[i + 1]));
    }
  };
  add_rule(100, {200, 300});
  add_rule(120, {200.5, 300});
  add_rule(200, {199.4});
  const std::vector<BoundingRule> rules = FindBoundingRules(page);
  // The eight bars, three, three and two, must have joined into one rule per height before joints
  // can be compared.
  ASSERT_EQ(rules.size(), 3u);
  // Looks rules up by height, so the test does not depend on their order. A tolerance of 1 is
  // unambiguous with rules at least 20 apart.
  const auto at = [&rules](double y) -> const BoundingRule& {
    for (const BoundingRule& rule : rules) {
      if (std::fabs(rule.position - y) < 1) return rule;
    }
    return rules.front();
  };
  // The expected value is the top rule's own 200, neither 200.5 nor 199.4 nor an average, and the
  // comparison is exact.
  EXPECT_EQ(FindCommonRuleJoints(page, at(100), at(120), at(200)), (std::vector<double>{200}));
  // With the second rule standing in for the bottom rule, 300 is common too.
  EXPECT_EQ(FindCommonRuleJoints(page, at(100), at(120), at(120)), (std::vector<double>{200, 300}));
}

}  // namespace
}  // namespace nxpdf::layout
