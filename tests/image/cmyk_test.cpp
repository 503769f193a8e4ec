// DeviceCMYK conversion: the interpolation rules hold on whichever grid the
// build carries; the telling entries and the clamp of negative sums are
// checked when the published table is compiled in.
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

TEST(CmykLookupTest, SixteenInterpolatesHalfWayBackAndFifteenTowardTheNextIndex) {
  // 16 belongs to index 1 and weighs index 0 by half; 15 belongs to index 0
  // and weighs index 1 by 120/256. Checked on each axis in turn, with the
  // other axes on grid points.
  for (int axis = 0; axis < 4; ++axis) {
    for (int other : {0, 3, 6}) {
      int at[4] = {other, other, other, other};
      int value[4] = {other * 32, other * 32, other * 32, other * 32};
      auto grid_at = [&](int index) {
        int i[4] = {at[0], at[1], at[2], at[3]};
        i[axis] = index;
        return Grid(i[0], i[1], i[2], i[3]);
      };
      const Rgb g0 = grid_at(0), g1 = grid_at(1);
      value[axis] = 16;
      const Rgb sixteen = Lookup(value[0], value[1], value[2], value[3]);
      value[axis] = 15;
      const Rgb fifteen = Lookup(value[0], value[1], value[2], value[3]);
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(sixteen[ch], (128 * g1[ch] + 128 * g0[ch]) >> 8) << axis;
        EXPECT_EQ(fifteen[ch], (136 * g0[ch] + 120 * g1[ch]) >> 8) << axis;
      }
    }
  }
}

TEST(CmykLookupTest, TheTopValueInterpolatesFromTheLastGridPointDown) {
  // 255 is nearest to index 8 (256) and leans 1/32 toward index 7.
  for (int ki : {0, 4}) {
    const Rgb g8 = Grid(8, 0, 0, ki), g7 = Grid(7, 0, 0, ki);
    const Rgb v = Lookup(255, 0, 0, ki * 32);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(v[ch], (256 * g8[ch] + 8 * (g7[ch] - g8[ch])) >> 8);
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
  EXPECT_EQ(Lookup(0, 0, 0, 255)[0], 34 + ((8 * (Grid(0, 0, 0, 7)[0] - 34)) >> 8));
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
