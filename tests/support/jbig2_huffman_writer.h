// Test-only Huffman side of the JBIG2 encoder kit: a most-significant-bit-
// first bit writer, the fifteen standard tables typed in from the
// standard's annex (independently of the decoder's copy), custom table
// segments, and the run-coded symbol-ID code lengths of text regions.
//
// Misuse (a value no line of the table covers, OOB in a table without it)
// throws std::logic_error, which GoogleTest reports as a test failure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nxpdf::test {

class BitWriter {
 public:
  // Writes the low `count` bits of `value`, most significant first.
  void Bits(std::uint64_t value, unsigned count);
  // Pads with zero bits to the next byte boundary.
  void Align();
  // Appends whole bytes; the writer must be aligned.
  void Bytes(std::span<const std::uint8_t> bytes);
  std::size_t BitCount() const { return bits_; }
  // The bytes written so far, the last one padded with zero bits.
  std::vector<std::uint8_t> Data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t bits_ = 0;
};

struct HuffmanLine {
  enum Kind { Normal, Lower, Upper, OutOfBand };
  unsigned prefix_length = 0;  // 0: the line has no code
  unsigned range_length = 0;
  std::int64_t low = 0;
  Kind kind = Normal;
};

// A table with its canonical codes assigned.
struct HuffmanCodeTable {
  std::vector<HuffmanLine> lines;
  std::vector<std::uint32_t> codes;
};

// Canonical codes in line order, lengths 0 getting none.
std::vector<std::uint32_t> CanonicalCodes(std::span<const unsigned> lengths);

HuffmanCodeTable StandardHuffmanTable(int number);  // 1 to 15

// Writes `value` (nullopt for OOB) with the table.
void WriteHuffmanValue(BitWriter& writer, const HuffmanCodeTable& table, std::optional<std::int64_t> value);
void WriteStandardHuffmanValue(BitWriter& writer, int number, std::optional<std::int64_t> value);

// A custom table as a table segment describes it: normal lines of (prefix
// length, range length) from `low` upwards until `high` is reached, then the
// two range lines and, with `oob`, the out-of-band line.
struct CustomHuffmanTable {
  bool oob = false;
  std::int32_t low = 0;
  std::int32_t high = 0;
  std::vector<std::array<unsigned, 2>> lines;
  unsigned low_prefix = 0;
  unsigned high_prefix = 0;
  unsigned oob_prefix = 0;
};

// The data of the table segment.
std::vector<std::uint8_t> CustomHuffmanTableSegment(const CustomHuffmanTable& table);
HuffmanCodeTable CustomHuffmanCodes(const CustomHuffmanTable& table);

// Symbol-ID codes of a Huffman text region: writes the 35 run-code lengths
// (every code given length 6) and then each symbol's length literally,
// aligned at the end; returns the canonical code of each symbol.
std::vector<std::uint32_t> WriteSymbolIdCodeLengths(BitWriter& writer, std::span<const unsigned> lengths);

}  // namespace nxpdf::test
