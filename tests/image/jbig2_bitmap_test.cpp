/*
 * Checks the JBIG2 bitmap helpers and the bit reader on inputs small enough to work out by hand.
 * Bitmaps hold one byte per pixel, row after row, and most tests build them from text rows in
 * which '#' is a set pixel. Calls that can fail return a result carrying a code and a message, and
 * both are compared. The reader tests follow one reader through several calls, so each expected
 * value depends on the position left by the calls before it.
 */
#include "image/jbig2_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/jbig2_writer.h"

namespace nxpdf::pdf {
namespace {

using test::BitmapFromRows;

TEST(Jbig2BitmapTest, CreateChecksDimensionsAndLimit) {
  EXPECT_EQ(CreateJbig2Bitmap(0, 5, 100).code(), core::InvalidArgument);
  EXPECT_EQ(CreateJbig2Bitmap(5, 0, 100).message(), "JBIG2 bitmap dimensions must be non-zero");
  // A pixel costs one byte, so 4 x 4 needs 16: a limit equal to the need is accepted, and 15 is
  // refused.
  auto exact = CreateJbig2Bitmap(4, 4, 16);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->pixels, std::vector<std::uint8_t>(16, 0));
  auto over = CreateJbig2Bitmap(4, 4, 15);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "JBIG2 bitmap exceeds the configured allocation limit");
  // The count is taken in 64 bits: this would wrap to 0 in 32.
  EXPECT_EQ(CreateJbig2Bitmap(65536, 65536, 1000).code(), core::LimitExceeded);
}

TEST(Jbig2BitmapTest, PixelsOutsideReadClearAndWritesAreDropped) {
  Jbig2Bitmap b = BitmapFromRows({"##", "##"});
  EXPECT_TRUE(GetJbig2Pixel(b, 1, 1));
  EXPECT_FALSE(GetJbig2Pixel(b, -1, 0));
  // Column 2 of row 0 would be flat index 2, which is the set pixel (0, 1). A read that checked
  // only the array size would answer true here.
  EXPECT_FALSE(GetJbig2Pixel(b, 2, 0));
  EXPECT_FALSE(GetJbig2Pixel(b, 0, 2));
  EXPECT_FALSE(SetJbig2Pixel(b, 2, 0, 1));
  // Clearing (1, 0) changes flat index 1 alone, giving 1, 0, 1, 1; the dropped write before it
  // leaves no trace.
  EXPECT_TRUE(SetJbig2Pixel(b, 1, 0, 0));
  EXPECT_EQ(b.pixels, (std::vector<std::uint8_t>{1, 0, 1, 1}));
}

TEST(Jbig2BitmapTest, CombinationOperators) {
  // Destination and source cover the four pixel pairs (d, s): 00 01 10 11.
  const Jbig2Bitmap source = BitmapFromRows({".#.#"});
  struct Case {
    std::uint8_t op;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {kJbig2Or, {0, 1, 1, 1}},   {kJbig2And, {0, 0, 0, 1}},     {kJbig2Xor, {0, 1, 1, 0}},
      {kJbig2Xnor, {1, 0, 0, 1}}, {kJbig2Replace, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    // Combining changes the destination in place, so each operator starts from a fresh 0, 0, 1, 1.
    Jbig2Bitmap destination = BitmapFromRows({"..##"});
    ASSERT_TRUE(CombineJbig2Bitmap(destination, source, 0, 0, c.op));
    EXPECT_EQ(destination.pixels, c.expected) << "operator " << int{c.op};
  }
}

TEST(Jbig2BitmapTest, CombineClipsAndRefusesUnknownOperators) {
  Jbig2Bitmap destination = BitmapFromRows({"....", "....", "....", "...."});
  const Jbig2Bitmap source = BitmapFromRows({"###", "###", "###"});
  // Offset -1 cuts off the source's first row and column; the remaining 2 x 2 pixels land at (0,
  // 0) to (1, 1).
  ASSERT_TRUE(CombineJbig2Bitmap(destination, source, -1, -1, kJbig2Or));
  EXPECT_EQ(destination.pixels, BitmapFromRows({"##..", "##..", "....", "...."}).pixels);
  // At (3, 3) only the source's top left pixel falls inside the 4 x 4 destination.
  ASSERT_TRUE(CombineJbig2Bitmap(destination, source, 3, 3, kJbig2Or));
  EXPECT_EQ(destination.pixels, BitmapFromRows({"##..", "##..", "....", "...#"}).pixels);

  const auto before = destination.pixels;
  // At offset 100 the source misses the destination completely, yet operator 5 is still refused:
  // the check does not depend on there being pixels to combine.
  for (std::int64_t at : {0, 100}) {
    auto refused = CombineJbig2Bitmap(destination, source, at, at, 5);
    EXPECT_EQ(refused.code(), core::MalformedPdf);
    EXPECT_EQ(refused.message(), "JBIG2 bitmap uses an invalid combination operator");
    EXPECT_EQ(destination.pixels, before);
  }
}

TEST(Jbig2BitmapTest, GraySamplesFollowPolarity) {
  const Jbig2Bitmap one = BitmapFromRows({"#"});
  // With the flag false a set pixel becomes 0 and a clear one 255; true swaps them.
  EXPECT_EQ(*MakeJbig2GraySamples(one, false, 1), std::vector<std::uint8_t>{0});
  EXPECT_EQ(*MakeJbig2GraySamples(one, true, 1), std::vector<std::uint8_t>{255});
  const Jbig2Bitmap two = BitmapFromRows({"#."});
  EXPECT_EQ(*MakeJbig2GraySamples(two, false, 2), (std::vector<std::uint8_t>{0, 255}));
  auto over = MakeJbig2GraySamples(two, false, 1);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "JBIG2 grayscale bitmap exceeds the configured allocation limit");
}

TEST(Jbig2BitReaderTest, Bits) {
  const std::vector<std::uint8_t> bytes = {0x12, 0x34, 0x56, 0x78};
  Jbig2BitReader reader{bytes};
  // 32 bits is the widest read allowed. The first byte supplies the highest bits.
  EXPECT_EQ(*ReadJbig2Bits(reader, 32), 0x12345678u);
  EXPECT_EQ(reader.position, 32u);

  const std::vector<std::uint8_t> a5 = {0xA5};
  Jbig2BitReader nibbles{a5};
  // 0xA5 is 1010 0101, and the high half comes out first: 10, then 5.
  EXPECT_EQ(*ReadJbig2Bits(nibbles, 4), 10u);
  EXPECT_EQ(*ReadJbig2Bits(nibbles, 4), 5u);
  auto past = ReadJbig2Bits(nibbles, 1);
  EXPECT_EQ(past.code(), core::MalformedPdf);
  EXPECT_EQ(past.message(), "JBIG2 Huffman data is truncated");
  EXPECT_EQ(nibbles.position, 8u);

  Jbig2BitReader empty{};
  // Reading no bits succeeds even without data. Width is checked before the data: 33 bits from an
  // empty reader is an invalid argument, not truncation.
  EXPECT_EQ(*ReadJbig2Bits(empty, 0), 0u);
  EXPECT_EQ(ReadJbig2Bits(empty, 1).code(), core::MalformedPdf);
  auto wide = ReadJbig2Bits(empty, 33);
  EXPECT_EQ(wide.code(), core::InvalidArgument);
  EXPECT_EQ(wide.message(), "JBIG2 bit reader cannot read more than 32 bits");

  // A read straddling the end leaves the position unchanged.
  Jbig2BitReader straddle{a5};
  ASSERT_TRUE(ReadJbig2Bits(straddle, 5));
  EXPECT_FALSE(ReadJbig2Bits(straddle, 4));
  EXPECT_EQ(straddle.position, 5u);
}

TEST(Jbig2BitReaderTest, Bytes) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  Jbig2BitReader reader{bytes};
  ASSERT_TRUE(ReadJbig2Bits(reader, 3));
  auto unaligned = ReadJbig2Bytes(reader, 1);
  EXPECT_EQ(unaligned.code(), core::InvalidArgument);
  EXPECT_EQ(unaligned.message(), "JBIG2 byte read is not aligned");

  // The position counts bits, so 8 starts at the second byte. The refused read of five bytes
  // leaves it there, and reading four then moves it to 8 + 32 = 40, the end, where a read of zero
  // bytes still succeeds.
  Jbig2BitReader aligned{bytes, 8};
  auto too_many = ReadJbig2Bytes(aligned, 5);
  EXPECT_EQ(too_many.code(), core::MalformedPdf);
  EXPECT_EQ(too_many.message(), "JBIG2 byte data is truncated");
  auto four = ReadJbig2Bytes(aligned, 4);
  ASSERT_TRUE(four);
  EXPECT_EQ(std::vector<std::uint8_t>(four->begin(), four->end()), (std::vector<std::uint8_t>{2, 3, 4, 5}));
  EXPECT_EQ(aligned.position, 40u);
  EXPECT_TRUE(ReadJbig2Bytes(aligned, 0));
}

}  // namespace
}  // namespace nxpdf::pdf
