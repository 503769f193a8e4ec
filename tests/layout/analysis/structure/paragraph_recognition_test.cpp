// Paragraphs from line geometry on small pages: justified and indented
// text, hanging numbers, contents lines, reference entries with a page
// range tail, bilingual captions, the tie between two lower lines, and the
// link budget. Boxes and groupings are worked out by hand per case.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "layout/analysis/structure/paragraphs.h"
#include "paragraph_fixtures.h"

namespace nxpdf::layout {
namespace {

using testing::Exact;
using testing::ParagraphTexts;
using testing::RunTexts;
using testing::Word;
using Texts = std::vector<std::vector<std::string>>;

// One line of two runs spanning left..right at size 10 with a 5 pt gap in
// the middle; paint orders follow the order of the calls.
struct PageBuilder {
  Page page;
  std::uint64_t paint = 1;

  PageBuilder& Line(std::string first, std::string second, double top, double left, double right) {
    const double middle = (left + right) / 2.0;
    page.text_runs.push_back(Word(std::move(first), left, top, middle - 2.5 - left, paint++));
    page.text_runs.push_back(Word(std::move(second), middle + 2.5, top, right - middle - 2.5, paint++));
    return *this;
  }
  PageBuilder& Run(TextRun run) {
    run.paint_order = paint++;
    page.text_runs.push_back(std::move(run));
    return *this;
  }
};

TEST(ParagraphRecognitionTest, SingleLineIsLeftAlone) {
  PageBuilder b;
  b.Line("only", "line", 100.0, 50.0, 300.0).Run(Word("more", 305.0, 100.0, 20.0, 0));
  const Page page = RecognizeParagraphs(b.page);
  EXPECT_TRUE(page.paragraphs.empty());
  EXPECT_EQ(RunTexts(page.text_runs), (std::vector<std::string>{"only", "line", "more"}));
}

// Two runs, one line each, are the fewest that make a paragraph.
TEST(ParagraphRecognitionTest, TwoOneRunLinesMakeAParagraph) {
  PageBuilder b;
  b.Run(Word("first", 50.0, 100.0, 250.0, 0)).Run(Word("end.", 50.0, 114.0, 100.0, 0));
  const Page page = RecognizeParagraphs(b.page);
  EXPECT_EQ(ParagraphTexts(page), (Texts{{"first", "end."}}));
  EXPECT_TRUE(page.text_runs.empty());
}

TEST(ParagraphRecognitionTest, JustifiedLinesBecomeOneParagraph) {
  PageBuilder b;
  b.Line("a1", "a2", 100.0, 50.0, 300.0)
      .Line("b1", "b2", 114.0, 50.0, 300.0)
      .Line("c1", "c2", 128.0, 50.0, 300.0)
      .Line("d1", "end.", 142.0, 50.0, 150.0);
  const Page page = RecognizeParagraphs(b.page);
  ASSERT_EQ(page.paragraphs.size(), 1u);
  const Paragraph& p = page.paragraphs[0];
  EXPECT_EQ(RunTexts(p.runs), (std::vector<std::string>{"a1", "a2", "b1", "b2", "c1", "c2", "d1", "end."}));
  EXPECT_EQ(p.role, "P");
  EXPECT_DOUBLE_EQ(p.left, 50.0);
  EXPECT_DOUBLE_EQ(p.top, 100.0);
  EXPECT_DOUBLE_EQ(p.width, 250.0);
  EXPECT_DOUBLE_EQ(p.height, 54.0);  // the last line ends at 142 + 12
  EXPECT_EQ(p.paint_order, 1u);
  EXPECT_EQ(p.page_range_tail, 0);
  EXPECT_TRUE(page.text_runs.empty());
}

TEST(ParagraphRecognitionTest, ShapeOfTheGroupDecidesOneParagraphOrOnePerLine) {
  struct Case {
    const char* name;
    // Tops 100, 114 and 128; each line's left and right edge.
    double left[3];
    double right[3];
    bool middle_has_two_runs;
    Texts paragraphs;
    std::vector<std::string> loose;
  };
  const Case cases[] = {
      // The middle line stops 40 short of the right edge (more than 20): one
      // paragraph per line, and its single run stays loose.
      {"short second line", {50, 50, 50}, {300, 260, 300}, false, {{"a1", "a2"}, {"c1", "c2"}}, {"b"}},
      {"first line indented", {65, 50, 50}, {300, 300, 300}, true, {{"a1", "a2", "b1", "b2", "c1", "c2"}}, {}},
      // Lefts 60, 54, 51: every pair links (indents of at most 20), and the
      // third line is within 3.5 of the second.
      {"third line within 3.5", {60, 54, 51}, {300, 300, 300}, true, {{"a1", "a2", "b1", "b2", "c1", "c2"}}, {}},
      // Lefts 60, 54, 50: the pairs link, but the third line is 4 off.
      {"third line 4 off", {60, 54, 50}, {300, 300, 300}, true, {{"a1", "a2"}, {"b1", "b2"}, {"c1", "c2"}}, {}},
  };
  for (const Case& c : cases) {
    PageBuilder b;
    b.Line("a1", "a2", 100.0, c.left[0], c.right[0]);
    if (c.middle_has_two_runs) {
      b.Line("b1", "b2", 114.0, c.left[1], c.right[1]);
    } else {
      b.Run(Word("b", c.left[1], 114.0, c.right[1] - c.left[1], 0));
    }
    b.Line("c1", "c2", 128.0, c.left[2], c.right[2]);
    const Page page = RecognizeParagraphs(b.page);
    EXPECT_EQ(ParagraphTexts(page), c.paragraphs) << c.name;
    EXPECT_EQ(RunTexts(page.text_runs), c.loose) << c.name;
  }
}

// Text set ragged right: a line may stop short of the longest one by more
// than 2 em when the next line's first word, with a space, would not have
// fitted after it. Lines of one run each, 14 apart from top 100, size 10;
// a first word's width is its share of its run by characters.
TEST(ParagraphRecognitionTest, RaggedRightLinesStopWhereTheNextWordWouldNotFit) {
  struct Line {
    const char* text;
    double right;  // every line starts at 50
  };
  struct Case {
    const char* name;
    std::vector<Line> lines;
    Texts paragraphs;
  };
  const Case cases[] = {
      // The second line stops 35 short; "dog" is 110 × 3/12 = 27.5 wide, and
      // with a space of an em, 37.5 would not have fitted.
      {"next word too wide",
       {{"The quick brown fox", 290.0}, {"jumps over the lazy", 255.0}, {"dog and cat.", 160.0}},
       {{"The quick brown fox", "jumps over the lazy", "dog and cat."}}},
      // "a" is 150 / 16 = 9.4 wide: 19.4 fitted in the 35 left over.
      {"next word would have fitted",
       {{"The quick brown fox", 290.0}, {"jumps over the lazy", 255.0}, {"a cat and a dog.", 200.0}},
       {}},
      // Lines of a listing, the longest 140 wide (14 em): the first stops 30
      // short and "mov" is 140 × 3/16 = 26.25 wide, the third 25 short and
      // "jmp" 90 × 3/10 = 27, so each next word would not have fitted; but
      // short lines are no prose that wraps.
      {"short lines of a listing",
       {{"side_exit_one:", 160.0}, {"mov ecx, ebp(-4)", 190.0}, {"mov esp, ebp", 165.0}, {"jmp epilog", 140.0}},
       {}},
      // Ragged text of seven lines, two of which happen to end together at
      // 290: still ragged, so the second line, 35 short, may stop there
      // ("dogs" is 230 × 4/17 = 54.1 wide and would not have fitted).
      {"ragged text with two lines ending together",
       {{"The quick brown fox", 290.0},
        {"jumps over the lazy", 255.0},
        {"dogs and cats and", 280.0},
        {"birds all sat on", 290.0},
        {"the old fence near", 275.0},
        {"the river bank and", 278.0},
        {"sang.", 110.0}},
       {{"The quick brown fox", "jumps over the lazy", "dogs and cats and", "birds all sat on", "the old fence near",
         "the river bank and", "sang."}}},
      // Two lines end together at 290: the text is justified, and a line 35
      // short of that edge ends a paragraph whatever word comes next.
      {"justified text",
       {{"The quick brown fox", 290.0},
        {"jumps over the lazy", 255.0},
        {"dog and the cat and", 290.0},
        {"the end.", 120.0}},
       {}},
  };
  for (const Case& c : cases) {
    PageBuilder b;
    double top = 100.0;
    for (const Line& line : c.lines) {
      b.Run(Word(line.text, 50.0, top, line.right - 50.0, 0));
      top += 14.0;
    }
    const Page page = RecognizeParagraphs(b.page);
    EXPECT_EQ(ParagraphTexts(page), c.paragraphs) << c.name;
  }
}

TEST(ParagraphRecognitionTest, HangingNumberEntriesBecomeOneParagraphEach) {
  // "1." at 50, its body from 68 (18 pt on: a label); the next line starts
  // at the body edge and ends the entry with a full stop.
  PageBuilder b;
  b.Run(Exact(Word("1.", 50.0, 100.0, 8.0, 0)))
      .Run(Exact(Word("First entry that wraps", 68.0, 100.0, 230.0, 0)))
      .Run(Word("onto its second line.", 68.0, 114.0, 150.0, 0))
      .Run(Exact(Word("2.", 50.0, 128.0, 8.0, 0)))
      .Run(Exact(Word("Second entry, also wrapping", 68.0, 128.0, 230.0, 0)))
      .Run(Word("to the end.", 68.0, 142.0, 100.0, 0));
  const Page page = RecognizeParagraphs(b.page);
  EXPECT_EQ(ParagraphTexts(page), (Texts{{"1.", "First entry that wraps", "onto its second line."},
                                         {"2.", "Second entry, also wrapping", "to the end."}}));
  ASSERT_EQ(page.paragraphs.size(), 2u);
  EXPECT_DOUBLE_EQ(page.paragraphs[0].left, 50.0);
  EXPECT_DOUBLE_EQ(page.paragraphs[0].width, 248.0);
  EXPECT_DOUBLE_EQ(page.paragraphs[1].top, 128.0);
}

TEST(ParagraphRecognitionTest, ContentsEntriesStayOneParagraphPerLine) {
  PageBuilder b;
  b.Line("Introduction", "........ 3", 100.0, 50.0, 300.0)
      .Line("Methods", "........ 17", 114.0, 50.0, 300.0)
      .Line("Results", "........ 29", 128.0, 50.0, 300.0);
  const Page page = RecognizeParagraphs(b.page);
  EXPECT_EQ(ParagraphTexts(page), (Texts{{"Introduction", "........ 3"},
                                         {"Methods", "........ 17"},
                                         {"Results", "........ 29"}}));
}

TEST(ParagraphRecognitionTest, PageRangeLineContinuesAReferenceEntry) {
  PageBuilder b;
  b.Run(Exact(Word("Smith, J.: A study of things.", 50.0, 100.0, 200.0, 0)))
      .Run(Exact(Word("Publisher, 2019.", 255.0, 100.0, 145.0, 0)))
      .Run(Exact(Word("123\xE2\x80\x93" "145.", 50.0, 112.0, 40.0, 0)));
  const Page page = RecognizeParagraphs(b.page);
  ASSERT_EQ(page.paragraphs.size(), 1u);
  EXPECT_EQ(RunTexts(page.paragraphs[0].runs),
            (std::vector<std::string>{"Smith, J.: A study of things.", "Publisher, 2019.", "123\xE2\x80\x93" "145."}));
  EXPECT_EQ(page.paragraphs[0].page_range_tail, 1);
}

TEST(ParagraphRecognitionTest, CaptionsInTwoScriptsAreNotLinked) {
  // Both captions centred on 175; linked they would make one paragraph.
  for (const auto& [upper, paragraphs] : {std::pair{"图3", 2u}, std::pair{"Figure 2:", 1u}}) {
    PageBuilder b;
    b.Line(upper, "系统结构", 100.0, 50.0, 300.0).Line("Figure 3:", "System structure", 114.0, 50.0, 300.0);
    EXPECT_EQ(RecognizeParagraphs(b.page).paragraphs.size(), paragraphs) << upper;
  }
}

TEST(ParagraphRecognitionTest, EqualDistanceTieGoesToTheEarlierBlock) {
  // Two lower blocks on one baseline, 40 pt apart (two blocks); both
  // continue the upper line at the same distance, the left one is first.
  PageBuilder b;
  b.Line("up1", "up2", 100.0, 50.0, 300.0)
      .Run(Word("left", 50.0, 114.0, 110.0, 0))
      .Run(Word("right", 200.0, 114.0, 100.0, 0));
  const Page page = RecognizeParagraphs(b.page);
  EXPECT_EQ(ParagraphTexts(page), (Texts{{"up1", "up2", "left"}}));
  EXPECT_EQ(RunTexts(page.text_runs), (std::vector<std::string>{"right"}));
}

TEST(ParagraphRecognitionTest, NewParagraphsFollowThoseOnThePageAndLooseRunsKeepTheirOrder) {
  PageBuilder b;
  b.page.paragraphs.emplace_back();
  b.page.paragraphs.back().role = "H1";
  b.Run(Word("far", 400.0, 300.0, 30.0, 0));  // alone at the bottom right
  b.Line("a1", "a2", 100.0, 50.0, 300.0).Line("b1", "b2", 114.0, 50.0, 300.0);
  b.Run(Word("aside", 500.0, 20.0, 30.0, 0));
  b.Line("x1", "x2", 200.0, 50.0, 300.0).Run(Word("odd.", 50.0, 400.0, 30.0, 0));
  const Page page = RecognizeParagraphs(b.page);
  ASSERT_EQ(page.paragraphs.size(), 3u);
  EXPECT_EQ(page.paragraphs[0].role, "H1");
  EXPECT_EQ(RunTexts(page.paragraphs[1].runs), (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
  EXPECT_EQ(RunTexts(page.paragraphs[2].runs), (std::vector<std::string>{"x1", "x2"}));
  EXPECT_EQ(RunTexts(page.text_runs), (std::vector<std::string>{"far", "aside", "odd."}));
}

TEST(ParagraphRecognitionTest, SpentLinkBudgetLinksNoFurtherLines) {
  // Three lines that make one paragraph. Block 0 looks at blocks 1 and 2
  // (the second is too far down and ends its scan), block 1 at block 2.
  struct Case {
    std::uint64_t budget;
    std::size_t paragraphs;
  };
  const Case cases[] = {{0, 3}, {1, 3}, {2, 2}, {3, 1}, {kParagraphLinkBudget, 1}};
  for (const Case& c : cases) {
    PageBuilder b;
    b.Line("a1", "a2", 100.0, 50.0, 300.0).Line("b1", "b2", 114.0, 50.0, 300.0).Line("c1", "c2", 128.0, 50.0, 300.0);
    EXPECT_EQ(RecognizeParagraphs(b.page, c.budget).paragraphs.size(), c.paragraphs) << c.budget;
  }
}

TEST(ObstaclePaintOrdersTest, CollectsEveryPaintedObstacleAscending) {
  Page page;
  page.shapes.push_back(testing::Rectangle(0, 0, 10, 10, 9));
  page.shapes.push_back(testing::Rectangle(0, 0, 10, 10, 0));
  page.images.emplace_back();
  page.images.back().paint_order = 4;
  page.tables.emplace_back();
  page.tables.back().max_paint_order = 7;
  page.tables.back().min_paint_order = 2;
  page.paragraphs.emplace_back();
  page.paragraphs.back().paint_order = 4;
  EXPECT_EQ(CollectObstaclePaintOrders(page), (std::vector<std::uint64_t>{4, 4, 7, 9}));
}

// Thin bars right under the first line's runs (baseline 108.2 for runs of
// size 10 at top 100, which span 50..172.5 and 177.5..300), painted after
// that line and before the next: which of them are its underline.
TEST(ObstaclePaintOrdersTest, UnderlineBarsOfRunsSeparateNothing) {
  struct Case {
    const char* name;
    Shape bar;
    bool obstacle;
  };
  Shape stroked_line = testing::Rectangle(60.0, 109.5, 100.0, 0.0, 0);
  stroked_line.fills = false;
  stroked_line.strokes = true;
  stroked_line.stroke_width = 0.5;
  Shape thick_stroke = stroked_line;
  thick_stroke.stroke_width = 2.5;
  const Case cases[] = {
      {"a 0.2 pt bar under part of a run", testing::Rectangle(60.0, 109.5, 100.0, 0.2, 0), false},
      {"a bar under both runs of the line", testing::Rectangle(50.0, 109.5, 250.0, 0.5, 0), false},
      {"a stroked line under a run", stroked_line, false},
      {"a bar 20 wider than the line", testing::Rectangle(50.0, 109.5, 270.0, 0.2, 0), true},
      {"a bar thicker than 0.15 of the size", testing::Rectangle(60.0, 109.5, 100.0, 1.8, 0), true},
      {"a line stroked 2.5 wide", thick_stroke, true},
      {"a bar 4 below the baseline", testing::Rectangle(60.0, 112.1, 100.0, 0.2, 0), true},
      {"a bar through the text", testing::Rectangle(60.0, 104.0, 100.0, 0.2, 0), true},
  };
  for (const Case& c : cases) {
    PageBuilder b;
    b.Line("a1", "a2", 100.0, 50.0, 300.0);
    Shape bar = c.bar;
    bar.paint_order = b.paint++;
    b.page.shapes.push_back(bar);
    b.Line("b1", "b2", 114.0, 50.0, 300.0).Line("c1", "c2", 128.0, 50.0, 300.0);
    EXPECT_EQ(CollectObstaclePaintOrders(b.page),
              c.obstacle ? std::vector<std::uint64_t>{3} : std::vector<std::uint64_t>{})
        << c.name;
    // A line's underline keeps its paragraph whole; any other shape painted
    // between the lines puts them in two layers.
    const Texts expected = c.obstacle ? Texts{{"a1", "a2"}, {"b1", "b2", "c1", "c2"}}
                                      : Texts{{"a1", "a2", "b1", "b2", "c1", "c2"}};
    EXPECT_EQ(ParagraphTexts(RecognizeParagraphs(b.page)), expected) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::layout
