/*
 * Covers the byte-level alpha steps for image samples: joining an alpha plane to gray or colour
 * samples, multiplying two planes, undoing a matte, and widening 0/1 samples to full bytes.
 * Functions that produce new buffers take a byte limit, while RemoveMatte changes the samples in
 * place. Bad shapes and values come back as errors with fixed messages.
 */
#include "color/alpha.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Rules out the size check, so a failure in these calls comes from the other arguments.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

TEST(AlphaTest, MergeAlphaIntoRgba) {
  const auto gray = MergeAlphaIntoRgba(Bytes{10, 20}, 1, Bytes{0, 255}, kNoLimit);
  ASSERT_TRUE(gray);
  // The one gray sample is repeated into red, green and blue, and the alpha byte follows.
  EXPECT_EQ(*gray, (Bytes{10, 10, 10, 0, 20, 20, 20, 255}));
  // An RGBA source loses its own alpha to the plane.
  const auto rgba = MergeAlphaIntoRgba(Bytes{1, 2, 3, 4}, 4, Bytes{9}, kNoLimit);
  ASSERT_TRUE(rgba);
  EXPECT_EQ(*rgba, (Bytes{1, 2, 3, 9}));
  EXPECT_EQ(MergeAlphaIntoRgba(Bytes{1, 2}, 2, Bytes{1}, kNoLimit).code(), core::InvalidArgument);
  EXPECT_EQ(MergeAlphaIntoRgba(Bytes{1, 2, 3}, 3, Bytes{1, 2}, kNoLimit).message(),
            "Alpha and source sample dimensions do not match");
  // Two pixels need 2 × 4 = 8 output bytes, so a limit of 7 fails and a limit of 8 is just enough.
  EXPECT_EQ(MergeAlphaIntoRgba(Bytes{1, 2}, 1, Bytes{1, 2}, 7).code(), core::LimitExceeded);
  EXPECT_TRUE(MergeAlphaIntoRgba(Bytes{1, 2}, 1, Bytes{1, 2}, 8));
}

TEST(AlphaTest, CombineAlphaPlanes) {
  const auto out = CombineAlphaPlanes(Bytes{255, 128, 1}, Bytes{255, 128, 127}, kNoLimit);
  ASSERT_TRUE(out);
  // Each pair is multiplied as fractions of 255: 128 × 128 / 255 = 64.25 gives 64, and 1 × 127 /
  // 255 = 0.498 gives 0.
  EXPECT_EQ(*out, (Bytes{255, 64, 0}));
  EXPECT_EQ(CombineAlphaPlanes(Bytes{1}, Bytes{1, 2}, kNoLimit).message(), "Alpha planes do not have matching dimensions");
  EXPECT_EQ(CombineAlphaPlanes(Bytes{1, 2}, Bytes{1, 2}, 1).message(), "Combined alpha plane exceeds the configured limit");
}

TEST(AlphaTest, RemoveMatte) {
  // ((200/255 - (1 - 128/255) * 1) / (128/255)) * 255 = 145.4
  Bytes samples{200, 200};
  const double matte[1] = {1.0};
  ASSERT_TRUE(RemoveMatte(samples, 1, Bytes{128, 0}, matte));
  // The second pixel has alpha 0, where the formula would divide by zero; its sample becomes 0
  // instead.
  EXPECT_EQ(samples, (Bytes{145, 0}));
  const double bad[1] = {1.5};
  EXPECT_EQ(RemoveMatte(samples, 1, Bytes{128, 0}, bad).message(), "Matte components must be finite values in [0, 1]");
  EXPECT_EQ(RemoveMatte(samples, 3, Bytes{128, 0}, matte).message(), "Matte buffers or component counts do not match");
}

TEST(AlphaTest, ExpandBilevelSamples) {
  const auto inverted = ExpandBilevelSamples(Bytes{0, 1, 1}, 1.0, 0.0, std::nullopt, kNoLimit);
  ASSERT_TRUE(inverted);
  // The decode pair 1, 0 sends sample 0 to 255 and sample 1 to 0. Without a key range there is no
  // alpha plane.
  EXPECT_EQ(inverted->samples, (Bytes{255, 0, 0}));
  EXPECT_TRUE(inverted->alpha.empty());
  const auto keyed = ExpandBilevelSamples(Bytes{0, 1, 1}, 0.0, 1.0, std::pair<std::uint8_t, std::uint8_t>{1, 1}, kNoLimit);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->samples, (Bytes{0, 255, 255}));
  // Samples inside the inclusive key range 1 to 1 become transparent, and the others stay opaque.
  EXPECT_EQ(keyed->alpha, (Bytes{255, 0, 0}));
  // Samples are only 0 or 1, so a key bound of 2 is refused.
  EXPECT_EQ(ExpandBilevelSamples(Bytes{0}, 0, 1, std::pair<std::uint8_t, std::uint8_t>{0, 2}, kNoLimit).code(),
            core::InvalidArgument);
  EXPECT_EQ(ExpandBilevelSamples(Bytes{2}, 0, 1, std::nullopt, kNoLimit).message(),
            "Bilevel image samples must contain only 0 or 1");
  EXPECT_EQ(ExpandBilevelSamples(Bytes{0, 1}, 0, 1, std::nullopt, 1).code(), core::LimitExceeded);
  EXPECT_EQ(ExpandBilevelSamples(Bytes{0}, std::numeric_limits<double>::infinity(), 1, std::nullopt, kNoLimit).message(),
            "Bilevel image Decode values must be finite");
}

}  // namespace
}  // namespace nxpdf::pdf
