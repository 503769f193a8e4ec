// The page's memo of encoded rasters hands out exactly what the encoder would
// write, deflating each distinct raster once.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/encoded_image.h"
#include "image/png_memo.h"
#include "image/raster_fallback.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kLimit = 1 << 20;

// 16 × 16 RGBA (enough pixels for the encoder's palette reduction to be
// tried), one byte changed by `seed`.
Bytes Raster(std::uint8_t seed) {
  Bytes pixels(16 * 16 * 4);
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 7 % 251);
  pixels[100] = seed;
  return pixels;
}

TEST(PngEncodingMemo, DeflatesEachDistinctRasterOnce) {
  const Bytes a = Raster(1);
  const Bytes b = Raster(2);
  PngEncodingMemo memo(kLimit);
  struct Use {
    const char* what;
    std::uint32_t width, height;
    const Bytes& pixels;
    std::uint64_t encodes_after;
  };
  // The same bytes as 16 × 16 and as 32 × 8 are two rasters.
  const Use uses[] = {
      {"first", 16, 16, a, 1}, {"again", 16, 16, a, 1}, {"one byte off", 16, 16, b, 2},
      {"other shape", 32, 8, a, 3}, {"first, third time", 16, 16, a, 3},
  };
  for (const Use& use : uses) {
    SCOPED_TRACE(use.what);
    core::Result<Bytes> kept = memo.Encode(use.width, use.height, 4, use.pixels, kLimit);
    ASSERT_TRUE(kept.has_value()) << kept.message();
    EXPECT_EQ(*kept, EncodePng(use.width, use.height, 4, use.pixels, kLimit).value());
    core::Result<RgbaBitmap> read = DecodePng(*kept, kLimit);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->width, use.width);
    EXPECT_EQ(read->pixels, use.pixels);
    EXPECT_EQ(memo.encodes(), use.encodes_after);
  }
}

TEST(PngEncodingMemo, KeptFilesMeetEachCallersLimitAndTheBudget) {
  const Bytes a = Raster(1);
  const std::uint64_t size = EncodePng(16, 16, 4, a, kLimit).value().size();
  ASSERT_FALSE(EncodePng(16, 16, 4, a, size - 1).has_value());
  PngEncodingMemo memo(kLimit);
  ASSERT_TRUE(memo.Encode(16, 16, 4, a, kLimit).has_value());
  // A byte under the file's size fails as the encoder fails; the exact size passes.
  const core::Result<Bytes> tight = memo.Encode(16, 16, 4, a, size - 1);
  ASSERT_FALSE(tight.has_value());
  EXPECT_EQ(tight.code(), core::LimitExceeded);
  EXPECT_EQ(tight.message(), "PNG output exceeds the configured limit");
  EXPECT_TRUE(memo.Encode(16, 16, 4, a, size).has_value());
  EXPECT_EQ(memo.encodes(), 1u);
  // A refused raster is not kept; a budget a byte short keeps nothing.
  const core::Result<Bytes> bad = memo.Encode(16, 15, 4, a, kLimit);
  EXPECT_EQ(bad.code(), core::InvalidArgument);
  PngEncodingMemo small(size - 1);
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(small.Encode(16, 16, 4, a, kLimit).has_value());
  EXPECT_EQ(small.encodes(), 2u);
  PngEncodingMemo exact(size);
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(exact.Encode(16, 16, 4, a, kLimit).has_value());
  EXPECT_EQ(exact.encodes(), 1u);
}

}  // namespace
}  // namespace nxpdf::pdf
