/*
 * Packs Huffman-coded values into a byte stream, most significant bit first, for JBIG2 test data.
 * A table starts as a list of lines, either one of the built-in standard sets or one derived from
 * a custom description, and CanonicalCodes turns the prefix lengths into codes. WriteHuffmanValue
 * then picks a line for a value and sends its code and the offset within the line to a BitWriter.
 * Lines and codes are parallel vectors, so line order decides both the codes and the lookup. The
 * segment writer and the code builder read the same custom description, and their output agrees as
 * long as they keep the same line order.
 */
#include "jbig2_huffman_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace nxpdf::test {

// Walks from bit count-1 down to bit 0 and ignores higher bits of value. On an empty writer,
// Bits(5, 3) sets the top three bits to 101 and leaves the byte 0xA0. A count of 0 writes nothing,
// which callers use for fields that may be absent.
void BitWriter::Bits(std::uint64_t value, unsigned count) {
  if (count > 64) throw std::logic_error("BitWriter: more than 64 bits");
  for (unsigned i = count; i-- > 0;) {
    // A byte is added just before its first bit is written, so data_.back() exists below. It
    // starts at zero, so 0 bits need no store and the unused tail is already padding.
    if (bits_ % 8 == 0) data_.push_back(0);
    if ((value >> i) & 1) data_.back() |= static_cast<std::uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
}

// Moves the bit counter alone: after 11 bits data_ already holds two bytes, and bits_ goes from 11
// to 16. An aligned writer stays where it is.
void BitWriter::Align() { bits_ = (bits_ + 7) / 8 * 8; }

void BitWriter::Bytes(std::span<const std::uint8_t> bytes) {
  // Inserting after a partly filled byte would leave bits_ out of step with data_, and the next
  // Bits call would land in the wrong place.
  if (bits_ % 8 != 0) throw std::logic_error("BitWriter: bytes written off a byte boundary");
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  bits_ += 8 * bytes.size();
}

// Counts the codes of each length, finds the first code of each length, then hands codes out in
// input order. Lengths {1, 2, 3, 3} give first codes 0, 2 and 6, so the result is 0, 10, 110, 111
// in binary.
std::vector<std::uint32_t> CanonicalCodes(std::span<const unsigned> lengths) {
  unsigned count[34] = {};
  for (unsigned length : lengths) {
    if (length > 32) throw std::logic_error("CanonicalCodes: length above 32");
    ++count[length];
  }
  // Lines without a code must not take up code space; left in, they would shift first[1] and all
  // longer codes after it.
  count[0] = 0;
  std::uint64_t first[34] = {};
  std::uint64_t next[34] = {};
  for (unsigned n = 1; n <= 32; ++n) {
    first[n] = (first[n - 1] + count[n - 1]) * 2;
    // Length n has room for 2^n codes. Three codes of length 1 give 0 + 3 > 2 and throw, while a
    // set that leaves codes unused is accepted.
    if (first[n] + count[n] > (std::uint64_t{1} << n)) throw std::logic_error("CanonicalCodes: oversubscribed");
    next[n] = first[n];
  }
  std::vector<std::uint32_t> codes;
  // Length 0 still gets an entry, so that codes[i] belongs to lengths[i]. As 0 is also a real
  // code, readers must look at the length to tell them apart.
  for (unsigned length : lengths) codes.push_back(length == 0 ? 0 : static_cast<std::uint32_t>(next[length]++));
  return codes;
}

namespace {

using L = HuffmanLine;

// The lines of T.88 Annex B, each table in the standard's own order: normal
// lines, then lower range, upper range and out-of-band where present.
std::vector<HuffmanLine> StandardLines(int number) {
  switch (number) {
    case 1:
      return {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808, L::Upper}};
    case 2:
      return {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {6, 32, 75, L::Upper}, {6, 0, 0, L::OutOfBand}};
    case 3:
      return {{8, 8, -256},
              {1, 0, 0},
              {2, 0, 1},
              {3, 0, 2},
              {4, 3, 3},
              {5, 6, 11},
              {8, 32, -257, L::Lower},
              {7, 32, 75, L::Upper},
              {6, 0, 0, L::OutOfBand}};
    case 4:
      return {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, 32, 76, L::Upper}};
    case 5:
      return {{7, 8, -255},         {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {7, 32, -256, L::Lower},
              {6, 32, 76, L::Upper}};
    case 6:
      return {{5, 10, -2048},
              {4, 9, -1024},
              {4, 8, -512},
              {4, 7, -256},
              {5, 6, -128},
              {5, 5, -64},
              {4, 5, -32},
              {2, 7, 0},
              {3, 7, 128},
              {3, 8, 256},
              {4, 9, 512},
              {4, 10, 1024},
              {6, 32, -2049, L::Lower},
              {6, 32, 2048, L::Upper}};
    case 7:
      return {{4, 9, -1024},
              {3, 8, -512},
              {4, 7, -256},
              {5, 6, -128},
              {5, 5, -64},
              {4, 5, -32},
              {4, 5, 0},
              {5, 5, 32},
              {5, 6, 64},
              {4, 7, 128},
              {3, 8, 256},
              {3, 9, 512},
              {3, 10, 1024},
              {5, 32, -1025, L::Lower},
              {5, 32, 2048, L::Upper}};
    case 8:
      return {{8, 3, -15},
              {9, 1, -7},
              {8, 1, -5},
              {9, 0, -3},
              {7, 0, -2},
              {4, 0, -1},
              {2, 1, 0},
              {5, 0, 2},
              {6, 0, 3},
              {3, 4, 4},
              {6, 1, 20},
              {4, 4, 22},
              {4, 5, 38},
              {5, 6, 70},
              {5, 7, 134},
              {6, 7, 262},
              {7, 8, 390},
              {6, 10, 646},
              {9, 32, -16, L::Lower},
              {9, 32, 1670, L::Upper},
              {2, 0, 0, L::OutOfBand}};
    case 9:
      return {{8, 4, -31},
              {9, 2, -15},
              {8, 2, -11},
              {9, 1, -7},
              {7, 1, -5},
              {4, 1, -3},
              {3, 1, -1},
              {3, 1, 1},
              {5, 1, 3},
              {6, 1, 5},
              {3, 5, 7},
              {6, 2, 39},
              {4, 5, 43},
              {4, 6, 75},
              {5, 7, 139},
              {5, 8, 267},
              {6, 8, 523},
              {7, 9, 779},
              {6, 11, 1291},
              {9, 32, -32, L::Lower},
              {9, 32, 3339, L::Upper},
              {2, 0, 0, L::OutOfBand}};
    case 10:
      return {{7, 4, -21},
              {8, 0, -5},
              {7, 0, -4},
              {5, 0, -3},
              {2, 2, -2},
              {5, 0, 2},
              {6, 0, 3},
              {7, 0, 4},
              {8, 0, 5},
              {2, 6, 6},
              {5, 5, 70},
              {6, 5, 102},
              {6, 6, 134},
              {6, 7, 198},
              {6, 8, 326},
              {6, 9, 582},
              {6, 10, 1094},
              {7, 11, 2118},
              {8, 32, -22, L::Lower},
              {8, 32, 4166, L::Upper},
              {2, 0, 0, L::OutOfBand}};
    case 11:
      return {{1, 0, 1},
              {2, 1, 2},
              {4, 0, 4},
              {4, 1, 5},
              {5, 1, 7},
              {5, 2, 9},
              {6, 2, 13},
              {7, 2, 17},
              {7, 3, 21},
              {7, 4, 29},
              {7, 5, 45},
              {7, 6, 77},
              {7, 32, 141, L::Upper}};
    case 12:
      return {{1, 0, 1},
              {2, 0, 2},
              {3, 1, 3},
              {5, 0, 5},
              {5, 1, 6},
              {6, 1, 8},
              {7, 0, 10},
              {7, 1, 11},
              {7, 2, 13},
              {7, 3, 17},
              {7, 4, 25},
              {8, 5, 41},
              {8, 32, 73, L::Upper}};
    case 13:
      return {{1, 0, 1},
              {3, 0, 2},
              {4, 0, 3},
              {5, 0, 4},
              {4, 1, 5},
              {3, 3, 7},
              {6, 1, 15},
              {6, 2, 17},
              {6, 3, 21},
              {6, 4, 29},
              {6, 5, 45},
              {7, 6, 77},
              {7, 32, 141, L::Upper}};
    case 14:
      return {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}};
    case 15:
      return {{7, 4, -24},
              {6, 2, -8},
              {5, 1, -4},
              {4, 0, -2},
              {3, 0, -1},
              {1, 0, 0},
              {3, 0, 1},
              {4, 0, 2},
              {5, 1, 3},
              {6, 2, 5},
              {7, 4, 9},
              {7, 32, -25, L::Lower},
              {7, 32, 25, L::Upper}};
    default:
      throw std::logic_error("StandardHuffmanTable: no table " + std::to_string(number));
  }
}

// The lengths are copied out first, since lines is moved into the table before the codes are
// computed.
HuffmanCodeTable WithCodes(std::vector<HuffmanLine> lines) {
  std::vector<unsigned> lengths;
  for (const HuffmanLine& line : lines) lengths.push_back(line.prefix_length);
  HuffmanCodeTable table{std::move(lines), {}};
  table.codes = CanonicalCodes(lengths);
  return table;
}

// Returns the bits needed to hold value, from 1 to 8: 0 and 1 need 1, 5 needs 3. The limits match
// the segment's flag byte, which stores the width minus one in three bits.
unsigned BitsFor(std::uint64_t value) {
  unsigned bits = 1;
  while (bits < 8 && (std::uint64_t{1} << bits) <= value) ++bits;
  return bits;
}

}  // namespace

HuffmanCodeTable StandardHuffmanTable(int number) { return WithCodes(StandardLines(number)); }

// Takes the first line that fits and writes its code, then the offset in range_length bits. For 20
// in table 1, the line starting at 16 fits, so code 10 is followed by the offset 4 as 00000100.
void WriteHuffmanValue(BitWriter& writer, const HuffmanCodeTable& table, std::optional<std::int64_t> value) {
  for (std::size_t i = 0; i < table.lines.size(); ++i) {
    const HuffmanLine& line = table.lines[i];
    // Without a code the line can't be signalled, so a later line has to cover the value or the
    // call throws.
    if (line.prefix_length == 0) continue;
    std::uint64_t offset = 0;
    bool fits = false;
    if (!value) {
      fits = line.kind == L::OutOfBand;
    } else if (line.kind == L::Normal) {
      fits = *value >= line.low && *value - line.low < (std::int64_t{1} << line.range_length);
      offset = static_cast<std::uint64_t>(*value - line.low);
    } else if (line.kind == L::Lower) {
      // Lower lines count downwards from low: with low -257, the value -300 has offset 43. The
      // limit keeps the offset within the 32 bits that follow the code.
      fits = *value <= line.low && line.low - *value <= 0xFFFFFFFFll;
      offset = static_cast<std::uint64_t>(line.low - *value);
    } else if (line.kind == L::Upper) {
      fits = *value >= line.low && *value - line.low <= 0xFFFFFFFFll;
      offset = static_cast<std::uint64_t>(*value - line.low);
    }
    if (!fits) continue;
    writer.Bits(table.codes[i], line.prefix_length);
    writer.Bits(offset, line.range_length);
    return;
  }
  throw std::logic_error(value ? "WriteHuffmanValue: no line covers " + std::to_string(*value)
                               : std::string("WriteHuffmanValue: the table has no OOB"));
}

void WriteStandardHuffmanValue(BitWriter& writer, int number, std::optional<std::int64_t> value) {
  WriteHuffmanValue(writer, StandardHuffmanTable(number), value);
}

// Each normal line starts where the one before it ended, 2^range values further on. With low 0 and
// ranges 4 and 3, the lines cover 0 to 15 and 16 to 23.
HuffmanCodeTable CustomHuffmanCodes(const CustomHuffmanTable& table) {
  std::vector<HuffmanLine> lines;
  std::int64_t low = table.low;
  for (const auto& [prefix, range] : table.lines) {
    lines.push_back({prefix, range, low});
    low += std::int64_t{1} << range;
  }
  // The last line may run past high, but a gap below high would leave values that no line covers.
  if (low < table.high) throw std::logic_error("CustomHuffmanCodes: the lines stop below the table's high end");
  // Widened to 64 bits before subtracting, so the smallest 32-bit low doesn't overflow.
  lines.push_back({table.low_prefix, 32, std::int64_t{table.low} - 1, L::Lower});
  lines.push_back({table.high_prefix, 32, table.high, L::Upper});
  if (table.oob) lines.push_back({table.oob_prefix, 0, 0, L::OutOfBand});
  return WithCodes(std::move(lines));
}

std::vector<std::uint8_t> CustomHuffmanTableSegment(const CustomHuffmanTable& table) {
  unsigned max_prefix = std::max({table.low_prefix, table.high_prefix, table.oob_prefix});
  unsigned max_range = 0;
  for (const auto& [prefix, range] : table.lines) {
    max_prefix = std::max(max_prefix, prefix);
    max_range = std::max(max_range, range);
  }
  // One width serves all prefix lengths, including those of the range and out-of-band lines, so
  // the maximum is taken over them all.
  const unsigned ps = BitsFor(max_prefix);
  const unsigned rs = BitsFor(max_range);
  BitWriter writer;
  // Bit 0 is the out-of-band flag, bits 1 to 3 hold ps - 1 and bits 4 to 6 hold rs - 1. With oob
  // set, ps 3 and rs 4 this is 1 + 4 + 48 = 0x35.
  writer.Bits((table.oob ? 1 : 0) | ((ps - 1) << 1) | ((rs - 1) << 4), 8);
  writer.Bits(static_cast<std::uint32_t>(table.low), 32);
  writer.Bits(static_cast<std::uint32_t>(table.high), 32);
  for (const auto& [prefix, range] : table.lines) {
    writer.Bits(prefix, ps);
    writer.Bits(range, rs);
  }
  // Lower, upper, then out-of-band, the order CustomHuffmanCodes uses; swapping them would change
  // which codes a reader assigns.
  writer.Bits(table.low_prefix, ps);
  writer.Bits(table.high_prefix, ps);
  if (table.oob) writer.Bits(table.oob_prefix, ps);
  return writer.Data();
}

std::vector<std::uint32_t> WriteSymbolIdCodeLengths(BitWriter& writer, std::span<const unsigned> lengths) {
  // All 35 run codes of length 6 make a table whose code for n is simply n.
  for (int i = 0; i < 35; ++i) writer.Bits(6, 4);
  // With the identity run codes, a length is sent as its own 6-bit number: 5 becomes 000101. No
  // repeat codes are used, so each symbol costs exactly six bits.
  for (unsigned length : lengths) writer.Bits(length, 6);
  writer.Align();
  return CanonicalCodes(lengths);
}

}  // namespace nxpdf::test
