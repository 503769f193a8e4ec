// The shared sort must give one fixed answer for comparators with a
// tolerance (no strict weak order), never step outside the range, and keep
// equal elements in input order. Expected orders are traced by hand through
// insertion sort (up to 32 elements) and the split-at-half merge above that.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layout/analysis/stable_sort.h"

namespace nxpdf::layout {
namespace {

struct Item {
  std::string name;
  double top = 0.0;
  double left = 0.0;
};

// Reading order with a 0.5 tolerance on tops: not transitive, since
// (0, 10), (0.4, 5), (0.8, 0) form a cycle.
bool ReadsBefore(const Item& a, const Item& b) {
  if (std::fabs(a.top - b.top) > 0.5) return a.top < b.top;
  return a.left < b.left;
}

std::vector<std::string> Names(const std::vector<Item>& items) {
  std::vector<std::string> names;
  for (const Item& item : items) names.push_back(item.name);
  return names;
}

TEST(StableSort, CyclicToleranceComparatorGivesFixedOrderInInsertionRange) {
  struct Case {
    std::vector<Item> input;
    std::vector<std::string> expected;
  };
  const Item a{"A", 0.0, 10.0}, b{"B", 0.4, 5.0}, c{"C", 0.8, 0.0};
  const Case cases[] = {
      // B moves in front of A (same line, smaller left); C is not before A
      // (0.8 apart, lower), so it stays last.
      {{a, b, c}, {"B", "A", "C"}},
      // No neighbour pair asks to swap: C-B same line but 5 > 0, B-A same line
      // but 10 > 5.
      {{c, b, a}, {"C", "B", "A"}},
  };
  for (const Case& test : cases) {
    std::vector<Item> items = test.input;
    StableSort(items, ReadsBefore);
    EXPECT_EQ(Names(items), test.expected);
  }
}

TEST(StableSort, CyclicToleranceComparatorGivesFixedOrderInMergeRange) {
  // 40 items: halves of 20. Left half A then fillers at even tops 136..100
  // (descending); right half C, B, then fillers at odd tops 135..101.
  std::vector<Item> items;
  items.push_back({"A", 0.0, 10.0});
  for (int k = 1; k <= 19; ++k) {
    const int top = 100 + 2 * (19 - k);
    items.push_back({std::to_string(top), static_cast<double>(top), 0.0});
  }
  items.push_back({"C", 0.8, 0.0});
  items.push_back({"B", 0.4, 5.0});
  for (int j = 0; j <= 17; ++j) {
    const int top = 101 + 2 * (17 - j);
    items.push_back({std::to_string(top), static_cast<double>(top), 0.0});
  }
  ASSERT_EQ(items.size(), 40u);
  StableSort(items, ReadsBefore);
  // Left half sorts to A, 100, 102, ...; right half to C, B, 101, ... (B is
  // not before C: 5 > 0). The merge takes A (C is 0.8 lower), then C and B
  // (both above 100), then the fillers by top.
  std::vector<std::string> expected{"A", "C", "B"};
  for (int top = 100; top <= 136; ++top) expected.push_back(std::to_string(top));
  EXPECT_EQ(Names(items), expected);
}

TEST(StableSort, AlwaysTrueComparatorReversesWithoutLeavingTheRange) {
  // Every element claims to go first: insertion sort moves each to the
  // front; the merge always takes the right half first. Both reverse.
  for (const int size : {5, 32, 33, 40}) {
    std::vector<int> items;
    for (int i = 0; i < size; ++i) items.push_back(i);
    StableSort(items, [](int, int) { return true; });
    std::vector<int> expected;
    for (int i = size - 1; i >= 0; --i) expected.push_back(i);
    EXPECT_EQ(items, expected) << "size " << size;
  }
}

TEST(StableSort, EqualKeysKeepInputOrder) {
  struct Keyed {
    int key;
    int id;
  };
  for (const int size : {0, 1, 9, 32, 100}) {
    std::vector<Keyed> items;
    for (int i = 0; i < size; ++i) items.push_back({(size - i) % 3, i});
    StableSort(items, [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
    // Keys 0, then 1, then 2; inside each key the ids rise as they came in.
    for (std::size_t i = 1; i < items.size(); ++i) {
      const Keyed& prev = items[i - 1];
      const Keyed& next = items[i];
      EXPECT_TRUE(prev.key < next.key || (prev.key == next.key && prev.id < next.id))
          << "size " << size << " at " << i;
    }
    ASSERT_EQ(items.size(), static_cast<std::size_t>(size));
  }
  // A hand-checked small case: keys 2,1,0,2,1,0,2 for ids 0..6.
  std::vector<Keyed> items{{2, 0}, {1, 1}, {0, 2}, {2, 3}, {1, 4}, {0, 5}, {2, 6}};
  StableSort(items, [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
  std::vector<int> ids;
  for (const Keyed& item : items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<int>{2, 5, 1, 4, 0, 3, 6}));
}

// The strict-order sort finds ascending stretches and merges them, or hands
// many stretches to the library sort; on every path equal keys keep their
// input order, which fixes the one right answer.
TEST(StableSortStrictOrder, EveryPathGivesTheStableOrder) {
  struct Keyed {
    int key;
    int id;
  };
  struct Case {
    const char* name;
    std::vector<int> keys;  // ids are the input positions
    std::vector<int> expected_ids;
  };
  std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one", {5}, {0}},
      {"sorted with ties", {1, 1, 2, 2, 3}, {0, 1, 2, 3, 4}},
      // Stretches [3 5] [1 3] [2]: the tie 3 keeps id 0 before id 3.
      {"three stretches", {3, 5, 1, 3, 2}, {2, 4, 0, 3, 1}},
      // Stretches [2 2] [1 2] [0 2] [1]: pairs merge, then the halves.
      {"four stretches", {2, 2, 1, 2, 0, 2, 1}, {4, 2, 6, 0, 1, 3, 5}},
  };
  // 40 descending keys, each held twice: 40 stretches, past the limit.
  Case many{"many stretches", {}, {}};
  for (int i = 0; i < 80; ++i) many.keys.push_back((79 - i) / 2);
  for (int k = 0; k < 40; ++k) {
    // Key k is held by ids 78 - 2k and 79 - 2k, in that input order.
    many.expected_ids.push_back(78 - 2 * k);
    many.expected_ids.push_back(79 - 2 * k);
  }
  cases.push_back(many);
  for (const Case& test : cases) {
    std::vector<Keyed> items;
    for (std::size_t i = 0; i < test.keys.size(); ++i) items.push_back({test.keys[i], static_cast<int>(i)});
    StableSortStrictOrder(items, [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
    std::vector<int> ids;
    for (const Keyed& item : items) ids.push_back(item.id);
    EXPECT_EQ(ids, test.expected_ids) << test.name;
  }
}

}  // namespace
}  // namespace nxpdf::layout
