/*
 * Checks which painted rules and boxes make a pass flag a paragraph as decorated by vector shapes.
 * A case puts one paragraph and one shape on a fresh page, sends the document through the pass by
 * value and reads the flag from the returned document. The cases vary the shape's position, paint
 * order and opacity and the number of text lines. The shape itself must come back in place,
 * flagged or not.
 */
#include "docx/positioned/decorated_paragraphs.h"

#include <gtest/gtest.h>

#include "docx/positioned/decoration_fixture.h"
#include "docx/positioned/positioned_content_passes.h"

namespace nxpdf::docx {
namespace {

using test::FilledRect;
using test::GlyphRun;
using test::StrokedLine;

constexpr layout::Rgb kGrey{230, 230, 230};

// A 12 pt paragraph from x 72 to 272 on baseline 100 (two runs, painted 5
// and 6), with a second line on baseline 114 when `lines` is 2.
layout::Paragraph Title(int lines = 1) {
  // Top and height follow from the runs: 100 - 0.8 * 12 = 90.4, and with the second line the
  // bottom is 114 - 9.6 + 12 = 116.4, which is 26 below the top. The paint order is that of the
  // first run.
  layout::Paragraph paragraph;
  paragraph.runs.push_back(GlyphRun("Decorated", 72, 100, 100, 12, 5));
  paragraph.runs.push_back(GlyphRun("title", 172, 100, 100, 12, 6));
  if (lines == 2) paragraph.runs.push_back(GlyphRun("again", 72, 100, 114, 12, 7));
  paragraph.left = 72;
  paragraph.top = 90.4;
  paragraph.width = 200;
  paragraph.height = lines == 2 ? 26 : 12;
  paragraph.paint_order = 5;
  return paragraph;
}

// A box with rounded corners of radius 4 over (x, y) to (x + w, y + h).
layout::Shape RoundedBox(double x, double y, double w, double h, std::uint64_t order) {
  layout::Shape shape = FilledRect(x, y, w, h, kGrey, order);
  const double r = 4;
  // Replaces the five-step rectangle path by ten steps but keeps the box set by FilledRect. Both
  // control points of a curve sit on the corner it rounds, so the outline stays inside that box.
  shape.path = {{layout::kMoveTo, x + r, y},
                {layout::kLineTo, x + w - r, y},
                {layout::kCurveTo, x + w, y, x + w, y, x + w, y + r},
                {layout::kLineTo, x + w, y + h - r},
                {layout::kCurveTo, x + w, y + h, x + w, y + h, x + w - r, y + h},
                {layout::kLineTo, x + r, y + h},
                {layout::kCurveTo, x, y + h, x, y + h, x, y + h - r},
                {layout::kLineTo, x, y + r},
                {layout::kCurveTo, x, y, x, y, x + r, y},
                {layout::kClosePath}};
  return shape;
}

TEST(MarkVectorDecoratedParagraphs, RulesUnderTitlesAndBoxesBehindParagraphs) {
  struct Case {
    const char* name;
    layout::Shape shape;
    int lines;
    bool flagged;
  };
  // Opacity is set after building, since FilledRect takes no alpha.
  layout::Shape faint = FilledRect(62, 85, 240, 25, kGrey, 1);
  faint.fill_alpha = 0.5;
  // Pairs of cases bracket the limits. A rule at 106 passes and one at 114 does not. With two
  // lines the rule at 106 lies above the last baseline, 114, and no longer counts. A box may start
  // 0.2 pt inside the text's left edge at 72, but not 0.3 pt. Rules must be painted after the runs
  // (5 and 6), boxes before them.
  const Case cases[] = {
      {"rule 6 pt below the baseline", StrokedLine(72, 272, 106, 0.75, {0, 0, 0}, 9), 1, true},
      {"rule 14 pt below the baseline", StrokedLine(72, 272, 114, 0.75, {0, 0, 0}, 9), 1, false},
      {"rule under two lines", StrokedLine(72, 272, 106, 0.75, {0, 0, 0}, 9), 2, false},
      {"rule painted before the text", StrokedLine(72, 272, 106, 0.75, {0, 0, 0}, 4), 1, false},
      {"rule 0.6 pt short of the right end", StrokedLine(72, 271.4, 106, 0.75, {0, 0, 0}, 9), 1, false},
      {"rounded box around the runs", RoundedBox(62, 85, 240, 25, 1), 1, true},
      {"rounded box 0.2 pt inside the first run", RoundedBox(72.2, 85, 230, 25, 1), 1, true},
      {"rounded box 0.3 pt inside the first run", RoundedBox(72.3, 85, 230, 25, 1), 1, false},
      {"box drawn over the text", FilledRect(62, 85, 240, 25, kGrey, 9), 1, false},
      {"half transparent box", faint, 1, false},
  };
  for (const Case& test : cases) {
    Document document;
    document.pages.emplace_back();
    document.pages[0].paragraphs.push_back(Title(test.lines));
    document.pages[0].shapes.push_back(test.shape);
    document = MarkVectorDecoratedParagraphs(std::move(document));
    EXPECT_EQ(document.pages[0].paragraphs[0].shape_decoration, test.flagged ? 1 : 0) << test.name;
    // The paint stays where it is.
    ASSERT_EQ(document.pages[0].shapes.size(), 1u) << test.name;
    // Path length and paint order tell whether the shape was rebuilt or reordered: 2 steps for a
    // rule, 5 for a plain box, 10 for a rounded one.
    EXPECT_EQ(document.pages[0].shapes[0].path.size(), test.shape.path.size()) << test.name;
    EXPECT_EQ(document.pages[0].shapes[0].paint_order, test.shape.paint_order) << test.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
