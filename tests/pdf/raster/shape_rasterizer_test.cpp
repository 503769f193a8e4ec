// The centre-sampled scan converter: fills, strokes, dashes, paint order and
// its refusals. Expected pixels are worked out from the sample points
// ((i + 0.5) / scale, (j + 0.5) / scale) by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pdf/raster/shape_rasterizer.h"
#include "raster_test_support.h"

namespace nxpdf::pdf {
namespace {

using namespace raster_test;  // NOLINT(google-build-using-namespace)
using Rows = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

constexpr layout::Rgb kRed{255, 0, 0};
constexpr layout::Rgb kGreen{0, 255, 0};
constexpr layout::Rgb kBlue{0, 0, 255};
constexpr std::uint64_t kLimit = 1 << 24;

PositionedBitmap Render(const std::vector<layout::Shape>& shapes, double x1, double y1, double scale = 2.0) {
  core::Result<PositionedBitmap> result = RasterizeTransparencyGroup(shapes, 0, 0, x1, y1, scale, kLimit);
  EXPECT_TRUE(result.has_value()) << result.message();
  return result.has_value() ? std::move(*result) : PositionedBitmap{};
}

TEST(RasterizeTransparencyGroup, FillsExactlyThePixelsWhoseCentresAreInside) {
  // Square (1, 1)-(3, 3) in (0, 0)-(4, 4) at scale 2: centres 1.25 .. 2.75 are
  // columns and rows 2 .. 5 of the 8 × 8 bitmap.
  const PositionedBitmap b = Render({Filled(Rectangle(1, 1, 3, 3), kRed)}, 4, 4);
  EXPECT_EQ(AlphaMap(b), (Rows{"........", "........", "..####..", "..####..", "..####..", "..####..",
                               "........", "........"}));
  EXPECT_EQ(PixelAt(b, 2, 2), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(b, 0, 0), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(b.x, 0.0);
  EXPECT_EQ(b.y, 0.0);
  EXPECT_EQ(b.placement_width, 4.0);
  EXPECT_EQ(b.placement_height, 4.0);
  EXPECT_TRUE(b.plane.empty());
}

TEST(RasterizeTransparencyGroup, NonzeroAndEvenOddRulesDifferOnOverlaps) {
  // Two squares in the same direction in one path: (0, 0)-(2, 2) and (1, 1)-(3, 3).
  std::vector<layout::PathElement> path = Rectangle(0, 0, 2, 2);
  for (const layout::PathElement& e : Rectangle(1, 1, 3, 3)) path.push_back(e);
  layout::Shape shape = Filled(path, kRed);
  EXPECT_EQ(AlphaMap(Render({shape}, 3, 3, 1.0)), (Rows{"##.", "###", ".##"}));
  shape.even_odd = true;
  EXPECT_EQ(AlphaMap(Render({shape}, 3, 3, 1.0)), (Rows{"##.", "#.#", ".##"}));
}

// A circle of four cubics (control distance 0.5523 r, within 0.03 % of the
// true circle), in the same direction for every radius.
std::vector<layout::PathElement> Circle(double cx, double cy, double r) {
  const double k = 0.5522847498 * r;
  return {{layout::kMoveTo, cx + r, cy},
          {layout::kCurveTo, cx + r, cy + k, cx + k, cy + r, cx, cy + r},
          {layout::kCurveTo, cx - k, cy + r, cx - r, cy + k, cx - r, cy},
          {layout::kCurveTo, cx - r, cy - k, cx - k, cy - r, cx, cy - r},
          {layout::kCurveTo, cx + k, cy - r, cx + r, cy - k, cx + r, cy},
          {layout::kClosePath}};
}

TEST(RasterizeTransparencyGroup, CurvedRingsFollowTheirWindingRule) {
  // Circles of radius 10 and 5 about (12, 12) at scale 1: a centre nearer
  // than 4.97 is in both (nonzero: filled; even-odd: a hole), between 5.01
  // and 9.97 in the ring, beyond 10.01 outside. Centres within the flattening
  // error of a circle are not judged.
  std::vector<layout::PathElement> path = Circle(12, 12, 10);
  for (const layout::PathElement& e : Circle(12, 12, 5)) path.push_back(e);
  for (bool even_odd : {false, true}) {
    layout::Shape ring = Filled(path, kRed);
    ring.even_odd = even_odd;
    const Rows rows = AlphaMap(Render({ring}, 24, 24, 1.0));
    int judged = 0;
    for (int j = 0; j < 24; ++j) {
      for (int i = 0; i < 24; ++i) {
        const double d = std::hypot(i + 0.5 - 12, j + 0.5 - 12);
        char expected = 0;
        if (d < 4.97) expected = even_odd ? '.' : '#';
        if (d > 5.01 && d < 9.97) expected = '#';
        if (d > 10.01) expected = '.';
        if (expected == 0) continue;
        ++judged;
        EXPECT_EQ(rows[j][i], expected) << i << "," << j << " even-odd " << int{even_odd};
      }
    }
    EXPECT_GT(judged, 500);
  }
}

TEST(RasterizeTransparencyGroup, OpenSubpathsFillAsClosedButStrokeOnlyTheirSides) {
  // Triangle (0, 0), (4, 0), (0, 4) at scale 1: centre (i + 0.5, j + 0.5) is
  // inside when i + j + 1 < 4.
  const Rows triangle{"###.", "##..", "#...", "...."};
  EXPECT_EQ(AlphaMap(Render({Filled(Polygon({{0, 0}, {4, 0}, {0, 4}}, false), kRed)}, 4, 4, 1.0)), triangle);
  EXPECT_EQ(AlphaMap(Render({Filled(Polygon({{0, 0}, {4, 0}, {0, 4}}, true), kRed)}, 4, 4, 1.0)), triangle);
  // Sample rows through vertices: an edge counts from its top up to, not
  // including, its bottom. Apex (2, 0.5) meets two edges at x = 2 (an even
  // count: outside); the base row y = 3.5 meets none.
  EXPECT_EQ(AlphaMap(Render({Filled(Polygon({{2, 0.5}, {4, 3.5}, {0, 3.5}}), kRed)}, 4, 4, 1.0)),
            (Rows{"....", ".##.", ".##.", "...."}));
  // Stroked 1 pt wide at scale 1: the open path shows its top edge and its
  // diagonal; closing it adds the left edge (column 0) to the middle row.
  layout::Shape open = Stroked(Polygon({{0.5, 0.5}, {6.5, 0.5}, {0.5, 6.5}}, false), kBlue, 1.0);
  layout::Shape closed = Stroked(Polygon({{0.5, 0.5}, {6.5, 0.5}, {0.5, 6.5}}, true), kBlue, 1.0);
  const Rows open_rows = AlphaMap(Render({open}, 7, 7, 1.0));
  const Rows closed_rows = AlphaMap(Render({closed}, 7, 7, 1.0));
  EXPECT_EQ(open_rows[0], "#######");
  EXPECT_EQ(open_rows[3], "...#...");  // only the diagonal crosses the middle row
  EXPECT_EQ(closed_rows[3], "#..#...");  // the closing left edge as well
}

TEST(RasterizeTransparencyGroup, HairlinesOnThePixelGridArePainted) {
  // Zero-width lines paint max(1 / scale, 0) = 0.5 pt wide: half width 0.25.
  // Along y = 2 (a pixel boundary at scale 2) the centres 1.75 and 2.25 lie
  // exactly 0.25 away, so rows 3 and 4 are painted; the box must be widened
  // by that half width or it has no rows at all. Between x = 1 and 3 the
  // centres 1.25 .. 2.75 are covered (columns 2 .. 5); 0.75 and 3.25 are
  // 0.354 from the ends.
  const PositionedBitmap on_grid = Render({Stroked(Polygon({{1, 2}, {3, 2}}, false), kRed, 0.0)}, 4, 4);
  EXPECT_EQ(AlphaMap(on_grid), (Rows{"........", "........", "........", "..####..", "..####..", "........",
                                     "........", "........"}));
  // Along a row of centres, y = 1.75: row 3 only, one pixel wide, and the
  // round ends reach the centres 0.75 and 3.25 exactly.
  const PositionedBitmap centred = Render({Stroked(Polygon({{1, 1.75}, {3, 1.75}}, false), kRed, 0.0)}, 4, 4);
  EXPECT_EQ(AlphaMap(centred), (Rows{"........", "........", "........", ".######.", "........", "........",
                                     "........", "........"}));
  // A vertical hairline on x = 2, y 1 .. 3: columns 3 and 4, rows 2 .. 5.
  const PositionedBitmap vertical = Render({Stroked(Polygon({{2, 1}, {2, 3}}, false), kRed, 0.0)}, 4, 4);
  EXPECT_EQ(AlphaMap(vertical), (Rows{"........", "........", "...##...", "...##...", "...##...", "...##...",
                                      "........", "........"}));
}

TEST(RasterizeTransparencyGroup, DashesAlternateAlongThePath) {
  // Horizontal line y = 0.75 (a row of centres at scale 2) from x 0 to 8,
  // width 0.5. Dash [2] is used as [2 2]: period 4, dash on [0, 2).
  // Centres x = 0.25 + 0.5 i; phase 0: i 0..3 dash, 4..7 gap, 8..11 dash, 12..15 gap.
  layout::Shape line = Stroked(Polygon({{0, 0.75}, {8, 0.75}}, false), kRed, 0.5);
  line.dash = {2.0};
  EXPECT_EQ(AlphaMap(Render({line}, 8, 2))[1], "####....####....");
  // Phase 1: position x + 1 is in a dash for x in [-1, 1) and [3, 5) and [7, 9).
  line.dash_phase = 1.0;
  EXPECT_EQ(AlphaMap(Render({line}, 8, 2))[1], "##....####....##");
  // [1 3]: period 4, dash on [0, 1): centres 0.25, 0.75, 4.25, 4.75.
  line.dash = {1.0, 3.0};
  line.dash_phase = 0.0;
  EXPECT_EQ(AlphaMap(Render({line}, 8, 2))[1], "##......##......");
}

TEST(RasterizeTransparencyGroup, OnlyTheStoredBoxIsVisited) {
  // The path covers (0, 0)-(4, 4) but the box says (1, 1)-(2, 2).
  layout::Shape shape = Filled(Rectangle(0, 0, 4, 4), kRed);
  shape.left = 1;
  shape.top = 1;
  shape.width = 1;
  shape.height = 1;
  EXPECT_EQ(AlphaMap(Render({shape}, 4, 4, 1.0)), (Rows{"....", ".#..", "....", "...."}));
}

TEST(RasterizeTransparencyGroup, ShapesOffTheBitmapOrWithoutSegmentsPaintNothing) {
  const Rows empty{"....", "....", "....", "...."};
  // Wholly left of and below the group rectangle, stroke included.
  layout::Shape left = Filled(Rectangle(-9, 0, -5, 4), kRed);
  left.strokes = true;
  left.stroke_width = 2;
  EXPECT_EQ(AlphaMap(Render({left, Filled(Rectangle(0, 5, 4, 9), kRed)}, 4, 4, 1.0)), empty);
  // A lone moveto: a path, but no segment.
  EXPECT_EQ(AlphaMap(Render({Filled({{layout::kMoveTo, 1, 1}}, kRed)}, 4, 4, 1.0)), empty);
  // Partly off: only the part on the bitmap is painted.
  EXPECT_EQ(AlphaMap(Render({Filled(Rectangle(-2, -2, 1, 1), kRed)}, 4, 4, 1.0)), (Rows{"#...", "....", "....", "...."}));
}

TEST(RasterizeTransparencyGroup, PaintsInStablePaintOrder) {
  layout::Shape red = Filled(Rectangle(0, 0, 1, 1), kRed);
  layout::Shape green = Filled(Rectangle(0, 0, 1, 1), kGreen);
  layout::Shape blue = Filled(Rectangle(0, 0, 1, 1), kBlue);
  red.paint_order = 5;
  green.paint_order = 3;
  blue.paint_order = 4;
  EXPECT_EQ(PixelAt(Render({red, green, blue}, 1, 1, 1.0), 0, 0), (Bytes{255, 0, 0, 255}));
  // Equal paint orders keep the input order: the last one given is on top.
  red.paint_order = green.paint_order = blue.paint_order = 7;
  EXPECT_EQ(PixelAt(Render({red, green, blue}, 1, 1, 1.0), 0, 0), (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(Render({blue, red, green}, 1, 1, 1.0), 0, 0), (Bytes{0, 255, 0, 255}));
}

TEST(RasterizeTransparencyGroup, BlendsAgainstEarlierShapesAndStrokesOverItsOwnFill) {
  // Multiply of (255, 128, 0) over opaque (0, 255, 255) gives (0, 128, 0).
  layout::Shape under = Filled(Rectangle(0, 0, 2, 1), {0, 255, 255});
  layout::Shape over = Filled(Rectangle(1, 0, 2, 1), {255, 128, 0});
  over.blend_mode = layout::kBlendMultiply;
  over.paint_order = 1;
  const PositionedBitmap blended = Render({under, over}, 2, 1, 1.0);
  EXPECT_EQ(PixelAt(blended, 0, 0), (Bytes{0, 255, 255, 255}));
  EXPECT_EQ(PixelAt(blended, 1, 0), (Bytes{0, 128, 0, 255}));
  // Fill red, stroke blue 1 pt wide on (1, 1)-(4, 4) at scale 1: the ring of
  // centres within 0.5 of the outline is blue, the middle red, and a half
  // transparent stroke shows the fill beneath it.
  layout::Shape both = Filled(Rectangle(1, 1, 4, 4), kRed);
  both.strokes = true;
  both.stroke_rgb = kBlue;
  both.stroke_width = 1.0;
  const PositionedBitmap ring = Render({both}, 5, 5, 1.0);
  EXPECT_EQ(PixelAt(ring, 2, 2), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(ring, 1, 2), (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(ring, 0, 2), (Bytes{0, 0, 255, 255}));  // outside the fill, still on the stroke
  both.stroke_alpha = 0.5;
  // Half blue over opaque red: R = 0.5 → 127.5 → 128, B = 0.5 → 128.
  EXPECT_EQ(PixelAt(Render({both}, 5, 5, 1.0), 1, 2), (Bytes{128, 0, 128, 255}));
}

TEST(FlattenPathForRaster, KeepsArcLengthsAndClosesBackToTheStart) {
  // (0, 0) → (3, 0) → (3, 4) → close: lengths 0, 3, 7; a lineto after the
  // close continues from the start.
  std::vector<layout::PathElement> path = Polygon({{0, 0}, {3, 0}, {3, 4}});
  path.push_back({layout::kLineTo, 0, 4});
  const std::vector<RasterSegment> segments = FlattenPathForRaster(path);
  ASSERT_EQ(segments.size(), 4u);
  const double expected[4][5] = {{0, 0, 3, 0, 0}, {3, 0, 3, 4, 3}, {3, 4, 0, 0, 7}, {0, 0, 0, 4, 12}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(segments[k].x0, expected[k][0]) << k;
    EXPECT_EQ(segments[k].y0, expected[k][1]) << k;
    EXPECT_EQ(segments[k].x1, expected[k][2]) << k;
    EXPECT_EQ(segments[k].y1, expected[k][3]) << k;
    EXPECT_EQ(segments[k].start_length, expected[k][4]) << k;
  }
  // A cubic becomes 24 pieces ending exactly on its end point; lineto and
  // curveto before any moveto are ignored.
  const std::vector<layout::PathElement> curve = {{layout::kLineTo, 5, 5},
                                                  {layout::kMoveTo, 0, 0},
                                                  {layout::kCurveTo, 0, 1, 1, 1, 1, 0}};
  const std::vector<RasterSegment> pieces = FlattenPathForRaster(curve);
  ASSERT_EQ(pieces.size(), 24u);
  EXPECT_EQ(pieces.back().x1, 1.0);
  EXPECT_EQ(pieces.back().y1, 0.0);
  // The midpoint t = 1/2 of this cubic is (0.5, 0.75) (end of piece 12).
  EXPECT_DOUBLE_EQ(pieces[11].x1, 0.5);
  EXPECT_DOUBLE_EQ(pieces[11].y1, 0.75);
}

TEST(RasterizeTransparencyGroup, RefusesBadRectanglesShapesAndSizesInThatOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const layout::Shape good = Filled(Rectangle(0, 0, 1, 1), kRed);
  layout::Shape bad_point = good;
  bad_point.path[1].x3 = nan;  // unused by a lineto, still checked
  layout::Shape no_paint = good;
  no_paint.fills = false;
  layout::Shape empty_path = good;
  empty_path.path.clear();
  layout::Shape zero_dash = good;
  zero_dash.dash = {0.0, 0.0};
  layout::Shape negative_dash = good;
  negative_dash.dash = {1.0, -1.0};
  layout::Shape nan_alpha = good;
  nan_alpha.stroke_shape_alpha = nan;
  struct Case {
    const char* what;
    std::vector<layout::Shape> shapes;
    double x0, y0, x1, y1, scale;
    std::uint64_t limit;
    core::ErrorCode code;
    std::string message;
  };
  const std::string kBounds = "Invalid transparency-group raster bounds";
  const std::string kStyle = "Transparency-group rasterization does not support this path style";
  const std::string kSize = "Transparency-group raster dimensions exceed the limit";
  const std::string kBytes = "RGBA bitmap exceeds the configured byte limit";
  const Case cases[] = {
      {"no shapes", {}, 0, 0, 1, 1, 1, kLimit, core::InvalidArgument, kBounds},
      {"NaN corner", {good}, nan, 0, 1, 1, 1, kLimit, core::InvalidArgument, kBounds},
      {"inverted", {good}, 1, 0, 1, 1, 1, kLimit, core::InvalidArgument, kBounds},
      {"zero scale", {good}, 0, 0, 1, 1, 0, kLimit, core::InvalidArgument, kBounds},
      {"bounds before shapes", {bad_point}, 0, 0, 1, 1, -1, kLimit, core::InvalidArgument, kBounds},
      {"NaN path point", {good, bad_point}, 0, 0, 1, 1, 1, kLimit, core::Unsupported, kStyle},
      {"neither fill nor stroke", {no_paint}, 0, 0, 1, 1, 1, kLimit, core::Unsupported, kStyle},
      {"empty path", {empty_path}, 0, 0, 1, 1, 1, kLimit, core::Unsupported, kStyle},
      {"all-zero dash", {zero_dash}, 0, 0, 1, 1, 1, kLimit, core::Unsupported, kStyle},
      {"negative dash", {negative_dash}, 0, 0, 1, 1, 1, kLimit, core::Unsupported, kStyle},
      {"NaN shape opacity", {nan_alpha}, 0, 0, 1, 1, 1, kLimit, core::Unsupported, kStyle},
      {"too wide", {good}, 0, 0, 1e10, 1, 1, kLimit, core::LimitExceeded, kSize},
      {"over the byte limit", {good}, 0, 0, 2, 2, 1, 15, core::LimitExceeded, kBytes},
  };
  for (const Case& c : cases) {
    core::Result<PositionedBitmap> result =
        RasterizeTransparencyGroup(c.shapes, c.x0, c.y0, c.x1, c.y1, c.scale, c.limit);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.code(), c.code) << c.what;
    EXPECT_EQ(result.message(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace nxpdf::pdf
