#include "docx/fixed/cell_shading.h"

#include <gtest/gtest.h>

namespace nxpdf::docx {
namespace {

TEST(SubtractRectangle, CutsStripsInOrderAndKeepsMissedPieces) {
  struct Case {
    const char* name;
    CutRectangle cut;
    std::vector<CutRectangle> expected;
  };
  const Case cases[] = {
      {"hole in the middle", {4, 4, 6, 6}, {{0, 0, 10, 4}, {0, 6, 10, 10}, {0, 4, 4, 6}, {6, 4, 10, 6}}},
      {"far away", {20, 20, 30, 30}, {{0, 0, 10, 10}}},
      {"touching edge only", {10, 0, 12, 10}, {{0, 0, 10, 10}}},
      {"covers the left half", {-1, -1, 5, 11}, {{5, 0, 10, 10}}},
      {"covers all", {-1, -1, 11, 11}, {}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(SubtractRectangle({{0, 0, 10, 10}}, test.cut), test.expected) << test.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
