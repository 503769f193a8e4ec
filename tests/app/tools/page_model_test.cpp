/*
 * Exercises two page lists with undo: PageSelection, which can only drop pages of one document,
 * and PageOrder, which also moves pages and joins several sources. Entries of a PageOrder are
 * addressed by key, not by index, so a key stays valid while entries move around it. Refused calls
 * return false and leave the history alone, which the tests prove by calling Undo afterwards; bad
 * sizes or sources throw Error instead.
 */
#include "tools/page_model.h"

#include <gtest/gtest.h>

namespace nxpdf::tools {
namespace {

using Pages = std::vector<std::uint32_t>;

TEST(PageSelection, RemovesAndUndoesOneStepAtATime) {
  PageSelection selection(3);
  EXPECT_EQ(selection.kept(), (Pages{0, 1, 2}));
  EXPECT_TRUE(selection.RemovePage(1));
  EXPECT_EQ(selection.kept(), (Pages{0, 2}));
  EXPECT_TRUE(selection.RemovePage(0));
  EXPECT_EQ(selection.kept(), (Pages{2}));
  EXPECT_FALSE(selection.RemovePage(2)) << "the last page stays";
  EXPECT_TRUE(selection.Undo());
  EXPECT_EQ(selection.kept(), (Pages{0, 2}));
  EXPECT_TRUE(selection.Undo());
  EXPECT_EQ(selection.kept(), (Pages{0, 1, 2}));
  // Two removals succeeded and one was refused, so the third Undo finds nothing to take back.
  EXPECT_FALSE(selection.Undo());
}

TEST(PageSelection, RefusesPagesNotKeptAndHugeDocuments) {
  PageSelection selection(4);
  EXPECT_TRUE(selection.RemovePage(2));
  EXPECT_FALSE(selection.RemovePage(2));
  EXPECT_FALSE(selection.RemovePage(9));
  EXPECT_TRUE(selection.Undo());
  EXPECT_FALSE(selection.Undo()) << "refusals recorded nothing";
  // The limit is inclusive: 1000000 pages are accepted, one more throws.
  EXPECT_NO_THROW(PageSelection(1000000));
  try {
    PageSelection too_many(1000001);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), 5);
    EXPECT_STREQ(e.what(), "Too many pages for a page selection");
  }
}

// Reduces the entries to their page numbers; keys and sessions are left out of the comparison.
Pages PagesOf(const PageOrder& order) {
  Pages pages;
  for (const auto& e : order.entries()) pages.push_back(e.page);
  return pages;
}

TEST(PageOrder, MovesAndUndoes) {
  PageOrder order;
  order.AppendSource(7, 3);
  const auto& e = order.entries();
  std::int32_t k = e[0].key;
  EXPECT_EQ(k, 1);
  EXPECT_EQ(e[1].key, k + 1);
  EXPECT_EQ(e[2].key, k + 2);
  // The target is a position in the list as it stands before the entry is taken out. With three
  // entries, 0 means the front and 3 means behind the last one, which is why Move(k, 3) below
  // turns {0, 1, 2} into {1, 2, 0}.
  EXPECT_TRUE(order.Move(k + 2, 0));
  EXPECT_EQ(PagesOf(order), (Pages{2, 0, 1}));
  EXPECT_TRUE(order.Undo());
  EXPECT_EQ(PagesOf(order), (Pages{0, 1, 2}));
  EXPECT_FALSE(order.Undo());

  // Staying in place (own index or the one after it) records nothing.
  EXPECT_FALSE(order.Move(k + 1, 1));
  EXPECT_FALSE(order.Move(k + 1, 2));
  EXPECT_FALSE(order.Move(k + 1, 4)) << "past the end";
  EXPECT_FALSE(order.Move(99, 0)) << "unknown key";
  EXPECT_FALSE(order.Undo());

  EXPECT_TRUE(order.Move(k, 3));
  EXPECT_EQ(PagesOf(order), (Pages{1, 2, 0}));
  EXPECT_TRUE(order.Undo());
  EXPECT_EQ(PagesOf(order), (Pages{0, 1, 2}));
}

TEST(PageOrder, RemovalUndoGoesBackToItsIndexOrTheEnd) {
  PageOrder order;
  order.AppendSource(3, 4);
  std::int32_t k = order.entries()[0].key;
  EXPECT_TRUE(order.Remove(k + 3));  // page 3 from index 3
  EXPECT_TRUE(order.Remove(k + 1));  // page 1 from index 1
  EXPECT_EQ(PagesOf(order), (Pages{0, 2}));
  // Undo runs newest first: page 1 returns to index 1 of {0, 2}, and only then is the list long
  // enough for page 3 to return to index 3.
  EXPECT_TRUE(order.Undo());
  EXPECT_EQ(PagesOf(order), (Pages{0, 1, 2}));
  EXPECT_TRUE(order.Undo());
  EXPECT_EQ(PagesOf(order), (Pages{0, 1, 2, 3}));
  // Keys start at 1, so 0 matches no entry.
  EXPECT_FALSE(order.Remove(0));

  // Shorter than the old index: back at the end.
  PageOrder other;
  other.AppendSource(1, 3);
  std::int32_t first = other.entries()[0].key;
  EXPECT_TRUE(other.Remove(first + 2));
  EXPECT_TRUE(other.Move(first, 2));
  EXPECT_EQ(PagesOf(other), (Pages{1, 0}));
  EXPECT_TRUE(other.Remove(first + 1));
  EXPECT_TRUE(other.Remove(first));
  // The list is empty here. Page 0 comes back at index 0, then page 1 at index 0 in front of it,
  // which gives {1, 0}; the move and the first removal are not undone.
  EXPECT_TRUE(other.Undo());
  EXPECT_TRUE(other.Undo());
  EXPECT_EQ(PagesOf(other), (Pages{1, 0}));
}

TEST(PageOrder, KeysContinueAfterClearAndRefsFollowTheOrder) {
  PageOrder order;
  EXPECT_TRUE(order.ToPageRefs().empty());
  order.AppendSource(5, 2);
  order.AppendSource(6, 1);
  EXPECT_EQ(order.ToPageRefs(), (std::vector<PageRef>{{5, 0}, {5, 1}, {6, 0}}));
  auto found = order.Find(order.entries()[2].key);
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.session, 6u);
  EXPECT_FALSE(order.Find(0).found);
  order.Clear();
  EXPECT_TRUE(order.entries().empty());
  order.AppendSource(5, 1);
  // Three keys were handed out before Clear, so the next is 4: a key held from before can't hit a
  // new entry.
  EXPECT_EQ(order.entries()[0].key, 4);
  EXPECT_FALSE(order.Undo());
}

TEST(PageOrder, RefusesBadSources) {
  struct Case {
    std::uint64_t session, count;
    int code;
    const char* message;
  } cases[] = {
      {0, 1, 0, "Invalid page source"},
      {1, 0, 0, "Invalid page source"},
      {1, 1000001, 5, "Too many pages in the page order"},
  };
  for (const Case& c : cases) {
    PageOrder order;
    try {
      order.AppendSource(c.session, c.count);
      ADD_FAILURE() << c.session << " " << c.count;
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  PageOrder full;
  full.AppendSource(1, 1000000);
  // The limit applies to the total over all appended sources, not to each source alone.
  EXPECT_THROW(full.AppendSource(1, 1), Error);
}

}  // namespace
}  // namespace nxpdf::tools
