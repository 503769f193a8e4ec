// CCITT fax (Group 3 one- and two-dimensional, Group 4) and MMR decoding.
//
// Rows are decoded into lists of changing elements and painted run by run;
// codes are looked up in tables indexed by the next 12 or 13 bits instead of
// being matched bit by bit.
#include "image/ccitt.h"

#include <algorithm>
#include <array>
#include <string>

namespace nxpdf::pdf {
namespace {

using Transitions = std::vector<std::uint32_t>;

// SkipEndOfLine accepts up to this many zero bits ahead of the closing one bit. The 33rd zero is
// an error, so a long stretch of zeros is not scanned to its end on every row.
constexpr std::uint32_t kMaxEolFillZeros = 32;
// Each width equals the longest code in its table, so one peek of that many bits covers a whole
// code. A longer code added to a table needs the matching width raised, or the spare-bit count in
// LookupTable would underflow.
constexpr unsigned kWhiteCodeBits = 12;
constexpr unsigned kBlackCodeBits = 13;
constexpr unsigned kModeCodeBits = 7;

// A reader of bits, most significant first, over one span. A failed read
// leaves the position where it was.
class FaxBitReader {
 public:
  explicit FaxBitReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint64_t position() const { return position_; }
  // This cannot underflow: reads and skips are checked against it first, and since the data is
  // whole bytes, rounding up to a byte boundary never passes the end.
  std::uint64_t BitsLeft() const { return data_.size() * 8 - position_; }

  // The next `count` (1 to 25) bits; bits beyond the data read as 0.
  std::uint32_t Peek(unsigned count) const {
    // Loads the four bytes from the current one into a 32-bit window, first byte highest. Up to 7
    // bits are already used in the first byte, so 25 is the largest count that fits (7 + 25 = 32).
    // At position 5 with count 12 the shift is 32 - 5 - 12 = 15.
    const std::uint64_t byte = position_ >> 3;
    std::uint32_t window = 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
      window <<= 8;
      if (byte + i < data_.size()) window |= data_[byte + i];
    }
    const unsigned shift = 32 - static_cast<unsigned>(position_ & 7) - count;
    return (window >> shift) & ((1u << count) - 1);
  }

  core::Result<std::uint32_t> Read(unsigned count) {
    if (count > BitsLeft()) return Truncated();
    const std::uint32_t bits = Peek(count);
    position_ += count;
    return core::MakeValueResult(bits);
  }

  // Does no bounds check itself; ReadCode compares the code length with BitsLeft before calling
  // it.
  void Skip(unsigned count) { position_ += count; }
  void AlignToByte() { position_ = (position_ + 7) & ~std::uint64_t{7}; }

  static core::ErrorResult Truncated() {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 Huffman data is truncated");
  }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t position_ = 0;
};

// The code is right-aligned, so its length is needed to restore leading zeros: among the white
// codes, 0x7 means run 1 with 6 bits, run 2 with 4 bits and run 10 with 5 bits.
struct RunCode {
  std::uint16_t code;
  std::uint8_t length;
  std::uint16_t run;
};

// ITU-T T.4 terminating and make-up codes, then the T.6 extended make-up
// codes shared by both colours.
constexpr RunCode kWhiteCodes[] = {
    {0x35, 8, 0},     {0x7, 6, 1},      {0x7, 4, 2},      {0x8, 4, 3},      {0xB, 4, 4},      {0xC, 4, 5},
    {0xE, 4, 6},      {0xF, 4, 7},      {0x13, 5, 8},     {0x14, 5, 9},     {0x7, 5, 10},     {0x8, 5, 11},
    {0x8, 6, 12},     {0x3, 6, 13},     {0x34, 6, 14},    {0x35, 6, 15},    {0x2A, 6, 16},    {0x2B, 6, 17},
    {0x27, 7, 18},    {0xC, 7, 19},     {0x8, 7, 20},     {0x17, 7, 21},    {0x3, 7, 22},     {0x4, 7, 23},
    {0x28, 7, 24},    {0x2B, 7, 25},    {0x13, 7, 26},    {0x24, 7, 27},    {0x18, 7, 28},    {0x2, 8, 29},
    {0x3, 8, 30},     {0x1A, 8, 31},    {0x1B, 8, 32},    {0x12, 8, 33},    {0x13, 8, 34},    {0x14, 8, 35},
    {0x15, 8, 36},    {0x16, 8, 37},    {0x17, 8, 38},    {0x28, 8, 39},    {0x29, 8, 40},    {0x2A, 8, 41},
    {0x2B, 8, 42},    {0x2C, 8, 43},    {0x2D, 8, 44},    {0x4, 8, 45},     {0x5, 8, 46},     {0xA, 8, 47},
    {0xB, 8, 48},     {0x52, 8, 49},    {0x53, 8, 50},    {0x54, 8, 51},    {0x55, 8, 52},    {0x24, 8, 53},
    {0x25, 8, 54},    {0x58, 8, 55},    {0x59, 8, 56},    {0x5A, 8, 57},    {0x5B, 8, 58},    {0x4A, 8, 59},
    {0x4B, 8, 60},    {0x32, 8, 61},    {0x33, 8, 62},    {0x34, 8, 63},    {0x1B, 5, 64},    {0x12, 5, 128},
    {0x17, 6, 192},   {0x37, 7, 256},   {0x36, 8, 320},   {0x37, 8, 384},   {0x64, 8, 448},   {0x65, 8, 512},
    {0x68, 8, 576},   {0x67, 8, 640},   {0xCC, 9, 704},   {0xCD, 9, 768},   {0xD2, 9, 832},   {0xD3, 9, 896},
    {0xD4, 9, 960},   {0xD5, 9, 1024},  {0xD6, 9, 1088},  {0xD7, 9, 1152},  {0xD8, 9, 1216},  {0xD9, 9, 1280},
    {0xDA, 9, 1344},  {0xDB, 9, 1408},  {0x98, 9, 1472},  {0x99, 9, 1536},  {0x9A, 9, 1600},  {0x18, 6, 1664},
    {0x9B, 9, 1728},  {0x8, 11, 1792},  {0xC, 11, 1856},  {0xD, 11, 1920},  {0x12, 12, 1984}, {0x13, 12, 2048},
    {0x14, 12, 2112}, {0x15, 12, 2176}, {0x16, 12, 2240}, {0x17, 12, 2304}, {0x1C, 12, 2368}, {0x1D, 12, 2432},
    {0x1E, 12, 2496}, {0x1F, 12, 2560},
};

constexpr RunCode kBlackCodes[] = {
    {0x37, 10, 0},    {0x2, 3, 1},      {0x3, 2, 2},      {0x2, 2, 3},      {0x3, 3, 4},      {0x3, 4, 5},
    {0x2, 4, 6},      {0x3, 5, 7},      {0x5, 6, 8},      {0x4, 6, 9},      {0x4, 7, 10},     {0x5, 7, 11},
    {0x7, 7, 12},     {0x4, 8, 13},     {0x7, 8, 14},     {0x18, 9, 15},    {0x17, 10, 16},   {0x18, 10, 17},
    {0x8, 10, 18},    {0x67, 11, 19},   {0x68, 11, 20},   {0x6C, 11, 21},   {0x37, 11, 22},   {0x28, 11, 23},
    {0x17, 11, 24},   {0x18, 11, 25},   {0xCA, 12, 26},   {0xCB, 12, 27},   {0xCC, 12, 28},   {0xCD, 12, 29},
    {0x68, 12, 30},   {0x69, 12, 31},   {0x6A, 12, 32},   {0x6B, 12, 33},   {0xD2, 12, 34},   {0xD3, 12, 35},
    {0xD4, 12, 36},   {0xD5, 12, 37},   {0xD6, 12, 38},   {0xD7, 12, 39},   {0x6C, 12, 40},   {0x6D, 12, 41},
    {0xDA, 12, 42},   {0xDB, 12, 43},   {0x54, 12, 44},   {0x55, 12, 45},   {0x56, 12, 46},   {0x57, 12, 47},
    {0x64, 12, 48},   {0x65, 12, 49},   {0x52, 12, 50},   {0x53, 12, 51},   {0x24, 12, 52},   {0x37, 12, 53},
    {0x38, 12, 54},   {0x27, 12, 55},   {0x28, 12, 56},   {0x58, 12, 57},   {0x59, 12, 58},   {0x2B, 12, 59},
    {0x2C, 12, 60},   {0x5A, 12, 61},   {0x66, 12, 62},   {0x67, 12, 63},   {0xF, 10, 64},    {0xC8, 12, 128},
    {0xC9, 12, 192},  {0x5B, 12, 256},  {0x33, 12, 320},  {0x34, 12, 384},  {0x35, 12, 448},  {0x6C, 13, 512},
    {0x6D, 13, 576},  {0x4A, 13, 640},  {0x4B, 13, 704},  {0x4C, 13, 768},  {0x4D, 13, 832},  {0x72, 13, 896},
    {0x73, 13, 960},  {0x74, 13, 1024}, {0x75, 13, 1088}, {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280},
    {0x53, 13, 1344}, {0x54, 13, 1408}, {0x55, 13, 1472}, {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664},
    {0x65, 13, 1728}, {0x8, 11, 1792},  {0xC, 11, 1856},  {0xD, 11, 1920},  {0x12, 12, 1984}, {0x13, 12, 2048},
    {0x14, 12, 2112}, {0x15, 12, 2176}, {0x16, 12, 2240}, {0x17, 12, 2304}, {0x1C, 12, 2368}, {0x1D, 12, 2432},
    {0x1E, 12, 2496}, {0x1F, 12, 2560},
};
// 64 terminating codes (runs 0 to 63), 27 make-up codes (64 to 1728 in steps of 64) and 13
// extended ones (1792 to 2560) make 104. This catches a dropped or extra entry, not a mistyped
// one.
static_assert(std::size(kWhiteCodes) == 104 && std::size(kBlackCodes) == 104);

enum class Mode : std::uint8_t { Pass, Horizontal, Vertical };

struct ModeCode {
  std::uint8_t code;
  std::uint8_t length;
  Mode mode;
  std::int8_t offset;  // vertical modes: a1 − b1
};

// The offset is added to b1, so positive values place a1 to its right. A pattern outside this
// list, such as seven zero bits, keeps length 0 in the table and is reported by ReadCode as
// invalid or truncated.
constexpr ModeCode kModeCodes[] = {
    {0x1, 4, Mode::Pass, 0},      {0x1, 3, Mode::Horizontal, 0}, {0x1, 1, Mode::Vertical, 0},
    {0x3, 3, Mode::Vertical, 1},  {0x3, 6, Mode::Vertical, 2},   {0x3, 7, Mode::Vertical, 3},
    {0x2, 3, Mode::Vertical, -1}, {0x2, 6, Mode::Vertical, -2},  {0x2, 7, Mode::Vertical, -3},
};

// A decoding table indexed by the next `Bits` bits: for every index, the
// length of the code it starts with (0 for none) and that code's entry.
template <unsigned Bits, typename Entry>
struct LookupTable {
  std::array<std::uint8_t, 1u << Bits> length{};
  std::array<Entry, 1u << Bits> entry{};

  template <typename Codes>
  explicit constexpr LookupTable(const Codes& codes) {
    // A code shorter than `Bits` fills every index that begins with it, whatever the following
    // bits are. White run 2 is 0x7 in 4 bits: 8 bits are spare, so it fills 0x700 to 0x7FF. No
    // code may be a prefix of another, because a later entry would overwrite the earlier one's
    // slots.
    for (const auto& c : codes) {
      const unsigned spare = Bits - c.length;
      const std::uint32_t first = std::uint32_t{c.code} << spare;
      for (std::uint32_t i = 0; i < (1u << spare); ++i) {
        length[first + i] = c.length;
        entry[first + i] = c;
      }
    }
  }
};

// Built on the first call and shared afterwards; C++ makes the initialisation of a local static
// thread-safe, and the table is const from then on. The other two tables work the same way.
const LookupTable<kWhiteCodeBits, RunCode>& WhiteTable() {
  static const LookupTable<kWhiteCodeBits, RunCode> table(kWhiteCodes);
  return table;
}
const LookupTable<kBlackCodeBits, RunCode>& BlackTable() {
  static const LookupTable<kBlackCodeBits, RunCode> table(kBlackCodes);
  return table;
}
const LookupTable<kModeCodeBits, ModeCode>& ModeTable() {
  static const LookupTable<kModeCodeBits, ModeCode> table(kModeCodes);
  return table;
}

core::ErrorResult InvalidCode(const char* what) {
  return core::MakeErrorResult(core::MalformedPdf, std::string("JBIG2 MMR stream has an invalid ") + what + " code");
}

// Looks up the code at the reader's position in a table of `Bits`-bit
// indexes and moves past it. Data that ends before a code is complete is
// truncated; a full `Bits` bits without a code is invalid.
template <unsigned Bits, typename Entry>
core::Result<Entry> ReadCode(FaxBitReader& reader, const LookupTable<Bits, Entry>& table, const char* what) {
  const std::uint32_t index = reader.Peek(Bits);
  const unsigned length = table.length[index];
  const std::uint64_t left = reader.BitsLeft();
  // Near the end of the data the index is padded with zeros, so a missing match proves an invalid
  // code only when all `Bits` bits were real.
  if (length == 0) {
    if (left < Bits) return FaxBitReader::Truncated();
    return InvalidCode(what);
  }
  // The match may have relied on padding zeros beyond the data. Checking before Skip also keeps
  // the position within the data.
  if (length > left) return FaxBitReader::Truncated();
  reader.Skip(length);
  return core::MakeValueResult(table.entry[index]);
}

// Adds up make-up codes until a terminating code (0 to 63) ends the run: a white run of 1000 is
// 960 followed by 40. `remaining` is the space left in the row, so callers can add the result to
// their position without passing the width.
core::Result<std::uint32_t> DecodeCcittRunLength(FaxBitReader& reader, bool white, std::uint32_t remaining) {
  std::uint64_t run = 0;
  for (;;) {
    auto code = white ? ReadCode(reader, WhiteTable(), "white") : ReadCode(reader, BlackTable(), "black");
    if (!code) return core::PropagateError<std::uint32_t>(code);
    run += code->run;
    // Checked after each code, not only at the end. Since each make-up code adds at least 64, this
    // also bounds the loop for data made of endless make-up codes.
    if (run > remaining) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 MMR run exceeds the scanline width");
    }
    if (code->run <= 63) return core::MakeValueResult(static_cast<std::uint32_t>(run));
  }
}

// Stores the end of each run, starting with white, so even entries are where black begins and odd
// ones where white begins. With width 10, runs of 3 white, 4 black and 3 white give {3, 7, 10}. A
// row that starts black has a white run of 0 and so a first entry of 0.
core::Result<void> DecodeOneDimensionalRow(FaxBitReader& reader, std::uint32_t width, Transitions& row) {
  row.clear();
  const std::uint64_t max_runs = 2 * std::uint64_t{width} + 8;
  std::uint32_t position = 0;
  bool white = true;
  for (std::uint64_t runs = 0; position < width; ++runs) {
    // Zero-length runs are valid codes but do not move the position, so the number of runs needs
    // its own limit.
    if (runs >= max_runs) {
      return core::MakeErrorResult(core::LimitExceeded, "CCITT one-dimensional scanline does not make progress");
    }
    auto run = DecodeCcittRunLength(reader, white, width - position);
    if (!run) return core::PropagateError<void>(run);
    position += *run;
    row.push_back(position);
    white = !white;
  }
  // Reached only for width 0, where the loop never runs; it keeps the list non-empty, as in the
  // two-dimensional decoder.
  if (row.empty()) row.push_back(width);
  return core::MakeValueResult();
}

// `reference` is the previous row's list followed by the four sentinels.
core::Result<void> DecodeTwoDimensionalRow(FaxBitReader& reader, const Transitions& reference, std::uint32_t width,
                                           Transitions& row) {
  row.clear();
  const std::uint64_t max_modes = 4 * std::uint64_t{width} + 16;
  const std::size_t size = reference.size();
  // a0 is the position decoded so far, and `index` points at b1 in the reference. At the start of
  // the row b1 is simply the first entry, without calling `advance`, so that a change at column 0
  // still counts; `advance` would skip it, as it demands a position greater than a0.
  std::uint32_t a0 = 0;
  bool white = true;
  std::size_t index = 0;  // even entries start black runs, odd ones white
  // Moves b1 to the first changing element of the right colour after a0.
  auto advance = [&] {
    // Steps by two keep the parity, and so the colour, of b1. Once a0 reaches the width the row is
    // finished and b1 is no longer used.
    if (a0 >= width) return;
    while (index < size && reference[index] <= a0) index += 2;
  };
  for (std::uint64_t modes = 0; a0 < width; ++modes) {
    // Horizontal mode with two zero runs, or vertical mode with a1 equal to a0, leaves a0 in
    // place, so progress has to be bounded by a count.
    if (modes >= max_modes) {
      return core::MakeErrorResult(core::LimitExceeded, "CCITT two-dimensional scanline does not make progress");
    }
    auto mode = ReadCode(reader, ModeTable(), "mode");
    if (!mode) return core::PropagateError<void>(mode);
    switch (mode->mode) {
      case Mode::Pass: {
        if (index + 1 >= size) {
          return core::MakeErrorResult(core::MalformedPdf, "CCITT pass mode exceeds the reference line");
        }
        // The current run continues under both b1 and b2, so a0 moves but no entry is added and
        // the colour stays. The bound on b2 also rejects the width + 1 sentinels.
        const std::uint32_t b2 = reference[index + 1];
        if (b2 < a0 || b2 > width) return core::MakeErrorResult(core::MalformedPdf, "CCITT pass position is invalid");
        a0 = b2;
        index += 2;
        break;
      }
      case Mode::Horizontal: {
        auto first = DecodeCcittRunLength(reader, white, width - a0);
        if (!first) return core::PropagateError<void>(first);
        const std::uint32_t a1 = a0 + *first;
        // The second run has the opposite colour and only the space left after a1. After both runs
        // the colour is what it was before, so `white` is not changed.
        auto second = DecodeCcittRunLength(reader, !white, width - a1);
        if (!second) return core::PropagateError<void>(second);
        const std::uint32_t a2 = a1 + *second;
        row.push_back(a1);
        // A zero second run inside the row is still stored as a repeated entry, because painting
        // relies on even and odd positions. It is dropped only when a1 is already the width and
        // closes the row.
        if (a2 < width || *second != 0) row.push_back(a2);
        a0 = a2;
        advance();
        break;
      }
      case Mode::Vertical: {
        if (index >= size) {
          return core::MakeErrorResult(core::MalformedPdf, "CCITT vertical mode exceeds the reference line");
        }
        // Signed 64-bit arithmetic lets a negative offset at column 0 give -1, which the check
        // below rejects instead of wrapping. With b1 at 20 and offset 2, a1 is 22.
        const std::int64_t a1 = std::int64_t{reference[index]} + mode->offset;
        if (a1 < a0 || a1 > width) {
          return core::MakeErrorResult(core::MalformedPdf, "CCITT vertical position is invalid");
        }
        a0 = static_cast<std::uint32_t>(a1);
        row.push_back(a0);
        white = !white;
        // The colour has flipped, so b1 must change parity. Stepping back one entry rather than
        // forward matters for negative offsets, where the entry before the old b1 may still lie
        // right of the new a0; `advance` then skips it if it does not.
        index = index == 0 ? 1 : index - 1;
        advance();
        break;
      }
    }
  }
  // Pass mode can reach the end without adding an entry. The closing width ends an open black run:
  // {3} becomes {3, 10} at width 10, painting pixels 3 to 9. After a white run it is a harmless
  // unpaired entry.
  if (row.empty() || row.back() != width) row.push_back(width);
  return core::MakeValueResult();
}

// Paints the black runs of one row: pixels from each even entry up to the
// following odd one.
core::Result<void> FillCcittRow(Jbig2Bitmap& bitmap, std::uint32_t y, const Transitions& row, std::uint32_t width) {
  // One byte per pixel, with rows `width` bytes apart. Only black is written, so the bitmap must
  // start out zeroed.
  std::uint8_t* line = bitmap.pixels.data() + std::size_t{y} * width;
  // An unpaired last entry starts no black run and is skipped: {3, 7, 10} paints pixels 3 to 6
  // only.
  for (std::size_t i = 0; i + 1 < row.size(); i += 2) {
    const std::uint32_t from = row[i];
    const std::uint32_t to = row[i + 1];
    if (to < from || to > width) {
      return core::MakeErrorResult(core::MalformedPdf, "CCITT transitions are not monotonic");
    }
    std::fill(line + from, line + to, std::uint8_t{1});
  }
  return core::MakeValueResult();
}

// The reference line for the next row: the row's list and the sentinels
// that let b1 and b2 run past the last changing element.
void MakeReferenceLine(const Transitions& row, std::uint32_t width, Transitions& reference) {
  // At width 10, {3, 7, 10} becomes {3, 7, 10, 10, 10, 11, 11}. The extra entries give b1 and b2 a
  // value of either parity at the end of the row.
  reference.assign(row.begin(), row.end());
  reference.insert(reference.end(), {width, width, width + 1, width + 1});
}

core::Result<Jbig2Bitmap> CreateCcittBitmap(std::uint32_t width, std::uint32_t height, std::uint64_t limit) {
  // The sentinel width + 1 would wrap to 0 at this width.
  if (width == 0xFFFFFFFFu) return core::MakeErrorResult(core::LimitExceeded, "CCITT width exceeds the supported bound");
  // Sets memory for the row lists aside from the limit before the pixels are counted: at width 100
  // this is 1260 bytes, against the 824 that RowBuffers reserves. The sums are 64-bit, and the
  // check subtracts instead of adding so that it cannot overflow.
  const std::uint64_t transitions = 12 * std::uint64_t{width} + 60;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (limit < transitions || limit - transitions < pixels) {
    return core::MakeErrorResult(core::LimitExceeded, "CCITT bitmap and transitions exceed the allocation limit");
  }
  return CreateJbig2Bitmap(width, height, limit - transitions);
}

struct RowBuffers {
  Transitions row;
  Transitions reference;

  explicit RowBuffers(std::uint32_t width) {
    row.reserve(std::size_t{width} + 1);
    reference.reserve(std::size_t{width} + 5);
    // The first row has no predecessor, so its reference is an all-white line whose only change is
    // at the width.
    MakeReferenceLine({width}, width, reference);
  }
};

// An EOL is at least 11 zero bits and a one; fill zeros may precede it.
// Returns whether one was found and moved past; otherwise the reader stays.
core::Result<bool> SkipEndOfLine(FaxBitReader& reader) {
  // Works on a copy, so that zeros belonging to row data are not consumed when no EOL follows.
  FaxBitReader probe = reader;
  for (std::uint32_t zeros = 0;; ++zeros) {
    if (zeros > kMaxEolFillZeros) {
      return core::MakeErrorResult(core::MalformedPdf, "CCITT scanline has excessive fill bits before EOL");
    }
    auto bit = probe.Read(1);
    // Running out of data is not an error here; the caller's next read, or its check for a
    // required EOL, reports it.
    if (!bit) return core::MakeValueResult(false);
    if (*bit == 1) {
      // No run code in the tables starts with more than seven zeros, so eleven or more cannot be
      // the start of a run.
      if (zeros < 11) return core::MakeValueResult(false);
      reader = probe;
      return core::MakeValueResult(true);
    }
  }
}

}  // namespace

core::Result<Jbig2Bitmap> DecodeMmrBitmap(std::span<const std::uint8_t> data, std::uint32_t width,
                                          std::uint32_t height, std::uint64_t limit, std::uint64_t* consumed) {
  auto bitmap = CreateCcittBitmap(width, height, limit);
  if (!bitmap) return bitmap;
  if (data.empty()) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 MMR data is empty");
  FaxBitReader reader(data);
  RowBuffers buffers(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (auto r = DecodeTwoDimensionalRow(reader, buffers.reference, width, buffers.row); !r) {
      return core::PropagateError<Jbig2Bitmap>(r);
    }
    if (auto r = FillCcittRow(*bitmap, y, buffers.row, width); !r) return core::PropagateError<Jbig2Bitmap>(r);
    // Must follow each decoded row, since the next one is coded as differences from it.
    MakeReferenceLine(buffers.row, width, buffers.reference);
  }
  if (consumed != nullptr) {
    constexpr std::uint32_t kEndOfBlock = 0x001001;  // two EOL codes
    // The end-of-block code is optional: if the next 24 bits differ or are missing, the reader
    // stays just after the last row. With rows ending at bit 37 and the code present, the position
    // becomes 61, is rounded up to 64, and 8 bytes are reported.
    FaxBitReader probe = reader;
    if (auto bits = probe.Read(24); bits && *bits == kEndOfBlock) reader = probe;
    reader.AlignToByte();
    *consumed = reader.position() / 8;
  }
  return bitmap;
}

core::Result<Jbig2Bitmap> DecodeCcittFax(std::span<const std::uint8_t> data, std::uint32_t columns,
                                         std::uint32_t rows, std::int64_t k, bool end_of_line,
                                         bool encoded_byte_align, std::uint64_t limit) {
  if (k < 0) return DecodeMmrBitmap(data, columns, rows, limit);
  if (data.empty()) return core::MakeErrorResult(core::MalformedPdf, "CCITT data is empty");
  auto bitmap = CreateCcittBitmap(columns, rows, limit);
  if (!bitmap) return bitmap;
  FaxBitReader reader(data);
  RowBuffers buffers(columns);
  std::int64_t two_dimensional_run = 0;
  for (std::uint32_t y = 0; y < rows; ++y) {
    // Tried even when EOLs are not required, since a stream may contain them anyway. The order
    // matters: EOL first, then the tag bit of mixed data, then the row itself.
    auto eol = SkipEndOfLine(reader);
    if (!eol) return core::PropagateError<Jbig2Bitmap>(eol);
    if (end_of_line && !*eol) {
      return core::MakeErrorResult(core::MalformedPdf, "CCITT scanline is missing its required EOL marker");
    }
    bool one_dimensional = true;
    if (k > 0) {
      auto tag = reader.Read(1);
      if (!tag) return core::MakeErrorResult(core::MalformedPdf, "CCITT mixed scanline is missing its mode tag");
      one_dimensional = *tag == 1;
      if (!one_dimensional && y == 0) {
        return core::MakeErrorResult(core::MalformedPdf, "CCITT mixed data must begin with a one-dimensional row");
      }
    }
    auto decoded = one_dimensional ? DecodeOneDimensionalRow(reader, columns, buffers.row)
                                   : DecodeTwoDimensionalRow(reader, buffers.reference, columns, buffers.row);
    if (!decoded) return core::PropagateError<Jbig2Bitmap>(decoded);
    if (auto r = FillCcittRow(*bitmap, y, buffers.row, columns); !r) return core::PropagateError<Jbig2Bitmap>(r);
    if (k > 0) {
      // Counts consecutive two-dimensional rows and restarts at each one-dimensional row. With k =
      // 4, four in a row pass and the fifth is rejected.
      two_dimensional_run = one_dimensional ? 0 : two_dimensional_run + 1;
      if (two_dimensional_run > k) {
        return core::MakeErrorResult(core::MalformedPdf, "CCITT mixed data exceeds the /K two-dimensional row bound");
      }
    }
    // Needed after one-dimensional rows too, because in mixed data the next row may refer to this
    // one.
    MakeReferenceLine(buffers.row, columns, buffers.reference);
    if (encoded_byte_align) reader.AlignToByte();
  }
  return bitmap;
}

}  // namespace nxpdf::pdf
