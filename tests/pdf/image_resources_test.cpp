// Image XObjects read from fixture PDFs into finished pictures. PNG output is
// read back with libpng, independently of the engine's own decoder.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "image/jpeg_fixture.h"
#include "image/jpx_fixture.h"
#include "support/color_fixture.h"
#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"
#include "support/png_reader.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::PdfWriter;

std::string Raw(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Page resources 10 with /XObject << /Im 11 0 R >>; the image's dictionary
// entries and data as given, plus extra objects from 20 on.
struct ImageCase {
  std::string name;
  std::string entries;
  Bytes data;
  std::vector<std::pair<std::string, Bytes>> extra = {};  // dictionary entries and data of objects 20, 21...
};

Document OpenWith(const ImageCase& c, std::uint64_t limit = test::kTestStreamLimit) {
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.Object(10, "<< /XObject << /Im 11 0 R >> >>");
  writer.Stream(11, "/Type /XObject /Subtype /Image " + c.entries, Raw(c.data));
  std::uint32_t number = 20;
  for (const auto& [entries, data] : c.extra) writer.Stream(number++, entries, Raw(data));
  writer.EndRevision();
  auto opened = test::OpenTestDocument(writer.Bytes(), limit);
  EXPECT_TRUE(opened) << opened.message();
  return std::move(opened.value());
}

TEST(ImageResourcesTest, SampledImagesBecomePngsWithTheirMasks) {
  struct Case {
    ImageCase image;
    std::uint32_t width, height;
    Bytes rgba;  // expected, worked out by hand from the samples
  };
  const Case cases[] = {
      {{"1-bit grey, Decode [1 0]", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
        {0b10100000}},
       3, 1, {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
      {{"16-bit RGB", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16",
        {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}},
       1, 1, {255, 128, 0, 255}},
      {{"2-bit grey", "/Width 4 /Height 1 /ColorSpace /G /BitsPerComponent 2", {0b00011011}},
       4, 1, {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
      {{"CMYK white and black", "/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
        {0, 0, 0, 0, 0, 0, 0, 255}},
       2, 1, {255, 255, 255, 255, 35, 31, 32, 255}},
      {{"4-bit Indexed", "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /BitsPerComponent 4",
        {0x10}},
       2, 1, {0, 255, 0, 255, 255, 0, 0, 255}},
      {{"colour key", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [10 20]", {15, 30}},
       2, 1, {15, 15, 15, 0, 30, 30, 30, 255}},
      {{"soft mask", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 20 0 R /Mask [0 255]",
        {100, 200},
        {{"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 /Decode [1 0]", {0x0F}}}},
       2, 1, {100, 100, 100, 255, 200, 200, 200, 0}},
      {{"explicit mask", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 20 0 R", {100, 200},
        {{"/Width 2 /Height 1 /ImageMask true", {0x40}}}},
       2, 1, {100, 100, 100, 255, 200, 200, 200, 0}},
      // A mask smaller than its image is brought up to the image's size.
      {{"small soft mask", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 20 0 R",
        {1, 2, 3, 4, 5, 6, 7, 8},
        {{"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {255, 0}}}},
       4, 2, {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 0, 4, 4, 4, 0, 5, 5, 5, 255, 6, 6, 6, 255, 7, 7, 7, 0, 8, 8, 8, 0}},
      // An image smaller than its mask is brought up to the mask's size.
      {{"large soft mask", "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 20 0 R", {9},
        {{"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", {0x80}}}},
       2, 1, {9, 9, 9, 255, 9, 9, 9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.name);
    Document document = OpenWith(c.image);
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    EXPECT_TRUE(document.warnings.empty()) << document.warnings.front();
    ASSERT_EQ(out.images.count("Im"), 1u);
    const ImageResource& image = out.images["Im"];
    EXPECT_EQ(image.image.extension, "png");
    EXPECT_EQ(image.image.media_type, "image/png");
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    test::RgbaPixels decoded = test::ReadPngAsRgba(image.image.encoded_bytes);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    if (c.image.name == "CMYK white and black") {
      // Only white is pinned down exactly; black is dark whatever the table.
      ASSERT_EQ(decoded.pixels.size(), 8u);
      EXPECT_EQ(Bytes(decoded.pixels.begin(), decoded.pixels.begin() + 4), Bytes({255, 255, 255, 255}));
      EXPECT_LT(decoded.pixels[4], 64);
    } else {
      EXPECT_EQ(decoded.pixels, c.rgba);
    }
  }
}

TEST(ImageResourcesTest, StencilMasksKeepCoverage) {
  // 9 x 2 needs two bytes per row.
  Document document = OpenWith({"stencil", "/Width 9 /Height 2 /ImageMask true /Decode [1 0]", {0xFF, 0x80, 0x00, 0x00}});
  ContentResources out;
  ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
  const ImageResource& image = out.images["Im"];
  EXPECT_TRUE(image.image.encoded_bytes.empty());
  Bytes expected(18, 0);
  std::fill(expected.begin(), expected.begin() + 9, 255);
  EXPECT_EQ(image.image.decoded_samples, expected);

  Document short_data = OpenWith({"short", "/Width 9 /Height 2 /ImageMask true", {0xFF, 0x80, 0x00}});
  ContentResources none;
  ASSERT_TRUE(short_data.ReadImageResources(Object::MakeReference(10, 0), none));
  EXPECT_TRUE(none.images.empty());
  EXPECT_EQ(short_data.warnings,
            (std::vector<std::string>{"Skipping PDF image mask /Im: stencil samples are truncated or exceed the limit"}));
}

TEST(ImageResourcesTest, RefusalsAndLimits) {
  struct Case {
    ImageCase image;
    std::uint64_t limit;
    std::vector<std::string> warnings;
    bool kept;
  };
  const Case cases[] = {
      {{"zero width", "/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {0}}, test::kTestStreamLimit,
       {"Skipping PDF image /Im: invalid Width or Height"}, false},
      {{"lab", "/Width 1 /Height 1 /ColorSpace [/Lab << /WhitePoint [1 1 1] >>] /BitsPerComponent 8", {0, 0, 0}},
       test::kTestStreamLimit, {"Skipping PDF image /Im: unsupported or missing ColorSpace"}, false},
      {{"16-bit index", "/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 0 <000000>] /BitsPerComponent 16", {0, 0}},
       test::kTestStreamLimit, {"Skipping PDF image /Im: unsupported BitsPerComponent for its ColorSpace"}, false},
      {{"over the limit", "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 1", Bytes(24, 0)}, 191,
       {"Skipping PDF image /Im: decoded samples exceed the configured limit"}, false},
      {{"truncated", "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8", Bytes(191, 0)},
       test::kTestStreamLimit, {"Skipping PDF image /Im: packed sample data is truncated"}, false},
      {{"bad key", "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 300]", {0}},
       test::kTestStreamLimit, {"PDF image /Im has an invalid color-key Mask array; it was emitted opaque"}, true},
      {{"named mask", "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask /None", {0}},
       test::kTestStreamLimit, {"PDF image /Im has an unsupported Mask entry; it was emitted opaque"}, true},
      {{"bad filter", "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/FlateDecode 5]", {0}},
       test::kTestStreamLimit, {"Skipping PDF image /Im: Filter array contains a non-name value"}, false},
      {{"mask depth", "/Width 1 /Height 1 /ImageMask true /BitsPerComponent 8", {0}}, test::kTestStreamLimit,
       {"Skipping PDF image mask /Im: BitsPerComponent must be 1"}, false},
      {{"soft mask not grey", "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 20 0 R", {0},
        {{"/Width 1 /Height 1 /BitsPerComponent 8", {0}}}},
       test::kTestStreamLimit, {"PDF image /Im has an unsupported soft mask; it was emitted opaque: soft mask is not DeviceGray"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.name);
    Document document = OpenWith(c.image, c.limit);
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    EXPECT_EQ(document.warnings, c.warnings);
    EXPECT_EQ(out.images.count("Im"), c.kept ? 1u : 0u);
  }
}

// JPEG data travels into the package only with a frame header that reads
// and a size within the limit.
TEST(ImageResourcesTest, JpegWithoutAReadableOrFittingFrameIsSkipped) {
  const Bytes samples(8 * 8 * 3, 200);
  Bytes huge = fixtures::EncodeJpeg({}, 8, 8, samples);
  ASSERT_FALSE(huge.empty());
  // The baseline frame header (FF C0, length, precision, height, width):
  // its size set to 65500 x 65500.
  std::size_t sof = 2;
  while (sof + 9 < huge.size() && !(huge[sof] == 0xFF && huge[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, huge.size());
  for (const std::size_t at : {sof + 5, sof + 7}) {
    huge[at] = 0xFF;
    huge[at + 1] = 0xDC;
  }
  const std::string entries = "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
  struct Case {
    const char* name;
    Bytes data;
    const char* warning;
  };
  const Case cases[] = {
      {"65500 x 65500", huge, "Skipping PDF image /Im: JPEG frame of 65500 x 65500 exceeds the configured limit"},
      {"no frame", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x00, 0xFF, 0xD9},
       "Skipping PDF image /Im: JPEG data has no readable frame header"},
      {"not JPEG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "Skipping PDF image /Im: JPEG data has no readable frame header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = OpenWith({"jpeg", entries, c.data});
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    EXPECT_EQ(out.images.count("Im"), 0u);
    EXPECT_EQ(document.warnings, std::vector<std::string>{c.warning});
  }
}

TEST(ImageResourcesTest, JpegPassesThroughUnlessSomethingMustChange) {
  const Bytes samples(8 * 8 * 3, 200);
  const Bytes jpeg = fixtures::EncodeJpeg({}, 8, 8, samples);
  ASSERT_FALSE(jpeg.empty());
  // The dictionary's size wins over the JPEG header's when passed through.
  Document plain = OpenWith({"plain", "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", jpeg});
  ContentResources out;
  ASSERT_TRUE(plain.ReadImageResources(Object::MakeReference(10, 0), out));
  EXPECT_EQ(out.images["Im"].image.encoded_bytes, jpeg);
  EXPECT_EQ(out.images["Im"].image.extension, "jpeg");
  EXPECT_EQ(out.images["Im"].image.media_type, "image/jpeg");
  EXPECT_EQ(out.images["Im"].width, 4u);
  EXPECT_TRUE(plain.warnings.empty());

  const std::string flate = test::FlateCompress(Raw(jpeg));
  Document prefixed = OpenWith({"prefixed",
                                "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
                                Bytes(flate.begin(), flate.end())});
  ContentResources out2;
  ASSERT_TRUE(prefixed.ReadImageResources(Object::MakeReference(10, 0), out2));
  EXPECT_EQ(out2.images["Im"].image.encoded_bytes, jpeg);

  Document inverted = OpenWith({"decoded", "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                           "/Filter /DCTDecode /Decode [1 0 1 0 1 0]", jpeg});
  ContentResources out3;
  ASSERT_TRUE(inverted.ReadImageResources(Object::MakeReference(10, 0), out3));
  EXPECT_EQ(out3.images["Im"].image.extension, "png");
  test::RgbaPixels decoded = test::ReadPngAsRgba(out3.images["Im"].image.encoded_bytes);
  ASSERT_EQ(decoded.pixels.size(), 8u * 8 * 4);
  EXPECT_NEAR(decoded.pixels[0], 55, 2);

  Document named_mask = OpenWith({"named mask", "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                                "/Filter /DCTDecode /Mask /None", jpeg});
  ContentResources out4;
  ASSERT_TRUE(named_mask.ReadImageResources(Object::MakeReference(10, 0), out4));
  EXPECT_EQ(out4.images["Im"].image.encoded_bytes, jpeg);
  EXPECT_EQ(named_mask.warnings,
            (std::vector<std::string>{"PDF image /Im has a non-stream Mask that cannot be merged with DCT data"}));
}

// The image resources of `image`, after checking the warnings they gave.
ContentResources ReadImagesWarning(const ImageCase& image, const std::vector<std::string>& warnings) {
  Document document = OpenWith(image);
  ContentResources out;
  EXPECT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
  EXPECT_EQ(document.warnings, warnings);
  return out;
}

// The first pixel of a flat 8 x 8 PNG, within one step of `rgb`.
void ExpectFlatPixel(const Bytes& png, const std::array<int, 3>& rgb, int alpha) {
  const test::RgbaPixels decoded = test::ReadPngAsRgba(png);
  ASSERT_EQ(decoded.pixels.size(), 8u * 8 * 4);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(decoded.pixels[k], rgb[k], 1) << "component " << k;
  EXPECT_EQ(decoded.pixels[3], alpha);
}

// A JPEG's samples in a CIE-based or ICC-based space reach sRGB through the
// space's Decode or Range mapping. The JPEG stores its components as given
// (no YCbCr), so a flat 8 x 8 picture decodes to the samples written.
TEST(ImageResourcesTest, JpegInCieBasedSpacesBecomesSrgb) {
  const fixtures::JpegRecipe raw_rgb{3, JCS_RGB, JCS_RGB, fixtures::Markers::Adobe};
  auto flat = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    Bytes samples;
    for (int i = 0; i < 64; ++i) samples.insert(samples.end(), {a, b, c});
    return fixtures::EncodeJpeg(raw_rgb, 8, 8, samples);
  };
  const fixtures::JpegRecipe grey{1, JCS_GRAYSCALE, JCS_GRAYSCALE, fixtures::Markers::Default};
  auto flat_grey = [&](std::uint8_t level) { return fixtures::EncodeJpeg(grey, 8, 8, Bytes(64, level)); };
  const Bytes srgb = test::SrgbIccProfile();
  // sRGB's curve and white point with the red and blue primaries swapped:
  // a colour stored as (r, g, b) is shown as (b, g, r).
  const cmsCIExyY d65{0.3127, 0.3290, 1.0};
  const double srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyYTRIPLE swapped_primaries{{0.15, 0.06, 1.0}, {0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}};
  const Bytes swapped = test::SaveIccProfile(cmsCreateRGBProfile(&d65, &swapped_primaries, curves));
  const Bytes srgb_grey = test::SaveIccProfile(cmsCreateGrayProfile(&d65, curve));
  const Bytes linear_grey = test::SaveIccProfile(cmsCreateGrayProfile(&d65, linear));
  cmsFreeToneCurve(curve);
  cmsFreeToneCurve(linear);
  const std::string lab = "/ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>] ";
  const std::string dct = "/Width 8 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode ";
  struct Case {
    ImageCase image;
    std::optional<std::array<int, 3>> rgb;  // expected PNG pixel; none: the JPEG is kept
    std::vector<std::string> warnings;
    int alpha = 255;
  };
  const std::vector<Case> cases = {
      // The colour key tests the samples as stored, before Decode inverts them.
      {{"colour key before Decode", dct + "/ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0] /Mask [195 205 95 105 0 5]",
        flat(200, 100, 0)},
       std::array{55, 155, 255},
       {},
       0},
      // a = b = -128 + 128 / 255 x 255 = 0 and L = 128 / 255 x 100 = 50.196:
      // Y = ((L + 16) / 116)^3 = 0.18584, sRGB 1.055 Y^(1/2.4) - 0.055 =
      // 0.46829, byte 119.
      {{"Lab grey", dct + lab, flat(128, 128, 128)}, std::array{119, 119, 119}, {}},
      // Decode [100 0] turns L byte 255 into L 0: black.
      {{"Lab Decode", dct + lab + "/Decode [100 0 -128 127 -128 127]", flat(255, 128, 128)}, std::array{0, 0, 0}, {}},
      // Range [0 0.5] halves red: 255 -> 0.5 -> 128; the sRGB profile keeps it.
      {{"ICCBased Range", dct + "/ColorSpace [/ICCBased 20 0 R]", flat(255, 100, 0),
        {{"/N 3 /Range [0 0.5 0 1 0 1]", srgb}}},
       std::array{128, 100, 0},
       {}},
      {{"ICCBased with too few components", dct + "/ColorSpace [/ICCBased 20 0 R]", flat(255, 100, 0),
        {{"/N 1", srgb}}},
       std::nullopt,
       {"PDF JPEG image /Im ICCBased ColorSpace does not match its JPEG components; the JPEG was emitted unmodified"}},
      // An sRGB profile, or its grey, shows the data as a JPEG viewer does:
      // the JPEG goes in as it is, also under a Decode that maps nothing.
      {{"ICCBased sRGB", dct + "/ColorSpace [/ICCBased 20 0 R]", flat(255, 100, 0), {{"/N 3", srgb}}},
       std::nullopt,
       {}},
      {{"ICCBased sRGB, identity Decode", dct + "/ColorSpace [/ICCBased 20 0 R] /Decode [0 1 0 1.0 0 1]",
        flat(255, 100, 0), {{"/N 3", srgb}}},
       std::nullopt,
       {}},
      {{"ICCBased sRGB grey", dct + "/ColorSpace [/ICCBased 20 0 R]", flat_grey(90), {{"/N 1", srgb_grey}}},
       std::nullopt,
       {}},
      // Other primaries or another curve would be lost on the way: decoded.
      {{"ICCBased swapped primaries", dct + "/ColorSpace [/ICCBased 20 0 R]", flat(255, 100, 0),
        {{"/N 3", swapped}}},
       std::array{0, 100, 255},
       {}},
      // Linear 128 / 255 = 0.502 is sRGB 1.055 x 0.502^(1/2.4) - 0.055 =
      // 0.7368, byte 188.
      {{"ICCBased linear grey", dct + "/ColorSpace [/ICCBased 20 0 R]", flat_grey(128), {{"/N 1", linear_grey}}},
       std::array{188, 188, 188},
       {}},
      // A Range whose minimum is not below its maximum is no ICCBased space
      // here, and nothing else asks for the JPEG to change.
      {{"ICCBased inverted Range", dct + "/ColorSpace [/ICCBased 20 0 R]", flat(255, 100, 0),
        {{"/N 3 /Range [0.5 0 0 1 0 1]", srgb}}},
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.name);
    ContentResources out = ReadImagesWarning(c.image, c.warnings);
    const ImageResource& image = out.images["Im"];
    if (!c.rgb) {
      EXPECT_EQ(image.image.encoded_bytes, c.image.data);
      EXPECT_EQ(image.image.extension, "jpeg");
      continue;
    }
    ASSERT_EQ(image.image.extension, "png");
    ExpectFlatPixel(image.image.encoded_bytes, *c.rgb, c.alpha);
  }
}

// JPEG 2000 pictures in CIE-based or ICC-based spaces are decoded as coded
// and converted like JPEGs; one whose components do not fit is skipped.
TEST(ImageResourcesTest, JpxInCieBasedSpacesBecomesSrgb) {
  auto flat = [](std::vector<int> values) {
    return fixtures::EncodeJpx(false, 8, 8, std::vector<fixtures::Component>(values.size()), OPJ_CLRSPC_UNSPECIFIED,
                               [values](int c, std::uint32_t, std::uint32_t) { return values[c]; });
  };
  const Bytes srgb = test::SrgbIccProfile();
  const std::string jpx = "/Width 8 /Height 8 /Filter /JPXDecode ";
  struct Case {
    ImageCase image;
    std::optional<std::array<int, 3>> rgb;  // expected PNG pixel; none: skipped
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      // As for the JPEG: a = b = 0 and L = 50.196 give sRGB 119.
      {{"Lab grey", jpx + "/ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]",
        flat({128, 128, 128})},
       std::array{119, 119, 119},
       {}},
      {{"ICCBased Range", jpx + "/ColorSpace [/ICCBased 20 0 R]", flat({255, 100, 0}),
        {{"/N 3 /Range [0 0.5 0 1 0 1]", srgb}}},
       std::array{128, 100, 0},
       {}},
      {{"CalRGB with one component", jpx + "/ColorSpace [/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", flat({90})},
       std::nullopt,
       {"Skipping PDF JPX CalRGB image /Im: ColorSpace does not match JPX components"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.name);
    ContentResources out = ReadImagesWarning(c.image, c.warnings);
    ASSERT_EQ(out.images.count("Im"), c.rgb ? 1u : 0u);
    if (c.rgb) ExpectFlatPixel(out.images["Im"].image.encoded_bytes, *c.rgb, 255);
  }
}

TEST(ImageResourcesTest, AnImageSharedByPagesIsDecodedOnce) {
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (std::uint32_t page = 0; page < 3; ++page) {
    writer.Object(10 + page, "<< /XObject << /Logo 20 0 R /Bad 21 0 R >> >>");
  }
  writer.Stream(20, "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "A");
  writer.Stream(21, "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8", "A");
  Document document = test::EndAndOpen(writer);
  std::vector<ContentResources> pages(3);
  for (std::uint32_t page = 0; page < 3; ++page) {
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10 + page, 0), pages[page]));
  }
  EXPECT_EQ(document.decoded_image_count, 2u);
  EXPECT_EQ(pages[2].images["Logo"].image.encoded_bytes, pages[0].images["Logo"].image.encoded_bytes);
  EXPECT_EQ(pages[2].images.count("Bad"), 0u);
  EXPECT_EQ(document.warnings, (std::vector<std::string>{"Skipping PDF image /Bad: unsupported or missing ColorSpace"}));
}

}  // namespace
}  // namespace nxpdf::pdf

namespace nxpdf::pdf {
namespace {

// One page drawing two different 64 x 64 RGB images (12288 bytes of samples
// each), read as the page workers read it.
struct WorkerPages {
  Document document;
  ImageResource first, second;
};

WorkerPages ReadPagesOf(std::uint64_t limit, PageContentReading reading) {
  Bytes first(64 * 64 * 3), second(64 * 64 * 3);
  for (std::size_t k = 0; k < first.size(); ++k) {
    first[k] = static_cast<std::uint8_t>(k * 7);
    second[k] = static_cast<std::uint8_t>(k * 13 + 5);
  }
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 10 0 R /Contents 4 0 R >>");
  writer.Stream(4, "", "q 64 0 0 64 0 0 cm /Im1 Do /Im2 Do Q");
  writer.Object(10, "<< /XObject << /Im1 11 0 R /Im2 12 0 R >> >>");
  const std::string entries = "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  writer.Stream(11, entries, Raw(first));
  writer.Stream(12, entries, Raw(second));
  writer.EndRevision();
  auto opened = test::OpenTestDocument(writer.Bytes(), limit);
  EXPECT_TRUE(opened) << opened.message();
  WorkerPages read{std::move(opened.value()), {}, {}};
  auto pages = read.document.ReadPages(reading);
  EXPECT_TRUE(pages) << pages.message();
  if (!pages || pages->size() != 1) return read;
  PageInput& input = pages->front();
  if (reading == PageContentReading::kDeferred) {
    EXPECT_TRUE(read.document.LoadPageContent(0, input));
  }
  read.first = input.resources.images["Im1"];
  read.second = input.resources.images["Im2"];
  return read;
}

// Pages read for the page workers leave the PNG of their pictures to the
// page that first places one, as long as the samples waiting meanwhile stay
// within an eighth of the decoded-stream limit; the file is the same either
// way.
TEST(ImageResourcesTest, PagesReadForWorkersLeaveTheirPngsWithinAnAllowance) {
  // 1 MiB: both images wait. 128 KiB: 16 KiB may wait, the first image
  // only. 64 KiB: 8 KiB, neither.
  struct Case {
    std::uint64_t limit;
    bool first_waits, second_waits;
  };
  const Case cases[] = {{1 << 20, true, true}, {128 << 10, true, false}, {64 << 10, false, false}};
  // Pages read all at once, outside a page-worker conversion, encode their
  // pictures as they are read.
  const WorkerPages immediate = ReadPagesOf(test::kTestStreamLimit, PageContentReading::kNow);
  ASSERT_EQ(immediate.first.image.deferred_png, nullptr);
  ASSERT_EQ(immediate.second.image.deferred_png, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const WorkerPages read = ReadPagesOf(c.limit, PageContentReading::kDeferred);
    for (const auto& [image, waits] : {std::pair{&read.first, c.first_waits}, {&read.second, c.second_waits}}) {
      EXPECT_EQ(image->image.deferred_png != nullptr, waits);
      EXPECT_EQ(image->image.encoded_bytes.empty(), waits);
      EXPECT_EQ(image->image.extension, "png");
      EXPECT_EQ(image->width, 64u);
      EXPECT_EQ(PictureHeldBytes(image->image), waits ? 64u * 64 * 3 : image->image.encoded_bytes.size());
    }
    for (const auto& [image, reference] : {std::pair{&read.first, &immediate.first}, {&read.second, &immediate.second}}) {
      const auto file = PictureFile(image->image);
      const auto expected = PictureFile(reference->image);
      ASSERT_TRUE(file && expected);
      EXPECT_EQ(Bytes(file->begin(), file->end()), Bytes(expected->begin(), expected->end()));
      // libpng reads the written samples back: pixel 10's green is sample 31.
      const test::RgbaPixels decoded = test::ReadPngAsRgba(Bytes(file->begin(), file->end()));
      ASSERT_EQ(decoded.pixels.size(), 64u * 64 * 4);
      const std::uint8_t green = image == &read.first ? std::uint8_t(31 * 7) : std::uint8_t(31 * 13 + 5);
      EXPECT_EQ(decoded.pixels[4 * 10 + 1], green);
    }
  }
}

}  // namespace
}  // namespace nxpdf::pdf
