// Side-by-side joins, line-gap fragments, line-number columns, number labels,
// superscript markers and rule segments, with the planner's answers to the
// repairs' questions.
#include "docx/positioned/repair_judges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "docx/positioned/region_predicates.h"
#include "layout/analysis/tables/rule_segments.h"
#include "positioned_page_builders.h"

namespace nxpdf::docx {
namespace {

using test::positioned::GeoRun;
using test::positioned::PageOf;
using test::positioned::ParagraphOf;
using test::positioned::PictureAt;
using test::positioned::RectShape;

// Two halves of a block painted line by line: left line i has paint order
// 1 + step × i, right line i follows it by `right_step`; both 14 pt apart.
layout::Page SideBySidePage(int left_lines, int right_lines, double size, double gap, std::uint64_t right_step = 1) {
  layout::Page page = PageOf(600, 800);
  std::vector<layout::TextRun> left, right;
  const std::uint64_t step = right_step + 1;
  for (int i = 0; i < left_lines; ++i) left.push_back(GeoRun(50, 100 + 14 * i, 200, size, "left", 1 + step * i));
  for (int i = 0; i < right_lines; ++i)
    right.push_back(GeoRun(250 + gap, 100 + 14 * i, 100, size, "right", 1 + step * i + right_step));
  page.paragraphs = {ParagraphOf(left), ParagraphOf(right)};
  return page;
}

TEST(SideBySideTest, CaseTable) {
  struct Case {
    const char* name;
    int left_lines, right_lines;
    double size, gap;
    std::uint64_t right_step;
    bool joins;
  } cases[] = {
      {"12 pt, 6 pt gap", 3, 3, 12, 6.0, 1, true},
      {"12 pt, 6.01 pt gap", 3, 3, 12, 6.01, 1, false},
      {"10 pt, 5 pt gap", 3, 3, 10, 5.0, 1, true},
      {"10 pt, 6 pt gap (limit 5)", 3, 3, 10, 6.0, 1, false},
      {"paint step 4", 3, 3, 12, 2.0, 4, true},
      {"paint step 5", 3, 3, 12, 2.0, 5, false},
      {"left of one line", 1, 1, 12, 2.0, 1, false},
      {"left of 17 lines", 17, 3, 12, 2.0, 1, false},
      {"left of 16 lines", 16, 3, 12, 2.0, 1, true},
      {"right longer than left", 2, 3, 12, 2.0, 1, false},
  };
  for (const Case& c : cases) {
    layout::Page page = SideBySidePage(c.left_lines, c.right_lines, c.size, c.gap, c.right_step);
    EXPECT_EQ(JoinSideBySideParagraphs(page), c.joins ? 1u : 0u) << c.name;
    if (c.joins) {
      ASSERT_EQ(page.paragraphs.size(), 1u) << c.name;
      EXPECT_EQ(page.paragraphs[0].runs.size(), static_cast<std::size_t>(c.left_lines + c.right_lines));
      // Reading order: each left line before its right half.
      EXPECT_EQ(page.paragraphs[0].runs[0].text, "left");
      EXPECT_EQ(page.paragraphs[0].runs[1].text, "right");
      EXPECT_DOUBLE_EQ(page.paragraphs[0].left + page.paragraphs[0].width, 250 + c.gap + 100);
    }
  }
}

TEST(SideBySideTest, HairlineBetweenTheHalvesPreventsTheJoin) {
  for (auto [height, joins] : {std::pair{30.0, false}, std::pair{9.0, true}}) {
    layout::Page page = SideBySidePage(2, 2, 12, 4.0);
    page.shapes.push_back(RectShape(251.75, 100, 0.5, height));
    EXPECT_EQ(JoinSideBySideParagraphs(page), joins ? 1u : 0u) << height;
  }
}

TEST(SideBySideTest, EarlierRightHalfMovesTheSurvivorUp) {
  layout::Page page = SideBySidePage(2, 2, 12, 4.0);
  std::swap(page.paragraphs[0], page.paragraphs[1]);  // the right half listed first
  page.paragraphs.push_back(ParagraphOf({GeoRun(50, 400, 100, 12, "other", 50)}));
  EXPECT_EQ(JoinSideBySideParagraphs(page), 1u);
  ASSERT_EQ(page.paragraphs.size(), 2u);
  EXPECT_EQ(page.paragraphs[0].runs.size(), 4u);
  EXPECT_EQ(page.paragraphs[1].runs[0].text, "other");
}

TEST(SideBySideTest, ExhaustedBudgetStopsJoining) {
  layout::Page page = SideBySidePage(3, 3, 12, 2.0);
  layout::StepBudget budget;
  budget.remaining = 0;
  EXPECT_EQ(JoinSideBySideParagraphs(page, budget), 0u);
  EXPECT_TRUE(budget.exhausted);
  EXPECT_EQ(page.paragraphs.size(), 2u);
}

// A two-line paragraph whose first line has a 30 pt gap from x = 150 to 180
// at baseline 108 (10 pt text); runs painted 1..3.
layout::Page GapPage(double fragment_width, double fragment_size) {
  layout::Page page = PageOf(600, 800);
  page.paragraphs.push_back(ParagraphOf({GeoRun(50, 100, 100, 10, "before", 1), GeoRun(180, 100, 120, 10, "after", 2),
                                         GeoRun(50, 114, 250, 10, "second", 3)}));
  const double top = 108 - 0.8 * fragment_size;
  page.paragraphs.push_back(ParagraphOf({GeoRun(150.5, top, fragment_width, fragment_size, "gap", 10)}));
  return page;
}

TEST(LineGapTest, FragmentInAGapRejoinsItsLine) {
  layout::Page page = GapPage(29, 10);
  EXPECT_EQ(AbsorbLineGapFragments(page, {}, WordRepairJudges()), 1u);
  ASSERT_EQ(page.paragraphs.size(), 1u);
  const auto& runs = page.paragraphs[0].runs;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[1].text, "gap");
  EXPECT_EQ(runs[1].explicit_baseline, 108.0);
}

TEST(LineGapTest, RefusedFragments) {
  {  // a rectangle painted after the fragment covers it
    layout::Page page = GapPage(29, 10);
    page.shapes.push_back(RectShape(140, 95, 70, 20, 11));
    EXPECT_EQ(AbsorbLineGapFragments(page, {}, WordRepairJudges()), 0u);
  }
  {  // painted before it: no obstacle
    layout::Page page = GapPage(29, 10);
    page.shapes.push_back(RectShape(140, 95, 70, 20, 5));
    EXPECT_EQ(AbsorbLineGapFragments(page, {}, WordRepairJudges()), 1u);
  }
  {  // two fragments aimed at the same gap, overlapping
    layout::Page page = GapPage(29, 10);
    page.paragraphs.push_back(ParagraphOf({GeoRun(152, 100, 25, 10, "twin", 11)}));
    EXPECT_EQ(AbsorbLineGapFragments(page, {}, WordRepairJudges()), 0u);
  }
  {  // a one-line host has no gaps
    layout::Page page = GapPage(29, 10);
    page.paragraphs[0].runs.pop_back();
    EXPECT_EQ(AbsorbLineGapFragments(page, {}, WordRepairJudges()), 0u);
  }
}

TEST(LineGapTest, FragmentWidthLimitFollowsTextSize) {
  // 30 pt wide: over the 24 pt limit at 8 pt, under the 36 pt limit at 12 pt.
  // The host's gap must be wide enough and of a matching size.
  auto page_for = [](double size) {
    layout::Page page = PageOf(600, 800);
    const double top = 100;
    const double baseline = top + 0.8 * size;
    page.paragraphs.push_back(ParagraphOf({GeoRun(50, top, 100, size, "before", 1),
                                           GeoRun(185, top, 100, size, "after", 2),
                                           GeoRun(50, top + 2 * size, 235, size, "second", 3)}));
    page.paragraphs.push_back(ParagraphOf({GeoRun(152, baseline - 0.8 * size, 30, size, "gapword", 10)}));
    return page;
  };
  layout::Page small = page_for(8);
  EXPECT_EQ(AbsorbLineGapFragments(small, {}, WordRepairJudges()), 0u);
  layout::Page large = page_for(12);
  EXPECT_EQ(AbsorbLineGapFragments(large, {}, WordRepairJudges()), 1u);
}

// ---- Numbers ----------------------------------------------------------------

std::shared_ptr<layout::TextRun::SourceText> SourceOf(const layout::TextRun& run, const char* family) {
  auto text = std::make_shared<layout::TextRun::SourceText>();
  text->text = run.text;
  text->font_family = family;
  text->left = run.left;
  text->width = run.width;
  text->geometry = run.source_geometry;
  return text;
}

layout::TextRun Numeral(double right, double top, const std::string& digits) {
  layout::TextRun run = GeoRun(right - 6.0 * digits.size(), top, 6.0 * digits.size(), 10, digits);
  run.font_family = "Courier New";
  run.source_text = SourceOf(run, "Courier New");
  return run;
}

// A column of line numbers right-aligned at x = 40, 14 pt apart, beside
// three text lines at the same baselines.
layout::Page LineNumberPage(const std::vector<std::string>& numbers) {
  layout::Page page = PageOf(600, 800);
  std::vector<layout::TextRun> runs;
  for (std::size_t i = 0; i < numbers.size(); ++i) runs.push_back(Numeral(40, 100 + 14.0 * i, numbers[i]));
  page.paragraphs.push_back(ParagraphOf(runs));
  std::vector<layout::TextRun> text;
  for (std::size_t i = 0; i < numbers.size(); ++i) text.push_back(GeoRun(60, 100 + 14.0 * i, 300, 10, "code line"));
  page.paragraphs.push_back(ParagraphOf(text));
  return page;
}

TEST(LineNumberTest, CaseTable) {
  struct Case {
    const char* name;
    std::vector<std::string> numbers;
    bool split;
  } cases[] = {
      {"7, 8, 9", {"7", "8", "9"}, true},
      {"7, 9, 10", {"7", "9", "10"}, false},
      {"two lines", {"1", "2"}, false},
  };
  for (const Case& c : cases) {
    layout::Page page = LineNumberPage(c.numbers);
    layout::StepBudget budget;
    SplitLineNumberColumns(page, WordRepairJudges(), budget);
    if (c.split) {
      ASSERT_EQ(page.paragraphs.size(), 1u) << c.name;
      EXPECT_EQ(page.paragraphs[0].runs.size(), 6u);
      EXPECT_EQ(page.paragraphs[0].runs[0].text, "7");
      EXPECT_EQ(page.paragraphs[0].runs[1].text, "code line");
      EXPECT_DOUBLE_EQ(page.paragraphs[0].left, 34.0);
    } else {
      EXPECT_EQ(page.paragraphs.size(), 2u) << c.name;
    }
  }
  std::vector<std::string> long_column;
  for (int i = 1; i <= 257; ++i) long_column.push_back(std::to_string(i % 10000));
  layout::Page page = LineNumberPage(long_column);
  page.paragraphs[0].runs.resize(257);
  layout::StepBudget budget;
  SplitLineNumberColumns(page, WordRepairJudges(), budget);
  EXPECT_EQ(page.paragraphs.size(), 2u);
}

TEST(LineNumberTest, TwoEquallyNearTextsLeaveTheColumnAlone) {
  layout::Page page = LineNumberPage({"7", "8", "9"});
  // A second text paragraph at the same distance on the first line.
  page.paragraphs.push_back(ParagraphOf({GeoRun(60.01, 100, 50, 10, "twin")}));
  layout::StepBudget budget;
  SplitLineNumberColumns(page, WordRepairJudges(), budget);
  EXPECT_EQ(page.paragraphs.size(), 3u);
}

// The column joins its lines only when the planner says the numbers can flow
// and are set in a monospaced family; a missing answer counts as no.
TEST(LineNumberTest, EachOfThePlannersAnswersIsNeeded) {
  layout::RepairJudges not_monospace = WordRepairJudges();
  not_monospace.is_monospace_family = [](std::string_view) { return false; };
  layout::RepairJudges never_flows = WordRepairJudges();
  never_flows.run_may_flow = [](const layout::TextRun&, const layout::Page&) { return false; };
  const struct {
    const char* name;
    layout::RepairJudges judges;
    std::size_t paragraphs;
  } cases[] = {
      {"planner's answers", WordRepairJudges(), 1},
      {"no answers", layout::RepairJudges{}, 2},
      {"not monospaced", not_monospace, 2},
      {"never flows", never_flows, 2},
  };
  for (const auto& c : cases) {
    layout::Page page = LineNumberPage({"7", "8", "9"});
    layout::StepBudget budget;
    SplitLineNumberColumns(page, c.judges, budget);
    EXPECT_EQ(page.paragraphs.size(), c.paragraphs) << c.name;
  }
}

TEST(NumberLabelTest, ThreeAlignedLabelsJoinTheirLines) {
  for (int labels : {3, 2}) {
    layout::Page page = PageOf(600, 800);
    for (int i = 0; i < labels; ++i) {
      page.paragraphs.push_back(ParagraphOf({GeoRun(40, 100 + 20.0 * i, 6, 10, std::to_string(i + 1))}));
      page.paragraphs.push_back(ParagraphOf({GeoRun(56, 100 + 20.0 * i, 200, 10, "item text")}));
    }
    layout::StepBudget budget;
    AttachNumberLabels(page, {}, budget);
    if (labels == 3) {
      ASSERT_EQ(page.paragraphs.size(), 3u);
      EXPECT_EQ(page.paragraphs[0].runs[0].text, "1");
      EXPECT_EQ(page.paragraphs[0].runs[1].text, "item text");
      EXPECT_DOUBLE_EQ(page.paragraphs[0].left, 40.0);
    } else {
      EXPECT_EQ(page.paragraphs.size(), 4u);
    }
  }
}

TEST(SuperscriptMarkerTest, RaisedMarkerJoinsTheOneLineThatQualifies) {
  auto marker_page = [](bool second_line) {
    layout::Page page = PageOf(600, 800);
    page.paragraphs.push_back(ParagraphOf({GeoRun(50, 100, 200, 10, "the last word")}));
    if (second_line) page.paragraphs.push_back(ParagraphOf({GeoRun(260, 100, 200, 10, "another line")}));
    // 6 pt "12" whose baseline lies 3 pt above the line's (108).
    page.paragraphs.push_back(ParagraphOf({GeoRun(251, 105 - 4.8, 7, 6, "12")}));
    return page;
  };
  layout::Page page = marker_page(false);
  layout::StepBudget budget;
  AttachSuperscriptMarkers(page, {}, budget);
  ASSERT_EQ(page.paragraphs.size(), 1u);
  const auto& runs = page.paragraphs[0].runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].text, "12");
  EXPECT_EQ(runs[1].vertical_align, 1);
  EXPECT_EQ(runs[1].explicit_baseline, 108.0);
  EXPECT_DOUBLE_EQ(page.paragraphs[0].width, 208.0);

  layout::Page ambiguous = marker_page(true);
  AttachSuperscriptMarkers(ambiguous, {}, budget);
  EXPECT_EQ(ambiguous.paragraphs.size(), 3u);
}

// ---- Rule segments -------------------------------------------------------------

layout::Shape StrokedLine(double x0, double y0, double x1, double y1) {
  layout::Shape s;
  s.path = {{layout::kMoveTo, x0, y0}, {layout::kLineTo, x1, y1}};
  s.strokes = true;
  s.stroke_width = 0.5;
  s.left = std::min(x0, x1);
  s.top = std::min(y0, y1);
  s.width = std::fabs(x1 - x0);
  s.height = std::fabs(y1 - y0);
  return s;
}

TEST(RuleSegmentTest, CollinearRulesMergeAcrossOnePoint) {
  layout::Page page = PageOf(600, 800);
  page.shapes = {StrokedLine(10, 50, 100, 50), StrokedLine(101, 50, 200, 50)};
  auto merged = layout::CollectRuleSegments(page, layout::RuleSegmentSource::kStrokedOutlines);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].start, 10);
  EXPECT_EQ(merged[0].end, 200);
  page.shapes[1] = StrokedLine(101.5, 50, 200, 50);
  EXPECT_EQ(layout::CollectRuleSegments(page, layout::RuleSegmentSource::kStrokedOutlines).size(), 2u);
}

// Pieces of one rule a hair apart in position sort by position before start,
// so a later piece may lie before the kept one. Expected spans worked by hand.
TEST(RuleSegmentTest, PiecesSortedByPositionMergeOnlyWhereTheyMeet) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> pieces;  // x, top, bottom of vertical lines
    std::vector<std::array<double, 3>> expected;  // position, start, end after merging
  };
  const std::vector<Case> cases = {
      // 162.28 sorts before 162.34 although it starts far below it: the
      // piece 161-218 meets neither neighbour and keeps its own segment.
      {"apart",
       {{162.2, 104, 161}, {162.28, 278, 332}, {162.34, 161, 218}},
       {{162.2, 104, 161}, {162.28, 278, 332}, {162.34, 161, 218}}},
      // The second piece ends 1 pt after the kept one starts: one rule 100-200.
      {"meeting from before", {{162.28, 150, 200}, {162.3, 100, 151}}, {{162.28, 100, 200}}},
      // Ending 1.5 pt before the kept one starts is a gap.
      {"gap before", {{162.28, 150, 200}, {162.3, 100, 148.5}}, {{162.28, 150, 200}, {162.3, 100, 148.5}}},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(600, 800);
    for (const auto& piece : c.pieces) page.shapes.push_back(StrokedLine(piece[0], piece[1], piece[0], piece[2]));
    const auto merged = layout::CollectRuleSegments(page, layout::RuleSegmentSource::kStrokedOutlines);
    ASSERT_EQ(merged.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < merged.size(); ++i) {
      EXPECT_EQ(merged[i].orientation, layout::kVerticalSegment) << c.name;
      EXPECT_NEAR(merged[i].position, c.expected[i][0], 1e-9) << c.name;
      EXPECT_NEAR(merged[i].start, c.expected[i][1], 1e-9) << c.name;
      EXPECT_NEAR(merged[i].end, c.expected[i][2], 1e-9) << c.name;
    }
  }
}

// A cell of a grid whose left rule was drawn as three pieces at slightly
// different x: the middle piece is the cell's own left side.
TEST(RuleSegmentTest, CellBoxFoundWhenItsSidePieceSortsAfterAnotherRow) {
  layout::Page page = PageOf(600, 800);
  layout::Paragraph p = ParagraphOf({GeoRun(186.7, 182.2, 8.9, 19.2, "1")});
  page.shapes = {StrokedLine(162.2, 104, 162.2, 161),   StrokedLine(162.28, 278, 162.28, 332),
                 StrokedLine(162.34, 161, 162.34, 218), StrokedLine(220.1, 161, 220.1, 218),
                 StrokedLine(104, 160.8, 335, 160.8),   StrokedLine(47, 218, 563, 218)};
  EXPECT_TRUE(IsInsideRuledBox(p, layout::CollectRuleSegments(page, layout::RuleSegmentSource::kStrokedOutlines)));
}

TEST(RuleSegmentTest, ParagraphInsideARuledBox) {
  layout::Page page = PageOf(600, 800);
  layout::Paragraph p = ParagraphOf({GeoRun(100, 100, 100, 10, "boxed")});
  // Four thin rules 10 pt around the paragraph and two spare ones.
  page.shapes = {StrokedLine(90, 90, 210, 90), StrokedLine(90, 120, 210, 120), StrokedLine(90, 90, 90, 120),
                 StrokedLine(210, 90, 210, 120), StrokedLine(300, 300, 400, 300), StrokedLine(300, 400, 400, 400)};
  EXPECT_TRUE(IsInsideRuledBox(p, layout::CollectRuleSegments(page, layout::RuleSegmentSource::kStrokedOutlines)));
  page.shapes.erase(page.shapes.begin() + 2);
  page.shapes.push_back(StrokedLine(300, 500, 400, 500));
  EXPECT_FALSE(IsInsideRuledBox(p, layout::CollectRuleSegments(page, layout::RuleSegmentSource::kStrokedOutlines)));
}

// The same three lines read by both sources: the grid finder keeps every
// piece with its shape, the outline reader merges the two that meet and drops
// the 8 pt piece (under 12 pt).
TEST(RuleSegmentTest, TheTwoSourcesReadTheSameLinesTheirOwnWay) {
  layout::Page page = PageOf(600, 800);
  page.shapes = {StrokedLine(10, 50, 100, 50), StrokedLine(100.5, 50, 200, 50), StrokedLine(300, 60, 308, 60)};
  const auto grid = layout::CollectRuleSegments(page, layout::RuleSegmentSource::kTableGrid);
  ASSERT_EQ(grid.size(), 3u);
  const double expected[3][3] = {{50, 10, 100}, {50, 100.5, 200}, {60, 300, 308}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(grid[i].orientation, layout::kHorizontalSegment);
    EXPECT_EQ(grid[i].shape_index, i);
    EXPECT_DOUBLE_EQ(grid[i].position, expected[i][0]);
    EXPECT_DOUBLE_EQ(grid[i].start, expected[i][1]);
    EXPECT_DOUBLE_EQ(grid[i].end, expected[i][2]);
  }
  const auto outlines = layout::CollectRuleSegments(page, layout::RuleSegmentSource::kStrokedOutlines);
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_DOUBLE_EQ(outlines[0].position, 50);
  EXPECT_DOUBLE_EQ(outlines[0].start, 10);
  EXPECT_DOUBLE_EQ(outlines[0].end, 200);
}

}  // namespace
}  // namespace nxpdf::docx
