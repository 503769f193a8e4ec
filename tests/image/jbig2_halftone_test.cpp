/*
 * Checks the decoding of JBIG2 pattern dictionaries and halftone regions against small bitmaps
 * drawn as rows of text. The test writer turns drawings, options and grey values into segment
 * data, the decoder reads that data back, and the result is compared as text again, so a failure
 * prints the picture. The refusal tests start from valid data, change one thing about the bytes,
 * the patterns or the budget, and pin both error code and message. Several budgets sit one byte
 * below a computed need, which ties these tests to the decoder's accounting.
 */
#include "image/jbig2_halftone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/jbig2_writer.h"

namespace nxpdf::pdf {
namespace {

using test::BitmapFromRows;
using test::BitmapRows;
using test::HalftoneRegionData;
using test::Jbig2HalftoneOptions;
using test::PatternDictionaryData;

// Keeps the order of the drawings, because the index of a pattern is the grey value that selects
// it.
std::vector<Jbig2Bitmap> Patterns(const std::vector<std::vector<std::string>>& drawings) {
  std::vector<Jbig2Bitmap> patterns;
  for (const auto& d : drawings) patterns.push_back(BitmapFromRows(d));
  return patterns;
}

TEST(Jbig2PatternDictionaryTest, CutsPatternsLeftToRight) {
  const auto patterns = Patterns({
      {"....", "....", "....", "...."},
      {"#...", ".#..", "..#.", "...#"},
      {"####", "#..#", "#..#", "####"},
      {"####", "####", "####", "####"},
  });
  for (std::uint8_t hd_template : {0, 1, 3}) {
    const auto data = PatternDictionaryData(patterns, hd_template);
    auto decoded = DecodeJbig2PatternDictionary(data, 1 << 20);
    ASSERT_TRUE(decoded) << decoded.message();
    // The count has to be right before the loop indexes four entries; going on after a mismatch
    // could read past the end.
    ASSERT_EQ(decoded->size(), 4u);
    for (std::size_t g = 0; g < 4; ++g) EXPECT_EQ(BitmapRows((*decoded)[g]), BitmapRows(patterns[g])) << "pattern " << g;
  }
}

TEST(Jbig2PatternDictionaryTest, Refusals) {
  // Two 2 × 2 patterns behind a seven-byte header: flags at 0, width at 1, height at 2 and the
  // largest pattern index, big-endian, at 3 to 6. Six bytes cut that header one short.
  const auto valid = PatternDictionaryData(Patterns({{"#.", ".#"}, {"##", "##"}}), 1);
  // Works on a copy, so the cases stay independent. For the flags byte, 0x03 sets bit 0 (MMR) and
  // puts 1 in the template field of bits 1 and 2.
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto d = valid;
    d[at] = value;
    return d;
  };
  auto huge = valid;
  // Width 1 with largest index 0xFFFFFFFF gives a collective width of (0xFFFFFFFF + 1) × 1 =
  // 4294967296, one more than 32 bits hold.
  huge[1] = 1;
  huge[3] = huge[4] = huge[5] = huge[6] = 0xFF;
  // Pixels 2 × 4 plus 32 per pattern: 72 bytes; contexts of template 1 take
  // 16384 more.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    // 71 is one byte short of the pattern storage, 72 + 16383 one short of storage plus contexts.
    // The 16384 is 2 bytes for each of the 2^13 contexts of template 1.
    std::uint64_t budget;
    core::ErrorCode code;
    const char* message;
  } cases[] = {
      {"six bytes", std::vector<std::uint8_t>(valid.begin(), valid.begin() + 6), 100000, core::MalformedPdf,
       "JBIG2 pattern dictionary header is truncated"},
      {"reserved flags", with(0, 0x08), 100000, core::MalformedPdf, "JBIG2 pattern dictionary has reserved flags set"},
      {"MMR with template 1", with(0, 0x03), 100000, core::MalformedPdf,
       "JBIG2 MMR pattern dictionary has a non-zero template"},
      {"zero width", with(1, 0), 100000, core::MalformedPdf, "JBIG2 pattern dimensions must be non-zero"},
      {"zero height", with(2, 0), 100000, core::MalformedPdf, "JBIG2 pattern dimensions must be non-zero"},
      {"collective width", huge, 100000, core::LimitExceeded,
       "JBIG2 collective pattern width exceeds the supported range"},
      {"patterns over budget", valid, 71, core::LimitExceeded, "JBIG2 pattern dictionary exceeds the allocation limit"},
      {"contexts over budget", valid, 72 + 16383, core::LimitExceeded,
       "JBIG2 pattern dictionary contexts exceed the allocation limit"},
  };
  for (const Case& c : cases) {
    auto result = DecodeJbig2PatternDictionary(c.data, c.budget);
    EXPECT_EQ(result.code(), c.code) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
  }
}

// Grey 0 is empty, grey 1 sets the upper left pixel and grey 2 fills the cell, so a picture shows
// which pattern landed where.
const std::vector<std::vector<std::string>> kTwoByTwo = {{"..", ".."}, {"#.", ".."}, {"##", "##"}};
const std::vector<std::vector<std::string>> kOneByOne = {{"."}, {"#"}};

TEST(Jbig2HalftoneTest, DrawsGridsOfPatterns) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> patterns;
    // Origins and vectors count 1/256 pixel. With grid_x -512 and vector_x 512 the three cells
    // start at x = -2, 0 and 2; the first lies wholly outside and is skipped, and greys 1 and 2
    // give #.## in the top row.
    Jbig2HalftoneOptions options;
    // One value per cell, grid row by grid row. Three patterns need two bit planes, which can also
    // carry a 3: the lower row 3, 2, 1 of the second case comes out as ##, ## and #. because 3
    // falls back to pattern 2.
    std::vector<std::uint32_t> grey;
    // In the XOR case the region starts out set, so grey 1 clears a pixel and 1, 0, 0 gives .##
    // there. Pixels that no cell reaches keep the default, like the third column of the
    // one-pattern case.
    std::vector<std::string> expected;
  } cases[] = {
      {"vector (256, 0): one pixel per cell", kOneByOne,
       {.region_width = 5, .region_height = 3, .grid_width = 5, .grid_height = 3, .vector_x = 256},
       {1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0},
       {"#.##.", ".#..#", "###.."}},
      {"three patterns, grey 3 drawn with the last", kTwoByTwo,
       {.region_width = 6, .region_height = 4, .h_template = 1, .grid_width = 3, .grid_height = 2, .vector_x = 512},
       {0, 1, 2, 3, 2, 1},
       {"..#.##", "....##", "#####.", "####.."}},
      {"default pixel 1 and XOR", kOneByOne,
       {.region_width = 3, .region_height = 2, .h_template = 2, .h_combop = 2, .default_pixel = true,
        .grid_width = 3, .grid_height = 2, .vector_x = 256},
       {1, 0, 0, 0, 1, 1},
       {".##", "#.."}},
      {"one pattern still decodes one plane", {{"#"}},
       {.region_width = 3, .region_height = 1, .h_template = 3, .grid_width = 2, .grid_height = 1, .vector_x = 256},
       {0, 0},
       {"##."}},
      {"negative origin with skipping", kTwoByTwo,
       {.region_width = 4, .region_height = 2, .enable_skip = true, .grid_width = 3, .grid_height = 1,
        .grid_x = -512, .vector_x = 512},
       {2, 1, 2},
       {"#.##", "..##"}},
      // Cells at x = -1, 1 and 3 of a 4-wide region: the first pattern's
      // right column and the last one's left column still lie inside, so
      // neither may be skipped (the skip test compares whole pixels, the
      // pattern width is not in 1/256 units).
      {"cells partly outside are still decoded and drawn", kTwoByTwo,
       {.region_width = 4, .region_height = 2, .enable_skip = true, .grid_width = 3, .grid_height = 1,
        .grid_x = -256, .vector_x = 512},
       {2, 1, 2},
       {"##.#", "#..#"}},
      // Vector (0, 512) with origin y 256 puts cell (0, ng) at
      // (0, 1 - 2 ng): y = 1 and y = -1; the second pattern's lower row
      // reaches row 0.
      {"cell above the region with its lower row inside", kTwoByTwo,
       {.region_width = 2, .region_height = 3, .enable_skip = true, .grid_width = 2, .grid_height = 1,
        .grid_y = 256, .vector_y = 512},
       {1, 2},
       {"##", "#.", ".."}},
      {"rotated grid vector", kOneByOne,
       {.region_width = 2, .region_height = 2, .grid_width = 2, .grid_height = 2, .grid_y = 256, .vector_y = 256},
       // cell (mg, ng) at (mg, 1 - ng)
       {1, 0, 0, 1},
       {".#", "#."}},
  };
  for (const Case& c : cases) {
    const auto patterns = Patterns(c.patterns);
    // The cell size is read from patterns[0], so a case must list at least one pattern.
    const auto data = HalftoneRegionData(c.options, c.grey, static_cast<std::uint32_t>(patterns.size()),
                                         patterns[0].width, patterns[0].height);
    auto region = DecodeJbig2HalftoneRegion(data, patterns, 1 << 20);
    ASSERT_TRUE(region) << c.name << ": " << region.message();
    EXPECT_EQ(BitmapRows(region->bitmap), c.expected) << c.name;
  }
}

TEST(Jbig2HalftoneTest, GridPositionRoundsDown) {
  // Arguments are origin x and y, vector x and y, then mg and ng. x is (gx + mg × vy + ng × vx) >>
  // 8 and y is (gy + mg × vx - ng × vy) >> 8, so mg = 2 and ng = 3 land at (3, 2).
  EXPECT_EQ(HalftoneGridPosition(0, 0, 256, 0, 2, 3), std::make_pair(std::int64_t{3}, std::int64_t{2}));
  // An origin of -1/256 pixel must give -1; a division that truncates toward zero would give 0 and
  // move the cell one pixel to the right.
  EXPECT_EQ(HalftoneGridPosition(-1, 0, 256, 0, 0, 0), std::make_pair(std::int64_t{-1}, std::int64_t{0}));
  // The sum is formed before the shift: x = (128 + 384) >> 8 = 2. Shifting each term first would
  // give 0 + 1 = 1.
  EXPECT_EQ(HalftoneGridPosition(0, 0, 384, 128, 1, 1), std::make_pair(std::int64_t{2}, std::int64_t{1}));
}

TEST(Jbig2HalftoneTest, Refusals) {
  const auto patterns = Patterns(kTwoByTwo);
  Jbig2HalftoneOptions options{.region_width = 6, .region_height = 4, .grid_width = 3, .grid_height = 2,
                               .vector_x = 512};
  // The header takes 38 bytes: 17 of region information, the halftone flags at 17, the grid size
  // at 18 to 25, then origin and vector. Cutting at 37 loses the last vector byte.
  const auto valid = HalftoneRegionData(options, {0, 1, 2, 0, 1, 2}, 3, 2, 2);
  // Numbers are big-endian, so clearing byte 3 turns width 6 into 0 and clearing byte 21 turns
  // grid width 3 into 0. In byte 17, 0x50 puts 5 in the operator field, and 0x09 is MMR plus
  // skipping.
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto d = valid;
    d[at] = value;
    return d;
  };
  const auto odd = Patterns({{"..", ".."}, {"#"}});
  // Region 24 pixels, planes 2 × 6, 32 per plane: 100; template 0 contexts
  // take 131072 more.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    // A view, so patterns and odd must outlive the table.
    std::span<const Jbig2Bitmap> patterns;
    // The budgets follow the sum step by step: 11 is one short of the 12 plane pixels, 99 one
    // short of 24 + 12 + 64 = 100, and 100 + 131071 one short once the contexts are added.
    std::uint64_t budget;
    core::ErrorCode code;
    const char* message;
  } cases[] = {
      {"37 bytes", std::vector<std::uint8_t>(valid.begin(), valid.begin() + 37), patterns, 1 << 20,
       core::MalformedPdf, "JBIG2 halftone region header is truncated"},
      {"no patterns", valid, {}, 1 << 20, core::MalformedPdf, "JBIG2 halftone region has no pattern dictionary"},
      {"zero width", with(3, 0), patterns, 1 << 20, core::MalformedPdf, "JBIG2 halftone region information is invalid"},
      {"region operator 5", with(16, 5), patterns, 1 << 20, core::MalformedPdf,
       "JBIG2 halftone region information is invalid"},
      {"HCOMBOP 5", with(17, 0x50), patterns, 1 << 20, core::MalformedPdf, "JBIG2 halftone coding flags are invalid"},
      {"MMR with skipping", with(17, 0x09), patterns, 1 << 20, core::MalformedPdf,
       "JBIG2 halftone coding flags are invalid"},
      {"MMR with template 1", with(17, 0x03), patterns, 1 << 20, core::MalformedPdf,
       "JBIG2 halftone coding flags are invalid"},
      {"zero grid", with(21, 0), patterns, 1 << 20, core::MalformedPdf,
       "JBIG2 halftone grid dimensions must be non-zero"},
      {"patterns of two sizes", valid, odd, 1 << 20, core::MalformedPdf,
       "JBIG2 halftone patterns have inconsistent dimensions"},
      {"planes over budget", valid, patterns, 11, core::LimitExceeded,
       "JBIG2 halftone Gray planes exceed the allocation limit"},
      {"region over budget", valid, patterns, 99, core::LimitExceeded,
       "JBIG2 halftone region exceeds the allocation limit"},
      {"contexts over budget", valid, patterns, 100 + 131071, core::LimitExceeded,
       "JBIG2 halftone working set exceeds the allocation limit"},
  };
  for (const Case& c : cases) {
    auto result = DecodeJbig2HalftoneRegion(c.data, c.patterns, c.budget);
    EXPECT_EQ(result.code(), c.code) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
  }
  // The exact sum is accepted, which shows that the last refusal hangs on a single byte.
  EXPECT_TRUE(DecodeJbig2HalftoneRegion(valid, patterns, 100 + 131072));
}

TEST(Jbig2HalftoneTest, MmrCodedDictionaryAndPlanes) {
  // Collective bitmap and grey planes coded by the TIFF library; each plane
  // ends where the previous one's data did.
  const auto patterns = Patterns(kTwoByTwo);
  // The template has to be 0, since MMR with another template is refused.
  const auto dictionary = PatternDictionaryData(patterns, 0, true);
  auto decoded = DecodeJbig2PatternDictionary(dictionary, 1 << 20);
  ASSERT_TRUE(decoded) << decoded.message();
  ASSERT_EQ(decoded->size(), 3u);
  for (std::size_t g = 0; g < 3; ++g) EXPECT_EQ(BitmapRows((*decoded)[g]), BitmapRows(patterns[g]));

  Jbig2HalftoneOptions options{.region_width = 6, .region_height = 4, .grid_width = 3, .grid_height = 2,
                               .vector_x = 512, .mmr = true};
  const auto data = HalftoneRegionData(options, {0, 1, 2, 3, 2, 1}, 3, 2, 2);
  // Takes the decoded dictionary and not the drawings, so the two MMR stages run one after the
  // other as they would for a page.
  auto region = DecodeJbig2HalftoneRegion(data, *decoded, 1 << 20);
  ASSERT_TRUE(region) << region.message();
  EXPECT_EQ(BitmapRows(region->bitmap), (std::vector<std::string>{"..#.##", "....##", "#####.", "####.."}));
}

}  // namespace
}  // namespace nxpdf::pdf
