#include "layout/box_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace nxpdf::layout {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Item 0 and 1 sit side by side in one row of 32 pt buckets, item 2 is a
// band across four buckets below them, item 3 has no box, item 4 no finite
// one, and item 5 is a square wide enough to be kept aside from the buckets.
std::vector<std::optional<Box>> PageBoxes() {
  return {Box{0, 0, 10, 10},   Box{20, 0, 30, 10},     Box{0, 40, 100, 50}, std::nullopt,
          Box{kNaN, 0, 5, 5}, Box{300, 300, 700, 700}};
}

TEST(BoxIndex, FindsEachBoxThatMeetsTheQueryOnce) {
  struct Case {
    const char* name;
    Box query;
    std::vector<std::uint64_t> found;
  };
  const Case cases[] = {
      {"a point inside one box", {5, 5, 5, 5}, {0, 4}},
      {"corners and edges touching count", {10, 10, 20, 20}, {0, 1, 4}},
      {"a gap between boxes meets neither", {11, 0, 19, 10}, {4}},
      {"a band met far from its own corner", {90, 45, 95, 46}, {2, 4}},
      {"a query over every bucket gives each box once", {-5, -5, 800, 800}, {0, 1, 2, 4, 5}},
      {"a wide box met well inside it", {500, 500, 501, 501}, {4, 5}},
      {"beyond every box", {-100, -100, -50, -50}, {4}},
      {"a query that is not finite meets every box there is", {kNaN, 0, 1, 1}, {0, 1, 2, 4, 5}},
  };
  const std::vector<std::optional<Box>> boxes = PageBoxes();
  const BoxIndex index(boxes);
  for (const Case& c : cases) {
    EXPECT_EQ(index.Query(c.query), c.found) << c.name;
    std::vector<std::uint64_t> visited;
    EXPECT_FALSE(index.Any(c.query, [&](std::uint64_t i) {
      visited.push_back(i);
      return false;
    })) << c.name;
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, c.found) << c.name;
  }
}

TEST(BoxIndex, AnyStopsAtTheFirstYes) {
  const std::vector<std::optional<Box>> boxes = PageBoxes();
  const BoxIndex index(boxes);
  int visits = 0;
  EXPECT_TRUE(index.Any({-5, -5, 800, 800}, [&](std::uint64_t) { return ++visits == 2; }));
  EXPECT_EQ(visits, 2);
  EXPECT_FALSE(index.Any({200, 0, 210, 10}, [](std::uint64_t i) { return i != 4; }));
}

TEST(BoxIndex, BoxesFarApartStayApart) {
  // 200,000 pt apart: the buckets widen to cover both within their limit,
  // and a query near one finds only it.
  const std::vector<std::optional<Box>> boxes = {Box{0, 0, 10, 10}, Box{200000, 200000, 200010, 200010},
                                                 Box{100000, 0, 100001, 1}};
  const BoxIndex index(boxes);
  EXPECT_EQ(index.Query({5, 5, 6, 6}), std::vector<std::uint64_t>{0});
  EXPECT_EQ(index.Query({200005, 200005, 200005, 200005}), std::vector<std::uint64_t>{1});
  EXPECT_EQ(index.Query({100000.5, 0.5, 100000.5, 0.5}), std::vector<std::uint64_t>{2});
  EXPECT_TRUE(index.Query({150000, 150000, 150001, 150001}).empty());
}

TEST(BoxIndex, AnEmptyIndexFindsNothing) {
  const BoxIndex empty;
  EXPECT_TRUE(empty.Query({0, 0, 1, 1}).empty());
  const std::vector<std::optional<Box>> none = {std::nullopt, std::nullopt};
  EXPECT_TRUE(BoxIndex(none).Query({0, 0, 1, 1}).empty());
  EXPECT_TRUE(BoxIndex(none).Query({kNaN, 0, 1, 1}).empty());
}

}  // namespace
}  // namespace nxpdf::layout
