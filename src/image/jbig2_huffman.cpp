/*
 * Turns JBIG2 prefix codes into numbers or symbols. Tables give code lengths, and one canonical
 * assignment derives the bit patterns from them, whether the lengths come from the built-in
 * tables, a parsed table segment or a caller's list of symbol lengths. Decoding with a table of
 * lines yields a signed number, made of a line's base and its offset bits, or an out-of-band mark;
 * decoding with a symbol code yields an index into the list of lengths. Decoders take their bits
 * from the caller's reader, so the order of calls decides which bits each one sees.
 */
#include "image/jbig2_huffman.h"

#include <algorithm>
#include <array>

namespace nxpdf::pdf {

namespace {

using L = Jbig2StandardHuffmanLine;

// Every table has the same shape: its lines, a lower-range line, an
// upper-range line (prefix length 0 where the table has none), then the
// out-of-band line where there is one.
constexpr L kB1[] = {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {0, 32, -1}, {3, 32, 65808}};
// The sixth entry is the lower-range line, here without a code, and the last is the out-of-band
// line, which is why kStandard marks this table true.
constexpr L kB2[] = {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {0, 32, -1}, {6, 32, 75}, {6, 0, 0}};
constexpr L kB3[] = {{8, 8, -256}, {1, 0, 0},  {2, 0, 1},     {3, 0, 2}, {4, 3, 3},
                     {5, 6, 11},   {8, 32, -257}, {7, 32, 75}, {6, 0, 0}};
constexpr L kB4[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {0, 32, -1}, {5, 32, 76}};
constexpr L kB5[] = {{7, 8, -255}, {1, 0, 1},  {2, 0, 2},     {3, 0, 3},
                     {4, 3, 4},    {5, 6, 12}, {7, 32, -256}, {6, 32, 76}};
// The normal lines leave no gaps: each base plus two to the power of its range length is the next
// base, as in -2048 + 1024 = -1024. The lower range starts at -2049 and the upper at 2048.
constexpr L kB6[] = {{5, 10, -2048}, {4, 9, -1024}, {4, 8, -512},  {4, 7, -256},   {5, 6, -128},
                     {5, 5, -64},    {4, 5, -32},   {2, 7, 0},     {3, 7, 128},    {3, 8, 256},
                     {4, 9, 512},    {4, 10, 1024}, {6, 32, -2049}, {6, 32, 2048}};
constexpr L kB7[] = {{4, 9, -1024}, {3, 8, -512}, {4, 7, -256},  {5, 6, -128},  {5, 5, -64},
                     {4, 5, -32},   {4, 5, 0},    {5, 5, 32},    {5, 6, 64},    {4, 7, 128},
                     {3, 8, 256},   {3, 9, 512},  {3, 10, 1024}, {5, 32, -1025}, {5, 32, 2048}};
constexpr L kB8[] = {{8, 3, -15}, {9, 1, -7},  {8, 1, -5},   {9, 0, -3},   {7, 0, -2},   {4, 0, -1},  {2, 1, 0},
                     {5, 0, 2},   {6, 0, 3},   {3, 4, 4},    {6, 1, 20},   {4, 4, 22},   {4, 5, 38},  {5, 6, 70},
                     {5, 7, 134}, {6, 7, 262}, {7, 8, 390},  {6, 10, 646}, {9, 32, -16}, {9, 32, 1670}, {2, 0, 0}};
// With 22 lines this is the longest table, which is the size DecodeStandardHuffmanValue accepts at
// most.
constexpr L kB9[] = {{8, 4, -31},  {9, 2, -15},  {8, 2, -11},  {9, 1, -7},    {7, 1, -5},   {4, 1, -3},
                     {3, 1, -1},   {3, 1, 1},    {5, 1, 3},    {6, 1, 5},     {3, 5, 7},    {6, 2, 39},
                     {4, 5, 43},   {4, 6, 75},   {5, 7, 139},  {5, 8, 267},   {6, 8, 523},  {7, 9, 779},
                     {6, 11, 1291}, {9, 32, -32}, {9, 32, 3339}, {2, 0, 0}};
constexpr L kB10[] = {{7, 4, -21},  {8, 0, -5},   {7, 0, -4},   {5, 0, -3},    {2, 2, -2},    {5, 0, 2},
                      {6, 0, 3},    {7, 0, 4},    {8, 0, 5},    {2, 6, 6},     {5, 5, 70},    {6, 5, 102},
                      {6, 6, 134},  {6, 7, 198},  {6, 8, 326},  {6, 9, 582},   {6, 10, 1094}, {7, 11, 2118},
                      {8, 32, -22}, {8, 32, 4166}, {2, 0, 0}};
constexpr L kB11[] = {{1, 0, 1},  {2, 1, 2},  {4, 0, 4},  {4, 1, 5},  {5, 1, 7},   {5, 2, 9},   {6, 2, 13},
                      {7, 2, 17}, {7, 3, 21}, {7, 4, 29}, {7, 5, 45}, {7, 6, 77}, {0, 32, -1}, {7, 32, 141}};
constexpr L kB12[] = {{1, 0, 1},  {2, 0, 2},  {3, 1, 3},  {5, 0, 5},  {5, 1, 6},   {6, 1, 8},   {7, 0, 10},
                      {7, 1, 11}, {7, 2, 13}, {7, 3, 17}, {7, 4, 25}, {8, 5, 41}, {0, 32, -1}, {8, 32, 73}};
constexpr L kB13[] = {{1, 0, 1},  {3, 0, 2},  {4, 0, 3},  {5, 0, 4},  {4, 1, 5},   {3, 3, 7},   {6, 1, 15},
                      {6, 2, 17}, {6, 3, 21}, {6, 4, 29}, {6, 5, 45}, {7, 6, 77}, {0, 32, -1}, {7, 32, 141}};
// Both range lines have prefix length 0, so this table yields nothing outside -2 to 2.
constexpr L kB14[] = {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}, {0, 32, -3}, {0, 32, 3}};
constexpr L kB15[] = {{7, 4, -24}, {6, 2, -8}, {5, 1, -4}, {4, 0, -2},    {3, 0, -1},  {1, 0, 0}, {3, 0, 1},
                      {4, 0, 2},   {5, 1, 3},  {6, 2, 5},  {7, 4, 9},     {7, 32, -25}, {7, 32, 25}};

// The flag must agree with the table's last line, because StandardTableLines counts back from the
// end to find the lower-range line and a wrong flag would shift it by one.
struct StandardEntry {
  std::span<const L> lines;
  bool oob;
};
const StandardEntry kStandard[15] = {
    {kB1, false}, {kB2, true},   {kB3, true},   {kB4, false},  {kB5, false},
    {kB6, false}, {kB7, false},  {kB8, true},   {kB9, true},   {kB10, true},
    {kB11, false}, {kB12, false}, {kB13, false}, {kB14, false}, {kB15, false},
};

// Canonical assignment: codes of each length handed out in line order,
// starting where the shorter lengths left off. False when oversubscribed.
template <typename GetLength, typename SetCode>
bool AssignCanonicalCodes(std::size_t count, GetLength length_of, SetCode set_code) {
  // Lengths index this array directly, so callers must rule out lengths above 32 beforehand.
  std::array<std::uint64_t, 33> length_count{};
  for (std::size_t i = 0; i < count; ++i) ++length_count[length_of(i)];
  // Entries without a code must not count, or they would raise the starting codes of the longer
  // lengths.
  length_count[0] = 0;
  std::array<std::uint64_t, 33> next_code{};
  std::uint64_t first = 0;
  for (int n = 1; n <= 32; ++n) {
    // For kB1 the lengths are 1, 2, 3, 0, 3. Length 1 starts at 0, length 2 at (0 + 1) * 2 = 2 and
    // length 3 at (2 + 1) * 2 = 6, so the codes are 0, 10, 110 and 111.
    first = (first + length_count[n - 1]) * 2;
    // This runs before any code is handed out, so set_code is not called for an oversubscribed
    // set. An incomplete set passes, and its unused bit patterns end in a decoding error later.
    if (first + length_count[n] > (std::uint64_t{1} << n)) return false;
    next_code[n] = first;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned n = length_of(i);
    if (n != 0) set_code(i, static_cast<std::uint32_t>(next_code[n]++));
  }
  return true;
}

core::Result<std::uint32_t> ReadBit(Jbig2BitReader& reader) { return ReadJbig2Bits(reader, 1); }

// Bit by bit up to the longest prefix; the first line whose prefix matches
// wins. `lower` is the index of the lower-range line.
core::Result<HuffmanValue> DecodeLines(std::span<const Jbig2HuffmanLine> lines, std::uint8_t max_length,
                                       Jbig2BitReader& reader, const char* no_match) {
  std::uint32_t bits = 0;
  for (unsigned n = 1; n <= max_length; ++n) {
    auto bit = ReadBit(reader);
    if (!bit) return core::PropagateError<HuffmanValue>(bit);
    bits = (bits << 1) | *bit;
    for (const Jbig2HuffmanLine& line : lines) {
      // Length and code must both match, since 0 and 00 are the same number. Lines with prefix
      // length 0 cannot match because n starts at 1.
      if (line.prefix_length != n || line.code != bits) continue;
      // The out-of-band line has no offset, so the reader stops right after its prefix.
      if (line.out_of_band) return core::MakeValueResult(HuffmanValue{0, true});
      // In kB1, prefix 10 followed by eight bits worth 5 gives 16 + 5 = 21. A lower-range line
      // counts downwards instead: in kB3 an offset of 4 gives -257 - 4 = -261. The sum is 64 bits
      // wide because the offset can fill 32 bits.
      auto offset = ReadJbig2Bits(reader, line.range_length);
      if (!offset) return core::PropagateError<HuffmanValue>(offset);
      return core::MakeValueResult(HuffmanValue{
          line.lower_range ? line.range_low - std::int64_t{*offset} : line.range_low + std::int64_t{*offset}, false});
    }
  }
  return core::MakeErrorResult(core::MalformedPdf, no_match);
}

Jbig2HuffmanTable StandardTableLines(const StandardEntry& entry) {
  Jbig2HuffmanTable table;
  const std::size_t n = entry.lines.size();
  // kB2 has 8 lines including the out-of-band one, so its lower-range line is at index 5, followed
  // by the upper-range line at 6.
  const std::size_t lower = entry.oob ? n - 3 : n - 2;
  table.lines.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    Jbig2HuffmanLine& line = table.lines[i];
    line.prefix_length = entry.lines[i].prefix_length;
    line.range_length = entry.lines[i].range_length;
    line.range_low = entry.lines[i].range_low;
    line.lower_range = i == lower;
    line.out_of_band = entry.oob && i == n - 1;
    table.max_prefix_length = std::max(table.max_prefix_length, line.prefix_length);
  }
  // The lengths must already be copied into the table, since the assignment reads them back from
  // there.
  AssignCanonicalCodes(
      n, [&](std::size_t i) { return table.lines[i].prefix_length; },
      [&](std::size_t i, std::uint32_t code) { table.lines[i].code = code; });
  return table;
}

}  // namespace

core::Result<Jbig2StandardHuffmanTable> GetStandardHuffmanTable(std::uint32_t number) {
  if (number < 1 || number > 15) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 standard Huffman table number is out of range");
  }
  const StandardEntry& entry = kStandard[number - 1];
  // The returned span points into the static tables above, so it stays valid after the call.
  return core::MakeValueResult(Jbig2StandardHuffmanTable{entry.lines, entry.oob});
}

core::Result<HuffmanValue> DecodeStandardHuffmanValue(Jbig2BitReader& reader, std::uint32_t number) {
  auto standard = GetStandardHuffmanTable(number);
  if (!standard) return core::PropagateError<HuffmanValue>(standard);
  if (standard->lines.size() > 22) {
    return core::MakeErrorResult(core::Internal, "JBIG2 standard Huffman table is unexpectedly large");
  }
  // Codes are assigned once for all fifteen tables.
  static const std::array<Jbig2HuffmanTable, 15> kTables = [] {
    // This initialiser of a local static runs on the first call that reaches it, and C++ makes
    // concurrent callers wait until it is done.
    std::array<Jbig2HuffmanTable, 15> tables;
    for (std::size_t i = 0; i < tables.size(); ++i) tables[i] = StandardTableLines(kStandard[i]);
    return tables;
  }();
  const Jbig2HuffmanTable& table = kTables[number - 1];
  return DecodeLines(table.lines, table.max_prefix_length, reader,
                     "JBIG2 Huffman prefix does not occur in the selected table");
}

core::Result<Jbig2HuffmanTable> ParseJbig2HuffmanTableSegment(std::span<const std::uint8_t> data,
                                                              std::uint64_t limit) {
  // The fixed part is a flag byte and two signed 32-bit bounds, 9 bytes in all.
  if (data.size() <= 8) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 encoded Huffman table is truncated");
  const std::uint8_t flags = data[0];
  if (flags & 0x80) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 encoded Huffman table has a non-zero reserved flag");
  }
  const bool oob = (flags & 1) != 0;
  // htps and htrs are the widths in bits, 1 to 8, of the length fields read below. Flags 0x23 give
  // an out-of-band line, htps 2 and htrs 3.
  const std::uint32_t htps = ((flags >> 1) & 7) + 1;
  const std::uint32_t htrs = ((flags >> 4) & 7) + 1;
  auto be32 = [&](std::size_t at) {
    return static_cast<std::int32_t>(std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
                                     std::uint32_t{data[at + 2]} << 8 | data[at + 3]);
  };
  const std::int64_t low = be32(1);
  const std::int64_t high = be32(5);
  // Excluding INT32_MIN keeps low - 1, the base of the lower-range line, within 32 bits.
  if (high < low || low == INT32_MIN) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 encoded Huffman table has an invalid range");
  }
  // Each line is charged as 24 bytes. extra reserves the lower-range, upper-range and optional
  // out-of-band lines, and the check below leaves room for at least one more, so max_lines - extra
  // cannot wrap.
  const std::uint64_t max_lines = limit / 24;
  const std::uint64_t extra = (oob ? 1 : 0) + 2;
  if (max_lines < extra + 1) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 encoded Huffman table exceeds the allocation limit");
  }
  Jbig2BitReader reader{data.subspan(9), 0};
  Jbig2HuffmanTable table;
  std::int64_t current = low;
  // Lines are read until their ranges reach high. With low 0 and high 24, range lengths 3 and 4
  // move current from 0 to 8 to 24, giving two lines. Equal bounds give no normal lines at all.
  while (current < high) {
    if (table.lines.size() >= max_lines - extra) {
      return core::MakeErrorResult(core::LimitExceeded, "JBIG2 encoded Huffman range table is too large");
    }
    auto prefix = ReadJbig2Bits(reader, htps);
    if (!prefix) return core::PropagateError<Jbig2HuffmanTable>(prefix);
    auto range = ReadJbig2Bits(reader, htrs);
    if (!range) return core::PropagateError<Jbig2HuffmanTable>(range);
    // An 8-bit field can hold 255, but the code assignment has room for lengths up to 32 only.
    if (*prefix > 32 || *range >= 32) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 encoded Huffman line has an invalid bit length");
    }
    Jbig2HuffmanLine line;
    line.prefix_length = static_cast<std::uint8_t>(*prefix);
    line.range_length = static_cast<std::uint8_t>(*range);
    line.range_low = current;
    table.lines.push_back(line);
    current += std::int64_t{1} << *range;
  }
  auto low_prefix = ReadJbig2Bits(reader, htps);
  if (!low_prefix) return core::PropagateError<Jbig2HuffmanTable>(low_prefix);
  auto high_prefix = ReadJbig2Bits(reader, htps);
  if (!high_prefix) return core::PropagateError<Jbig2HuffmanTable>(high_prefix);
  if (*low_prefix > 32 || *high_prefix > 32) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 encoded Huffman terminal prefix is too long");
  }
  // The terminal lines are appended in the order their prefixes are read, and that order also
  // settles the codes among equal lengths. This one covers the values below low, counting down
  // from low - 1.
  Jbig2HuffmanLine lower;
  lower.prefix_length = static_cast<std::uint8_t>(*low_prefix);
  lower.range_length = 32;
  lower.range_low = low - 1;
  lower.lower_range = true;
  table.lines.push_back(lower);
  Jbig2HuffmanLine upper;
  upper.prefix_length = static_cast<std::uint8_t>(*high_prefix);
  upper.range_length = 32;
  upper.range_low = high;
  table.lines.push_back(upper);
  if (oob) {
    auto oob_prefix = ReadJbig2Bits(reader, htps);
    if (!oob_prefix) return core::PropagateError<Jbig2HuffmanTable>(oob_prefix);
    if (*oob_prefix > 32) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 encoded Huffman OOB prefix is too long");
    }
    // The range fields keep their defaults because DecodeLines returns for this line before using
    // them.
    Jbig2HuffmanLine line;
    line.prefix_length = static_cast<std::uint8_t>(*oob_prefix);
    line.out_of_band = true;
    table.lines.push_back(line);
  }
  for (const Jbig2HuffmanLine& line : table.lines) {
    table.max_prefix_length = std::max(table.max_prefix_length, line.prefix_length);
  }
  // Without any prefix, DecodeLines would fail before reading a single bit, so such a table is
  // refused here.
  if (table.max_prefix_length == 0) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 encoded Huffman table has no assigned prefixes");
  }
  if (!AssignCanonicalCodes(
          table.lines.size(), [&](std::size_t i) { return table.lines[i].prefix_length; },
          [&](std::size_t i, std::uint32_t code) { table.lines[i].code = code; })) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 encoded Huffman table is oversubscribed");
  }
  return core::MakeValueResult(std::move(table));
}

// Expects the codes and max_prefix_length to be filled in, as the segment parser returns them. A
// default-constructed table fails without reading a bit.
core::Result<HuffmanValue> DecodeJbig2HuffmanValue(const Jbig2HuffmanTable& table, Jbig2BitReader& reader) {
  return DecodeLines(table.lines, table.max_prefix_length, reader, "JBIG2 encoded Huffman prefix is not assigned");
}

core::Result<CanonicalHuffmanCode> BuildCanonicalHuffmanCode(std::span<const std::uint8_t> code_lengths) {
  CanonicalHuffmanCode code;
  for (std::uint8_t length : code_lengths) {
    if (length > 32) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 canonical Huffman code is longer than 32 bits");
    }
    code.max_prefix_length = std::max(code.max_prefix_length, length);
  }
  // The callback runs in symbol order and leaves out symbols of length 0. Lengths 2, 1, 0, 2 give
  // symbol 1 the code 0, symbol 0 the code 10 and symbol 3 the code 11.
  if (!AssignCanonicalCodes(
          code_lengths.size(), [&](std::size_t i) { return code_lengths[i]; },
          [&](std::size_t i, std::uint32_t value) {
            code.entries.push_back({code_lengths[i], value, static_cast<std::uint32_t>(i)});
          })) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 canonical Huffman table is oversubscribed");
  }
  // An empty list is accepted and yields an empty code, with which decoding reports an error. A
  // list of nothing but zeros is rejected.
  if (!code_lengths.empty() && code.entries.empty()) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 canonical Huffman table has no codes");
  }
  // The binary search in DecodeCanonicalHuffmanSymbol needs exactly this order, so both
  // comparisons must change together. The symbols of the example above end up as 1, 0, 3.
  std::sort(code.entries.begin(), code.entries.end(), [](const CanonicalHuffmanEntry& a, const CanonicalHuffmanEntry& b) {
    return a.prefix_length != b.prefix_length ? a.prefix_length < b.prefix_length : a.code < b.code;
  });
  return core::MakeValueResult(std::move(code));
}

core::Result<std::uint32_t> DecodeCanonicalHuffmanSymbol(const CanonicalHuffmanCode& code, Jbig2BitReader& reader) {
  std::uint32_t bits = 0;
  for (unsigned n = 1; n <= code.max_prefix_length; ++n) {
    auto bit = ReadBit(reader);
    if (!bit) return bit;
    bits = (bits << 1) | *bit;
    const CanonicalHuffmanEntry key{static_cast<std::uint8_t>(n), bits, 0};
    // The search may land on a longer or larger code, hence the equality test after it. With codes
    // 0, 10 and 11, a first bit of 1 lands on 10 and is rejected for its length; a second 1 then
    // finds 11.
    auto it = std::lower_bound(code.entries.begin(), code.entries.end(), key,
                               [](const CanonicalHuffmanEntry& a, const CanonicalHuffmanEntry& b) {
                                 return a.prefix_length != b.prefix_length ? a.prefix_length < b.prefix_length
                                                                           : a.code < b.code;
                               });
    if (it != code.entries.end() && it->prefix_length == n && it->code == bits) {
      return core::MakeValueResult(it->symbol);
    }
  }
  return core::MakeErrorResult(core::MalformedPdf, "JBIG2 canonical Huffman prefix is not assigned");
}

// position counts bits and is rounded up to a multiple of 8: 13 becomes 16, while 16 stays 16, so
// a reader that is already aligned skips nothing.
void ByteAlignBitReader(Jbig2BitReader& reader) { reader.position = (reader.position + 7) / 8 * 8; }

}  // namespace nxpdf::pdf
