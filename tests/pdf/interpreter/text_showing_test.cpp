// Text showing: strings through the font into runs, with positions worked
// out by hand from the text matrix, the font widths and the text state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/interpreter/content_operators.h"
#include "pdf/interpreter/interpreter_fixture.h"

namespace nxpdf::test {
namespace {

// F1: A 500, B 600, space 250 thousandths.
pdf::ContentResources SimpleFontResources() {
  pdf::ContentResources resources;
  pdf::FontResource& font = resources.fonts["F1"];
  font.family_name = "Liberation Serif";
  font.pdf_font_name = "Test Serif";
  font.widths = {{'A', 500}, {'B', 600}, {' ', 250}};
  return resources;
}

std::vector<std::string> Texts(const layout::Page& page) {
  std::vector<std::string> texts;
  for (const layout::TextRun& run : page.text_runs) texts.push_back(run.text);
  return texts;
}

TEST(TextShowing, OneRunWithItsBoxAndAdvance) {
  struct Case {
    const char* content;
    double left, top, width, font_size, advance;
  };
  // Size 10 at the origin: top = 792 - 0.82 * 10; width = (500 + 600) / 1000 * 10.
  const Case cases[] = {
      {"BT /F1 10 Tf (AB) Tj ET", 0.0, 783.8, 11.0, 10.0, 11.0},
      // Tc 1: the advance gains 2, the visible width only the 1 between the glyphs.
      {"BT /F1 10 Tf 1 Tc (AB) Tj ET", 0.0, 783.8, 12.0, 10.0, 13.0},
      // Tc -2 pulls B in to 3, still ahead of A's start: width 9, advance 7.
      {"BT /F1 10 Tf -2 Tc (AB) Tj ET", 0.0, 783.8, 9.0, 10.0, 7.0},
      // Tc -8 paints B at 5 - 8 = -3, behind A: the ink runs from -3 to A's
      // end at 5, and the pen ends at 11 - 16 = -5.
      {"BT /F1 10 Tf -8 Tc (AB) Tj ET", -3.0, 783.8, 8.0, 10.0, -5.0},
      // Moved to (100, 700) with rise 3: the origin is (100, 703).
      {"BT /F1 10 Tf 3 Ts 1 0 0 1 100 700 Tm (AB) Tj ET", 100.0, 80.8, 11.0, 10.0, 111.0},
      // 50 % horizontal scaling halves the advance and the width; the box keeps a quarter em.
      {"BT /F1 10 Tf 50 Tz (AB) Tj ET", 0.0, 783.8, 5.5, 10.0, 5.5},
      // A 2x CTM doubles the size and the width; the advance stays in text space.
      {"2 0 0 2 0 0 cm BT /F1 10 Tf (AB) Tj ET", 0.0, 775.6, 22.0, 20.0, 11.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Interpreted run = Interpret(c.content, SimpleFontResources());
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.page.text_runs.size(), 1u);
    const layout::TextRun& text = run.page.text_runs[0];
    EXPECT_EQ(text.text, "AB");
    EXPECT_DOUBLE_EQ(text.left, c.left);
    EXPECT_NEAR(text.top, c.top, 1e-9);
    EXPECT_DOUBLE_EQ(text.width, c.width);
    EXPECT_DOUBLE_EQ(text.height, 1.2 * c.font_size);
    EXPECT_DOUBLE_EQ(text.font_size, c.font_size);
    EXPECT_DOUBLE_EQ(text.rotation, 0.0);
    EXPECT_DOUBLE_EQ(run.state.text_matrix[4], c.advance);
    EXPECT_EQ(text.font_family, "Liberation Serif");
  }
}

// The size and widths of upright text are exact wherever the text stands:
// measured as distances between device points they came out as 8.99999999999994
// at y 509.3 or 9.000000000000014 at y 123.456 (worked out by hand in
// binary floating point), and later passes compare sizes exactly.
TEST(TextShowing, SizeAndWidthsDoNotDependOnThePosition) {
  for (const char* content : {"BT /F1 9 Tf 72 509.3 Td (AB) Tj ET", "BT /F1 9 Tf 315 123.456 Td (AB) Tj ET",
                              "BT /F1 9 Tf 300 509.3 Td 80 Tz (AB) Tj ET"}) {
    SCOPED_TRACE(content);
    const Interpreted run = Interpret(content, SimpleFontResources());
    ASSERT_EQ(run.page.text_runs.size(), 1u);
    const layout::TextRun& text = run.page.text_runs[0];
    EXPECT_EQ(text.font_size, 9.0);
    EXPECT_EQ(text.height, 1.2 * 9.0);
    ASSERT_NE(text.source_geometry, nullptr);
    EXPECT_EQ(text.source_geometry->effective_font_size, 9.0);
  }
  const Interpreted plain = Interpret("BT /F1 9 Tf 72 509.3 Td (AB) Tj ET", SimpleFontResources());
  EXPECT_EQ(plain.page.text_runs[0].source_horizontal_scale, 1.0);
  EXPECT_EQ(plain.page.text_runs[0].source_geometry->extent, 9.9);  // (500 + 600) / 1000 * 9
}

TEST(TextShowing, RotationScaleAndSourceGeometry) {
  // Text turned a quarter turn anticlockwise runs up the page: rotation -90.
  const Interpreted up = Interpret("BT /F1 10 Tf 0 1 -1 0 200 300 Tm (AB) Tj ET", SimpleFontResources());
  ASSERT_EQ(up.page.text_runs.size(), 1u);
  EXPECT_NEAR(up.page.text_runs[0].rotation, -90.0, 1e-9);
  EXPECT_DOUBLE_EQ(up.page.text_runs[0].left, 200.0);

  const Interpreted plain = Interpret("BT /F1 10 Tf 1 0 0 1 100 700 Tm 1 Tc (AB) Tj ET", SimpleFontResources());
  ASSERT_EQ(plain.page.text_runs.size(), 1u);
  const auto& geometry = plain.page.text_runs[0].source_geometry;
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->font_name, "Test Serif");
  EXPECT_EQ(geometry->origin, (std::array<double, 2>{100.0, 92.0}));
  EXPECT_EQ(geometry->baseline_direction, (std::array<double, 2>{1.0, 0.0}));
  EXPECT_DOUBLE_EQ(geometry->extent, 12.0);
  EXPECT_DOUBLE_EQ(geometry->advance, 13.0);
  EXPECT_DOUBLE_EQ(geometry->glyph_width_sum, 11.0);
  EXPECT_EQ(geometry->glyph_count, 2u);
  EXPECT_EQ(geometry->character_spacing, 1.0);
  EXPECT_EQ(geometry->last_glyph_width, 6.0);
  EXPECT_EQ(geometry->glyph_offsets, (std::vector<double>{0.0, 6.0}));  // A's 5 plus Tc
  ASSERT_EQ(geometry->glyph_sequences.size(), 1u);
  const auto& glyphs = geometry->glyph_sequences[0]->glyphs;
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[1].code, static_cast<std::uint32_t>('B'));
  EXPECT_EQ(glyphs[1].byte_offset, 1u);
  EXPECT_DOUBLE_EQ(glyphs[1].x, 106.0);
  EXPECT_DOUBLE_EQ(glyphs[1].y, 92.0);
  EXPECT_DOUBLE_EQ(glyphs[1].dx, 7.0);
  EXPECT_EQ(geometry->glyph_sequences[0]->font_resource_name, "F1");
}

// An upright font slanted by the text or the page matrix is an oblique
// face: the run is italic. The lean is the tangent of the y axis' tilt
// towards the x axis, worked out by hand: 0.21 for a 12 degree oblique
// (0.2126), 0.0875 at 5 degrees. A lean backwards, a mirror, a rotation and
// a matrix that only scales are not italic.
TEST(TextShowing, AMatrixThatSlantsTheGlyphsMakesTheRunItalic) {
  struct Case {
    const char* content;
    bool italic;
    double size = 10.0;  // the em's height across the baseline
  };
  const Case cases[] = {
      {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (AB) Tj ET", false},
      {"BT /F1 10 Tf 1 0 0.2126 1 100 700 Tm (AB) Tj ET", true},
      {"BT /F1 10 Tf 1 0 0.05 1 100 700 Tm (AB) Tj ET", false},             // 2.9 degrees
      {"BT /F1 10 Tf 1 0 -0.2126 1 100 700 Tm (AB) Tj ET", false},          // leaning back
      {"BT /F1 10 Tf -1 0 -0.2126 1 300 700 Tm (AB) Tj ET", false},         // mirrored
      {"BT /F1 10 Tf 2 0 0 0.5 100 700 Tm (AB) Tj ET", false, 5.0},         // scaled only
      {"BT /F1 10 Tf 0 1 -1 0 200 300 Tm (AB) Tj ET", false},               // a quarter turn
      {"BT /F1 10 Tf 0 1 -1 0.2126 200 300 Tm (AB) Tj ET", true},           // turned and slanted
      {"1 0 0.25 1 0 0 cm BT /F1 10 Tf 100 700 Td (AB) Tj ET", true},       // slanted by the page matrix
      // Horizontal scaling narrows the glyphs but does not tilt their y axis.
      {"BT /F1 10 Tf 50 Tz 1 0 0.2126 1 100 700 Tm (AB) Tj ET", true},
      {"BT /F1 10 Tf 200 Tz 1 0 0.05 1 100 700 Tm (AB) Tj ET", false},
      {"BT /F1 10 Tf -100 Tz 1 0 0.2126 1 300 700 Tm (AB) Tj ET", false},  // mirrored by the scaling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Interpreted run = Interpret(c.content, SimpleFontResources());
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.page.text_runs.size(), 1u);
    EXPECT_EQ(run.page.text_runs[0].italic, c.italic ? 1 : 0);
    EXPECT_NEAR(run.page.text_runs[0].font_size, c.size, 1e-9);
  }
  pdf::ContentResources italic_font = SimpleFontResources();
  italic_font.fonts["F1"].italic = true;
  const Interpreted upright = Interpret("BT /F1 10 Tf (AB) Tj ET", italic_font);
  ASSERT_EQ(upright.page.text_runs.size(), 1u);
  EXPECT_EQ(upright.page.text_runs[0].italic, 1);  // an italic font stays italic
}

// An upright program slanted by its own font matrix (lean 0.2126, twelve
// degrees) is as oblique as one slanted by the text matrix. The leans add
// up, worked by hand: a text matrix leaning back by as much makes the glyphs
// upright; 0.05 more in the matrix (0.0626 in the font, 3.6 degrees) reaches
// 0.1126, 6.4 degrees. The font's lean is narrowed with the glyphs by the
// horizontal scaling, the text matrix' is not: at 40 % the 0.2126 of the
// font leans 0.085, under 5 degrees.
TEST(TextShowing, AFontProgramSlantedByItsOwnMatrixMakesTheRunItalic) {
  struct Case {
    const char* content;
    double program_slant;
    bool italic;
  };
  const Case cases[] = {
      {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (AB) Tj ET", 0.2126, true},
      {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (AB) Tj ET", -0.2126, false},
      {"BT /F1 10 Tf 1 0 -0.2126 1 100 700 Tm (AB) Tj ET", 0.2126, false},
      {"BT /F1 10 Tf 1 0 0.05 1 100 700 Tm (AB) Tj ET", 0.0626, true},
      {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (AB) Tj ET", 0.0626, false},
      {"BT /F1 10 Tf 40 Tz 1 0 0 1 100 700 Tm (AB) Tj ET", 0.2126, false},
      {"BT /F1 10 Tf 50 Tz 1 0 0 1 100 700 Tm (AB) Tj ET", 0.2126, true},
      {"BT /F1 10 Tf 0 1 -1 0 200 300 Tm (AB) Tj ET", 0.2126, true},  // turned with the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    pdf::ContentResources resources = SimpleFontResources();
    resources.fonts["F1"].program_slant = c.program_slant;
    const Interpreted run = Interpret(c.content, resources);
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.page.text_runs.size(), 1u);
    EXPECT_EQ(run.page.text_runs[0].italic, c.italic ? 1 : 0);
  }
}

TEST(TextShowing, TrailingBlanksAreMeasured) {
  const Interpreted run = Interpret("BT /F1 10 Tf (A  ) Tj ET", SimpleFontResources());
  ASSERT_EQ(run.page.text_runs.size(), 1u);
  const auto& geometry = run.page.text_runs[0].source_geometry;
  ASSERT_NE(geometry, nullptr);
  EXPECT_DOUBLE_EQ(geometry->trailing_whitespace_width, 5.0);  // two 2.5 pt spaces
  EXPECT_DOUBLE_EQ(run.page.text_runs[0].width, 10.0);
}

TEST(TextShowing, WordSpacingSplitsAtSpaces) {
  struct Case {
    const char* content;
    std::vector<std::string> texts;
    double advance;
  };
  const Case cases[] = {
      {"BT /F1 10 Tf 2 Tw (A B) Tj ET", {"A", " ", "B"}, 5 + 2.5 + 2 + 6},
      {"BT /F1 10 Tf (A B) Tj ET", {"A B"}, 5 + 2.5 + 6},
      {"BT /F1 10 Tf 2 Tw (A  BB ) Tj ET", {"A", "  ", "BB", " "}, 5 + 9 + 12 + 4.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Interpreted run = Interpret(c.content, SimpleFontResources());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(Texts(run.page), c.texts);
    EXPECT_DOUBLE_EQ(run.state.text_matrix[4], c.advance);
  }
  // The " B" run starts where word spacing put it.
  const Interpreted split = Interpret("BT /F1 10 Tf 2 Tw (A B) Tj ET", SimpleFontResources());
  ASSERT_EQ(split.page.text_runs.size(), 3u);
  EXPECT_DOUBLE_EQ(split.page.text_runs[2].left, 9.5);
}

TEST(TextShowing, TextOperatorsAndAdjustments) {
  const Interpreted run =
      Interpret("BT /F1 10 Tf 12 TL 1 0 0 1 0 700 Tm [(A) -1000 (B)] TJ (A) ' ET", SimpleFontResources());
  ASSERT_TRUE(run.result);
  ASSERT_EQ(Texts(run.page), (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_DOUBLE_EQ(run.page.text_runs[1].left, 15.0);  // 5 for A, 10 for the -1000 adjustment
  EXPECT_DOUBLE_EQ(run.page.text_runs[2].left, 0.0);
  EXPECT_NEAR(run.page.text_runs[2].top, 792.0 - 688.0 - 8.2, 1e-9);
}

TEST(TextShowing, NothingOutsideATextObjectOrForEmptyText) {
  const Interpreted outside = Interpret("/F1 10 Tf (AB) Tj", SimpleFontResources());
  EXPECT_TRUE(outside.page.text_runs.empty());
  EXPECT_EQ(outside.state.text_matrix, pdf::kIdentityMatrix);

  pdf::ContentResources resources = SimpleFontResources();
  resources.fonts["F1"].to_unicode = {{"A", ""}, {"B", ""}};
  const Interpreted silent = Interpret("BT /F1 10 Tf (AB) Tj ET", resources);
  EXPECT_TRUE(silent.page.text_runs.empty());
  EXPECT_DOUBLE_EQ(silent.state.text_matrix[4], 11.0);
}

TEST(TextShowing, ColourAndRenderModeReachTheRun) {
  const Interpreted run = Interpret("BT /F1 10 Tf 0 0.5 1 rg 1 0 0 RG (A) Tj 1 Tr (B) Tj 3 Tr (A) Tj ET",
                                    SimpleFontResources());
  ASSERT_EQ(run.page.text_runs.size(), 2u);  // render mode 3 is invisible
  EXPECT_EQ(run.page.text_runs[0].fill_color, (layout::Rgb{0, 128, 255}));
  EXPECT_EQ(run.page.text_runs[0].has_stroke, 0);
  EXPECT_EQ(run.page.text_runs[1].has_fill, 0);
  EXPECT_EQ(run.page.text_runs[1].has_stroke, 1);
  EXPECT_EQ(run.page.text_runs[1].stroke_color, (layout::Rgb{255, 0, 0}));
  // The invisible run still advanced the text matrix.
  EXPECT_DOUBLE_EQ(run.state.text_matrix[4], 16.0);
}

TEST(TextShowing, MissingUnicodeWarnsOncePerPage) {
  pdf::ContentResources resources;
  pdf::FontResource& font = resources.fonts["C"];
  font.cmap_coded = true;
  font.max_code_length = 2;
  font.code_space_ranges = {{2, 0, 0xFFFF}};
  const Interpreted run = Interpret("BT /C 10 Tf <0001> Tj <0002> Tj ET", resources);
  ASSERT_TRUE(run.result);
  EXPECT_EQ(CountOf(run.page.warnings, "A PDF CID has no exact Unicode mapping; replacement text was used"), 1);
  font.unicode_warning = "Font C lacks Unicode";
  const Interpreted own = Interpret("BT /C 10 Tf <0001> Tj ET", resources);
  EXPECT_EQ(CountOf(own.page.warnings, "Font C lacks Unicode"), 1);
}

TEST(TextShowing, VerticalWritingOneRunPerGlyph) {
  pdf::ContentResources resources;
  pdf::FontResource& font = resources.fonts["V"];
  // Identity-V: two-byte codes that are their own CIDs, written downwards.
  font.cmap_coded = true;
  font.vertical = true;
  font.max_code_length = 2;
  font.code_space_ranges = {{2, 0, 0xFFFF}};
  font.default_width = 1000;
  font.to_unicode = {{std::string("\x00\x01", 2), "\u4E00"}, {std::string("\x00\x02", 2), "\u4E8C"},
                     {std::string("\x00\x03", 2), "\u4E09"}};
  const Interpreted run = Interpret("BT /V 10 Tf 1 0 0 1 100 500 Tm <000100020003> Tj ET", resources);
  ASSERT_TRUE(run.result);
  ASSERT_EQ(Texts(run.page), (std::vector<std::string>{"\u4E00", "\u4E8C", "\u4E09"}));
  // Default metrics: vx = half the 1000 width, vy = 880, w1y = -1000. The
  // first origin is (100 - 5, 500 - 8.8); each glyph moves down by 10.
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const layout::TextRun& glyph = run.page.text_runs[i];
    EXPECT_DOUBLE_EQ(glyph.left, 95.0);
    EXPECT_NEAR(glyph.top, 792.0 - (491.2 - 10.0 * static_cast<double>(i)) - 8.2, 1e-9);
    EXPECT_DOUBLE_EQ(glyph.width, 10.0);
    EXPECT_DOUBLE_EQ(glyph.font_size, 10.0);
    EXPECT_EQ(glyph.glyph_exact, 1);
    ASSERT_NE(glyph.source_geometry, nullptr);
    EXPECT_EQ(glyph.source_geometry->vertical, 1);
  }
  EXPECT_DOUBLE_EQ(run.state.text_matrix[5], 470.0);
}

// F3: a Type 3 font whose glyph A fills its 1000-unit em square.
pdf::ContentResources Type3Resources(std::string_view glyph_content, std::int32_t metrics_operator = 1) {
  pdf::ContentResources resources;
  resources.fonts["F3"].widths = {{'A', 1000}};
  auto type3 = std::make_shared<pdf::Type3FontResource>();
  type3->font_matrix = {0.001, 0, 0, 0.001, 0, 0};
  auto glyph = std::make_shared<pdf::Type3GlyphResource>();
  glyph->content = Bytes(glyph_content);
  glyph->metrics_operator = metrics_operator;  // as the font reader records d0 (1) or d1 (2)
  glyph->x_advance = 1000;
  type3->glyphs['A'] = glyph;
  resources.type3_fonts["F3"] = type3;
  return resources;
}

TEST(Type3Glyphs, ProceduresPaintAtTheGlyphPosition) {
  const pdf::ContentResources resources = Type3Resources("1000 0 d0 0 0 1000 1000 re f");
  const Interpreted run = Interpret("BT 1 0 0 rg /F3 10 Tf 1 0 0 1 100 100 Tm (AA) Tj ET", resources);
  ASSERT_TRUE(run.result);
  EXPECT_TRUE(run.page.text_runs.empty());
  ASSERT_EQ(run.page.shapes.size(), 2u);
  // Glyph em 1000 × 0.001 × size 10 = 10 pt, the second one 10 pt further right.
  EXPECT_DOUBLE_EQ(run.page.shapes[0].left, 100.0);
  EXPECT_DOUBLE_EQ(run.page.shapes[0].top, 682.0);
  EXPECT_DOUBLE_EQ(run.page.shapes[0].width, 10.0);
  EXPECT_DOUBLE_EQ(run.page.shapes[1].left, 110.0);
  EXPECT_EQ(run.page.shapes[0].fill_rgb, (layout::Rgb{255, 0, 0}));
  EXPECT_DOUBLE_EQ(run.state.text_matrix[4], 120.0);
}

TEST(Type3Glyphs, UncolouredGlyphsKeepTheTextColour) {
  const pdf::ContentResources resources = Type3Resources("1000 0 0 0 1000 1000 d1 0 1 0 rg 0 0 1000 1000 re f", 2);
  const Interpreted run = Interpret("BT 0 0 1 rg /F3 10 Tf (A) Tj ET", resources);
  ASSERT_EQ(run.page.shapes.size(), 1u);
  EXPECT_EQ(run.page.shapes[0].fill_rgb, (layout::Rgb{0, 0, 255}));
}

TEST(Type3Glyphs, InvisibleRenderModeAdvancesWithoutPainting) {
  pdf::ContentResources resources = Type3Resources("1000 0 d0 0 0 1000 1000 re f");
  resources.fonts["F3"].widths.clear();  // the d0 width stands in
  const Interpreted run = Interpret("BT /F3 10 Tf 3 Tr (A) Tj ET", resources);
  EXPECT_TRUE(run.page.shapes.empty());
  // No width entry: the glyph's d0 width of 1000 units, 10 pt at size 10.
  EXPECT_DOUBLE_EQ(run.state.text_matrix[4], 10.0);
}

// A glyph that shows its own font through inherited resources doubles the
// work at every level until the depth limit.
TEST(ReentryGuard, Type3GlyphShowingItsOwnFontIsSkipped) {
  const pdf::ContentResources resources =
      Type3Resources("1000 0 d0 0 0 1000 1000 re f BT /F3 1 Tf (AA) Tj ET");
  const Interpreted run = Interpret("BT /F3 10 Tf (A) Tj ET", resources);
  ASSERT_TRUE(run.result) << run.result.message();
  EXPECT_EQ(run.page.shapes.size(), 1u);
  EXPECT_EQ(CountOf(run.page.warnings, pdf::kReentryWarning), 1);
}

}  // namespace
// The strings of a TJ array around an operator inside it are still shown.
TEST(TextShowing, AnOperatorInsideATjArrayIsDroppedAndTheArrayKept) {
  const Interpreted clean = Interpret("BT /F1 12 Tf 10 700 Td [(Hello) -250 (world)] TJ ET", SimpleFontResources());
  const Interpreted damaged =
      Interpret("BT /F1 12 Tf 10 700 Td [(Hello) 5 Tc -250 (world)] TJ ET", SimpleFontResources());
  ASSERT_TRUE(clean.result) << clean.result.message();
  ASSERT_TRUE(damaged.result) << damaged.result.message();
  std::string clean_text, damaged_text;
  for (const auto& run : clean.page.text_runs) clean_text += run.text;
  for (const auto& run : damaged.page.text_runs) damaged_text += run.text;
  EXPECT_NE(clean_text.find("Hello"), std::string::npos) << clean_text;
  EXPECT_NE(clean_text.find("world"), std::string::npos) << clean_text;
  EXPECT_EQ(damaged_text, clean_text);
  EXPECT_EQ(damaged.page.warnings, std::vector<std::string>{"Skipping PDF content operator Tc inside an array"});
}

}  // namespace nxpdf::test
