/*
 * Small PDF documents are built in memory, their colour spaces are turned into shading colour
 * models, and colours converted through those models are compared with RGBA values worked out by
 * hand. A test writes its objects through the callback of ShadingFixture; Model then loads the
 * resources from object 5 and one shading dictionary and builds the model from the two. A refused
 * colour space shows as a model with component_count 0, not as an error. Alternate names and
 * Extend are read by direct calls on the document, where a refusal is an empty result.
 */
#include "pdf/shading_color_space.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/cmyk.h"
#include "support/color_fixture.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

// Object 5 is the resources, objects 10.. shadings; `write` adds them.
struct ShadingFixture {
  // The document is kept as a member because Model goes back to it on each call to load objects
  // and resolve references.
  explicit ShadingFixture(const std::function<void(test::PdfWriter&)>& write) {
    document = test::OpenObjectsDocument(write);
  }
  ShadingColorModel Model(std::uint32_t shading) {
    const auto resources = test::LoadTestObject(*document, 5);
    const auto dictionary = test::LoadTestObject(*document, shading);
    EXPECT_TRUE(resources && dictionary);
    return BuildShadingColorModel(*document, *AsPdfDictionary(*dictionary), AsPdfDictionary(*resources));
  }
  std::unique_ptr<Document> document;
};

// Taking the vector by value lets a test write the components as a braced list.
Rgba Color(const ShadingColorModel& model, std::vector<double> c) { return ConvertShadingColor(model, c); }

TEST(ShadingColorSpaceTest, DeviceAndNamedSpaces) {
  ShadingFixture f([](test::PdfWriter& w) {
    w.Object(5, "<< /ColorSpace << /CS0 /DeviceCMYK /Cal [/CalGray << /BlackPoint [0 0] /WhitePoint [1 1 1] >>] >> >>");
    // As a bare name, /RGB is accepted for the three-component device space, whereas object 11
    // below, the device name wrapped in an array, is refused.
    w.Object(10, "<< /ColorSpace /RGB >>");
    w.Object(11, "<< /ColorSpace [/DeviceRGB] >>");
    w.Object(12, "<< /ColorSpace /CS0 >>");
    w.Object(13, "<< /ColorSpace /Unknown >>");
    w.Object(14, "<< /ColorSpace /Cal >>");
    w.Object(15, "<< /ColorSpace [/CalGray << /Gamma 2 >>] >>");
    w.Object(16, "<< /ColorSpace /DeviceGray >>");
  });
  const auto rgb = f.Model(10);
  EXPECT_EQ(rgb.component_count, 3u);
  // 0.5 * 255 = 127.5 rounds up to 128, and the component below the range is clamped to 0.
  EXPECT_EQ(Color(rgb, {1.0, 0.5, -1.0}), (Rgba{255, 128, 0, 255}));
  EXPECT_EQ(f.Model(11).component_count, 0u);
  const auto cmyk = f.Model(12);
  EXPECT_EQ(cmyk.component_count, 4u);
  std::uint8_t black[3];
  // The expected bytes come from the same CMYK lookup, so the test does not assume that full black
  // ink converts to 0, 0, 0.
  CmykToRgbLookup(black, 0, 0, 0, 255);
  EXPECT_EQ(Color(cmyk, {-1.0, 0.0, 0.0, 1.0}), (Rgba{black[0], black[1], black[2], 255}));
  EXPECT_EQ(f.Model(13).component_count, 0u);
  EXPECT_EQ(f.Model(14).component_count, 0u);  // BlackPoint of two numbers
  EXPECT_EQ(f.Model(15).component_count, 0u);  // no WhitePoint
  EXPECT_EQ(Color(f.Model(16), {0.25}), (Rgba{64, 64, 64, 255}));
}

TEST(ShadingColorSpaceTest, IndexedPalette) {
  std::string lookup;
  // Entry i is (i, 0, 255 - i), so a converted colour tells which entry was used. The braced list
  // of chars keeps the zero bytes, which a C string would end at.
  for (int i = 0; i < 256; ++i) lookup += std::string{char(i), char(0), char(255 - i)};
  ShadingFixture f([&](test::PdfWriter& w) {
    w.Object(5, "<< >>");
    w.Stream(20, "", lookup);
    // The highest index 255 gives 256 entries. One more, in object 11, is refused.
    w.Object(10, "<< /ColorSpace [/Indexed /DeviceRGB 255 20 0 R] >>");
    w.Object(11, "<< /ColorSpace [/Indexed /DeviceRGB 256 20 0 R] >>");
  });
  const auto model = f.Model(10);
  ASSERT_EQ(model.indexed_palette.size(), 256u);
  EXPECT_EQ(model.component_count, 1u);
  // Indexes are clamped and rounded: 300 takes entry 255, -2 takes entry 0 and 2.4 takes entry 2,
  // which is (2, 0, 253).
  EXPECT_EQ(Color(model, {300.0}), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Color(model, {-2.0}), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(Color(model, {2.4}), (Rgba{2, 0, 253, 255}));
  EXPECT_EQ(f.Model(11).component_count, 0u);
}

TEST(ShadingColorSpaceTest, SeparationAndDeviceN) {
  ShadingFixture f([](test::PdfWriter& w) {
    w.Object(5, "<< >>");
    // With exponent 1 this runs in a straight line from black to red, so a tint of 0.5 gives
    // 127.5, rounded to 128.
    w.Object(20, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>");
    w.Object(10, "<< /ColorSpace [/Separation /Red /DeviceRGB 20 0 R] >>");
    // 2 * 2 * 2 grid points with three one-byte outputs need the 24 bytes of data.
    w.Stream(21, "/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2 2] /BitsPerSample 8",
             std::string(24, '\x40'));
    w.Object(11, "<< /ColorSpace [/DeviceN [/A /B /C] /DeviceRGB 21 0 R] >>");
    // The empty program leaves its three inputs on the stack, where they serve as the three
    // outputs.
    w.Stream(22, "/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]", "{ }");
    w.Object(12, "<< /ColorSpace [/DeviceN [/A /B /C] /DeviceRGB 22 0 R] >>");
    w.Object(13, "<< /ColorSpace [/DeviceN [/a /b /c /d /e /f /g /h /i] /DeviceGray 20 0 R] >>");
    // (x, y) -> (x, y, 0) as RGB: the DeviceN grid interpolates it.
    w.Stream(23, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 }");
    w.Object(14, "<< /ColorSpace [/DeviceN [/A /B] /DeviceRGB 23 0 R] >>");
  });
  const auto separation = f.Model(10);
  ASSERT_EQ(separation.separation_table.size(), 256u);
  EXPECT_EQ(Color(separation, {0.5}), (Rgba{128, 0, 0, 255}));
  EXPECT_EQ(separation.separation_table[128], (Rgba{128, 0, 0, 255}));

  const auto sampled = f.Model(11);
  // The grid depends on the function as well as on the number of colorants: with three of them a
  // sampled function gets 16 steps per axis (4096 entries) and a calculator function 6 (216
  // entries), while the calculator function of two colorants below gets 16 again.
  EXPECT_EQ(sampled.devicen_grid_size, 16u);
  EXPECT_EQ(sampled.devicen_table.size(), 16u * 16u * 16u);
  EXPECT_EQ(sampled.component_count, 3u);
  const auto calculator = f.Model(12);
  EXPECT_EQ(calculator.devicen_grid_size, 6u);
  EXPECT_EQ(calculator.devicen_table.size(), 216u);
  EXPECT_EQ(f.Model(13).component_count, 0u);

  const auto two = f.Model(14);
  ASSERT_EQ(two.devicen_grid_size, 16u);
  // 0.5 lies between grid points 7 and 8 of 15: the mean of 119 and 136.
  EXPECT_EQ(Color(two, {0.5, 1.0}), (Rgba{128, 255, 0, 255}));
  EXPECT_EQ(Color(two, {1.0, 0.0}), (Rgba{255, 0, 0, 255}));
}

TEST(ShadingColorSpaceTest, CieAndIccSpaces) {
  const std::string profile = test::SrgbIccProfileText();
  ShadingFixture f([&](test::PdfWriter& w) {
    w.Object(5, "<< >>");
    w.Object(10, "<< /ColorSpace [/Lab << /WhitePoint [1 1 1] >>] >>");
    w.Stream(20, "/N 3", profile);
    w.Object(11, "<< /ColorSpace [/ICCBased 20 0 R] >>");
    // The same profile declared with two components instead of three; its model must come out
    // empty.
    w.Stream(21, "/N 2", profile);
    w.Object(12, "<< /ColorSpace [/ICCBased 21 0 R] >>");
    w.Object(13, "<< /ColorSpace [/CalRGB << /WhitePoint [1 1 1] >>] >>");
  });
  const auto lab = f.Model(10);
  ASSERT_TRUE(lab.lab);
  // The dictionary has no Range, so the default of -100 to 100 for both a and b applies.
  EXPECT_EQ(lab.lab->range, (std::array<double, 4>{-100, 100, -100, 100}));
  // Lab (50, 0, 0) encodes as 128, 128, 128 for the batch converters.
  EXPECT_EQ(ConvertGridShadingColor(lab, std::vector<double>{50, 0, 0}), (Rgba{128, 128, 128, 255}));
  EXPECT_EQ(ConvertMeshShadingColor(lab, std::vector<double>{50, 0, 0}), (Rgba{128, 128, 128, 255}));

  const auto icc = f.Model(11);
  EXPECT_EQ(icc.component_count, 3u);
  EXPECT_EQ(icc.icc_ranges, (std::vector<double>{0, 1, 0, 1, 0, 1}));
  // The profile is sRGB, so colours pass through unchanged: 0.2 * 255 = 51.
  EXPECT_EQ(Color(icc, {1.0, 0.0, 0.2}), (Rgba{255, 0, 51, 255}));
  EXPECT_EQ(f.Model(12).component_count, 0u);

  // CalRGB: the grid twin leaves the encoded bytes, the mesh twin converts.
  const auto cal = f.Model(13);
  ASSERT_TRUE(cal.calrgb);
  EXPECT_EQ(ConvertGridShadingColor(cal, std::vector<double>{1.0, 0.5, 0.0}), (Rgba{255, 128, 0, 255}));
  EXPECT_EQ(ConvertMeshShadingColor(cal, std::vector<double>{1.0, 1.0, 1.0}), (Rgba{255, 255, 255, 255}));
}

TEST(ShadingColorSpaceTest, AlternateSpaceNameDepth) {
  // A0 -> A1 -> ... -> A8 -> DeviceRGB: from the name Ak, 9 - k name steps.
  std::unique_ptr<Document> document = test::OpenObjectsDocument([](test::PdfWriter& w) {
    std::string entries;
    // The loop writes the links A0 to A1 up to A7 to A8, and A8 is the Lab array that ends the
    // chain.
    for (int i = 0; i < 8; ++i) entries += "/A" + std::to_string(i) + " /A" + std::to_string(i + 1) + " ";
    w.Object(5, "<< /ColorSpace << " + entries + "/A8 [/Lab << /WhitePoint [0.9505 1 1.089] >>] >> >>");
  });
  const auto resources = test::LoadTestObject(*document, 5);
  ASSERT_TRUE(resources);
  const PdfDictionary* dictionary = AsPdfDictionary(*resources);
  // From A1 the names A1 to A8 are looked up, eight steps, which is the most allowed. Starting at
  // A0 takes a ninth and is refused.
  const auto eight = ReadShadingAlternateColorSpace(*document, Object::MakeName("A1"), dictionary, 0);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->kind, kLab);
  EXPECT_EQ(eight->lab.range, (std::array<double, 4>{-100, 100, -100, 100}));
  EXPECT_FALSE(ReadShadingAlternateColorSpace(*document, Object::MakeName("A0"), dictionary, 0));
}

TEST(ShadingColorSpaceTest, Extend) {
  ShadingFixture f([](test::PdfWriter& w) {
    w.Object(5, "<< >>");
    w.Object(10, "<< >>");
    w.Object(11, "<< /Extend [true false] >>");
    w.Object(12, "<< /Extend [true] >>");
    w.Object(13, "<< /Extend [1 0] >>");
  });
  auto extend = [&](std::uint32_t n) {
    const auto d = test::LoadTestObject(*f.document, n);
    return ReadShadingExtend(*f.document, *AsPdfDictionary(*d));
  };
  // A missing Extend means false for both ends. An array that is too short or holds numbers in
  // place of booleans is refused, not replaced by that default.
  EXPECT_EQ(extend(10), (std::array<bool, 2>{false, false}));
  EXPECT_EQ(extend(11), (std::array<bool, 2>{true, false}));
  EXPECT_FALSE(extend(12));
  EXPECT_FALSE(extend(13));
}

}  // namespace
}  // namespace nxpdf::pdf
