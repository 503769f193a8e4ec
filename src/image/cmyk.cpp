// DeviceCMYK table conversion.
#include "image/cmyk.h"

#include <array>

namespace nxpdf::pdf {

#ifdef NXPDF_HAVE_CMYK_TABLE
// Generated at configure time from the sample grid data file.
extern const std::array<std::uint8_t, kCmykGridBytes> kDeviceCmykSrgbTable;
bool CmykGridIsPublishedTable() { return true; }
#else
namespace {
// Without the published grid the build samples the naive subtractive model
// R = 255 (1 - C)(1 - K) on the same grid, so the interpolation below works
// unchanged.
constexpr std::array<std::uint8_t, kCmykGridBytes> MakeFormulaGrid() {
  std::array<std::uint8_t, kCmykGridBytes> grid{};
  for (int c = 0; c < 9; ++c)
    for (int m = 0; m < 9; ++m)
      for (int y = 0; y < 9; ++y)
        for (int k = 0; k < 9; ++k) {
          // The K index varies fastest and the C index slowest, the same layout that kStride
          // describes in CmykToRgbLookup.
          const int index = (c * 729 + m * 81 + y * 9 + k) * 3;
          const int ink[3] = {c, m, y};
          // Red depends on C, green on M and blue on Y, each darkened by K. Half ink without K
          // gives (255 × 4 × 8 + 32) / 64 = 128.
          for (int ch = 0; ch < 3; ++ch) {
            // 255 × (8 - ink) × (8 - k) / 64, rounded to nearest.
            grid[index + ch] = static_cast<std::uint8_t>((255 * (8 - ink[ch]) * (8 - k) + 32) / 64);
          }
        }
  return grid;
}
constexpr std::array<std::uint8_t, kCmykGridBytes> kDeviceCmykSrgbTable = MakeFormulaGrid();
}  // namespace
bool CmykGridIsPublishedTable() { return false; }
#endif

std::span<const std::uint8_t, kCmykGridBytes> CmykToRgbGrid() { return kDeviceCmykSrgbTable; }

// Starts from the nearest grid point and adds one linear correction per axis, so it reads at most
// five grid samples instead of the sixteen corners of the cell.
void CmykToRgbLookup(std::uint8_t out[3], std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
  static constexpr int kStride[4] = {729, 81, 9, 1};
  // Grid points lie 32 apart, which is 8192 in this 8-bit fixed point.
  const int fixed[4] = {c * 256, m * 256, y * 256, k * 256};
  int nearest[4];
  int second[4];
  for (int axis = 0; axis < 4; ++axis) {
    nearest[axis] = (fixed[axis] + 4096) / 8192;
    const int below = fixed[axis] / 8192;
    // The second point is the other end of the interval. For 40, fixed is 10240, nearest 1 and
    // second 2; for 255, they are 65280, 8 and 7. Neither index leaves 0..8.
    second[axis] = below != nearest[axis] ? below : below + 1;
  }
  const std::uint8_t* grid = kDeviceCmykSrgbTable.data();
  const int base_index =
      nearest[0] * kStride[0] + nearest[1] * kStride[1] + nearest[2] * kStride[2] + nearest[3] * kStride[3];
  const std::uint8_t* base = grid + base_index * 3;
  int sum[3] = {base[0] * 256, base[1] * 256, base[2] * 256};
  for (int axis = 0; axis < 4; ++axis) {
    const int offset = fixed[axis] - nearest[axis] * 8192;
    if (offset == 0) continue;
    const int step = nearest[axis] - second[axis];
    const std::uint8_t* neighbour = grid + (base_index + (second[axis] - nearest[axis]) * kStride[axis]) * 3;
    for (int ch = 0; ch < 3; ++ch) {
      // The step sign makes the correction point towards the neighbour on either side. For 40 the
      // offset is 2048, and 2048 / 32 = 64 is a quarter of 256. Offsets are multiples of 256, so
      // the division is exact.
      sum[ch] += offset * step * (base[ch] - neighbour[ch]) / 32;
    }
  }
  for (int ch = 0; ch < 3; ++ch) {
    // The corrections are added independently and can push a sum below zero, which becomes 0. The
    // shift drops the fraction.
    out[ch] = sum[ch] < 0 ? 0 : static_cast<std::uint8_t>(sum[ch] >> 8);
  }
}

}  // namespace nxpdf::pdf
