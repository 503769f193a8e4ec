/*
 * Builds small PDFs in memory whose object 5 is a resource dictionary and checks what its
 * ColorSpace entries become. Reading fills two maps keyed by resource name: color_space_objects
 * holds the normalised PDF object and color_spaces the parsed space. An entry that normalises but
 * cannot be parsed stays in the first map only, while one whose reference leads nowhere is in
 * neither, so the tests look at both. The chain and resolver tests skip the maps and work on the
 * ColorSpace dictionary taken from object 5.
 */
#include "pdf/color_space_resources.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/cmyk.h"
#include "support/color_fixture.h"
#include "support/document_fixture.h"
#include "support/pdf_objects.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

// A document whose object 5 is a resource dictionary; `write` adds the rest.
struct ResourceFixture {
  explicit ResourceFixture(const std::function<void(test::PdfWriter&)>& write) {
    document = test::OpenObjectsDocument(write);
  }
  // Uses EXPECT rather than ASSERT because a fatal gtest assertion returns void and cannot stand
  // in a function that returns a value.
  ContentResources Read() {
    ContentResources out;
    const auto resources = test::LoadTestObject(*document, 5);
    EXPECT_TRUE(resources);
    EXPECT_TRUE(ReadContentColorResources(*document, **resources, out));
    return out;
  }
  std::unique_ptr<Document> document;
};

TEST(ColorSpaceResourcesTest, ReadsAndNormalisesEntries) {
  const std::string profile = test::SrgbIccProfileText();
  ResourceFixture fixture([&](test::PdfWriter& w) {
    // PP is a Pattern over a Pattern, which normalises but does not parse; object 99 is not
    // written by this fixture, so Gone cannot be resolved at all.
    w.Object(5, "<< /ColorSpace << /CS0 /CS1 /CS1 [/ICCBased 12 0 R] /P [/Pattern /DeviceRGB] /PP [/Pattern /Pattern]"
                " /Gone 99 0 R /Ix [/Indexed /DeviceRGB 1 13 0 R] /Cal [/CalRGB << /WhitePoint 14 0 R >>] >> >>");
    w.Stream(12, "/N 3", profile, true);
    // Highest index 1 over DeviceRGB needs 2 * 3 = 6 bytes: 00 00 00 is black and FF 00 00 red.
    w.Stream(13, "", std::string("\x00\x00\x00\xff\x00\x00", 6), true);
    w.Object(14, "[0.9505 1 1.089]");
  });
  const ContentResources out = fixture.Read();
  // CS0 names CS1: both become the ICC space with a decoded, unfiltered stream.
  for (const char* name : {"CS0", "CS1"}) {
    ASSERT_TRUE(out.color_spaces.count(name)) << name;
    EXPECT_EQ(out.color_spaces.at(name)->kind, kIccBased) << name;
    const PdfArray* array = AsPdfArray(&out.color_space_objects.at(name));
    ASSERT_NE(array, nullptr);
    const Stream* stream = AsPdfStream(&(*array)[1]);
    ASSERT_NE(stream, nullptr);
    // The profile was written Flate-compressed. Once the data is decoded, a Filter left in the
    // dictionary would make the next reader decode it a second time.
    EXPECT_EQ(FindPdfDictionaryValue(*stream->dictionary, "Filter"), nullptr);
    EXPECT_EQ(stream->data.size(), profile.size());
  }
  EXPECT_EQ(out.color_spaces.at("P")->kind, kPattern);
  // The three components come from the underlying DeviceRGB; a Pattern has none of its own.
  EXPECT_EQ(out.color_spaces.at("P")->components, 3u);
  EXPECT_FALSE(out.color_spaces.count("PP"));
  EXPECT_TRUE(out.color_space_objects.count("PP"));
  EXPECT_FALSE(out.color_spaces.count("Gone"));
  EXPECT_FALSE(out.color_space_objects.count("Gone"));
  // The stream lookup became a string; the CIE numbers became direct.
  EXPECT_NE(AsPdfString(&(*AsPdfArray(&out.color_space_objects.at("Ix")))[3]), nullptr);
  EXPECT_EQ(out.color_spaces.at("Ix")->color_table, (std::vector<RgbColor>{{0, 0, 0}, {255, 0, 0}}));
  EXPECT_EQ(out.color_spaces.at("Cal")->kind, kCalRgb);
  // Exact equality holds because the number is only parsed, not computed. It also shows that the
  // reference to object 14 was followed inside the CalRGB dictionary.
  EXPECT_EQ(out.color_spaces.at("Cal")->cal_rgb.white_point[2], 1.089);
}

TEST(ColorSpaceResourcesTest, ColorSpaceArrayInsteadOfDictionaryReadsNothing) {
  // Every ColorSpace lookup is by name, so an array has nothing to offer. Read still expects
  // success: the wrong type counts as no entries, not as an error.
  ResourceFixture fixture([](test::PdfWriter& w) { w.Object(5, "<< /ColorSpace [/DeviceRGB] >>"); });
  const ContentResources out = fixture.Read();
  EXPECT_TRUE(out.color_spaces.empty());
  EXPECT_TRUE(out.color_space_objects.empty());
}

TEST(ColorSpaceResourcesTest, NameChainDepth) {
  // N0 -> N1 -> ... -> N17 -> a CalGray array: from the name Nk it takes
  // 18 - k steps to reach the array.
  ResourceFixture fixture([](test::PdfWriter& w) {
    std::string entries;
    // The last round writes /N16 /N17, and the array appended below is the value of N17.
    for (int i = 0; i < 17; ++i) entries += "/N" + std::to_string(i) + " /N" + std::to_string(i + 1) + " ";
    w.Object(5, "<< /ColorSpace << " + entries + "/N17 [/CalGray << /WhitePoint [1 1 1] >>] >> >>");
  });
  auto resources = test::LoadTestObject(*fixture.document, 5);
  ASSERT_TRUE(resources);
  const PdfDictionary* spaces = AsPdfDictionary(FindPdfDictionaryValue(*AsPdfDictionary(*resources), "ColorSpace"));
  // 16 steps are followed, 17 are not.
  const auto sixteen = NormalizeColorSpaceObject(*fixture.document, Object::MakeName("N2"), spaces, 0);
  ASSERT_TRUE(sixteen);
  EXPECT_NE(AsPdfArray(&*sixteen), nullptr);
  EXPECT_FALSE(NormalizeColorSpaceObject(*fixture.document, Object::MakeName("N1"), spaces, 0));
}

TEST(ColorSpaceResourcesTest, SeparationAndDeviceNTintTables) {
  ResourceFixture fixture([](test::PdfWriter& w) {
    // Nine has nine colorants, and Str gives its colorant as a string where a name belongs.
    w.Object(5,
             "<< /ColorSpace << /Spot [/Separation /Spot /DeviceCMYK 20 0 R]"
             " /Two [/DeviceN [/Cyan /Magenta] /DeviceCMYK 21 0 R]"
             " /TwoCalc [/DeviceN [/Cyan /Magenta] /DeviceCMYK 22 0 R]"
             " /Bad [/Separation /Spot /DeviceRGB 23 0 R]"
             " /Nine [/DeviceN [/a /b /c /d /e /f /g /h /i] /DeviceGray 20 0 R]"
             " /Str [/Separation (Spot) /DeviceRGB 20 0 R] >> >>");
    w.Object(20, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0.5 0] /N 1 >>");
    // Four grid points with four outputs of one byte each take 2 * 2 * 4 = 16 bytes.
    w.Stream(21, "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8",
             std::string(16, '\x80'));
    // Both tints stay on the stack and two zeros join them, which makes the four CMYK outputs
    // (cyan, magenta, 0, 0).
    w.Stream(22, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 0 0 }");
    // log of a tint of 0 has no value: the first tint already fails.
    w.Stream(23, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ log dup dup }");
  });
  const ContentResources out = fixture.Read();
  const auto& spot = out.color_spaces.at("Spot");
  // One table entry for each value of a tint byte, so index 0 is C0 and index 255 is C1.
  ASSERT_EQ(spot->color_table.size(), 256u);
  std::uint8_t rgb[3];
  CmykToRgbLookup(rgb, 0, 0, 0, 0);
  EXPECT_EQ(spot->color_table[0], (RgbColor{rgb[0], rgb[1], rgb[2]}));
  // C1 is [0 1 0.5 0]; 0.5 * 255 = 127.5 rounds up to 128.
  CmykToRgbLookup(rgb, 0, 255, 128, 0);
  EXPECT_EQ(spot->color_table[255], (RgbColor{rgb[0], rgb[1], rgb[2]}));
  // Two colorants make a square grid, 64 * 64 = 4096 colours. The space with a calculator function
  // gets the coarser grid of 16 below, so the grid size depends on the function and not just on
  // the colorant count.
  EXPECT_EQ(out.color_spaces.at("Two")->grid_size, 64u);
  EXPECT_EQ(out.color_spaces.at("Two")->color_table.size(), 4096u);
  EXPECT_EQ(out.color_spaces.at("TwoCalc")->grid_size, 16u);
  for (const char* refused : {"Bad", "Nine", "Str"}) EXPECT_FALSE(out.color_spaces.count(refused)) << refused;

  // Reading drops a refused space without reporting why, so the reason is obtained by parsing the
  // normalised object again. This works only because refused entries remain in
  // color_space_objects.
  const auto bad = MakeSpecialContentColorSpace(*fixture.document, out.color_space_objects.at("Bad"));
  EXPECT_EQ(bad.code(), core::MalformedPdf);
  EXPECT_EQ(bad.message(), "Separation content color space: Content color tint transform evaluation failed");
  EXPECT_EQ(MakeSpecialContentColorSpace(*fixture.document, out.color_space_objects.at("Nine")).message(),
            "DeviceN content colorants are invalid");
  const auto str = MakeSpecialContentColorSpace(*fixture.document, out.color_space_objects.at("Str"));
  // A colorant of the wrong type is reported as Unsupported, unlike the failed tint transform
  // above, which is MalformedPdf.
  EXPECT_EQ(str.code(), core::Unsupported);
  EXPECT_EQ(str.message(), "Unsupported content color space /Separation");
}

TEST(ColorSpaceResourcesTest, PalettesOverSpotColorBases) {
  // Separation: tint 0 is white, 1 red. DeviceN (a, b) paints (a, b, 0).
  ResourceFixture fixture([](test::PdfWriter& w) {
    // The bases are reached in three ways: by resource name, as a direct array and through a
    // reference. A palette holds one byte per colorant and entry, so OnTwo reads FF 00, 00 FF, 00
    // 00 as three pairs.
    w.Object(5,
             "<< /ColorSpace << /Spot [/Separation /Spot /DeviceRGB 20 0 R]"
             " /OnSpot [/Indexed /Spot 2 <00FF80>]"
             " /OnDirectSpot [/Indexed [/Separation /S /DeviceRGB 20 0 R] 1 <FF00>]"
             " /OnTwo [/Indexed 22 0 R 2 <FF0000FF0000>]"
             " /Short [/Indexed /Spot 3 <00FF80>] >> >>");
    w.Object(20, "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>");
    // Pushing one 0 on top of the two tints gives the three RGB outputs (a, b, 0).
    w.Stream(21, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 }");
    // The colorant named None still takes its byte and feeds the function: the pair FF 00 comes
    // out as red.
    w.Object(22, "[/DeviceN [/None /B] /DeviceRGB 21 0 R]");
  });
  const ContentResources out = fixture.Read();
  struct Case {
    const char* name;
    std::vector<RgbColor> palette;
  };
  // 0x80 is the tint 128/255, whose green is 255 - 128 = 127.
  for (const Case& c : {Case{"OnSpot", {{255, 255, 255}, {255, 0, 0}, {255, 127, 127}}},
                        Case{"OnDirectSpot", {{255, 0, 0}, {255, 255, 255}}},
                        Case{"OnTwo", {{255, 0, 0}, {0, 255, 0}, {0, 0, 0}}}}) {
    ASSERT_TRUE(out.color_spaces.count(c.name)) << c.name;
    EXPECT_EQ(out.color_spaces.at(c.name)->kind, kIndexed) << c.name;
    EXPECT_EQ(out.color_spaces.at(c.name)->color_table, c.palette) << c.name;
  }
  // Three bytes cannot hold four entries, whatever the base.
  EXPECT_FALSE(out.color_spaces.count("Short"));
  // Highest index 3 means four entries. The object itself normalises, so only the parsed space is
  // absent.
  EXPECT_TRUE(out.color_space_objects.count("Short"));
}

TEST(ColorSpaceResourcesTest, DirectColorSpacesThroughTheResolver) {
  ResourceFixture fixture([](test::PdfWriter& w) {
    // The second key is the reserved name, bound here to DeviceCMYK so that a clash with it would
    // show in the last check.
    w.Object(5, "<< /ColorSpace << /CS0 /DeviceRGB /_nxpdf_direct_image_color_space /DeviceCMYK >> >>");
  });
  fixture.document->shared_mutex = std::make_shared<std::mutex>();
  auto resources = test::LoadTestObject(*fixture.document, 5);
  ASSERT_TRUE(resources);
  const PdfDictionary* spaces = AsPdfDictionary(FindPdfDictionaryValue(*AsPdfDictionary(*resources), "ColorSpace"));
  // The base is a resource name, so this array can be parsed only together with a ColorSpace
  // dictionary. CS0 is DeviceRGB there, which makes the six bytes two entries, black and white.
  const Object direct = test::ParsePdfObject("[/Indexed /CS0 1 <000000FFFFFF>]");
  const auto with_names = MakeDirectColorSpaceResolver(*fixture.document, spaces);
  const auto found = with_names(direct);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->color_table, (std::vector<RgbColor>{{0, 0, 0}, {255, 255, 255}}));
  // Without the dictionary the name CS0 means nothing.
  const auto bare = MakeDirectColorSpaceResolver(*fixture.document, nullptr);
  EXPECT_FALSE(bare(direct));
  // The reserved name in the file does not shadow the direct space.
  EXPECT_EQ(with_names(test::ParsePdfObject("/DeviceGray")), GetDeviceGrayColorSpace());
}

}  // namespace
}  // namespace nxpdf::pdf
