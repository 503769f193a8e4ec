/*
 * Checks how outlines get into a TrueType font, from single points to whole files. Cubic curves
 * are flattened into contours of packed integer points, ReplaceGlyphsInOutlineTemplate writes such
 * contours into a template font, and BuildGlyphClip cuts one glyph to a rectangle. Results are
 * read from raw table offsets and also through FreeType, which shows that the records load. Clip
 * rectangles and measured bounds are fractions of the em, while points are in font units: in these
 * fonts 0.25 equals 250.
 */
#include "fonts/sfnt_outline.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <limits>

#include "fonts/glyph_clip.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

// Puts x in the low and y in the high 16 bits, both in two's complement. Going through uint16
// first keeps the sign bits of a negative x out of y: Pack(-3, 3) is 0x0003FFFD.
std::uint32_t Pack(int x, int y) {
  return static_cast<std::uint16_t>(x) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
}

TEST(OutlinePointTest, RoundingLimitsAndDuplicates) {
  TrueTypeContour c;
  // The limit of 32000 is inclusive, and refused points leave the contour as it was. Halves round
  // away from zero, so (-2.5, 2.5) becomes (-3, 3). A dropped duplicate still returns true, since
  // it is not an error.
  EXPECT_TRUE(AppendOutlinePoint(c, {32000, -32000}));
  EXPECT_FALSE(AppendOutlinePoint(c, {32000.01, 0}));
  EXPECT_FALSE(AppendOutlinePoint(c, {std::numeric_limits<double>::quiet_NaN(), 0}));
  EXPECT_FALSE(AppendOutlinePoint(c, {0, std::numeric_limits<double>::infinity()}));
  EXPECT_TRUE(AppendOutlinePoint(c, {-2.5, 2.5}));
  EXPECT_TRUE(AppendOutlinePoint(c, {-2.6, 2.6}));  // rounds onto the last point: dropped
  EXPECT_EQ(c, (TrueTypeContour{Pack(32000, -32000), Pack(-3, 3)}));

  TrueTypeContour full;
  // Neighbouring points all differ, so none is dropped as a duplicate and the contour really
  // reaches 60000. The next point also differs from the last, which leaves the size limit as the
  // reason for its refusal.
  for (int i = 0; i < 60000; ++i) ASSERT_TRUE(AppendOutlinePoint(full, {static_cast<double>(i % 30000), static_cast<double>(i / 30000)}));
  EXPECT_EQ(full.size(), 60000u);
  EXPECT_FALSE(AppendOutlinePoint(full, {1, 5}));
}

TEST(OutlinePointTest, FlattensCubics) {
  TrueTypeContour c{Pack(0, 0)};
  // The contour already ends in the curve's start point. A cubic shrunk to that point adds
  // nothing, and a straight one with control points at the thirds adds only its end.
  EXPECT_TRUE(FlattenCubicSegment(c, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0));
  EXPECT_EQ(c.size(), 1u);
  EXPECT_TRUE(FlattenCubicSegment(c, {0, 0}, {100, 0}, {200, 0}, {300, 0}, 0));
  EXPECT_EQ(c, (TrueTypeContour{Pack(0, 0), Pack(300, 0)}));
  EXPECT_TRUE(FlattenCubicSegment(c, {300, 0}, {400, 0.25}, {500, 0}, {600, 0}, 0));
  EXPECT_EQ(c.size(), 3u);  // 0.25 units off the thirds is still flat

  TrueTypeContour arc{Pack(0, 0)};
  // Approximates a quarter circle of radius 1000 around (1000, 0). The tolerance of 3 units covers
  // the curve's own error, the flattening and the rounding to whole units.
  ASSERT_TRUE(FlattenCubicSegment(arc, {0, 0}, {0, 552}, {448, 1000}, {1000, 1000}, 0));
  EXPECT_GT(arc.size(), 8u);
  EXPECT_EQ(arc.back(), Pack(1000, 1000));
  for (std::uint32_t p : arc) {
    const double x = ContourPointX(p), y = ContourPointY(p);
    EXPECT_NEAR(std::hypot(x - 1000, y), 1000, 3.0);  // close to the quarter circle
  }
  TrueTypeContour bad{Pack(0, 0)};
  EXPECT_FALSE(FlattenCubicSegment(bad, {0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {1, 1}, {2, 2}, 0));
}

using testing::TableBytes;

std::vector<testing::TestGlyph> Template() {
  return {{{}, 500}, testing::Square(100, 0, 500, 700, 600), testing::Square(50, -100, 450, 600, 0)};
}

using Face = testing::FreeTypeTestFace;

TEST(OutlineTemplateTest, AllGlyphScopeWritesRecordsAndMetrics) {
  const Bytes font = testing::BuildTrueTypeFont(Template(), {{0x41, 1}, {0x42, 2}});
  std::vector<TrueTypeGlyphOutline> outlines(3);
  outlines[1] = {{Pack(0, 0), Pack(100, 0), Pack(100, 100)}};
  outlines[2] = {{Pack(-20, 900), Pack(0, 1000), Pack(0, 900)}};
  auto out = ReplaceGlyphsInOutlineTemplate(font, outlines, {2}, {}, false);
  ASSERT_TRUE(out.has_value()) << out.message();
  EXPECT_EQ(ComputeSfntChecksum(*out), 0xB1B0AFBAu);
  const Bytes glyf = TableBytes(*out, "glyf");
  // Glyph 1: 1 contour, box, end point 2, no instructions, three 0x01 flags, then deltas.
  const Bytes want = {0, 1, 0, 0, 0, 0, 0, 100, 0, 100, 0, 2, 0, 0, 1, 1, 1, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 100, 0};
  // The empty glyph 0 takes no space, so glyph 1 starts the table. Its record is 10 + 2 + 2 + 3 +
  // 12 = 29 bytes, and the closing zero pads it to an even length.
  ASSERT_GE(glyf.size(), want.size());
  EXPECT_EQ(Bytes(glyf.begin(), glyf.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
  const Bytes hmtx = TableBytes(*out, "hmtx"), head = TableBytes(*out, "head"), hhea = TableBytes(*out, "hhea");
  EXPECT_EQ(ReadBigEndian16(hmtx, 4), 600);
  EXPECT_EQ(ReadBigEndian16(hmtx, 8), 1);  // advance set, advance 0, xMax 0 → 1
  EXPECT_EQ(ReadBigEndianS16(hmtx, 10), -20);
  EXPECT_EQ(ReadBigEndianS16(head, 36), -20);
  EXPECT_EQ(ReadBigEndianS16(head, 38), 0);  // the box always holds the origin
  EXPECT_EQ(ReadBigEndianS16(head, 42), 1000);
  EXPECT_EQ(ReadBigEndian16(head, 50), 1);
  // The ascender is raised from the template's 800 to the top of glyph 2 at 1000, while the
  // descender is -200 although no outline goes below 0.
  EXPECT_EQ(ReadBigEndianS16(hhea, 4), 1000);
  EXPECT_EQ(ReadBigEndianS16(hhea, 6), -200);
  const Bytes maxp = TableBytes(*out, "maxp");
  EXPECT_EQ(maxp.size(), 32u);
  EXPECT_EQ(ReadBigEndian16(maxp, 6), 3);
  EXPECT_EQ(ReadBigEndian16(maxp, 14), 1);

  Face face(*out);
  ASSERT_NE(face.face, nullptr);
  EXPECT_EQ(face.Points(1), (std::vector<std::pair<long, long>>{{0, 0}, {100, 0}, {100, 100}}));
}

TEST(OutlineTemplateTest, CffTemplateLosesCffAndGainsTrueTypeTables) {
  testing::TestFontOptions options;
  options.extra_tables = {{"CFF ", Bytes(40, 1)}};
  const Bytes font = testing::BuildTrueTypeFont(Template(), {{0x41, 1}}, options);
  std::vector<TrueTypeGlyphOutline> outlines(3);
  outlines[1] = {{Pack(0, 0), Pack(10, 0), Pack(10, 10)}};
  auto out = ReplaceGlyphsInOutlineTemplate(font, outlines, {}, {}, true);
  ASSERT_TRUE(out.has_value()) << out.message();
  EXPECT_TRUE(TableBytes(*out, "CFF ").empty());
  EXPECT_EQ(ReadBigEndian32(TableBytes(*out, "maxp"), 0), 0x00010000u);
  EXPECT_EQ(TableBytes(*out, "name"), TableBytes(font, "name"));
  EXPECT_EQ(TableBytes(*out, "hhea").size(), 36u);
  EXPECT_EQ(ReadBigEndianS16(TableBytes(*out, "hhea"), 4), 800);  // line metrics kept
}

TEST(OutlineTemplateTest, OneGlyphScopeKeepsOtherRecordsAndMaxp) {
  Bytes font = testing::BuildTrueTypeFont(Template(), {{0x41, 1}, {0x42, 2}});
  std::vector<TrueTypeGlyphOutline> outlines(3);
  outlines[1] = {{Pack(0, 0), Pack(10, 0), Pack(10, 10)}};
  // Only glyph 1 is replaced. outlines[2] is empty, yet glyph 2 must keep its four points.
  auto out = ReplaceGlyphsInOutlineTemplate(font, outlines, {}, {1, true}, false);
  ASSERT_TRUE(out.has_value()) << out.message();
  const Bytes old_glyf = TableBytes(font, "glyf"), glyf = TableBytes(*out, "glyf");
  const Bytes old_loca = TableBytes(font, "loca"), loca = TableBytes(*out, "loca");
  // Entries 2 and 3 of the long loca bound glyph 2. A new size for glyph 1 shifts that record, so
  // each font is read through its own loca and only the content is compared.
  const Bytes old_record(old_glyf.begin() + ReadBigEndian32(old_loca, 8), old_glyf.begin() + ReadBigEndian32(old_loca, 12));
  const Bytes record(glyf.begin() + ReadBigEndian32(loca, 8), glyf.begin() + ReadBigEndian32(loca, 12));
  EXPECT_EQ(record, old_record);
  EXPECT_EQ(ReadBigEndian16(TableBytes(*out, "maxp"), 14), 2);  // template's maxZones kept
  EXPECT_EQ(ReadBigEndianS16(TableBytes(*out, "head"), 42), 800);  // template box kept
  Face face(*out);
  ASSERT_NE(face.face, nullptr);
  EXPECT_EQ(face.Points(1), (std::vector<std::pair<long, long>>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_EQ(face.Points(2).size(), 4u);
}

TEST(OutlineTemplateTest, RefusesBadInput) {
  const Bytes font = testing::BuildTrueTypeFont(Template(), {{0x41, 1}});
  struct Case {
    std::vector<TrueTypeGlyphOutline> outlines;
    GlyphReplacementScope scope;
    core::ErrorCode code;
    const char* message;
  };
  std::vector<TrueTypeGlyphOutline> empty_contour(3), wide(3), ok(3);
  empty_contour[1] = {{}};
  // Every coordinate fits in int16, but the step from -30000 to 30000 is 60000 and the largest
  // int16 is 32767.
  wide[1] = {{Pack(-30000, 0), Pack(30000, 0), Pack(0, 10)}};
  const Case cases[] = {
      {std::vector<TrueTypeGlyphOutline>(2), {}, core::InvalidArgument, "Outline glyph count does not match SFNT template"},
      {empty_contour, {}, core::LimitExceeded, "Invalid TrueType contour size"},
      {wide, {}, core::LimitExceeded, "TrueType point delta exceeds int16"},
      {ok, {3, true}, core::InvalidArgument, "Glyph replacement requires complete TrueType outlines"},
  };
  for (const Case& c : cases) {
    auto r = ReplaceGlyphsInOutlineTemplate(font, c.outlines, {}, c.scope, false);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.code(), c.code);
    EXPECT_EQ(r.message(), c.message);
  }
  const Bytes too_many_metrics = testing::PatchTable(font, "hhea", [](Bytes& hhea) { WriteBigEndian16(hhea, 34, 4); });
  auto r = ReplaceGlyphsInOutlineTemplate(too_many_metrics, ok, {}, {}, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.message(), "Outline template has invalid horizontal metrics");
}

// ---- Glyph clips and bounds ----

TEST(GlyphClipTest, ClipsSquareAndKeepsOtherGlyphs) {
  const Bytes font = testing::BuildTrueTypeFont(
      {{{}, 500}, testing::Square(0, 0, 1000, 1000), testing::Square(100, 100, 200, 200)}, {{0x41, 1}, {0x42, 2}});
  auto out = BuildGlyphClip(font, 0x41, {0.25, 0.25, 0.75, 0.75});
  ASSERT_TRUE(out.has_value()) << out.message();
  Face face(*out);
  ASSERT_NE(face.face, nullptr);
  auto points = face.Points(1);
  ASSERT_EQ(points.size(), 4u);
  for (auto [x, y] : points) {
    EXPECT_TRUE(x == 250 || x == 750);
    EXPECT_TRUE(y == 250 || y == 750);
  }
  EXPECT_EQ(face.Points(2).size(), 4u);

  // Glyph 2 covers 0.1 to 0.2 of the em and the rectangle starts at 0.5, so nothing would remain.
  // That is reported as an error, not as an empty glyph.
  auto outside = BuildGlyphClip(font, 0x42, {0.5, 0.5, 0.9, 0.9});
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.code(), core::Unsupported);
  EXPECT_EQ(outside.message(), "Glyph clip requires a bounded polygonal font");
  for (GlyphClipRect bad : {GlyphClipRect{0.5, 0, 0.5, 1}, GlyphClipRect{0, std::nan(""), 1, 1}}) {
    EXPECT_FALSE(BuildGlyphClip(font, 0x41, bad).has_value());
  }
}

TEST(GlyphClipTest, RefusesCurvesAndLargeFonts) {
  Bytes font = testing::BuildTrueTypeFont({{{}, 500}, testing::Square(0, 0, 1000, 1000)}, {{0x41, 1}});
  // Make the glyph's second point an off-curve (quadratic) point.
  auto glyf = FindSfntTable(font, "glyf");
  const std::size_t glyf_at = static_cast<std::size_t>((*glyf)->data() - font.data());
  // Glyph 1 is the first record in glyf. Its flags follow the header (10 bytes), one end point (2)
  // and the instruction length (2); the extra 1 selects the second flag, whose on-curve bit is
  // cleared.
  font[glyf_at + 10 + 2 + 2 + 1] = 0x00;
  EXPECT_FALSE(BuildGlyphClip(font, 0x41, {0, 0, 0.5, 0.5}).has_value());

  std::vector<testing::TestGlyph> many(257, testing::Square(0, 0, 100, 100));
  const Bytes big = testing::BuildTrueTypeFont(many, {{0x41, 1}});
  // The squares are plain polygons and the rectangle lies inside them, so the refusal comes from
  // the count of 257 glyphs.
  auto r = BuildGlyphClip(big, 0x41, {0, 0, 0.05, 0.05});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.code(), core::Unsupported);
}

TEST(GlyphClipTest, HalfPlanePass) {
  // Edges are cut at the boundary: the bottom edge crosses x = 5 at (5, 0) and the top edge at (5,
  // 10). Points lying on the line are kept, hence the unchanged square for y at or above 0.
  const ClipPolygon square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(ClipPolygonToHalfPlane(square, ClipAxis::X, 5, ClipSide::KeepAtOrBelow),
            (ClipPolygon{{0, 0}, {5, 0}, {5, 10}, {0, 10}}));
  EXPECT_EQ(ClipPolygonToHalfPlane(square, ClipAxis::Y, 0, ClipSide::KeepAtOrAbove), square);
  EXPECT_TRUE(ClipPolygonToHalfPlane(square, ClipAxis::Y, 11, ClipSide::KeepAtOrAbove).empty());
  EXPECT_TRUE(ClipPolygonToHalfPlane({}, ClipAxis::X, 0, ClipSide::KeepAtOrAbove).empty());
}

TEST(GlyphBoundsTest, MeasuresEveryMappedCharacter) {
  const Bytes font = testing::BuildTrueTypeFont({{{}, 500}, testing::Square(100, -200, 500, 700), {{}, 250}},
                                                {{0x41, 1}, {0x391, 1}, {0x20, 2}});
  auto bounds = MeasureGlyphBounds(font);
  ASSERT_NE(bounds, nullptr);
  // The map is keyed by character, so 0x41 and 0x391 each have an entry for the shared glyph 1,
  // and the space has one although its glyph is empty.
  ASSERT_EQ(bounds->size(), 3u);
  const GlyphBox a = bounds->at(0x41);
  EXPECT_DOUBLE_EQ(a.x_min, 0.1);
  EXPECT_DOUBLE_EQ(a.y_min, -0.2);
  EXPECT_DOUBLE_EQ(a.x_max, 0.5);
  EXPECT_DOUBLE_EQ(a.y_max, 0.7);
  EXPECT_DOUBLE_EQ(bounds->at(0x391).y_max, 0.7);
  EXPECT_DOUBLE_EQ(bounds->at(0x20).x_max, 0.0);
  // No font and an unreadable one both give null, not an empty map.
  EXPECT_EQ(MeasureGlyphBounds({}), nullptr);
  const Bytes garbage(100, 7);
  EXPECT_EQ(MeasureGlyphBounds(garbage), nullptr);

  const Bytes dejavu = testing::ReadFileBytes(testing::kDejaVuSans);
  if (!dejavu.empty()) {
    auto real = MeasureGlyphBounds(dejavu);
    ASSERT_NE(real, nullptr);
    EXPECT_GT(real->size(), 3000u);
    EXPECT_GT(real->at('H').y_max, 0.6);
  }
}

}  // namespace
}  // namespace nxpdf::fonts
