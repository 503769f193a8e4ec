// Dropping positions of a list in place: the kept items keep their order,
// and the test is asked once for each position, first to last.
#include "layout/analysis/erase_positions.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace nxpdf::layout {
namespace {

TEST(ErasePositions, KeepsTheOthersInOrder) {
  struct Case {
    const char* name;
    std::vector<bool> drop;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"none", {false, false, false, false, false}, {"a", "b", "c", "d", "e"}},
      {"all", {true, true, true, true, true}, {}},
      {"first", {true, false, false, false, false}, {"b", "c", "d", "e"}},
      {"last", {false, false, false, false, true}, {"a", "b", "c", "d"}},
      {"every other", {true, false, true, false, true}, {"b", "d"}},
      {"a run in the middle", {false, true, true, true, false}, {"a", "e"}},
  };
  for (const Case& test : cases) {
    // Strings longer than the small-string buffer, so a kept item that moves
    // carries its heap text along.
    std::vector<std::string> items;
    for (const char* letter : {"a", "b", "c", "d", "e"}) items.push_back(std::string(letter) + std::string(40, '.'));
    std::vector<std::size_t> asked;
    ErasePositions(items, [&](std::size_t i) {
      asked.push_back(i);
      return test.drop[i];
    });
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << test.name;
    ASSERT_EQ(items.size(), test.expected.size()) << test.name;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i], test.expected[i] + std::string(40, '.')) << test.name << ", item " << i;
    }
  }
}

TEST(ErasePositions, MoveOnlyItemsAndAnEmptyList) {
  std::vector<std::unique_ptr<int>> items;
  for (int i = 0; i < 4; ++i) items.push_back(std::make_unique<int>(i * 10));
  ErasePositions(items, [](std::size_t i) { return i == 1; });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(*items[0], 0);
  EXPECT_EQ(*items[1], 20);
  EXPECT_EQ(*items[2], 30);

  std::vector<std::unique_ptr<int>> empty;
  ErasePositions(empty, [](std::size_t) { return true; });
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace nxpdf::layout
