#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/planning/natural/line_height_budgets.h"
#include "feedback_fixture.h"

namespace nxpdf::docx {
namespace {

using docx::test::Geometry;
using docx::test::InkedLine;

const EmbeddedFontStyleKeys kArial = {fonts::FontStyleKey{0, 0, "Arial"}};

Geometry& EditGeometry(layout::TextRun& run) {
  auto copy = std::make_shared<Geometry>(*run.source_geometry);
  run.source_geometry = copy;
  return *copy;
}

// The expected heights are worked by hand from the ink extents: a box of
// height h at ascent share f holds ink a above and b below the baseline when
// h >= (a + 0.05) / f and h >= (b + 0.05) / (1 - f).
TEST(ComputeMinimumExactLineHeight, HoldsTheInkOfEveryRun) {
  // Embedded font, ink 8 above and 2 below a 10 pt baseline:
  // max(8.05 / 0.8, 2.05 / 0.2) = max(10.0625, 10.25).
  const layout::Paragraph embedded = InkedLine(1, 100.0, 14.0, 8.0, 2.0);
  EXPECT_DOUBLE_EQ(*ComputeMinimumExactLineHeight(embedded, 0.8, kArial), 10.25);
  // At share 0.5 the ascent governs: 8.05 / 0.5.
  EXPECT_DOUBLE_EQ(*ComputeMinimumExactLineHeight(embedded, 0.5, kArial), 16.1);

  // A physical line baseline 1 pt lower than the glyphs' own puts 9 pt of
  // ink above it and 1 pt below: 9.05 / 0.8.
  layout::Paragraph explicit_baseline = embedded;
  explicit_baseline.runs.front().explicit_baseline = 101.0;
  EXPECT_DOUBLE_EQ(*ComputeMinimumExactLineHeight(explicit_baseline, 0.8, kArial), 11.3125);

  // A 10.3 pt run is set at 10.5 pt in Word: its ink scales by 10.5 / 10.3.
  layout::Paragraph rounded_size = embedded;
  rounded_size.runs.front().font_size = 10.3;
  EXPECT_NEAR(*ComputeMinimumExactLineHeight(rounded_size, 0.8, kArial), (2.0 * 10.5 / 10.3 + 0.05) / 0.2, 1e-12);

  // Without the embedded program the Word ink box (em, y upwards) is read:
  // 0.7 em above and 0.2 em below at 10 pt, 7.05 / 0.8 and 2.05 / 0.2.
  layout::Paragraph em_box = embedded;
  docx::EditWordState(em_box.runs.front()).word_glyph_ink_em = std::array<double, 4>{0.0, -0.2, 0.5, 0.7};
  EXPECT_DOUBLE_EQ(*ComputeMinimumExactLineHeight(em_box, 0.8, {}), 10.25);
  // A second run whose own baseline lies 2 pt lower with 0.1 em below it
  // reaches 3 pt below the line's baseline: 3.05 / 0.2.
  layout::Paragraph lower_run = em_box;
  layout::TextRun second = docx::test::InkedRun(2, "x", 120.0, 102.0, 1.0, 1.0);
  docx::EditWordState(second).word_glyph_ink_em = std::array<double, 4>{0.0, -0.1, 1.0, 0.5};
  lower_run.runs.push_back(second);
  EXPECT_DOUBLE_EQ(*ComputeMinimumExactLineHeight(lower_run, 0.8, {}), 15.25);

  // Ink on the baseline, neither above nor below it: only the 0.05 pt
  // margins, max(0.05, 0.05 / 0.8, 0.05 / 0.2).
  const layout::Paragraph flat = InkedLine(1, 100.0, 14.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(*ComputeMinimumExactLineHeight(flat, 0.8, kArial), 0.25);
  // An empty Word ink box adds nothing at all, not even the margins.
  layout::Paragraph no_ink = embedded;
  docx::EditWordState(no_ink.runs.front()).word_glyph_ink_em = std::array<double, 4>{0.3, 0.0, 0.3, 0.0};
  EXPECT_DOUBLE_EQ(*ComputeMinimumExactLineHeight(no_ink, 0.8, {}), 0.05);
}

TEST(ComputeMinimumExactLineHeight, UnknownInkGivesNone) {
  const layout::Paragraph line = InkedLine(1, 100.0, 14.0);
  struct Case {
    const char* name;
    std::function<void(layout::Paragraph&)> change;
    double share = 0.8;
    bool embedded = true;
  };
  const std::vector<Case> cases = {
      {"share 0", [](layout::Paragraph&) {}, 0.0},
      {"share 1", [](layout::Paragraph&) {}, 1.0},
      {"font neither embedded nor described", [](layout::Paragraph&) {}, 0.8, false},
      {"substituted Word font", [](layout::Paragraph& p) { docx::EditWordState(p.runs[0]).word_font_settled = true; }},
      {"no source geometry", [](layout::Paragraph& p) { p.runs[0].source_geometry.reset(); }},
      {"actual text", [](layout::Paragraph& p) { EditGeometry(p.runs[0]).actual_text = true; }},
      {"clipped", [](layout::Paragraph& p) { EditGeometry(p.runs[0]).has_clip_rectangle = true; }},
      {"inexact geometry", [](layout::Paragraph& p) { EditGeometry(p.runs[0]).inexact = true; }},
      {"superscript", [](layout::Paragraph& p) { p.runs[0].vertical_align = 1; }},
      {"line box from a character set",
       [](layout::Paragraph& p) { docx::EditWordState(p.runs[0]).legacy_charset_line_box = true; }},
      {"character spacing 0.02", [](layout::Paragraph& p) { EditGeometry(p.runs[0]).character_spacing = 0.02; }},
      {"ink bottom above its top",
       [](layout::Paragraph& p) {
         EditGeometry(p.runs[0]).ink_box = {72.0, 102.0, 96.0, 92.0};
       }},
      {"label runs", [](layout::Paragraph& p) { p.label_runs.push_back(p.runs[0]); }},
      {"blank runs only", [](layout::Paragraph& p) { p.runs[0].text = "  "; }},
  };
  for (const Case& c : cases) {
    layout::Paragraph changed = line;
    c.change(changed);
    EXPECT_FALSE(ComputeMinimumExactLineHeight(changed, c.share, c.embedded ? kArial : EmbeddedFontStyleKeys{}))
        << c.name;
  }
  // Spacing within 0.01 of 0 is no spacing.
  layout::Paragraph slight = line;
  EditGeometry(slight.runs[0]).character_spacing = 0.01;
  EXPECT_TRUE(ComputeMinimumExactLineHeight(slight, 0.8, kArial));
}

TEST(CollectEmbeddedFontStyleKeys, OnlyFontsWithAProgram) {
  std::vector<layout::Page> pages(2);
  docx::test::EmbedArial(pages[0]);
  layout::EmbeddedFont& named = pages[1].embedded_fonts.emplace_back();
  named.name = "Times";
  layout::EmbeddedFont& bold = pages[1].embedded_fonts.emplace_back();
  bold.name = "Arial";
  bold.bold = true;
  bold.program = std::make_shared<const std::vector<std::uint8_t>>(1, 0);
  EXPECT_EQ(CollectEmbeddedFontStyleKeys(pages),
            (EmbeddedFontStyleKeys{fonts::FontStyleKey{0, 0, "Arial"}, fonts::FontStyleKey{0, 1, "Arial"}}));
}

}  // namespace
}  // namespace nxpdf::docx
