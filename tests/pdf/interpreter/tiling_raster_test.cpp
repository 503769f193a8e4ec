// Tiling patterns: the tile range, its limits, the cell interpreted per
// tile through the real interpreter, and the picture clipped to the path.
// Tile counts are worked out by hand from the range rule (rounded outwards,
// then one more tile on every side).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/raster/raster_fallbacks.h"
#include "pdf/interpreter/raster_fixture.h"
#include "pdf/raster/tiling_raster.h"

namespace nxpdf::test {
namespace {

pdf::TilingPatternResource Cell(std::string_view content, double size = 10.0) {
  pdf::TilingPatternResource pattern;
  pattern.content = Bytes(content);
  pattern.bbox = {0, 0, size, size};
  pattern.x_step = size;
  pattern.y_step = size;
  return pattern;
}

core::Result<layout::Image> Tile(const layout::Shape& shape, const pdf::TilingPatternResource& pattern, RasterPage& p,
                                 const pdf::ContentResources& resources = {}) {
  return pdf::RasterizeTilingPattern(shape, pattern, resources, p.state, p.height, p.page, 0, kLimit);
}

int Count(const std::vector<std::string>& warnings, std::string_view text) {
  int n = 0;
  for (const std::string& w : warnings) n += w == text ? 1 : 0;
  return n;
}

constexpr std::string_view kUnknownShading = "Skipping unknown or unsupported PDF shading /S9";

TEST(TilingRaster, InterpretsFiveByFiveTilesAroundABoxInsideOneCell) {
  // Page 100 × 100, box (2, 2)-(4, 4): pattern space u 2..4, v 96..98.
  // Columns floor(-0.8) - 1 = -2 to ceil(0.4) + 1 = 2; rows floor(8.6) - 1 =
  // 7 to ceil(9.8) + 1 = 11: 5 × 5 tiles, each warning once.
  RasterPage p(100, 100);
  const auto picture = Tile(Rect(2, 2, 4, 4), Cell("/S9 sh 0 0 10 10 re f"), p);
  ASSERT_TRUE(picture) << picture.message();
  EXPECT_EQ(Count(p.page.warnings, kUnknownShading), 25);

  // A negative step gives the same tiles.
  pdf::TilingPatternResource negative = Cell("/S9 sh 0 0 10 10 re f");
  negative.x_step = -10;
  RasterPage q(100, 100);
  ASSERT_TRUE(Tile(Rect(2, 2, 4, 4), negative, q));
  EXPECT_EQ(Count(q.page.warnings, kUnknownShading), 25);
}

TEST(TilingRaster, AllowsAtMost4096Tiles) {
  // Cell (0, 0)-(c, c), steps c = 0.125, page 100 high so v = 100 - y. A
  // box from u, v = c / 2 to U, V spans ceil(U / c) + 4 columns and
  // ceil(V / c) + 4 rows: U = V = 7.5 gives 64 × 64 = 4096 tiles; U = 7.5625
  // gives 65 × 64.
  const pdf::TilingPatternResource pattern = Cell("0 0 0.0625 0.0625 re f", 0.125);
  RasterPage fits(100, 100);
  const auto picture = Tile(Rect(0.0625, 92.5, 7.5, 99.9375), pattern, fits);
  EXPECT_TRUE(picture) << picture.message();
  RasterPage over(100, 100);
  const auto refused = Tile(Rect(0.0625, 92.5, 7.5625, 99.9375), pattern, over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.code(), core::LimitExceeded);
  EXPECT_EQ(refused.message(), "The tiling pattern requires more than 4096 tiles");
}

TEST(TilingRaster, RefusesWhatItCannotTile) {
  struct Case {
    const char* name;
    pdf::TilingPatternResource pattern;
    layout::Shape shape;
    core::ErrorCode code;
    std::string message;
  } cases[] = {
      {"text in the cell", Cell("BT /F1 10 Tf (A) Tj ET"), Rect(2, 2, 4, 4), core::Unsupported,
       "The tiling pattern cell contains editable text or links"},
      {"nothing painted", Cell("0 0 m"), Rect(2, 2, 4, 4), core::Unsupported,
       "The tiling pattern cell paints no supported graphics"},
      {"zero step", [] { auto c = Cell("0 0 1 1 re f"); c.y_step = 0; return c; }(), Rect(2, 2, 4, 4),
       core::MalformedPdf, "The tiling pattern has invalid step values"},
      {"singular matrix", [] { auto c = Cell("0 0 1 1 re f"); c.matrix = {1, 1, 1, 1, 0, 0}; return c; }(),
       Rect(2, 2, 4, 4), core::MalformedPdf, "The tiling pattern matrix is singular"},
      {"tile index beyond a million", Cell("0 0 1 1 re f", 1e-5), Rect(2, 2, 40, 40), core::LimitExceeded,
       "The tiling pattern requires an excessive tile-coordinate range"},
      {"path off the page", Cell("0 0 1 1 re f"), Rect(200, 2, 300, 4), core::InvalidArgument,
       "The pattern-painted path has empty raster bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterPage p(100, 100);
    pdf::ContentResources resources;
    resources.fonts["F1"].widths = {{'A', 500}};
    const auto picture = Tile(c.shape, c.pattern, p, resources);
    ASSERT_FALSE(picture);
    EXPECT_EQ(picture.code(), c.code);
    EXPECT_EQ(picture.message(), c.message);
  }
}

TEST(TilingRaster, UncolouredCellTakesThePaintedPartsColour) {
  // The cell fills itself without a colour of its own; the path is a
  // stroke only, so the stroke colour paints it. The box (4, 4)-(6, 6)
  // widened by half the line width is (3.5, 3.5)-(6.5, 6.5).
  pdf::TilingPatternResource pattern = Cell("0 0 10 10 re f");
  pattern.colored = false;
  RasterPage p(100, 100);
  p.state.fill_color = {255, 0, 0};
  p.state.stroke_color = {0, 0, 255};
  layout::Shape shape = Rect(4, 4, 6, 6);
  shape.fills = false;
  shape.strokes = true;
  shape.stroke_width = 1.0;
  const auto picture = Tile(shape, pattern, p);
  ASSERT_TRUE(picture) << picture.message();
  EXPECT_EQ(picture->left, 3.5);
  EXPECT_EQ(picture->width, 3.0);
  const RgbaPixels png = ReadPngAsRgba(picture->encoded_bytes);
  ASSERT_EQ(png.width, 6u);
  // Pixel (1, 1) samples (4.25, 4.25), on the stroke; (3, 3) samples
  // (5.25, 5.25), inside the unfilled square.
  EXPECT_EQ(PixelAt(png, 1, 1), (Px{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(png, 3, 3)[3], 0);
}

TEST(TilingRaster, LaterTilesAndCellPicturesLieAbove) {
  // Cells of 10 points whose content overlaps the next tile to the right:
  // each tile paints red at its own x 0..10 and green at 10..15, over the
  // next tile. Tiles run by row, then column, so the next tile's red covers
  // the green: the overlap is red.
  RasterPage p(100, 100);
  const auto picture = Tile(Rect(0, 0, 30, 10), Cell("1 0 0 rg 0 0 10 10 re f 0 1 0 rg 10 0 5 10 re f"), p);
  ASSERT_TRUE(picture) << picture.message();
  const RgbaPixels png = ReadPngAsRgba(picture->encoded_bytes);
  EXPECT_EQ(PixelAt(png, 22, 10), (Px{255, 0, 0, 255}));  // x 11.25
}

TEST(TilingRaster, TranslucentCellsKeepTheirOpacity) {
  // A cell painted at fill alpha 0.5 (the cell borrows the caller's
  // resources): red with alpha round(127.5) = 128, and the same where two
  // tiles do not overlap. An opaque cell stays opaque.
  pdf::ContentResources resources;
  resources.graphics_states["Half"].fill_alpha = 0.5;
  struct Case {
    const char* content;
    Px pixel;
  } cases[] = {
      {"/Half gs 1 0 0 rg 0 0 10 10 re f", {255, 0, 0, 128}},
      {"1 0 0 rg 0 0 10 10 re f", {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    RasterPage p(100, 100);
    const auto picture = Tile(Rect(2, 2, 4, 4), Cell(c.content), p, resources);
    ASSERT_TRUE(picture) << picture.message();
    const RgbaPixels png = ReadPngAsRgba(picture->encoded_bytes);
    EXPECT_EQ(PixelAt(png, 1, 1), c.pixel);
    EXPECT_EQ(picture->decoded_samples[0], 255);
  }
}

TEST(TilingRaster, PlacingKeepsTheSolidPathOnFailureAndOrdersTheStroke) {
  RasterPage p(100, 100);
  layout::Shape shape = Rect(2, 2, 4, 4);
  shape.strokes = true;
  shape.paint_order = 3;
  p.page.next_paint_order = 7;
  const pdf::TilingPatternResource good = Cell("0 0 10 10 re f");
  ASSERT_TRUE(pdf::PlaceTilingPatternRaster(good, true, false, shape, {}, p.state, p.height, p.page, 0, kLimit));
  ASSERT_TRUE(pdf::PlaceTilingPatternRaster(good, false, true, shape, {}, p.state, p.height, p.page, 0, kLimit));
  ASSERT_EQ(p.page.images.size(), 2u);
  EXPECT_EQ(p.page.images[0].paint_order, 3u);
  EXPECT_EQ(p.page.images[1].paint_order, 7u);
  const pdf::TilingPatternResource empty = Cell("");
  EXPECT_FALSE(pdf::PlaceTilingPatternRaster(empty, true, false, shape, {}, p.state, p.height, p.page, 0, kLimit));
  EXPECT_EQ(p.page.warnings.back(),
            "Unable to rasterize PDF tiling pattern: The tiling pattern cell paints no supported graphics; "
            "preserving the solid path as a fallback");
}

// Hostile cells: one that paints with its own pattern through inherited
// resources, and one whose tiles together emit too many paths.
TEST(TilingRaster, CellPaintingItsOwnPatternKeepsItsSolidPath) {
  pdf::ContentResources resources;
  auto self = std::make_shared<pdf::TilingPatternResource>(Cell("/Pattern cs /P1 scn 0 0 10 10 re f"));
  resources.tiling_patterns["P1"] = self;
  RasterPage p(100, 100);
  const std::vector<std::uint8_t> content = Bytes("/Pattern cs /P1 scn 0 0 50 50 re f");
  ASSERT_TRUE(pdf::InterpretStream(content, p.height, resources, p.state, p.page, 0, kLimit));
  ASSERT_EQ(p.page.images.size(), 1u);  // the outer fill; inner cells kept their solid path
  EXPECT_TRUE(p.page.shapes.empty());
  EXPECT_GE(Count(p.page.warnings, "Skipping a PDF form, tiling pattern or Type 3 glyph that paints itself again "
                                   "through inherited resources"),
            1);
}

TEST(TilingRaster, TooManyPathsFromAllTilesStop) {
  // 2,001 paths a cell; only the 10 × 10 tiles that meet the box paint
  // (the others are clipped away): the 100th passes 200,000 with 200,100.
  std::string many;
  for (int k = 0; k < 2001; ++k) many += "0 0 1 1 re f ";
  RasterPage q(100, 100);
  const auto refused = Tile(Rect(0, 0, 100, 100), Cell(many), q);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.code(), core::LimitExceeded);
  EXPECT_EQ(refused.message(), "The tiled pattern emits too many paint operations");
}

}  // namespace
}  // namespace nxpdf::test
