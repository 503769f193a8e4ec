#include "docx/planning/natural/story_lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/planning/natural/layout_group.h"
#include "docx/planning/natural/natural_line_dump.h"
#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

WordPlanHandle NewPlan() {
  Document document;
  return CreateWordPlan(document, false);
}

// A 10 pt run over x [left, right) on the line whose top is `top`: its
// baseline is top + 8.2 and a word gap is 2 pt or more (no measured space).
layout::TextRun TenPointRun(std::string text, double left, double right, double top = 100.0) {
  return test::RunOver(left, right, top, 12.0, 10.0, std::move(text));
}

layout::Paragraph ParagraphOf(std::vector<layout::TextRun> runs) {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.top = 100.0;
  paragraph.width = 400.0;
  paragraph.runs = std::move(runs);
  return paragraph;
}

std::string StoryDump(const layout::Paragraph& paragraph) {
  auto plan = NewPlan();
  return DumpNaturalLines(CompileStoryParagraphLines(paragraph, false, false, *plan));
}

TEST(StoryLines, TwoLinesBrokenByThePitch) {
  // Pitch 12; the second line's baseline lies 24 below the first: two
  // breaks. The first line is one segment 72..127 (55 pt): its runs and
  // the space that stands for the 3 pt word gap share its width group.
  auto paragraph = ParagraphOf({TenPointRun("Hello", 72, 97), TenPointRun("world", 100, 127), TenPointRun("Again", 72, 98, 124)});
  paragraph.line_height = 12.0;
  EXPECT_EQ(StoryDump(paragraph),
            "line runs=0..2 baseline=108.2 breaks=2\n"
            "  run kind=0 text=\"Hello\" match=0 target=55 width_run=1\n"
            "  run kind=0 text=\" \" match=2 target=55 width_run=2\n"
            "  run kind=0 text=\"world\" match=0 target=55 width_run=3\n"
            "line runs=2..3 baseline=132.2\n"
            "  run kind=0 text=\"Again\" match=0 target=26 width_run=4\n");
}

TEST(StoryLines, ContentsLineIsTitleTabAndNumber) {
  // The leader dots are dropped for a tab carrying the leader run's
  // properties; the entry's runs get no width target and the number loses
  // its trailing space. The number ends one space (5 pt) before its run's
  // right edge 455: the paragraph's right stop lies at 450 - 72 = 378 pt,
  // with a dot leader.
  auto paragraph = ParagraphOf({TenPointRun("Introduction", 72, 132), TenPointRun("..........", 135, 435), TenPointRun("12 ", 440, 455)});
  EXPECT_EQ(StoryDump(paragraph),
            "line runs=0..3 baseline=108.2\n"
            "  run kind=0 text=\"Introduction\" match=0\n"
            "  run kind=2 text=\"\"\n"
            "  run kind=0 text=\"12\" match=1\n");
  const auto stops = CollectParagraphTabStops(paragraph, 72.0, false);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].position, 378 * 20);
  EXPECT_EQ(stops[0].right_aligned, 1);
  EXPECT_EQ(stops[0].leader, 0);
}

TEST(StoryLines, WideGapsBecomeTabs) {
  // 108 pt between "Name" and "Value" is more than 30 pt (3 x 10): a tab,
  // and each side is a segment of its own.
  EXPECT_EQ(StoryDump(ParagraphOf({TenPointRun("Name", 72, 92), TenPointRun("Value", 200, 225)})),
            "line runs=0..2 baseline=108.2\n"
            "  run kind=0 text=\"Name\" match=0 target=20 width_run=1\n"
            "  run kind=1 text=\"\"\n"
            "  run kind=0 text=\"Value\" match=0 target=25 width_run=2\n");
}

TEST(StoryLines, LineStartsAndEnds) {
  struct Case {
    const char* name;
    std::vector<layout::TextRun> runs;
    std::string dump;
  };
  std::vector<Case> cases;
  cases.push_back({"first run 0.6 in starts with a tab",
                   {TenPointRun("Text", 72.6, 92.6)},
                   "line runs=0..1 baseline=108.2\n"
                   "  run kind=1 text=\"\"\n"
                   "  run kind=0 text=\"Text\" match=0 target=20 width_run=1\n"});
  cases.push_back({"first run 0.5 in does not",
                   {TenPointRun("Text", 72.5, 92.5)},
                   "line runs=0..1 baseline=108.2\n"
                   "  run kind=0 text=\"Text\" match=0 target=20 width_run=1\n"});
  // Trailing blank runs are left out, and so is their width.
  cases.push_back({"trailing blank runs",
                   {TenPointRun("Hi", 72, 82), TenPointRun(" ", 82, 85), TenPointRun("\xC2\xA0", 85, 88)},
                   "line runs=0..3 baseline=108.2\n"
                   "  run kind=0 text=\"Hi\" match=0 target=10 width_run=1\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StoryDump(ParagraphOf(c.runs)), c.dump);
  }
}

TEST(StoryLines, StrokedRunKeepsItsLetterSpacing) {
  // "abcd" spans 24 pt with 20 pt of glyphs: 1 pt of spacing per letter
  // when stroked (and no target); filled, it takes the segment's width.
  layout::TextRun run = TenPointRun("abcd", 72, 96);
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->glyph_width_sum = 20.0;
  geometry->origin = {72.0, 108.2};
  geometry->baseline_point = {72.0, 108.2};
  run.source_geometry = geometry;
  EXPECT_EQ(StoryDump(ParagraphOf({run})),
            "line runs=0..1 baseline=108.2\n"
            "  run kind=0 text=\"abcd\" match=0 target=24 width_run=1\n");
  run.has_stroke = true;
  run.has_fill = false;
  EXPECT_EQ(StoryDump(ParagraphOf({run})),
            "line runs=0..1 baseline=108.2\n"
            "  run kind=0 text=\"abcd\" match=0 spacing=1\n");
}

// A gap between two runs is carried by a space record of its own, so that
// the width fit has a space to widen instead of the characters before it:
// a line number "17" 8 pt before its text (four fifths of a 10 pt em,
// above the 2 pt word gap) would otherwise be spread to "1   7". Runs that
// touch get no space record, and a gap at the line's start has no run
// before it to spread.
TEST(StoryLines, AGapBeforeARunIsASpaceOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<layout::TextRun> runs;
    std::vector<std::string> texts;  // the line's records, in order
  };
  const Case cases[] = {
      {"gap before a run that starts with its blank",
       {TenPointRun("17", 72, 82), TenPointRun(" Angeles", 90, 130)},
       {"17", " ", " Angeles"}},
      {"gap before a run without a blank",
       {TenPointRun("16", 72, 82), TenPointRun("Steven", 90, 120)},
       {"16", " ", "Steven"}},
      {"runs that touch", {TenPointRun("Hello", 72, 97), TenPointRun(" world", 97, 127)}, {"Hello", " world"}},
      {"a gap of a tenth of an em", {TenPointRun("Hello", 72, 97), TenPointRun(" world", 98, 128)}, {"Hello", " world"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = NewPlan();
    const std::vector<NaturalLine> lines = CompileStoryParagraphLines(ParagraphOf(c.runs), false, false, *plan);
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> texts;
    for (const NaturalTextRun& record : lines[0].runs) texts.push_back(record.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(StoryLines, AFaultedPlanCompilesButCannotBeSealed) {
  auto plan = NewPlan();
  plan->faults = 1;
  const std::vector<NaturalLine> lines =
      CompileStoryParagraphLines(ParagraphOf({TenPointRun("Hi", 72, 82)}), false, false, *plan);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(plan->solved_groups, 0u) << "a plan with a fault was solved";
  EXPECT_EQ(SealWordPlan(*plan).message(), "A text-width group is invalid");
  EXPECT_EQ(plan->sealed, 0);
}

TEST(StoryLines, SplitAtWideGapsOfASingleLine) {
  // "Left" ends at 100; "Right" starts 40 pt on, more than max(30, 24).
  const auto paragraph = ParagraphOf({TenPointRun("Left", 72, 100), TenPointRun("Right", 140, 170)});
  auto split = SplitStoryParagraph(paragraph, false, true);
  EXPECT_EQ(split.overlapping, 0);
  EXPECT_EQ(split.split_at_gaps, 1);
  ASSERT_EQ(split.pieces.size(), 2u);
  EXPECT_EQ(split.pieces[0].left, 72.0);
  EXPECT_EQ(split.pieces[0].width, 28.0);
  ASSERT_EQ(split.pieces[1].runs.size(), 1u);
  EXPECT_EQ(split.pieces[1].runs[0].text, "Right");
  EXPECT_EQ(split.pieces[1].left, 140.0);
  EXPECT_EQ(split.pieces[1].width, 30.0);

  // Not asked, or a list paragraph: compiled whole.
  EXPECT_TRUE(SplitStoryParagraph(paragraph, false, false).pieces.empty());
  split = SplitStoryParagraph(paragraph, true, true);
  EXPECT_TRUE(split.pieces.empty());
  EXPECT_EQ(split.split_at_gaps, 0);
  // A gap of 20 pt is no wide gap.
  EXPECT_TRUE(SplitStoryParagraph(ParagraphOf({TenPointRun("Left", 72, 100), TenPointRun("Right", 120, 150)}), false, true)
                  .pieces.empty());
}

TEST(StoryLines, LayoutGroupTabsOnlyToAStopItHas) {
  // The second line starts 0.6 pt right of the edge. A left-aligned group
  // reaches it with a tab and gets the indent stop (12 twips) for it; a
  // centred one gets no indent stops, so its line starts at the edge
  // instead of tabbing on to Word's next default stop.
  struct Case {
    const char* name;
    std::int32_t alignment;
    NaturalRunKind second_line_first_kind;
    std::vector<std::int64_t> stops;
  };
  const Case cases[] = {{"left", 0, NaturalRunKind::kPlainTab, {12}}, {"centred", 1, NaturalRunKind::kText, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto paragraph = ParagraphOf({TenPointRun("First", 72, 97), TenPointRun("Second", 72.6, 102.6, 112)});
    paragraph.line_height = 12.0;
    for (layout::TextRun& run : paragraph.runs) run.alignment = c.alignment;
    auto plan = NewPlan();
    const NaturalLayoutGroup group = BuildNaturalLayoutGroup(paragraph, 0, false, *plan);
    ASSERT_EQ(group.lines.size(), 2u);
    ASSERT_FALSE(group.lines[1].runs.empty());
    EXPECT_EQ(group.lines[1].runs.front().kind, c.second_line_first_kind);
    EXPECT_EQ(group.lines[1].runs.back().text, "Second");
    std::vector<std::int64_t> stops;
    for (const WordTabStop& stop : group.tab_stops) stops.push_back(stop.position);
    EXPECT_EQ(stops, c.stops);
  }
}

TEST(CellLines, HeightsFromTheLineTops) {
  // Line tops 100 and 114, each 12 high: the first line is 14 high, the
  // last its own 12. The first line is one cluster of 55 pt whose word gap
  // is a space in its group.
  const std::vector<layout::TextRun> runs{TenPointRun("Hello", 72, 97), TenPointRun("world", 100, 127), TenPointRun("Again", 72, 98, 114)};
  auto plan = NewPlan();
  EXPECT_EQ(DumpNaturalLines(CompileCellParagraphLines(runs, false, 4000, *plan, std::nullopt)),
            "line runs=0..2 baseline=108.2 height=14\n"
            "  run kind=0 text=\"Hello\" match=0 target=55 width_run=1\n"
            "  run kind=0 text=\" \" match=2 target=55 width_run=2\n"
            "  run kind=0 text=\"world\" match=0 target=55 width_run=3\n"
            "line runs=2..3 baseline=122.2 height=12\n"
            "  run kind=0 text=\"Again\" match=0 target=26 width_run=4\n");
  EXPECT_EQ(plan->groups.size(), 2u);

  // Plain copies: no groups, the word gap becomes a leading space.
  auto plain_plan = NewPlan();
  EXPECT_EQ(DumpNaturalLines(CompileCellParagraphLines(runs, true, 4000, *plain_plan, std::nullopt)),
            "line runs=0..2 baseline=108.2 height=14\n"
            "  run kind=0 text=\"Hello\" match=0\n"
            "  run kind=0 text=\" world\" match=3\n"
            "line runs=2..3 baseline=122.2 height=12\n"
            "  run kind=0 text=\"Again\" match=0\n");
  EXPECT_TRUE(plain_plan->groups.empty());

  // A line of blank runs gets nothing but its range.
  auto blank_plan = NewPlan();
  const std::vector<layout::TextRun> blank{TenPointRun(" ", 72, 75)};
  EXPECT_EQ(DumpNaturalLines(CompileCellParagraphLines(blank, false, 4000, *blank_plan, std::nullopt)),
            "line runs=0..1 baseline=0\n");
}

}  // namespace
}  // namespace nxpdf::docx
