#include "docx/fonts/contour_collector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace nxpdf::docx {
namespace {

struct Point {
  long x = 0, y = 0;
  char tag = FT_CURVE_TAG_ON;
};
using Shape = std::vector<std::vector<Point>>;
using Packed = std::vector<std::vector<std::pair<int, int>>>;

// Decomposes a hand-made outline (FreeType's own decomposer walks it) into a
// fresh collector.
struct Decomposed {
  FT_Error error = 0;
  OutlineContourCollector collector;
};
Decomposed Decompose(const Shape& shape, double scale, std::uint64_t budget) {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  for (const auto& contour : shape) {
    for (const Point& p : contour) {
      points.push_back({p.x, p.y});
      tags.push_back(p.tag);
    }
    ends.push_back(static_cast<short>(points.size() - 1));
  }
  FT_Outline outline{};
  outline.n_contours = static_cast<short>(ends.size());
  outline.n_points = static_cast<short>(points.size());
  outline.points = points.data();
  outline.tags = tags.data();
  outline.contours = ends.data();
  Decomposed d;
  d.collector.scale = scale;
  d.collector.point_budget = budget;
  d.error = CollectOutlineContours(outline, d.collector);
  return d;
}

Packed Unpack(const std::vector<fonts::TrueTypeContour>& contours) {
  Packed out;
  for (const auto& contour : contours) {
    out.emplace_back();
    for (std::uint32_t p : contour) out.back().emplace_back(fonts::ContourPointX(p), fonts::ContourPointY(p));
  }
  return out;
}

std::vector<Point> RegularPolygon(int corners) {
  std::vector<Point> contour;
  for (int k = 0; k < corners; ++k) {
    const double angle = 2 * M_PI * k / corners;
    contour.push_back({std::lround(500 + 400 * std::cos(angle)), std::lround(500 + 400 * std::sin(angle))});
  }
  return contour;
}

TEST(OutlineContourCollectorTest, PolygonsBecomeClosedOnCurveContoursWithinTheirLimits) {
  struct Case {
    std::string name;
    Shape shape;
    double scale;
    std::uint64_t budget;
    bool ok;
    std::uint64_t points;  // counted when the walk ends, failed or not
    Packed expected;       // checked when not empty
  };
  const Case cases[] = {
      {"no contours", {}, 1.0, 65535, true, 0, {}},
      // FreeType closes each contour with a line back to its first point,
      // which the collector keeps.
      {"square keeps its closing point",
       {{{0, 0}, {0, 100}, {100, 100}, {100, 0}}},
       1.0,
       65535,
       true,
       5,
       {{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}}},
      // 26.6 input at scale 1/64: 96/64 = 1.5 and 32/64 = 0.5 round away from zero.
      {"halves round away from zero",
       {{{96, 32}, {-96, 32}, {-96, -32}}},
       1.0 / 64,
       65535,
       true,
       4,
       {{{2, 1}, {-2, 1}, {-2, -1}, {2, 1}}}},
      {"two contours", {{{0, 0}, {0, 10}, {10, 0}}, {{20, 20}, {20, 30}, {30, 20}}}, 1.0, 65535, true, 8, {}},
      {"32000 units accepted", {{{0, 0}, {32000, 0}, {0, -32000}}}, 1.0, 65535, true, 4, {}},
      {"32000.4 units refused", {{{0, 0}, {320004, 0}, {0, 100}}}, 0.1, 65535, false, 1, {}},
      {"nine corners and the closing point fit a budget of 10", {RegularPolygon(9)}, 1.0, 10, true, 10, {}},
      {"ten corners fail at the eleventh point", {RegularPolygon(10)}, 1.0, 10, false, 11, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decomposed d = Decompose(c.shape, c.scale, c.budget);
    EXPECT_EQ(d.error == 0, c.ok);
    EXPECT_FALSE(d.collector.captured);
    EXPECT_EQ(d.collector.point_count, c.points);
    if (!c.expected.empty()) {
      EXPECT_EQ(Unpack(d.collector.contours), c.expected);
    }
    if (c.shape.empty()) {
      EXPECT_TRUE(d.collector.contours.empty());
    }
  }
}

TEST(OutlineContourCollectorTest, QuadraticCurveIsFlattenedOntoTheParabola) {
  // (0,0) to (200,0) with its control point at (100,200): x = 200t,
  // y = 400t(1 - t), so y = 2x - x^2/100, peaking at (100, 100).
  const Decomposed d = Decompose({{{0, 0}, {100, 200, FT_CURVE_TAG_CONIC}, {200, 0}}}, 1.0, 65535);
  ASSERT_EQ(d.error, 0);
  const Packed contours = Unpack(d.collector.contours);
  ASSERT_EQ(contours.size(), 1u);
  const auto& points = contours[0];
  ASSERT_GT(points.size(), 8u);
  EXPECT_EQ(points.front(), std::make_pair(0, 0));
  int highest = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {  // the last point closes the contour along y = 0
    const auto [x, y] = points[i];
    // Each point lies on the curve before rounding; rounding moves it by at
    // most half a unit each way, and the slope is at most 2.
    EXPECT_NEAR(y, 2.0 * x - x * x / 100.0, 1.5) << "at x " << x;
    highest = std::max(highest, y);
  }
  EXPECT_GE(highest, 99);
  EXPECT_EQ(points[points.size() - 2], std::make_pair(200, 0));
}

TEST(OutlineContourCollectorTest, CubicTooTightToFlattenFailsTheGlyph) {
  const Decomposed d = Decompose(
      {{{0, 0}, {1000000000000L, 0, FT_CURVE_TAG_CUBIC}, {-1000000000000L, 10, FT_CURVE_TAG_CUBIC}, {0, 10}}}, 1.0,
      65535);
  EXPECT_NE(d.error, 0);
  EXPECT_FALSE(d.collector.captured);
}

}  // namespace
}  // namespace nxpdf::docx
