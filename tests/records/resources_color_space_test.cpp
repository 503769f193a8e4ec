// Includes only the colour-space header: it must compile on its own.
#include "records/color_space.h"

#include <gtest/gtest.h>

namespace nxpdf::pdf {
namespace {

TEST(SharedColorSpaces, DeviceNamesAndAbbreviationsShareOneRecord) {
  struct Case {
    const char* name;
    ContentColorSpaceKind kind;
    std::uint64_t components;
  };
  // Full names and their inline image abbreviations are paired, and the component counts are the
  // number of colour values an operator takes.
  const Case cases[] = {
      {"DeviceGray", kDeviceGray, 1}, {"G", kDeviceGray, 1},   {"DeviceRGB", kDeviceRgb, 3},
      {"RGB", kDeviceRgb, 3},         {"DeviceCMYK", kDeviceCmyk, 4}, {"CMYK", kDeviceCmyk, 4},
  };
  for (const Case& c : cases) {
    const auto space = GetDeviceColorSpace(c.name);
    ASSERT_NE(space, nullptr) << c.name;
    EXPECT_EQ(space->kind, c.kind) << c.name;
    EXPECT_EQ(space->components, c.components) << c.name;
    // Compares addresses, not contents: repeated lookups must hand out the same record instead of
    // building an equal one.
    EXPECT_EQ(space.get(), GetDeviceColorSpace(c.name).get()) << c.name;
  }
  EXPECT_EQ(GetDeviceColorSpace("G").get(), GetDeviceGrayColorSpace().get());
  // Lookup is case-sensitive and covers device spaces alone, so other names, Pattern included,
  // give null rather than a default.
  for (const char* other : {"devicegray", "Gray", "I", "Pattern", ""}) {
    EXPECT_EQ(GetDeviceColorSpace(other), nullptr) << other;
  }
  const auto pattern = GetPatternColorSpace();
  EXPECT_EQ(pattern->kind, kPattern);
  // A pattern without an underlying space takes no colour values, hence zero components and no
  // base.
  EXPECT_EQ(pattern->components, 0u);
  EXPECT_EQ(pattern->base, nullptr);
  EXPECT_EQ(pattern.get(), GetPatternColorSpace().get());
}

TEST(SharedColorSpaces, CieParameterDefaults) {
  const ContentColorSpace space;
  EXPECT_EQ(space.cal_gray.gamma, 1.0);
  // The identity matrix and a gamma of 1 leave values unchanged when the PDF gives neither.
  EXPECT_EQ(space.cal_rgb.matrix, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(space.lab.range, (std::array<double, 4>{-100, 100, -100, 100}));
  EXPECT_EQ(space.lab.white_point, (std::array<double, 3>{1, 1, 1}));
}

}  // namespace
}  // namespace nxpdf::pdf
