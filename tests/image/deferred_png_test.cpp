// PNG files made when a page first places the picture: the same file as an
// immediate encoding, made once however many threads ask, and only for
// samples whose file cannot be refused later.
#include "image/deferred_png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>
#include <vector>

#include "image/encoded_image.h"
#include "support/png_reader.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 37 x 23 RGB ramp, too varied for a palette: the file keeps RGB.
Bytes Ramp(std::uint32_t width, std::uint32_t height) {
  Bytes samples;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      samples.insert(samples.end(), {static_cast<std::uint8_t>(7 * x), static_cast<std::uint8_t>(11 * y),
                                     static_cast<std::uint8_t>(x * y)});
    }
  }
  return samples;
}

TEST(DeferredPng, EightThreadsGetOneFileOfTheSamples) {
  const Bytes samples = Ramp(37, 23);
  const DeferredPng deferred(37, 23, 3, samples, 1 << 20);
  EXPECT_EQ(deferred.held_bytes(), samples.size());
  std::vector<const Bytes*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      const auto& file = deferred.File();
      if (file) seen[i] = &*file;
    });
  }
  for (std::thread& thread : threads) thread.join();
  // One file, handed to every thread.
  ASSERT_NE(seen[0], nullptr);
  for (const Bytes* file : seen) EXPECT_EQ(file, seen[0]);
  EXPECT_EQ(deferred.held_bytes(), seen[0]->size());
  // libpng reads back the samples, and the file is the one an immediate
  // encoding gives, so the package does not depend on when it was made.
  const test::RgbaPixels read = test::ReadPngAsRgba(*seen[0]);
  ASSERT_EQ(read.width, 37u);
  ASSERT_EQ(read.pixels.size(), 37u * 23 * 4);
  for (std::size_t k = 0; k < 37u * 23; ++k) {
    ASSERT_EQ(read.pixels[4 * k], samples[3 * k]) << k;
    ASSERT_EQ(read.pixels[4 * k + 1], samples[3 * k + 1]) << k;
    ASSERT_EQ(read.pixels[4 * k + 2], samples[3 * k + 2]) << k;
  }
  EXPECT_EQ(*seen[0], EncodePng(37, 23, 3, samples, 1 << 20).value());
}

TEST(DeferredPng, PictureFileReadsEitherForm) {
  EncodedImage plain;
  plain.encoded_bytes = {1, 2, 3};
  plain.decoded_samples = {9};
  ASSERT_TRUE(PictureFile(plain));
  EXPECT_EQ(Bytes(PictureFile(plain)->begin(), PictureFile(plain)->end()), (Bytes{1, 2, 3}));
  EXPECT_EQ(PictureHeldBytes(plain), 4u);

  // A sample buffer one byte short: the file is refused, and says why.
  EncodedImage broken;
  broken.deferred_png = std::make_shared<const DeferredPng>(2, 2, 1, Bytes{1, 2, 3}, 1 << 20);
  EXPECT_EQ(PictureHeldBytes(broken), 3u);
  const auto refused = PictureFile(broken);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "PNG sample buffer size does not match its dimensions");
  EXPECT_EQ(PictureHeldBytes(broken), 0u);
}

TEST(DeferredPng, OnlySamplesWhoseFileCannotBeRefusedWait) {
  // 16 x 16 RGB: 16 rows of 1 + 48 bytes, 784 bytes for zlib, whose bound
  // is 784 + (784 >> 12) + (784 >> 14) + (784 >> 25) + 13 = 797; with the
  // signature (8), IHDR (25), a full PLTE (780) and tRNS (268), IDAT's frame
  // (12) and IEND (12) the file is at most 1902 bytes.
  const Bytes rgb(16 * 16 * 3, 40);
  struct Case {
    const char* what;
    std::uint32_t width, height, channels;
    std::size_t samples;
    std::uint64_t limit;
    bool fits;
  };
  const Case cases[] = {
      {"room for the largest file", 16, 16, 3, rgb.size(), 1902, true},
      {"one byte less", 16, 16, 3, rgb.size(), 1901, false},
      {"samples short of the size", 16, 16, 3, rgb.size() - 1, 1 << 20, false},
      {"samples past the size", 16, 15, 3, rgb.size(), 1 << 20, false},
      {"no width", 0, 16, 3, 0, 1 << 20, false},
      {"two channels", 16, 24, 2, rgb.size(), 1 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitsDeferredPng(c.width, c.height, c.channels, std::span(rgb).first(c.samples), c.limit), c.fits);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
