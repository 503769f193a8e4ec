/*
 * Drives the colour operators directly, without a content stream: helpers choose the function and
 * arguments for an operator name, and the tests then inspect the resulting graphics state and
 * warnings. A colour space is registered in the resources, selected with Cs, and then given
 * components or a pattern through Sc, while Device selects and sets in one step. Resources, state
 * and page are shared by the calls within a test, so their order matters, and the warnings
 * accumulate in that order.
 */
#include "pdf/graphics/color_operators.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "color/content_color.h"
#include "support/color_fixture.h"
#include "support/pdf_objects.h"

namespace nxpdf::pdf {
namespace {

using test::ParsePdfObject;

std::vector<std::uint8_t> AdobeLikeProfile() {
  // A wide-gamut RGB profile made with Little CMS, so that a colour through
  // it differs from the same numbers taken as DeviceRGB.
  cmsCIExyY d65{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
  // Freed once although the array lists it three times; the profile has its own copies of the
  // curve.
  cmsFreeToneCurve(gamma);
  return test::SaveIccProfile(profile);
}

// Builds the two-element array [/ICCBased stream]. /N must equal the number of channels in the
// profile, which is 3 for the RGB one used here.
Object IccSpaceObject(const std::vector<std::uint8_t>& profile) {
  auto stream = std::make_shared<Stream>();
  stream->dictionary = std::make_shared<PdfDictionary>();
  stream->dictionary->emplace("N", Object::MakeInteger(3));
  stream->data = profile;
  return Object::MakeArray(PdfArray{Object::MakeName("ICCBased"), Object::MakeStream(stream)});
}

// The brackets turn a list of operands into a single object for the parser. The array is copied on
// return, because the pointer leads into a local object.
std::vector<Object> Operands(const std::string& text) {
  const Object array = ParsePdfObject("[" + text + "]");
  return *AsPdfArray(&array);
}

class ColorOperatorsTest : public ::testing::Test {
 protected:
  // The raw object is kept even when parsing fails. An invalid default space is thus present as an
  // object but has no parsed counterpart, which is the situation the Warnings test needs.
  void AddSpace(const std::string& name, const Object& object) {
    resources_.color_space_objects.insert_or_assign(name, object);
    if (auto parsed = ParseContentColorSpace(object)) resources_.color_spaces.insert_or_assign(name, *parsed);
  }
  bool Cs(const std::string& name, bool stroke = false) {
    return ResolveContentColorSpace(name, stroke, resources_, state_, page_);
  }
  // Upper-case operators address the stroke state and lower-case ones the fill state. The current
  // space decides which function runs, so a test has to select a Pattern space with Cs before it
  // can set a pattern.
  void Sc(const std::string& op, const std::string& operands) {
    const bool stroke = op == "SC" || op == "SCN";
    const bool pattern = op == "scn" || op == "SCN";
    const auto& space = stroke ? state_.stroke_color_space : state_.fill_color_space;
    if (space && space->kind == kPattern) {
      SetPatternColor(op, stroke, pattern, Operands(operands), resources_, state_, page_);
    } else {
      SetContentColor(op, stroke, pattern, Operands(operands), state_, page_);
    }
  }
  // The name and component count follow from the lower-cased operator, while its original case
  // selects stroke or fill. The operands are passed on uncounted, so a test can supply more than
  // n.
  void Device(const std::string& op, const std::string& operands) {
    const bool stroke = op == "G" || op == "RG" || op == "K";
    std::string lower = op;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char* name = lower == "g" ? "DeviceGray" : lower == "rg" ? "DeviceRGB" : "DeviceCMYK";
    const std::size_t n = lower == "g" ? 1 : lower == "rg" ? 3 : 4;
    SetDeviceColor(op, name, stroke, n, Operands(operands), resources_, state_, page_);
  }

  ContentResources resources_;
  TextState state_;
  layout::Page page_;
};

TEST_F(ColorOperatorsTest, CalRgbSpaceStartsBlackAndClearsPatterns) {
  AddSpace("CS0", ParsePdfObject("[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"));
  // The state starts with a pattern and a non-black colour, so the checks below can pass only if
  // selecting the space resets both.
  state_.fill_tiling_pattern = std::make_shared<TilingPatternResource>();
  state_.fill_color = {9, 9, 9};
  EXPECT_TRUE(Cs("CS0"));
  EXPECT_EQ(state_.fill_color_space, resources_.color_spaces.at("CS0"));
  EXPECT_EQ(state_.fill_color, (Rgb{0, 0, 0}));
  EXPECT_EQ(state_.fill_tiling_pattern, nullptr);
  EXPECT_TRUE(page_.warnings.empty());
}

TEST_F(ColorOperatorsTest, IccBasedAcceptsScAndDefaultRgbGoesThroughTheProfile) {
  const auto profile = AdobeLikeProfile();
  AddSpace("DefaultRGB", IccSpaceObject(profile));
  EXPECT_TRUE(Cs("DeviceRGB"));
  EXPECT_EQ(state_.fill_color_space->kind, kIccBased);
  // sc in an ICC-based space sets the colour like scn, with no warning.
  Sc("sc", "0.2 0.6 0.4");
  // The expected colour comes from the same conversion function, so this checks that the operators
  // go through the profile, not how accurate the conversion is. Plain scaling would give 0.2 * 255
  // = 51, 153 and 102.
  const auto expected = ConvertContentColor(*resources_.color_spaces.at("DefaultRGB"), std::vector<double>{0.2, 0.6, 0.4});
  ASSERT_TRUE(expected);
  EXPECT_EQ(state_.fill_color, (Rgb{expected->red, expected->green, expected->blue}));
  EXPECT_NE(state_.fill_color, (Rgb{51, 153, 102}));  // not the plain DeviceRGB bytes
  Device("rg", "1 0.2 0.6 0.4");                       // the last three operands
  EXPECT_EQ(state_.fill_color, (Rgb{expected->red, expected->green, expected->blue}));
  EXPECT_TRUE(page_.warnings.empty()) << page_.warnings.front();
}

TEST_F(ColorOperatorsTest, ScRefusedForSeparationAndDeviceN) {
  // All 256 entries are equal, so the initial tint gives 1, 2, 3 whichever entry it selects.
  std::vector<RgbColor> ramp(256, RgbColor{1, 2, 3});
  resources_.color_spaces["Spot"] = *MakeSeparationColorSpace(ramp);
  EXPECT_TRUE(Cs("Spot"));
  EXPECT_EQ(state_.fill_color, (Rgb{1, 2, 3}));
  Sc("sc", "0.5");
  EXPECT_EQ(page_.warnings, (std::vector<std::string>{"Ignoring sc for Separation; SCN or scn is required"}));
  Sc("scn", "0.5");
  // The count stays at one, which shows that scn is accepted in the space where sc was refused.
  EXPECT_EQ(page_.warnings.size(), 1u);
}

TEST_F(ColorOperatorsTest, Warnings) {
  AddSpace("DefaultGray", ParsePdfObject("[/CalGray << /Gamma 2 >>]"));
  Device("g", "0.5");
  // The invalid substitute is passed over and plain grey is used: 0.5 * 255 = 127.5, rounded to
  // 128.
  EXPECT_EQ(state_.fill_color, (Rgb{128, 128, 128}));
  EXPECT_FALSE(Cs("Nope"));
  // Makes the current space a three-component one. The next sc then fails on its two operands, and
  // the one after it has three operands but fails on the name among them.
  Device("rg", "1 0 0");
  Sc("sc", "1 0");
  Sc("sc", "/Name 0 0");
  Device("g", "0.25");  // the substitution warning is not repeated
  EXPECT_EQ(page_.warnings, (std::vector<std::string>{
                                "Ignoring invalid /DefaultGray substitution: CalGray WhitePoint is invalid; using /DeviceGray",
                                "Ignoring unknown content color space /Nope",
                                "Ignoring sc with 2 operands; current color space requires 3",
                                "Ignoring sc with a non-finite numeric operand",
                            }));
  EXPECT_EQ(state_.fill_color, (Rgb{64, 64, 64}));
}

TEST_F(ColorOperatorsTest, PatternSelection) {
  auto colored = std::make_shared<TilingPatternResource>();
  auto uncolored = std::make_shared<TilingPatternResource>();
  uncolored->colored = false;
  auto shading = std::make_shared<ShadingPatternResource>();
  resources_.tiling_patterns = {{"P1", colored}, {"P2", uncolored}};
  resources_.shading_patterns = {{"S1", shading}};
  AddSpace("PG", ParsePdfObject("[/Pattern /DeviceGray]"));

  ASSERT_TRUE(Cs("Pattern"));
  state_.fill_color = {7, 7, 7};
  Sc("scn", "/P1");
  EXPECT_EQ(state_.fill_tiling_pattern, colored);
  EXPECT_EQ(state_.fill_color, (Rgb{7, 7, 7}));
  // The selection has no base colour for an uncolored pattern, so it is refused and P1 stays in
  // place.
  Sc("scn", "/P2");
  EXPECT_EQ(state_.fill_tiling_pattern, colored);
  Sc("sc", "/P1");
  Sc("scn", "/Missing");

  ASSERT_TRUE(Cs("PG"));
  // PG has DeviceGray as its base, so one component must precede the name. It also sets the fill
  // colour: 0.5 becomes 128.
  Sc("scn", "0.5 /P2");
  EXPECT_EQ(state_.fill_tiling_pattern, uncolored);
  EXPECT_EQ(state_.fill_color, (Rgb{128, 128, 128}));
  Sc("scn", "/P2");
  Sc("scn", "0.5 /S1");

  ASSERT_TRUE(Cs("Pattern", true));
  Sc("SCN", "/S1");
  EXPECT_EQ(state_.stroke_shading_pattern, shading);
  EXPECT_EQ(state_.stroke_tiling_pattern, nullptr);

  EXPECT_EQ(page_.warnings,
            (std::vector<std::string>{
                "Ignoring uncolored PDF Pattern /P2; the Pattern color space requires a base color",
                "Ignoring sc for Pattern; SCN or scn is required",
                "Ignoring unknown or unsupported PDF Pattern /Missing",
                "Ignoring scn for Pattern without the required base-color components and pattern name",
                "Ignoring PDF shading Pattern /S1 in a Pattern color space with a base color",
            }));
}

TEST_F(ColorOperatorsTest, ColourLockIsSilent) {
  state_.color_locked = true;
  EXPECT_FALSE(Cs("DeviceRGB"));
  Device("rg", "1 0 0");
  Sc("sc", "1");
  Sc("scn", "/P");
  // These are the values of a fresh state, so none of the four calls changed anything, and even
  // the unknown pattern name added no warning.
  EXPECT_EQ(state_.fill_color_space, GetDeviceGrayColorSpace());
  EXPECT_EQ(state_.fill_color, (Rgb{0, 0, 0}));
  EXPECT_TRUE(page_.warnings.empty());
}

TEST_F(ColorOperatorsTest, DeviceOperatorsTakeTheLastOperands) {
  // Four operands are given for three components: the first is dropped and 0 0 1 remains, which is
  // blue.
  Device("RG", "1 0 0 1");
  EXPECT_EQ(state_.stroke_color, (Rgb{0, 0, 255}));
  EXPECT_EQ(state_.stroke_color_space, GetDeviceColorSpace("RGB"));
  Device("k", "0 0 0 0");
  EXPECT_EQ(state_.fill_color, (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace nxpdf::pdf
