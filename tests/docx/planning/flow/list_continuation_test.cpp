/*
 * Builds small one-page documents in two columns and checks when a list in one column is planned
 * as the continuation of a list in another. A page is filled with list items, Split deals them out
 * to the columns, and Placements hands those columns to PlanListContinuations together with the
 * grid. The plan keeps two answers apart: whether the input was consistent, and which list ids
 * were paired. The last test feeds hand-written pairs to ListIdResolver, which turns a list id
 * into the id it finally continues.
 */
#include "docx/planning/flow/list_continuation.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/column_article.h"

namespace nxpdf::docx {
namespace {

using test::ColumnArticlePage;


// One page; column 0 lists paragraph items 0..split-1 and column 1 the rest,
// each item in page order, with an optional picture item in column 1 first.
struct Columns {
  Document document;
  std::vector<std::vector<ColumnFlowItem>> items{2};
  std::vector<std::vector<std::uint64_t>> paragraphs{2};

  // The placements point into this object's own vectors, so they hold only while it lives and
  // those vectors keep their size. The tests ask for them afresh at each call.
  std::vector<ColumnPlacement> Placements() const {
    return {{0, 0, &paragraphs[0], &items[0]}, {0, 1, &paragraphs[1], &items[1]}};
  }
};

Columns Split(const std::function<void(ColumnArticlePage&)>& build, std::size_t split, bool picture = false) {
  Columns c;
  ColumnArticlePage page;
  build(page);
  c.document.pages.push_back(page.Take());
  // Must come before the loop: the picture then heads column 1, between the last item of column 0
  // and the first list item of column 1.
  if (picture) c.items[1].push_back({FlowBlockKind::kPicture, 0, 315, 90, 5, 0, 0});
  for (std::size_t i = 0; i < c.document.pages[0].paragraphs.size(); ++i) {
    const std::size_t column = i < split ? 0 : 1;
    c.items[column].push_back({FlowBlockKind::kTextContainer, i, 0, 0, 0, 0, 0});
    c.paragraphs[column].push_back(i);
  }
  return c;
}

// List 5 counts 1, 2, 3 in the first column and list 9 counts restart, restart + 1 in the second.
// With restart 4 the numbers run 1 to 5 without a break.
void ThreeThenTwo(ColumnArticlePage& page, std::int32_t restart, std::int32_t kind) {
  page.Item(72, 500, 5, 1, kind).Item(72, 514, 5, 2, kind).Item(72, 528, 5, 3, kind);
  page.Item(315, 100, 9, restart, kind).Item(315, 114, 9, restart + 1, kind);
}

TEST(PlanListContinuations, NumberedListContinuesIntoTheNextColumn) {
  const Columns c = Split([](ColumnArticlePage& p) { ThreeThenTwo(p, 4, 2); }, 3);
  const ListContinuationPlan plan = PlanListContinuations(c.document, c.Placements(), test::TwoColumnGrid());
  ASSERT_TRUE(plan.valid);
  ASSERT_EQ(plan.pairs.size(), 1u);
  EXPECT_EQ(plan.pairs[0].list_id, 9);
  EXPECT_EQ(plan.pairs[0].continues, 5);
}

TEST(PlanListContinuations, ListsThatStaySeparate) {
  struct Case {
    const char* name;
    Columns columns;
  };
  std::vector<Case> cases;
  cases.push_back({"second part restarts at 1", Split([](ColumnArticlePage& p) { ThreeThenTwo(p, 1, 2); }, 3)});
  cases.push_back({"bullets", Split([](ColumnArticlePage& p) { ThreeThenTwo(p, 4, 1); }, 3)});
  cases.push_back({"picture between", Split([](ColumnArticlePage& p) { ThreeThenTwo(p, 4, 2); }, 3, true)});
  // Starts at 325 where the list that does continue starts at 315, so it sits 10 pt deeper in its
  // column although its numbers 4 and 5 would fit.
  cases.push_back({"indented differently in its column", Split([](ColumnArticlePage& p) {
                     p.Item(72, 500, 5, 1).Item(72, 514, 5, 2).Item(72, 528, 5, 3);
                     p.Item(325, 100, 9, 4).Item(325, 114, 9, 5);
                   }, 3)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ListContinuationPlan plan = PlanListContinuations(c.columns.document, c.columns.Placements(), test::TwoColumnGrid());
    // Finding nothing to join is a good result, not a failure: the plan is valid with no pairs.
    EXPECT_TRUE(plan.valid);
    EXPECT_TRUE(plan.pairs.empty());
  }
}

TEST(PlanListContinuations, InconsistentListIsNotValid) {
  // Both items share list id 5 but count 3, 5, leaving out 4.
  const Columns jump = Split([](ColumnArticlePage& p) { p.Item(72, 100, 5, 3).Item(72, 114, 5, 5); }, 2);
  EXPECT_FALSE(PlanListContinuations(jump.document, jump.Placements(), test::TwoColumnGrid()).valid);
  Columns styles = Split([](ColumnArticlePage& p) { p.Item(72, 100, 5, 1).Item(72, 114, 5, 2); }, 2);
  styles.document.pages[0].paragraphs[1].marker_style.suffix = ")";
  EXPECT_FALSE(PlanListContinuations(styles.document, styles.Placements(), test::TwoColumnGrid()).valid);
  Columns out_of_range = Split([](ColumnArticlePage& p) { p.Item(72, 100, 5, 1); }, 1);
  // The page has one paragraph, so index 7 names none; the plan has to refuse it.
  out_of_range.items[0][0].index = 7;
  EXPECT_FALSE(PlanListContinuations(out_of_range.document, out_of_range.Placements(), test::TwoColumnGrid()).valid);
}

// The index answers what a scan of all pairs in order would: the first pair
// of an id wins, chains are followed, a self pair stops, and a cycle stops
// after as many steps as there are pairs.
TEST(ListIdResolver, FollowsTheFirstPairOfEachId) {
  const std::vector<ListContinuation> pairs = {{9, 5}, {9, 7}, {12, 9}, {5, 5}, {20, 21}, {21, 20}};
  const ListIdResolver resolver(pairs);
  EXPECT_EQ(resolver.Resolve(9), 5);
  EXPECT_EQ(resolver.Resolve(12), 5);  // 12 -> 9 -> 5, then 5 -> 5 stops
  // An id that no pair mentions resolves to itself.
  EXPECT_EQ(resolver.Resolve(3), 3);
  // Six pairs, six steps from 20: 21, 20, 21, 20, 21, 20.
  EXPECT_EQ(resolver.Resolve(20), 20);
  EXPECT_EQ(resolver.Resolve(21), 21);
}

}  // namespace
}  // namespace nxpdf::docx
