#include "docx/measure/natural_text_eligibility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "support/line_runs.h"

namespace nxpdf::docx {
namespace {

// A filled run of size 10 (or `size`) on `baseline`.
layout::TextRun MakeRun(std::string text, double left, double width, double baseline, double size = 10.0) {
  return test::RunOnBaseline(std::move(text), left, width, baseline, size);
}

// Prose from x 72 to 272: line k at baseline 100 + k x step, each line one
// run from 72 to `line_end`, the last line shorter.
layout::Paragraph Prose(std::size_t lines, double step = 12.0, double line_end = 262.0) {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.width = 200.0;
  paragraph.top = 92.0;
  for (std::size_t k = 0; k < lines; ++k) {
    const double right = k + 1 == lines ? 150.0 : line_end;
    paragraph.runs.push_back(MakeRun("words and words", 72.0, right - 72.0, 100.0 + static_cast<double>(k) * step));
  }
  paragraph.height = static_cast<double>(lines) * step;
  return paragraph;
}

TEST(IsNaturalTextParagraph, ParagraphCases) {
  struct Case {
    const char* name;
    layout::Paragraph paragraph;
    bool natural;
  };
  std::vector<Case> cases;
  cases.push_back({"two lines wrapped with 10 pt to spare", Prose(2), true});
  cases.push_back(
      {"line 1 leaves 32 pt, more than twice the size: the next word fitted", Prose(2, 12.0, 240.0), false});
  {
    // The next line's first word measures 30 pt and a space 2.5 pt: 32.5 pt
    // would not have fitted into the 32 pt left.
    layout::Paragraph p = Prose(2, 12.0, 240.0);
    p.runs[0].space_width = 2.5;
    docx::EditWordState(p.runs[1]).fixed_text_width = 30.0;
    p.runs[1].text = "words";
    cases.push_back({"the measured next word does not fit", p, true});
  }
  cases.push_back({"line spacing 0.75 x size", Prose(2, 7.5), false});
  cases.push_back({"line spacing 2.1 x size", Prose(2, 21.0), false});
  cases.push_back({"line spacing 1.2 x size", Prose(3, 12.0), true});
  {
    layout::Paragraph p = Prose(2);
    p.runs[1].font_family = "Courier";
    cases.push_back({"a Courier run", p, false});
  }
  {
    layout::Paragraph p = Prose(2);
    p.runs[0].text = "words\tand words";
    cases.push_back({"a TAB in the text", p, false});
  }
  for (const auto& [indent, natural] : {std::pair{1.0, true}, {1.5, false}}) {
    layout::Paragraph p = Prose(3);
    p.runs[2].left += indent;
    p.runs[2].width -= indent;
    cases.push_back({indent == 1.0 ? "the last line 1 pt off the left edge" : "the last line 1.5 pt off the left edge",
                     p, natural});
  }
  {
    layout::Paragraph p = Prose(1);
    p.runs[0].has_stroke = true;
    cases.push_back({"outlined glyphs", p, false});
  }
  {
    layout::Paragraph p = Prose(1);
    p.role = "H1";
    cases.push_back({"a heading role", p, false});
  }
  {
    layout::Paragraph p = Prose(1);
    p.role = "LI";
    p.list_kind = layout::ListKind::kBullet;
    p.list_number = 1;
    p.list_indent = 18.0;
    p.runs[0].left = 90.0;
    cases.push_back({"a numbered item starting at its indent", p, true});
    p.runs[0].left = 91.0;
    cases.push_back({"a numbered item 1 pt off its indent", p, false});
  }
  {
    layout::Paragraph p = Prose(1);
    p.runs.push_back(MakeRun("2", 160.0, 4.0, 96.0, 6.0));
    p.runs.back().explicit_baseline = 100.0;  // raised 4 pt onto the line
    p.runs.push_back(MakeRun("i", 170.0, 4.0, 103.0, 6.0));
    p.runs.back().explicit_baseline = 100.0;  // lowered 3 pt onto the line
    cases.push_back({"raised and lowered runs together", p, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsNaturalTextParagraph(c.paragraph), c.natural);
  }
}

TEST(IsNaturalTextParagraph, HangingNumericLabelOnOneLine) {
  // "12." 12 pt wide at x 72, size 10, then the text on the same baseline.
  for (const auto& [gap, natural] : {std::pair{20.0, false}, {0.3, true}}) {
    SCOPED_TRACE(gap);
    layout::Paragraph p = Prose(1);
    p.runs.clear();
    p.runs.push_back(MakeRun("12.", 72.0, 12.0, 100.0));
    p.runs.push_back(MakeRun("Introduction", 84.0 + gap, 60.0, 100.0));
    EXPECT_EQ(DetectHangingLabelIndent(p).has_value(), !natural);
    EXPECT_EQ(IsNaturalTextParagraph(p), natural);
  }
}

TEST(IsWideInlineGap, ThresholdIsThreeSizesOrTwentyFourPoints) {
  // Size 8: max(24, 24) pt beyond the previous run's end at 120.
  for (const auto& [offset, wide] : {std::pair{24.5, true}, {23.0, false}}) {
    SCOPED_TRACE(offset);
    layout::Paragraph p = Prose(1);
    p.runs.clear();
    p.runs.push_back(MakeRun("Name", 72.0, 48.0, 100.0, 8.0));
    p.runs.push_back(MakeRun("Value", 120.0 + offset, 30.0, 100.0, 8.0));
    EXPECT_EQ(IsWideInlineGap(p, p.runs[1], 120.0), wide);
    EXPECT_EQ(HasWideInlineGap(p), wide);
    EXPECT_EQ(IsNaturalTextParagraph(p), !wide);
    p.list_kind = layout::ListKind::kBullet;  // list items line their text up with tabs of their own
    EXPECT_FALSE(IsWideInlineGap(p, p.runs[1], 120.0));
  }
}

TEST(IsNaturalTextContainer, NeedsReflowAndParagraphs) {
  DocumentFlow flow;
  flow.enabled = true;
  std::vector<StoryParagraph> container(1);
  container[0].paragraph = Prose(2);
  EXPECT_TRUE(IsNaturalTextContainer(container, flow));
  EXPECT_FALSE(IsNaturalTextContainer({}, flow));
  flow.enabled = false;
  EXPECT_FALSE(IsNaturalTextContainer(container, flow));
}

TEST(IsJustifiedParagraph, ThreeQuartersOfTheLinesReachTheRightEdge) {
  // Five lines; the right edge is 272, the tolerance max(6, 1) pt.
  layout::Paragraph p = Prose(5, 12.0, 268.0);
  EXPECT_TRUE(IsJustifiedParagraph(p));  // 4 of 4
  p.runs[0].width = 180.0;               // ends at 252
  EXPECT_TRUE(IsJustifiedParagraph(p));  // 3 of 4
  p.runs[1].width = 180.0;
  EXPECT_FALSE(IsJustifiedParagraph(p)) << "2 of 4";
  EXPECT_FALSE(IsJustifiedParagraph(Prose(2, 12.0, 268.0))) << "two lines are too few";
}

TEST(ContainsNoCjkIdeograph, ScansEveryRun) {
  std::vector<layout::TextRun> runs(2);
  runs[0].text = "abc";
  runs[1].text = "x\xE4\xB8\x80";  // U+4E00
  EXPECT_FALSE(ContainsNoCjkIdeograph(runs));
  runs[1].text = "\xEF\xBC\x9A";  // U+FF1A, no ideograph
  EXPECT_TRUE(ContainsNoCjkIdeograph(runs));
}

}  // namespace
}  // namespace nxpdf::docx
