/*
 * Checks the tests that tell running text and plain lists from other page layouts, from single
 * paragraphs up to whole pages. The paragraph checks cover sentence ends and line counts; the page
 * checks take a layout page together with a list of paragraph indices, and for columns one such
 * list per group. Small builders make a page that passes, and the tests then move one value across
 * a limit or break one rule. The index lists refer to positions in the page's paragraphs, so they
 * have to be built for the page they are used with.
 */
#include "docx/planning/flow/flowing_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/column_article.h"
#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

using test::ColumnArticlePage;

// Builds a two-run paragraph whose list order and vertical order disagree. The kind is a plain
// integer so that case tables can hold it, and it is cast to the enum here.
layout::Paragraph WithLastRun(std::string role, std::int32_t kind, std::string text) {
  layout::Paragraph p;
  p.role = std::move(role);
  p.list_kind = static_cast<layout::ListKind>(kind);
  // Listed first but lying lowest: it is the last run by position.
  p.runs.push_back(test::RunOver(10, 50, 130, 12, 10, std::move(text)));
  // This text has no sentence end, so a check that took the last listed run would report the
  // closed "P" cases as open.
  p.runs.push_back(test::RunOver(10, 50, 100, 12, 10, "earlier text"));
  return p;
}

TEST(IsClosedByLastRun, SentenceEndsOfTheLastRunByPosition) {
  struct Case {
    const char* role;
    std::int32_t kind;
    const char* text;
    bool closed;
  };
  // For "P" the text decides: trailing spaces are ignored, a colon or closing parenthesis closes,
  // a comma or closing quote does not, and an empty text counts as closed. The heading and caption
  // are closed whatever their text. A list item that runs on is closed with kind 3 but not with
  // kind 0.
  const std::vector<Case> cases = {
      {"P", 0, "runs on and", false},       {"P", 0, "done.  ", true},
      {"P", 0, "as follows:", true},         {"P", 0, "(see above)", true},
      {"P", 0, "\xE5\xAE\x8C\xE3\x80\x82", true},  // ends with U+3002
      {"P", 0, "", true},                    {"P", 0, "a comma,", false},
      {"P", 0, "quoted\"", false},           {"H2", 0, "runs on", true},
      {"Caption", 0, "runs on", true},       {"LI", 3, "runs on", true},
      {"LI", 0, "runs on", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " [" + c.text + "]");
    EXPECT_EQ(IsClosedByLastRun(WithLastRun(c.role, c.kind, c.text)), c.closed);
  }
  // Having no runs differs from having a last run with empty text: the former is not closed, the
  // latter is.
  layout::Paragraph empty;
  EXPECT_FALSE(IsClosedByLastRun(empty));
}

TEST(CountParagraphLines, ToleranceOfTheSmallerSize) {
  layout::Paragraph ten;
  // The tops are listed from the bottom up. 100.4 and 100.0 share a line at this size and 112.0 is
  // the second one.
  for (double top : {112.0, 100.4, 100.0}) ten.runs.push_back(test::RunOver(10, 50, top, 12, 10, "x"));
  EXPECT_EQ(CountParagraphLines(ten), 2u);
  // For size 3 text the limit falls between these offsets: 0.7 pt is still one line, 0.8 pt makes
  // two. At size 10 a larger tolerance would apply.
  for (const auto& [offset, lines] : std::vector<std::pair<double, std::uint64_t>>{{0.7, 1}, {0.8, 2}}) {
    layout::Paragraph small;
    small.runs.push_back(test::RunOver(10, 50, 100, 4, 3, "x"));
    small.runs.push_back(test::RunOver(10, 50, 100 + offset, 4, 3, "y"));
    EXPECT_EQ(CountParagraphLines(small), lines) << offset;
  }
  EXPECT_EQ(CountParagraphLines(layout::Paragraph{}), 0u);
}

TEST(HasTallVerticalExtent, FifteenPercentOfThePageOrSixtyPoints) {
  ColumnArticlePage page;
  page.Body("a", 72, 100, 1, "x.").Body("b", 72, 206.9, 1, "y.");  // spans 118.9 of at least 118.8 pt
  layout::Page p = page.Take();
  const std::vector<std::uint64_t> both = {0, 1};
  EXPECT_TRUE(HasTallVerticalExtent(p, both));
  // The extent drops to 118.7 pt, just under the 118.8 pt that is 15 % of a 792 pt page.
  p.paragraphs[1].top -= 0.2;
  EXPECT_FALSE(HasTallVerticalExtent(p, both));
  // 15 % of 300 pt would be only 45 pt, so the 60 pt minimum takes over.
  p.height = 300.0;  // 60 pt now suffice
  EXPECT_TRUE(HasTallVerticalExtent(p, both));
  // A paragraph with a NaN top must not spoil the extent that the other two still give.
  p.paragraphs.push_back(p.paragraphs[0]);
  p.paragraphs.back().top = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(HasTallVerticalExtent(p, std::vector<std::uint64_t>{0, 1, 2}));
  // Index 9 is past the three paragraphs and makes the whole answer false, as does an empty list.
  EXPECT_FALSE(HasTallVerticalExtent(p, std::vector<std::uint64_t>{0, 9}));
  EXPECT_FALSE(HasTallVerticalExtent(p, {}));
}

TEST(IsPaintOrderInReadingOrder, SideBySideAndPictures) {
  ColumnArticlePage page;
  // The tops differ by only 0.3 pt, so the two paragraphs stand side by side and the left one is
  // read first.
  page.Body("left", 72, 100, 2, "x.").Body("right", 315, 100.3, 2, "y.");
  layout::Page p = page.Take();
  const std::vector<std::uint64_t> order = {0, 1};
  EXPECT_TRUE(IsPaintOrderInReadingOrder(p, order));
  // Exchanging the left paragraph's second run with the right one's first interleaves their
  // painting: the right paragraph now starts before the left one is finished.
  std::swap(p.paragraphs[0].runs[1].paint_order, p.paragraphs[1].runs[0].paint_order);
  EXPECT_FALSE(IsPaintOrderInReadingOrder(p, order));
  // The swap is undone so that the picture is the only thing left to cause a refusal.
  std::swap(p.paragraphs[0].runs[1].paint_order, p.paragraphs[1].runs[0].paint_order);
  layout::Image unpainted;
  unpainted.left = 500;
  unpainted.top = 700;
  p.images.push_back(unpainted);  // not listed, and without a paint order
  EXPECT_FALSE(IsPaintOrderInReadingOrder(p, order));
}

// A page of `bodies` multi-line paragraphs 300 pt wide, closed by a full stop.
layout::Page FlowingPage(int bodies, const std::string& last_text = "end.") {
  ColumnArticlePage page;
  for (int i = 0; i < bodies; ++i) {
    // Only the last paragraph takes the given text, so a caller can leave the end of the page open
    // while the earlier paragraphs stay closed.
    page.Body("p", 72, 100 + 60.0 * i, 2, i + 1 == bodies ? last_text : "end.", 300, 300);
  }
  return page.Take();
}

// Lists the paragraph indices in stored order, which is top to bottom for the pages built here.
std::vector<std::uint64_t> All(const layout::Page& page) {
  std::vector<std::uint64_t> order(page.paragraphs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  return order;
}

TEST(IsFlowingTextPage, UntaggedAndTagged) {
  const layout::Page three = FlowingPage(3);
  EXPECT_TRUE(IsFlowingTextPage(three, All(three), false));
  const layout::Page two = FlowingPage(2);
  EXPECT_FALSE(IsFlowingTextPage(two, All(two), false));
  const layout::Page open = FlowingPage(3, "and so");
  EXPECT_FALSE(IsFlowingTextPage(open, All(open), false));
  layout::Page narrow = FlowingPage(3);
  for (layout::Paragraph& p : narrow.paragraphs) p.width = 214.0;  // below 0.35 x 612 = 214.2
  EXPECT_FALSE(IsFlowingTextPage(narrow, All(narrow), false));

  // With the flag set, a single paragraph with an open end is enough, but only after it has been
  // given a structure order. The same page is refused before that.
  layout::Page tagged = FlowingPage(1, "and so");
  EXPECT_FALSE(IsFlowingTextPage(tagged, All(tagged), true));
  tagged.paragraphs[0].structure_order = 4;
  EXPECT_TRUE(IsFlowingTextPage(tagged, All(tagged), true));
  EXPECT_FALSE(IsFlowingTextPage(tagged, {}, true));
}

TEST(IsFlowingColumnGroups, ThreeGroupsWhoseLastParagraphsMayRunOn) {
  // Builds one column per entry, 150 pt wide and 180 pt apart, with three paragraphs stacked in
  // each. Paragraphs are added column by column, so column g holds indices 3g to 3g + 2, which is
  // what the groups below rely on.
  const auto page_of = [](const std::vector<std::string>& group_ends) {
    ColumnArticlePage page;
    double left = 30.0;
    for (const std::string& end : group_ends) {
      page.Body("a", left, 100, 3, "end.", 150, 150)
          .Body("b", left, 150, 3, "end.", 150, 150)
          .Body("c", left, 200, 3, end, 150, 150);
      left += 180.0;
    }
    return page.Take();
  };
  const std::vector<std::vector<std::uint64_t>> groups = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
  // Text may run on from one group into the next, so open ends are fine in the first two groups;
  // only the last group has to be closed.
  EXPECT_TRUE(IsFlowingColumnGroups(page_of({"and", "or", "end."}), groups));
  EXPECT_FALSE(IsFlowingColumnGroups(page_of({"end.", "end.", "and"}), groups));
  // All ends are closed here, so the refusals below come from the group lists: one group, five
  // groups, and an index beyond the nine paragraphs.
  const layout::Page page = page_of({"end.", "end.", "end."});
  EXPECT_FALSE(IsFlowingColumnGroups(page, std::vector<std::vector<std::uint64_t>>{{0, 1, 2}}));
  EXPECT_FALSE(IsFlowingColumnGroups(page, std::vector<std::vector<std::uint64_t>>(5, {0, 1, 2})));
  EXPECT_FALSE(IsFlowingColumnGroups(page, std::vector<std::vector<std::uint64_t>>{{0, 1, 2}, {3, 4, 99}}));
}

// Items 200 pt wide under up to two headings.
layout::Page ListPage(const std::vector<std::pair<std::string, std::int32_t>>& entries,
                      const std::vector<std::uint64_t>& levels = {}) {
  ColumnArticlePage page;
  double top = 100.0;
  std::size_t item = 0;
  for (const auto& [role, number] : entries) {
    if (role == "LI") {
      // Levels are matched to list items only, so headings do not use one up. Items past the end
      // of the list get level 0.
      const std::uint64_t level = item < levels.size() ? levels[item] : 0;
      page.Item(72 + 20.0 * static_cast<double>(level), top, 5, number, 2, level);
      ++item;
    } else {
      page.Body("h", 72, top, 1, "Heading");
      // The role is overwritten after building, so an entry "P" gives a body paragraph by the same
      // path as a heading.
      page.page().paragraphs.back().role = role;
    }
    top += 14.0;
  }
  return page.Take();
}

TEST(IsSingleListPage, OneListUnderAtMostTwoHeadings) {
  using Entries = std::vector<std::pair<std::string, std::int32_t>>;
  struct Case {
    const char* name;
    Entries entries;
    std::vector<std::uint64_t> levels;
    bool single;
  };
  // Numbers must rise by one within a level; they may start at 3 but not at 0. With levels 0, 1,
  // 1, 0, 1 the outer items count 1, 2, while the inner ones count 1, 2 and start again at 1 after
  // the return to level 0. A list has to begin on level 0 and may not jump from 0 to 2.
  const std::vector<Case> cases = {
      {"two headings, three items", {{"H1", 0}, {"H2", 0}, {"LI", 1}, {"LI", 2}, {"LI", 3}}, {}, true},
      {"three headings", {{"H1", 0}, {"H2", 0}, {"H3", 0}, {"LI", 1}, {"LI", 2}, {"LI", 3}}, {}, false},
      {"heading inside the list", {{"H1", 0}, {"LI", 1}, {"H2", 0}, {"LI", 2}, {"LI", 3}}, {}, false},
      {"a body paragraph", {{"P", 0}, {"LI", 1}, {"LI", 2}, {"LI", 3}}, {}, false},
      {"two items", {{"LI", 1}, {"LI", 2}}, {}, false},
      {"numbers 1, 2, 4", {{"LI", 1}, {"LI", 2}, {"LI", 4}}, {}, false},
      {"numbers 3, 4, 5", {{"LI", 3}, {"LI", 4}, {"LI", 5}}, {}, true},
      {"number 0", {{"LI", 0}, {"LI", 1}, {"LI", 2}}, {}, false},
      {"levels 0, 1, 1, 0, 1", {{"LI", 1}, {"LI", 1}, {"LI", 2}, {"LI", 2}, {"LI", 1}}, {0, 1, 1, 0, 1}, true},
      {"levels 0, 2", {{"LI", 1}, {"LI", 1}, {"LI", 2}}, {0, 2, 2}, false},
      {"first item on level 1", {{"LI", 1}, {"LI", 2}, {"LI", 3}}, {1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const layout::Page page = ListPage(c.entries, c.levels);
    EXPECT_EQ(IsSingleListPage(page, All(page)), c.single);
  }
}

TEST(IsSingleListPage, IndentsMarkersAndObjects) {
  const auto three = [] { return ListPage({{"LI", 1}, {"LI", 2}, {"LI", 3}}); };
  // Both ends of the range 4 to 72 pt are included, and NaN is refused.
  for (const auto& [indent, single] : std::vector<std::pair<double, bool>>{
           {4.0, true}, {72.0, true}, {3.9, false}, {72.1, false}, {std::nan(""), false}}) {
    layout::Page page = three();
    for (layout::Paragraph& p : page.paragraphs) {
      p.list_indent = indent;
      // The text start moves along with the indent; otherwise the distance between them could
      // cause the refusal instead of the indent itself.
      p.runs[0].left = p.left + indent;
    }
    EXPECT_EQ(IsSingleListPage(page, All(page)), single) << indent;
  }
  // Tolerance max(0.35 x 10, 3) = 3.5 pt for 10 pt text, 3 pt for 6 pt text.
  for (const auto& [size, single] : std::vector<std::pair<double, bool>>{{10.0, true}, {6.0, false}}) {
    layout::Page page = three();
    for (layout::Paragraph& p : page.paragraphs) {
      p.runs[0].font_size = size;
      // A shift of 3.2 pt lies between the two tolerances, so the font size alone decides the
      // outcome.
      p.runs[0].left += 3.2;
    }
    EXPECT_EQ(IsSingleListPage(page, All(page)), single) << size;
  }
  layout::Page family = three();
  family.paragraphs[1].marker_style.font_family = "Symbol";
  EXPECT_FALSE(IsSingleListPage(family, All(family)));
  layout::Page size = three();
  // Even this tiny difference is refused: marker sizes are compared without a tolerance.
  size.paragraphs[2].marker_style.font_size += 1e-9;
  EXPECT_FALSE(IsSingleListPage(size, All(size)));
  layout::Page picture = three();
  // The picture is not part of the index list, yet its mere presence on the page rules out a
  // single list.
  picture.images.emplace_back();
  EXPECT_FALSE(IsSingleListPage(picture, All(picture)));
  layout::Page narrow = three();  // the widest item must reach 153 pt on a 612 pt page
  for (layout::Paragraph& p : narrow.paragraphs) p.width = 152.0;
  EXPECT_FALSE(IsSingleListPage(narrow, All(narrow)));
}

}  // namespace
}  // namespace nxpdf::docx
