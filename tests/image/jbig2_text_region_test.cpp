// JBIG2 text regions: instance placement for every reference corner and
// orientation, refined instances, both codings, and the checks on hostile
// headers and streams. Regions come from the test encoder kit and are
// compared with pages drawn by hand.
#include "image/jbig2_text_region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "image/jbig2_huffman.h"
#include "support/jbig2_symbol_writer.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BitmapFromRows;
using test::BitmapRows;
using test::SymbolInstance;
using test::TextRegionRequest;

// Decodes coded text regions with the arithmetic or the Huffman decoder and compares the bitmap
// with a hand-drawn one, or the error code and message with the expected ones. Well-formed regions
// come mostly from the request encoder. Malformed or unusual ones are put together from
// RegionHeader, an instance count and single coded quantities, which gives control over each value
// in the stream. Decode picks the decoder, and ExpectFailures sends rows of rejected input through
// it. The two placement tests use no stream and call the S/T placement and the refinement geometry
// directly.
constexpr std::uint64_t kBudget = 1 << 24;

// The glyphs and the page they make, drawn by hand: A at (1, 1), B at (5, 0),
// I at (9, 2) and A again at (11, 1).
struct Glyphs {
  Jbig2Bitmap a = BitmapFromRows({".#.", "#.#", "###", "#.#"});
  Jbig2Bitmap b = BitmapFromRows({"##.", "#.#", "##.", "#.#", "##."});
  Jbig2Bitmap i = BitmapFromRows({"#", "#", "#"});
  // The position in this list is the symbol ID: 0 is A, 1 is B, 2 is I. The entries point at this
  // object's own members, so a copied Glyphs would still refer to the bitmaps of the object it was
  // copied from.
  std::vector<const Jbig2Bitmap*> list{&a, &b, &i};
  Jbig2Bitmap page = BitmapFromRows({".....##.........",  //
                                     "..#..#.#....#...",  //
                                     ".#.#.##..#.#.#..",  //
                                     ".###.#.#.#.###..",  //
                                     ".#.#.##..#.#.#..",  //
                                     "................"});
  // Symbol ID, column and row of the glyph's top-left pixel, then an optional refinement. The
  // columns rise while the rows go 1, 0, 2, 1, so the strip position has to move both ways when a
  // strip is one row high.
  std::vector<SymbolInstance> instances{{0, 1, 1, {}}, {1, 5, 0, {}}, {2, 9, 2, {}}, {0, 11, 1, {}}};
};

Jbig2SymbolList List(const std::vector<const Jbig2Bitmap*>& symbols) { return Jbig2SymbolList(symbols); }

// The caller states the coding; it is not read from the text flags in the data. Custom tables
// reach the Huffman decoder only and are ignored for arithmetic data.
core::Result<Jbig2DecodedRegion> Decode(const Bytes& data, const std::vector<const Jbig2Bitmap*>& symbols, bool huffman,
                                        std::uint64_t budget = kBudget,
                                        std::vector<const Jbig2HuffmanTable*> custom = {}) {
  if (huffman) return DecodeJbig2HuffmanTextRegion(data, List(symbols), budget, custom);
  return DecodeJbig2TextRegion(data, List(symbols), budget);
}

TEST(Jbig2TextPlacement, ReferenceCornersAndTransposition) {
  // A 5 × 7 instance whose only set pixel is its top-left one shows where
  // it landed; the expected corners are worked out by hand from CURS and T.
  struct Case {
    std::uint8_t corner;
    bool transposed;
    // S runs along x and T along y, and the two swap when transposed. The call moves cur_s by the
    // instance's extent along S less one: 5 - 1 = 4 normally, 7 - 1 = 6 when transposed.
    std::int64_t cur_s, t;
    std::int64_t x, y, cur_s_after;
  };
  // For a corner at the far end of the S axis the move comes before the drawing, otherwise after
  // it. First row: S goes from 10 to 14, the right edge, so x = 14 - 4 = 10 and y = 20 - 6 = 14.
  // Transposed top right: x = T - 4 = 6, y = S = 3, and S ends at 3 + 6 = 9.
  const Case cases[] = {
      {kJbig2BottomRight, false, 10, 20, 10, 14, 14}, {kJbig2TopLeft, false, 4, 5, 4, 5, 8},
      {kJbig2BottomLeft, false, 4, 10, 4, 4, 8},      {kJbig2TopRight, false, 4, 5, 4, 5, 8},
      {kJbig2TopLeft, true, 3, 2, 2, 3, 9},           {kJbig2BottomLeft, true, 3, 2, 2, 3, 9},
      {kJbig2TopRight, true, 3, 10, 6, 3, 9},         {kJbig2BottomRight, true, 3, 10, 6, 3, 9},
  };
  Jbig2Bitmap instance;
  instance.width = 5;
  instance.height = 7;
  instance.pixels.assign(35, 0);
  instance.pixels[0] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "corner " << int{c.corner} << " transposed " << c.transposed);
    // A 24 × 24 region holds every case in full, so no pixel is clipped and exactly one must be
    // set afterwards.
    Jbig2Bitmap region;
    region.width = 24;
    region.height = 24;
    region.pixels.assign(24 * 24, 0);
    std::int64_t cur_s = c.cur_s;
    ASSERT_TRUE(PlaceJbig2TextSymbol(region, instance, cur_s, c.t, c.transposed, c.corner, 0));
    EXPECT_EQ(cur_s, c.cur_s_after);
    // Pixels are stored row by row, so index % 24 is the column and index / 24 the row. The first
    // case sets index 14 * 24 + 10 = 346, which gives back (10, 14).
    std::vector<std::size_t> set;
    for (std::size_t i = 0; i < region.pixels.size(); ++i) {
      if (region.pixels[i]) set.push_back(i);
    }
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0] % 24, static_cast<std::size_t>(c.x));
    EXPECT_EQ(set[0] / 24, static_cast<std::size_t>(c.y));
  }

  Jbig2Bitmap region = instance;
  // A right-hand corner adds width - 1 = 4 to S before drawing, and only 2 are left below the
  // maximum. The call must report this without doing the signed addition, which would be undefined
  // behaviour.
  std::int64_t cur_s = std::numeric_limits<std::int64_t>::max() - 2;
  const core::Result<void> overflow = PlaceJbig2TextSymbol(region, instance, cur_s, 0, false, kJbig2TopRight, 0);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.code(), core::LimitExceeded);
  EXPECT_EQ(overflow.message(), "JBIG2 text-region S coordinate overflows");
  // A failed placement leaves the caller's S as it was.
  EXPECT_EQ(cur_s, std::numeric_limits<std::int64_t>::max() - 2);
}

// The refined size is the symbol's size plus RDW and RDH. The reference offset is half of each
// size delta, rounded down, plus RDX or RDY.
TEST(Jbig2TextPlacement, RefinedGeometry) {
  const Jbig2Bitmap symbol = BitmapFromRows({"#####", "#####", "#####", "#####"});  // 5 × 4
  constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int64_t rdw, rdh, rdx, rdy;
    core::ErrorCode code;  // InvalidArgument marks success here
    std::uint32_t width, height;
    std::int32_t dx, dy;
    const char* message;
  };
  // First row: width 5 - 3 = 2, height 4 + 2 = 6, dx = -2 + 1 = -1, dy = 1 - 1 = 0. Widths 0 and
  // -1 are both refused. A height delta of 2^32 would look like the valid height 4 if cut to 32
  // bits, so the sum has to be checked in 64 bits. The last two rows put the offset one step
  // beyond each end of the 32-bit range: 1 + max, and min - 1.
  const Case cases[] = {
      // Halves round towards minus infinity: -3 / 2 is -2, -1 / 2 is -1.
      {-3, 2, 1, -1, core::InvalidArgument, 2, 6, -1, 0, ""},
      {-1, -1, 0, 0, core::InvalidArgument, 4, 3, -1, -1, ""},
      {4, 3, -2, 5, core::InvalidArgument, 9, 7, 0, 6, ""},
      {-5, 0, 0, 0, core::MalformedPdf, 0, 0, 0, 0, "JBIG2 refined text symbol has invalid dimensions"},
      {-6, 0, 0, 0, core::MalformedPdf, 0, 0, 0, 0, "JBIG2 refined text symbol has invalid dimensions"},
      {0, std::int64_t{1} << 32, 0, 0, core::MalformedPdf, 0, 0, 0, 0,
       "JBIG2 refined text symbol has invalid dimensions"},
      {2, 0, kMax32, 0, core::LimitExceeded, 0, 0, 0, 0, "JBIG2 refined text reference offset overflows"},
      {0, 0, 0, -kMax32 - 2, core::LimitExceeded, 0, 0, 0, 0, "JBIG2 refined text reference offset overflows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rdw << " " << c.rdh << " " << c.rdx << " " << c.rdy);
    const core::Result<Jbig2RefinedGeometry> geometry =
        RefineJbig2TextInstanceGeometry(symbol, c.rdw, c.rdh, c.rdx, c.rdy);
    if (c.code == core::InvalidArgument) {
      ASSERT_TRUE(geometry) << geometry.message();
      EXPECT_EQ(geometry->width, c.width);
      EXPECT_EQ(geometry->height, c.height);
      EXPECT_EQ(geometry->reference_dx, c.dx);
      EXPECT_EQ(geometry->reference_dy, c.dy);
    } else {
      ASSERT_FALSE(geometry);
      EXPECT_EQ(geometry.code(), c.code);
      EXPECT_EQ(geometry.message(), c.message);
    }
  }
}

// Every reference corner, both orientations and both codings place the same
// instances onto the same hand-drawn page; SBDSOFFSET changes how the S
// deltas are coded but not the page.
TEST(Jbig2TextRegion, EveryCornerAndOrientationRebuildsThePage) {
  const Glyphs g;
  for (bool huffman : {false, true}) {
    for (std::uint8_t corner = 0; corner < 4; ++corner) {
      for (bool transposed : {false, true}) {
        // A zero, a negative and a positive offset. The encoder and the decoder both have to apply
        // it, with opposite signs, for the glyphs to stay in their columns.
        for (int ds_offset : {0, -1, 5}) {
          SCOPED_TRACE(testing::Message() << "huffman " << huffman << " corner " << int{corner} << " transposed "
                                          << transposed << " dsoffset " << ds_offset);
          TextRegionRequest request;
          request.width = 16;
          request.height = 6;
          // The position and the external operator describe how the region goes onto its page.
          // They must come back unchanged in the result and must not shift or recombine the glyphs
          // inside the region bitmap.
          request.x = 7;
          request.y = 9;
          request.external_operator = 2;
          request.huffman = huffman;
          // Strips four rows high, so instances with different T can share one strip and each
          // carries its own in-strip T.
          request.log_strips = 2;
          request.ref_corner = corner;
          request.transposed = transposed;
          request.ds_offset = ds_offset;
          request.instances = g.instances;
          const core::Result<Jbig2DecodedRegion> region = Decode(test::EncodeTextRegion(request, g.list), g.list, huffman);
          ASSERT_TRUE(region) << region.message();
          EXPECT_EQ(BitmapRows(region->bitmap), BitmapRows(g.page));
          EXPECT_EQ(region->x, 7u);
          EXPECT_EQ(region->y, 9u);
          EXPECT_EQ(region->combination_operator, 2);
        }
      }
    }
  }
}

// One strip per instance, strips out of order (negative strip deltas), a
// black default pixel and XOR: the glyphs come out white on black.
TEST(Jbig2TextRegion, SingleStripsDefaultPixelAndCombinationOperator) {
  const Glyphs g;
  TextRegionRequest request;
  request.width = 16;
  request.height = 6;
  // XOR with a set glyph pixel turns the black background white, and an unset one leaves it black.
  // This gives the exact inverse of the page only because no two glyphs overlap: a pixel set in
  // two of them would flip back to black.
  request.default_pixel = 1;
  request.combination_operator = 2;  // XOR
  request.instances = g.instances;
  const core::Result<Jbig2DecodedRegion> region = Decode(test::EncodeTextRegion(request, g.list), g.list, false);
  ASSERT_TRUE(region) << region.message();
  std::vector<std::string> inverted = BitmapRows(g.page);
  for (std::string& row : inverted) {
    for (char& c : row) c = c == '#' ? '.' : '#';
  }
  EXPECT_EQ(BitmapRows(region->bitmap), inverted);
}

// The first A is refined into a wider A drawn by hand; the others are
// placed as they are.
TEST(Jbig2TextRegion, RefinedInstancesInBothCodings) {
  const Glyphs g;
  const Jbig2Bitmap page = BitmapFromRows({".....##.........",  //
                                           "..##.#.#....#...",  //
                                           ".#..###..#.#.#..",  //
                                           ".#####.#.#.###..",  //
                                           ".#..###..#.#.#..",  //
                                           "................"});
  for (bool huffman : {false, true}) {
    // Template 0 carries four adaptive-pixel bytes in the region header and template 1 has none,
    // so the two values also cover both header layouts.
    for (std::uint8_t r_template : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "huffman " << huffman << " template " << int{r_template});
      TextRegionRequest request;
      request.width = 16;
      request.height = 6;
      request.huffman = huffman;
      request.refine = true;
      request.r_template = r_template;
      request.log_strips = 2;
      request.instances = g.instances;
      // The leading numbers are RDW, RDH, RDX and RDY. A is 3 × 4, so RDW 1 gives the 4 × 4
      // target. It fills columns 1 to 4 and ends right beside B at column 5, so a wrong S advance
      // after a refined instance would move the glyphs that follow.
      request.instances[0].refinement =
          test::InstanceRefinement{1, 0, 0, 0, BitmapFromRows({".##.", "#..#", "####", "#..#"})};
      // An instance refined into itself with a shifted reference still
      // decodes to the symbol.
      request.instances[3].refinement = test::InstanceRefinement{0, 0, 1, -1, g.a};
      const core::Result<Jbig2DecodedRegion> region = Decode(test::EncodeTextRegion(request, g.list), g.list, huffman);
      ASSERT_TRUE(region) << region.message();
      EXPECT_EQ(BitmapRows(region->bitmap), BitmapRows(page));
    }
  }
}

// Custom tables for first S and strip T, read from table segments.
TEST(Jbig2TextRegion, HuffmanCustomTables) {
  const Glyphs g;
  // Four lines with two range bits each cover 0 to 15 in steps of four. Their prefix lengths 2, 2,
  // 2 and 3, with the further 3, fill the code space: 3/4 + 1/8 + 1/8 = 1.
  test::CustomHuffmanTable fs{false, 0, 16, {{2, 2}, {2, 2}, {2, 2}, {3, 2}}, 3, 0, 0};
  // One line with three range bits covers -4 to 3. The strip T deltas need the negative half
  // because the instances go up as well as down.
  test::CustomHuffmanTable dt{false, -4, 4, {{1, 3}}, 2, 2, 0};
  // The decoder's tables are parsed from segment bytes, while the encoder uses codes made from the
  // same description, so the two have to agree on code assignment. Both results must stay alive
  // through Decode, which gets pointers into them.
  const core::Result<Jbig2HuffmanTable> fs_table =
      ParseJbig2HuffmanTableSegment(test::CustomHuffmanTableSegment(fs), kBudget);
  const core::Result<Jbig2HuffmanTable> dt_table =
      ParseJbig2HuffmanTableSegment(test::CustomHuffmanTableSegment(dt), kBudget);
  ASSERT_TRUE(fs_table) << fs_table.message();
  ASSERT_TRUE(dt_table) << dt_table.message();
  TextRegionRequest request;
  request.width = 16;
  request.height = 6;
  request.huffman = true;
  // First S, S delta and strip T. Selector 3 takes the next referred custom table and 0 keeps a
  // standard one. Selectors carry no table number, so the order fs, dt must be the same here, in
  // custom_tables and in the list given to Decode.
  request.selections = {3, 0, 3};
  request.custom_tables = {test::CustomHuffmanCodes(fs), test::CustomHuffmanCodes(dt)};
  request.instances = g.instances;  // one strip per instance, going up and down
  const core::Result<Jbig2DecodedRegion> region =
      Decode(test::EncodeTextRegion(request, g.list), g.list, true, kBudget, {&*fs_table, &*dt_table});
  ASSERT_TRUE(region) << region.message();
  EXPECT_EQ(BitmapRows(region->bitmap), BitmapRows(g.page));
}

// Bytes 0 to 18 of a region (information field and text flags).
Bytes RegionHeader(std::uint32_t width, std::uint32_t height, std::uint8_t region_flags, unsigned text_flags) {
  Bytes out;
  for (std::uint32_t v : {width, height, 0u, 0u}) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  out.push_back(region_flags);
  out.push_back(static_cast<std::uint8_t>(text_flags >> 8));
  out.push_back(static_cast<std::uint8_t>(text_flags));
  return out;
}

void AppendBe32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Takes its own copy, so the caller's bytes stay whole. A size beyond the end would pad with zeros
// instead of cutting.
Bytes Prefix(Bytes a, std::size_t size) {
  a.resize(size);
  return a;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The symbol-ID code lengths as run codes: a first code 32 repeats "no
// length yet", which is 0, three times; only symbol 3 gets a code.
TEST(Jbig2TextRegion, HuffmanSymbolIdRunCodes) {
  const Glyphs g;
  const Jbig2Bitmap dot = BitmapFromRows({"#"});
  const std::vector<const Jbig2Bitmap*> symbols{&g.a, &g.b, &g.i, &dot};
  Bytes data = RegionHeader(4, 2, 0, 1);
  // Zero selectors keep the standard tables, which is why the strips below are written with tables
  // 11, 6 and 8.
  data.insert(data.end(), {0, 0});
  AppendBe32(data, 2);
  // 19 header bytes, 2 for the selectors and 4 for the count: 25. The second stream below is cut
  // back to this point and gets new coded data.
  const std::size_t header = data.size();
  test::BitWriter codes;
  for (int i = 0; i < 35; ++i) codes.Bits(6, 4);  // run code n is n in six bits
  codes.Bits(32, 6);
  codes.Bits(0, 2);  // three repeats of the previous length (none yet: 0)
  codes.Bits(1, 6);  // symbol 3: length 1, code 0
  // The strips start on a byte boundary. The code lengths take 35 * 4 + 6 + 2 + 6 = 154 bits,
  // padded to 160.
  codes.Align();
  test::BitWriter strips;
  // The initial T is negated by the decoder, and table 11 cannot code less than 1. So T starts at
  // -1, and the delta of 1 for strip 0 brings it to row 0; strip 1 then lands on row 1.
  test::WriteStandardHuffmanValue(strips, 11, 1);  // initial strip T
  test::WriteStandardHuffmanValue(strips, 11, 1);  // strip 0
  test::WriteStandardHuffmanValue(strips, 6, 0);   // first S
  strips.Bits(0, 1);                               // symbol 3
  // No value stands for OOB, which ends the strip.
  test::WriteStandardHuffmanValue(strips, 8, std::nullopt);
  test::WriteStandardHuffmanValue(strips, 11, 1);  // strip 1
  // First S adds up across strips: 0 + 2 puts the second dot in column 2.
  test::WriteStandardHuffmanValue(strips, 6, 2);   // first S
  strips.Bits(0, 1);
  test::WriteStandardHuffmanValue(strips, 8, std::nullopt);
  data.resize(header);
  const Bytes code_bytes = codes.Data();
  const Bytes strip_bytes = strips.Data();
  data.insert(data.end(), code_bytes.begin(), code_bytes.end());
  data.insert(data.end(), strip_bytes.begin(), strip_bytes.end());
  const core::Result<Jbig2DecodedRegion> region = Decode(data, symbols, true);
  ASSERT_TRUE(region) << region.message();
  EXPECT_EQ(BitmapRows(region->bitmap), (std::vector<std::string>{"#...", "..#."}));

  // Run code 34 with seven 1 bits asks for 11 + 127 zeros: more than four.
  test::BitWriter long_run;
  for (int i = 0; i < 35; ++i) long_run.Bits(6, 4);
  long_run.Bits(34, 6);
  long_run.Bits(127, 7);
  data.resize(header);
  const Bytes long_bytes = long_run.Data();
  data.insert(data.end(), long_bytes.begin(), long_bytes.end());
  // The valid strips still follow, so a short stream cannot be the reason for the failure.
  data.insert(data.end(), strip_bytes.begin(), strip_bytes.end());
  const core::Result<Jbig2DecodedRegion> failed = Decode(data, symbols, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.code(), core::MalformedPdf);
  EXPECT_EQ(failed.message(), "JBIG2 symbol-ID code-length run exceeds the symbol count");
}

// One rejected input. Both the code and the full message are compared, so a row also shows which
// check refused the data, not just that one did.
struct Failure {
  const char* name;
  Bytes data;
  std::vector<const Jbig2Bitmap*> symbols;
  bool huffman;
  std::uint64_t budget;
  core::ErrorCode code;
  std::string message;
};

// All rows share one list of custom tables, so a case with a different list needs a call of its
// own. A row that decodes after all ends this helper through ASSERT_FALSE, and the rows after it
// are not run.
void ExpectFailures(const std::vector<Failure>& failures, const std::vector<const Jbig2HuffmanTable*>& custom = {}) {
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    const core::Result<Jbig2DecodedRegion> region = Decode(f.data, f.symbols, f.huffman, f.budget, custom);
    ASSERT_FALSE(region);
    EXPECT_EQ(region.code(), f.code);
    EXPECT_EQ(region.message(), f.message);
  }
}

TEST(Jbig2TextRegion, ArithmeticHeaderLimits) {
  const Glyphs g;
  // Appends the instance count and then zero bytes as coded data. The header is taken by value, so
  // one base header can serve many rows.
  auto with_count = [](Bytes header, std::uint32_t count, std::size_t data_bytes) {
    AppendBe32(header, count);
    header.resize(header.size() + data_bytes, 0);
    return header;
  };
  const Bytes plain = RegionHeader(16, 6, 0, 0);
  const Bytes refined = RegionHeader(16, 6, 0, 2);  // SBREFINE, template 0: four SBRAT bytes follow
  // Each row is meant to reach one check, often by a single step: 22 bytes where 23 are needed, 17
  // instances on 16 pixels, budgets one byte short. The 33 instances fit the 96 pixels of the
  // region, so that row gets past the pixel check to the stream check. With width 0 the count
  // decides: one instance exceeds zero pixels, while none lets the bitmap's own size check answer.
  const std::vector<Failure> failures = {
      {"22 bytes", Prefix(with_count(plain, 0, 0), 22), g.list, false, kBudget, core::MalformedPdf,
       "JBIG2 text-region data is truncated"},
      {"region flags above 7", with_count(RegionHeader(16, 6, 8, 0), 0, 4), g.list, false, kBudget, core::MalformedPdf,
       "JBIG2 text region has invalid region-segment flags"},
      {"operator 5", with_count(RegionHeader(16, 6, 5, 0), 0, 4), g.list, false, kBudget, core::MalformedPdf,
       "JBIG2 text region has invalid region-segment flags"},
      {"SBRAT missing", with_count(refined, 0, 3), g.list, false, kBudget, core::MalformedPdf,
       "JBIG2 refined text-region header is truncated"},
      {"17 instances in 4 x 4", with_count(RegionHeader(4, 4, 0, 0), 17, 8), g.list, false, kBudget,
       core::LimitExceeded, "JBIG2 text region has more instances than pixels"},
      {"33 instances on one byte", with_count(plain, 33, 1), g.list, false, kBudget, core::LimitExceeded,
       "JBIG2 text-region instance count is implausible for its stream"},
      {"instances without symbols",
       with_count(plain, 1, 4),
       {},
       false,
       kBudget,
       core::MalformedPdf,
       "JBIG2 text region has instances but no symbols"},
      {"width 0, one instance", with_count(RegionHeader(0, 6, 0, 0), 1, 4), g.list, false, kBudget, core::LimitExceeded,
       "JBIG2 text region has more instances than pixels"},
      {"width 0, no instance", with_count(RegionHeader(0, 6, 0, 0), 0, 4), g.list, false, kBudget,
       core::InvalidArgument, "JBIG2 bitmap dimensions must be non-zero"},
      // Four integer decoders and four IAID contexts: 2 × 2052 bytes.
      {"contexts over budget", with_count(plain, 1, 4), g.list, false, 4103, core::LimitExceeded,
       "JBIG2 text-region contexts exceed the allocation limit"},
      {"region over budget", with_count(plain, 1, 4), g.list, false, 4104 + 95, core::LimitExceeded,
       "JBIG2 bitmap exceeds the configured allocation limit"},
  };
  ExpectFailures(failures);

  // Just enough budget: contexts plus 96 pixels.
  const core::Result<Jbig2DecodedRegion> exact = Decode(with_count(plain, 0, 4), g.list, false, 4104 + 96);
  EXPECT_TRUE(exact) << exact.message();

  // No instances and a black default pixel: a black region, no coded data
  // read, even without symbols.
  const core::Result<Jbig2DecodedRegion> black = Decode(with_count(RegionHeader(3, 2, 0, 0x200), 0, 4), {}, false);
  ASSERT_TRUE(black) << black.message();
  EXPECT_EQ(BitmapRows(black->bitmap), (std::vector<std::string>{"###", "###"}));
}

// Streams coded quantity by quantity, for what the kit's region encoder
// never writes.
TEST(Jbig2TextRegion, ArithmeticStreamChecks) {
  const Glyphs g;
  auto region = [](unsigned text_flags, std::uint32_t count, test::ArithCoder& coder) {
    Bytes out = RegionHeader(16, 6, 0, text_flags);
    // The adaptive-pixel bytes are present only with refinement on and template 0. The refinement
    // cases below pass 2 | 0x8000, template 1, and so leave them out.
    if ((text_flags & 2) && !(text_flags & 0x8000)) out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    AppendBe32(out, count);
    return Concat(out, coder.Finish());
  };
  // Start of one strip: initial T, strip delta, first S.
  auto strip = [](test::ArithCoder& c) {
    // Strip at T 0 with S 0. Without strip bits in the text flags a strip is one row high, so no
    // in-strip T follows and the next quantity is the symbol ID.
    c.Integer(c.iadt, 0);
    c.Integer(c.iadt, 0);
    c.Integer(c.iafs, 0);
  };
  std::vector<Failure> failures;
  {
    test::ArithCoder c;
    c.Integer(c.iadt, 0);
    c.Integer(c.iadt, 0);
    // OOB is a normal end of strip when it stands for an S delta, but a strip's first S must be a
    // number.
    c.Integer(c.iafs, std::nullopt);
    failures.push_back({"OOB first S", region(0, 1, c), g.list, false, kBudget, core::MalformedPdf,
                        "JBIG2 text region encoded OOB for first S delta"});
  }
  {
    test::ArithCoder c;
    strip(c);
    // Three symbols need two-bit IDs, so 3 can be coded although the last symbol is 2.
    c.Iaid(c.iaid, 2, 3);
    failures.push_back({"symbol 3 of 3", region(0, 1, c), g.list, false, kBudget, core::MalformedPdf,
                        "JBIG2 text region refers to an unknown symbol"});
  }
  {
    test::ArithCoder c;
    strip(c);
    c.Iaid(c.iaid, 2, 0);
    // In arithmetic coding the indicator is a whole integer, so values other than 0 and 1 can turn
    // up and have to be refused.
    c.Integer(c.iari, 2);
    failures.push_back({"RI 2", region(2 | 0x8000, 1, c), g.list, false, kBudget, core::MalformedPdf,
                        "JBIG2 text refinement indicator is not zero or one"});
  }
  {
    test::ArithCoder c;
    strip(c);
    c.Iaid(c.iaid, 2, 0);
    c.Integer(c.iari, 1);
    c.Integer(c.iardw, -6);  // A is 3 wide
    // Zero for the other three deltas leaves the width, 3 - 6 = -3, as the only thing wrong.
    for (auto* cx : {&c.iardh, &c.iardx, &c.iardy}) c.Integer(*cx, 0);
    failures.push_back({"refined width below 1", region(2 | 0x8000, 1, c), g.list, false, kBudget, core::MalformedPdf,
                        "JBIG2 refined text symbol has invalid dimensions"});
  }
  {
    test::ArithCoder c;
    strip(c);
    c.Iaid(c.iaid, 2, 0);
    c.Integer(c.iari, 1);
    c.Integer(c.iardw, 0);
    c.Integer(c.iardh, std::nullopt);
    failures.push_back({"OOB refinement height", region(2 | 0x8000, 1, c), g.list, false, kBudget, core::MalformedPdf,
                        "JBIG2 text region encoded OOB for refinement height delta"});
  }
  ExpectFailures(failures);

  // After the last instance a further S value instead of OOB is dropped.
  test::ArithCoder c;
  strip(c);
  c.Iaid(c.iaid, 2, 2);
  c.Integer(c.iads, 7);
  const core::Result<Jbig2DecodedRegion> done = Decode(region(0, 1, c), g.list, false);
  ASSERT_TRUE(done) << done.message();
  EXPECT_EQ(BitmapRows(done->bitmap)[0], "#...............");

  // An in-strip T is added to the strip's T whatever its size, as encoders
  // that keep every instance in one strip write it: four strips starting at
  // T -4, top-left corners, A with in-strip T 4 lands at T 0 and I with 6
  // at T 2.
  test::ArithCoder far;
  // The initial T is negated and scaled by the strip height: -1 * 4 = -4.
  far.Integer(far.iadt, 1);
  far.Integer(far.iadt, 0);
  far.Integer(far.iafs, 0);
  far.Integer(far.iait, 4);
  far.Iaid(far.iaid, 2, 0);
  far.Integer(far.iads, 2);
  far.Integer(far.iait, 6);
  far.Iaid(far.iaid, 2, 2);
  far.Integer(far.iads, std::nullopt);
  const core::Result<Jbig2DecodedRegion> one_strip = Decode(region(2 << 2 | 0x10, 2, far), g.list, false);
  ASSERT_TRUE(one_strip) << one_strip.message();
  EXPECT_EQ(BitmapRows(one_strip->bitmap), (std::vector<std::string>{".#..............",  //
                                                                      "#.#.............",  //
                                                                      "###.#...........",  //
                                                                      "#.#.#...........",  //
                                                                      "....#...........",  //
                                                                      "................"}));
}

TEST(Jbig2TextRegion, HuffmanSelectionsAndLimits) {
  const Glyphs g;
  // Same idea as the arithmetic builder, with the two selector bytes between the text flags and
  // the optional adaptive-pixel bytes. The first-S selector sits in bits 0 and 1, and RDW in bits
  // 6 and 7.
  auto huffman = [](unsigned text_flags, unsigned selection, std::uint32_t count, std::size_t data_bytes) {
    Bytes out = RegionHeader(16, 6, 0, 1 | text_flags);
    out.push_back(static_cast<std::uint8_t>(selection >> 8));
    out.push_back(static_cast<std::uint8_t>(selection));
    if ((text_flags & 2) && !(text_flags & 0x8000)) out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    AppendBe32(out, count);
    out.resize(out.size() + data_bytes, 0);
    return out;
  };
  test::CustomHuffmanTable table{false, 0, 16, {{1, 4}}, 2, 2, 0};
  const core::Result<Jbig2HuffmanTable> custom =
      ParseJbig2HuffmanTableSegment(test::CustomHuffmanTableSegment(table), kBudget);
  ASSERT_TRUE(custom) << custom.message();

  // The shortest header is 19 + 2 + 4 = 25 bytes, so 24 is one short. With template 0 refinement
  // it grows to 29, and Prefix cuts that to 28. The count 97 is one more than 16 * 6 pixels.
  ExpectFailures({
      {"24 bytes", Bytes(24, 0), g.list, true, kBudget, core::MalformedPdf,
       "JBIG2 Huffman text-region data is truncated"},
      {"FS selector 2", huffman(0, 2, 0, 4), g.list, true, kBudget, core::MalformedPdf,
       "JBIG2 text region has invalid Huffman table-selection flags"},
      {"reserved bit", huffman(0, 0x8000, 0, 4), g.list, true, kBudget, core::MalformedPdf,
       "JBIG2 text region has invalid Huffman table-selection flags"},
      {"RDW selector 2 when refining", huffman(2 | 0x8000, 2 << 6, 0, 4), g.list, true, kBudget, core::MalformedPdf,
       "JBIG2 text region has invalid Huffman table-selection flags"},
      {"FS custom, none referred", huffman(0, 3, 0, 4), g.list, true, kBudget, core::MalformedPdf,
       "JBIG2 text region has no referred custom Huffman table"},
      {"SBRAT missing", Prefix(huffman(2, 0, 0, 0), 28), g.list, true, kBudget, core::MalformedPdf,
       "JBIG2 refined Huffman text-region header is truncated"},
      {"97 instances in 16 x 6", huffman(0, 0, 97, 8), g.list, true, kBudget, core::LimitExceeded,
       "JBIG2 Huffman text region has more instances than pixels"},
      {"33 instances on one byte", huffman(0, 0, 33, 1), g.list, true, kBudget, core::LimitExceeded,
       "JBIG2 Huffman text-region instance count is implausible for its stream"},
      {"instances without symbols",
       huffman(0, 0, 1, 20),
       {},
       true,
       kBudget,
       core::MalformedPdf,
       "JBIG2 text region has instances but no symbols"},
      {"working set", huffman(0, 0, 1, 20), g.list, true, 71, core::LimitExceeded,
       "JBIG2 Huffman text working set exceeds the allocation limit"},
  });
  // A referred custom table that no selection consumes.
  ExpectFailures({{"unused custom table", huffman(0, 0, 0, 20), g.list, true, kBudget, core::MalformedPdf,
                   "JBIG2 text region refers to unused custom Huffman tables"}},
                 {&*custom});
  // SBHUFFRDW = 2 without refinement is never consulted.
  test::BitWriter codes;
  // Even with no instances the stream carries the symbol-ID code lengths, here two bits for each
  // of the three symbols.
  test::WriteSymbolIdCodeLengths(codes, std::vector<unsigned>{2, 2, 2});
  const Bytes accepted = Concat(huffman(0, 2 << 6, 0, 0), codes.Data());
  const core::Result<Jbig2DecodedRegion> region = Decode(accepted, g.list, true);
  EXPECT_TRUE(region) << region.message();
}

TEST(Jbig2TextRegion, HuffmanRefinementSizeIsCheckedFirst) {
  const Glyphs g;
  Bytes data = RegionHeader(16, 6, 0, 1 | 2 | 0x8000);  // Huffman, refine, template 1
  data.push_back(0);
  data.push_back(1 << 6);  // RDW with table 15
  AppendBe32(data, 1);
  test::BitWriter w;
  // Returns the code given to each symbol; codes[0] is A's and is written below in two bits.
  const std::vector<std::uint32_t> codes = test::WriteSymbolIdCodeLengths(w, std::vector<unsigned>{2, 2, 2});
  test::WriteStandardHuffmanValue(w, 11, 1);
  test::WriteStandardHuffmanValue(w, 11, 1);
  test::WriteStandardHuffmanValue(w, 6, 0);
  w.Bits(codes[0], 2);
  // In Huffman coding the indicator is a single raw bit.
  w.Bits(1, 1);                                // RI
  test::WriteStandardHuffmanValue(w, 15, -3);  // RDW: A would be 0 wide
  // RDH, RDX and RDY, whose zero selectors keep table 14.
  for (int i = 0; i < 3; ++i) test::WriteStandardHuffmanValue(w, 14, 0);
  // The stream ends after this size, with no bitmap byte behind the one it announces. The 0-wide
  // symbol is also an error, but the expected message is the one about the size, so that check has
  // to run before the geometry is worked out.
  test::WriteStandardHuffmanValue(w, 1, 1);  // BMSIZE 1
  const core::Result<Jbig2DecodedRegion> region = Decode(Concat(data, w.Data()), g.list, true);
  ASSERT_FALSE(region);
  EXPECT_EQ(region.code(), core::MalformedPdf);
  EXPECT_EQ(region.message(), "JBIG2 Huffman refinement bitmap size is invalid");
}

}  // namespace
}  // namespace nxpdf::pdf
