/*
 * Checks the steps that turn the runs of one list item into a paragraph: which runs may join,
 * which blanks part label from body, in what order runs read, and what box the item gets. Runs are
 * named by their positions in page.text_runs, so the body and separator lists hold numbers, and
 * taking runs off the page makes older positions stale. The label gap tests share one label box
 * and a page that each test fills through Add. Limits are tested in pairs, one value on the limit
 * and one just past it.
 */
#include "layout/analysis/structure/list_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "layout/analysis/stable_sort.h"
#include "layout/analysis/structure/list_fixture.h"

namespace nxpdf::layout {
namespace {

using list_fixture::TextRunAt;
using list_fixture::Texts;

TEST(IsListEligibleRun, RefusesRunsThatCannotJoinAnItem) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    std::function<void(TextRun&)> change;
    bool eligible;
  };
  // The rotation limit of 0.5 is inclusive and holds for both signs. NaN needs its own rows
  // because every ordered comparison with it is false, so a check written as "refuse if greater"
  // would let it through.
  const std::vector<Case> cases = {
      {"plain run", [](TextRun&) {}, true},
      {"rotation 0.5", [](TextRun& r) { r.rotation = 0.5; }, true},
      {"rotation -0.5", [](TextRun& r) { r.rotation = -0.5; }, true},
      {"rotation 0.51", [](TextRun& r) { r.rotation = 0.51; }, false},
      {"rotation NaN", [nan](TextRun& r) { r.rotation = nan; }, false},
      {"empty text", [](TextRun& r) { r.text.clear(); }, false},
      {"annotation text", [](TextRun& r) { r.is_annotation_text = true; }, false},
      {"exact glyph placement", [](TextRun& r) { r.glyph_exact = true; }, false},
      {"container fill", [](TextRun& r) { r.container_fill.present = true; }, false},
      {"container border", [](TextRun& r) { r.container_border.present = true; }, false},
      {"container wrap", [](TextRun& r) { r.container_wrap = true; }, false},
      {"negative width", [](TextRun& r) { r.width = -5.0; }, false},
      {"zero height", [](TextRun& r) { r.height = 0.0; }, false},
      {"NaN left", [nan](TextRun& r) { r.left = nan; }, false},
      {"infinite top", [](TextRun& r) { r.top = std::numeric_limits<double>::infinity(); }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh run that is eligible as it stands and changes one property, so
    // a refusal can come from that property alone.
    TextRun run = TextRunAt("Item", 72.0, 100.0, 30.0);
    c.change(run);
    EXPECT_EQ(IsListEligibleRun(run), c.eligible) << c.name;
  }
}

TEST(RunBox, NegativeExtentsCountAsZeroAndEmptyBoxUnitesToTheOther) {
  // With the width of -4 taken as it is, the right edge would be 6, left of the left edge. Counted
  // as zero it stays at 10, and the box is never inverted.
  TextRun run = TextRunAt("x", 10.0, 20.0, -4.0);
  run.height = -1.0;
  const Box box = RunBox(run);
  EXPECT_EQ(box.left, 10.0);
  EXPECT_EQ(box.top, 20.0);
  EXPECT_EQ(box.right, 10.0);
  EXPECT_EQ(box.bottom, 20.0);

  const Box a{10.0, 20.0, 30.0, 40.0};
  const Box first = UnionBox(EmptyBox(), a);
  EXPECT_EQ(first.left, 10.0);
  EXPECT_EQ(first.top, 20.0);
  EXPECT_EQ(first.right, 30.0);
  EXPECT_EQ(first.bottom, 40.0);
  // Each side is chosen by itself: left and right come from the second box (5 and 35), top and
  // bottom from the first (20 and 40).
  const Box both = UnionBox(a, Box{5.0, 25.0, 35.0, 30.0});
  EXPECT_EQ(both.left, 5.0);
  EXPECT_EQ(both.top, 20.0);
  EXPECT_EQ(both.right, 35.0);
  EXPECT_EQ(both.bottom, 40.0);
}

// A label "1." at 72..80 on the line at top 100, its text from 100 on.
class LabelGapTest : public ::testing::Test {
 protected:
  // Its right edge, 80, is where the gap starts in the tests below; the gap ends at the left edge
  // of the first visible body run.
  const Box label_box{72.0, 100.0, 80.0, 112.0};

  // Returns the position of the new run. Runs are only appended within a test, so positions handed
  // out earlier stay valid.
  std::uint64_t Add(TextRun run) {
    page.text_runs.push_back(std::move(run));
    return page.text_runs.size() - 1;
  }
  Page page;
};

TEST_F(LabelGapTest, BlankRunsInTheGapOfTheFirstLineBecomeSeparators) {
  const auto gap_a = Add(TextRunAt(" ", 80.0, 100.0, 10.0));
  const auto text = Add(TextRunAt("First", 100.0, 100.0, 40.0));
  const auto gap_b = Add(TextRunAt("\t", 90.0, 100.0, 10.5));  // reaches exactly 0.5 past the text
  const auto inner = Add(TextRunAt(" ", 140.0, 100.0, 3.0));   // between words: stays
  const auto later = Add(TextRunAt(" ", 80.0, 112.0, 10.0));   // in the label column one line down
  const auto second = Add(TextRunAt("Second", 100.0, 112.0, 40.0));
  std::vector<std::uint64_t> body = {gap_a, text, gap_b, inner, later, second};
  // The 99 stands for an entry from earlier work; it is no position on this six-run page. New
  // separators must be appended behind it, in body order.
  std::vector<std::uint64_t> separators = {99};
  Box body_box;
  ASSERT_TRUE(SeparateLabelGapRuns(page, label_box, body, separators, body_box));
  EXPECT_EQ(body, (std::vector<std::uint64_t>{text, inner, later, second}));
  EXPECT_EQ(separators, (std::vector<std::uint64_t>{99, gap_a, gap_b}));
  EXPECT_EQ(body_box.left, 80.0);  // the blank run of the second line stayed
  EXPECT_EQ(body_box.top, 100.0);
  // The box covers what is left in the body: the right edge is the end of the inner blank, 140 +
  // 3, and the bottom is that of the second line, 112 + 12.
  EXPECT_EQ(body_box.right, 143.0);
  EXPECT_DOUBLE_EQ(body_box.bottom, 124.0);
}

TEST_F(LabelGapTest, BlankRunsOutsideTheGapStayInTheBody) {
  struct Case {
    std::string name;
    double left;
    double width;
    bool separator;
  };
  // Both edges of the gap have a tolerance of 0.5: a blank may start at 79.5 or later and end at
  // 100.5 or earlier. The third case ends at 85 + 15.5 = 100.5 and passes, the fourth at 100.6 and
  // stays.
  const std::vector<Case> cases = {
      {"starts 0.5 left of the label's right edge", 79.5, 5.0, true},
      {"starts 0.6 left of the label's right edge", 79.4, 5.0, false},
      {"ends 0.5 past the text's left edge", 85.0, 15.5, true},
      {"ends 0.6 past the text's left edge", 85.0, 15.6, false},
  };
  for (const Case& c : cases) {
    // A new page for each case makes the positions start at 0 again.
    page = Page{};
    const auto blank = Add(TextRunAt(" ", c.left, 100.0, c.width));
    const auto text = Add(TextRunAt("Text", 100.0, 100.0, 40.0));
    std::vector<std::uint64_t> body = {blank, text};
    std::vector<std::uint64_t> separators;
    Box body_box;
    ASSERT_TRUE(SeparateLabelGapRuns(page, label_box, body, separators, body_box)) << c.name;
    EXPECT_EQ(separators.size(), c.separator ? 1u : 0u) << c.name;
    EXPECT_EQ(body.size(), c.separator ? 1u : 2u) << c.name;
  }
}

TEST_F(LabelGapTest, FirstBodyRunIsTheLeftmostOfTheHighestLine) {
  // "world" has the highest baseline and comes first in body order; "Hello"
  // shares its line further left, "next" lies left of both one line down.
  const auto world = Add(TextRunAt("world", 140.0, 100.0, 30.0));
  const auto next = Add(TextRunAt("next", 95.0, 112.0, 30.0));
  // Measured against "world" at 140 this blank would fit in the gap; against "Hello" it reaches 5
  // too far and stays in the body.
  const auto wide_gap = Add(TextRunAt(" ", 80.0, 100.0, 25.0));    // ends at 105
  const auto narrow_gap = Add(TextRunAt(" ", 80.0, 100.0, 15.0));  // ends at 95
  // Its top is 0.3 lower than that of "world", which still counts as the same line, so the smaller
  // left decides.
  const auto hello = Add(TextRunAt("Hello", 100.0, 100.3, 35.0));
  std::vector<std::uint64_t> body = {world, next, wide_gap, narrow_gap, hello};
  std::vector<std::uint64_t> separators;
  Box body_box;
  ASSERT_TRUE(SeparateLabelGapRuns(page, label_box, body, separators, body_box));
  // Only a gap that ends before "Hello" is a separator.
  EXPECT_EQ(separators, (std::vector<std::uint64_t>{narrow_gap}));
  EXPECT_EQ(body, (std::vector<std::uint64_t>{world, next, wide_gap, hello}));
}

TEST_F(LabelGapTest, BodyWithoutVisibleTextIsRefused) {
  std::vector<std::uint64_t> empty;
  std::vector<std::uint64_t> separators;
  // Arbitrary values that show a refusal leaves the output box as it was; the body and separator
  // lists must stay unchanged too.
  Box body_box{1.0, 2.0, 3.0, 4.0};
  EXPECT_FALSE(SeparateLabelGapRuns(page, label_box, empty, separators, body_box));

  // A braced list is evaluated from left to right, so the two blanks get positions 0 and 1.
  std::vector<std::uint64_t> blanks = {Add(TextRunAt(" ", 85.0, 100.0, 5.0)), Add(TextRunAt("\t", 95.0, 100.0, 5.0))};
  EXPECT_FALSE(SeparateLabelGapRuns(page, label_box, blanks, separators, body_box));
  EXPECT_EQ(blanks.size(), 2u);
  EXPECT_TRUE(separators.empty());
  EXPECT_EQ(body_box.left, 1.0);
}

TEST(BuildLabelText, OrdersRowsThenLefts) {
  Page page;
  page.text_runs = {TextRunAt("b", 80.0, 100.7, 5.0), TextRunAt("a", 72.0, 100.0, 5.0),
                    TextRunAt("d", 60.0, 100.8, 5.0), TextRunAt("c", 90.0, 100.0, 5.0)};
  // 100.0 and 100.7 share a row (ordered by left); 100.8 is the next row.
  EXPECT_EQ(BuildLabelText(page, {0, 1}), "ab");
  // "d" lies further left, but its top is 0.8 below that of "c", so the row decides before the
  // left.
  EXPECT_EQ(BuildLabelText(page, {2, 3}), "cd");
  EXPECT_EQ(BuildLabelText(page, {0, 2}), "db");  // 0.1 apart: the left one first
  const std::vector<std::uint64_t> positions = {3, 1};
  EXPECT_EQ(BuildLabelText(page, positions), "ac");
  EXPECT_EQ(positions, (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(BuildLabelText(page, {}), "");
}

TEST(BuildLabelText, ToleranceCycleGivesTheSortsFixedOrder) {
  // a and b share a row, b and c share a row, but c lies more than 0.75
  // below a: "before" runs in a cycle (b < a, c < b, a < c). The one stable
  // sort still gives a single answer: insertion from the left moves b
  // before a and leaves c behind a.
  Page page;
  page.text_runs = {TextRunAt("a", 10.0, 0.0, 2.0), TextRunAt("b", 5.0, 0.5, 2.0),
                    TextRunAt("c", 0.0, 1.0, 2.0)};
  EXPECT_EQ(BuildLabelText(page, {0, 1, 2}), "bac");
  // From the other end nothing moves: c stands before b and b before a, so each run stays behind
  // its neighbour. The result depends on the input order, which callers must keep fixed.
  EXPECT_EQ(BuildLabelText(page, {2, 1, 0}), "cba");
}

TEST(ListReadingOrder, RowsThenLeftsThenPaintOrder) {
  std::vector<TextRun> runs = {TextRunAt("d", 50.0, 102.0, 5.0, 10.0, 1), TextRunAt("c", 70.2, 100.0, 5.0, 10.0, 2),
                               TextRunAt("b", 70.0, 100.5, 5.0, 10.0, 3), TextRunAt("a", 60.0, 100.0, 5.0, 10.0, 4)};
  // "a" is painted last but leads its row by its left. The lefts of "b" and "c" differ by 0.2, too
  // little to decide, so paint order 2 puts "c" before "b". "d" is painted first, yet its row is
  // lower.
  StableSort(runs, ListReadingOrderBefore);
  EXPECT_EQ(Texts(runs), (std::vector<std::string>{"a", "c", "b", "d"}));
}

TEST(RemoveConsumedRuns, KeepsTheOthersInOrder) {
  Page page;
  page.text_runs = {TextRunAt("a", 0, 0, 1), TextRunAt("b", 0, 0, 1), TextRunAt("c", 0, 0, 1), TextRunAt("d", 0, 0, 1)};
  RemoveConsumedRuns(page, {});
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Both positions refer to the list before the call. Erasing 0 and then 2 one after the other
  // would take "a" and "d", since "c" would have moved to 1.
  RemoveConsumedRuns(page, {0, 2});
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"b", "d"}));
}

TEST(MakeListItemParagraph, SpansLabelAndBody) {
  // The paragraph is the union of both boxes: 300 - 72 = 228 wide and 136 - 100 = 36 high. The
  // indent runs from the label's left to the body's left, 90 - 72 = 18.
  const Paragraph paragraph = MakeListItemParagraph(Box{72.0, 101.0, 80.0, 111.0}, Box{90.0, 100.0, 300.0, 136.0});
  EXPECT_EQ(paragraph.role, "LI");
  EXPECT_EQ(paragraph.left, 72.0);
  EXPECT_EQ(paragraph.top, 100.0);
  EXPECT_EQ(paragraph.width, 228.0);
  EXPECT_EQ(paragraph.height, 36.0);
  EXPECT_EQ(paragraph.list_indent, 18.0);
  // The boxes tell nothing about the numbering, so kind and number keep neutral values here.
  EXPECT_EQ(paragraph.list_kind, layout::ListKind::kNone);
  EXPECT_EQ(paragraph.list_number, 1);
}

}  // namespace
}  // namespace nxpdf::layout
