// Transparency groups: group shape, group alpha, isolation, knockout and the
// removal of the initial backdrop. Expected bytes are worked by hand from the
// ISO 32000-1 group compositing formulas (11.4); layer alphas of 0.5 are the
// byte 128, that is 0.50196.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "image/encoded_image.h"
#include "image/rgba_raster.h"
#include "pdf/raster/group_compositing.h"
#include "raster_test_support.h"

namespace nxpdf::pdf {
namespace {

using namespace raster_test;  // NOLINT(google-build-using-namespace)
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kLimit = 1 << 24;
constexpr layout::Rgb kRed{255, 0, 0};
constexpr layout::Rgb kBlue{0, 0, 255};

// Red on (0, 0)-(2, 1), then blue on (1, 0)-(3, 1), at scale 1 in a 3 × 1 group.
std::vector<layout::Shape> RedThenBlue(double blue_alpha, double blue_shape_alpha) {
  layout::Shape red = Filled(Rectangle(0, 0, 2, 1), kRed);
  red.paint_order = 1;
  layout::Shape blue = Filled(Rectangle(1, 0, 3, 1), kBlue);
  blue.paint_order = 2;
  blue.fill_alpha = blue_alpha;
  blue.fill_shape_alpha = blue_shape_alpha;
  return {blue, red};  // given out of order on purpose
}

PositionedBitmap OverBackdrop(const std::vector<layout::Shape>& shapes, double x1, double y1, bool isolated,
                              bool knockout, const RgbaBitmap* backdrop = nullptr) {
  core::Result<PositionedBitmap> result =
      RasterizeGroupOverBackdrop(shapes, {}, 0, 0, x1, y1, 1.0, kLimit, isolated, knockout, backdrop);
  EXPECT_TRUE(result.has_value()) << result.message();
  return result.has_value() ? std::move(*result) : PositionedBitmap{};
}

TEST(TransparencyGroups, OneOpaqueShapeGivesItsPixelsAndItsShapePlane) {
  const std::vector<layout::Shape> shapes{Filled(Rectangle(0, 0, 1, 1), kRed)};
  const Bytes pixels{255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes plane{255, 0, 0, 0};
  core::Result<PositionedBitmap> mixed = RasterizeMixedTransparencyGroup(shapes, {}, 0, 0, 2, 2, 1.0, kLimit);
  ASSERT_TRUE(mixed.has_value()) << mixed.message();
  EXPECT_EQ(mixed->pixels, pixels);
  EXPECT_EQ(mixed->plane, plane);
  EXPECT_EQ(mixed->placement_width, 2.0);
  const PositionedBitmap isolated = OverBackdrop(shapes, 2, 2, true, false);
  EXPECT_EQ(isolated.pixels, pixels);
  EXPECT_EQ(isolated.plane, plane);
}

TEST(TransparencyGroups, KnockoutShowsTheInitialBackdropInsteadOfEarlierElements) {
  // Without knockout the half blue lies over the red: R = 1 - 0.50196 → 127,
  // B = 0.50196 → 128, alpha 1. Alone on pixel 2 it keeps alpha 128.
  const Bytes layered{255, 0, 0, 255, 127, 0, 128, 255, 0, 0, 255, 128};
  core::Result<PositionedBitmap> mixed =
      RasterizeMixedTransparencyGroup(RedThenBlue(0.5, 1.0), {}, 0, 0, 3, 1, 1.0, kLimit);
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->pixels, layered);
  EXPECT_EQ(mixed->plane, (Bytes{255, 255, 255}));
  EXPECT_EQ(OverBackdrop(RedThenBlue(0.5, 1.0), 3, 1, true, false).pixels, layered);
  // With knockout the blue meets the transparent initial backdrop inside its
  // shape: pixel 1 becomes blue with alpha 128, the red is gone there.
  const PositionedBitmap knocked = OverBackdrop(RedThenBlue(0.5, 1.0), 3, 1, true, true);
  EXPECT_EQ(knocked.pixels, (Bytes{255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128}));
  EXPECT_EQ(knocked.plane, (Bytes{255, 255, 255}));
}

TEST(TransparencyGroups, KnockoutWithAlphaAsShapeMixesByCoverage) {
  // Blue with fill opacity and shape opacity both 0.5: K's alpha is
  // 0.50196 / 0.50196 = 1, so Bk is opaque blue; over the red (ac = 1) with
  // Sa = 0.50196: αz = 1, R = 1 - Sa → 127, B = Sa → 128, group alpha 1.
  // Alone on pixel 2 (ac = 0): αz = Sa → 128, colour blue, group alpha La → 128.
  const PositionedBitmap mixed = OverBackdrop(RedThenBlue(0.5, 0.5), 3, 1, true, true);
  EXPECT_EQ(mixed.pixels, (Bytes{255, 0, 0, 255, 127, 0, 128, 255, 0, 0, 255, 128}));
  // Group shape: 255 under the red; 1·(1 - Sa) + Sa = 1 on pixel 1; Sa on pixel 2.
  EXPECT_EQ(mixed.plane, (Bytes{255, 255, 128}));
}

TEST(TransparencyGroups, NonIsolatedGroupsRemoveTheirBackdrop) {
  // Half red with Multiply over opaque white: the working colour is
  // (1, 0.49804, 0.49804); group alpha αg = 0.50196, α0 = 1, so
  // u = 0.49804 / (0.50196 + 0.49804) and (C - 1·u) / (1 - u) = (1, 0, 0):
  // the group's own colour, alpha the shape's alpha.
  RgbaBitmap white = AllocateRgbaBitmap(1, 1, 4, 0xFFFFFFFFu).value();
  layout::Shape red = Filled(Rectangle(0, 0, 1, 1), kRed);
  red.fill_alpha = 0.5;
  red.blend_mode = layout::kBlendMultiply;
  const PositionedBitmap group = OverBackdrop({red}, 1, 1, false, false, &white);
  EXPECT_EQ(group.pixels, (Bytes{255, 0, 0, 128}));
  EXPECT_EQ(group.plane, (Bytes{255}));
  EXPECT_EQ(white.pixels, (Bytes{255, 255, 255, 255}));  // only read
  // Where the group paints nothing the result stays transparent black.
  RgbaBitmap grey = AllocateRgbaBitmap(2, 1, 8, 0xFF808080u).value();
  const PositionedBitmap partial = OverBackdrop({red}, 2, 1, false, false, &grey);
  EXPECT_EQ(Bytes(partial.pixels.begin() + 4, partial.pixels.end()), (Bytes{0, 0, 0, 0}));
}

TEST(TransparencyGroups, NonIsolatedKnockoutMeetsTheBackdropNotEarlierElements) {
  // Half red, then half blue, on one pixel over opaque white.
  RgbaBitmap white = AllocateRgbaBitmap(1, 1, 4, 0xFFFFFFFFu).value();
  layout::Shape red = Filled(Rectangle(0, 0, 1, 1), kRed);
  red.fill_alpha = 0.5;
  layout::Shape blue = Filled(Rectangle(0, 0, 1, 1), kBlue);
  blue.fill_alpha = 0.5;
  blue.paint_order = 1;
  // Without knockout both stay: working colour (127, 63, 191), group alpha
  // 0.50196·0.49804 + 0.50196 → 192; removing the white (u = 63/255) leaves
  // (0.2510 / 0.7529, 0, 0.5020 / 0.7529) = (1/3, 0, 2/3): red a third, blue
  // two thirds, as half blue over half red over nothing.
  EXPECT_EQ(OverBackdrop({red, blue}, 1, 1, false, false, &white).pixels, (Bytes{85, 0, 170, 192}));
  // With knockout the blue meets the white, not the red: only the blue is left.
  EXPECT_EQ(OverBackdrop({red, blue}, 1, 1, false, true, &white).pixels, (Bytes{0, 0, 255, 128}));
}

// An opaque green 1 × 1 picture on the box (0, 0)-(1, 1).
layout::Image GreenPicture() {
  layout::Image green;
  green.encoded_bytes = EncodePng(1, 1, 4, Bytes{0, 255, 0, 255}, kLimit).value();
  green.format = "png";
  green.width = 1;
  green.height = 1;
  return green;
}

TEST(TransparencyGroups, PicturesJoinAfterShapesOfTheSamePaintOrder) {
  layout::Image green = GreenPicture();
  green.decoded_samples = {128};  // the picture's own shape plane
  const std::vector<layout::Shape> shapes{Filled(Rectangle(0, 0, 1, 1), kRed)};
  core::Result<PositionedBitmap> same = RasterizeMixedTransparencyGroup(shapes, {&green, 1}, 0, 0, 1, 1, 1.0, kLimit);
  ASSERT_TRUE(same.has_value()) << same.message();
  EXPECT_EQ(same->pixels, (Bytes{0, 255, 0, 255}));
  EXPECT_EQ(same->plane, (Bytes{255}));
  // A picture alone contributes its shape plane to the group shape.
  core::Result<PositionedBitmap> alone = RasterizeMixedTransparencyGroup({}, {&green, 1}, 0, 0, 1, 1, 1.0, kLimit);
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(alone->plane, (Bytes{128}));
  // A later paint order puts the shape on top.
  std::vector<layout::Shape> later = shapes;
  later[0].paint_order = 1;
  core::Result<PositionedBitmap> above = RasterizeGroupOverBackdrop(later, {&green, 1}, 0, 0, 1, 1, 1.0, kLimit,
                                                                    true, false, nullptr);
  ASSERT_TRUE(above.has_value());
  EXPECT_EQ(above->pixels, (Bytes{255, 0, 0, 255}));
}

TEST(TransparencyGroups, GroupsSharingAMemoDecodeEachPictureOnce) {
  // Two groups of a page over the same green picture, painted twice in the
  // second; the red square's elements are the caller's, read in place.
  const layout::Image green = GreenPicture();
  layout::Image again = green;
  again.left = 1;
  const layout::Shape red = Filled(Rectangle(0, 0, 2, 1), kRed);
  const std::vector<const layout::Shape*> shapes{&red};
  DecodedImageMemo memo(1 << 20);
  const std::vector<const layout::Image*> first{&green};
  core::Result<PositionedBitmap> one = RasterizeMixedTransparencyGroup(shapes, first, 0, 0, 2, 1, 1.0, kLimit, memo);
  ASSERT_TRUE(one.has_value()) << one.message();
  EXPECT_EQ(one->pixels, (Bytes{0, 255, 0, 255, 255, 0, 0, 255}));
  const std::vector<const layout::Image*> both{&green, &again};
  core::Result<PositionedBitmap> two = RasterizeMixedTransparencyGroup(shapes, both, 0, 0, 2, 1, 1.0, kLimit, memo);
  ASSERT_TRUE(two.has_value()) << two.message();
  EXPECT_EQ(two->pixels, (Bytes{0, 255, 0, 255, 0, 255, 0, 255}));
  EXPECT_EQ(memo.decodes(), 1u);
}

TEST(TransparencyGroups, ElementsPaintOnlyWhereTheyLandOnTheGroup) {
  // A red square at opacity 0.001 has alpha UnitToByte(0.001) = 0 in its
  // layer, so it composites to transparent black; the other elements lie
  // partly or wholly off the 4 × 1 group, a shape or a picture.
  layout::Shape faint = Filled(Rectangle(0, 0, 1, 1), kRed);
  faint.fill_alpha = 0.001;
  faint.paint_order = 1;
  layout::Shape partly_off = Filled(Rectangle(2, 0, 5, 1), kBlue);
  partly_off.paint_order = 2;
  layout::Shape wholly_off = Filled(Rectangle(10, 0, 11, 1), kBlue);
  wholly_off.paint_order = 2;
  layout::Image green;
  green.encoded_bytes = EncodePng(2, 1, 4, Bytes{0, 255, 0, 255, 0, 255, 0, 255}, kLimit).value();
  green.format = "png";
  green.left = 3;
  green.width = 2;
  green.height = 1;
  green.paint_order = 2;
  const Bytes clear(4, 0), blue{0, 0, 255, 255};
  struct Case {
    const char* what;
    std::vector<layout::Shape> shapes;
    std::vector<layout::Image> images;
    std::vector<Bytes> pixels;  // the four pixels of the 4 × 1 group
    Bytes plane;
  };
  const Case cases[] = {
      {"alone", {faint}, {}, {clear, clear, clear, clear}, {255, 0, 0, 0}},
      {"shape partly off the group", {faint, partly_off}, {}, {clear, clear, blue, blue}, {255, 0, 255, 255}},
      {"shape wholly off the group", {faint, wholly_off}, {}, {clear, clear, clear, clear}, {255, 0, 0, 0}},
      {"picture partly off the group", {faint}, {green}, {clear, clear, clear, {0, 255, 0, 255}}, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::Result<PositionedBitmap> group =
        RasterizeMixedTransparencyGroup(c.shapes, c.images, 0, 0, 4, 1, 1.0, kLimit);
    ASSERT_TRUE(group.has_value()) << group.message();
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(PixelAt(*group, i, 0), c.pixels[i]) << "pixel " << i;
    EXPECT_EQ(group->plane, c.plane);
  }
}

TEST(TransparencyGroups, RefuseMissingContentBadBoundsAndBackdrops) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<layout::Shape> good{Filled(Rectangle(0, 0, 1, 1), kRed)};
  layout::Shape empty = good[0];
  empty.path.clear();
  const std::vector<layout::Shape> refused{good[0], empty};
  RgbaBitmap small = AllocateRgbaBitmap(1, 1, 4, 0xFFFFFFFFu).value();
  RgbaBitmap broken = small;
  broken.pixels.pop_back();
  struct Case {
    const char* what;
    bool mixed;
    std::vector<layout::Shape> shapes;
    double x1;
    bool isolated;
    const RgbaBitmap* backdrop;
    std::uint64_t limit;
    core::ErrorCode code;
    std::string message;
  };
  const Case cases[] = {
      {"mixed, nothing", true, {}, 2, true, nullptr, kLimit, core::InvalidArgument,
       "Mixed transparency group has no paint operations"},
      {"mixed, NaN", true, good, nan, true, nullptr, kLimit, core::InvalidArgument,
       "Mixed transparency-group raster bounds are invalid"},
      {"mixed, inverted", true, good, -1, true, nullptr, kLimit, core::InvalidArgument,
       "Mixed transparency-group raster bounds are invalid"},
      {"mixed, refused shape", true, refused, 2, true, nullptr, kLimit, core::Unsupported,
       "Transparency-group rasterization does not support this path style"},
      {"mixed, byte limit", true, good, 2, true, nullptr, 7, core::LimitExceeded,
       "RGBA bitmap exceeds the configured byte limit"},
      {"nothing", false, {}, 2, true, nullptr, kLimit, core::InvalidArgument,
       "Transparency group has no paint operations"},
      {"NaN", false, good, nan, true, nullptr, kLimit, core::InvalidArgument,
       "Transparency-group raster bounds are invalid"},
      {"no backdrop", false, good, 2, false, nullptr, kLimit, core::InvalidArgument,
       "A non-isolated transparency group requires its initial backdrop"},
      {"backdrop too small", false, good, 2, false, &small, kLimit, core::InvalidArgument,
       "Transparency-group backdrop dimensions do not match its bounds"},
      {"backdrop storage", false, good, 1, false, &broken, kLimit, core::InvalidArgument,
       "Transparency-group backdrop dimensions do not match its bounds"},
      {"refused shape", false, refused, 2, true, nullptr, kLimit, core::Unsupported,
       "Transparency-group rasterization does not support this path style"},
  };
  for (const Case& c : cases) {
    core::Result<PositionedBitmap> result =
        c.mixed ? RasterizeMixedTransparencyGroup(c.shapes, {}, 0, 0, c.x1, 1, 1.0, c.limit)
                : RasterizeGroupOverBackdrop(c.shapes, {}, 0, 0, c.x1, 1, 1.0, c.limit, c.isolated, false,
                                             c.backdrop);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.code(), c.code) << c.what;
    EXPECT_EQ(result.message(), c.message) << c.what;
  }
  // An isolated group ignores a backdrop of the wrong size.
  EXPECT_TRUE(RasterizeGroupOverBackdrop(good, {}, 0, 0, 2, 1, 1.0, kLimit, true, false, &small).has_value());
}

}  // namespace
}  // namespace nxpdf::pdf
