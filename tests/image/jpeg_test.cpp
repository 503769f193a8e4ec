// JPEG decoding: colour spaces, /ColorTransform 0, the sample limit, damaged
// data, and the raster fallback of every kind of JPEG. Fixtures are encoded
// here with libjpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image/cmyk.h"
#include "image/jpeg_fixture.h"
#include "image/jpeg.h"
#include "image/raster_fallback.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::EncodeJpeg;
using fixtures::JpegRecipe;
using fixtures::Markers;
constexpr std::uint64_t kBigLimit = 1ull << 30;

// A picture of four flat quadrants, each a colour from `colours`.
Bytes Quadrants(int width, int height, const std::vector<Bytes>& colours) {
  Bytes s;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto& c = colours[(y >= height / 2) * 2 + (x >= width / 2)];
      s.insert(s.end(), c.begin(), c.end());
    }
  }
  return s;
}

void ExpectNear(const Bytes& actual, const Bytes& expected, int tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  int worst = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) worst = std::max(worst, std::abs(actual[i] - expected[i]));
  EXPECT_LE(worst, tolerance);
}

const std::vector<Bytes> kRgbQuadrants{{200, 30, 40}, {20, 180, 60}, {30, 40, 220}, {250, 250, 10}};
const std::vector<Bytes> kCmykQuadrants{{255, 0, 0, 0}, {0, 200, 30, 0}, {10, 20, 30, 255}, {0, 0, 0, 0}};

struct DecodeCase {
  const char* name;
  JpegRecipe recipe;
  bool color_transform_zero;
  std::uint32_t channels;
  bool adobe;
};

class JpegDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(JpegDecodeTest, DecodesToTheEncodedSamples) {
  const DecodeCase& c = GetParam();
  const int w = 32, h = 24;
  const Bytes source = c.recipe.components == 1 ? Quadrants(w, h, {{0}, {90}, {170}, {255}})
                       : c.recipe.components == 3 ? Quadrants(w, h, kRgbQuadrants)
                                                : Quadrants(w, h, kCmykQuadrants);
  const Bytes jpeg = EncodeJpeg(c.recipe, w, h, source);
  auto r = DecodeJpeg(jpeg, kBigLimit, c.color_transform_zero);
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(r->width, 32u);
  EXPECT_EQ(r->height, 24u);
  EXPECT_EQ(r->channels, c.channels);
  EXPECT_EQ(r->adobe_marker, c.adobe);
  ExpectNear(r->samples, source, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegDecodeTest,
    ::testing::Values(
        DecodeCase{"baseline_ycbcr", {3, JCS_RGB, JCS_YCbCr, Markers::Default, false, false}, false, 3, false},
        DecodeCase{"progressive_ycbcr", {3, JCS_RGB, JCS_YCbCr, Markers::Default, true, false}, false, 3, false},
        DecodeCase{"grey", {1, JCS_GRAYSCALE, JCS_GRAYSCALE, Markers::Default, false, false}, false, 1, false},
        DecodeCase{"grey_with_transform_zero", {1, JCS_GRAYSCALE, JCS_GRAYSCALE, Markers::Default, false, false},
                   true, 1, false},
        DecodeCase{"cmyk_with_adobe", {4, JCS_CMYK, JCS_CMYK, Markers::Adobe, false, false}, false, 4, true},
        DecodeCase{"cmyk_without_adobe", {4, JCS_CMYK, JCS_CMYK, Markers::None, false, false}, false, 4, false},
        DecodeCase{"ycck", {4, JCS_CMYK, JCS_YCCK, Markers::Adobe, false, false}, false, 4, true},
        // Stored as RGB but labelled like YCbCr (ids 1, 2, 3, no markers):
        // only /ColorTransform 0 reads it right.
        DecodeCase{"rgb_unmarked_transform_zero", {3, JCS_RGB, JCS_RGB, Markers::None, false, true}, true, 3,
                   false},
        // A JFIF marker makes libjpeg insist on YCbCr; /ColorTransform 0
        // still wins.
        DecodeCase{"rgb_jfif_transform_zero", {3, JCS_RGB, JCS_RGB, Markers::Jfif, false, true}, true, 3, false},
        // The data's own Adobe segment (transform 1) decides over the PDF.
        DecodeCase{"ycbcr_adobe_transform_zero", {3, JCS_RGB, JCS_YCbCr, Markers::Adobe, false, false}, true, 3,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame header as libjpeg wrote it, found past the segments before it,
// and nothing from data cut short or without a frame.
TEST(ReadJpegFrameTest, SizeAndComponentsWithoutDecoding) {
  const Bytes rgb = fixtures::EncodeJpeg({}, 24, 10, Bytes(24 * 10 * 3, 90));
  ASSERT_FALSE(rgb.empty());
  const std::optional<JpegFrame> frame = ReadJpegFrame(rgb);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 24u);
  EXPECT_EQ(frame->height, 10u);
  EXPECT_EQ(frame->components, 3u);
  std::size_t sof = 2;
  while (sof + 1 < rgb.size() && !(rgb[sof] == 0xFF && rgb[sof + 1] == 0xC0)) ++sof;
  EXPECT_FALSE(ReadJpegFrame(std::span(rgb).first(sof + 6)));  // cut inside the frame header
  EXPECT_FALSE(ReadJpegFrame(std::span(rgb).first(2)));
  EXPECT_FALSE(ReadJpegFrame(Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}));  // a scan before any frame
  EXPECT_FALSE(ReadJpegFrame(Bytes{0x89, 'P', 'N', 'G'}));
}

TEST(JpegDecodeEdgeTest, UnmarkedRgbWithoutTransformZeroIsConvertedFromYCbCr) {
  const Bytes source = Quadrants(16, 16, kRgbQuadrants);
  for (Markers markers : {Markers::None, Markers::Jfif}) {
    const Bytes jpeg = EncodeJpeg({3, JCS_RGB, JCS_RGB, markers, false, true}, 16, 16, source);
    auto r = DecodeJpeg(jpeg, kBigLimit, false);
    ASSERT_TRUE(r);
    // Read through the YCbCr transform, the first quadrant is far from its
    // encoded red.
    EXPECT_GT(std::abs(int{r->samples[0]} - 200) + std::abs(int{r->samples[1]} - 30), 60);
  }
}

TEST(JpegDecodeEdgeTest, TheLimitBoundsTheDecodedSamples) {
  const Bytes jpeg = EncodeJpeg({}, 10, 7, Quadrants(10, 7, kRgbQuadrants));
  ASSERT_TRUE(DecodeJpeg(jpeg, 10 * 7 * 3, false));
  auto r = DecodeJpeg(jpeg, 10 * 7 * 3 - 1, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), core::LimitExceeded);
  EXPECT_EQ(r.message(), "Decoded JPEG samples exceed the configured limit");
}

TEST(JpegDecodeEdgeTest, DamagedDataFailsWithTheLibraryText) {
  // Noise makes the scan data most of the file.
  Bytes noise(64 * 64 * 3);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  const Bytes jpeg = EncodeJpeg({}, 64, 64, noise);
  struct Case {
    Bytes data;
    core::ErrorCode code;
    std::string prefix;
  } cases[] = {
      {Bytes{}, core::InvalidArgument, "JPEG input is empty"},
      {Bytes{1, 2, 3, 4}, core::MalformedPdf, "Unable to read the JPEG header: "},
      {Bytes(jpeg.begin(), jpeg.begin() + 20), core::MalformedPdf, "Unable to read the JPEG header: "},
      // Truncated scan data is only a warning for libjpeg; here it fails.
      {Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3), core::MalformedPdf, "Unable to decode JPEG samples: "},
  };
  for (const auto& c : cases) {
    auto r = DecodeJpeg(c.data, kBigLimit, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.code(), c.code);
    EXPECT_EQ(r.message().rfind(c.prefix, 0), 0u) << r.message();
    if (c.prefix.back() == ' ') {
      EXPECT_GT(r.message().size(), c.prefix.size()) << "library text is missing";
    }
  }
}

TEST(JpegRasterFallbackTest, EveryColourSpaceBecomesOpaqueRgba) {
  const int w = 16, h = 16;
  struct Case {
    JpegRecipe recipe;
    Bytes source;
  } cases[] = {
      {{1, JCS_GRAYSCALE, JCS_GRAYSCALE}, Quadrants(w, h, {{0}, {90}, {170}, {255}})},
      {{}, Quadrants(w, h, kRgbQuadrants)},
  };
  for (const auto& c : cases) {
    const Bytes jpeg = EncodeJpeg(c.recipe, w, h, c.source);
    auto samples = DecodeJpeg(jpeg, kBigLimit, false);
    ASSERT_TRUE(samples);
    auto rgba = DecodeRasterFallback("jpg", jpeg, kBigLimit);
    ASSERT_TRUE(rgba) << rgba.message();
    ASSERT_EQ(rgba->pixels.size(), std::size_t{w} * h * 4);
    const std::uint32_t ch = samples->channels;
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
      const std::uint8_t* s = samples->samples.data() + i * ch;
      std::uint8_t expected[3];
      if (ch == 1) {
        expected[0] = expected[1] = expected[2] = s[0];
      } else {
        std::copy(s, s + 3, expected);
      }
      ASSERT_EQ(rgba->pixels[i * 4], expected[0]) << i;
      ASSERT_EQ(rgba->pixels[i * 4 + 1], expected[1]) << i;
      ASSERT_EQ(rgba->pixels[i * 4 + 2], expected[2]) << i;
      ASSERT_EQ(rgba->pixels[i * 4 + 3], 255) << i;
    }
  }
}

// CMYK pictures: a file with an Adobe segment stores every ink inverted
// (255 - ink), so it must show exactly as the plain file of the same inks.
// On the formula grid (builds without the published table) the colours are
// the hand-worked ones of cmyk_test: no ink is white, full cyan is
// (1, 255, 255), K 128 is mid grey, C = K = 16 is (223, 239, 239).
TEST(JpegRasterFallbackTest, AdobeCmykStoresInvertedInks) {
  const int w = 16, h = 16;  // one 8 x 8 block per quadrant: flat blocks survive exactly
  const std::vector<Bytes> inks{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 128}, {16, 0, 0, 16}};
  std::vector<Bytes> inverted;
  for (const Bytes& ink : inks) inverted.push_back({Bytes{static_cast<std::uint8_t>(255 - ink[0]),
                                                          static_cast<std::uint8_t>(255 - ink[1]),
                                                          static_cast<std::uint8_t>(255 - ink[2]),
                                                          static_cast<std::uint8_t>(255 - ink[3])}});
  const Bytes plain_source = Quadrants(w, h, inks);
  const Bytes adobe_source = Quadrants(w, h, inverted);
  const Bytes plain = EncodeJpeg({4, JCS_CMYK, JCS_CMYK, Markers::None}, w, h, plain_source);
  const Bytes adobe = EncodeJpeg({4, JCS_CMYK, JCS_CMYK, Markers::Adobe}, w, h, adobe_source);
  // The stored samples come back as written.
  auto plain_samples = DecodeJpeg(plain, kBigLimit, false);
  auto adobe_samples = DecodeJpeg(adobe, kBigLimit, false);
  ASSERT_TRUE(plain_samples && adobe_samples);
  ASSERT_EQ(plain_samples->samples, plain_source);
  ASSERT_EQ(adobe_samples->samples, adobe_source);

  auto plain_rgba = DecodeRasterFallback("jpg", plain, kBigLimit);
  auto adobe_rgba = DecodeRasterFallback("jpg", adobe, kBigLimit);
  ASSERT_TRUE(plain_rgba) << plain_rgba.message();
  ASSERT_TRUE(adobe_rgba) << adobe_rgba.message();
  EXPECT_EQ(adobe_rgba->pixels, plain_rgba->pixels);
  if (CmykGridIsPublishedTable()) return;
  const Bytes expected = Quadrants(w, h, {{255, 255, 255, 255}, {1, 255, 255, 255}, {128, 128, 128, 255},
                                          {223, 239, 239, 255}});
  EXPECT_EQ(plain_rgba->pixels, expected);
}

TEST(JpegRasterFallbackTest, PlainCmykIsNotInverted) {
  // Pure cyan ink without the Adobe convention shows as a light blue-green,
  // not as its negative.
  const Bytes cyan = EncodeJpeg({4, JCS_CMYK, JCS_CMYK, Markers::None}, 8, 8, Quadrants(8, 8, {{255, 0, 0, 0},
                                                                                              {255, 0, 0, 0},
                                                                                              {255, 0, 0, 0},
                                                                                              {255, 0, 0, 0}}));
  auto rgba = DecodeRasterFallback("jpeg", cyan, kBigLimit);
  ASSERT_TRUE(rgba);
  EXPECT_LT(rgba->pixels[0], 60);
  EXPECT_GT(rgba->pixels[2], 150);
}

TEST(JpegRasterFallbackTest, TheRgbaLimitApplies) {
  const Bytes jpeg = EncodeJpeg({1, JCS_GRAYSCALE, JCS_GRAYSCALE}, 10, 10, Bytes(100, 7));
  ASSERT_TRUE(DecodeRasterFallback("jpg", jpeg, 400));
  auto r = DecodeRasterFallback("jpg", jpeg, 399);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), core::LimitExceeded);
  EXPECT_EQ(r.message(), "Decoded JPEG raster exceeds the RGBA limit");
}

}  // namespace
}  // namespace nxpdf::pdf
