#include "docx/fonts/text_clip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "fonts/glyph_clip.h"
#include "fonts/sfnt_test_fonts.h"
#include "support/external_tool.h"

namespace nxpdf::docx {
namespace {

using fonts::testing::Bytes;
using fonts::testing::FreeTypeTestFace;
using fonts::testing::TestGlyph;
using Points = std::set<std::pair<long, long>>;

const std::string kOverflow =
    "A PDF text clip at the top or right edge may overflow in Word; editable text was retained";

// A right-pointing arrow in a 1000-unit em: a shaft from x 50 to 500 between
// y 200 and 400, and a head from x 500 to its tip at (900, 300).
TestGlyph Arrow() {
  return TestGlyph{{{{50, 400}, {500, 400}, {500, 550}, {900, 300}, {500, 50}, {500, 200}, {50, 200}}}, 1000};
}

// Every character a case below shows maps to the arrow, so a run that is
// left alone is left alone for its character, not for a missing glyph.
Bytes ArrowFont(std::vector<std::pair<std::string, Bytes>> extra_tables = {}) {
  fonts::testing::TestFontOptions options;
  options.family = "Arrows";
  options.extra_tables = std::move(extra_tables);
  fonts::UnicodeGlyphMap map;
  for (std::uint32_t scalar : {0x2Bu, 0x2Du, 0x3Du, 0x41u, 0x218Fu, 0x2190u, 0x2192u, 0x2BFFu, 0x2C00u}) {
    map[scalar] = 1;
  }
  return fonts::testing::BuildTrueTypeFont({{{}, 500}, Arrow()}, map, options);
}

const std::shared_ptr<const Bytes>& SharedArrowFont() {
  static const auto font = std::make_shared<const Bytes>(ArrowFont());
  return font;
}

// The clip rectangle in page points (left, top, right, bottom), y downward.
struct Clip {
  double left = 90, top = 150, right = 114, bottom = 210;
};

// A 20-point arrow at (100, 200), upright, cut by `clip` the way the
// interpreter records it.
layout::TextRun ClippedArrow(Clip clip = {}, std::string text = "\u2192") {
  layout::TextRun run;
  run.text = std::move(text);
  run.font_family = "Arrows";
  run.font_size = 20;
  run.left = 100;
  run.top = 200 - 0.82 * 20;
  run.width = 20;
  run.height = 24;
  run.glyph_exact = true;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->x_axis = {1, 0};
  geometry->y_axis = {0, -1};
  geometry->origin = {100, 200};
  geometry->baseline_point = {100, 200};
  geometry->advance = 20;
  geometry->extent = 20;
  geometry->glyph_width_sum = 20;
  geometry->ink_box = {101, 189, 118, 199};
  geometry->has_ink_box = true;
  geometry->clip_rectangle = {clip.left, clip.top, clip.right, clip.bottom};
  geometry->has_clip_rectangle = true;
  run.source_geometry = std::move(geometry);
  return run;
}

layout::TextRun WithGeometry(layout::TextRun run, const std::function<void(layout::TextRun::SourceGeometry&)>& edit) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
  edit(*geometry);
  run.source_geometry = std::move(geometry);
  return run;
}

layout::EmbeddedFont Font(std::shared_ptr<const Bytes> program, std::string name = "Arrows", bool bold = false) {
  layout::EmbeddedFont font;
  font.name = std::move(name);
  font.program = std::move(program);
  font.bold = bold;
  return font;
}

layout::Page PageOf(std::vector<layout::TextRun> runs, std::vector<layout::EmbeddedFont> fonts = {}) {
  layout::Page page;
  page.width = 612;
  page.height = 792;
  page.text_runs = std::move(runs);
  page.embedded_fonts = fonts.empty() ? std::vector<layout::EmbeddedFont>{Font(SharedArrowFont())} : std::move(fonts);
  page.warnings = {"Before", kOverflow, "After"};
  return page;
}

std::vector<std::string> FamiliesOf(const layout::Page& page) {
  std::vector<std::string> out;
  for (const auto& run : page.text_runs) out.push_back(run.font_family);
  return out;
}

bool IsClipFamily(const std::string& family) {
  return family.size() == 28 && family.starts_with("PDFC") &&
         std::all_of(family.begin() + 4, family.end(), [](char c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); });
}

Points GlyphPoints(const Bytes& program, std::uint32_t scalar) {
  FreeTypeTestFace face(program);
  EXPECT_NE(face.face, nullptr);
  if (face.face == nullptr) return {};
  const auto points = face.Points(face.CharIndex(scalar));
  return Points(points.begin(), points.end());
}

std::string SfntFamily(const Bytes& program) {
  FreeTypeTestFace face(program);
  return face.face != nullptr && face.face->family_name != nullptr ? face.face->family_name : "";
}

// sha256sum's digest of the bytes, as the engine names clipped-glyph fonts:
// "PDFC" and the first 24 digits in upper case.
std::string ClipFamilyBySha256sum(const Bytes& program) {
  const auto path = std::filesystem::temp_directory_path() / ("nxpdf-clip-" + std::to_string(::getpid()));
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(program.data(), 1, program.size(), f);
    std::fclose(f);
  }
  std::string digest = test::Sha256sumOfFile(path.string());
  std::filesystem::remove(path);
  if (digest.size() < 24) return {};
  digest.resize(24);
  std::transform(digest.begin(), digest.end(), digest.begin(), [](char c) { return std::toupper(c); });
  return "PDFC" + digest;
}

TEST(TextClipOverflow, CutsTheArrowToTheVisiblePartOfTheClip) {
  layout::Page page = PageOf({ClippedArrow()});
  page.text_runs[0].bold = page.embedded_fonts[0].bold = true;
  CheckTextClipOverflow(page);

  const layout::TextRun& run = page.text_runs[0];
  ASSERT_EQ(page.embedded_fonts.size(), 2u);
  const layout::EmbeddedFont& made = page.embedded_fonts[1];
  EXPECT_TRUE(IsClipFamily(made.name)) << made.name;
  EXPECT_EQ(run.font_family, made.name);
  EXPECT_EQ(run.clip_font_bound, 1);
  EXPECT_EQ(run.glyph_exact, 0);
  EXPECT_EQ(run.text, "\u2192");
  EXPECT_EQ(made.bold, 1);
  EXPECT_EQ(made.italic, 0);
  EXPECT_FALSE(docx::WordState(made).editable_coverage || docx::WordState(made).style_identity);
  EXPECT_EQ(page.warnings, (std::vector<std::string>{"Before", "After"}));

  // The clip in ems: x from (90 - 100) / 20 to (114 - 100) / 20 = 0.7, y from
  // (200 - 210) / 20 to (200 - 150) / 20. Only the right edge cuts the arrow:
  // the head's edges cross x = 700 at y = 50 + 250 x 200 / 400 = 175 and at
  // y = 550 - 250 x 200 / 400 = 425.
  ASSERT_TRUE(made.program);
  EXPECT_EQ(GlyphPoints(*made.program, 0x2192),
            (Points{{50, 200}, {500, 200}, {500, 50}, {700, 175}, {700, 425}, {500, 550}, {500, 400}, {50, 400}}));
  EXPECT_EQ(SfntFamily(*made.program), made.name);
  // The family comes from the digest of the cut program, before it is renamed.
  const auto cut = fonts::BuildGlyphClip(*SharedArrowFont(), 0x2192, {-0.5, -0.5, 0.7, 2.5});
  ASSERT_TRUE(cut.has_value());
  if (test::HasTool("sha256sum")) {
    EXPECT_EQ(made.name, ClipFamilyBySha256sum(*cut));
  }
  // The source font is still there for the page's other text.
  EXPECT_EQ(page.embedded_fonts[0].name, "Arrows");
  EXPECT_EQ(page.embedded_fonts[0].program, SharedArrowFont());
}

TEST(TextClipOverflow, RepairsOnlyOneSymbolOfTheSignsAndSymbolBlocks) {
  struct Case {
    const char* text;
    bool repaired;
  };
  const Case cases[] = {
      {"+", true},        {"-", true},         {"=", true},          {"\u2190", true},  {"\u2BFF", true},
      {"A", false},       {"\u218F", false},   {"\u2C00", false},    {"\u2192\u2192", false},
      {"\xE2\x86", false},  // a truncated arrow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    layout::Page page = PageOf({ClippedArrow({}, c.text)});
    CheckTextClipOverflow(page);
    EXPECT_EQ(page.embedded_fonts.size(), c.repaired ? 2u : 1u);
    EXPECT_EQ(page.text_runs[0].clip_font_bound, c.repaired ? 1 : 0);
    EXPECT_EQ(page.text_runs[0].glyph_exact, c.repaired ? 0 : 1);
    EXPECT_EQ(page.warnings.size(), c.repaired ? 2u : 3u);
  }
}

TEST(TextClipOverflow, LeavesRunsItCannotCutExactly) {
  using Edit = std::function<void(layout::TextRun&)>;
  auto geometry = [](std::function<void(layout::TextRun::SourceGeometry&)> edit) -> Edit {
    return [edit](layout::TextRun& run) { run = WithGeometry(run, edit); };
  };
  struct Case {
    const char* name;
    Edit edit;
  };
  const std::vector<Case> cases = {
      {"stroked", [](layout::TextRun& r) { r.has_stroke = true; }},
      {"stroked only", [](layout::TextRun& r) { r.has_fill = false, r.has_stroke = true; }},
      {"semi-transparent", [](layout::TextRun& r) { r.fill_alpha = 0.999; }},
      {"annotation text", [](layout::TextRun& r) { r.is_annotation_text = true; }},
      {"wrapped container", [](layout::TextRun& r) { r.container_wrap = true; }},
      {"container fill", [](layout::TextRun& r) { r.container_fill.present = true; }},
      {"container border", [](layout::TextRun& r) { r.container_border.present = true; }},
      {"no size", [](layout::TextRun& r) { r.font_size = 0; }},
      {"no horizontal scale", [](layout::TextRun& r) { r.source_horizontal_scale = 0; }},
      {"infinite horizontal scale", [](layout::TextRun& r) { r.source_horizontal_scale = INFINITY; }},
      {"style without a font", [](layout::TextRun& r) { r.italic = true; }},
      {"family without a font", [](layout::TextRun& r) { r.font_family = "arrows"; }},
      {"no glyph bounds", geometry([](auto& g) { g.has_ink_box = false; })},
      {"split glyph by glyph", geometry([](auto& g) { g.inexact = true; })},
      {"vertical", geometry([](auto& g) { g.vertical = true; })},
      {"actual text", geometry([](auto& g) { g.actual_text = true; })},
      {"no nominal advance", geometry([](auto& g) { g.glyph_width_sum = 0; })},
      {"mirrored", geometry([](auto& g) { g.x_axis = {-1, 0}; })},
      {"upside down", geometry([](auto& g) { g.y_axis = {0, 1}; })},
      {"rotated", geometry([](auto& g) { g.x_axis = {0.9998, 0.0175}, g.y_axis = {0.0175, -0.9998}; })},
      {"skewed", geometry([](auto& g) { g.y_axis = {2e-8, -1}; })},
      {"origin not finite", geometry([](auto& g) { g.origin = {NAN, 200}; })},
      {"clip not finite", geometry([](auto& g) { g.clip_rectangle[2] = INFINITY; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::TextRun run = ClippedArrow();
    c.edit(run);
    layout::Page page = PageOf({run});
    CheckTextClipOverflow(page);
    EXPECT_EQ(page.embedded_fonts.size(), 1u);
    EXPECT_EQ(page.text_runs[0].font_family, run.font_family);
    EXPECT_EQ(page.text_runs[0].clip_font_bound, 0);
    EXPECT_EQ(page.text_runs[0].glyph_exact, 1);
    EXPECT_EQ(page.warnings, (std::vector<std::string>{"Before", kOverflow, "After"}));
  }
  // A skew within the tolerance still counts as upright.
  layout::Page page = PageOf({WithGeometry(ClippedArrow(), [](auto& g) { g.y_axis = {5e-9, -1}; })});
  CheckTextClipOverflow(page);
  EXPECT_EQ(page.text_runs[0].clip_font_bound, 1);
}

TEST(TextClipOverflow, FontsWithoutAProgramOrAGlyphToCut) {
  const auto square_only = std::make_shared<const Bytes>(
      fonts::testing::BuildTrueTypeFont({{{}, 500}, fonts::testing::Square(0, 0, 500, 500)}, {{0x2192, 1}}));
  struct Case {
    const char* name;
    std::vector<layout::EmbeddedFont> fonts;
    Clip clip;
    bool repaired;
  };
  const std::vector<Case> cases = {
      {"no program", {Font(nullptr)}, {}, false},
      {"not a font", {Font(std::make_shared<const Bytes>(Bytes(64, 0)))}, {}, false},
      {"clip misses the glyph", {Font(square_only)}, {100 + 0.6 * 20, 150, 114, 210}, false},
      // The first font of the family and style is the one that is cut.
      {"first of two", {Font(nullptr), Font(SharedArrowFont())}, {}, false},
      {"other style first", {Font(nullptr, "Arrows", 1), Font(SharedArrowFont())}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Page page = PageOf({ClippedArrow(c.clip)}, c.fonts);
    CheckTextClipOverflow(page);
    EXPECT_EQ(page.embedded_fonts.size(), c.fonts.size() + (c.repaired ? 1 : 0));
    EXPECT_EQ(page.text_runs[0].clip_font_bound, c.repaired ? 1 : 0);
    EXPECT_EQ(page.warnings.size(), c.repaired ? 2u : 3u);
  }
}

TEST(TextClipOverflow, EqualKeysShareOneFontAndOtherBoxesGetTheirOwn) {
  const Clip narrow{90, 150, 110, 210};
  layout::TextRun bold = ClippedArrow();
  bold.bold = true;
  layout::Page page = PageOf({ClippedArrow(), ClippedArrow(narrow), ClippedArrow(), bold, ClippedArrow(narrow)},
                             {Font(SharedArrowFont()), Font(SharedArrowFont(), "Arrows", 1)});
  CheckTextClipOverflow(page);
  // Three keys: the wide box, the narrow box, and the wide box in bold.
  ASSERT_EQ(page.embedded_fonts.size(), 5u);
  const auto families = FamiliesOf(page);
  EXPECT_EQ(families[0], families[2]);
  EXPECT_EQ(families[1], families[4]);
  EXPECT_NE(families[0], families[1]);
  EXPECT_EQ(families[0], page.embedded_fonts[2].name);
  EXPECT_EQ(families[1], page.embedded_fonts[3].name);
  EXPECT_EQ(families[3], page.embedded_fonts[4].name);
  EXPECT_EQ(page.embedded_fonts[4].bold, 1);
  // The narrow box ends at (110 - 100) / 20 = 0.5 em: only the shaft is left,
  // with the head's base cut down to the shaft's height.
  const Points narrow_points = GlyphPoints(*page.embedded_fonts[3].program, 0x2192);
  EXPECT_EQ(std::max_element(narrow_points.begin(), narrow_points.end())->first, 500);
  EXPECT_TRUE(narrow_points.contains({50, 200}) && narrow_points.contains({50, 400}));
  // Cut from the same program with the same box, the bold copy has the
  // same glyph.
  EXPECT_EQ(GlyphPoints(*page.embedded_fonts[4].program, 0x2192), GlyphPoints(*page.embedded_fonts[2].program, 0x2192));
  for (const auto& run : page.text_runs) EXPECT_EQ(run.clip_font_bound, 1);
  EXPECT_EQ(page.warnings, (std::vector<std::string>{"Before", "After"}));
}

// Distinct boxes: the right edge moves by 1/64 pt for each run.
std::vector<layout::TextRun> DistinctClips(int count) {
  std::vector<layout::TextRun> runs;
  for (int i = 0; i < count; ++i) runs.push_back(ClippedArrow({90, 150, 112 + i / 64.0, 210}));
  return runs;
}

TEST(TextClipOverflow, SixtyFourAttemptsPerPage) {
  std::vector<layout::TextRun> runs = DistinctClips(65);
  runs.push_back(ClippedArrow({90, 150, 112, 210}));  // the first key again
  layout::Page page = PageOf(runs);
  CheckTextClipOverflow(page);
  EXPECT_EQ(page.embedded_fonts.size(), 65u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(page.text_runs[i].clip_font_bound, 1) << i;
  EXPECT_EQ(page.text_runs[64].clip_font_bound, 0);
  EXPECT_EQ(page.text_runs[64].font_family, "Arrows");
  EXPECT_EQ(page.text_runs[65].font_family, page.text_runs[0].font_family);
  EXPECT_EQ(page.warnings, (std::vector<std::string>{"Before", kOverflow, "After"}));

  // Failed attempts count too: 64 runs whose clip misses the glyph use them up.
  std::vector<layout::TextRun> missing;
  for (int i = 0; i < 64; ++i) missing.push_back(ClippedArrow({90, 150 + i / 64.0, 114, 160}));  // above 2.0 em
  missing.push_back(ClippedArrow());
  page = PageOf(missing);
  CheckTextClipOverflow(page);
  EXPECT_EQ(page.embedded_fonts.size(), 1u);
  EXPECT_EQ(page.text_runs.back().clip_font_bound, 0);
}

TEST(TextClipOverflow, EightMebibytesOfFontsPerPage) {
  // A 3 MiB program: two cut copies fit into 8 MiB, a third does not.
  const auto large = std::make_shared<const Bytes>(ArrowFont({{"zpad", Bytes(3 * 1024 * 1024, 0)}}));
  std::vector<layout::TextRun> runs = DistinctClips(3);
  runs.push_back(ClippedArrow({90, 150, 112, 210}));  // the first key again
  layout::Page page = PageOf(runs, {Font(large)});
  CheckTextClipOverflow(page);
  ASSERT_EQ(page.embedded_fonts.size(), 3u);
  EXPECT_GT(page.embedded_fonts[1].program->size(), 3u * 1024 * 1024);
  EXPECT_EQ(FamiliesOf(page)[0], page.embedded_fonts[1].name);
  EXPECT_EQ(FamiliesOf(page)[1], page.embedded_fonts[2].name);
  EXPECT_EQ(FamiliesOf(page)[2], "Arrows");
  EXPECT_EQ(FamiliesOf(page)[3], page.embedded_fonts[1].name);
  EXPECT_EQ(page.warnings, (std::vector<std::string>{"Before", kOverflow, "After"}));
}

TEST(TextClipOverflow, WarningGoesOnlyWhenNoClippedRunIsLeft) {
  layout::TextRun plain_letter = ClippedArrow({}, "A");
  plain_letter.glyph_exact = false;
  plain_letter.source_geometry =
      WithGeometry(plain_letter, [](auto& g) { g.has_clip_rectangle = false; }).source_geometry;
  layout::TextRun no_geometry = ClippedArrow({}, "A");
  no_geometry.source_geometry.reset();
  struct Case {
    const char* name;
    std::vector<layout::TextRun> runs;
    std::vector<std::string> warnings;
    std::vector<std::string> expected;
  };
  const std::string longer = kOverflow + ".";
  const std::vector<Case> cases = {
      {"clipped letter left", {ClippedArrow(), ClippedArrow({}, "A")}, {kOverflow}, {kOverflow}},
      {"letter not clipped", {ClippedArrow(), plain_letter, no_geometry}, {kOverflow}, {}},
      // Without clipped runs nothing can have added it, and copies go.
      {"no clipped runs", {plain_letter}, {"Before", kOverflow, "Middle", kOverflow, "After"}, {"Before", "Middle", "After"}},
      {"no runs", {}, {kOverflow, kOverflow}, {}},
      // Only the exact text is withdrawn.
      {"other texts stay",
       {ClippedArrow()},
       {longer, kOverflow.substr(0, 88), " " + kOverflow},
       {longer, kOverflow.substr(0, 88), " " + kOverflow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Page page = PageOf(c.runs);
    page.warnings = c.warnings;
    const std::size_t runs = page.text_runs.size();
    CheckTextClipOverflow(page);
    EXPECT_EQ(page.warnings, c.expected);
    EXPECT_EQ(page.text_runs.size(), runs);
  }
  EXPECT_EQ(kOverflow.size(), 89u);
}

}  // namespace
}  // namespace nxpdf::docx
