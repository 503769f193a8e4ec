// Smooth shadings on a 10 × 10 point page (20 × 20 pixels): every expected
// byte is worked out by hand from the pixel centres (x + 0.5) / 2 and the
// shading geometry. The ramp used everywhere holds (k, 0, 255 - k, 255) at
// entry k, so a pixel's red byte is the ramp entry it took.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "pdf/raster/raster_fallbacks.h"
#include "pdf/raster/shading_raster.h"
#include "pdf/interpreter/raster_fixture.h"

namespace nxpdf::test {
namespace {

using pdf::ShadingResource;

ShadingResource Ramped(int type, std::array<double, 6> coords) {
  ShadingResource s;
  s.type = type;
  s.coords = coords;
  for (int k = 0; k < 256; ++k) {
    s.color_table[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(k), 0, static_cast<std::uint8_t>(255 - k),
                                                  255};
  }
  return s;
}

struct Painted {
  core::Result<layout::Image> picture = core::MakeErrorResult(core::Internal, "not run");
  RgbaPixels png;
};

Painted Paint(const ShadingResource& s, RasterPage& p, std::uint64_t limit = kLimit,
              const layout::Shape* shape = nullptr) {
  Painted out;
  out.picture = pdf::RasterizeShading(s, {}, p.state, p.height, p.page, 0, limit, shape);
  if (out.picture) out.png = ReadPngAsRgba(out.picture->encoded_bytes);
  return out;
}

Painted Paint(const ShadingResource& s) {
  RasterPage p(10, 10);
  return Paint(s, p);
}

TEST(ShadingRaster, AxialSamplesTheNearestRampEntry) {
  // Axis (0, 0)-(10, 0): t = x / 10 = (i + 0.5) / 20, entry lround(255 t).
  const Painted full = Paint(Ramped(2, {0, 0, 10, 0}));
  ASSERT_TRUE(full.picture) << full.picture.message();
  ASSERT_EQ(full.png.width, 20u);
  ASSERT_EQ(full.png.height, 20u);
  EXPECT_EQ(PixelAt(full.png, 0, 0), (Px{6, 0, 249, 255}));     // 6.375
  EXPECT_EQ(PixelAt(full.png, 9, 7), (Px{121, 0, 134, 255}));   // 121.125
  EXPECT_EQ(PixelAt(full.png, 19, 19), (Px{249, 0, 6, 255}));   // 248.625
  EXPECT_EQ(full.picture->decoded_samples, std::vector<std::uint8_t>(400, 255));

  // Axis (2, 0)-(8, 0) without extend: column 3 (x 1.75) lies before the
  // start, column 4 (x 2.25, t 0.25 / 6) takes entry lround(10.625) = 11.
  ShadingResource short_axis = Ramped(2, {2, 0, 8, 0});
  const Painted bare = Paint(short_axis);
  ASSERT_TRUE(bare.picture);
  EXPECT_EQ(PixelAt(bare.png, 3, 5)[3], 0);
  EXPECT_EQ(bare.picture->decoded_samples[5 * 20 + 3], 0);
  EXPECT_EQ(PixelAt(bare.png, 4, 5), (Px{11, 0, 244, 255}));
  EXPECT_EQ(PixelAt(bare.png, 16, 5)[3], 0);  // x 8.25
  short_axis.background = pdf::Rgba{1, 2, 3, 255};
  const Painted background = Paint(short_axis);
  EXPECT_EQ(PixelAt(background.png, 3, 5), (Px{1, 2, 3, 255}));
  short_axis.background.reset();
  short_axis.extend = {true, true};
  const Painted extended = Paint(short_axis);
  EXPECT_EQ(PixelAt(extended.png, 0, 5), (Px{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(extended.png, 19, 5), (Px{255, 0, 0, 255}));
}

TEST(ShadingRaster, RadialPicksTheRootByCircleOrder) {
  // Centre (5, 5) in user space is (5, 5) on the 10-point page. Pixel
  // (10, 10) samples layout (5.25, 5.25), user (5.25, 4.75): distance
  // d = 0.25 √2 = 0.353553 from the centre.
  struct Case {
    const char* name;
    std::array<double, 6> coords;
    bool extend_end;
    Px centre;  // pixel (10, 10)
    Px corner;  // pixel (0, 0): distance 4.75 √2 = 6.7175
  } cases[] = {
      // Point to radius 4: t = d / 4 = 0.0884, entry 22.54 -> 23; the corner
      // lies outside the end circle.
      {"growing", {5, 5, 0, 5, 5, 4}, false, {23, 0, 232, 255}, {0, 0, 0, 0}},
      {"growing, extended", {5, 5, 0, 5, 5, 4}, true, {23, 0, 232, 255}, {255, 0, 0, 255}},
      // Radius 4 to a point inside it: the smaller root s = 1 - d / 4 =
      // 0.9116, entry 232.46 -> 232.
      {"shrinking", {5, 5, 4, 5, 5, 0}, false, {232, 0, 23, 255}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadingResource s = Ramped(3, c.coords);
    s.extend = {false, c.extend_end};
    const Painted painted = Paint(s);
    ASSERT_TRUE(painted.picture) << painted.picture.message();
    EXPECT_EQ(PixelAt(painted.png, 10, 10), c.centre);
    EXPECT_EQ(PixelAt(painted.png, 0, 0), c.corner);
  }
}

TEST(ShadingRaster, FunctionBasedInterpolatesItsGridBilinearly) {
  // Domain 0..1 scaled by 10: lattice (0,0) black, (1,0) red, (0,1) green,
  // (1,1) white; row 0 lies at user y 0, the bottom of the page.
  ShadingResource s;
  s.type = 1;
  s.matrix = {10, 0, 0, 10, 0, 0};
  s.grid_size = 2;
  s.grid = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 255, 255}};
  const Painted painted = Paint(s);
  ASSERT_TRUE(painted.picture) << painted.picture.message();
  // Bottom-left pixel: u = v = 0.025, each lattice weight 0.025 -> 6.375.
  EXPECT_EQ(PixelAt(painted.png, 0, 19), (Px{6, 6, 0, 255}));
  // Pixel (10, 10): u 0.525, v 0.475: R 133.875, G 121.125, B 63.59.
  EXPECT_EQ(PixelAt(painted.png, 10, 10), (Px{134, 121, 64, 255}));

  s.grid_size = 1;
  s.grid.resize(1);
  const Painted refused = Paint(s);
  ASSERT_FALSE(refused.picture);
  EXPECT_EQ(refused.picture.code(), core::MalformedPdf);
  EXPECT_EQ(refused.picture.message(), "Function-based shading has an invalid matrix or color table");
}

TEST(ShadingRaster, RefusesUnpaintableShadingsWithTheirOwnMessages) {
  struct Case {
    const char* name;
    ShadingResource shading;
    pdf::Matrix ctm;
    std::optional<pdf::Rectangle> clip;
    core::ErrorCode code;
    std::string message;
  } cases[] = {
      {"zero axis", Ramped(2, {3, 3, 3, 3}), pdf::kIdentityMatrix, std::nullopt, core::MalformedPdf,
       "Axial shading has a degenerate axis"},
      {"same circles", Ramped(3, {1, 1, 2, 1, 1, 2}), pdf::kIdentityMatrix, std::nullopt, core::MalformedPdf,
       "Radial shading has identical start and end circles"},
      {"singular CTM", Ramped(2, {0, 0, 1, 0}), {1, 2, 2, 4, 0, 0}, std::nullopt, core::MalformedPdf,
       "PDF shading has a singular transform"},
      {"clip off the page", Ramped(2, {0, 0, 1, 0}), pdf::kIdentityMatrix, pdf::Rectangle{20, 20, 30, 30},
       core::InvalidArgument, "PDF shading has empty paint bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterPage p(10, 10);
    p.state.ctm = c.ctm;
    p.state.clip_rectangle = c.clip;
    const Painted painted = Paint(c.shading, p);
    ASSERT_FALSE(painted.picture);
    EXPECT_EQ(painted.picture.code(), c.code);
    EXPECT_EQ(painted.picture.message(), c.message);
  }
}

TEST(ShadingRaster, BBoxLimitsTheBoxAndClipsToItsQuadrilateral) {
  // The shear x' = x + 0.5 y takes BBox (0, 0)-(4, 10) to the layout
  // parallelogram (0, 10), (4, 10), (9, 0), (5, 0): the picture spans x 0..9.
  RasterPage p(10, 10);
  p.state.ctm = {1, 0, 0.5, 1, 0, 0};
  ShadingResource s = Ramped(2, {0, 0, 10, 0});
  s.bbox = std::array<double, 4>{0, 0, 4, 10};
  const Painted painted = Paint(s, p);
  ASSERT_TRUE(painted.picture) << painted.picture.message();
  EXPECT_EQ(painted.picture->width, 9.0);
  EXPECT_EQ(painted.picture->paint_order, 0u);
  ASSERT_EQ(painted.png.width, 18u);
  // Layout (0.25, 0.25) is left of the edge (0, 10)-(5, 0), which passes
  // x 4.875 there.
  EXPECT_EQ(PixelAt(painted.png, 0, 0)[3], 0);
  EXPECT_EQ(painted.picture->decoded_samples[0], 0);
  // Layout (4.75, 5.25) is user (4.75, 4.75), shading x 2.375: entry
  // lround(60.56) = 61.
  EXPECT_EQ(PixelAt(painted.png, 9, 10), (Px{61, 0, 194, 255}));
}

TEST(ShadingRaster, OpacityGoesIntoAlphaAndTheShapePlaneFollowsTheFlag) {
  // Fill alpha 0.5: alpha round(255 × 0.5) = 128; the plane keeps the
  // colour's own alpha unless alpha is shape.
  for (const bool alpha_is_shape : {false, true}) {
    SCOPED_TRACE(alpha_is_shape);
    RasterPage p(10, 10);
    p.state.fill_alpha = 0.5;
    p.state.alpha_is_shape = alpha_is_shape;
    const Painted painted = Paint(Ramped(2, {0, 0, 10, 0}), p);
    ASSERT_TRUE(painted.picture);
    EXPECT_EQ(PixelAt(painted.png, 0, 0), (Px{6, 0, 249, 128}));
    EXPECT_EQ(painted.picture->decoded_samples[0], alpha_is_shape ? 128 : 255);
  }
}

// A Coons patch that is the square (0, 0)-(3, 3) with its boundary points
// at the thirds of the edges is flat and single-coloured.
pdf::MeshPatch FlatSquarePatch(pdf::Rgba color) {
  pdf::MeshPatch patch;
  const std::array<std::array<double, 2>, 12> boundary{
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}}};
  for (std::size_t k = 0; k < 12; ++k) patch.points[k] = boundary[k];
  patch.colors = {color, color, color, color};
  return patch;
}

TEST(MeshShading, FlatCoonsPatchSplitsTwiceIntoThirtyTwoTriangles) {
  ShadingResource s;
  s.type = 6;
  const pdf::MeshPatch patch = FlatSquarePatch({10, 20, 30, 255});
  std::vector<pdf::MeshTriangle> triangles;
  const pdf::Matrix identity = pdf::kIdentityMatrix;
  const pdf::PatchSubdivision work{s, identity, 10.0, patch, triangles, 1000};
  const auto at = [&](double u, double v) { return pdf::EvaluatePatchPoint(s, identity, 10.0, patch, u, v); };
  // Corner (1, 1) of the patch is point 6, (3, 3); (0, 1) is point 9.
  EXPECT_EQ(at(1, 1).x, 3.0);
  EXPECT_EQ(at(0, 1).y, 3.0);
  EXPECT_EQ(at(0.5, 0.5).page_y, 10.0 - 1.5);
  ASSERT_TRUE(pdf::SubdividePatch(work, 0, 0, 1, 1, at(0, 0), at(1, 0), at(1, 1), at(0, 1), 0));
  EXPECT_EQ(triangles.size(), 32u);
  // The first quarter of the first quarter: s, t in 0..0.25, that is
  // x, y in 0..0.75.
  EXPECT_EQ(triangles[0].x0, 0.0);
  EXPECT_EQ(triangles[0].x1, 0.75);
  EXPECT_EQ(triangles[0].y2, 0.75);
  EXPECT_EQ(triangles[0].color0, (pdf::Rgba{10, 20, 30, 255}));

  std::vector<pdf::MeshTriangle> capped;
  const pdf::PatchSubdivision small{s, identity, 10.0, patch, capped, 31};
  EXPECT_FALSE(pdf::SubdividePatch(small, 0, 0, 1, 1, at(0, 0), at(1, 0), at(1, 1), at(0, 1), 0));
}

TEST(MeshShading, PatchTrianglesAreCappedByTheByteLimit) {
  // One 3 × 3 point patch needs 32 triangles of 88 bytes: 2816 bytes. The
  // page is 2 × 2 points, a 4 × 4 bitmap of 64 bytes that always fits.
  ShadingResource s;
  s.type = 6;
  s.patches = {FlatSquarePatch({200, 0, 0, 255})};
  for (const auto& [limit, ok] : std::vector<std::pair<std::uint64_t, bool>>{{2815, false}, {2816, true}}) {
    RasterPage p(2, 2);
    const Painted painted = Paint(s, p, limit);
    ASSERT_EQ(static_cast<bool>(painted.picture), ok) << limit;
    if (!ok) {
      EXPECT_EQ(painted.picture.code(), core::LimitExceeded);
      EXPECT_EQ(painted.picture.message(), "PDF patch shading exceeds the triangle limit");
    } else {
      // User (0..2, 0..2) is inside the patch: every pixel is painted.
      EXPECT_EQ(PixelAt(painted.png, 0, 0), (Px{200, 0, 0, 255}));
      EXPECT_EQ(PixelAt(painted.png, 3, 3), (Px{200, 0, 0, 255}));
    }
  }
}

TEST(MeshShading, TrianglesInterpolateCornersOrTheRampParameter) {
  // Triangle (0,0), (10,0), (0,10) in user space: the lower-left half of the
  // page. Pixel (0, 19) samples user (0.25, 0.25): weights 0.95, 0.025,
  // 0.025.
  pdf::MeshTriangle tri;
  tri.x1 = 10;
  tri.y2 = 10;
  tri.color0 = {0, 0, 0, 255};
  tri.color1 = {255, 0, 0, 255};
  tri.color2 = {0, 255, 0, 0};  // the vertex alpha is not used
  tri.t0 = 0.0;
  tri.t1 = 1.0;
  tri.t2 = 0.0;
  ShadingResource s = Ramped(4, {});
  s.triangles = {tri};
  RasterPage plain(10, 10);
  plain.state.fill_alpha = 0.5;
  const Painted corners = Paint(s, plain);
  ASSERT_TRUE(corners.picture) << corners.picture.message();
  EXPECT_EQ(PixelAt(corners.png, 0, 19), (Px{6, 6, 0, 128}));  // 6.375 each, alpha 127.5 -> 128
  EXPECT_EQ(PixelAt(corners.png, 19, 0)[3], 0);                // the other half
  EXPECT_EQ(corners.picture->decoded_samples[19 * 20], 255);

  // With a function: parameter 0.025 over t 0..1 is ramp position 6.375,
  // between entries 6 and 7: red 6.375 -> 6, blue 248.625 -> 249.
  s.parametric = true;
  const Painted ramp = Paint(s);
  EXPECT_EQ(PixelAt(ramp.png, 0, 19), (Px{6, 0, 249, 255}));

  // Three collinear vertices paint nothing.
  tri.x2 = 5;
  tri.y2 = 0;
  s.triangles = {tri};
  const Painted flat = Paint(s);
  ASSERT_TRUE(flat.picture);
  EXPECT_EQ(flat.picture->decoded_samples, std::vector<std::uint8_t>(400, 0));
}

TEST(ShadingPattern, PaintsInsideThePathAndOrdersTheStrokeAfterTheFill) {
  // Pattern axis (0, 0)-(10, 0) in pattern space, page matrix identity; the
  // path is the rectangle (2, 2)-(6, 6), filled and stroked with width 0.
  RasterPage p(10, 10);
  pdf::ShadingPatternResource pattern;
  pattern.shading = Ramped(2, {0, 0, 10, 0});
  layout::Shape shape = Rect(2, 2, 6, 6);
  shape.strokes = true;
  shape.stroke_width = 0.0;
  shape.paint_order = 4;
  p.page.next_paint_order = 9;
  ASSERT_TRUE(pdf::PlaceShadingPatternRaster(pattern, true, false, shape, {}, p.state, p.height, p.page, 0, kLimit));
  ASSERT_TRUE(pdf::PlaceShadingPatternRaster(pattern, false, true, shape, {}, p.state, p.height, p.page, 0, kLimit));
  ASSERT_EQ(p.page.images.size(), 2u);
  EXPECT_EQ(p.page.images[0].paint_order, 4u);
  EXPECT_EQ(p.page.images[1].paint_order, 9u);
  EXPECT_EQ(p.page.next_paint_order, 10u);
  // The fill covers (2, 2)-(6, 6) = 8 × 8 pixels; its pixel (0, 0) samples
  // x 2.25: entry lround(57.375) = 57.
  const layout::Image& fill = p.page.images[0];
  EXPECT_EQ(fill.left, 2.0);
  EXPECT_EQ(fill.width, 4.0);
  const RgbaPixels fill_png = ReadPngAsRgba(fill.encoded_bytes);
  EXPECT_EQ(PixelAt(fill_png, 0, 0), (Px{57, 0, 198, 255}));
  // The hairline stroke widens the box by a quarter point on each side:
  // (1.75, 1.75)-(6.25, 6.25), 9 × 9 pixels; the pixel at the box centre
  // lies inside the rectangle, away from the line.
  const layout::Image& stroke = p.page.images[1];
  EXPECT_EQ(stroke.left, 1.75);
  const RgbaPixels stroke_png = ReadPngAsRgba(stroke.encoded_bytes);
  ASSERT_EQ(stroke_png.width, 9u);
  EXPECT_EQ(PixelAt(stroke_png, 4, 4)[3], 0);
  EXPECT_EQ(PixelAt(stroke_png, 0, 4)[3], 255);  // x 2.0 on the left edge

  pdf::ShadingPatternResource broken;
  broken.shading = Ramped(2, {1, 1, 1, 1});
  EXPECT_FALSE(pdf::PlaceShadingPatternRaster(broken, true, false, shape, {}, p.state, p.height, p.page, 0, kLimit));
  EXPECT_EQ(p.page.warnings.back(),
            "Unable to rasterize PDF shading pattern: Axial shading has a degenerate axis; preserving the solid path "
            "as a fallback");
}

}  // namespace
}  // namespace nxpdf::test
