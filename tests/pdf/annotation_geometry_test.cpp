// Annotation geometry. Every expected point below is worked out by hand from
// the shapes' definitions (width 1 gives a half size of 3 and an arm of 9;
// cos 30° = 0.8660254, sin 60° = 0.8660254).
#include "pdf/annotation_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace nxpdf::pdf {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRoot3Half = 0.86602540378443865;

void ExpectPoints(const std::vector<Point>& actual, const std::vector<Point>& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << what << " point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << what << " point " << i;
  }
}

TEST(PageRotationTest, MatricesForEachQuarterTurnAndEquivalentAngles) {
  struct Case {
    std::int32_t angle;
    Matrix expected;  // about the pivot (5, 5)
  };
  // e = px − a·px − c·py, f = py − b·px − d·py with the pivot (5, 5).
  const Case cases[] = {
      {0, {1, 0, 0, 1, 0, 0}},      {90, {0, 1, -1, 0, 10, 0}},  {180, {-1, 0, 0, -1, 10, 10}},
      {270, {0, -1, 1, 0, 0, 10}},  {-90, {0, -1, 1, 0, 0, 10}}, {450, {0, 1, -1, 0, 10, 0}},
      {-360, {1, 0, 0, 1, 0, 0}},   {-630, {0, 1, -1, 0, 10, 0}},
  };
  for (const Case& c : cases) {
    const auto m = PageRotationMatrix({5, 5}, c.angle);
    ASSERT_TRUE(m) << c.angle;
    EXPECT_EQ(*m, c.expected) << c.angle;
  }
  for (const std::int32_t angle : {45, 1, -1, 359, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_FALSE(PageRotationMatrix({0, 0}, angle)) << angle;
  }
  EXPECT_FALSE(PageRotationMatrix({kNaN, 0}, 90));
  // The translation itself overflows.
  EXPECT_FALSE(PageRotationMatrix({1.5e308, 0}, 180));
}

TEST(PageRotationTest, PointsTurnAboutThePivot) {
  struct Case {
    Point point, pivot;
    std::int32_t angle;
    Point expected;
  };
  const Case cases[] = {
      {{10, 0}, {0, 0}, 90, {0, 10}},     // counter-clockwise in y-up space
      {{10, 0}, {5, 5}, 180, {0, 10}},
      {{10, 0}, {0, 0}, -90, {0, -10}},
      {{7, 3}, {7, 3}, 270, {7, 3}},      // the pivot stays where it is
      // NoRotate on a page turned by 90: an annotation corner 20 to the right
      // of the upper-left corner (100, 700) of its /Rect ends up 20 above it.
      {{120, 700}, {100, 700}, 90, {100, 720}},
  };
  for (const Case& c : cases) {
    const auto p = TransformPointByPageRotation(c.point, c.pivot, c.angle);
    ASSERT_TRUE(p) << c.angle;
    EXPECT_EQ(*p, c.expected) << c.angle;
  }
  EXPECT_FALSE(TransformPointByPageRotation({kInf, 0}, {0, 0}, 90));
  EXPECT_FALSE(TransformPointByPageRotation({0, 0}, {0, 0}, 30));
  EXPECT_FALSE(TransformPointByPageRotation({1e308, 1e308}, {-1e308, -1e308}, 180));
}

TEST(PageRotationTest, MatrixIsAppliedBeforeTheTurn) {
  // A scale by 2 with a move to (10, 0), then a quarter turn about (0, 0):
  // (1, 0) goes to (12, 0) and then to (0, 12).
  const auto m = RotateMatrixAboutPivot({2, 0, 0, 2, 10, 0}, {0, 0}, 90);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (Matrix{0, 2, -2, 0, 0, 10}));
  const double x = 1, y = 0;
  EXPECT_EQ((*m)[0] * x + (*m)[2] * y + (*m)[4], 0);
  EXPECT_EQ((*m)[1] * x + (*m)[3] * y + (*m)[5], 12);
  // About the pivot (1, 1) by 180: (x, y) → (2 − x, 2 − y) after the matrix.
  EXPECT_EQ(RotateMatrixAboutPivot({1, 0, 0, 1, 3, 4}, {1, 1}, 180), (Matrix{-1, 0, 0, -1, -1, -2}));
  EXPECT_FALSE(RotateMatrixAboutPivot({1, 0, 0, 1, kNaN, 0}, {0, 0}, 90));
  EXPECT_FALSE(RotateMatrixAboutPivot({1, 0, 0, 1, 0, 0}, {0, 0}, 91));
  // The turn is finite, the moved translation is not: e' = 1e308 + 1e308.
  EXPECT_FALSE(RotateMatrixAboutPivot({1, 0, 0, 1, 0, -1e308}, {0, 1e308}, 90));
}

TEST(LineEndingTest, NamesAreCaseSensitive) {
  EXPECT_EQ(ParseLineEndingStyle("Square"), kLineEndingSquare);
  EXPECT_EQ(ParseLineEndingStyle("RClosedArrow"), kLineEndingRClosedArrow);
  EXPECT_EQ(ParseLineEndingStyle("Slash"), kLineEndingSlash);
  EXPECT_EQ(ParseLineEndingStyle("square"), kLineEndingNone);
  EXPECT_EQ(ParseLineEndingStyle("None"), kLineEndingNone);
  EXPECT_EQ(ParseLineEndingStyle(""), kLineEndingNone);
}

TEST(LineEndingTest, EachShapeAtTheEndOfAHorizontalLine) {
  // End point (10, 20), direction (2, 0) (normalised to (1, 0), normal
  // (0, 1)), width 1: half size 3, arm 9; arrow tip at x 11, base at
  // 11 + 9·cos 30°, half spread 4.5.
  const double base = 11 + 9 * kRoot3Half;
  const double rbase = 9 - 9 * kRoot3Half;
  struct Case {
    const char* name;
    std::vector<Point> points;
    bool closed;
  };
  const Case cases[] = {
      {"Square", {{7, 17}, {13, 17}, {13, 23}, {7, 23}}, true},
      {"Diamond", {{7, 20}, {10, 23}, {13, 20}, {10, 17}}, true},
      {"OpenArrow", {{base, 24.5}, {11, 20}, {base, 15.5}}, false},
      {"ClosedArrow", {{base, 24.5}, {11, 20}, {base, 15.5}}, true},
      {"Butt", {{10, 17}, {10, 23}}, false},
      // Reversed: tip at x 9, base to the left, normal (0, −1).
      {"ROpenArrow", {{rbase, 15.5}, {9, 20}, {rbase, 24.5}}, false},
      {"RClosedArrow", {{rbase, 15.5}, {9, 20}, {rbase, 24.5}}, true},
      // The arm turned by 60°: (cos 60°, sin 60°)·9.
      {"Slash", {{14.5, 20 + 9 * kRoot3Half}, {5.5, 20 - 9 * kRoot3Half}}, false},
  };
  for (const Case& c : cases) {
    const auto path = LineEndingPath(ParseLineEndingStyle(c.name), {10, 20}, {2, 0}, 1);
    ASSERT_TRUE(path) << c.name;
    ExpectPoints(path->points, c.points, c.name);
    EXPECT_EQ(path->closed, c.closed) << c.name;
    EXPECT_EQ(path->filled, c.closed) << c.name;
  }
  const auto circle = LineEndingPath(kLineEndingCircle, {10, 20}, {2, 0}, 1);
  ASSERT_TRUE(circle);
  ASSERT_EQ(circle->points.size(), 32u);
  EXPECT_TRUE(circle->closed && circle->filled);
  ExpectPoints({circle->points[0], circle->points[8], circle->points[16], circle->points[24]},
               {{13, 20}, {10, 23}, {7, 20}, {10, 17}}, "Circle");
  for (const Point& p : circle->points) EXPECT_NEAR(std::hypot(p.x - 10, p.y - 20), 3, 1e-12);
}

TEST(LineEndingTest, WidthAndDirectionCornerCases) {
  // Width 0 draws the shape of width 1: a Square of side 6.
  const auto square = LineEndingPath(kLineEndingSquare, {0, 0}, {0, 1}, 0);
  ASSERT_TRUE(square);
  ExpectPoints(square->points, {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}}, "width 0");
  // Width 2 doubles everything; a zero direction counts as (1, 0).
  const auto butt = LineEndingPath(kLineEndingButt, {0, 0}, {0, 0}, 2);
  ASSERT_TRUE(butt);
  ExpectPoints(butt->points, {{0, -6}, {0, 6}}, "zero direction");
  // A line leaving upwards: the butt lies across it.
  const auto across = LineEndingPath(kLineEndingButt, {0, 0}, {0, 5}, 1);
  ASSERT_TRUE(across);
  ExpectPoints(across->points, {{3, 0}, {-3, 0}}, "upwards");

  EXPECT_FALSE(LineEndingPath(kLineEndingNone, {0, 0}, {1, 0}, 1));
  EXPECT_FALSE(LineEndingPath(kLineEndingSquare, {0, 0}, {1, 0}, -1));
  EXPECT_FALSE(LineEndingPath(kLineEndingSquare, {kNaN, 0}, {1, 0}, 1));
  EXPECT_FALSE(LineEndingPath(kLineEndingSquare, {0, 0}, {1, 0}, kInf));
  EXPECT_FALSE(LineEndingPath(kLineEndingSquare, {0, 0}, {1.5e308, 1.5e308}, 1));  // |V| overflows
  EXPECT_FALSE(LineEndingPath(kLineEndingSquare, {1.7976e308, 0}, {1, 0}, 1e304));  // a corner overflows
}

TEST(LineGeometryTest, LeaderLinesOffsetsAndShortenedEnds) {
  struct Case {
    const char* what;
    double ll, lle, llo, width;
    LineEndingStyle start_style, end_style;
    std::vector<std::vector<Point>> subpaths;
    Point start, end;
  };
  // P1 (0, 0), P2 (100, 0): u = (1, 0), n = (0, 1).
  const Case cases[] = {
      // W = 0, O = 0, K = 0: the bare line.
      {"plain", 0, 0, 0, 1, kLineEndingNone, kLineEndingNone, {{{0, 0}, {100, 0}}}, {0, 0}, {100, 0}},
      // Negative leader length: W = −2, O = −12, K = −12; the line sits 12
      // below P1P2 and the leaders run from −2 to −12.
      {"negative LL",
       -10,
       0,
       2,
       1,
       kLineEndingNone,
       kLineEndingNone,
       {{{0, -12}, {100, -12}}, {{0, -2}, {0, -12}}, {{100, -2}, {100, -12}}},
       {0, -12},
       {100, -12}},
      // W = 2, O = 12, K = 17; a Square start and a Circle end pull the drawn
      // line in by the width 2, a Butt would not.
      {"endings",
       10,
       5,
       2,
       2,
       kLineEndingSquare,
       kLineEndingCircle,
       {{{2, 12}, {98, 12}}, {{0, 2}, {0, 17}}, {{100, 2}, {100, 17}}},
       {0, 12},
       {100, 12}},
      {"butt and slash keep the ends", 0, 0, 0, 0, kLineEndingButt, kLineEndingSlash, {{{0, 0}, {100, 0}}},
       {0, 0}, {100, 0}},
      // Width 0 counts as 1 for the shortening.
      {"thin arrows", 0, 0, 0, 0, kLineEndingOpenArrow, kLineEndingClosedArrow, {{{1, 0}, {99, 0}}}, {0, 0},
       {100, 0}},
  };
  for (const Case& c : cases) {
    const auto g = LineAnnotationGeometry({0, 0}, {100, 0}, c.ll, c.lle, c.llo, c.width, c.start_style,
                                          c.end_style);
    ASSERT_TRUE(g) << c.what;
    ASSERT_EQ(g->subpaths.size(), c.subpaths.size()) << c.what;
    for (std::size_t i = 0; i < c.subpaths.size(); ++i) ExpectPoints(g->subpaths[i], c.subpaths[i], c.what);
    EXPECT_EQ(g->start, c.start) << c.what;
    EXPECT_EQ(g->end, c.end) << c.what;
    EXPECT_EQ(g->start_direction, (Point{1, 0})) << c.what;
    EXPECT_EQ(g->end_direction, (Point{-1, 0})) << c.what;
  }
}

TEST(LineGeometryTest, VerticalLineAndRefusals) {
  // P1 (0, 0), P2 (0, 50): u = (0, 1), n = (−1, 0): LL 10 moves the line left.
  const auto g = LineAnnotationGeometry({0, 0}, {0, 50}, 10, 0, 0, 1, kLineEndingNone, kLineEndingNone);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->subpaths.size(), 3u);
  ExpectPoints(g->subpaths[0], {{-10, 0}, {-10, 50}}, "vertical");
  EXPECT_EQ(g->end_direction, (Point{0, -1}));

  EXPECT_FALSE(LineAnnotationGeometry({0, 0}, {1, 0}, 0, -1, 0, 1, kLineEndingNone, kLineEndingNone));
  EXPECT_FALSE(LineAnnotationGeometry({0, 0}, {1, 0}, 0, 0, -1, 1, kLineEndingNone, kLineEndingNone));
  EXPECT_FALSE(LineAnnotationGeometry({0, 0}, {1, 0}, 0, 0, 0, -1, kLineEndingNone, kLineEndingNone));
  EXPECT_FALSE(LineAnnotationGeometry({0, 0}, {1, 0}, kNaN, 0, 0, 1, kLineEndingNone, kLineEndingNone));
  EXPECT_FALSE(LineAnnotationGeometry({-1e308, 0}, {1e308, 0}, 0, 0, 0, 1, kLineEndingNone, kLineEndingNone));
  EXPECT_FALSE(LineAnnotationGeometry({0, 0}, {1, 0}, 1e308, 1e308, 1e308, 1, kLineEndingNone, kLineEndingNone));
}

TEST(PolylineTest, EndsMoveInwardForEndingsThatSitOnTheLine) {
  const std::vector<Point> points{{0, 0}, {0, 10}, {30, 50}};
  // start direction (0, 1); end direction unit((0, 10) − (30, 50)) = (−0.6, −0.8).
  const auto plain = PolylineWithEndings(points, 2, kLineEndingButt, kLineEndingNone);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->subpaths.size(), 1u);
  ExpectPoints(plain->subpaths[0], points, "butt");
  EXPECT_EQ(plain->start_direction, (Point{0, 1}));
  EXPECT_NEAR(plain->end_direction.x, -0.6, 1e-15);
  EXPECT_NEAR(plain->end_direction.y, -0.8, 1e-15);

  const auto moved = PolylineWithEndings(points, 2, kLineEndingDiamond, kLineEndingClosedArrow);
  ASSERT_TRUE(moved);
  ExpectPoints(moved->subpaths[0], {{0, 2}, {0, 10}, {28.8, 48.4}}, "diamond and arrow");
  EXPECT_EQ(moved->start, (Point{0, 0}));
  EXPECT_EQ(moved->end, (Point{30, 50}));

  // Two equal points: both directions fall back to (1, 0); width 0 counts as 1.
  const std::vector<Point> same{{5, 5}, {5, 5}};
  const auto dot = PolylineWithEndings(same, 0, kLineEndingSquare, kLineEndingSquare);
  ASSERT_TRUE(dot);
  ExpectPoints(dot->subpaths[0], {{6, 5}, {6, 5}}, "zero length");

  const std::vector<Point> one{{0, 0}};
  EXPECT_FALSE(PolylineWithEndings(one, 1, kLineEndingNone, kLineEndingNone));
  const std::vector<Point> bad{{0, 0}, {kInf, 0}};
  EXPECT_FALSE(PolylineWithEndings(bad, 1, kLineEndingNone, kLineEndingNone));
  EXPECT_FALSE(PolylineWithEndings(points, -1, kLineEndingNone, kLineEndingNone));
}

TEST(CloudBorderTest, SquareOfSide100) {
  // Intensity 1, width 1: spacing max(6, 2 + 4 + 8) = 14, so ⌈100/14⌉ = 8 arcs
  // per edge; amplitude max(1, 2 + 1.5 + 0.5) = 4. The first point of the
  // path and then four samples per arc: 1 + 4·32 = 129 points.
  const std::vector<Point> ccw{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const auto cloud = CloudBorderPath(ccw, 1, 1);
  ASSERT_TRUE(cloud);
  EXPECT_EQ(cloud->points.size(), 129u);
  EXPECT_TRUE(cloud->closed && cloud->filled);
  // The first arc of the bottom edge bulges outward (downwards): samples at
  // 0, 1/32, 1/16, 3/32 and 1/8 of the edge with bulges 0, 4·sin 45°, 4,
  // 4·sin 45° and 0.
  const double s45 = 4 * std::sin(std::acos(-1.0) / 4);
  ExpectPoints({cloud->points.begin(), cloud->points.begin() + 5},
               {{0, 0}, {3.125, -s45}, {6.25, -4}, {9.375, -s45}, {12.5, 0}}, "first arc");
  // The middle of the first arc of the right edge bulges to the right.
  EXPECT_NEAR(cloud->points[33 + 2 - 1].x, 104, 1e-9);
  EXPECT_NEAR(cloud->points[33 + 2 - 1].y, 6.25, 1e-9);
  // The path ends back on the first corner.
  EXPECT_NEAR(cloud->points.back().x, 0, 1e-9);
  EXPECT_NEAR(cloud->points.back().y, 0, 1e-9);

  // Clockwise order gives the same outward bulges; a repeated first point is
  // dropped before the edges are counted.
  const std::vector<Point> cw{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
  const auto clockwise = CloudBorderPath(cw, 1, 1);
  ASSERT_TRUE(clockwise);
  EXPECT_EQ(clockwise->points.size(), 129u);
  EXPECT_NEAR(clockwise->points[2].x, -4, 1e-9);  // the left edge bulges left
  EXPECT_NEAR(clockwise->points[2].y, 6.25, 1e-9);
}

TEST(CloudBorderTest, ParametersAndRefusals) {
  // Intensity clamped to 2 and width 0: spacing 16, amplitude 5.5; an edge of
  // 10 still gets one arc: triangle of three arcs, 1 + 4·3 = 13 points.
  const std::vector<Point> triangle{{0, 0}, {10, 0}, {0, 10}};
  const auto small = CloudBorderPath(triangle, 7, 0);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->points.size(), 13u);
  EXPECT_NEAR(small->points[2].y, -5.5, 1e-9);

  const std::vector<Point> collinear{{0, 0}, {5, 5}, {10, 10}};
  EXPECT_FALSE(CloudBorderPath(collinear, 1, 1));
  const std::vector<Point> closed_triangle{{0, 0}, {10, 0}, {0, 10}, {0, 0}};
  EXPECT_TRUE(CloudBorderPath(closed_triangle, 1, 1));
  const std::vector<Point> two_left{{0, 0}, {10, 0}, {0, 0}};
  EXPECT_FALSE(CloudBorderPath(two_left, 1, 1));  // no drop with 3 points, and the area is 0
  const std::vector<Point> repeated_corner{{0, 0}, {10, 0}, {10, 0}, {0, 10}};
  EXPECT_FALSE(CloudBorderPath(repeated_corner, 1, 1));  // an edge of length 0
  EXPECT_FALSE(CloudBorderPath(triangle, kNaN, 1));
  EXPECT_FALSE(CloudBorderPath(triangle, 1, -1));
  // 16,383 arcs are allowed, one more is not: a square of side 57,344 has
  // 57,344 / 14 = 4096 arcs per edge.
  const std::vector<Point> big{{0, 0}, {57344, 0}, {57344, 57344}, {0, 57344}};
  EXPECT_FALSE(CloudBorderPath(big, 1, 1));  // 16,384 arcs
  const std::vector<Point> most{{0, 0}, {57344, 0}, {57344, 57330}, {0, 57330}};
  const auto largest = CloudBorderPath(most, 1, 1);  // 4096 + 4095 + 4096 + 4095 = 16,382 arcs
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->points.size(), 1u + 4u * 16382u);
}

TEST(RoundedRectangleTest, CornersAndPlainRectangles) {
  const auto plain = RoundedRectanglePath(0, 0, 20, 10, 0, 3);
  ASSERT_TRUE(plain);
  ExpectPoints(plain->points, {{0, 0}, {20, 0}, {20, 10}, {0, 10}}, "rx 0");
  EXPECT_TRUE(plain->closed && plain->filled);

  // Radii 4 by 2 on a 20 by 10 box: 9 + 3·8 = 33 points, the arcs starting at
  // the bottom (−90°), right (0°), top (90°) and left (180°) of their centres.
  const auto round = RoundedRectanglePath(0, 0, 20, 10, 4, 2);
  ASSERT_TRUE(round);
  ASSERT_EQ(round->points.size(), 33u);
  ExpectPoints({round->points[0], round->points[8], round->points[16], round->points[24], round->points[32]},
               {{16, 0}, {20, 2}, {16, 10}, {0, 8}, {4, 0}}, "round");
  // A radius larger than half the box is cut to half: a 10 by 10 box with
  // radius 50 is a circle of radius 5.
  const auto circle = RoundedRectanglePath(0, 0, 10, 10, 50, 50);
  ASSERT_TRUE(circle);
  for (const Point& p : circle->points) EXPECT_NEAR(std::hypot(p.x - 5, p.y - 5), 5, 1e-9);

  EXPECT_FALSE(RoundedRectanglePath(10, 0, 0, 10, 1, 1));  // reversed
  EXPECT_FALSE(RoundedRectanglePath(0, 0, 10, 0, 1, 1));   // empty
  EXPECT_FALSE(RoundedRectanglePath(0, 0, 10, 10, -1, 1));
  EXPECT_FALSE(RoundedRectanglePath(0, 0, kInf, 10, 1, 1));
}

TEST(QuadTest, UsableAndRefusedQuadrilaterals) {
  struct Case {
    const char* what;
    std::vector<Point> points;
    bool usable;
  };
  const Case cases[] = {
      {"counter-clockwise", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, true},
      {"clockwise", {{0, 0}, {0, 5}, {10, 5}, {10, 0}}, true},
      {"rotated", {{5, 0}, {10, 5}, {5, 10}, {0, 5}}, true},
      {"symmetric bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
      // Edges P0P1 and P2P3 cross at (20/3, 20/3); the area sum is 100.
      {"bow tie with area", {{0, 0}, {10, 10}, {10, 0}, {0, 20}}, false},
      // Edges P1P2 and P3P0 cross near (2.94, 8.82); the area sum is 60.
      {"second pair crosses", {{0, 0}, {10, 0}, {2, 10}, {10, 30}}, false},
      // P3 touches edge P0P1 at (5, 0); nothing crosses properly.
      {"corner on an edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}}, false},
      {"flat", {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, false},
      {"collinear diagonal", {{0, 0}, {5, 5}, {10, 10}, {20, 20}}, false},
      {"repeated corner", {{0, 0}, {10, 0}, {10, 0}, {0, 10}}, false},
      {"not finite", {{0, 0}, {10, 0}, {10, kNaN}, {0, 10}}, false},
      {"three points", {{0, 0}, {10, 0}, {10, 10}}, false},
      {"five points", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUsableQuad(c.points), c.usable) << c.what;
}

TEST(QuadTest, AppendPointAlongRefusesNonFinitePoints) {
  std::vector<Point> points;
  EXPECT_TRUE(AppendPointAlong(points, {1, 2}, {3, 4}, 2));
  EXPECT_FALSE(AppendPointAlong(points, {1, 2}, {1e308, 0}, 1e10));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], (Point{7, 10}));
}

}  // namespace
}  // namespace nxpdf::pdf
