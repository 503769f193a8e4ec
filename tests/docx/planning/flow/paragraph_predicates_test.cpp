/*
 * Checks the small questions asked about paragraphs and pages: which runs share a line, which run
 * comes first or last, whether text ends a sentence, whether a paragraph is closed or plainly laid
 * out, and whether a page's paragraphs are in order. The cases sit on both sides of each limit, so
 * a changed tolerance shows up as a failing pair. Most paragraphs come from ParagraphOf, which
 * boxes them around their runs; some tests then overwrite one member to isolate a single rule.
 * OnBaseline places runs by baseline where lines matter.
 */
#include "docx/planning/flow/paragraph_predicates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline_fixture.h"

namespace nxpdf::docx {
namespace {

using test::ParagraphOf;
using test::TextAt;

// The top is worked back from the baseline so both describe the same line: 10 pt type on baseline
// 100 gets top 91.8. The width is 20 whatever the text.
layout::TextRun OnBaseline(std::string text, double left, double baseline, double size = 10.0) {
  layout::TextRun run = TextAt(std::move(text), left, baseline - 0.82 * size, 20.0, size);
  run.explicit_baseline = baseline;
  return run;
}

TEST(ParagraphPredicates, BaselineLinesJoinTextWithOneSpace) {
  struct Case {
    std::vector<std::string> texts;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"Hello", "world"}, "Hello world"},
      {{"Hello ", "world"}, "Hello world"},
      {{"Hello", "", "world"}, "Hello world"},
      {{"Hello", " world"}, "Hello world"},
  };
  for (const auto& c : cases) {
    std::vector<layout::TextRun> runs;
    // Runs start 30 pt apart and are 20 wide, so 10 pt stay clear between neighbours. Each case
    // expects one space per join, whether a run brings it or not, and the empty run adds none.
    double left = 10.0;
    for (const auto& text : c.texts) {
      runs.push_back(OnBaseline(text, left, 100.0));
      left += 30.0;
    }
    const auto lines = BuildBaselineLines(ParagraphOf(runs));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.line);
  }
}

TEST(ParagraphPredicates, BaselineLinesSplitBeyondAFifthOfTheSize) {
  struct Case {
    double size, gap;
    std::size_t lines;
  };
  // max(0.2 x 10, 0.75) = 2.0 pt; for 2 pt text max(0.4, 0.75) = 0.75 pt.
  for (const Case c : {Case{10, 2.0, 1}, Case{10, 2.1, 2}, Case{2, 0.75, 1}, Case{2, 0.8, 2}}) {
    // The limit itself still joins: at 10 pt a gap of 2.0 gives one line and 2.1 gives two. For 2
    // pt type the floor of 0.75 takes over from 0.4.
    const auto lines = BuildBaselineLines(
        ParagraphOf({OnBaseline("a", 10, 100.0, c.size), OnBaseline("b", 40, 100.0 + c.gap, c.size)}));
    EXPECT_EQ(lines.size(), c.lines) << c.size << ' ' << c.gap;
  }
}

TEST(ParagraphPredicates, ExplicitBaselineWinsOverTheTop) {
  layout::TextRun high = TextAt("up", 40, 50.0, 20.0);  // top alone would put it on its own line
  high.explicit_baseline = 108.2;
  const auto lines = BuildBaselineLines(ParagraphOf({TextAt("base", 10, 100.0, 20.0), high}));
  ASSERT_EQ(lines.size(), 1u);  // 100 + 0.82 x 10 = 108.2
  EXPECT_EQ(lines[0].text, "base up");
  EXPECT_EQ(lines[0].left, 10.0);
  // The line reaches to the right edge of its last run, 40 + 20.
  EXPECT_EQ(lines[0].right, 60.0);
}

TEST(ParagraphPredicates, FirstAndLastRunByBaseline) {
  // The runs are out of reading order on purpose. Lower baseline values come first and, on one
  // baseline, the smaller left: a, b on 100, then c, d on 112. Taking the first run as stored
  // would give "b".
  const auto p = ParagraphOf({OnBaseline("b", 50, 100), OnBaseline("c", 10, 112), OnBaseline("a", 10, 100),
                              OnBaseline("d", 60, 112)});
  EXPECT_EQ(FirstRunByBaseline(p).text, "a");
  EXPECT_EQ(LastRunByBaseline(p).text, "d");
}

TEST(ParagraphPredicates, SentenceEnds) {
  struct Case {
    const char* text;
    bool ends;
  };
  // Trailing spaces and line breaks are ignored, and blank or empty text counts as ended. A
  // closing parenthesis and a semicolon end a sentence; a comma and a closing quotation mark do
  // not.
  for (const Case c : {Case{"It ended.  ", true}, Case{"(as shown)", true}, Case{"   ", true}, Case{"", true},
                       Case{"\xE5\xAE\x8C\xE3\x80\x82", true}, Case{"and so,", false}, Case{"Why?\r\n", true},
                       Case{"a list;", true}, Case{"\"quoted\"", false}, Case{"word", false}}) {
    EXPECT_EQ(EndsSentence(c.text), c.ends) << c.text;
  }
}

TEST(ParagraphPredicates, ClosedParagraphs) {
  struct Case {
    const char* name;
    std::string role;
    std::int32_t list_kind;
    std::string last_text;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"body ending in a conjunction", "P", 0, "this and", false},
      {"body ending a sentence", "P", 0, "the end.", true},
      {"heading, whatever it ends with", "H2", 0, "Results and", true},
      {"caption", "Caption", 0, "Figure 1", true},
      {"list item with a kind", "LI", 1, "first and", true},
      {"LI without a kind is judged by text", "LI", 0, "first and", false},
  };
  for (const auto& c : cases) {
    // The opening line never ends a sentence, so the text cases depend on the last line alone.
    // Headings, captions and list items with a kind are closed before the text matters.
    auto p = ParagraphOf({OnBaseline("opening line", 10, 100), OnBaseline(c.last_text, 10, 112)}, c.role);
    p.list_kind = static_cast<layout::ListKind>(c.list_kind);
    EXPECT_EQ(IsClosedParagraph(p), c.closed) << c.name;
  }
}

TEST(ParagraphPredicates, PlainParagraphGeometry) {
  layout::Page page;  // 612 x 792
  const auto plain = ParagraphOf({TextAt("text.", 72, 72, 100)});
  EXPECT_TRUE(IsPlainParagraphGeometry(plain, page));

  // A paragraph with label runs is plain only if its list kind says the labels are literal text;
  // with the letter kind the same runs are refused.
  auto labelled = plain;
  labelled.label_runs.push_back(TextAt("1.", 60, 72, 8));
  labelled.list_kind = layout::ListKind::kUpperLetter;
  EXPECT_FALSE(IsPlainParagraphGeometry(labelled, page));
  labelled.list_kind = layout::ListKind::kLiteralLabels;
  EXPECT_TRUE(IsPlainParagraphGeometry(labelled, page));

  // The limit lies between 0.4 and 0.6 and applies to turns in either direction.
  for (const auto& [rotation, ok] : std::vector<std::pair<double, bool>>{{0.4, true}, {0.6, false}, {-0.6, false}}) {
    auto turned = plain;
    turned.runs[0].rotation = rotation;
    EXPECT_EQ(IsPlainParagraphGeometry(turned, page), ok) << rotation;
  }
  auto overhanging = plain;
  // From left 72 there are 540 pt to the page edge, so this box ends 0.6 pt past it.
  overhanging.width = 612.0 - 72.0 + 0.6;
  EXPECT_FALSE(IsPlainParagraphGeometry(overhanging, page));
  auto no_text = plain;
  // The run stays in place with empty text: having a run is not enough.
  no_text.runs[0].text.clear();
  EXPECT_FALSE(IsPlainParagraphGeometry(no_text, page));
}

TEST(ParagraphPredicates, PageSizesWithinFiveHundredths) {
  layout::Page a, b, c;
  b.width = 612.05;
  c.width = 612.06;
  EXPECT_TRUE(HasSamePageSize(a, b));
  EXPECT_FALSE(HasSamePageSize(a, c));
}

TEST(ParagraphPredicates, ListedParagraphsMayOverlapByHalfAPoint) {
  for (const auto& [second_top, ordered] : std::vector<std::pair<double, bool>>{{119.6, true}, {119.4, false}}) {
    layout::Page page;
    auto first = ParagraphOf({TextAt("one.", 72, 100, 100)});
    // Overrides the 12 pt that ParagraphOf works out. A second top of 119.6 then overlaps by 0.4
    // pt and 119.4 by 0.6 pt.
    first.height = 20.0;  // bottom 120
    auto second = ParagraphOf({TextAt("two.", 72, second_top, 100)});
    page.paragraphs = {first, second};
    const std::vector<std::uint64_t> order = {0, 1};
    EXPECT_EQ(ArePageParagraphsOrdered(page, order, false), ordered) << second_top;
  }
}

TEST(ParagraphPredicates, TaggedOrderMustRise) {
  layout::Page page;
  page.paragraphs = {ParagraphOf({TextAt("one.", 72, 100, 100)}), ParagraphOf({TextAt("two.", 72, 200, 100)})};
  // The paragraphs stand well apart, so with equal numbers the last argument alone decides: false
  // ignores the structure order, true wants it to rise strictly, which 5, 5 does not and 5, 6
  // does.
  page.paragraphs[0].structure_order = 5;
  page.paragraphs[1].structure_order = 5;
  const std::vector<std::uint64_t> order = {0, 1};
  EXPECT_TRUE(ArePageParagraphsOrdered(page, order, false));
  EXPECT_FALSE(ArePageParagraphsOrdered(page, order, true));
  page.paragraphs[1].structure_order = 6;
  EXPECT_TRUE(ArePageParagraphsOrdered(page, order, true));
}

TEST(ParagraphPredicates, ObjectAboveAParagraph) {
  layout::Page page;
  const auto p = ParagraphOf({TextAt("text.", 72, 200, 100)});
  // The paragraph does not count as an object above itself.
  EXPECT_FALSE(HasObjectAbove(page, p));
  auto& picture = page.images.emplace_back();
  picture.top = 100.0;
  picture.height = 100.6;  // ends 0.1 below top + 0.5
  EXPECT_FALSE(HasObjectAbove(page, p));
  // The picture now ends at 200.5, exactly half a point below the paragraph's top of 200, and that
  // still counts as above.
  picture.height = 100.5;
  EXPECT_TRUE(HasObjectAbove(page, p));
}

}  // namespace
}  // namespace nxpdf::docx
