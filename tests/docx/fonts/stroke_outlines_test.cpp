/*
 * Turns a font into one whose glyphs are already grown by the stroke pen, and checks the result by
 * reading it back with FreeType. AdaptStrokeFontOutlines makes the new program, while
 * StrokeSetupOf gives the numeric setup that decides whether two requests lead to the same
 * program. The tests tie the two together: equal setups give equal bytes, and a refused setup goes
 * with a refused adaptation. The cases also fix the accepted limits of pen, transform and font.
 * Most tests skip when the fixture fonts cannot be made.
 */
#include "docx/fonts/stroke_outlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "docx/fonts/outline_fixture_fonts.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr GlyphStrokeTransform kIdentity{};
// The synthetic oblique of a run sheared by 0.2 whose horizontal scale
// compensates the shear: [s, 0.2 s, 0, 1] with s = 1 / sqrt(1.04).
const GlyphStrokeTransform kOblique{1 / std::sqrt(1.04), 0.2 / std::sqrt(1.04), 0, 1};

// In the cases below, join 0 is miter, 1 round and 2 bevel. The dash array keeps its default, so a
// dashed pen is made by changing the returned value.
GlyphStrokePaint Pen(std::int32_t cap, std::int32_t join, double miter) {
  GlyphStrokePaint paint;
  paint.line_cap = cap;
  paint.line_join = join;
  paint.miter_limit = miter;
  return paint;
}

// stroke.ttf: glyph 1 is an empty space 250 wide, glyph 2 ("I") the box
// (100, 0)-(500, 700) 600 wide, 1000 units per em.
TEST(AdaptStrokeFontOutlinesTest, BorderGrowsTheGlyphByThePenRadius) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  const Bytes source = test::ReadFontFile(*fonts / "stroke.ttf");
  struct Case {
    const char* name;
    double ratio;
    GlyphStrokePaint paint;
    GlyphStrokeTransform transform;
    // Zero in both means that the x range goes unchecked, because the oblique's shear moves it.
    long x_min, x_max;  // checked when the transform keeps x
  };
  // A radius of 0.025 em is 25 units: every side of the box moves out by
  // 25, whatever the join, since the box's extremes lie along its edges.
  const Case cases[] = {
      {"round joins", 0.025, Pen(1, 1, 10), kIdentity, 75, 525},
      {"miter joins", 0.025, Pen(0, 0, 10), kIdentity, 75, 525},
      {"bevel joins, miter limit 1", 0.025, Pen(2, 2, 1), kIdentity, 75, 525},
      {"miter limit 1000", 0.01, Pen(0, 0, 1000), kIdentity, 90, 510},
      // Display space keeps y (d = 1, c = 0), so the top and bottom move by
      // the radius there too.
      {"synthetic oblique", 0.025, Pen(1, 1, 10), kOblique, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto adapted = AdaptStrokeFontOutlines(source, c.ratio, c.paint, c.transform);
    ASSERT_TRUE(adapted) << adapted.message();
    const test::FreeTypeReading r = test::ReadWithFreeType(*adapted);
    ASSERT_EQ(r.glyph_count, 3);
    // A ratio of 0.025 gives 25 units and 0.01 gives 10. The checks allow one unit more or less
    // for rounding to whole font units.
    const long grow = std::lround(1000 * c.ratio);
    EXPECT_NEAR(r.boxes[2].yMin, -grow, 1);
    EXPECT_NEAR(r.boxes[2].yMax, 700 + grow, 1);
    if (c.x_max != 0) {
      EXPECT_NEAR(r.boxes[2].xMin, c.x_min, 1);
      EXPECT_NEAR(r.boxes[2].xMax, c.x_max, 1);
    }
    // TrueType fills contours by the opposite winding from PostScript, so a stroked outline left
    // in PostScript direction would be the wrong way round for this font format.
    EXPECT_NE(r.orientations[2], FT_ORIENTATION_POSTSCRIPT);
    // Only the ink grows. The advance stays at 600, so text set in the adapted font keeps its
    // spacing.
    EXPECT_EQ(r.advances[2], 600);
    // The space has no points to stroke and keeps its advance.
    EXPECT_EQ(r.space_glyph, 1u);
    EXPECT_EQ(r.boxes[1].xMax, 0);
    EXPECT_EQ(r.advances[1], 250);
  }
}

// The stroker takes the pen radius in 1/64 font units: at 1000 units per
// em, ratios 0.0125 and 0.01249999 are both 800/64 units, 0.0126 is 806.4.
TEST(AdaptStrokeFontOutlinesTest, EqualSetupsMakeEqualPrograms) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  const Bytes source = test::ReadFontFile(*fonts / "stroke.ttf");
  const auto base = StrokeSetupOf(source, 0.0125, Pen(0, 0, 10), kIdentity);
  ASSERT_TRUE(base);
  // 0.0125 em times 1000 units times 64 is 800.
  EXPECT_EQ((*base)[0], 800);
  EXPECT_EQ((*base)[4], 1);  // the identity space

  // 0.01249999 gives 799.99936 before rounding. Cutting off the fraction would yield 799 and a
  // second program for what is the same pen.
  const auto near = StrokeSetupOf(source, 0.01249999, Pen(0, 0, 10), kIdentity);
  ASSERT_TRUE(near);
  EXPECT_EQ(*near, *base);
  auto a = AdaptStrokeFontOutlines(source, 0.0125, Pen(0, 0, 10), kIdentity);
  auto b = AdaptStrokeFontOutlines(source, 0.01249999, Pen(0, 0, 10), kIdentity);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);

  struct Case {
    const char* name;
    double ratio;
    GlyphStrokePaint paint;
    GlyphStrokeTransform transform;
  };
  // Every case differs from the base in one parameter, so a parameter left out of the setup fails
  // under its own name. The wider pen comes to 806.4, which stays apart from 800 after rounding.
  const Case different[] = {
      {"wider pen", 0.0126, Pen(0, 0, 10), kIdentity},
      {"round caps", 0.0125, Pen(1, 0, 10), kIdentity},
      {"round joins", 0.0125, Pen(0, 1, 10), kIdentity},
      {"miter limit 4", 0.0125, Pen(0, 0, 4), kIdentity},
      {"synthetic oblique", 0.0125, Pen(0, 0, 10), kOblique},
  };
  for (const Case& c : different) {
    SCOPED_TRACE(c.name);
    const auto setup = StrokeSetupOf(source, c.ratio, c.paint, c.transform);
    ASSERT_TRUE(setup);
    EXPECT_NE(*setup, *base);
  }

  GlyphStrokePaint dashed = Pen(0, 0, 10);
  dashed.dash_array = {1.0, 2.0};
  // The last transform has determinant 1 * 1 - 1 * 1 = 0, so it cannot be inverted.
  const Case refused[] = {
      {"pen over 0.025 em", 0.03, Pen(0, 0, 10), kIdentity},
      {"dashes", 0.0125, dashed, kIdentity},
      {"singular space", 0.0125, Pen(0, 0, 10), GlyphStrokeTransform{1, 1, 1, 1}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // Both functions must refuse together. A setup for a pen that cannot be adapted would promise
    // a program that does not exist.
    EXPECT_FALSE(StrokeSetupOf(source, c.ratio, c.paint, c.transform));
    EXPECT_FALSE(AdaptStrokeFontOutlines(source, c.ratio, c.paint, c.transform));
  }
  // Three bytes cannot hold a font header, so the setup depends on a readable font and not only on
  // the pen.
  EXPECT_FALSE(StrokeSetupOf(Bytes{1, 2, 3}, 0.0125, Pen(0, 0, 10), kIdentity));
}

TEST(AdaptStrokeFontOutlinesTest, FontWithoutSpaceGetsOneThroughOutlineConversion) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  auto adapted =
      AdaptStrokeFontOutlines(test::ReadFontFile(*fonts / "stroke_no_space.ttf"), 0.02, Pen(1, 1, 10), kIdentity);
  ASSERT_TRUE(adapted) << adapted.message();
  const test::FreeTypeReading r = test::ReadWithFreeType(*adapted);
  ASSERT_EQ(r.glyph_count, 3);
  // The space is the last of the three glyphs, with the font's own glyphs ahead of it.
  EXPECT_EQ(r.space_glyph, 2u);
  EXPECT_EQ(r.advances[2], 250);  // no n: a quarter em
}

TEST(AdaptStrokeFontOutlinesTest, UnrepresentablePensAndFacesAreRefused) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  const Bytes source = test::ReadFontFile(*fonts / "stroke.ttf");
  // NaN compares false with any number, so a plain "greater than the limit" check would let it
  // through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  GlyphStrokePaint dashed = Pen(0, 0, 10);
  dashed.dash_array = {3, 2};
  struct Case {
    const char* name;
    Bytes program;
    double ratio;
    GlyphStrokePaint paint;
    GlyphStrokeTransform transform;
    const char* message;
  };
  const char* kParameters = "Filled stroke font parameters are not representable";
  const char* kSingular = "Singular or reflected glyph stroke space";
  // The pen cases sit just outside the limits that the first test uses successfully: ratio 0.025
  // and miter limits 1 and 1000. For the transforms, a determinant of 0.2 already counts as
  // singular and the mirrored one has -1. The entry 4.5 has a healthy determinant but is too
  // large. With the infinite entry the determinant is NaN, and the message must still name the
  // unbounded entry.
  const Case cases[] = {
      {"radius ratio 0.0251", source, 0.0251, Pen(0, 0, 10), kIdentity, kParameters},
      {"radius ratio 0", source, 0.0, Pen(0, 0, 10), kIdentity, kParameters},
      {"radius ratio NaN", source, nan, Pen(0, 0, 10), kIdentity, kParameters},
      {"miter limit 0.99", source, 0.01, Pen(0, 0, 0.99), kIdentity, kParameters},
      {"miter limit 1000.5", source, 0.01, Pen(0, 0, 1000.5), kIdentity, kParameters},
      {"dashed pen", source, 0.01, dashed, kIdentity, kParameters},
      {"determinant 0.2", source, 0.01, Pen(0, 0, 10), {0.2, 0, 0, 1}, kSingular},
      {"mirrored", source, 0.01, Pen(0, 0, 10), {1, 0, 0, -1}, kSingular},
      {"entry above 4", source, 0.01, Pen(0, 0, 10), {4.5, 0, 0, 1}, "Unbounded glyph stroke-space transform"},
      {"infinite entry", source, 0.01, Pen(0, 0, 10), {1, 0, INFINITY, 1}, "Unbounded glyph stroke-space transform"},
      {"variable font", test::ReadFontFile(*fonts / "variable.ttf"), 0.01, Pen(0, 0, 10), kIdentity,
       "Unsupported stroke font face"},
      {"bitmap-only embedding", test::ReadFontFile(*fonts / "tt_bitmap_only.ttf"), 0.01, Pen(0, 0, 10), kIdentity,
       "Font permissions forbid outline adaptation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto adapted = AdaptStrokeFontOutlines(c.program, c.ratio, c.paint, c.transform);
    ASSERT_FALSE(adapted);
    // The code is the same for each refusal, so the message is what tells the reasons apart.
    EXPECT_EQ(adapted.code(), core::Unsupported);
    EXPECT_EQ(adapted.message(), c.message);
  }
}

}  // namespace
}  // namespace nxpdf::docx
