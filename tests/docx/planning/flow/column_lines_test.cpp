/*
 * Checks how the runs of a paragraph are put into lines and what is then read from them: text,
 * first and last run, matching style and heading level. Runs are given by position and often
 * stored out of order, because reading order has to come from their coordinates. Line grouping
 * comes first, since heading detection depends on the number of lines and their text.
 */
#include "docx/planning/flow/column_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

// Only the runs are filled in; the paragraph's own box keeps its defaults, so expected lines and
// edges have to come from the run positions.
layout::Paragraph ParagraphOf(std::vector<layout::TextRun> runs) {
  layout::Paragraph p;
  p.runs = std::move(runs);
  return p;
}

TEST(BuildParagraphLines, JoinsRunTextsWithOneSpace) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"two words", {"Hello", "world"}, "Hello world"},
      {"trailing space", {"Hello ", "world"}, "Hello world"},
      {"empty run", {"Hello", "", "world"}, "Hello world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<layout::TextRun> runs;
    double left = 10.0;
    for (const std::string& text : c.texts) {
      // Runs are 30 pt wide with 10 pt between them. After the loop, left is 10 pt past the last
      // right edge: two runs end at 80 and leave left at 90, hence the left - 10 expected below.
      runs.push_back(test::RunOver(left, left + 30.0, 100.0, 12.0, 10.0, text));
      left += 40.0;
    }
    // Listed right to left: the line is read left to right all the same.
    std::reverse(runs.begin(), runs.end());
    const std::vector<ParagraphLine> lines = BuildParagraphLines(ParagraphOf(runs));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_EQ(lines[0].left, 10.0);
    EXPECT_EQ(lines[0].right, left - 10.0);
  }
}

TEST(BuildParagraphLines, LineThresholdFollowsTheFontSize) {
  struct Case {
    double size;
    double offset;
    std::size_t lines;
  };
  // max(0.2 x 10, 0.75) = 2 pt; max(0.2 x 2, 0.75) = 0.75 pt.
  const std::vector<Case> cases = {{10.0, 1.9, 1}, {10.0, 2.1, 2}, {2.0, 0.7, 1}, {2.0, 0.8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The second run lies wholly to the right of the first, so the vertical offset alone decides
    // between one line and two. At 2 pt text the 0.4 pt from the font size gives way to the 0.75
    // pt floor.
    const layout::Paragraph p = ParagraphOf({test::RunOver(10, 40, 100.0, 12, c.size, "a"),
                                             test::RunOver(50, 80, 100.0 + c.offset, 12, c.size, "b")});
    EXPECT_EQ(BuildParagraphLines(p).size(), c.lines);
  }
}

TEST(ReadingOrderRuns, FirstAndLastByPosition) {
  // The runs are stored in reverse reading order. Tops of 100.3 and 100.0 differ by less than the
  // 2 pt limit and share a line, so the left edge orders them. The lower run is last although it
  // starts at 50, left of "first right" at 90.
  const layout::Paragraph p = ParagraphOf({test::RunOver(50, 80, 112, 12, 10, "second line"),
                                           test::RunOver(90, 120, 100.3, 12, 10, "first right"),
                                           test::RunOver(10, 40, 100.0, 12, 10, "first left")});
  EXPECT_EQ(FirstRunInReadingOrder(p).text, "first left");
  EXPECT_EQ(LastRunInReadingOrder(p).text, "second line");
}

TEST(MatchRunTextStyle, SizesWithinEightPercent) {
  layout::TextRun a = test::RunOver(0, 10, 0, 12, 10.0);
  layout::TextRun b = a;
  // The allowance is 8 percent of the larger size: 0.08 x 10.8 = 0.864 covers the difference of
  // 0.8.
  b.font_size = 10.8;
  EXPECT_TRUE(MatchRunTextStyle(a, b));
  b.font_size = 10.9;  // 0.08 x 10.9 = 0.872 < 0.9
  EXPECT_FALSE(MatchRunTextStyle(a, b));
}

TEST(InferHeadingLevel, LevelsOverTenPointBodyText) {
  struct Case {
    const char* name;
    double size;
    bool bold;
    std::vector<std::string> lines;
    int level;
  };
  // Rows with level 0 pair with accepted ones: 14 pt needs bold, a closing full stop undoes the 18
  // pt heading, and a fourth line is one too many. Larger text needs less support, since 18 pt
  // counts without bold.
  const std::vector<Case> cases = {
      {"18 pt", 18.0, false, {"Results"}, 1},
      {"bold 14 pt", 14.0, true, {"Results"}, 2},
      {"regular 14 pt", 14.0, false, {"Results"}, 0},
      {"bold 12 pt", 12.0, true, {"Results"}, 3},
      {"bold 11 pt", 11.0, true, {"Results"}, 0},
      {"ends with a full stop", 18.0, false, {"Results."}, 0},
      {"four lines", 18.0, false, {"a", "b", "c", "d"}, 0},
      {"three lines", 18.0, false, {"a", "b", "c"}, 1},
      {"a line of 257 bytes", 18.0, false, {std::string(257, 'x')}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<layout::TextRun> runs;
    double top = 100.0;
    for (const std::string& text : c.lines) {
      layout::TextRun run = test::RunOver(10, 200, top, c.size * 1.2, c.size, text);
      run.bold = c.bold;
      runs.push_back(run);
      // Steps of 1.2 times the size keep the texts on separate lines: at 18 pt the step is 21.6 pt
      // against a line limit of 3.6 pt.
      top += c.size * 1.2;
    }
    EXPECT_EQ(InferHeadingLevel(ParagraphOf(runs), 10.0), c.level);
  }
}

TEST(HeadingRoleName, OnlyLevelsOneToThree) {
  EXPECT_EQ(HeadingRoleName(1), "H1");
  EXPECT_EQ(HeadingRoleName(3), "H3");
  EXPECT_EQ(HeadingRoleName(4), "");
  EXPECT_EQ(HeadingRoleName(0), "");
  EXPECT_TRUE(IsHeadingRole("H2"));
  // Starting with H is not enough: the level must be one that HeadingRoleName can produce, so 4
  // fails and so does a missing digit.
  EXPECT_FALSE(IsHeadingRole("H4"));
  EXPECT_FALSE(IsHeadingRole("H"));
}

}  // namespace
}  // namespace nxpdf::docx
