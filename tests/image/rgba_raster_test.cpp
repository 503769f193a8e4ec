// Allocation of RGBA bitmaps under a byte budget and the positioned picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "image/image_samples.h"
#include "image/rgba_raster.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how RGBA bitmaps are allocated, reset in place, copied and moved into a result, and how a
// unit value becomes a byte. Sizes are checked against a caller's byte budget at four bytes per
// pixel, and a refusal comes back as an error code in the result. Each test therefore asserts
// success before it reads a bitmap. The tests share no state and can run in any order.
TEST(AllocateRgbaBitmap, FillsEveryPixelWithTheLittleEndianBytesOfTheFillValue) {
  struct Case {
    std::uint32_t width, height, fill;
    Bytes first_pixel;
  };
  const Case cases[] = {
      {1, 1, 0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
      {3, 2, 0x80FF0000u, {0x00, 0x00, 0xFF, 0x80}},  // R 0, G 0, B 255, A 128
      {2, 2, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The largest case needs 3 x 2 x 4 = 24 bytes, far under this limit, so only the fill is under
    // test.
    core::Result<RgbaBitmap> bitmap = AllocateRgbaBitmap(c.width, c.height, 1 << 20, c.fill);
    ASSERT_TRUE(bitmap.has_value()) << bitmap.message();
    EXPECT_EQ(bitmap->width, c.width);
    EXPECT_EQ(bitmap->height, c.height);
    // Widening the width first keeps the product out of 32-bit arithmetic. The check is fatal
    // because the loop below slices four bytes at a time and would run past the end of a size that
    // is not a multiple of four.
    ASSERT_EQ(bitmap->pixels.size(), std::size_t{c.width} * c.height * 4);
    for (std::size_t i = 0; i < bitmap->pixels.size(); i += 4) {
      EXPECT_EQ(Bytes(bitmap->pixels.begin() + i, bitmap->pixels.begin() + i + 4), c.first_pixel) << i;
    }
  }
}

TEST(AllocateRgbaBitmap, RefusesEmptySidesAndRequestsOverTheLimit) {
  struct Case {
    std::uint32_t width, height;
    std::uint64_t limit;
    core::ErrorCode code;
    const char* message;
  };
  const char* kEmpty = "RGBA bitmap dimensions must be non-zero";
  const char* kLimit = "RGBA bitmap exceeds the configured byte limit";
  const Case cases[] = {
      {1, 1, 3, core::LimitExceeded, kLimit},  // 4 bytes needed
      {0, 5, UINT64_MAX, core::InvalidArgument, kEmpty},
      {5, 0, UINT64_MAX, core::InvalidArgument, kEmpty},
      {0, 0, 0, core::InvalidArgument, kEmpty},  // the empty side is reported before the limit
      // (2^32 - 1)^2 pixels pass 2^62 - 1 whatever the byte limit.
      {0xFFFFFFFFu, 0xFFFFFFFFu, UINT64_MAX, core::LimitExceeded, kLimit},
      {100, 100, 39999, core::LimitExceeded, kLimit},
  };
  for (const Case& c : cases) {
    core::Result<RgbaBitmap> bitmap = AllocateRgbaBitmap(c.width, c.height, c.limit, 0);
    ASSERT_FALSE(bitmap.has_value()) << c.width << "x" << c.height;
    EXPECT_EQ(bitmap.code(), c.code);
    EXPECT_EQ(bitmap.message(), c.message);
  }
  // A limit equal to the byte count is accepted.
  EXPECT_TRUE(AllocateRgbaBitmap(100, 100, 40000, 0).has_value());
}

TEST(ResetRgbaBitmap, ClearsReusedStorageAndLeavesTheBitmapOnFailure) {
  // These 16 bytes of 0xFF are more than the 12 the reset below needs, so a byte it failed to
  // clear would still read 0xFF.
  core::Result<RgbaBitmap> painted = AllocateRgbaBitmap(2, 2, 1 << 10, 0xFFFFFFFFu);
  ASSERT_TRUE(painted.has_value());
  RgbaBitmap bitmap = std::move(*painted);
  // Smaller, in the storage of the opaque white one: transparent black.
  ASSERT_TRUE(ResetRgbaBitmap(bitmap, 1, 3, 1 << 10).has_value());
  EXPECT_EQ(bitmap.width, 1u);
  EXPECT_EQ(bitmap.height, 3u);
  EXPECT_EQ(bitmap.pixels, Bytes(12, 0));
  // Refused: 2 × 2 × 4 = 16 bytes over a limit of 15, and an empty side.
  bitmap.pixels[0] = 7;
  // The 7 written just before differs from the cleared 0, so a refused call that wiped the pixels
  // before checking the limit would show in the checks below.
  const core::Result<void> over = ResetRgbaBitmap(bitmap, 2, 2, 15);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  const core::Result<void> empty = ResetRgbaBitmap(bitmap, 0, 2, 1 << 10);
  EXPECT_EQ(empty.code(), core::InvalidArgument);
  EXPECT_EQ(bitmap.width, 1u);
  EXPECT_EQ(bitmap.height, 3u);
  EXPECT_EQ(bitmap.pixels[0], 7);
  EXPECT_EQ(bitmap.pixels.size(), 12u);
}

TEST(CopyRgbaBitmap, IsDeep) {
  // The limit of 8 is exactly 2 x 1 x 4. The low byte of the fill, 0x44, comes first in memory.
  core::Result<RgbaBitmap> original = AllocateRgbaBitmap(2, 1, 8, 0x11223344u);
  ASSERT_TRUE(original.has_value());
  RgbaBitmap copy = CopyRgbaBitmap(*original);
  // If the two shared storage, this write would turn the original's 0x44 into 0.
  copy.pixels[0] = 0;
  EXPECT_EQ(original->pixels[0], 0x44);
  EXPECT_EQ(copy.width, 2u);
  EXPECT_EQ(copy.height, 1u);
}

TEST(PositionedBitmap, MovingIntoAResultLeavesTheSourceEmpty) {
  PositionedBitmap picture;
  picture.width = 1;
  picture.height = 1;
  picture.pixels = {1, 2, 3, 4};
  picture.plane = {9};
  picture.x = 1.5;
  picture.placement_width = 0.5;
  // A moved-from vector is left empty by its move constructor, so bytes remaining in the source
  // would mean they had been copied.
  core::Result<PositionedBitmap> result = core::MakeValueResult(std::move(picture));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(picture.pixels.empty());  // NOLINT(bugprone-use-after-move): the move is what is tested
  EXPECT_TRUE(picture.plane.empty());
  EXPECT_EQ(result->pixels, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(result->plane, (Bytes{9}));
  EXPECT_EQ(result->x, 1.5);
  EXPECT_EQ(result->placement_width, 0.5);
}

TEST(UnitToByte, RoundsHalfAwayFromZeroAndClamps) {
  EXPECT_EQ(UnitToByte(0.5), 128);  // 127.5
  // Scaled by 255 this is 433.5, beyond a byte, so it has to be clamped before the conversion.
  EXPECT_EQ(UnitToByte(1.7), 255);
  EXPECT_EQ(UnitToByte(-3.0), 0);
}

}  // namespace
}  // namespace nxpdf::pdf
