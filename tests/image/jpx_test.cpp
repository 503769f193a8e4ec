// JPEG 2000 decoding: codec detection, component layouts, precision and
// subsampling, sYCC and CMYK, raw mode, the memory limit before decoding,
// and the alpha modes. Fixtures are encoded losslessly here with OpenJPEG,
// plus one file made by the opj_compress tool when it is installed.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/jpx.h"
#include "image/jpx_fixture.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kBigLimit = 1ull << 30;

using fixtures::Component;
using fixtures::EncodeJpx;

// Values wrap into 0..255, and the unequal steps for component, column and row make swapped
// channels or transposed pixels show up. For example, Pattern(1, 2, 3) = 70 + 26 + 87 = 183.
int Pattern(int c, std::uint32_t x, std::uint32_t y) { return static_cast<int>((c * 70 + x * 13 + y * 29) % 256); }

// Both containers must give the same samples. Width and height differ, so a reader that mixes up
// rows and columns fails the exact comparison.
TEST(JpxDecodeTest, CodestreamAndJp2DecodeLosslessGreyAndRgb) {
  for (bool jp2 : {false, true}) {
    for (int n : {1, 3}) {
      const std::vector<Component> comps(n);
      const Bytes file = EncodeJpx(jp2, 9, 7, comps, n == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB, Pattern);
      // A bare codestream opens with its start marker FF 4F, while a JP2 file opens with a box.
      // This confirms that the fixture really produced the container asked for.
      ASSERT_EQ(file[0] == 0xFF && file[1] == 0x4F, !jp2);
      auto r = DecodeJpx(file, kBigLimit, false);
      ASSERT_TRUE(r) << r.message();
      EXPECT_EQ(r->width, 9u);
      EXPECT_EQ(r->height, 7u);
      EXPECT_EQ(r->channels, static_cast<std::uint32_t>(n));
      // These tests expect direct for samples handed over as stored, and not after a CMYK, sYCC or
      // precision conversion.
      EXPECT_TRUE(r->direct);
      EXPECT_TRUE(r->alpha.empty());
      for (std::uint32_t y = 0; y < 7; ++y)
        for (std::uint32_t x = 0; x < 9; ++x)
          for (int c = 0; c < n; ++c) ASSERT_EQ(r->samples[(y * 9 + x) * n + c], Pattern(c, x, y));
    }
  }
}

TEST(JpxDecodeTest, AJp2SignatureAloneIsTakenAsACodestream) {
  const Bytes signature{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87};
  struct Case {
    Bytes data;
    const char* message;
  } cases[] = {{{}, "JPX image data is empty"},
               {signature, "Unable to read the JPX image header"},
               {Bytes(40, 0x33), "Unable to read the JPX image header"}};
  // The three inputs share one error code, so the message is what separates empty data from an
  // unreadable header.
  for (const auto& c : cases) {
    auto r = DecodeJpx(c.data, kBigLimit, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.code(), core::MalformedPdf);
    EXPECT_EQ(r.message(), c.message);
  }
}

TEST(JpxDecodeTest, FourComponentsAreCmykUnlessTheFourthIsAlpha) {
  const std::vector<Component> cmyk(4);
  auto plain = DecodeJpx(EncodeJpx(false, 4, 4, cmyk, OPJ_CLRSPC_UNSPECIFIED, Pattern), kBigLimit, false);
  ASSERT_TRUE(plain) << plain.message();
  EXPECT_EQ(plain->channels, 3u);
  EXPECT_FALSE(plain->direct);
  for (std::uint32_t i = 0; i < 16; ++i) {
    const std::uint32_t x = i % 4, y = i / 4;
    // k is the light left by the black ink. Each colour is (255 - ink) * k / 255, and the 127
    // rounds to nearest. Pixel 0 has inks 0, 70, 140 and black 210, so k = 45 and the result is
    // (45, 33, 20).
    const int k = 255 - Pattern(3, x, y);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(plain->samples[i * 3 + c], ((255 - Pattern(c, x, y)) * k + 127) / 255);
  }
  std::vector<Component> rgba(4);
  // The alpha mark is stored in the JP2 container and not in the bare codestream, so this file and
  // the grey one below are encoded with jp2 set to true.
  rgba[3].alpha = true;
  auto with_alpha = DecodeJpx(EncodeJpx(true, 4, 4, rgba, OPJ_CLRSPC_SRGB, Pattern), kBigLimit, false);
  ASSERT_TRUE(with_alpha) << with_alpha.message();
  EXPECT_EQ(with_alpha->channels, 4u);
  for (std::uint32_t i = 0; i < 16; ++i)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(with_alpha->samples[i * 4 + c], Pattern(c, i % 4, i / 4));
  // Grey with alpha widens to RGBA.
  std::vector<Component> ga(2);
  ga[1].alpha = true;
  auto grey_alpha = DecodeJpx(EncodeJpx(true, 3, 3, ga, OPJ_CLRSPC_GRAY, Pattern), kBigLimit, false);
  ASSERT_TRUE(grey_alpha) << grey_alpha.message();
  ASSERT_EQ(grey_alpha->channels, 4u);
  // The first grey sample is 0 and is repeated into three colours. The alpha sample is Pattern(1,
  // 0, 0) = 70, giving (0, 0, 0, 70).
  EXPECT_EQ(Bytes(grey_alpha->samples.begin(), grey_alpha->samples.begin() + 4),
            (Bytes{0, 0, 0, static_cast<std::uint8_t>(Pattern(1, 0, 0))}));
}

TEST(JpxDecodeTest, UnsupportedLayoutsAreRefused) {
  // The grey-with-alpha picture in the test above also has two components. Without the alpha mark
  // on the second one, the layout has no meaning to the decoder and is refused.
  auto two = DecodeJpx(EncodeJpx(false, 4, 4, std::vector<Component>(2), OPJ_CLRSPC_UNSPECIFIED, Pattern),
                       kBigLimit, false);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.code(), core::Unsupported);
  EXPECT_EQ(two.message(), "JPX image component layout is unsupported");
  // Six components are refused only in this converting mode; the raw mode test decodes the same
  // layout.
  auto six = DecodeJpx(EncodeJpx(false, 4, 4, std::vector<Component>(6), OPJ_CLRSPC_UNSPECIFIED, Pattern),
                       kBigLimit, false);
  ASSERT_FALSE(six);
  EXPECT_EQ(six.code(), core::Unsupported);
  EXPECT_EQ(six.message(), "JPX image dimensions or component count are unsupported");
}

TEST(JpxDecodeTest, PrecisionSignAndSubsamplingAreRescaled) {
  std::vector<Component> comps(3);
  comps[0].prec = 12;
  comps[1].sgnd = true;
  comps[2].dx = 2;
  comps[2].dy = 2;
  // Each component tests one rule. The 12-bit value 2048 scales to 2048 * 255 / 4095 = 127.5,
  // which must round up to 128. The signed component is shifted by 128, so -128 becomes 0 and 127
  // becomes 255. The third is a 2 x 2 grid holding 0, 100, 10 and 110.
  auto value = [](int c, std::uint32_t x, std::uint32_t y) {
    if (c == 0) return x == 0 ? 4095 : x == 1 ? 2048 : 0;
    if (c == 1) return x == 0 ? -128 : 127;
    return static_cast<int>(x * 100 + y * 10);  // subsampled grid position
  };
  auto r = DecodeJpx(EncodeJpx(false, 4, 4, comps, OPJ_CLRSPC_SRGB, value), kBigLimit, false);
  ASSERT_TRUE(r) << r.message();
  EXPECT_FALSE(r->direct);
  auto px = [&](std::uint32_t x, std::uint32_t y, int c) { return int{r->samples[(y * 4 + x) * 3 + c]}; };
  EXPECT_EQ(px(0, 0, 0), 255);
  EXPECT_EQ(px(1, 0, 0), 128);
  EXPECT_EQ(px(2, 0, 0), 0);
  EXPECT_EQ(px(0, 0, 1), 0);
  EXPECT_EQ(px(1, 0, 1), 255);
  // Each subsampled value covers a 2 x 2 block unchanged, without interpolation: pixel (3, 3)
  // reads grid cell (1, 1), which is 110.
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(px(x, y, 2), static_cast<int>((x / 2) * 100 + (y / 2) * 10));
}

TEST(JpxDecodeTest, SyccIsConvertedToRgb) {
  // R = Y + 1.402 Cr, G = Y - 0.344136 Cb - 0.714136 Cr, B = Y + 1.772 Cb
  // with Cb and Cr centred on 128, worked out by hand:
  //   (100, 128, 178): R = 100 + 70.1 = 170.1, G = 100 - 35.71 = 64.29
  //   (100, 178, 128): G = 100 - 17.21 = 82.79, B = 100 + 88.6 = 188.6
  //   (255, 0, 255): R = 433.1 -> 255, G = 255 + 44.05 - 90.70 = 208.35,
  //                  B = 255 - 226.8 = 28.2
  //   (30, 240, 20): R = 30 - 151.4 -> 0, G = 30 - 38.54 + 77.13 = 68.58,
  //                  B = 30 + 198.46 = 228.46
  const int ycc[5][3] = {{128, 128, 128}, {100, 128, 178}, {100, 178, 128}, {255, 0, 255}, {30, 240, 20}};
  // The hand-worked values after rounding to nearest and clamping to 0..255: 64.29 becomes 64,
  // 188.6 becomes 189 and 433.1 becomes 255. The neutral first pixel must stay grey.
  const int rgb[5][3] = {{128, 128, 128}, {170, 64, 100}, {100, 83, 189}, {255, 208, 28}, {0, 69, 228}};
  auto value = [&](int c, std::uint32_t x, std::uint32_t) { return ycc[x][c]; };
  auto r = DecodeJpx(EncodeJpx(true, 5, 1, std::vector<Component>(3), OPJ_CLRSPC_SYCC, value), kBigLimit, false);
  ASSERT_TRUE(r) << r.message();
  EXPECT_FALSE(r->direct);
  for (int x = 0; x < 5; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r->samples[x * 3 + c], rgb[x][c]) << x << "," << c;
}

TEST(JpxDecodeTest, RawModeKeepsEveryComponentAndSplitsAlpha) {
  auto six = DecodeJpx(EncodeJpx(false, 3, 2, std::vector<Component>(6), OPJ_CLRSPC_UNSPECIFIED, Pattern),
                       kBigLimit, true);
  ASSERT_TRUE(six) << six.message();
  EXPECT_EQ(six->channels, 6u);
  EXPECT_TRUE(six->direct);
  for (std::uint32_t i = 0; i < 6; ++i)
    for (int c = 0; c < 6; ++c) ASSERT_EQ(six->samples[i * 6 + c], Pattern(c, i % 3, i / 3));
  std::vector<Component> rgba(4);
  rgba[3].alpha = true;
  // The same kind of picture gives four interleaved channels in converting mode. Raw mode returns
  // three colour channels and puts the fourth in alpha, one byte per pixel, so 3 x 2 pixels need 6
  // bytes.
  auto split = DecodeJpx(EncodeJpx(true, 3, 2, rgba, OPJ_CLRSPC_SRGB, Pattern), kBigLimit, true);
  ASSERT_TRUE(split) << split.message();
  EXPECT_EQ(split->channels, 3u);
  ASSERT_EQ(split->alpha.size(), 6u);
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(split->alpha[i], Pattern(3, i % 3, i / 3));
}

TEST(JpxDecodeTest, TheLimitIsCheckedBeforeOpenJpegDecodes) {
  const Bytes file = EncodeJpx(false, 20, 10, std::vector<Component>(3), OPJ_CLRSPC_SRGB, Pattern);
  // OpenJPEG's planes need 20 × 10 × 3 × 4 bytes.
  ASSERT_TRUE(DecodeJpx(file, 2400, false));
  auto r = DecodeJpx(file, 2399, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), core::LimitExceeded);
  EXPECT_EQ(r.message(), "Decoded JPX samples exceed the configured limit");
  // Damaged tile data behind a sound header: the limit answers first, so
  // nothing was decoded.
  Bytes damaged(file.begin(), file.begin() + file.size() / 2);
  // First shows that the damaged file does fail when decoded, with a different code. The
  // LimitExceeded below therefore cannot come from the damage.
  auto unlimited = DecodeJpx(damaged, kBigLimit, false);
  ASSERT_FALSE(unlimited);
  EXPECT_EQ(unlimited.code(), core::MalformedPdf);
  auto limited = DecodeJpx(damaged, 100, false);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.code(), core::LimitExceeded);
}

// One call of ApplyAlphaMode, before and after. With four channels the alpha is interleaved in
// samples and the alpha vector is empty; otherwise alpha holds one byte per pixel or nothing.
struct AlphaCase {
  const char* name;
  std::uint32_t channels;
  Bytes samples, alpha;
  int mode;
  std::uint32_t expected_channels;
  Bytes expected_samples, expected_alpha;
};

class JpxAlphaModeTest : public ::testing::TestWithParam<AlphaCase> {};

// Mode 0 drops the alpha, 1 keeps it and 2 divides the colours by it. In mode 2, 64 at alpha 128
// gives 64 * 255 / 128 = 127.5, rounded to 128; 200 at alpha 100 gives 510, clamped to 255; and
// alpha 0 gives 0, avoiding a division by zero. An alpha plane that does not match the sample
// count is dropped and the colours are left alone.
TEST_P(JpxAlphaModeTest, AppliesSMaskInData) {
  const AlphaCase& c = GetParam();
  JpxSamples s;
  s.channels = c.channels;
  s.samples = c.samples;
  s.alpha = c.alpha;
  ApplyAlphaMode(s, c.mode);
  EXPECT_EQ(s.channels, c.expected_channels);
  EXPECT_EQ(s.samples, c.expected_samples);
  EXPECT_EQ(s.alpha, c.expected_alpha);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpxAlphaModeTest,
    ::testing::Values(
        AlphaCase{"raw_unpremultiply", 1, {64, 64, 200}, {128, 0, 100}, 2, 1, {128, 0, 255}, {128, 0, 100}},
        AlphaCase{"raw_keep", 3, {1, 2, 3}, {9}, 1, 3, {1, 2, 3}, {9}},
        AlphaCase{"raw_drop", 3, {1, 2, 3}, {9}, 0, 3, {1, 2, 3}, {}},
        AlphaCase{"raw_mismatch_drops_alpha", 3, {1, 2, 3, 4}, {9}, 2, 3, {1, 2, 3, 4}, {}},
        AlphaCase{"rgba_unpremultiply", 4, {64, 255, 0, 128, 50, 50, 50, 0}, {}, 2, 4,
                  {128, 255, 0, 128, 0, 0, 0, 0}, {}},
        AlphaCase{"rgba_drop_alpha", 4, {1, 2, 3, 4, 5, 6, 7, 8}, {}, 0, 3, {1, 2, 3, 5, 6, 7}, {}},
        AlphaCase{"rgba_keep", 4, {1, 2, 3, 4}, {}, 1, 4, {1, 2, 3, 4}, {}},
        AlphaCase{"rgb_untouched", 3, {1, 2, 3}, {}, 0, 3, {1, 2, 3}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture made by the command-line encoder, when it is installed.
TEST(JpxToolFixtureTest, OpjCompressOutputDecodes) {
  if (std::system("command -v opj_compress >/dev/null 2>&1") != 0) GTEST_SKIP() << "opj_compress is not installed";
  // The process id in the directory name keeps test processes running at the same time out of each
  // other's files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("nxpdf_jpx_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A destructor does the cleanup because a failed ASSERT returns from the test early. The
  // error_code overload keeps a failed removal from throwing inside the destructor.
  struct RemoveOnExit {
    std::filesystem::path path;
    ~RemoveOnExit() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } cleanup{dir};
  const std::uint32_t w = 23, h = 11;
  {
    // The inner block closes the stream at its end, so the whole picture is on disk before
    // opj_compress opens it.
    std::ofstream ppm(dir / "in.ppm", std::ios::binary);
    ppm << "P6\n" << w << " " << h << "\n255\n";
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) ppm.put(static_cast<char>(Pattern(c, x, y)));
  }
  for (const char* name : {"out.jp2", "out.j2k"}) {
    // No compression ratio is passed, so the tool encodes losslessly and the samples can be
    // compared exactly. Unlike EncodeJpx, this asks for three resolutions, so the decoder also has
    // to undo wavelet levels.
    const std::string cmd = "opj_compress -n 3 -i '" + (dir / "in.ppm").string() + "' -o '" + (dir / name).string() +
                            "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir / name, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto r = DecodeJpx(file, kBigLimit, false);
    ASSERT_TRUE(r) << name << ": " << r.message();
    ASSERT_EQ(r->width, w);
    ASSERT_EQ(r->height, h);
    ASSERT_EQ(r->channels, 3u);
    for (std::uint32_t i = 0; i < w * h; ++i)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(r->samples[i * 3 + c], Pattern(c, i % w, i / w)) << name;
  }
}

}  // namespace
}  // namespace nxpdf::pdf
