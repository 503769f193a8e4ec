// Anti-aliased outlines through FreeType. Coverage is FreeType's own
// arithmetic, so partly covered pixels are compared with the covered area
// worked out by hand within a small tolerance; the refusals are exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "pdf/raster/outline_rasterizer.h"
#include "raster_test_support.h"

namespace nxpdf::pdf {
namespace {

using namespace raster_test;  // NOLINT(google-build-using-namespace)
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kBudget = 4194304;
constexpr layout::Rgb kRed{255, 0, 0};
constexpr int kTolerance = 3;  // grey levels

std::uint8_t AlphaAt(const PositionedBitmap& b, std::uint32_t i, std::uint32_t j) {
  return b.pixels[(std::size_t{j} * b.width + i) * 4 + 3];
}

PositionedBitmap Render(const std::vector<layout::Shape>& shapes, double x1, double y1, double scale) {
  core::Result<PositionedBitmap> result = RasterizeOutline(shapes, 0, 0, x1, y1, scale, kBudget);
  EXPECT_TRUE(result.has_value()) << result.message();
  return result.has_value() ? std::move(*result) : PositionedBitmap{};
}

TEST(RasterizeOutline, FillCoverageFollowsTheCoveredArea) {
  // Square (0.25, 0.25)-(1.75, 1.75) at scale 2 in a 4 × 4 picture: corner
  // pixels are a quarter covered (63.75), edge pixels half (127.5), the
  // middle fully.
  const PositionedBitmap b = Render({Filled(Rectangle(0.25, 0.25, 1.75, 1.75), kRed)}, 2, 2, 2);
  ASSERT_EQ(b.width, 4u);
  ASSERT_EQ(b.height, 4u);
  const double expected[4][4] = {{63.75, 127.5, 127.5, 63.75},
                                 {127.5, 255, 255, 127.5},
                                 {127.5, 255, 255, 127.5},
                                 {63.75, 127.5, 127.5, 63.75}};
  for (std::uint32_t j = 0; j < 4; ++j) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(AlphaAt(b, i, j), expected[j][i], kTolerance) << i << "," << j;
      EXPECT_EQ(Bytes(b.pixels.begin() + (j * 4 + i) * 4, b.pixels.begin() + (j * 4 + i) * 4 + 3),
                (Bytes{255, 0, 0}));
    }
  }
  EXPECT_TRUE(b.plane.empty());
  // Page y grows downwards: a band at y 0.25 .. 0.5 lies in the top row.
  const PositionedBitmap band = Render({Filled(Rectangle(0, 0.25, 2, 0.5), kRed)}, 2, 2, 2);
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(AlphaAt(band, i, 0), 127.5, kTolerance);
    EXPECT_EQ(AlphaAt(band, i, 3), 0);
  }
}

TEST(RasterizeOutline, StrokesAreCentredOnThePathWithTheShapesJoin) {
  // Square (1, 1)-(3, 3), width 1, scale 2: the band is one pixel either
  // side of the pixel lines 2 and 6. At the corner pixel (1, 1) a miter
  // join covers it fully, a bevel half of it (127.5), and a round join a
  // quarter disc of radius 1 (π/4 → 200.3); FreeType flattens so small an
  // arc into chords within a quarter pixel, down to two chords (0.7071 →
  // 180.3), so the round corner may lie anywhere between those two areas.
  struct Case {
    std::uint32_t join;
    double low, high;
  };
  for (const Case& c : {Case{0, 255.0, 255.0}, Case{1, 180.3, 200.3}, Case{2, 127.5, 127.5}}) {
    layout::Shape square = Stroked(Rectangle(1, 1, 3, 3), kRed, 1.0);
    square.line_join = c.join;
    const PositionedBitmap b = Render({square}, 4, 4, 2);
    for (auto [i, j] : {std::pair{1u, 1u}, {6u, 1u}, {1u, 6u}, {6u, 6u}}) {
      EXPECT_GE(AlphaAt(b, i, j), c.low - kTolerance) << "join " << c.join << " at " << i << "," << j;
      EXPECT_LE(AlphaAt(b, i, j), c.high + kTolerance) << "join " << c.join << " at " << i << "," << j;
    }
    EXPECT_NEAR(AlphaAt(b, 1, 4), 255, 1);
    EXPECT_NEAR(AlphaAt(b, 2, 4), 255, 1);
    EXPECT_EQ(AlphaAt(b, 3, 4), 0);  // inside the square
    EXPECT_EQ(AlphaAt(b, 0, 4), 0);  // outside the band
  }
  // Caps never show: the contours are closed, so a round cap changes nothing.
  layout::Shape butt = Stroked(Rectangle(1, 1, 3, 3), kRed, 0.5);
  layout::Shape round = butt;
  round.line_cap = 1;
  EXPECT_EQ(Render({butt}, 4, 4, 2).pixels, Render({round}, 4, 4, 2).pixels);
}

TEST(RasterizeOutline, PictureSizeAndPlacement) {
  // 1 × 1 pt at scale 1.5: 2 × 2 pixels placed as 2 / 1.5 points.
  core::Result<PositionedBitmap> small =
      RasterizeOutline(std::vector{Filled(Rectangle(0, 0, 1, 1), kRed)}, 5, 7, 6, 8, 1.5, kBudget);
  ASSERT_TRUE(small.has_value()) << small.message();
  EXPECT_EQ(small->width, 2u);
  EXPECT_EQ(small->height, 2u);
  EXPECT_EQ(small->x, 5.0);
  EXPECT_EQ(small->y, 7.0);
  EXPECT_DOUBLE_EQ(small->placement_width, 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(small->placement_height, 4.0 / 3.0);
  // 100 × 100 pt at scale 12 is 1200 × 1200 pixels: 8 bytes a pixel are needed.
  const std::vector big{Filled(Rectangle(0, 0, 100, 100), kRed)};
  core::Result<PositionedBitmap> refused = RasterizeOutline(big, 0, 0, 100, 100, 12, kBudget);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.code(), core::LimitExceeded);
  EXPECT_EQ(refused.message(), "Outline bitmap budget exceeded");
  core::Result<PositionedBitmap> fits = RasterizeOutline(big, 0, 0, 100, 100, 12, 1200ull * 1200 * 8);
  ASSERT_TRUE(fits.has_value()) << fits.message();
  EXPECT_EQ(fits->width, 1200u);
  EXPECT_EQ(AlphaAt(*fits, 600, 600), 255);
  // More than 8192 pixels a side fails whatever the budget.
  core::Result<PositionedBitmap> wide = RasterizeOutline(big, 0, 0, 700, 1, 12, UINT64_MAX);
  EXPECT_EQ(wide.message(), "Outline bitmap budget exceeded");
}

TEST(RasterizeOutline, RefusesBoundsStylesAndContours) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const layout::Shape square = Filled(Rectangle(0, 0, 1, 1), kRed);
  const layout::Shape ring = Stroked(Rectangle(0, 0, 1, 1), kRed, 1.0);
  auto with = [](layout::Shape s, auto change) {
    change(s);
    return s;
  };
  const std::string kBounds = "Invalid outline raster bounds";
  const std::string kStyle = "Unsupported outline paint style";
  const std::string kContours = "Outline has open or invalid contours";
  struct Case {
    const char* what;
    std::vector<layout::Shape> shapes;
    double x1, scale;
    core::ErrorCode code;
    std::string message;  // empty: accepted
  };
  std::vector<layout::PathElement> closed_by_line = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 0}}, false);
  std::vector<layout::PathElement> short_by_one = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 0.5}}, false);
  std::vector<layout::PathElement> double_close = Rectangle(0, 0, 1, 1);
  double_close.push_back({layout::kClosePath});
  std::vector<layout::PathElement> line_after_close = Rectangle(0, 0, 1, 1);
  line_after_close.push_back({layout::kLineTo, 0.5, 0.5});
  std::vector<layout::PathElement> far = Polygon({{0, 0}, {1e6, 0}, {0, 1}});
  std::vector<layout::PathElement> long_path = Rectangle(0, 0, 1, 1);
  while (long_path.size() <= 2048) long_path.push_back({layout::kClosePath});
  const Case cases[] = {
      {"no shapes", {}, 1, 2, core::InvalidArgument, kBounds},
      {"three shapes", {square, square, square}, 1, 2, core::InvalidArgument, kBounds},
      {"scale 0.5", {square}, 1, 0.5, core::InvalidArgument, kBounds},
      {"scale 13", {square}, 1, 13, core::InvalidArgument, kBounds},
      {"NaN", {square}, nan, 2, core::InvalidArgument, kBounds},
      {"inverted", {square}, -1, 2, core::InvalidArgument, kBounds},
      {"two shapes", {square, ring}, 1, 2, core::InvalidArgument, ""},
      {"width 1.5", {with(ring, [](auto& s) { s.stroke_width = 1.5; })}, 1, 2, core::Unsupported, kStyle},
      {"width 0", {with(ring, [](auto& s) { s.stroke_width = 0; })}, 1, 2, core::Unsupported, kStyle},
      {"dashed", {with(ring, [](auto& s) { s.dash = {1, 1}; })}, 1, 2, core::Unsupported, kStyle},
      {"multiply", {with(square, [](auto& s) { s.blend_mode = layout::kBlendMultiply; })}, 1, 2,
       core::Unsupported, kStyle},
      {"fill opacity 0.99", {with(square, [](auto& s) { s.fill_alpha = 0.99; })}, 1, 2, core::Unsupported, kStyle},
      {"stroke shape opacity", {with(ring, [](auto& s) { s.stroke_shape_alpha = 0.5; })}, 1, 2, core::Unsupported,
       kStyle},
      {"miter 21", {with(ring, [](auto& s) { s.miter_limit = 21; })}, 1, 2, core::Unsupported, kStyle},
      {"miter 20, width 1", {with(ring, [](auto& s) { s.miter_limit = 20; })}, 1, 2, core::InvalidArgument, ""},
      {"2049 elements", {with(square, [&](auto& s) { s.path = long_path; })}, 1, 2, core::Unsupported, kStyle},
      {"closed by a lineto", {with(square, [&](auto& s) { s.path = closed_by_line; })}, 1, 2,
       core::InvalidArgument, ""},
      {"one point short", {with(square, [&](auto& s) { s.path = short_by_one; })}, 1, 2, core::Unsupported,
       kContours},
      {"double closepath", {with(square, [&](auto& s) { s.path = double_close; })}, 1, 2, core::Unsupported,
       kContours},
      {"lineto after closepath", {with(square, [&](auto& s) { s.path = line_after_close; })}, 1, 2,
       core::Unsupported, kContours},
      {"point too far", {with(square, [&](auto& s) { s.path = far; })}, 1, 2, core::Unsupported, kContours},
      {"no path", {with(square, [](auto& s) { s.path.clear(); })}, 1, 2, core::Unsupported, kContours},
      {"neither fill nor stroke still built", {with(square, [&](auto& s) {
         s.fills = false;
         s.path = short_by_one;
       })},
       1, 2, core::Unsupported, kContours},
  };
  for (const Case& c : cases) {
    core::Result<PositionedBitmap> result = RasterizeOutline(c.shapes, 0, 0, c.x1, 1, c.scale, kBudget);
    if (c.message.empty()) {
      EXPECT_TRUE(result.has_value()) << c.what << ": " << result.message();
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.code(), c.code) << c.what;
    EXPECT_EQ(result.message(), c.message) << c.what;
  }
}

TEST(RasterOutline, PointsAreFixedPointFromTheBottomEdge) {
  RasterOutline outline;
  // x0 0, bottom edge yb 2, scale 2: (1, 0) is 128 along and 256 up (26.6).
  ASSERT_TRUE(AddRasterOutlinePoint(outline, 1.0, 0.0, 0.0, 2.0, 2.0, kOutlineOnCurve));
  // Halves round away from zero: 0.5 / 64 pt at scale 1 is 0.5 units → 1,
  // and -0.5 → -1.
  ASSERT_TRUE(AddRasterOutlinePoint(outline, 0.5 / 64, 2.0 + 0.5 / 64, 0.0, 2.0, 1.0, kOutlineCubic));
  EXPECT_EQ(outline.points, (std::vector<std::pair<std::int32_t, std::int32_t>>{{128, 256}, {1, -1}}));
  EXPECT_EQ(outline.tags, (Bytes{kOutlineOnCurve, kOutlineCubic}));
  EXPECT_FALSE(AddRasterOutlinePoint(outline, std::nan(""), 0, 0, 2, 2, kOutlineOnCurve));
  EXPECT_FALSE(AddRasterOutlinePoint(outline, 0, 50001, 0, 0, 2, kOutlineOnCurve));  // 100002 px away
  EXPECT_FALSE(CloseRasterOutlineContour(outline));  // none open
  // The outline holds at most 16000 points.
  RasterOutline full;
  for (int k = 0; k < 16000; ++k) ASSERT_TRUE(AddRasterOutlinePoint(full, 0, 0, 0, 0, 1, kOutlineOnCurve));
  EXPECT_FALSE(AddRasterOutlinePoint(full, 0, 0, 0, 0, 1, kOutlineOnCurve));
  // A contour closed by a lineto back to its start keeps the start twice;
  // two contours end at points 4 and 8.
  std::vector<layout::PathElement> path = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, false);
  for (const layout::PathElement& e : Rectangle(2, 2, 3, 3)) path.push_back(e);
  RasterOutline two;
  ASSERT_TRUE(BuildRasterOutline(path, 0, 4, 1, two));
  EXPECT_EQ(two.contour_ends, (std::vector<std::int16_t>{4, 8}));
  EXPECT_FALSE(two.open);
}

}  // namespace
}  // namespace nxpdf::pdf
