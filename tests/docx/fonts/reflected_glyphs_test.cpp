/*
 * Checks that a single glyph can be mirrored top to bottom inside its font program, and that a
 * page run drawn mirrored is bound to such a program. The direct tests call the mirroring on
 * program bytes and read the source and the result back through FreeType to compare contours,
 * winding and shift. The binding tests start from one run that qualifies, change it, and look at
 * the run and its page afterwards. The state object passed to successive bindings holds the cache
 * and the byte count, so runs and pages that use it can share one mirrored program. Every test is
 * skipped when the fixture fonts cannot be made.
 */
#include "docx/fonts/reflected_glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "docx/fonts/outline_fixture_fonts.h"
#include "docx/fonts/run_word_state.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<std::vector<std::pair<long, long>>>;

// The unscaled contours of one glyph and its orientation, as FreeType reads
// them, plus the family name of the face.
struct GlyphReading {
  Points contours;
  FT_Orientation orientation = FT_ORIENTATION_NONE;
  std::string family;
};
// Reports no errors: if the library, the face or the glyph cannot be loaded, the remaining fields
// keep their defaults, so a failure shows as missing contours or an empty family name.
GlyphReading ReadGlyph(const Bytes& program, unsigned glyph) {
  GlyphReading r;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return r;
  FT_Face face = nullptr;
  // FreeType reads from the caller's bytes without copying them, so `program` must stay alive
  // until the face is released below.
  if (FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face) == 0) {
    if (face->family_name != nullptr) r.family = face->family_name;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
      const FT_Outline& o = face->glyph->outline;
      int first = 0;
      for (int c = 0; c < o.n_contours; ++c) {
        r.contours.emplace_back();
        // FreeType stores the index of each contour's last point, inclusive. For two boxes the
        // ends are 3 and 7, which gives points 0 to 3 and then 4 to 7.
        for (int p = first; p <= o.contours[c]; ++p) r.contours.back().emplace_back(o.points[p].x, o.points[p].y);
        first = o.contours[c] + 1;
      }
      r.orientation = FT_Outline_Get_Orientation(&face->glyph->outline);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return r;
}

// reflect.ttf (1000 units per em): U+0041 is glyph 2, the triangle
// (100,0) (100,700) (500,0); U+0042 is glyph 3, the boxes (0,-100)-(300,200)
// and (400,300)-(600,600). Mirroring maps y to yMin + yMax - y.
TEST(ReflectEditableTextOutlinesTest, GlyphIsMirroredAboutTheMiddleOfItsInkBox) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  const Bytes source = test::ReadFontFile(*fonts / "reflect.ttf");
  struct Case {
    std::uint32_t scalar;
    unsigned glyph;
    unsigned other_glyph;  // must come out unchanged
    double shift;
    Points contours;
  };
  // The shift is yMin + yMax in em. Glyph 2 spans 0 to 700, so y becomes 700 - y and the shift is
  // 0.7. Glyph 3 spans -100 to 600 over both boxes, so y becomes 500 - y: the box from -100 to 200
  // moves to 300 to 600, and the shift is 0.5. The middle is that of the whole glyph, not of each
  // contour.
  const Case cases[] = {
      {0x41, 2, 3, 0.7, {{{100, 700}, {100, 0}, {500, 700}}}},
      {0x42, 3, 2, 0.5, {{{0, 600}, {0, 300}, {300, 300}, {300, 600}}, {{400, 200}, {400, -100}, {600, -100}, {600, 200}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scalar);
    auto reflected = ReflectEditableTextOutlines(source, c.scalar);
    ASSERT_TRUE(reflected) << reflected.message();
    EXPECT_DOUBLE_EQ(reflected->shift, c.shift);
    const GlyphReading mirrored = ReadGlyph(reflected->program, c.glyph);
    // Contours keep no repeated closing point; the point order is reversed
    // so that the mirror image keeps the TrueType winding. Compared as
    // point sets per contour, then the winding.
    ASSERT_EQ(mirrored.contours.size(), c.contours.size());
    for (std::size_t i = 0; i < c.contours.size(); ++i) {
      auto got = mirrored.contours[i], want = c.contours[i];
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << "contour " << i;
    }
    EXPECT_EQ(mirrored.orientation, ReadGlyph(source, c.glyph).orientation);
    EXPECT_EQ(ReadGlyph(reflected->program, c.other_glyph).contours, ReadGlyph(source, c.other_glyph).contours);
  }
}

TEST(ReflectEditableTextOutlinesTest, UnboundedOrUnmappedGlyphsAreRefused) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  const Bytes source = test::ReadFontFile(*fonts / "reflect.ttf");
  Bytes oversized = source;
  // One byte more than 4 x 1024 x 1024. The zeros go at the end, so the font itself is unchanged
  // and only its size can be the reason for refusal.
  oversized.resize(4194305, 0);
  struct Case {
    const char* name;
    Bytes program;
    std::uint32_t scalar;
  };
  // The scalars cover different failures: 0x43 has no glyph, 0xD800 is the first surrogate,
  // 0x110000 is one past the last code point, and the space has a glyph but no ink box to mirror
  // about.
  const Case cases[] = {
      {"CFF outlines", test::ReadFontFile(*fonts / "cff_budget.otf"), 0x41},
      {"unmapped scalar", source, 0x43},
      {"surrogate", source, 0xD800},
      {"beyond Unicode", source, 0x110000},
      {"blank space glyph", source, 0x20},
      {"empty program", Bytes{}, 0x41},
      {"over 4 MiB", oversized, 0x41},
      {"bitmap-only embedding", test::ReadFontFile(*fonts / "tt_bitmap_only.ttf"), 0x41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reflected = ReflectEditableTextOutlines(c.program, c.scalar);
    ASSERT_FALSE(reflected);
    EXPECT_EQ(reflected.code(), core::Unsupported);
    EXPECT_EQ(reflected.message(), "Reflected editable text requires a bounded mapped TrueType outline");
  }
}

struct ReflectionPage {
  layout::Page page;
  layout::TextRun run;
};

// A page whose embedded font "Fixture" is reflect.ttf, and a run showing
// "A" at 10 pt mirrored (positive vertical scale in page space) with its
// origin at (100, 200).
ReflectionPage MirroredRun(const layout::SharedProgram& program) {
  ReflectionPage p;
  layout::EmbeddedFont font;
  font.name = "Fixture";
  font.program = program;
  p.page.embedded_fonts.push_back(font);
  p.run.text = "A";
  p.run.font_family = "Fixture";
  p.run.font_size = 10;
  // The top that belongs to the baseline given below: 200 - 0.82 x 10 = 191.8.
  p.run.top = 191.8;
  p.run.explicit_baseline = 200;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->x_axis = {10, 0};
  geometry->y_axis = {0, 10};
  geometry->origin = {100, 200};
  p.run.source_geometry = geometry;
  return p;
}

// Sets every matrix entry but the horizontal scale, which stays 10: m1 is the vertical part of the
// x axis, m2 and m3 make up the y axis. The geometry is copied first because copies of the run
// share it.
void SetMatrix(layout::TextRun& run, double m1, double m2, double m3) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
  geometry->x_axis[1] = m1;
  geometry->y_axis = {m2, m3};
  run.source_geometry = geometry;
}

TEST(BindReflectedGlyphFaceTest, OnlyASingleMirroredFilledGlyphIsBound) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  const auto program = std::make_shared<const Bytes>(test::ReadFontFile(*fonts / "reflect.ttf"));
  const auto cff = std::make_shared<const Bytes>(test::ReadFontFile(*fonts / "cff_budget.otf"));
  struct Case {
    const char* name;
    std::function<void(ReflectionPage&)> change;
    bool bound;
  };
  // The off-diagonal rows enclose the tolerance: 1e-8 still counts as zero and 2e-8 does not. The
  // sign of the last matrix entry alone separates mirrored from upright text.
  const Case cases[] = {
      {"mirrored glyph", [](ReflectionPage&) {}, true},
      {"off-diagonal 1e-8", [](ReflectionPage& p) { SetMatrix(p.run, 1e-8, -1e-8, 10); }, true},
      {"off-diagonal 2e-8", [](ReflectionPage& p) { SetMatrix(p.run, 2e-8, 0, 10); }, false},
      {"upright glyph", [](ReflectionPage& p) { SetMatrix(p.run, 0, 0, -10); }, false},
      {"two characters", [](ReflectionPage& p) { p.run.text = "AB"; }, false},
      {"CFF font", [&](ReflectionPage& p) { p.page.embedded_fonts[0].program = cff; }, false},
      {"stroked", [](ReflectionPage& p) { p.run.has_stroke = true; }, false},
      {"annotation text", [](ReflectionPage& p) { p.run.is_annotation_text = true; }, false},
      {"bold run, regular font", [](ReflectionPage& p) { p.run.bold = true; }, false},
      {"rotated", [](ReflectionPage& p) { p.run.rotation = 0.02; }, false},
      {"no source geometry", [](ReflectionPage& p) { p.run.source_geometry.reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReflectionPage p = MirroredRun(program);
    c.change(p);
    // Taken after the change and before binding, so a refused run is compared with exactly what
    // was passed in.
    const layout::TextRun before = p.run;
    // A fresh state for every case keeps a cached face from an earlier case out of this one.
    ReflectedGlyphState state;
    BindReflectedGlyphFace(state, p.run, p.page);
    if (!c.bound) {
      EXPECT_EQ(p.run.font_family, before.font_family);
      EXPECT_EQ(p.run.top, before.top);
      EXPECT_EQ(docx::WordState(p.run).vertical_reflection, docx::WordState(before).vertical_reflection);
      EXPECT_EQ(p.page.embedded_fonts.size(), 1u);
      continue;
    }
    // The glyph's box spans y 0..700, so the shift is 0.7 em:
    // top = 10 x 0.7 + 200 - 0.82 x 10.
    EXPECT_NEAR(p.run.top, 198.8, 1e-9);
    // The new top belongs to a baseline of 198.8 + 8.2 = 207, so the old explicit baseline of 200
    // would contradict it.
    EXPECT_FALSE(p.run.explicit_baseline);
    EXPECT_EQ(docx::WordState(p.run).vertical_reflection, 1);
    EXPECT_EQ(p.run.glyph_exact, 1);
    EXPECT_EQ(docx::WordState(p.run).word_font_settled, 1);
    // "PDFR" and 24 hex digits make 28 characters.
    ASSERT_EQ(p.run.font_family.size(), 28u);
    EXPECT_EQ(p.run.font_family.substr(0, 4), "PDFR");
    EXPECT_EQ(p.run.font_family.find_first_not_of("0123456789abcdef", 4), std::string::npos);
    ASSERT_EQ(p.page.embedded_fonts.size(), 2u);
    const layout::EmbeddedFont& added = p.page.embedded_fonts[1];
    EXPECT_EQ(added.name, p.run.font_family);
    EXPECT_EQ(ReadGlyph(*added.program, 2).family, p.run.font_family);
  }
}

TEST(BindReflectedGlyphFaceTest, SameScalarOfOneProgramIsReflectedOnce) {
  auto fonts = test::OutlineFixtureFonts();
  if (!fonts) GTEST_SKIP() << "python3-fonttools is not installed";
  const auto program = std::make_shared<const Bytes>(test::ReadFontFile(*fonts / "reflect.ttf"));
  ReflectedGlyphState state;
  ReflectionPage first = MirroredRun(program);
  ReflectionPage second = MirroredRun(program);
  // Copied before the first binding, so it still names the source font and has to be bound itself.
  layout::TextRun again = first.run;
  BindReflectedGlyphFace(state, first.run, first.page);
  BindReflectedGlyphFace(state, again, first.page);
  BindReflectedGlyphFace(state, second.run, second.page);
  EXPECT_EQ(state.cache.size(), 1u);
  EXPECT_EQ(again.font_family, first.run.font_family);
  EXPECT_EQ(second.run.font_family, first.run.font_family);
  EXPECT_EQ(first.page.embedded_fonts.size(), 2u);  // added once
  ASSERT_EQ(second.page.embedded_fonts.size(), 2u);
  // The same pointer, not just equal bytes: the second page takes the cached program, and the byte
  // count below therefore includes it once.
  EXPECT_EQ(second.page.embedded_fonts[1].program, first.page.embedded_fonts[1].program);
  EXPECT_EQ(state.reflected_bytes, first.page.embedded_fonts[1].program->size());
  // A run already bound is not reflected twice.
  const std::string family = first.run.font_family;
  BindReflectedGlyphFace(state, first.run, first.page);
  EXPECT_EQ(first.run.font_family, family);
}

}  // namespace
}  // namespace nxpdf::docx
