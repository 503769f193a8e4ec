/*
 * Checks Huffman decoding for JBIG2: the fifteen standard tables, tables carried in a segment,
 * canonical symbol codes and the byte alignment of the bit reader. Codes are written as strings of
 * 0 and 1, packed into bytes by Bits and read through a Jbig2BitReader, whose position moves
 * forward with the decoding. Tests that take several values from one reader therefore also check
 * that a call consumes exactly its own bits. Refusals are pinned by error code, message or both.
 */
#include "image/jbig2_huffman.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nxpdf::pdf {
namespace {

// Packs a string of '0' and '1' (spaces ignored) into bytes, padding with 0.
std::vector<std::uint8_t> Bits(const std::string& text) {
  std::vector<std::uint8_t> out;
  // Counts the digits kept and not the characters seen, so spaces can separate prefix and range
  // bits without moving a byte boundary.
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    // The first digit becomes the highest bit of its byte, the order in which the reader takes
    // them: "0 0101" packs to 00101000, or 0x28.
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// Spells a number highest bit first, for the lines that extend a table's range with a 32-bit
// offset.
std::string Bits32(std::uint32_t v) {
  std::string s;
  for (int i = 31; i >= 0; --i) s += ((v >> i) & 1) ? '1' : '0';
  return s;
}

TEST(Jbig2HuffmanTest, StandardTablesDecodeHandWorkedCodes) {
  struct Case {
    std::uint32_t table;
    // Prefix, then range bits that are added to the base of the line. In table 1 the prefix 10 has
    // base 16 and eight range bits, so 00000011 gives 19; in table 2 the prefix 1110 has base 3
    // and three range bits, so 101 gives 8.
    std::string bits;
    HuffmanValue expected;
  } cases[] = {
      {1, "0 0101", {5}},
      {1, "10 00000011", {16 + 3}},
      {1, "111" + Bits32(1234), {65808 + 1234}},
      {2, "111111", {0, true}},
      {2, "1110 101", {3 + 5}},
      // Lower-range lines subtract their 32-bit value.
      {3, "11111111" + Bits32(10), {-257 - 10}},
      {3, "11111110 00000001", {-255}},
      {5, "1111111" + Bits32(7), {-256 - 7}},
      {5, "1111110 11111111", {0}},
      {14, "0", {0}},
      {14, "111", {2}},
  };
  for (const Case& c : cases) {
    const auto data = Bits(c.bits);
    Jbig2BitReader reader{data};
    auto value = DecodeStandardHuffmanValue(reader, c.table);
    ASSERT_TRUE(value) << "B." << c.table << " " << c.bits << ": " << value.message();
    EXPECT_EQ(value->value, c.expected.value) << "B." << c.table << " " << c.bits;
    // Out-of-band is a flag beside the value, so comparing values is not enough: {0, true} from
    // table 2 differs from a plain 0 only here.
    EXPECT_EQ(value->oob, c.expected.oob) << "B." << c.table << " " << c.bits;
  }
}

TEST(Jbig2HuffmanTest, StandardTableShapesAndRefusals) {
  // Indexed by table number minus 1. Lines without a code count too: table 14 codes the five
  // values -2 to 2 but has seven lines.
  const std::size_t counts[] = {5, 8, 9, 7, 8, 14, 15, 21, 22, 21, 14, 14, 14, 7, 13};
  for (std::uint32_t n = 1; n <= 15; ++n) {
    auto table = GetStandardHuffmanTable(n);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->lines.size(), counts[n - 1]) << "B." << n;
    EXPECT_EQ(table->has_out_of_band, n == 2 || n == 3 || n == 8 || n == 9 || n == 10) << "B." << n;
  }
  for (std::uint32_t n : {0u, 16u}) {
    auto refused = GetStandardHuffmanTable(n);
    EXPECT_EQ(refused.code(), core::InvalidArgument);
    EXPECT_EQ(refused.message(), "JBIG2 standard Huffman table number is out of range");
    // The reader is empty, yet the error is about the table number, so the number is checked
    // before a bit is asked for.
    Jbig2BitReader reader{};
    EXPECT_EQ(DecodeStandardHuffmanValue(reader, n).code(), core::InvalidArgument);
  }
  // Running out of bits passes the reader's error on.
  Jbig2BitReader reader{};
  EXPECT_EQ(DecodeStandardHuffmanValue(reader, 14).message(), "JBIG2 Huffman data is truncated");
}

std::vector<std::uint8_t> TableSegment(std::uint8_t flags, std::int32_t low, std::int32_t high,
                                       const std::string& lines) {
  // Nine bytes come before the first line: the flags, then low and high. In the flags, bit 0
  // announces an out-of-band line, bits 1 to 3 hold the prefix field size minus 1 and bits 4 to 6
  // the range field size minus 1, so 0x13 means yes, 2 and 2.
  std::vector<std::uint8_t> out = {flags};
  for (std::int32_t v : {low, high}) {
    // The cast to unsigned comes before the shift, so a negative bound yields its two's-complement
    // bytes: -1 becomes FF FF FF FF.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> shift));
  }
  const auto bits = Bits(lines);
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

TEST(Jbig2HuffmanTest, TableSegmentDecodes) {
  // OOB, HTPS 2, HTRS 2, range 0..8: lines (1, 2) and (2, 2); lower prefix
  // 0, upper 3, OOB 3. Codes: 0, 10, upper 110, OOB 111.
  const auto segment = TableSegment(0x13, 0, 8, "01 10 10 10 00 11 11");
  auto table = ParseJbig2HuffmanTableSegment(segment, 1000);
  ASSERT_TRUE(table) << table.message();
  // Two normal lines plus lower, upper and out-of-band. The lower line is counted although its
  // prefix length 0 gives it no code.
  ASSERT_EQ(table->lines.size(), 5u);
  // The normal lines start at 0 and 4 and the upper one at 8, so 0 11 is 3, 10 01 is 4 + 1 = 5 and
  // 110 with 5 is 13. The closing 0 00 shows that reading stays in step after the out-of-band
  // code.
  const auto data = Bits("0 11  10 01  110" + Bits32(5) + " 111  0 00");
  Jbig2BitReader reader{data};
  const HuffmanValue expected[] = {{3}, {5}, {8 + 5}, {0, true}, {0}};
  for (const HuffmanValue& v : expected) {
    auto value = DecodeJbig2HuffmanValue(*table, reader);
    ASSERT_TRUE(value) << value.message();
    EXPECT_EQ(value->value, v.value);
    EXPECT_EQ(value->oob, v.oob);
  }
  // A table whose only code is 0 cannot decode a leading 1.
  const auto none = Bits("1111");
  // 0x12 drops the out-of-band line, and one line of prefix length 1 and range length 2 fills 0 to
  // 4. An incomplete code like this still parses; the error comes when the unused prefix is met.
  const auto unassigned = TableSegment(0x12, 0, 4, "01 10 00 00");  // one code: 0
  auto single = ParseJbig2HuffmanTableSegment(unassigned, 1000);
  ASSERT_TRUE(single) << single.message();
  Jbig2BitReader miss{none};
  auto failed = DecodeJbig2HuffmanValue(*single, miss);
  EXPECT_EQ(failed.code(), core::MalformedPdf);
  EXPECT_EQ(failed.message(), "JBIG2 encoded Huffman prefix is not assigned");
}

TEST(Jbig2HuffmanTest, TableSegmentRefusals) {
  struct Case {
    const char* name;
    // With flags 0x0A the prefix field has six bits, so 100001 states a length of 33. INT32_MIN is
    // refused as low because low - 1, where the lower range begins, does not fit in 32 bits.
    std::vector<std::uint8_t> data;
    // Counted at 24 bytes a line. 71 cannot hold the smallest table of one normal, one lower and
    // one upper line; 72 can, but the same data describes further normal lines and is refused with
    // another message.
    std::uint64_t limit;
    core::ErrorCode code;
    const char* message;
  } cases[] = {
      {"eight bytes", std::vector<std::uint8_t>(8, 0), 1000, core::MalformedPdf, "JBIG2 encoded Huffman table is truncated"},
      {"reserved flag", TableSegment(0x80, 0, 4, "10101010"), 1000, core::MalformedPdf,
       "JBIG2 encoded Huffman table has a non-zero reserved flag"},
      {"high below low", TableSegment(0x00, 5, 4, "10101010"), 1000, core::MalformedPdf,
       "JBIG2 encoded Huffman table has an invalid range"},
      {"lowest low", TableSegment(0x00, INT32_MIN, 4, "10101010"), 1000, core::MalformedPdf,
       "JBIG2 encoded Huffman table has an invalid range"},
      {"limit below three lines", TableSegment(0x00, 0, 4, "10101010 11"), 71, core::LimitExceeded,
       "JBIG2 encoded Huffman table exceeds the allocation limit"},
      {"limit of one normal line", TableSegment(0x00, 0, 4, "10101010 11"), 72, core::LimitExceeded,
       "JBIG2 encoded Huffman range table is too large"},
      {"four one-bit codes", TableSegment(0x00, 0, 4, "10101010 11"), 1000, core::MalformedPdf,
       "JBIG2 encoded Huffman table is oversubscribed"},
      {"no prefixes", TableSegment(0x00, 0, 4, "00000000 00"), 1000, core::MalformedPdf,
       "JBIG2 encoded Huffman table has no assigned prefixes"},
      // HTRS 6: a range length of 32 is refused.
      {"range length 32", TableSegment(0x50, 0, 4, "1 100000"), 1000, core::MalformedPdf,
       "JBIG2 encoded Huffman line has an invalid bit length"},
      // HTPS 6: prefix lengths above 32 are refused where they are read.
      {"prefix 33", TableSegment(0x0A, 0, 1, "100001 0"), 1000, core::MalformedPdf,
       "JBIG2 encoded Huffman line has an invalid bit length"},
      {"terminal prefix 33", TableSegment(0x0A, 0, 1, "000001 0 100001 000001"), 1000, core::MalformedPdf,
       "JBIG2 encoded Huffman terminal prefix is too long"},
      {"OOB prefix 33", TableSegment(0x0B, 0, 1, "000001 0 000001 000001 100001"), 1000, core::MalformedPdf,
       "JBIG2 encoded Huffman OOB prefix is too long"},
      {"data ends", TableSegment(0x00, 0, 200, "10101010"), 1000, core::MalformedPdf,
       "JBIG2 Huffman data is truncated"},
  };
  for (const Case& c : cases) {
    auto result = ParseJbig2HuffmanTableSegment(c.data, c.limit);
    EXPECT_EQ(result.code(), c.code) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
  }
}

TEST(Jbig2HuffmanTest, CanonicalCodes) {
  // Codes rise with the length and, within a length, with the symbol index: 0, then 10, then 110
  // and 111.
  const std::vector<std::uint8_t> lengths = {1, 2, 3, 3};
  auto code = BuildCanonicalHuffmanCode(lengths);
  ASSERT_TRUE(code) << code.message();
  ASSERT_EQ(code->entries.size(), 4u);
  const std::uint32_t expected_codes[] = {0b0, 0b10, 0b110, 0b111};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(code->entries[i].code, expected_codes[i]);
    EXPECT_EQ(code->entries[i].symbol, i);
  }
  const auto data = Bits("111 0 110 10");
  Jbig2BitReader reader{data};
  for (std::uint32_t symbol : {3u, 0u, 2u, 1u}) {
    auto decoded = DecodeCanonicalHuffmanSymbol(*code, reader);
    ASSERT_TRUE(decoded) << decoded.message();
    EXPECT_EQ(*decoded, symbol);
  }

  // Symbols keep their index when lengths are out of order or 0.
  const std::vector<std::uint8_t> mixed = {3, 0, 1, 3, 2};
  auto mixed_code = BuildCanonicalHuffmanCode(mixed);
  ASSERT_TRUE(mixed_code);
  const auto mixed_bits = Bits("110 0 111 10");
  Jbig2BitReader mixed_reader{mixed_bits};
  for (std::uint32_t symbol : {0u, 2u, 3u, 4u}) EXPECT_EQ(*DecodeCanonicalHuffmanSymbol(*mixed_code, mixed_reader), symbol);

  struct Case {
    // Three one-bit codes claim 3 × 1/2 of the code space, more than there is. Lengths that are
    // all 0 leave nothing to decode.
    std::vector<std::uint8_t> lengths;
    const char* message;
  } refusals[] = {
      {{1, 1, 1}, "JBIG2 canonical Huffman table is oversubscribed"},
      {{0, 0}, "JBIG2 canonical Huffman table has no codes"},
      {{33, 1}, "JBIG2 canonical Huffman code is longer than 32 bits"},
  };
  for (const Case& c : refusals) {
    auto refused = BuildCanonicalHuffmanCode(c.lengths);
    EXPECT_EQ(refused.code(), core::MalformedPdf) << c.message;
    EXPECT_EQ(refused.message(), c.message);
  }

  // One code of length 1 fills half of the space. Building accepts that, unlike an overfull set,
  // and the error waits until the unused prefix 1 is read.
  const std::vector<std::uint8_t> half = {1, 0};
  auto half_code = BuildCanonicalHuffmanCode(half);
  ASSERT_TRUE(half_code);
  const auto one = Bits("1");
  Jbig2BitReader one_reader{one};
  EXPECT_EQ(DecodeCanonicalHuffmanSymbol(*half_code, one_reader).message(),
            "JBIG2 canonical Huffman prefix is not assigned");
}

TEST(Jbig2HuffmanTest, ByteAlign) {
  const std::vector<std::uint8_t> data(4, 0);
  // Positions count bits. 8 is already a byte boundary and must not move, while 9 goes up to 16;
  // going back to 8 would read bits twice.
  Jbig2BitReader reader{data, 8};
  ByteAlignBitReader(reader);
  EXPECT_EQ(reader.position, 8u);
  reader.position = 9;
  ByteAlignBitReader(reader);
  EXPECT_EQ(reader.position, 16u);
}

}  // namespace
}  // namespace nxpdf::pdf
