// Decoded CCITT rows as 1-bit DeviceGray samples and stencil coverage, and
// their agreement with the pass-through TIFF picture of the same data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/ccitt.h"
#include "image/ccitt_fixtures.h"
#include "image/ccitt_tiff.h"
#include "support/external_tool.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace fixtures;
constexpr std::uint64_t kBigLimit = 1ull << 30;
const auto kShapesHeight = static_cast<std::uint32_t>(kShapesRuns.size());

TEST(CcittSamplesTest, BlackRunsGiveOneOnlyWithBlackIs1) {
  // The CCITTFaxDecode output: 0 bits are black pixels unless BlackIs1.
  const Bytes black = PaintRuns(kShapesRuns);
  for (bool black_is_1 : {false, true}) {
    auto samples = ConvertCcittSamples(kShapesG4, kShapesWidth, kShapesHeight, -1, false, false, black_is_1, kBigLimit);
    ASSERT_TRUE(samples) << samples.message();
    ASSERT_EQ(samples->size(), black.size());
    for (std::size_t i = 0; i < black.size(); ++i) {
      const std::uint8_t expected = black[i] ? (black_is_1 ? 1 : 0) : (black_is_1 ? 0 : 1);
      ASSERT_EQ((*samples)[i], expected) << "pixel " << i << " BlackIs1 " << black_is_1;
    }
  }
}

TEST(CcittSamplesTest, StencilCoverageFollowsTheDecodePair) {
  // Coverage of sample s: clamp(round((1 - (d0 + s (d1 - d0))) × 255)).
  // Without BlackIs1 black runs are sample 0, white runs sample 1.
  struct {
    double d0, d1;
    std::uint8_t black, white;
  } const cases[] = {{0, 1, 255, 0}, {1, 0, 0, 255}, {0.5, 0.5, 128, 128}, {-1, 2, 255, 0}, {0.2, 0.6, 204, 102}};
  const Bytes black = PaintRuns(kShapesRuns);
  for (const auto& c : cases) {
    auto plane =
        ConvertCcittStencilMask(kShapesG4, kShapesWidth, kShapesHeight, -1, false, false, false, c.d0, c.d1, kBigLimit);
    ASSERT_TRUE(plane) << plane.message();
    ASSERT_EQ(plane->size(), black.size());
    for (std::size_t i = 0; i < black.size(); ++i) {
      ASSERT_EQ((*plane)[i], black[i] ? c.black : c.white) << "pixel " << i << " decode " << c.d0 << " " << c.d1;
    }
  }
}

TEST(CcittSamplesTest, DecoderFailuresCarryThePrefixes) {
  auto samples = ConvertCcittSamples(Bytes{}, 8, 1, 0, false, false, false, kBigLimit);
  ASSERT_FALSE(samples);
  EXPECT_EQ(samples.code(), core::MalformedPdf);
  EXPECT_EQ(samples.message(), "CCITT samples: CCITT data is empty");
  auto plane = ConvertCcittStencilMask(Bytes{0x00}, 8, 1, -1, false, false, false, 0, 1, kBigLimit);
  ASSERT_FALSE(plane);
  EXPECT_EQ(plane.message(), "CCITT stencil: CCITT samples: JBIG2 MMR stream has an invalid mode code");
}

// The same fax, passed through as a TIFF picture or decoded to samples,
// must show the same grey values: libtiff (through Pillow) reads the TIFF,
// and 1-bit DeviceGray shows sample 0 black and 1 white. ReadCcittTiff, the
// raster fallback, must read the same TIFF back, three 2-D rows per 1-D
// row included.
TEST(CcittSamplesTest, DecodedSamplesAgreeWithThePassThroughTiff) {
  if (!test::HasTool("/usr/bin/python3") ||
      std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no Pillow";
  }
  struct {
    const char* name;
    std::span<const std::uint8_t> data;
    std::int64_t k;
  } const encodings[] = {{"G4", kShapesG4, -1},
                         {"G3OneDimensional", kShapesG3OneDimensional, 0},
                         {"G3TwoDimensional", kShapesG3TwoDimensional, 3}};
  const auto path =
      std::filesystem::temp_directory_path() / ("nxpdf_ccitt_samples_" + std::to_string(::getpid()) + ".tif");
  for (const auto& e : encodings) {
    for (bool black_is_1 : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (black_is_1 ? " BlackIs1" : ""));
      auto tiff = WrapCcittAsTiff(kShapesWidth, kShapesHeight, e.k < 0, e.k > 0, false, black_is_1, e.data, kBigLimit);
      ASSERT_TRUE(tiff) << tiff.message();
      {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tiff->data()), static_cast<std::streamsize>(tiff->size()));
      }
      int status = 0;
      const std::string grey = test::RunCapturing(
          "/usr/bin/python3 -c \"import sys; from PIL import Image; "
          "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('L').tobytes())\" '" +
              path.string() + "'",
          status);
      ASSERT_EQ(status, 0);
      auto samples =
          ConvertCcittSamples(e.data, kShapesWidth, kShapesHeight, e.k, true, false, black_is_1, kBigLimit);
      ASSERT_TRUE(samples) << samples.message();
      ASSERT_EQ(grey.size(), samples->size());
      auto read_back = ReadCcittTiff(*tiff, kBigLimit);
      ASSERT_TRUE(read_back) << read_back.message();
      for (std::size_t i = 0; i < samples->size(); ++i) {
        const std::uint8_t expected = (*samples)[i] ? 255 : 0;
        ASSERT_EQ(static_cast<std::uint8_t>(grey[i]), expected) << "pixel " << i;
        ASSERT_EQ(read_back->pixels[4 * i], expected) << "pixel " << i;
      }
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace nxpdf::pdf
