// Rectangle paths, the even-odd frame strip and rule lines. Boxes are worked
// out by hand from the corner points written in each case.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "layout/analysis/tables/rule_lines.h"

namespace nxpdf::layout {
namespace {

PathElement Move(double x, double y) { return {kMoveTo, x, y}; }
PathElement Line(double x, double y) { return {kLineTo, x, y}; }
PathElement Close() { return {kClosePath}; }
// All three coordinate pairs get the same point, so the segment runs straight to (x, y). In the
// "curve" case below the points are still the corners of a 10 x 10 rectangle, so only the element
// kind can get the path rejected.
PathElement Curve(double x, double y) { return {kCurveTo, x, y, x, y, x, y}; }

// Clockwise from the top-left corner, four elements (closed implicitly).
std::vector<PathElement> Rect(double left, double top, double right, double bottom) {
  // Each call begins with its own Move, so appending one result to another gives a path with two
  // separate subpaths. The frame tests depend on that.
  return {Move(left, top), Line(right, top), Line(right, bottom), Line(left, bottom)};
}

Shape FilledShape(std::vector<PathElement> path) {
  Shape shape;
  shape.path = std::move(path);
  shape.fills = true;
  // Runs only once the path is in place. Tests that change paint flags on the returned shape keep
  // the box computed here.
  ComputeShapeBox(shape);
  return shape;
}

void ExpectBox(const std::optional<Box>& box, double left, double top, double right, double bottom) {
  // A failed ASSERT returns from this helper only. That keeps the dereferences below away from an
  // empty optional, while a caller's loop still goes on to its next case.
  ASSERT_TRUE(box);
  EXPECT_DOUBLE_EQ(box->left, left);
  EXPECT_DOUBLE_EQ(box->top, top);
  EXPECT_DOUBLE_EQ(box->right, right);
  EXPECT_DOUBLE_EQ(box->bottom, bottom);
}

TEST(RectanglePathBox, AcceptsTheWaysOfClosingOneRectangle) {
  // The fourth path has eight elements, four corners and four closes; the test below rejects the
  // same kind of path with nine.
  const std::vector<std::vector<PathElement>> paths{
      Rect(10, 20, 110, 70),
      {Move(10, 20), Line(110, 20), Line(110, 70), Line(10, 70), Close()},
      {Move(10, 20), Line(110, 20), Line(110, 70), Line(10, 70), Line(10.0005, 20), Close()},
      {Move(10, 20), Line(110, 20), Line(110, 70), Line(10, 70), Close(), Close(), Close(), Close()},
      // Counter-clockwise, starting at the bottom right, 0.0008 of noise.
      {Move(110, 70), Line(110.0008, 20), Line(10, 20), Line(10, 70)},
  };
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    // Only the last path starts at x = 110, and its second corner is at 110.0008. The expected
    // right edge is therefore the outermost corner, not the first one or an average.
    ExpectBox(RectanglePathBox(paths[i]), 10, 20, paths[i][0].x1 == 10 ? 110 : 110.0008, 70);
  }
}

TEST(RectanglePathBox, RejectsEverythingElse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Most cases break one condition of an otherwise good rectangle. A corner 0.002 off fails here
  // while 0.0008 passes above, so the tolerance lies between the two. NaN needs its own case
  // because every ordered comparison with it is false: a check that only rejects differences above
  // the tolerance would let it through.
  const std::vector<std::pair<const char*, std::vector<PathElement>>> cases{
      {"three elements", {Move(0, 0), Line(10, 0), Line(10, 10)}},
      {"curve", {Move(0, 0), Line(10, 0), Curve(10, 10), Line(0, 10)}},
      {"diagonal edge", {Move(0, 0), Line(10, 0), Line(12, 10), Line(0, 10)}},
      {"corner 0.002 off", {Move(0, 0), Line(10, 0.002), Line(10, 10), Line(0, 10)}},
      {"two horizontal edges", {Move(0, 0), Line(5, 0), Line(10, 0), Line(10, 10)}},
      {"zero-length edge", {Move(0, 0), Line(0, 0), Line(10, 0), Line(10, 10)}},
      {"fifth line elsewhere", {Move(0, 0), Line(10, 0), Line(10, 10), Line(0, 10), Line(0, 5)}},
      {"line after close", {Move(0, 0), Line(10, 0), Line(10, 10), Line(0, 10), Close(), Line(0, 0)}},
      {"not a move first", {Line(0, 0), Line(10, 0), Line(10, 10), Line(0, 10)}},
      {"nine elements",
       {Move(0, 0), Line(10, 0), Line(10, 10), Line(0, 10), Close(), Close(), Close(), Close(), Close()}},
      {"triangle", {Move(0, 0), Line(10, 0), Line(5, 10), Close()}},
      {"not finite", {Move(0, 0), Line(nan, 0), Line(nan, 10), Line(0, 10)}},
  };
  for (const auto& [name, path] : cases) EXPECT_FALSE(RectanglePathBox(path)) << name;
}

TEST(ShapePathBounds, OnlyForSingleRectangles) {
  ExpectBox(ShapePathBounds(FilledShape(Rect(1, 2, 3, 4))), 1, 2, 3, 4);
  // A circle from four curves.
  const Shape circle = FilledShape(
      {Move(10, 0), Curve(0, 10), Curve(-10, 0), Curve(0, -10), Curve(10, 0), Close()});
  // Curved and three-sided paths have an extent too, but the result must be empty rather than
  // their bounding box.
  EXPECT_FALSE(ShapePathBounds(circle));
  EXPECT_FALSE(ShapePathBounds(FilledShape({Move(0, 0), Line(10, 0), Line(5, 10), Close()})));
}

TEST(FilledRegionBox, EvenOddFrameWithOneThickSideLeavesTheStrip) {
  // Inner rectangles that share three sides with the outer one leave a single strip: 101.5 against
  // 100 on the left gives 100..101.5 over the full height. With two or four sides moved, the
  // remainder is an L or a ring, which no one box describes. Under the non-zero rule both
  // clockwise outlines add up to winding 2, so there is no hole, and the outer box is not expected
  // either.
  struct Case {
    const char* name;
    Box inner;
    bool even_odd;
    std::optional<Box> expected;
  };
  // Outer 100..200 × 50..80.
  const Case cases[] = {
      {"left side 1.5 inside", {101.5, 50, 200, 80}, true, Box{100, 50, 101.5, 80}},
      {"right side 2 inside", {100, 50, 198, 80}, true, Box{198, 50, 200, 80}},
      {"top side 3 inside", {100, 53, 200, 80}, true, Box{100, 50, 200, 53}},
      {"bottom side 1 inside", {100, 50, 200, 79}, true, Box{100, 79, 200, 80}},
      {"picture frame", {101, 51, 199, 79}, true, std::nullopt},
      {"two sides differ", {101, 51, 200, 80}, true, std::nullopt},
      {"non-zero fill", {101.5, 50, 200, 80}, false, std::nullopt},
  };
  for (const Case& test : cases) {
    // Even-odd filling doesn't depend on subpath order, so the function has to find out which
    // rectangle is the outer one by itself.
    for (const bool inner_first : {false, true}) {
      std::vector<PathElement> outer_path = Rect(100, 50, 200, 80);
      std::vector<PathElement> inner_path = Rect(test.inner.left, test.inner.top, test.inner.right, test.inner.bottom);
      std::vector<PathElement> path = inner_first ? inner_path : outer_path;
      const std::vector<PathElement>& then = inner_first ? outer_path : inner_path;
      path.insert(path.end(), then.begin(), then.end());
      Shape shape = FilledShape(path);
      shape.even_odd = test.even_odd;
      const std::optional<Box> box = FilledRegionBox(shape);
      SCOPED_TRACE(std::string(test.name) + (inner_first ? ", inner first" : ", outer first"));
      if (test.expected) {
        ExpectBox(box, test.expected->left, test.expected->top, test.expected->right, test.expected->bottom);
      } else {
        EXPECT_FALSE(box);
      }
    }
  }
}

TEST(FilledRegionBox, PlainRectangleWhateverThePaintAndStrokedFrameNot) {
  Shape stroked = FilledShape(Rect(0, 0, 10, 5));
  stroked.fills = false;
  stroked.strokes = true;
  // A single rectangle gives its box even when it is stroked and not filled; the paint matters
  // only for the two-rectangle frame below.
  ExpectBox(FilledRegionBox(stroked), 0, 0, 10, 5);

  std::vector<PathElement> frame = Rect(0, 0, 10, 10);
  const std::vector<PathElement> inner = Rect(2, 0, 10, 10);
  frame.insert(frame.end(), inner.begin(), inner.end());
  Shape stroked_frame = FilledShape(frame);
  stroked_frame.even_odd = true;
  // Checked before the stroke is switched on, so that the flag alone accounts for the empty result
  // that follows.
  ExpectBox(FilledRegionBox(stroked_frame), 0, 0, 2, 10);
  stroked_frame.strokes = true;
  EXPECT_FALSE(FilledRegionBox(stroked_frame));
}

TEST(RuleLineFromShape, ThinOpaqueFilledBars) {
  struct Case {
    const char* name;
    Box box;
    std::optional<RuleLine> expected;
  };
  // Position is the middle of the short side, (300 + 301.2) / 2 = 300.6, and start and end run
  // along the long side. A length of 4 times the thickness passes (16 to 4) and 3 times fails (6
  // to 2). The 3.9 long bar is nearly 8 times its thickness and still fails, so length has a
  // minimum of its own.
  const Case cases[] = {
      {"200 x 1.2 horizontal", {50, 300, 250, 301.2}, RuleLine{300.6, 50, 250, 1.2, true}},
      {"1 x 80 vertical", {72, 100, 73, 180}, RuleLine{72.5, 100, 180, 1.0, false}},
      {"4 x 16 exactly at the limits", {0, 0, 4, 16}, RuleLine{2, 0, 16, 4, false}},
      {"3 x 3 square", {0, 0, 3, 3}, std::nullopt},
      {"5 x 60 too thick", {0, 0, 5, 60}, std::nullopt},
      {"2 x 6 too short for its thickness", {0, 0, 6, 2}, std::nullopt},
      {"0.5 x 3.9 too short", {0, 0, 3.9, 0.5}, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Shape shape = FilledShape(Rect(test.box.left, test.box.top, test.box.right, test.box.bottom));
    const std::optional<RuleLine> rule = RuleLineFromShape(shape);
    // Stops the test on a mismatch; past it, both optionals are filled or both are empty, so one
    // check of rule covers the dereferences of both.
    ASSERT_EQ(rule.has_value(), test.expected.has_value());
    if (!rule) continue;
    // A tolerance is needed because values such as 301.2 - 300 don't come out as exactly 1.2 in
    // binary.
    EXPECT_NEAR(rule->position, test.expected->position, 1e-9);
    EXPECT_NEAR(rule->start, test.expected->start, 1e-9);
    EXPECT_NEAR(rule->end, test.expected->end, 1e-9);
    EXPECT_NEAR(rule->thickness, test.expected->thickness, 1e-9);
    EXPECT_EQ(rule->horizontal, test.expected->horizontal);
  }
}

TEST(RuleLineFromShape, PaintMustBeAPlainOpaqueFill) {
  struct Case {
    const char* name;
    void (*change)(Shape&);
    bool expected;
  };
  // The unchanged "plain" bar shows that the 200 x 1 geometry qualifies, so each refusal comes
  // from the one property changed. The alpha limit lies between 0.99 and 0.999. NaN must fail as
  // well, which a check written only as "alpha below the limit" would miss.
  const Case cases[] = {
      {"plain", [](Shape&) {}, true},
      {"alpha 0.999", [](Shape& s) { s.fill_alpha = 0.999; }, true},
      {"alpha 0.99", [](Shape& s) { s.fill_alpha = 0.99; }, false},
      {"alpha NaN", [](Shape& s) { s.fill_alpha = std::numeric_limits<double>::quiet_NaN(); }, false},
      {"multiply", [](Shape& s) { s.blend_mode = kBlendMultiply; }, false},
      {"stroked too", [](Shape& s) { s.strokes = true; }, false},
      {"not filled", [](Shape& s) { s.fills = false; }, false},
      {"excluded", [](Shape& s) { s.analysis_excluded = true; }, false},
  };
  for (const Case& test : cases) {
    // Built anew for each case so that no change carries over to the next.
    Shape shape = FilledShape(Rect(0, 0, 200, 1));
    test.change(shape);
    EXPECT_EQ(RuleLineFromShape(shape).has_value(), test.expected) << test.name;
  }
  // The strip of an even-odd frame is a rule too: a 1 pt left side of a
  // 40 pt tall frame.
  std::vector<PathElement> frame = Rect(10, 10, 60, 50);
  // Only the left side differs, which leaves 10..11 by 10..50: centre 10.5, length 40, thickness
  // 1. The outer box, 50 x 40, is far too thick for a rule, so a result here can only come from
  // the strip.
  const std::vector<PathElement> inner = Rect(11, 10, 60, 50);
  frame.insert(frame.end(), inner.begin(), inner.end());
  Shape shape = FilledShape(frame);
  shape.even_odd = true;
  const std::optional<RuleLine> rule = RuleLineFromShape(shape);
  ASSERT_TRUE(rule);
  EXPECT_FALSE(rule->horizontal);
  EXPECT_DOUBLE_EQ(rule->position, 10.5);
  EXPECT_DOUBLE_EQ(rule->start, 10);
  EXPECT_DOUBLE_EQ(rule->end, 50);
  EXPECT_DOUBLE_EQ(rule->thickness, 1);
}

}  // namespace
}  // namespace nxpdf::layout
