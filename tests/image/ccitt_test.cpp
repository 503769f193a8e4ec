// CCITT fax and MMR decoding, checked against libtiff's fax encoder (the
// fixtures) and against hand-coded bit strings for the edge cases.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/ccitt.h"
#include "image/ccitt_fixtures.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Runs = std::vector<std::vector<std::uint32_t>>;
constexpr std::uint64_t kBigLimit = 1ull << 30;

// "0011 0101" → bytes, most significant bit first, padded with zeros.
Bytes Bits(std::string_view text) {
  Bytes out;
  int used = 8;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (used == 8) {
      out.push_back(0);
      used = 0;
    }
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> used);
    ++used;
  }
  return out;
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct FixtureCase {
  const char* name;
  const Runs* runs;
  std::uint32_t width;
  std::span<const std::uint8_t> data;
  std::int64_t k;
  bool end_of_line;
  bool byte_align;
};

class CcittFixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(CcittFixtureTest, DecodesLibtiffOutputToTheSourcePicture) {
  const FixtureCase& c = GetParam();
  const auto height = static_cast<std::uint32_t>(c.runs->size());
  auto bitmap = DecodeCcittFax(c.data, c.width, height, c.k, c.end_of_line, c.byte_align, kBigLimit);
  ASSERT_TRUE(bitmap) << bitmap.message();
  EXPECT_EQ(bitmap->width, c.width);
  EXPECT_EQ(bitmap->height, height);
  const Bytes expected = fixtures::PaintRuns(*c.runs);
  ASSERT_EQ(bitmap->pixels.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(bitmap->pixels[i], expected[i]) << "pixel " << i % c.width << "," << i / c.width;
  }
}

// libtiff's 2-D coder at 200 lines per inch puts three 2-D rows after each
// 1-D row, so K 3 is the smallest /K that accepts its output.
using namespace fixtures;
INSTANTIATE_TEST_SUITE_P(
    Encodings, CcittFixtureTest,
    testing::Values(
        FixtureCase{"CoverageG4", &kCoverageRuns, kCoverageWidth, kCoverageG4, -1, false, false},
        FixtureCase{"ShapesG4", &kShapesRuns, kShapesWidth, kShapesG4, -1, false, false},
        // Group 4 ignores both Group 3 flags.
        FixtureCase{"ShapesG4FlagsIgnored", &kShapesRuns, kShapesWidth, kShapesG4, -1, true, true},
        FixtureCase{"CoverageG3OneDimensional", &kCoverageRuns, kCoverageWidth, kCoverageG3OneDimensional, 0, true,
                    false},
        FixtureCase{"ShapesG3OneDimensional", &kShapesRuns, kShapesWidth, kShapesG3OneDimensional, 0, true, false},
        // EOL markers are skipped where they are present but not required.
        FixtureCase{"ShapesG3EolNotRequired", &kShapesRuns, kShapesWidth, kShapesG3OneDimensional, 0, false, false},
        FixtureCase{"CoverageG3TwoDimensional", &kCoverageRuns, kCoverageWidth, kCoverageG3TwoDimensional, 3, true,
                    false},
        FixtureCase{"ShapesG3TwoDimensional", &kShapesRuns, kShapesWidth, kShapesG3TwoDimensional, 3, true, false},
        FixtureCase{"ShapesG3TwoDimensionalLargeK", &kShapesRuns, kShapesWidth, kShapesG3TwoDimensional, 1000, false,
                    false},
        FixtureCase{"CoverageG3NoEol", &kCoverageRuns, kCoverageWidth, kCoverageG3NoEol, 0, false, false},
        FixtureCase{"ShapesG3NoEol", &kShapesRuns, kShapesWidth, kShapesG3NoEol, 0, false, false},
        FixtureCase{"CoverageG3ByteAligned", &kCoverageRuns, kCoverageWidth, kCoverageG3NoEolAligned, 0, false, true},
        FixtureCase{"ShapesG3ByteAligned", &kShapesRuns, kShapesWidth, kShapesG3NoEolAligned, 0, false, true},
        FixtureCase{"ShapesG3EolByteAligned", &kShapesRuns, kShapesWidth, kShapesG3EolAligned, 0, true, true},
        FixtureCase{"CoverageG3EolByteAligned", &kCoverageRuns, kCoverageWidth, kCoverageG3EolAligned, 0, true, true}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

TEST(CcittMmrTest, ReportsTheBytesUpToTheEndOfBlock) {
  // libtiff ends a Group 4 strip with the end-of-block code and pads it to
  // a byte; bytes after it are not part of the bitmap.
  const auto height = static_cast<std::uint32_t>(kShapesRuns.size());
  Bytes data(std::begin(kShapesG4), std::end(kShapesG4));
  const std::uint64_t strip = data.size();
  data.insert(data.end(), {0xAB, 0xCD, 0xEF});
  std::uint64_t consumed = 0;
  auto bitmap = DecodeMmrBitmap(data, kShapesWidth, height, kBigLimit, &consumed);
  ASSERT_TRUE(bitmap) << bitmap.message();
  EXPECT_EQ(consumed, strip);
  EXPECT_EQ(bitmap->pixels, fixtures::PaintRuns(kShapesRuns));

  // Hand-coded: one V0 row of 8 pixels, then the end-of-block code ends in
  // bit 25, so four bytes; without it the single bit rounds up to one.
  struct {
    std::string bits;
    std::uint64_t consumed;
  } const cases[] = {{"1" + Repeat("000000000001", 2) + "1111111", 4}, {"1 1111111 11111111 11111111", 1}};
  for (const auto& c : cases) {
    consumed = 0;
    auto one = DecodeMmrBitmap(Bits(c.bits), 8, 1, kBigLimit, &consumed);
    ASSERT_TRUE(one) << one.message();
    EXPECT_EQ(one->pixels, Bytes(8, 0));
    EXPECT_EQ(consumed, c.consumed) << c.bits;
  }
}

// Rows worked out by hand from the code tables of T.4 and T.6.
struct HandCase {
  const char* name;
  std::string bits;
  std::uint32_t width;
  std::uint32_t height;
  std::int64_t k;
  bool end_of_line;
  Bytes pixels;
};

class CcittHandDecodeTest : public testing::TestWithParam<HandCase> {};

TEST_P(CcittHandDecodeTest, DecodesToTheWorkedPixels) {
  const HandCase& c = GetParam();
  auto bitmap = DecodeCcittFax(Bits(c.bits), c.width, c.height, c.k, c.end_of_line, false, kBigLimit);
  ASSERT_TRUE(bitmap) << bitmap.message();
  EXPECT_EQ(bitmap->pixels, c.pixels);
}

const std::string kEol = "000000000001";

Bytes Row(std::initializer_list<std::pair<int, std::uint8_t>> runs) {
  Bytes out;
  for (auto [n, v] : runs) out.insert(out.end(), static_cast<std::size_t>(n), v);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CcittHandDecodeTest,
    testing::Values(
        // White 0 (00110101) then black 10 (0000100): a row that starts black.
        HandCase{"StartsBlack", "00110101 0000100", 10, 1, 0, false, Row({{10, 1}})},
        // White 3 (1000), black 2 (11), white 5 (1100).
        HandCase{"ThreeRuns", "1000 11 1100", 10, 1, 0, false, Row({{3, 0}, {2, 1}, {5, 0}})},
        // Extended make-up 2560 (000000011111) and terminating white 0.
        HandCase{"ExtendedMakeUp", "000000011111 00110101", 2560, 1, 0, false, Row({{2560, 0}})},
        // Black make-up 1728 (0000001100101) + black 2 (11) after white 0.
        HandCase{"BlackMakeUp", "00110101 0000001100101 11", 1730, 1, 0, false, Row({{1730, 1}})},
        // 21 fill zeros and an EOL: 32 zeros before the one bit.
        HandCase{"ThirtyTwoZeros", Repeat("0", 21) + kEol + "0111", 2, 1, 0, true, Row({{2, 0}})},
        // K 2: a 1-D white row (white 8: 10011), then two 2-D rows of V0.
        HandCase{"MixedWithinK", kEol + "1 10011" + kEol + "0 1" + kEol + "0 1", 8, 3, 2, true, Bytes(24, 0)},
        // K 2 without EOL markers: tag bits alone.
        HandCase{"MixedWithoutEol", "1 10011 0 1 0 1 1 10011", 8, 4, 2, false, Bytes(32, 0)},
        // Row 1 (1-D): white 2 (0111), black 3 (10), white 3 (1000). Row 2
        // (2-D): horizontal (001) white 1 (000111) black 1 (010) puts a0 at
        // 2, so b1 is 8; VL3 (0000010) gives a1 = 5 and turns black; b1 is
        // then the sentinel 8 and V0 ends the row.
        HandCase{"TwoDimensionalAgainstReference", "1 0111 10 1000 0 001 000111 010 0000010 1", 8, 2, 1, false,
                 Row({{2, 0}, {3, 1}, {3, 0}, {1, 0}, {1, 1}, {3, 0}, {3, 1}})},
        // Group 4: V0 on the first row copies the all-white imaginary row.
        HandCase{"Group4FirstRowV0", "1 1", 8, 2, -1, false, Bytes(16, 0)},
        // Group 4: VL3 (0000010) and V0 on row 1 give black 5..8; row 2
        // copies it with V0, V0.
        HandCase{"Group4VerticalLeft", "0000010 1 1 1", 8, 2, -1, false, Row({{5, 0}, {3, 1}, {5, 0}, {3, 1}})},
        // Row 1: horizontal white 2 (0111) black 3 (10), V0. Row 2: pass mode
        // (0001) over row 1's black run 2..5 moves a0 to 5 in white, then V0
        // ends the row.
        HandCase{"Group4Pass", "001 0111 10 1 0001 1", 8, 2, -1, false,
                 Row({{2, 0}, {3, 1}, {3, 0}, {8, 0}})}),
    [](const testing::TestParamInfo<HandCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  Bytes data;
  std::uint32_t width;
  std::uint32_t height;
  std::int64_t k;
  bool end_of_line;
  std::uint64_t limit;
  core::ErrorCode code;
  std::string message;
};

class CcittFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(CcittFailureTest, FailsWithTheNamedError) {
  const FailureCase& c = GetParam();
  auto bitmap = DecodeCcittFax(c.data, c.width, c.height, c.k, c.end_of_line, false, c.limit);
  ASSERT_FALSE(bitmap);
  EXPECT_EQ(bitmap.code(), c.code);
  EXPECT_EQ(bitmap.message(), c.message);
}

const std::string kTruncated = "JBIG2 Huffman data is truncated";

INSTANTIATE_TEST_SUITE_P(
    Errors, CcittFailureTest,
    testing::Values(
        FailureCase{"EmptyGroup3", {}, 8, 1, 0, false, kBigLimit, core::MalformedPdf, "CCITT data is empty"},
        FailureCase{"EmptyGroup4", {}, 8, 1, -1, false, kBigLimit, core::MalformedPdf, "JBIG2 MMR data is empty"},
        FailureCase{"WidthBound", Bits("1"), 0xFFFFFFFFu, 1, -1, false, kBigLimit, core::LimitExceeded,
                    "CCITT width exceeds the supported bound"},
        // 8 × 2 pixels and 12 × 8 + 60 bytes of row lists: 172 is the least.
        FailureCase{"AllocationLimit", Bits("1 1"), 8, 2, -1, false, 171, core::LimitExceeded,
                    "CCITT bitmap and transitions exceed the allocation limit"},
        FailureCase{"ZeroHeight", Bits("1"), 8, 0, 0, false, kBigLimit, core::InvalidArgument,
                    "JBIG2 bitmap dimensions must be non-zero"},
        FailureCase{"ThirtyThreeZeros", Bits(Repeat("0", 22) + kEol + "0111"), 2, 1, 0, false, kBigLimit,
                    core::MalformedPdf, "CCITT scanline has excessive fill bits before EOL"},
        FailureCase{"MissingEol", Bits("0111"), 2, 1, 0, true, kBigLimit, core::MalformedPdf,
                    "CCITT scanline is missing its required EOL marker"},
        FailureCase{"MissingTag", Bits("00" + kEol + "1 10011" + kEol), 8, 2, 2, true, kBigLimit, core::MalformedPdf,
                    "CCITT mixed scanline is missing its mode tag"},
        FailureCase{"MixedStartsTwoDimensional", Bits(kEol + "0 1"), 8, 1, 2, true, kBigLimit, core::MalformedPdf,
                    "CCITT mixed data must begin with a one-dimensional row"},
        FailureCase{"MixedBeyondK", Bits(kEol + "1 10011" + Repeat(kEol + "0 1", 3)), 8, 4, 2, true, kBigLimit,
                    core::MalformedPdf, "CCITT mixed data exceeds the /K two-dimensional row bound"},
        // Zero-length white and black runs, 2 × 1 + 8 of them and more.
        FailureCase{"OneDimensionalNoProgress", Bits(Repeat("00110101 0000110111", 6)), 1, 1, 0, false, kBigLimit,
                    core::LimitExceeded, "CCITT one-dimensional scanline does not make progress"},
        // Horizontal mode with two empty runs, 4 × 1 + 16 times and more.
        FailureCase{"TwoDimensionalNoProgress", Bits(Repeat("001 00110101 0000110111", 21)), 1, 1, -1, false,
                    kBigLimit, core::LimitExceeded, "CCITT two-dimensional scanline does not make progress"},
        // Eight zeros then a one is no EOL and no white code.
        FailureCase{"InvalidWhite", Bits("000000001000"), 8, 1, 0, false, kBigLimit, core::MalformedPdf,
                    "JBIG2 MMR stream has an invalid white code"},
        FailureCase{"InvalidBlack", Bits("00110101 0000000010000"), 8, 1, 0, false, kBigLimit, core::MalformedPdf,
                    "JBIG2 MMR stream has an invalid black code"},
        // 0000001 is the uncompressed-mode extension, which is not supported.
        FailureCase{"InvalidMode", Bits("0000001 0"), 8, 1, -1, false, kBigLimit, core::MalformedPdf,
                    "JBIG2 MMR stream has an invalid mode code"},
        // White 2560 (000000011111) + white 1 (000111) in a 2560-pixel row.
        FailureCase{"RunBeyondWidth", Bits("000000011111 000111"), 2560, 1, 0, false, kBigLimit, core::MalformedPdf,
                    "JBIG2 MMR run exceeds the scanline width"},
        // Row 1 VR1 (011) puts a1 at 9 in an 8-pixel row.
        FailureCase{"VerticalBeyondWidth", Bits("011"), 8, 1, -1, false, kBigLimit, core::MalformedPdf,
                    "CCITT vertical position is invalid"},
        // Row 2's VL1 (010) against b1 = 0 of a row that starts black.
        FailureCase{"VerticalBeforeA0", Bits("001 00110101 000101 010"), 8, 2, -1, false, kBigLimit,
                    core::MalformedPdf, "CCITT vertical position is invalid"},
        // Two V0 rows fit in 11000000; the third row's mode is cut off.
        FailureCase{"TruncatedMode", Bytes{0xC0}, 8, 3, -1, false, kBigLimit, core::MalformedPdf, kTruncated},
        // White 3 (1000), black 2 (11), then the data ends two bits into a
        // white code.
        FailureCase{"TruncatedRun", Bits("1000 11 10"), 10, 1, 0, false, kBigLimit, core::MalformedPdf,
                    kTruncated}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(CcittMixedTest, LibtiffRowsExceedASmallerK) {
  // Three 2-D rows follow each 1-D row in the fixture.
  const auto height = static_cast<std::uint32_t>(kShapesRuns.size());
  auto r = DecodeCcittFax(kShapesG3TwoDimensional, kShapesWidth, height, 2, true, false, kBigLimit);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "CCITT mixed data exceeds the /K two-dimensional row bound");
}

TEST(CcittLimitTest, TheAllocationLimitIsInclusive) {
  // 8 × 2 pixels plus 12 × 8 + 60 bytes of row lists.
  EXPECT_TRUE(DecodeCcittFax(Bits("1 1"), 8, 2, -1, false, false, 172));
  EXPECT_TRUE(DecodeCcittFax(Bits("10011 10011"), 8, 2, 0, false, false, 172));
  EXPECT_FALSE(DecodeCcittFax(Bits("10011 10011"), 8, 2, 0, false, false, 171));
}

// A damaged row is an error: no row is skipped or repaired, and no partial
// bitmap comes back.
TEST(CcittDamageTest, DamagedOrCutDataFailsAsMalformed) {
  const auto height = static_cast<std::uint32_t>(kShapesRuns.size());
  struct {
    const char* name;
    std::span<const std::uint8_t> data;
    std::int64_t k;
    bool end_of_line;
  } const cases[] = {{"G4", kShapesG4, -1, false},
                     {"G3OneDimensional", kShapesG3OneDimensional, 0, true},
                     {"G3TwoDimensional", kShapesG3TwoDimensional, 3, true},
                     {"G3NoEol", kShapesG3NoEol, 0, false}};
  for (const auto& c : cases) {
    Bytes cut(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(c.data.size() / 2));
    auto r = DecodeCcittFax(cut, kShapesWidth, height, c.k, c.end_of_line, false, kBigLimit);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.code(), core::MalformedPdf) << c.name << ": " << r.message();

    // Zero bytes in the middle are no valid code sequence in any mode.
    Bytes damaged(c.data.begin(), c.data.end());
    for (std::size_t i = damaged.size() / 3; i < damaged.size() / 3 + 4; ++i) damaged[i] = 0x00;
    auto d = DecodeCcittFax(damaged, kShapesWidth, height, c.k, c.end_of_line, false, kBigLimit);
    ASSERT_FALSE(d) << c.name;
    EXPECT_TRUE(d.code() == core::MalformedPdf || d.code() == core::LimitExceeded) << c.name << ": " << d.message();
  }
}

}  // namespace
}  // namespace nxpdf::pdf
