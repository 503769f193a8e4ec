// Placed pictures painted into a group bitmap, and the samplers. Fixtures are
// tiny PNG pictures; expected pixels are worked out by hand from the sample
// points and the placement.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "image/encoded_image.h"
#include "image/raster_fallback.h"
#include "pdf/raster/image_rasterizer.h"
#include "raster_test_support.h"

namespace nxpdf::pdf {
namespace {

using namespace raster_test;  // NOLINT(google-build-using-namespace)
using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::string>;

constexpr std::uint64_t kLimit = 1 << 24;

layout::Image Picture(std::uint32_t width, std::uint32_t height, const Bytes& rgba, double left, double top,
                      double box_width, double box_height) {
  layout::Image image;
  image.encoded_bytes = EncodePng(width, height, 4, rgba, kLimit).value();
  image.format = "png";
  image.media_type = "image/png";
  image.left = left;
  image.top = top;
  image.width = box_width;
  image.height = box_height;
  return image;
}

// Top-left red, top-right green, bottom-left blue, bottom-right white.
const Bytes kFourColours = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

PositionedBitmap Render(const std::vector<layout::Image>& images, double x1, double y1, double scale,
                        bool shape_mode = false) {
  core::Result<PositionedBitmap> result = RasterizeImageGroup(images, 0, 0, x1, y1, scale, kLimit, shape_mode);
  EXPECT_TRUE(result.has_value()) << result.message();
  return result.has_value() ? std::move(*result) : PositionedBitmap{};
}

TEST(RasterizeImageGroup, OneSourcePixelPerOutputPixelCopiesThePicture) {
  // 2 × 2 picture on a 1 × 1 pt box at scale 2: sx = sy = 1, point sampling.
  Bytes rgba = kFourColours;
  rgba[15] = 0;  // bottom-right transparent: painted as nothing
  const PositionedBitmap b = Render({Picture(2, 2, rgba, 0, 0, 1, 1)}, 1, 1, 2);
  EXPECT_EQ(b.pixels, (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0}));
  EXPECT_EQ(b.placement_width, 1.0);
  EXPECT_TRUE(b.plane.empty());
}

TEST(RasterizeImageGroup, StrongReductionsAverageTheirSourcePixels) {
  // One output pixel whose footprint is the whole 2 × 2 picture: colour is
  // the alpha-weighted mean, 255·255 / 765 = 85 per channel; alpha the mean
  // of 255, 255, 255, 0 = 191.25.
  Bytes rgba = kFourColours;
  rgba[15] = 0;
  const Bytes expected{85, 85, 85, 191};
  EXPECT_EQ(Render({Picture(2, 2, rgba, 0, 0, 1, 1)}, 1, 1, 1).pixels, expected);
  // Rotation 180 leaves sin θ at about 1.2e-16: still unrotated, still averaged.
  layout::Image turned = Picture(2, 2, rgba, 0, 0, 1, 1);
  turned.rotation = 180;
  EXPECT_EQ(Render({turned}, 1, 1, 1).pixels, expected);
  // Interpolated pictures are point-sampled instead: bilinear at the centre
  // weighs the four opaque pixels 1/4 each, (1 + 0 + 0 + 1) / 4 = 0.5 → 128.
  layout::Image smooth = Picture(2, 2, kFourColours, 0, 0, 1, 1);
  smooth.interpolate = true;
  EXPECT_EQ(Render({smooth}, 1, 1, 1).pixels, (Bytes{128, 128, 128, 255}));
}

TEST(RasterizeImageGroup, ReducedOpaquePicturesStayOpaqueAtTheirEdges) {
  // 4 × 4 opaque red on the box (0.25, 0.25) 1 × 1 pt at scale 2: sx = 2,
  // area sampling. The corner pixel's footprint is 2 × 2 source pixels of
  // which 1 × 1 lies on the picture; alpha is averaged over that part.
  Bytes red;
  for (int k = 0; k < 16; ++k) red.insert(red.end(), {255, 0, 0, 255});
  const PositionedBitmap b = Render({Picture(4, 4, red, 0.25, 0.25, 1, 1)}, 2, 2, 2);
  EXPECT_EQ(AlphaMap(b), (Rows{"###.", "###.", "###.", "...."}));
  EXPECT_EQ(PixelAt(b, 0, 0), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(b, 1, 0), (Bytes{255, 0, 0, 255}));
}

TEST(RasterizeImageGroup, PicturesOffTheBitmapPaintOnlyWhatLandsOnIt) {
  // Wholly outside the 2 × 2 pt group: nothing painted, no failure.
  EXPECT_EQ(Render({Picture(2, 2, kFourColours, 5, 5, 1, 1)}, 2, 2, 1).pixels, Bytes(16, 0));
  // Straddling the top-left corner: the 2 × 2 picture on (-1, -1)-(1, 1) at
  // scale 1 shows its bottom-right (white) pixel in the group's pixel (0, 0).
  const PositionedBitmap b = Render({Picture(2, 2, kFourColours, -1, -1, 2, 2)}, 2, 2, 1);
  EXPECT_EQ(PixelAt(b, 0, 0), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(b, 1, 1), (Bytes{0, 0, 0, 0}));
}

TEST(RasterizeImageGroup, RotationAndFlipsFollowThePlacement) {
  // Rotation 90 is clockwise on the page: the top edge (red, green) runs
  // down the right side, the left edge (red, blue) along the top.
  layout::Image turned = Picture(2, 2, kFourColours, 0, 0, 1, 1);
  turned.rotation = 90;
  EXPECT_EQ(Render({turned}, 1, 1, 2).pixels,
            (Bytes{0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 0, 255, 0, 255}));
  // Greys 10, 20, 30, 40 in a row; crop left 0.25 and flip: su = 0.25 + 0.75 (1 - u)
  // with u = 1/6, 1/2, 5/6 reads columns 3, 2, 1.
  layout::Image strip = Picture(4, 1, {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}, 0, 0, 3, 1);
  strip.crop_left = 0.25;
  strip.flip_horizontal = true;
  EXPECT_EQ(Render({strip}, 3, 1, 1).pixels, (Bytes{40, 40, 40, 255, 30, 30, 30, 255, 20, 20, 20, 255}));
  // Flip vertical on the 2 × 2 picture swaps its rows.
  layout::Image upside = Picture(2, 2, kFourColours, 0, 0, 1, 1);
  upside.flip_vertical = true;
  EXPECT_EQ(Render({upside}, 1, 1, 2).pixels,
            (Bytes{0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}));
}

TEST(RasterizeImageGroup, OpacityBlendModeAndPaintOrderApply) {
  layout::Image under = Picture(1, 1, {0, 255, 255, 255}, 0, 0, 1, 1);
  layout::Image over = Picture(1, 1, {255, 128, 0, 255}, 0, 0, 1, 1);
  over.paint_order = 2;
  under.paint_order = 1;
  over.blend_mode = layout::kBlendMultiply;
  // Given out of order, painted under first: Multiply gives (0, 128, 0).
  EXPECT_EQ(Render({over, under}, 1, 1, 1).pixels, (Bytes{0, 128, 0, 255}));
  layout::Image faint = Picture(1, 1, {255, 0, 0, 255}, 0, 0, 1, 1);
  faint.opacity = 0.5;
  EXPECT_EQ(Render({faint}, 1, 1, 1).pixels, (Bytes{255, 0, 0, 128}));
  faint.opacity = 7.0;  // clamped to 1
  EXPECT_EQ(Render({faint}, 1, 1, 1).pixels, (Bytes{255, 0, 0, 255}));
}

TEST(RasterizeImageGroup, ShapeModePaintsCoverage) {
  // Without a plane: opaque coverage scaled by the shape opacity, black,
  // over the whole box (1 × 1 pt at (1, 0) in a 2 × 1 pt group, scale 1).
  layout::Image image = Picture(2, 2, kFourColours, 1, 0, 1, 1);
  image.shape_opacity = 0.5;
  image.opacity = 0.1;  // not used for coverage
  EXPECT_EQ(Render({image}, 2, 1, 1, true).pixels, (Bytes{0, 0, 0, 0, 0, 0, 0, 128}));
  // With a plane: each output pixel takes its plane byte (scale 2, point sampling).
  image = Picture(2, 2, kFourColours, 0, 0, 1, 1);
  image.decoded_samples = {255, 0, 128, 64};
  EXPECT_EQ(Render({image}, 1, 1, 2, true).pixels,
            (Bytes{0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 64}));
  // Reduced (one output pixel for the four): the mean coverage 447 / 4 = 111.75.
  EXPECT_EQ(Render({image}, 1, 1, 1, true).pixels, (Bytes{0, 0, 0, 112}));
}

TEST(RasterizeImageGroup, RefusesBadBoundsPlacementsCropsPlanesAndPictures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const layout::Image good = Picture(2, 2, kFourColours, 0, 0, 1, 1);
  layout::Image flat = good;
  flat.height = 0;
  layout::Image spun = good;
  spun.rotation = nan;
  layout::Image cropped = good;
  cropped.crop_left = cropped.crop_right = 0.5;
  layout::Image negative_crop = good;
  negative_crop.crop_bottom = -0.1;
  layout::Image bad_plane = good;
  bad_plane.decoded_samples = {1, 2, 3};
  layout::Image gif = good;
  gif.format = "gif";
  layout::Image broken = good;
  broken.encoded_bytes.resize(20);
  struct Case {
    const char* what;
    std::vector<layout::Image> images;
    double x1, scale;
    core::ErrorCode code;
    std::string message;
  };
  const core::Result<RgbaBitmap> gif_error = DecodeRasterFallback("gif", good.encoded_bytes, kLimit);
  const core::Result<RgbaBitmap> broken_error = DecodeRasterFallback("png", broken.encoded_bytes, kLimit);
  ASSERT_FALSE(gif_error.has_value());
  ASSERT_FALSE(broken_error.has_value());
  const std::string kBounds = "Invalid image-group raster bounds";
  const Case cases[] = {
      {"no pictures", {}, 1, 1, core::InvalidArgument, kBounds},
      {"NaN corner", {good}, nan, 1, core::InvalidArgument, kBounds},
      {"zero scale", {good}, 1, 0, core::InvalidArgument, kBounds},
      {"too wide", {good}, 1e10, 1, core::LimitExceeded, "Image-group raster dimensions exceed the limit"},
      {"zero height", {good, flat}, 1, 1, core::InvalidArgument, "Image-group placement is invalid"},
      {"NaN rotation", {spun}, 1, 1, core::InvalidArgument, "Image-group placement is invalid"},
      {"crops summing to 1", {cropped}, 1, 1, core::InvalidArgument, "Image-group source crop is invalid"},
      {"negative crop", {negative_crop}, 1, 1, core::InvalidArgument, "Image-group source crop is invalid"},
      {"plane size", {bad_plane}, 1, 1, core::InvalidArgument,
       "Image source-shape plane does not match its decoded pixels"},
      {"no decoder", {gif}, 1, 1, gif_error.code(), gif_error.message()},
      {"undecodable", {broken}, 1, 1, broken_error.code(), broken_error.message()},
  };
  EXPECT_EQ(gif_error.code(), core::Unsupported);
  for (const Case& c : cases) {
    core::Result<PositionedBitmap> result = RasterizeImageGroup(c.images, 0, 0, c.x1, 1, c.scale, kLimit, false);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.code(), c.code) << c.what;
    EXPECT_EQ(result.message(), c.message) << c.what;
  }
}

TEST(DecodedImageMemo, DecodesEachEncodedPictureOnceAndChecksEachRecord) {
  const layout::Image four = Picture(2, 2, kFourColours, 0, 0, 1, 1);
  layout::Image moved = four;  // the same bytes painted elsewhere
  moved.left = 5;
  moved.decoded_samples = {1, 2, 3, 4};
  const layout::Image other = Picture(1, 1, {9, 8, 7, 255}, 0, 0, 1, 1);
  DecodedImageMemo memo(1 << 20);
  const layout::Image* const uses[] = {&four, &moved, &four};
  for (const layout::Image* image : uses) {
    core::Result<std::shared_ptr<const RgbaBitmap>> pixels = memo.Decode(*image, kLimit);
    ASSERT_TRUE(pixels.has_value()) << pixels.message();
    EXPECT_EQ((*pixels)->pixels, kFourColours);
  }
  EXPECT_EQ(memo.decodes(), 1u);
  core::Result<std::shared_ptr<const RgbaBitmap>> seven = memo.Decode(other, kLimit);
  ASSERT_TRUE(seven.has_value());
  EXPECT_EQ((*seven)->pixels, (Bytes{9, 8, 7, 255}));
  EXPECT_EQ(memo.decodes(), 2u);

  // A kept picture still answers for each record's placement, plane, format
  // and byte limit.
  layout::Image flat = four;
  flat.height = 0;
  layout::Image bad_plane = four;
  bad_plane.decoded_samples = {1, 2, 3};
  layout::Image gif = four;
  gif.format = "gif";
  struct Case {
    const char* what;
    const layout::Image& image;
    std::uint64_t limit;
    core::ErrorCode code;
  };
  const Case cases[] = {
      {"zero height", flat, kLimit, core::InvalidArgument},
      {"plane size", bad_plane, kLimit, core::InvalidArgument},
      {"other format", gif, kLimit, core::Unsupported},
      {"16 pixel bytes over a limit of 8", four, 8, core::LimitExceeded},
  };
  for (const Case& c : cases) {
    core::Result<std::shared_ptr<const RgbaBitmap>> refused = memo.Decode(c.image, c.limit);
    ASSERT_FALSE(refused.has_value()) << c.what;
    EXPECT_EQ(refused.code(), c.code) << c.what;
  }

  // With no budget nothing is kept, and each use decodes again.
  DecodedImageMemo none(0);
  for (int k = 0; k < 2; ++k) {
    core::Result<std::shared_ptr<const RgbaBitmap>> pixels = none.Decode(four, kLimit);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ((*pixels)->pixels, kFourColours);
  }
  EXPECT_EQ(none.decodes(), 2u);
}

TEST(SampleRgbaBitmap, NearestAndAlphaWeightedBilinear) {
  // Opaque red beside transparent blue.
  const Bytes pixels = {255, 0, 0, 255, 0, 0, 255, 0};
  // Nearest: x = 2u; u = 0.5 lands on column 1, u = 1 is clamped to column 1.
  EXPECT_EQ(SampleRgbaBitmap(pixels, 2, 1, 0.5, 0.5, false), 0x00FF0000u);
  EXPECT_EQ(SampleRgbaBitmap(pixels, 2, 1, 0.49, 0.5, false), 0xFF0000FFu);
  // Bilinear at u = 0.5: weights 1/2, 1/2 times alphas 1, 0: colour all red, alpha 0.5 → 128.
  EXPECT_EQ(SampleRgbaBitmap(pixels, 2, 1, 0.5, 0.5, true), 0x800000FFu);
  // u = 0.25 sits on column 0's centre.
  EXPECT_EQ(SampleRgbaBitmap(pixels, 2, 1, 0.25, 0.5, true), 0xFF0000FFu);
  // Unusable input gives 0.
  EXPECT_EQ(SampleRgbaBitmap(pixels, 2, 1, std::nan(""), 0.5, false), 0u);
  EXPECT_EQ(SampleRgbaBitmap(pixels, 3, 1, 0.5, 0.5, false), 0u);
  EXPECT_EQ(SampleRgbaBitmap(pixels, 0, 1, 0.5, 0.5, false), 0u);
}

TEST(SampleAlphaPlane, PlainBilinearMix) {
  const Bytes plane = {0, 255};
  EXPECT_EQ(SampleAlphaPlane(plane, 2, 1, 0.5, 0.5, true), 128);  // 127.5
  EXPECT_EQ(SampleAlphaPlane(plane, 2, 1, 1.0, 0.5, false), 255);
  EXPECT_EQ(SampleAlphaPlane(plane, 2, 1, 0.5, std::numeric_limits<double>::infinity(), true), 0);
  EXPECT_EQ(SampleAlphaPlane(plane, 1, 1, 0.5, 0.5, true), 0);
}

TEST(SampleRgbaBitmapArea, AveragesOverThePartOfTheFootprintOnThePicture) {
  RgbaBitmap picture;
  picture.width = 2;
  picture.height = 2;
  picture.pixels = kFourColours;
  // Centred on the top-left corner with a 2 × 2 footprint: only the red
  // pixel is under it, wholly, so the result is opaque red.
  EXPECT_EQ(SampleRgbaBitmapArea(picture, {}, false, 0.0, 0.0, 2, 2), 0xFF0000FFu);
  // The right half (u = 0.75, footprint 1 × 2): green and white, each weight 1: (128, 255, 128).
  EXPECT_EQ(SampleRgbaBitmapArea(picture, {}, false, 0.75, 0.5, 1, 2), 0xFF80FF80u);
  // Shape mode with a plane: (255 + 0 + 128 + 64) / 4 = 111.75; colour is black.
  const Bytes plane = {255, 0, 128, 64};
  EXPECT_EQ(SampleRgbaBitmapArea(picture, plane, true, 0.5, 0.5, 2, 2), 0x70000000u);
  // A plane of the wrong size or a broken picture gives 0.
  EXPECT_EQ(SampleRgbaBitmapArea(picture, Bytes{1, 2}, true, 0.5, 0.5, 2, 2), 0u);
  picture.pixels.pop_back();
  EXPECT_EQ(SampleRgbaBitmapArea(picture, {}, false, 0.5, 0.5, 2, 2), 0u);
}

}  // namespace
}  // namespace nxpdf::pdf
