#include "docx/planning/natural/common_right_edges.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

// A 10 pt run of `text` from x `left` on the line whose top is `top`, with
// exact source geometry whose pen stops at `end` (no letter spacing): one
// glyph every 5 pt, the last glyph's advance reaching `end`.
layout::TextRun EndingRun(std::string text, double left, double end, double top) {
  layout::TextRun run = test::RunOver(left, end, top, 12.0, 10.0, std::move(text));
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  const std::size_t n = run.text.size();
  geometry->origin = {left, top + 8.2};
  geometry->baseline_point = geometry->origin;
  for (std::size_t i = 0; i < n; ++i) geometry->glyph_offsets.push_back(5.0 * static_cast<double>(i));
  geometry->glyph_count = n;
  geometry->character_spacing = 0.0;
  geometry->advance = end - left;
  geometry->last_glyph_width = end - left - geometry->glyph_offsets.back();
  run.source_geometry = std::move(geometry);
  docx::EditWordState(run).target_advances = std::make_shared<const std::vector<double>>(n, 5.0);
  return run;
}

// Lines 14 pt apart from x 72, each one run ending at its given end; the
// last line is short.
layout::Paragraph ParagraphEndingAt(const std::vector<double>& ends) {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.top = 100.0;
  paragraph.width = 300.0;
  double top = 100.0;
  for (double end : ends) {
    paragraph.runs.push_back(EndingRun("justified text of the line", 72.0, end, top));
    top += 14.0;
  }
  paragraph.runs.push_back(EndingRun("last line", 72.0, 150.0, top));
  paragraph.height = top + 14.0 - paragraph.top;
  return paragraph;
}

TEST(CommonRightEdges, MedianLineEndOfAJustifiedParagraph) {
  struct Case {
    std::vector<double> ends;
    std::optional<double> edge;
  };
  // Median of the ends before the last line; every end within
  // max(0.05 x 10, 0.5) = 0.5 of it.
  const Case cases[] = {
      {{372.0, 372.4, 371.8}, 372.0},
      {{372.0, 372.4, 372.0}, 372.0},
      {{372.0, 371.6, 372.0}, 372.0},      // 0.4 off: aligned
      {{372.0, 372.6, 372.0}, std::nullopt},  // 0.6 off: not
  };
  for (const Case& c : cases) {
    const layout::Paragraph paragraph = ParagraphEndingAt(c.ends);
    EXPECT_EQ(FindMedianSourceLineEnd(paragraph), c.edge) << c.ends[1];
  }
}

TEST(CommonRightEdges, ClosingMarkMayStraddleTheMedian) {
  // The second line ends with a full stop set from 368 whose pen stops at
  // 374, 2 pt past the median 372 of the other lines; its ink ends at 370.
  // The edge falls inside the mark: within half a size (5) of its start,
  // its ink and its end.
  const auto with_mark = [](double ink_right) {
    layout::Paragraph paragraph = ParagraphEndingAt({372.0, 366.0, 372.0});
    layout::TextRun mark = EndingRun("\u3002", 368.0, 374.0, 114.0);
    auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*mark.source_geometry);
    geometry->has_ink_box = true;
    geometry->ink_box = {368.5, 110.0, ink_right, 122.0};
    mark.source_geometry = geometry;
    paragraph.runs.insert(paragraph.runs.begin() + 2, mark);
    return paragraph;
  };
  EXPECT_EQ(FindMedianSourceLineEnd(with_mark(370.0)), 372.0);
  // Ink past the edge by more than the 0.5 tolerance: no common edge.
  EXPECT_EQ(FindMedianSourceLineEnd(with_mark(372.6)), std::nullopt);
}

TEST(CommonRightEdges, MedianNeedsExactGeometryAtEveryLineEnd) {
  layout::Paragraph paragraph = ParagraphEndingAt({372.0, 372.0, 372.0});
  ASSERT_TRUE(FindMedianSourceLineEnd(paragraph).has_value());
  auto inexact = std::make_shared<layout::TextRun::SourceGeometry>(*paragraph.runs[1].source_geometry);
  inexact->inexact = true;
  paragraph.runs[1].source_geometry = inexact;
  EXPECT_FALSE(FindMedianSourceLineEnd(paragraph).has_value());

  // An advance that disagrees with the glyphs' by more than 0.01.
  layout::Paragraph drifting = ParagraphEndingAt({372.0, 372.0, 372.0});
  auto loose = std::make_shared<layout::TextRun::SourceGeometry>(*drifting.runs[0].source_geometry);
  loose->advance += 0.02;
  drifting.runs[0].source_geometry = loose;
  EXPECT_FALSE(FindMedianSourceLineEnd(drifting).has_value());
}

TEST(CommonRightEdges, FlushRightLinesReachTheParagraphBox) {
  // Paragraph box right: 372; tolerance max(0.05 x 10, 0.5) = 0.5.
  EXPECT_TRUE(HasFlushRightLines(ParagraphEndingAt({372.0, 371.6, 372.0})));
  EXPECT_FALSE(HasFlushRightLines(ParagraphEndingAt({372.0, 371.3, 372.0})));
}

TEST(CommonRightEdges, MixedScriptLineEndForgivesALineTheNextWordDidNotFit) {
  // Five lines of CJK and Latin text from x 72; the third line ends 3.5 pt
  // short of the others at 372. The fourth line's first word decides:
  // 10 pt wide it could not have fitted the 3.5 + 0.5 pt left, 3 pt wide
  // it could, so the short line breaks the common edge.
  const auto mixed = [](double next_word) {
    layout::Paragraph paragraph;
    paragraph.left = 72.0;
    paragraph.top = 100.0;
    paragraph.width = 300.0;
    const double ends[] = {372.0, 372.0, 368.5};
    double top = 100.0;
    for (double end : ends) {
      paragraph.runs.push_back(EndingRun("\u6f22\u5b57 mixed text", 72.0, end, top));
      top += 14.0;
    }
    layout::TextRun word = EndingRun("Word", 72.0, 82.0, top);
    docx::EditWordState(word).fixed_text_width = next_word;
    paragraph.runs.push_back(word);
    paragraph.runs.push_back(EndingRun(" and more \u6f22\u5b57", 84.0, 372.0, top));
    paragraph.runs.push_back(EndingRun("\u6f22\u5b57 last", 72.0, 150.0, top + 14.0));
    paragraph.height = top + 28.0 - paragraph.top;
    return paragraph;
  };
  ASSERT_TRUE(IsNaturalTextParagraph(mixed(10.0)));
  EXPECT_EQ(FindMixedScriptLineEnd(mixed(10.0)), 372.0);
  EXPECT_EQ(FindMixedScriptLineEnd(mixed(3.0)), std::nullopt);
}

TEST(CommonRightEdges, AlignedLineEndCountsTheLinesAtTheMedian) {
  // Ends 100, 100.3, 100.2 and 98.9 at 10 pt: the median (upper for four)
  // is 100.2; three ends lie within 0.5 of it, the fourth within the half
  // size 5 but not counted. Three of four lines hold three quarters of the
  // scalars.
  layout::Paragraph paragraph;
  paragraph.left = 60.0;
  paragraph.width = 40.0;
  std::vector<layout::PhysicalLine> lines;
  double top = 100.0;
  for (double end : {100.0, 100.3, 100.2, 98.9, 80.0}) {
    paragraph.runs.push_back(EndingRun("abcd", 60.0, end, top));
    layout::PhysicalLine& line = lines.emplace_back();
    line.first = paragraph.runs.size() - 1;
    line.end = paragraph.runs.size();
    top += 14.0;
  }
  std::uint64_t aligned = 0;
  const std::optional<double> edge = FindAlignedSourceLineEnd(paragraph, lines, 3, aligned);
  ASSERT_TRUE(edge.has_value());
  EXPECT_DOUBLE_EQ(*edge, 100.2);
  EXPECT_EQ(aligned, 3u);

  // Asking for four aligned lines fails, still counting three.
  aligned = 0;
  EXPECT_FALSE(FindAlignedSourceLineEnd(paragraph, lines, 4, aligned).has_value());
  EXPECT_EQ(aligned, 3u);

  // A line end more than half a size off gives no edge at all.
  paragraph.runs[3] = EndingRun("abcd", 60.0, 94.0, 142.0);
  EXPECT_FALSE(FindAlignedSourceLineEnd(paragraph, lines, 3, aligned).has_value());
}

}  // namespace
}  // namespace nxpdf::docx
