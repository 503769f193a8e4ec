#include "docx/planning/flow/flow_sorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace nxpdf::docx {
namespace {

layout::TextRun LooseRun(double top, double left, std::uint64_t paint_order = 0) {
  layout::TextRun run;
  run.top = top;
  run.left = left;
  run.paint_order = paint_order;
  return run;
}

std::vector<double> LeftsInOrder(const layout::Page& page, const std::vector<std::uint64_t>& order) {
  std::vector<double> lefts;
  for (const auto index : order) lefts.push_back(page.text_runs[index].left);
  return lefts;
}

// The tolerance orders are not transitive: the run at top 0.8 is more than
// 0.5 pt below the one at 0.0, yet each arrival is less than the front of the
// sorted prefix and goes there (worked by hand: 20 < 30 within 0.4 pt, then
// 10 < 20 within 0.4 pt).
TEST(FlowSorts, LooseRunsFollowTheInsertionProcedureNotTheGeometry) {
  layout::Page page;
  page.text_runs = {LooseRun(0.0, 30), LooseRun(0.4, 20), LooseRun(0.8, 10)};
  std::vector<std::uint64_t> order = {0, 1, 2};
  SortLooseRuns(page, order);
  EXPECT_EQ(LeftsInOrder(page, order), (std::vector<double>{10, 20, 30}));
}

TEST(FlowSorts, LineRunsByLeftBeyondHalfAPointThenPaintOrder) {
  layout::Page page;
  page.text_runs = {LooseRun(0, 50.4, 3), LooseRun(0, 50.0, 9), LooseRun(0, 10.0, 5)};
  std::vector<std::uint64_t> order = {0, 1, 2};
  SortLineRuns(page, order);
  // 50.0 and 50.4 are one place: paint order 3 goes before 9.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 0, 1}));
}

TEST(FlowSorts, PageParagraphsByTopLeftThenSemanticOrder) {
  struct Case {
    const char* name;
    std::vector<std::tuple<double, double, std::uint64_t>> paragraphs;  // top, left, semantic order
    std::vector<std::uint64_t> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"equal places and orders keep input order", {{10, 5, 4}, {10, 5, 4}, {10, 5, 4}}, {0, 1, 2}},
      {"equal places go by semantic order", {{10, 5, 9}, {10, 5, 2}}, {1, 0}},
      {"top first, exactly", {{10.01, 0, 1}, {10, 50, 2}}, {1, 0}},
      {"then left", {{10, 50, 1}, {10, 5, 2}}, {1, 0}},
      // A NaN top makes neither less, and no later key is asked.
      {"a NaN top stays where it is", {{nan, 5, 9}, {10, 5, 1}}, {0, 1}},
  };
  for (const auto& c : cases) {
    layout::Page page;
    for (const auto& [top, left, order] : c.paragraphs) {
      auto& p = page.paragraphs.emplace_back();
      p.top = top;
      p.left = left;
      p.structure_order = order;
    }
    EXPECT_EQ(ListPageParagraphsInOrder(page), c.expected) << c.name;
  }
}

TEST(FlowSorts, RunsByBaselineAreExactAndIgnoreLeftUnlessEqual) {
  layout::TextRun a = LooseRun(0, 100), b = LooseRun(0, 10), c = LooseRun(0, 50);
  a.explicit_baseline = 20.0;
  b.explicit_baseline = 20.01;  // 0.01 lower on the page: after a, whatever its left
  c.explicit_baseline = 20.0;
  std::vector<const layout::TextRun*> runs = {&a, &b, &c};
  SortRunsByBaseline(runs);
  EXPECT_EQ(runs, (std::vector<const layout::TextRun*>{&c, &a, &b}));
}

TEST(FlowSorts, PicturesAndTablesCompareTopsBeyondHalfAPoint) {
  struct Case {
    double second_top;
    bool second_first;
  };
  // The second object lies further left: it goes first only when the tops
  // count as equal (exactly 0.5 apart), not at 0.51.
  const auto first_after_sort = [](auto first, auto second, auto sort) {
    first.top = 100.0;
    first.left = 50.0;
    second.left = 10.0;
    std::vector<const decltype(first)*> objects = {&first, &second};
    sort(std::span(objects));
    return objects.front() == &second;
  };
  for (const Case c : {Case{100.5, true}, Case{100.51, false}, Case{99.5, true}, Case{99.49, true}}) {
    layout::Image picture;
    picture.top = c.second_top;
    EXPECT_EQ(first_after_sort(layout::Image{}, picture, SortPicturesByPosition), c.second_first) << c.second_top;
    layout::LayoutTable table;
    table.top = c.second_top;
    EXPECT_EQ(first_after_sort(layout::LayoutTable{}, table, SortTablesByPosition), c.second_first) << c.second_top;
  }
}

TEST(FlowSorts, FlowItemsByTopLeftThenPaintOrder) {
  using enum FlowBlockKind;
  std::vector<FlowItem> items = {
      {kTextContainer, 0, 20, 5, 7}, {kPicture, 0, 20, 5, 3}, {kTable, 0, 10, 90, 9}, {kTextContainer, 1, 20, 1, 8}};
  SortFlowItems(items);
  std::vector<std::uint64_t> paint_orders;
  for (const auto& item : items) paint_orders.push_back(item.paint_order);
  EXPECT_EQ(paint_orders, (std::vector<std::uint64_t>{9, 8, 3, 7}));
}

struct Keyed {
  int key;
  int id;
};

// Records every comparison by element id.
struct Recorder {
  std::vector<std::pair<int, int>>* log;
  bool operator()(const Keyed& a, const Keyed& b) const {
    log->emplace_back(a.id, b.id);
    return a.key < b.key;
  }
};

// 33 elements: a first part of 17 and a second part of 16 are each sorted
// on their own, and only then compared across.
TEST(FlowSorts, ThirtyThreeElementsSplitSeventeenAndSixteen) {
  std::vector<Keyed> items;
  for (int i = 0; i < 33; ++i) items.push_back({(i * 7) % 33, i});
  std::vector<std::pair<int, int>> log;
  SortStably(std::span<Keyed>(items), Recorder{&log});
  const auto side = [](int id) { return id < 17 ? 0 : 1; };
  std::size_t first_cross = 0;
  while (first_cross < log.size() && side(log[first_cross].first) == side(log[first_cross].second)) ++first_cross;
  ASSERT_LT(first_cross, log.size());
  // Before the merge: the first part's comparisons, then the second's.
  std::size_t at = 0;
  while (at < first_cross && side(log[at].first) == 0) ++at;
  EXPECT_GT(at, 0u);
  for (std::size_t i = at; i < first_cross; ++i) EXPECT_EQ(side(log[i].first), 1) << i;
  EXPECT_LT(at, first_cross);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(items[i].key, i);
}

// Any strict weak order gives exactly what std::stable_sort gives, through
// every path: insertion only, buffered merges, and a buffer too small for
// either part or none at all (split and rotate).
TEST(FlowSorts, MatchesTheStandardStableSortForStrictWeakOrders) {
  std::mt19937 random(12345);
  const auto less = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
  for (const std::size_t n : {0u, 1u, 2u, 31u, 32u, 33u, 64u, 65u, 100u, 257u, 1000u, 4099u}) {
    std::vector<Keyed> input;
    for (std::size_t i = 0; i < n; ++i) {
      input.push_back({static_cast<int>(random() % (n / 3 + 1)), static_cast<int>(i)});
    }
    std::vector<Keyed> expected = input;
    std::stable_sort(expected.begin(), expected.end(), less);
    const std::size_t half = n - n / 2;
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{7}, n / 4, half, n}) {
      std::vector<Keyed> items = input;
      std::vector<Keyed> buffer(capacity);
      SortStablyWithBuffer(std::span<Keyed>(items), std::span<Keyed>(buffer), less);
      bool same = true;
      for (std::size_t i = 0; i < n; ++i) same = same && items[i].id == expected[i].id;
      EXPECT_TRUE(same) << "n " << n << " buffer " << capacity;
    }
    std::vector<Keyed> items = input;
    SortStably(std::span<Keyed>(items), less);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(items[i].id, expected[i].id) << "n " << n;
  }
}

// Without any buffer a long input is split down to insertion-sorted ranges
// and merged by rotation; ties still keep their input order.
TEST(FlowSorts, NoBufferKeepsTiesInInputOrder) {
  std::vector<Keyed> items;
  for (int i = 0; i < 500; ++i) items.push_back({(499 - i) / 100, i});
  SortStablyWithBuffer(std::span<Keyed>(items), std::span<Keyed>(),
                       [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  // Keys 0..4, each block of 100 ids ascending: ids 400..499 have key 0.
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(items[i].key, i / 100);
    EXPECT_EQ(items[i].id, 400 - (i / 100) * 100 + i % 100);
  }
}

}  // namespace
}  // namespace nxpdf::docx
