// The conventions every fallback shares (raster box, clip coverage, the
// finishing soft mask), soft-masked paths, pictures and page blending.
// Expected pixels are worked out by hand from the pixel centres
// (x0 + (i + 0.5) / 2, y0 + (j + 0.5) / 2).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/encoded_image.h"
#include "pdf/raster/raster_fallbacks.h"
#include "pdf/interpreter/raster_fixture.h"
#include "pdf/raster/soft_mask_raster.h"

namespace nxpdf::test {
namespace {

pdf::ClipPath ClipOf(const layout::Shape& shape) { return pdf::ClipPath{shape.path, false}; }

pdf::RgbaBitmap Opaque(std::uint32_t width, std::uint32_t height) {
  return pdf::RgbaBitmap{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
}

std::uint8_t AlphaAt(const pdf::RgbaBitmap& b, std::uint32_t i, std::uint32_t j) {
  return b.pixels[(std::size_t{j} * b.width + i) * 4 + 3];
}

TEST(ClipCoverage, EachPathIntersectsTheClip) {
  // Box (0, 0)-(4, 4) is 8 × 8 pixels; the left half and the top half leave
  // the top-left quadrant.
  const pdf::Rectangle box{0, 0, 4, 4};
  const std::vector<pdf::ClipPath> both{ClipOf(Rect(0, 0, 2, 4)), ClipOf(Rect(0, 0, 4, 2))};
  pdf::RgbaBitmap target = Opaque(8, 8);
  ASSERT_TRUE(pdf::ApplyClipPathsToBitmap(target, box, both, kLimit));
  EXPECT_EQ(AlphaAt(target, 1, 1), 255);
  EXPECT_EQ(AlphaAt(target, 5, 1), 0);
  EXPECT_EQ(AlphaAt(target, 1, 5), 0);
  EXPECT_EQ(target.pixels[(5 * 8 + 5) * 4], 255);  // colour bytes stay

  // A path of close-path elements only has no point and clips nothing.
  layout::PathElement close;
  close.kind = layout::kClosePath;
  const std::vector<pdf::ClipPath> pointless{pdf::ClipPath{{close, close}, false}};
  pdf::RgbaBitmap untouched = Opaque(8, 8);
  ASSERT_TRUE(pdf::ApplyClipPathsToBitmap(untouched, box, pointless, kLimit));
  EXPECT_EQ(untouched.pixels, Opaque(8, 8).pixels);

  // The same on a plane; a plane of the wrong size fails only when there is
  // a path to apply.
  std::vector<std::uint8_t> plane(64, 200);
  ASSERT_TRUE(pdf::ApplyClipPathsToAlphaPlane(plane, 8, 8, box, both, kLimit));
  EXPECT_EQ(plane[1 * 8 + 1], 200);
  EXPECT_EQ(plane[1 * 8 + 5], 0);
  std::vector<std::uint8_t> wrong(63, 255);
  EXPECT_TRUE(pdf::ApplyClipPathsToAlphaPlane(wrong, 8, 8, box, {}, kLimit));
  const auto refused = pdf::ApplyClipPathsToAlphaPlane(wrong, 8, 8, box, both, kLimit);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.code(), core::InvalidArgument);
  EXPECT_EQ(refused.message(), "Transparency-group shape plane dimensions are invalid");
  EXPECT_EQ(wrong, std::vector<std::uint8_t>(63, 255));
}

TEST(RasterBox, FollowsTheShapeTheClipRectangleAndThePage) {
  layout::Shape hairline;  // zero-width rule along y = 5 from x 1 to 3
  hairline.path = {{layout::kMoveTo, 1, 5}, {layout::kLineTo, 3, 5}};
  hairline.left = 1;
  hairline.top = 5;
  hairline.width = 2;
  hairline.strokes = true;
  hairline.stroke_width = 0.0;
  struct Case {
    const char* name;
    layout::Shape shape;
    std::optional<pdf::Rectangle> clip;
    pdf::Rectangle expected;  // left, top, width, height of the picture; empty: fails
    std::uint32_t columns, rows;
  } cases[] = {
      // 0.3 points wide: ceil(0.6) = 1 column, the picture stays 0.3 wide.
      {"narrow", Rect(1, 1, 1.3, 2), std::nullopt, {1, 1, 0.3, 1}, 1, 2},
      {"cut by the page", Rect(-2, 8, 3, 12), std::nullopt, {0, 8, 3, 2}, 6, 4},
      {"cut by the clip rectangle", Rect(0, 0, 10, 10), pdf::Rectangle{2, 3, 4, 9}, {2, 3, 2, 6}, 4, 12},
      // Widened by max(0, 0.5) / 2 on each side: one row on y 4.75..5.25.
      {"hairline", hairline, std::nullopt, {0.75, 4.75, 2.5, 0.5}, 5, 1},
      {"off the page", Rect(12, 1, 14, 2), std::nullopt, {}, 0, 0},
      {"outside the clip rectangle", Rect(1, 1, 2, 2), pdf::Rectangle{5, 5, 6, 6}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterPage p(10, 10);
    p.state.clip_rectangle = c.clip;
    const auto picture = pdf::RasterizeSoftMaskedPath(c.shape, nullptr, {}, p.state, p.height, p.page, 0, kLimit);
    if (c.columns == 0) {
      ASSERT_FALSE(picture);
      EXPECT_EQ(picture.code(), core::InvalidArgument);
      EXPECT_EQ(picture.message(), "The soft-masked path has empty raster bounds");
      continue;
    }
    ASSERT_TRUE(picture) << picture.message();
    EXPECT_DOUBLE_EQ(picture->left, c.expected[0]);
    EXPECT_DOUBLE_EQ(picture->top, c.expected[1]);
    EXPECT_DOUBLE_EQ(picture->width, c.expected[2]);
    EXPECT_DOUBLE_EQ(picture->height, c.expected[3]);
    const RgbaPixels png = ReadPngAsRgba(picture->encoded_bytes);
    EXPECT_EQ(png.width, c.columns);
    EXPECT_EQ(png.height, c.rows);
    EXPECT_EQ(picture->decoded_samples.size(), std::size_t{c.columns} * c.rows);
  }
  // The hairline is painted: pixel 2 samples (2.0, 5.0), on the line.
  RasterPage p(10, 10);
  const auto line = pdf::RasterizeSoftMaskedPath(hairline, nullptr, {}, p.state, p.height, p.page, 0, kLimit);
  ASSERT_TRUE(line);
  EXPECT_EQ(PixelAt(ReadPngAsRgba(line->encoded_bytes), 2, 0)[3], 255);
}

TEST(SoftMaskedPath, ClipPathMakesTheOutsideTransparent) {
  // Triangle (0, 0), (4, 0), (0, 4) clipping a red square (0, 0)-(4, 4).
  RasterPage p(10, 10);
  layout::Shape triangle;
  triangle.path = {{layout::kMoveTo, 0, 0}, {layout::kLineTo, 4, 0}, {layout::kLineTo, 0, 4}};
  p.state.clip_paths.push_back(pdf::ClipPath{triangle.path, false});
  layout::Shape square = Rect(0, 0, 4, 4, {255, 0, 0});
  square.paint_order = 6;
  square.blend_mode = layout::kBlendMultiply;
  const auto picture = pdf::RasterizeSoftMaskedPath(square, nullptr, {}, p.state, p.height, p.page, 0, kLimit);
  ASSERT_TRUE(picture) << picture.message();
  EXPECT_EQ(picture->paint_order, 6u);
  EXPECT_EQ(picture->blend_mode, layout::kBlendMultiply);
  EXPECT_EQ(picture->format, "png");
  EXPECT_EQ(picture->media_type, "image/png");
  const RgbaPixels png = ReadPngAsRgba(picture->encoded_bytes);
  EXPECT_EQ(PixelAt(png, 0, 0), (Px{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(png, 7, 7)[3], 0);
  EXPECT_EQ(picture->decoded_samples[0], 255);
  EXPECT_EQ(picture->decoded_samples[63], 0);
}

std::shared_ptr<pdf::SoftMaskResource> Mask(int subtype, std::string_view group_content, double backdrop = 0.0) {
  auto mask = std::make_shared<pdf::SoftMaskResource>();
  mask->subtype = subtype;
  mask->backdrop = backdrop;
  mask->group = std::make_shared<pdf::FormResource>();
  mask->group->content = Bytes(group_content);
  return mask;
}

TEST(SoftMask, ModulatesTheMaskedAlpha) {
  std::array<std::uint8_t, 256> inverted{};
  for (int k = 0; k < 256; ++k) inverted[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(255 - k);
  struct Case {
    const char* name;
    std::shared_ptr<pdf::SoftMaskResource> mask;
    std::uint8_t left, right;  // alpha at pixels (2, 10) and (17, 10)
  } cases[] = {
      // White over the left half: Lum 1 there, the backdrop 0.25 (64) elsewhere.
      {"luminosity over part", Mask(1, "1 g 0 0 5 10 re f", 0.25), 255, 64},
      {"alpha of a bbox-limited group", [] {
         auto m = Mask(0, "0 0 10 10 re f");
         m->group->has_bbox = true;
         m->group->bbox = {0, 0, 5, 10};
         return m;
       }(), 255, 0},
      // Outside the group's bbox an Alpha mask is the transfer function of
      // alpha 0 (PDF Reference 1.7, 7.5.4), whatever the backdrop: here 200,
      // while the inside gives the table's 128 for alpha 1.
      {"alpha of a bbox-limited group through the table", [] {
         auto m = Mask(0, "0 0 10 10 re f", 0.5);
         m->group->has_bbox = true;
         m->group->bbox = {0, 0, 5, 10};
         m->transfer.fill(0);
         m->transfer[0] = 200;
         m->transfer[255] = 128;
         return m;
       }(), 128, 200},
      // A group that paints nothing is a transparent mask: an Alpha mask
      // hides everything, a Luminosity mask gives its backdrop.
      {"empty group, alpha", Mask(0, ""), 0, 0},
      {"empty group, luminosity", Mask(1, "", 0.5), 128, 128},
      {"empty group, luminosity through the table", [&] {
         auto m = Mask(1, "", 0.5);
         m->transfer = inverted;  // index 128 gives 127
         return m;
       }(), 127, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterPage p(10, 10);
    p.state.soft_mask = c.mask;
    const auto picture = pdf::RasterizeSoftMaskedPath(Rect(0, 0, 10, 10, {255, 0, 0}), c.mask.get(), {}, p.state,
                                                      p.height, p.page, 0, kLimit);
    ASSERT_TRUE(picture) << picture.message();
    const RgbaPixels png = ReadPngAsRgba(picture->encoded_bytes);
    EXPECT_EQ(PixelAt(png, 2, 10)[3], c.left);
    EXPECT_EQ(PixelAt(png, 17, 10)[3], c.right);
    EXPECT_EQ(picture->decoded_samples[10 * 20 + 17], 255);  // alpha is not shape: the plane stays
  }
}

TEST(SoftMask, RefusesGroupsItCannotRender) {
  struct Case {
    const char* name;
    std::shared_ptr<pdf::SoftMaskResource> mask;
    core::ErrorCode code;
    std::string message;
  } cases[] = {
      {"text", Mask(0, "BT /F1 10 Tf (A) Tj ET 0 0 5 5 re f"), core::Unsupported,
       "The soft-mask group contains unsupported content"},
      {"no group", std::make_shared<pdf::SoftMaskResource>(), core::MalformedPdf,
       "The soft mask has no transparency group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterPage p(10, 10);
    pdf::ContentResources resources;
    resources.fonts["F1"].widths = {{'A', 500}};
    const auto bitmap =
        pdf::RasterizeSoftMask(*c.mask, resources, p.state, p.height, pdf::Rectangle{0, 0, 10, 10}, p.page, 0, kLimit);
    ASSERT_FALSE(bitmap);
    EXPECT_EQ(bitmap.code(), c.code);
    EXPECT_EQ(bitmap.message(), c.message);
  }
}

TEST(SoftMask, GroupStartsWithoutTheMaskedContentsSavedStates) {
  // A Q in the group finds nothing to restore: the saved tiny CTM of the
  // masked content does not shrink the group's full-page rectangle.
  RasterPage p(10, 10);
  pdf::SavedGraphicsState tiny;
  tiny.ctm = {0.1, 0, 0, 0.1, 0, 0};
  p.state.saved_states.push_back(tiny);
  const auto mask = Mask(0, "Q 0 0 10 10 re f");
  const auto bitmap =
      pdf::RasterizeSoftMask(*mask, {}, p.state, p.height, pdf::Rectangle{0, 0, 10, 10}, p.page, 0, kLimit);
  ASSERT_TRUE(bitmap) << bitmap.message();
  EXPECT_EQ(bitmap->pixels[(10 * 20 + 15) * 4 + 3], 255);
}

TEST(SoftMask, EmptyAlphaGroupHidesTextThroughItsOpacity) {
  pdf::ContentResources resources;
  resources.fonts["F1"].widths = {{'A', 500}};
  pdf::GraphicsStateResource gs;
  gs.soft_mask_given = true;
  gs.soft_mask = Mask(0, "");
  resources.graphics_states["G"] = gs;
  RasterPage p(100, 100);
  const std::vector<std::uint8_t> content = Bytes("/G gs BT /F1 10 Tf 10 10 Td (A) Tj ET");
  ASSERT_TRUE(pdf::InterpretStream(content, p.height, resources, p.state, p.page, 0, kLimit));
  ASSERT_EQ(p.page.text_runs.size(), 1u);
  EXPECT_EQ(p.page.text_runs[0].fill_alpha, 0.0);
}

// The mask's group is drawn in the space in effect when `gs` set it (ISO
// 32000-1, 11.6.5), not in the space of the content painted later. Its
// Alpha group covers x 0..5 of that space; the rectangle fills x 2..8 of the
// page. Pixel column 2 samples x 3.25, column 8 samples x 6.25.
TEST(SoftMask, GroupKeepsTheSpaceItWasSetIn) {
  struct Case {
    const char* name;
    const char* content;
    std::uint8_t at_3, at_6;  // alpha at x 3.25 and x 6.25
  } cases[] = {
      // Set before the shift: the mask stays on x 0..5 of the page.
      {"set before a cm", "/G gs 1 0 0 1 2 0 cm 0 0 6 10 re f", 255, 0},
      // Set after it: the mask moves with the space, onto x 2..7.
      {"set after a cm", "1 0 0 1 2 0 cm /G gs 0 0 6 10 re f", 255, 255},
      // Q brings back the mask and the space it was set in together.
      {"restored by Q", "/G gs q 1 0 0 1 -2 0 cm /G gs Q 1 0 0 1 2 0 cm 0 0 6 10 re f", 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdf::ContentResources resources;
    pdf::GraphicsStateResource gs;
    gs.soft_mask_given = true;
    gs.soft_mask = Mask(0, "0 0 5 10 re f");
    resources.graphics_states["G"] = gs;
    RasterPage p(10, 10);
    ASSERT_TRUE(pdf::InterpretStream(Bytes(c.content), p.height, resources, p.state, p.page, 0, kLimit));
    ASSERT_EQ(p.page.images.size(), 1u);
    const layout::Image& picture = p.page.images[0];
    EXPECT_DOUBLE_EQ(picture.left, 2.0);
    EXPECT_DOUBLE_EQ(picture.width, 6.0);
    const RgbaPixels png = ReadPngAsRgba(picture.encoded_bytes);
    EXPECT_EQ(PixelAt(png, 2, 10)[3], c.at_3);
    EXPECT_EQ(PixelAt(png, 8, 10)[3], c.at_6);
  }
}

std::vector<std::uint8_t> Png(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
  auto png = pdf::EncodePng(width, height, 4, rgba, kLimit);
  EXPECT_TRUE(png);
  return *png;
}

pdf::ImageResource PngImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
  pdf::ImageResource image;
  image.image.encoded_bytes = Png(width, height, std::move(rgba));
  image.image.extension = "png";
  image.image.media_type = "image/png";
  image.width = width;
  image.height = height;
  return image;
}

core::Result<layout::Image> Raster(const pdf::ImageResource& image, RasterPage& p) {
  return pdf::RasterizeImage(image, nullptr, {}, p.state, p.height, p.page, 0, kLimit);
}

TEST(ImageRaster, ResamplesThroughTheInverseTransform) {
  // Top pixel red, bottom blue; 10 × 10 points on a 10-point page.
  const pdf::ImageResource picture = PngImage(1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
  struct Case {
    const char* name;
    pdf::Matrix ctm;
    Px top, bottom;  // pixels (10, 0) and (10, 19)
  } cases[] = {
      {"upright", {10, 0, 0, 10, 0, 0}, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"mirrored vertically", {10, 0, 0, -10, 0, 10}, {0, 0, 255, 255}, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterPage p(10, 10);
    p.state.ctm = c.ctm;
    const auto raster = Raster(picture, p);
    ASSERT_TRUE(raster) << raster.message();
    const RgbaPixels png = ReadPngAsRgba(raster->encoded_bytes);
    EXPECT_EQ(PixelAt(png, 10, 0), c.top);
    EXPECT_EQ(PixelAt(png, 10, 19), c.bottom);
    EXPECT_EQ(raster->paint_order, 0u);
  }

  // Turned 45 degrees about (20, 20) on a 40-point page: the bounding box
  // x 12.93..27.07, y 5.86..20; its corners lie outside the square.
  RasterPage turned(40, 40);
  const double h = 10 / std::sqrt(2.0);
  turned.state.ctm = {h, h, -h, h, 20, 20};
  const auto raster = Raster(PngImage(1, 1, {0, 128, 0, 255}), turned);
  ASSERT_TRUE(raster) << raster.message();
  EXPECT_NEAR(raster->left, 20 - h, 1e-9);
  EXPECT_NEAR(raster->top, 20 - 2 * h, 1e-9);
  const RgbaPixels png = ReadPngAsRgba(raster->encoded_bytes);
  EXPECT_EQ(PixelAt(png, 0, 0)[3], 0);
  EXPECT_EQ(PixelAt(png, png.width - 1, png.height - 1)[3], 0);
  EXPECT_EQ(PixelAt(png, png.width / 2, png.height / 2), (Px{0, 128, 0, 255}));
}

TEST(ImageRaster, OpacityStencilsAndRefusals) {
  // Fill alpha 0.5: alpha 128; the plane is 255 unless alpha is shape.
  for (const bool alpha_is_shape : {false, true}) {
    RasterPage p(10, 10);
    p.state.ctm = {10, 0, 0, 10, 0, 0};
    p.state.fill_alpha = 0.5;
    p.state.alpha_is_shape = alpha_is_shape;
    const auto raster = Raster(PngImage(1, 1, {9, 8, 7, 255}), p);
    ASSERT_TRUE(raster);
    EXPECT_EQ(PixelAt(ReadPngAsRgba(raster->encoded_bytes), 3, 3), (Px{9, 8, 7, 128}));
    EXPECT_EQ(raster->decoded_samples[0], alpha_is_shape ? 128 : 255);
  }

  // A stencil paints its coverage in the fill colour; the plane follows it.
  pdf::ImageResource stencil;
  stencil.width = 2;
  stencil.height = 1;
  stencil.image.decoded_samples = {255, 0};
  stencil.name = "Im3";
  RasterPage s(10, 10);
  s.state.ctm = {10, 0, 0, 10, 0, 0};
  s.state.fill_color = {200, 100, 50};
  const auto masked = Raster(stencil, s);
  ASSERT_TRUE(masked) << masked.message();
  const RgbaPixels png = ReadPngAsRgba(masked->encoded_bytes);
  EXPECT_EQ(PixelAt(png, 2, 2), (Px{200, 100, 50, 255}));
  EXPECT_EQ(PixelAt(png, 17, 2)[3], 0);
  EXPECT_EQ(masked->decoded_samples[2], 255);
  EXPECT_EQ(masked->decoded_samples[17], 0);
  EXPECT_EQ(masked->description, "Im3");

  // Off the page fails before the (undecodable) picture is read.
  pdf::ImageResource broken;
  broken.image.encoded_bytes = {1, 2, 3};
  broken.image.extension = "png";
  struct Case {
    const char* name;
    pdf::Matrix ctm;
    core::ErrorCode code;
    std::string message;
  } cases[] = {
      {"off the page", {10, 0, 0, 10, 100, 100}, core::InvalidArgument, "The clipped image has empty raster bounds"},
      {"singular", {10, 10, 10, 10, 0, 0}, core::InvalidArgument, "The image transformation is singular"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterPage p(10, 10);
    p.state.ctm = c.ctm;
    const auto refused = Raster(broken, p);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.code(), c.code);
    EXPECT_EQ(refused.message(), c.message);
  }
}

constexpr std::string_view kBlendKept =
    "A PDF page blend mode was preserved as editable content because the page contains text or links";

// A 4 × 4 page: a yellow picture (paint order 1) under a cyan Multiply
// rectangle on its right half (paint order 2).
layout::Page BlendPage() {
  layout::Page page;
  page.width = 4;
  page.height = 4;
  layout::Image picture;
  picture.encoded_bytes = Png(1, 1, {255, 255, 0, 255});
  picture.format = "png";
  picture.media_type = "image/png";
  picture.width = 4;
  picture.height = 4;
  picture.paint_order = 1;
  page.images.push_back(picture);
  layout::Shape cyan = Rect(2, 0, 4, 4, {0, 255, 255});
  cyan.blend_mode = layout::kBlendMultiply;
  cyan.paint_order = 2;
  page.shapes.push_back(cyan);
  page.next_paint_order = 3;
  return page;
}

TEST(PageBlend, FlattensABlendedPageWithoutText) {
  layout::Page page = BlendPage();
  pdf::RasterizePageBlendOperations(page, kLimit);
  EXPECT_TRUE(page.shapes.empty());
  ASSERT_EQ(page.images.size(), 1u);
  EXPECT_EQ(page.raster_composition, 1);
  const layout::Image& flat = page.images[0];
  EXPECT_EQ(flat.paint_order, 1u);
  EXPECT_EQ(flat.blend_mode, layout::kBlendNormal);
  EXPECT_EQ(flat.width, 4.0);
  EXPECT_TRUE(flat.decoded_samples.empty());
  const RgbaPixels png = ReadPngAsRgba(flat.encoded_bytes);
  ASSERT_EQ(png.width, 8u);
  EXPECT_EQ(PixelAt(png, 1, 1), (Px{255, 255, 0, 255}));
  EXPECT_EQ(PixelAt(png, 6, 1), (Px{0, 255, 0, 255}));  // (1, 1, 0) × (0, 1, 1)
}

TEST(PageBlend, LeavesPagesItMustNotFlatten) {
  struct Case {
    const char* name;
    void (*change)(layout::Page&);
    std::uint64_t limit;
    std::vector<std::string> warnings;
  } cases[] = {
      {"text on the page, two blended elements", [](layout::Page& page) {
         page.text_runs.emplace_back();
         page.images[0].blend_mode = layout::kBlendScreen;
       }, kLimit, {std::string(kBlendKept)}},
      {"every element Normal", [](layout::Page& page) { page.shapes[0].blend_mode = layout::kBlendNormal; }, kLimit,
       {}},
      {"a capture page", [](layout::Page& page) { page.group_capture = true; }, kLimit, {}},
      // 8 × 8 pixels need 256 bytes.
      {"byte limit below one page bitmap", [](layout::Page&) {}, 255,
       {"Unable to rasterize PDF page blend operations: RGBA bitmap exceeds the configured byte limit; preserving "
        "the individual Word drawing objects"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Page page = BlendPage();
    c.change(page);
    pdf::RasterizePageBlendOperations(page, c.limit);
    pdf::RasterizePageBlendOperations(page, c.limit);  // warnings stay once per page
    EXPECT_EQ(page.warnings, c.warnings);
    EXPECT_EQ(page.shapes.size(), 1u);
    EXPECT_EQ(page.images.size(), 1u);
    EXPECT_EQ(page.raster_composition, 0);
  }
}

}  // namespace
}  // namespace nxpdf::test
