// Union-find: roots after creation, the union order on equal ranks, and path
// compression on a deep chain.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "layout/analysis/disjoint_set.h"

namespace nxpdf::layout {
namespace {

TEST(DisjointSet, NewSetHasEveryElementAsItsOwnRoot) {
  DisjointSet set = MakeDisjointSet(5);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(FindDisjointSetRoot(set, i), i);
  EXPECT_EQ(set.rank, (std::vector<std::uint8_t>(5, 0)));

  const DisjointSet empty = MakeDisjointSet(0);
  EXPECT_TRUE(empty.parent.empty());
  EXPECT_TRUE(empty.rank.empty());
}

TEST(DisjointSet, EqualRanksKeepTheFirstArgumentsRoot) {
  DisjointSet set = MakeDisjointSet(4);
  UniteDisjointSets(set, 0, 1);  // equal ranks: 1 goes under 0, rank of 0 becomes 1
  UniteDisjointSets(set, 2, 1);  // root 2 (rank 0) goes under root 0 (rank 1)
  EXPECT_EQ(FindDisjointSetRoot(set, 0), 0u);
  EXPECT_EQ(FindDisjointSetRoot(set, 1), 0u);
  EXPECT_EQ(FindDisjointSetRoot(set, 2), 0u);
  EXPECT_EQ(FindDisjointSetRoot(set, 3), 3u);
  EXPECT_EQ(set.rank[0], 1);

  UniteDisjointSets(set, 3, 3);  // uniting an element with itself changes nothing
  EXPECT_EQ(set.parent[3], 3u);
  EXPECT_EQ(set.rank[3], 0);
  UniteDisjointSets(set, 3, 2);  // rank 0 under rank 1, whatever the order
  EXPECT_EQ(FindDisjointSetRoot(set, 3), 0u);
}

TEST(DisjointSet, FindPointsEveryVisitedElementAtTheRoot) {
  DisjointSet set = MakeDisjointSet(6);
  // Chain 5 -> 4 -> 3 -> 2 -> 1 -> 0, built by hand.
  for (std::size_t i = 1; i < 6; ++i) set.parent[i] = i - 1;
  EXPECT_EQ(FindDisjointSetRoot(set, 5), 0u);
  EXPECT_EQ(set.parent, (std::vector<std::size_t>{0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace nxpdf::layout
