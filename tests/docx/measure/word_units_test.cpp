/*
 * Converts point values, fractions and ratios into the integer units of Word files and formats
 * outline numbers as text. One table runs all converters and concentrates on the inputs where they
 * differ: NaN, infinity, negative values and overflow. The number cases run twice, in the default
 * locale and under one with a decimal comma, and must give the same text.
 */
#include "docx/measure/word_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include "support/decimal_comma_locale.h"

namespace nxpdf::docx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Holds the converter with each row, so that functions with different limits share one loop. The
// name serves for the failure message.
struct UnitCase {
  const char* converter;
  std::function<std::int64_t(double)> convert;
  double input;
  std::int64_t expected;
};

TEST(WordUnits, ConvertersTable) {
  const auto twips = &PointsToPositiveTwips;
  const auto emu = &PointsToEmu;
  const auto opacity = &OpacityToDrawingPercent;
  const auto fraction = &FractionToDrawingPercent;
  const auto ratio = &RatioToPositivePercent;
  // Infinity and a huge finite value are treated differently: infinity gives the fallback, while
  // 1e300 saturates. The fallback for NaN also varies, with full opacity for one converter, 0 for
  // others and 1 for the ratio, which must stay positive. For EMU, 169093 x 12700 = 2147481100
  // still fits, but 200000 x 12700 does not.
  const UnitCase cases[] = {
      {"twips", twips, 1.0, 20},
      {"twips", twips, 0.02, 0},  // 0.4 twip rounds to nothing
      {"twips", twips, 0.025, 1},  // 0.5 rounds away from zero
      {"twips", twips, 612.0, 12240},
      {"twips", twips, 10.2, 204},
      {"twips", twips, 0.0, 0},
      {"twips", twips, -3.0, 0},
      {"twips", twips, kNaN, 0},
      {"twips", twips, kInf, 0},
      {"twips", twips, 1e300, kMax},
      {"emu", emu, 1.0, 12700},
      {"emu", emu, -1.5, -19050},
      {"emu", emu, 72.0, 914400},  // one inch
      {"emu", emu, 0.5 / 12700.0, 1},
      {"emu", emu, -0.5 / 12700.0, -1},
      {"emu", emu, kInf, 0},
      {"emu", emu, -kInf, 0},
      {"emu", emu, kNaN, 0},
      // Beyond ECMA-376's 32-bit drawing offsets the result saturates.
      {"emu", emu, 1e300, 2147483647},
      {"emu", emu, 169093.0, 2147481100},
      {"emu", emu, 200000.0, 2147483647},
      {"emu", emu, -1e300, -2147483647},
      {"opacity", opacity, 0.5, 50000},
      {"opacity", opacity, 0.333334, 33333},
      {"opacity", opacity, kNaN, 100000},
      {"opacity", opacity, 1.7, 100000},
      {"opacity", opacity, -0.1, 0},
      {"opacity", opacity, 0.000005, 1},
      {"fraction", fraction, 0.25, 25000},
      {"fraction", fraction, kNaN, 0},
      {"fraction", fraction, -0.2, 0},
      {"fraction", fraction, 2.0, 100000},
      {"ratio", ratio, 0.0, 1},
      {"ratio", ratio, 0.000001, 1},
      {"ratio", ratio, -2.0, 1},
      {"ratio", ratio, kNaN, 1},
      {"ratio", ratio, 3.0, 300000},
      {"ratio", ratio, 1e12, 2147483647},
      {"ratio", ratio, kInf, 1},
  };
  for (const UnitCase& c : cases) {
    EXPECT_EQ(c.convert(c.input), c.expected) << c.converter << '(' << c.input << ')';
  }
}

// A page's worth of negative offsets mirrors the positive ones exactly.
TEST(WordUnits, EmuIsSymmetricUpToTheSaturation) {
  // This works because the lower limit is -2147483647 and not the smallest 32-bit value, which has
  // no positive counterpart.
  for (const double points : {0.3, 2.5, 1e10, 7e14, 1e300}) {
    EXPECT_EQ(PointsToEmu(-points), -PointsToEmu(points)) << points;
  }
}

TEST(WordUnits, SumColumnWidths) {
  EXPECT_EQ(SumColumnWidths({}), 0);
  // The negative width is added as it is: 2880 + 4320 - 100 + 1 = 7101.
  const std::vector<std::int64_t> widths = {2880, 4320, -100, 1};
  EXPECT_EQ(SumColumnWidths(widths), 7101);
}

struct NumberCase {
  double value;
  const char* expected;
};

// Fifteen significant digits hide the binary error of 0.1 but cut 1/3 and the eighteen-digit
// value, which also changes to exponent form.
constexpr NumberCase kNumberCases[] = {
    {72.0, "72"},
    {0.5, "0.5"},
    {1e-7, "1e-07"},
    {-12.25, "-12.25"},
    {1234567.0, "1234567"},
    {0.1, "0.1"},
    {1.0 / 3.0, "0.333333333333333"},
    {123456789012345678.0, "1.23456789012346e+17"},
    {0.0, "0"},
};

TEST(FormatOutlineNumber, FifteenDigitsShorterForm) {
  for (const NumberCase& c : kNumberCases) EXPECT_EQ(FormatOutlineNumber(c.value), c.expected) << c.expected;
}

// The host process may run under a locale that writes "0,5" and groups
// thousands; outline numbers keep "." and no grouping.
TEST(FormatOutlineNumber, IgnoresADecimalCommaLocale) {
  test::DecimalCommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << locale.why_missing();
  // Must be created after the locale is set, since a stream takes the global locale when it is
  // constructed.
  std::ostringstream probe;  // shows that the locale took effect
  probe << 0.5 << ' ' << 1234567;
  ASSERT_EQ(probe.str(), "0,5 1.234.567") << "under " << locale.name();
  // The C functions have a locale of their own, separate from that of the streams, so both are
  // probed before the result means anything.
  char c_probe[16];
  std::snprintf(c_probe, sizeof c_probe, "%g", 0.5);
  ASSERT_STREQ(c_probe, "0,5") << "under " << locale.name();
  for (const NumberCase& c : kNumberCases) EXPECT_EQ(FormatOutlineNumber(c.value), c.expected) << c.expected;
}

}  // namespace
}  // namespace nxpdf::docx
