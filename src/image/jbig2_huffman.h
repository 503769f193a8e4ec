// JBIG2 Huffman tables: the fifteen standard tables, tables defined by
// table segments, and the canonical codes of text-region symbol IDs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/jbig2_bitmap.h"

namespace nxpdf::pdf {

struct Jbig2HuffmanLine {
  std::uint32_t code = 0;  // assigned canonically
  std::int64_t range_low = 0;
  std::uint8_t prefix_length = 0;  // 0: the line has no code
  std::uint8_t range_length = 0;
  bool lower_range = false;
  bool out_of_band = false;
};

// Normal lines, then the lower-range, upper-range and (optional)
// out-of-band lines.
struct Jbig2HuffmanTable {
  std::vector<Jbig2HuffmanLine> lines;
  std::uint8_t max_prefix_length = 0;
};

// A line of a standard table as the standard lists it.
struct Jbig2StandardHuffmanLine {
  std::uint8_t prefix_length;
  std::uint8_t range_length;
  std::int32_t range_low;
};

struct Jbig2StandardHuffmanTable {
  std::span<const Jbig2StandardHuffmanLine> lines;
  bool has_out_of_band = false;
};

struct CanonicalHuffmanEntry {
  std::uint8_t prefix_length = 0;
  std::uint32_t code = 0;
  std::uint32_t symbol = 0;
};

// Entries sorted by prefix length, then code.
struct CanonicalHuffmanCode {
  std::vector<CanonicalHuffmanEntry> entries;
  std::uint8_t max_prefix_length = 0;
};

// A decoded value, or the out-of-band mark.
struct HuffmanValue {
  std::int64_t value = 0;
  bool oob = false;
  friend bool operator==(const HuffmanValue&, const HuffmanValue&) = default;
};

core::Result<Jbig2StandardHuffmanTable> GetStandardHuffmanTable(std::uint32_t number);

core::Result<HuffmanValue> DecodeStandardHuffmanValue(Jbig2BitReader& reader, std::uint32_t number);

core::Result<Jbig2HuffmanTable> ParseJbig2HuffmanTableSegment(std::span<const std::uint8_t> data,
                                                              std::uint64_t limit);

core::Result<HuffmanValue> DecodeJbig2HuffmanValue(const Jbig2HuffmanTable& table, Jbig2BitReader& reader);

core::Result<CanonicalHuffmanCode> BuildCanonicalHuffmanCode(std::span<const std::uint8_t> code_lengths);

core::Result<std::uint32_t> DecodeCanonicalHuffmanSymbol(const CanonicalHuffmanCode& code, Jbig2BitReader& reader);

void ByteAlignBitReader(Jbig2BitReader& reader);

}  // namespace nxpdf::pdf
