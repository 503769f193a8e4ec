// DeviceCMYK conversion: grid points read their entry on whichever grid the
// build carries; the interpolation is checked against hand-worked values on
// the formula grid, and the telling entries and the clamp of negative sums
// when the published table is compiled in.
#include <gtest/gtest.h>

#include <array>

#include "image/cmyk.h"

namespace nxpdf::pdf {
namespace {

using Rgb = std::array<int, 3>;

Rgb Lookup(int c, int m, int y, int k) {
  std::uint8_t out[3];
  CmykToRgbLookup(out, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(y),
                  static_cast<std::uint8_t>(k));
  return {out[0], out[1], out[2]};
}

Rgb Grid(int ci, int mi, int yi, int ki) {
  const auto grid = CmykToRgbGrid();
  const std::size_t at = static_cast<std::size_t>(ci * 729 + mi * 81 + yi * 9 + ki) * 3;
  return {grid[at], grid[at + 1], grid[at + 2]};
}

TEST(CmykLookupTest, PaperAndFullInkAreWhiteAndBlack) {
  EXPECT_EQ(Lookup(0, 0, 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Lookup(255, 255, 255, 255), (Rgb{0, 0, 0}));
}

TEST(CmykLookupTest, GridValuesReadTheirEntryExactly) {
  // Every multiple of 32 up to 224 is a grid point: nothing is added on its
  // axis.
  for (int ci = 0; ci < 8; ci += 3)
    for (int mi = 0; mi < 8; mi += 2)
      for (int yi = 1; yi < 8; yi += 3)
        for (int ki = 0; ki < 8; ++ki) {
          ASSERT_EQ(Lookup(ci * 32, mi * 32, yi * 32, ki * 32), Grid(ci, mi, yi, ki)) << ci << mi << yi << ki;
        }
  EXPECT_EQ(Lookup(32, 0, 0, 0), Grid(1, 0, 0, 0));
}

// The interpolation on the formula grid (the grid of every build without the
// published table), worked out by hand. Grid point i of an ink holds
// round(255 (8 - i) (8 - k) / 64): index 0 is 255, index 1 is 223, index 7
// is 32, index 8 is 0; with K at index 1 as well, index 1 is 195.
//   16: nearest index 1 (223), half way back to index 0: 223 + 32/2 = 239.
//   15: nearest index 0 (255), 15/32 of the way to index 1: 255 - 15 = 240.
//   255: nearest index 8 (0), 1/32 back toward index 7: 0 + 32/32 = 1.
//   C = K = 16: red starts at 195 and gains 14 from each axis: 223; green
//   and blue start at 223 and gain 16 from K alone: 239.
TEST(CmykLookupTest, FormulaGridInterpolationByHand) {
  if (CmykGridIsPublishedTable()) GTEST_SKIP() << "built with the published table";
  struct Case {
    int c, m, y, k;
    Rgb rgb;
  };
  const Case cases[] = {
      {16, 0, 0, 0, {239, 255, 255}},  {0, 16, 0, 0, {255, 239, 255}},  {0, 0, 16, 0, {255, 255, 239}},
      {0, 0, 0, 16, {239, 239, 239}},  {15, 0, 0, 0, {240, 255, 255}},  {0, 15, 0, 0, {255, 240, 255}},
      {0, 0, 15, 0, {255, 255, 240}},  {0, 0, 0, 15, {240, 240, 240}},  {255, 0, 0, 0, {1, 255, 255}},
      {0, 0, 0, 255, {1, 1, 1}},       {16, 0, 0, 16, {223, 239, 239}}, {32, 0, 0, 0, {223, 255, 255}},
      {0, 0, 0, 128, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lookup(c.c, c.m, c.y, c.k), c.rgb) << c.c << " " << c.m << " " << c.y << " " << c.k;
  }
}

TEST(CmykLookupTest, PublishedTableEntriesAndClamping) {
  if (!CmykGridIsPublishedTable()) GTEST_SKIP() << "built with the formula grid";
  EXPECT_EQ(Grid(0, 0, 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Grid(8, 8, 8, 8), (Rgb{0, 0, 0}));
  EXPECT_EQ(Grid(0, 0, 0, 8), (Rgb{34, 30, 31}));
  EXPECT_EQ(Grid(8, 0, 0, 0), (Rgb{0, 174, 239}));
  EXPECT_EQ(Grid(0, 8, 0, 0), (Rgb{237, 0, 140}));
  EXPECT_EQ(Grid(0, 0, 8, 0), (Rgb{255, 241, 0}));
  // Blue of this colour interpolates below zero: it clamps to 0 instead of
  // wrapping to a bright value.
  EXPECT_EQ(Lookup(0, 45, 205, 235)[2], 0);
  EXPECT_EQ(Lookup(0, 140, 175, 235)[2], 0);
}

TEST(CmykLookupTest, FormulaGridIsSubtractive) {
  if (CmykGridIsPublishedTable()) GTEST_SKIP() << "built with the published table";
  EXPECT_EQ(Grid(8, 0, 0, 0), (Rgb{0, 255, 255}));
  EXPECT_EQ(Grid(0, 0, 0, 4), (Rgb{128, 128, 128}));
}

}  // namespace
}  // namespace nxpdf::pdf
