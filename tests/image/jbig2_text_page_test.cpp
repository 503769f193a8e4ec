// Text pages end to end through DecodeJbig2Image: symbol dictionaries in the
// globals (and the page), custom Huffman tables as table segments, and a
// text region placing the symbols, compared with the page drawn by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/jbig2.h"
#include "support/jbig2_symbol_writer.h"
#include "support/jbig2_writer.h"

namespace nxpdf::pdf {
namespace {

using test::BitmapFromRows;

constexpr std::uint64_t kLimit = 1 << 22;

struct Stream {
  std::vector<std::uint8_t> bytes;
  Stream& Add(std::uint32_t number, std::uint8_t type, const std::vector<std::uint8_t>& data,
              std::vector<std::uint32_t> referred = {}) {
    test::AppendSegment(bytes, test::Jbig2SegmentHeader{number, type, std::move(referred), 1, std::nullopt}, data);
    return *this;
  }
};

std::vector<std::string> SampleRows(const EncodedImage& image, std::uint32_t width) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < image.decoded_samples.size(); i += width) {
    std::string row;
    for (std::size_t x = 0; x < width; ++x) row += image.decoded_samples[i + x] == 255 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

const std::vector<std::string> kPage = {".....##.........",  //
                                        "..#..#.#....#...",  //
                                        ".#.#.##..#.#.#..",  //
                                        ".###.#.#.#.###..",  //
                                        ".#.#.##..#.#.#..",  //
                                        "................"};

TEST(Jbig2TextPage, DictionariesInGlobalsAndPage) {
  const Jbig2Bitmap a = BitmapFromRows({".#.", "#.#", "###", "#.#"});
  const Jbig2Bitmap b = BitmapFromRows({"##.", "#.#", "##.", "#.#", "##."});
  const Jbig2Bitmap i = BitmapFromRows({"#", "#", "#"});
  const std::vector<const Jbig2Bitmap*> symbols{&a, &b, &i};
  const std::vector<std::uint8_t> page_info = test::PageInformationData({16, 6, false, 0, false, false, 0});

  for (bool huffman : {false, true}) {
    SCOPED_TRACE(huffman);
    // A and B in the globals, I in the page: the region refers to both, so
    // its symbols are A, B, I in the order of referral.
    test::SymbolDictionaryRequest first;
    first.huffman = huffman;
    first.classes = {{{a}}, {{b}}};
    test::SymbolDictionaryRequest second;
    second.huffman = huffman;
    second.classes = {{{i}}};
    test::TextRegionRequest region;
    region.width = 16;
    region.height = 6;
    region.huffman = huffman;
    region.instances = {{0, 1, 1, {}}, {1, 5, 0, {}}, {2, 9, 2, {}}, {0, 11, 1, {}}};
    std::vector<std::uint32_t> referred = {0, 4};
    Stream globals;
    globals.Add(0, 0, test::EncodeSymbolDictionary(first));
    if (huffman) {
      // First S through a custom table read from a table segment; strips
      // going up and down need a signed strip-delta table too.
      const test::CustomHuffmanTable fs{false, 0, 16, {{2, 2}, {2, 2}, {2, 2}, {3, 2}}, 3, 0, 0};
      const test::CustomHuffmanTable dt{false, -4, 4, {{1, 3}}, 2, 2, 0};
      globals.Add(1, 53, test::CustomHuffmanTableSegment(fs));
      globals.Add(2, 53, test::CustomHuffmanTableSegment(dt));
      region.selections = {3, 0, 3};
      region.custom_tables = {test::CustomHuffmanCodes(fs), test::CustomHuffmanCodes(dt)};
      referred = {0, 1, 2, 4};
    }
    Stream page;
    page.Add(3, 48, page_info);
    page.Add(4, 0, test::EncodeSymbolDictionary(second));
    page.Add(5, 6, test::EncodeTextRegion(region, symbols), referred);
    page.Add(6, 49, {});
    const core::Result<EncodedImage> image = DecodeJbig2Image(globals.bytes, page.bytes, 16, 6, false, kLimit, true);
    ASSERT_TRUE(image) << image.message();
    EXPECT_EQ(SampleRows(*image, 16), kPage);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
