// Pictures placed from the CTM. Boxes, rotations and crops are worked out by
// hand from the matrices on a 612 × 792 page. The test picture cannot be
// decoded, so every picture that needs the rasterizer keeps its editable
// placement with the rasterizer's warning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/interpreter/image_placement.h"
#include "support/png_reader.h"

namespace nxpdf::pdf {
namespace {

// Checks what placing an image leaves on a layout page: box, rotation, flip, crop fractions, paint
// order and warnings. A matrix goes through StateWith into a graphics state, Place runs PlaceImage
// on a fresh page, and picture() hands the first result to the assertions. User space counts y
// upwards and layout boxes count it downwards, so an upright picture's top is this page height
// minus its upper edge. The last test enters through PaintImageXObject, which takes a resource
// name in place of an image.
constexpr double kPageHeight = 792.0;
// The two constants frame the rasterizer's own reason, which IsRasterWarning leaves open, so a
// reworded decoder error does not break these tests.
const std::string kRasterWarning = "Unable to rasterize a clipped, transformed, or soft-masked PDF image: ";
const std::string kRasterWarningEnd = "; preserving the editable placement";

// The bytes open and close like a JPEG but hold no picture. Direct placement copies them through
// untouched, while a case that needs pixels has to fail in the rasterizer, which the fallback test
// relies on.
ImageResource Picture() {
  ImageResource image;
  image.image.encoded_bytes = {0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9};  // never decoded here
  image.image.extension = "jpg";
  image.image.media_type = "image/jpeg";
  image.width = 4;
  image.height = 2;
  return image;
}

TextState StateWith(const Matrix& ctm) {
  TextState state;
  state.ctm = ctm;
  return state;
}

// picture() points into the page held here, so the Placed must outlive the pointer. It gives null
// when no image was placed, which is why callers assert on it before reading.
struct Placed {
  layout::Page page;
  const layout::Image* picture() const { return page.images.empty() ? nullptr : &page.images.front(); }
};

// Each call starts from a new page, so paint order begins at 1 and warnings belong to this one
// placement. The default limit of 16,777,216 bytes is far above what these pictures need; the
// stencil test passes smaller ones to reach the refusals.
Placed Place(const ImageResource& image, const TextState& state, std::uint64_t limit = 1 << 24) {
  Placed out;
  ContentResources resources;
  PlaceImage(image, kPageHeight, resources, state, out.page, 0, limit);
  return out;
}

bool IsRasterWarning(const std::string& text) {
  return text.starts_with(kRasterWarning) && text.ends_with(kRasterWarningEnd);
}

// The tolerance absorbs the rounding that cosines, sines and square roots bring into the expected
// boxes.
void ExpectBox(const layout::Image& p, double left, double top, double width, double height,
               const std::string& name) {
  EXPECT_NEAR(p.left, left, 1e-9) << name;
  EXPECT_NEAR(p.top, top, 1e-9) << name;
  EXPECT_NEAR(p.width, width, 1e-9) << name;
  EXPECT_NEAR(p.height, height, 1e-9) << name;
}

// A turned picture is stored as its unturned box around the same centre, plus an angle. The box
// sides are the lengths of the matrix columns' images of the unit edges, so (0, 100) gives width
// 100 and (-50, 0) height 50. A left of -15 is therefore no sign of clipping: the picture turned
// by 90 degrees really covers x 10 to 60.
TEST(ImagePlacementTest, EditableBoxesFromTheMatrix) {
  struct Case {
    std::string name;
    Matrix ctm;
    double left, top, width, height, rotation;
    bool flip_vertical;
  } cases[] = {
      {"upright", {100, 0, 0, 50, 10, 20}, 10, 722, 100, 50, 0, false},
      // Centre (35, 70) in user space: box left 35 - 50, top 792 - 70 - 25.
      {"turned 90 degrees", {0, 100, -50, 0, 60, 20}, -15, 697, 100, 50, -90, false},
      {"turned -90 degrees", {0, -100, 50, 0, 10, 120}, -15, 697, 100, 50, 90, false},
      // Mirrored top to bottom: the box is the same as upright's.
      {"mirrored", {100, 0, 0, -50, 10, 70}, 10, 722, 100, 50, 0, true},
      // Turned 180 degrees is a rotation, not a flip: centre (60, 45).
      {"turned 180 degrees", {-100, 0, 0, -50, 110, 70}, 10, 722, 100, 50, -180, false},
      // 30 degrees: u = (86.6.., 50), v = (-25, 43.3..), centre (20 + 30.8.., 20 + 46.65..).
      {"turned 30 degrees",
       {100 * std::cos(M_PI / 6), 100 * std::sin(M_PI / 6), -50 * std::sin(M_PI / 6), 50 * std::cos(M_PI / 6), 200, 300},
       200 + (86.60254037844386 - 25) / 2 - 50, 792 - (300 + (50 + 43.30127018922193) / 2) - 25, 100, 50, -30, false},
  };
  for (const Case& c : cases) {
    Placed placed = Place(Picture(), StateWith(c.ctm));
    ASSERT_NE(placed.picture(), nullptr) << c.name;
    const layout::Image& p = *placed.picture();
    ExpectBox(p, c.left, c.top, c.width, c.height, c.name);
    // The angle changes sign because layout y runs downwards: a counterclockwise quarter turn in
    // user space is -90 here. The half turn is pinned to -180, and +180 would fail although it
    // looks the same.
    EXPECT_NEAR(p.rotation, c.rotation, 1e-9) << c.name;
    // The determinant tells a mirror from a turn: 100 * -50 is negative for the mirrored case,
    // while -100 * -50 is positive for the half turn. The mirror is recorded as a vertical flip,
    // so the horizontal one stays 0.
    EXPECT_EQ(p.flip_vertical, c.flip_vertical ? 1 : 0) << c.name;
    EXPECT_EQ(p.flip_horizontal, 0) << c.name;
    EXPECT_EQ(p.crop_left + p.crop_top + p.crop_right + p.crop_bottom, 0.0) << c.name;
    EXPECT_TRUE(placed.page.warnings.empty()) << c.name;
    // An unclipped picture keeps its encoded data and type; nothing is decoded or written anew.
    EXPECT_EQ(p.encoded_bytes, Picture().image.encoded_bytes) << c.name;
    EXPECT_EQ(p.format, "jpg") << c.name;
    EXPECT_EQ(p.media_type, "image/jpeg") << c.name;
    EXPECT_EQ(p.paint_order, 1u) << c.name;
    EXPECT_EQ(placed.page.next_paint_order, 2u) << c.name;
  }
}

TEST(ImagePlacementTest, AxisAlignedPicturesAreCroppedToTheVisibleBox) {
  struct Case {
    std::string name;
    Matrix ctm;
    std::optional<Rectangle> clip;
    double left, top, width, height;
    double crop_left, crop_top, crop_right, crop_bottom;
  } cases[] = {
      {"half left of the page", {100, 0, 0, 50, -50, 20}, {}, 0, 722, 50, 50, 0.5, 0, 0, 0},
      {"half right of the page", {100, 0, 0, 50, 562, 20}, {}, 562, 722, 50, 50, 0, 0, 0.5, 0},
      // User y 767..817 is layout y -25..25.
      {"half above the page", {100, 0, 0, 50, 10, 767}, {}, 10, 0, 100, 25, 0, 0.5, 0, 0},
      {"half below the page", {100, 0, 0, 50, 10, -25}, {}, 10, 767, 100, 25, 0, 0, 0, 0.5},
      {"clip rectangle", {100, 0, 0, 50, 10, 20}, Rectangle{30, 700, 90, 760}, 30, 722, 60, 38, 0.2, 0, 0.2, 0.24},
      // The clip is clamped to the page first.
      {"clip beyond the page", {100, 0, 0, 50, -50, 20}, Rectangle{-100, -100, 1000, 1000}, 0, 722, 50, 50, 0.5, 0, 0,
       0},
  };
  for (const Case& c : cases) {
    TextState state = StateWith(c.ctm);
    // The clip rectangle is in layout coordinates, left, top, right, bottom. Without one the page
    // edges still crop.
    state.clip_rectangle = c.clip;
    Placed placed = Place(Picture(), state);
    ASSERT_NE(placed.picture(), nullptr) << c.name;
    const layout::Image& p = *placed.picture();
    ExpectBox(p, c.left, c.top, c.width, c.height, c.name);
    EXPECT_NEAR(p.crop_left, c.crop_left, 1e-9) << c.name;
    EXPECT_NEAR(p.crop_top, c.crop_top, 1e-9) << c.name;
    EXPECT_NEAR(p.crop_right, c.crop_right, 1e-9) << c.name;
    EXPECT_NEAR(p.crop_bottom, c.crop_bottom, 1e-9) << c.name;
    EXPECT_TRUE(placed.page.warnings.empty()) << c.name;
  }
}

// An empty overlap counts as hidden: a picture ending at x 110 and a clip starting there share an
// edge but no area. The turned case spans x 650 to 700, beyond the page width of 612. Degenerate
// and NaN matrices take the same silent way out.
TEST(ImagePlacementTest, NothingPlacedWhenNothingShows) {
  struct Case {
    std::string name;
    Matrix ctm;
    std::optional<Rectangle> clip;
  } cases[] = {
      {"right of the page", {100, 0, 0, 50, 700, 20}, {}},
      {"below the page", {100, 0, 0, 50, 10, -60}, {}},
      {"turned, right of the page", {0, 100, -50, 0, 700, 20}, {}},
      {"outside the clip", {100, 0, 0, 50, 10, 20}, Rectangle{200, 0, 300, 792}},
      {"touching the clip only", {100, 0, 0, 50, 10, 20}, Rectangle{110, 0, 300, 792}},
      {"zero width", {0, 0, 0, 50, 10, 20}, {}},
      {"zero height", {100, 0, 0, 0, 10, 20}, {}},
      {"not a number", {NAN, 0, 0, 50, 10, 20}, {}},
  };
  for (const Case& c : cases) {
    TextState state = StateWith(c.ctm);
    state.clip_rectangle = c.clip;
    Placed placed = Place(Picture(), state);
    EXPECT_TRUE(placed.page.images.empty()) << c.name;
    EXPECT_TRUE(placed.page.warnings.empty()) << c.name;
    // A picture that is not placed must not use up a paint number.
    EXPECT_EQ(placed.page.next_paint_order, 1u) << c.name;
  }
}

// Sheared pictures, turned pictures partly hidden, clip paths and soft
// masks go to the rasterizer; when it fails the editable placement stays,
// cropped only when the picture is axis-aligned.
TEST(ImagePlacementTest, RasterCasesKeepTheEditablePlacementWhenTheRasterizerFails) {
  // The expected values show the fallback's geometry. Shear is lost: the height becomes the length
  // of (30, 50), about 58.3, and the angle stays 0. The turned picture has its centre at x 5,
  // hence left -45, and keeps crop 0 although it reaches off the page.
  struct Case {
    std::string name;
    Matrix ctm;
    bool clip_path;
    bool soft_mask;
    double left, width, height, rotation, crop_right;
  } cases[] = {
      // Centre x 10 + (100 + 30) / 2 = 75.
      {"sheared", {100, 0, 30, 50, 10, 20}, false, false, 25, 100, std::hypot(30.0, 50.0), 0, 0},
      {"turned and partly off the page", {0, 100, -50, 0, 30, 20}, false, false, -45, 100, 50, -90, 0},
      {"clip path, cropped to the clip rectangle", {100, 0, 0, 50, 10, 20}, true, false, 10, 50, 50, 0, 0.5},
      {"soft mask", {100, 0, 0, 50, 10, 20}, false, true, 10, 100, 50, 0, 0},
  };
  for (const Case& c : cases) {
    TextState state = StateWith(c.ctm);
    if (c.clip_path) {
      // The rectangle supplies the crop, (110 - 60) / 100 = 0.5, and the path added next is what
      // calls for the rasterizer.
      state.clip_rectangle = Rectangle{0, 0, 60, 792};
      state.clip_paths.push_back(ClipPath{});
    }
    if (c.soft_mask) state.soft_mask = std::make_shared<SoftMaskResource>();
    Placed placed = Place(Picture(), state);
    ASSERT_NE(placed.picture(), nullptr) << c.name;
    ASSERT_EQ(placed.page.warnings.size(), 1u) << c.name;
    EXPECT_TRUE(IsRasterWarning(placed.page.warnings[0])) << placed.page.warnings[0];
    const layout::Image& p = *placed.picture();
    EXPECT_NEAR(p.left, c.left, 1e-9) << c.name;
    EXPECT_NEAR(p.width, c.width, 1e-9) << c.name;
    EXPECT_NEAR(p.height, c.height, 1e-9) << c.name;
    EXPECT_NEAR(p.rotation, c.rotation, 1e-9) << c.name;
    EXPECT_NEAR(p.crop_right, c.crop_right, 1e-9) << c.name;
    EXPECT_EQ(p.flip_vertical, 0) << c.name;
    EXPECT_EQ(p.format, "jpg") << c.name;
    EXPECT_EQ(p.paint_order, 1u) << c.name;
  }
}

// A stencil carries one coverage byte a pixel in decoded_samples and no encoded data. Placement
// turns it into a PNG with the fill colour in each pixel and the coverage as alpha, so 0 becomes
// transparent but keeps the colour.
TEST(ImagePlacementTest, StencilMasksPaintTheFillColour) {
  ImageResource stencil;
  stencil.width = 2;
  stencil.height = 1;
  stencil.image.decoded_samples = {255, 0};
  TextState state = StateWith({100, 0, 0, 50, 10, 20});
  state.fill_color = {200, 100, 50};
  Placed placed = Place(stencil, state);
  ASSERT_NE(placed.picture(), nullptr);
  const layout::Image& p = *placed.picture();
  EXPECT_EQ(p.format, "png");
  EXPECT_EQ(p.media_type, "image/png");
  EXPECT_EQ(p.decoded_samples, stencil.image.decoded_samples);
  const test::RgbaPixels png = test::ReadPngAsRgba(p.encoded_bytes);
  EXPECT_EQ(png.width, 2u);
  EXPECT_EQ(png.height, 1u);
  EXPECT_EQ(png.pixels, (std::vector<std::uint8_t>{200, 100, 50, 255, 200, 100, 50, 0}));

  // RGBA needs four bytes a pixel: a plane of 1000 × 1000 fits in 4,000,000
  // bytes and not in one byte fewer.
  ImageResource large;
  large.width = 1000;
  large.height = 1000;
  large.image.decoded_samples.assign(1000000, 255);
  Placed skipped = Place(large, state, 3999999);
  EXPECT_TRUE(skipped.page.images.empty());
  EXPECT_EQ(skipped.page.warnings, std::vector<std::string>{"Skipping stencil image placement: RGBA expansion exceeds the limit"});
  // The same boundary on a small plane: 10 × 10 × 4 is 400 bytes, so 399 refuses and 400 passes.
  ImageResource small;
  small.width = 10;
  small.height = 10;
  small.image.decoded_samples.assign(100, 255);
  Placed refused = Place(small, state, 399);
  EXPECT_TRUE(refused.page.images.empty());
  EXPECT_EQ(refused.page.warnings, std::vector<std::string>{"Skipping stencil image placement: RGBA expansion exceeds the limit"});
  Placed fits = Place(small, state, 400);
  EXPECT_EQ(fits.page.images.size(), 1u);
  EXPECT_TRUE(fits.page.warnings.empty());
  // One pixel fits as RGBA in 4 bytes, but no PNG file is that small.
  ImageResource one;
  one.width = 1;
  one.height = 1;
  one.image.decoded_samples = {255};
  Placed no_png = Place(one, state, 4);
  EXPECT_TRUE(no_png.page.images.empty());
  ASSERT_EQ(no_png.page.warnings.size(), 1u);
  EXPECT_TRUE(no_png.page.warnings[0].starts_with("Skipping stencil image placement: "));
  // The text must differ from the expansion message, which proves that the size check passed and
  // the PNG step refused.
  EXPECT_NE(no_png.page.warnings[0], "Skipping stencil image placement: RGBA expansion exceeds the limit");
}

TEST(ImagePlacementTest, PictureTakesTheStateAndResourceAttributes) {
  TextState state = StateWith({100, 0, 0, 50, 10, 20});
  state.fill_alpha = 0.4;
  // The offset just gives a value other than the normal mode, so a dropped assignment would show.
  state.blend_mode = layout::kBlendNormal + 3;
  MarkedContentScope scope;
  scope.properties.alt = std::string("a chart");
  state.marked_content.push_back(scope);
  ImageResource image = Picture();
  image.interpolate = true;

  Placed described = Place(image, state);
  ASSERT_NE(described.picture(), nullptr);
  EXPECT_EQ(described.picture()->opacity, 0.4);
  // Fill alpha counts as opacity until alpha_is_shape is set; then the same 0.4 is reported as
  // shape opacity too.
  EXPECT_EQ(described.picture()->shape_opacity, 1.0);
  EXPECT_EQ(described.picture()->blend_mode, layout::kBlendNormal + 3);
  EXPECT_EQ(described.picture()->interpolate, 1);
  EXPECT_EQ(described.picture()->description, "a chart");
  EXPECT_TRUE(described.picture()->decoded_samples.empty());

  state.alpha_is_shape = true;
  // The alternative text is still in the state at this point, so the second placement shows that a
  // resource name wins over it.
  image.name = "Im7";
  Placed named = Place(image, state);
  ASSERT_NE(named.picture(), nullptr);
  EXPECT_EQ(named.picture()->shape_opacity, 0.4);
  EXPECT_EQ(named.picture()->description, "Im7");

  // Paint order continues from the page's counter.
  layout::Page page;
  // Starting at 7 shows that the counter is read from the page and advanced after each picture,
  // not restarted.
  page.next_paint_order = 7;
  PlaceImage(image, kPageHeight, ContentResources(), StateWith({100, 0, 0, 50, 10, 20}), page, 0, 1 << 20);
  PlaceImage(image, kPageHeight, ContentResources(), StateWith({100, 0, 0, 50, 10, 20}), page, 0, 1 << 20);
  ASSERT_EQ(page.images.size(), 2u);
  EXPECT_EQ(page.images[0].paint_order, 7u);
  EXPECT_EQ(page.images[1].paint_order, 8u);
  EXPECT_EQ(page.next_paint_order, 9u);
}

// A name that is not found, an image switched off and hidden marked content all end without a
// picture or a warning.
TEST(ImagePlacementTest, PaintImageXObjectSkipsHiddenImages) {
  ContentResources resources;
  resources.images["Im1"] = Picture();
  ImageResource hidden;
  hidden.visible = false;
  resources.images["Off"] = hidden;
  const TextState state = StateWith({100, 0, 0, 50, 10, 20});
  TextState in_hidden_content = state;
  MarkedContentScope scope;
  scope.properties.visible = false;
  in_hidden_content.marked_content.push_back(scope);
  struct Case {
    std::string name;
    std::string resource;
    // The cases refer to the two states above and do not copy them, so both must be declared
    // before the table.
    const TextState& state;
    std::size_t pictures;
  } cases[] = {
      {"visible", "Im1", state, 1},
      {"unknown name", "Im2", state, 0},
      {"optional content off", "Off", state, 0},
      {"inside hidden marked content", "Im1", in_hidden_content, 0},
  };
  for (const Case& c : cases) {
    layout::Page page;
    PaintImageXObject(c.resource, kPageHeight, resources, c.state, page, 0, 1 << 20);
    EXPECT_EQ(page.images.size(), c.pictures) << c.name;
    EXPECT_TRUE(page.warnings.empty()) << c.name;
    if (c.pictures == 1) {
      EXPECT_EQ(page.images[0].encoded_bytes, Picture().image.encoded_bytes) << c.name;
    }
  }
}

}  // namespace
}  // namespace nxpdf::pdf
