/*
 * Checks the arithmetic-coded generic and refinement region decoders, mainly by round trip: a
 * drawn bitmap is encoded by the test support code, an MqDecoder is started on the bytes, and the
 * decoded pixels must equal the drawing. Encoder and decoder must agree on template, prediction
 * flag, adaptive (AT) pixels and, for refinement, the reference and its shift, because these
 * select the context of every decision. Context tables adapt as they are used, so a round trip
 * starts with a fresh one. Other tests feed a decision sequence worked out by hand, or call the
 * decoders with one bad argument and compare the code and message.
 */
#include "image/jbig2_generic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/jbig2_writer.h"

namespace nxpdf::pdf {
namespace {

using test::BitmapFromRows;
using test::BitmapRows;
using test::EncodeGenericBitmap;
using test::EncodeRefinementBitmap;
using test::GenericRegionData;
using test::Jbig2GenericOptions;
using test::Jbig2RefinementOptions;

// A small hand-drawn page: blank rows, repeated rows (typical prediction
// copies them), and shapes touching every edge.
Jbig2Bitmap Drawing() {
  return BitmapFromRows({
      "..................................",
      "..................................",
      "#..####....#####...##....##.....##",
      "#..#...#...#.......###...##.....##",
      "#..#...#...#.......###...##.....##",
      "#..####....####....#.##..##.....##",
      "#..#..#....#.......#..##.##.......",
      "#..#...#...#.......#...###........",
      "#..#....#..#####...#....##......##",
      "..................................",
      "..................................",
      "##################################",
      "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.",
  });
}

// Flattens the pairs to signed bytes, x before y, the form DecodeGenericRegionBitmapFromBytes
// takes: (3, -1), (-3, -1) becomes 3, -1, -3, -1. Offsets must lie in -128 to 127 to survive the
// cast.
std::vector<std::int8_t> AtBytes(const std::vector<std::pair<int, int>>& at) {
  std::vector<std::int8_t> bytes;
  for (auto [x, y] : at) {
    bytes.push_back(static_cast<std::int8_t>(x));
    bytes.push_back(static_cast<std::int8_t>(y));
  }
  return bytes;
}

// Template 0 takes four adaptive pixels and the other templates one, so the length of each list
// follows from its template.
TEST(Jbig2GenericTest, RoundTripsEveryTemplateWithPredictionAndAdaptivePixels) {
  struct Case {
    std::uint8_t gb_template;
    bool tpgdon;
    std::vector<std::pair<int, int>> at;
  } cases[] = {
      {0, false, {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}},
      {0, true, {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}},
      {0, true, {{-7, 0}, {5, -3}, {-12, -1}, {0, -4}}},
      {1, false, {{3, -1}}},
      {1, true, {{1, 0}}},  // to the right on the current row: always clear
      {2, false, {{2, -1}}},
      {2, true, {{-1, -2}}},
      {3, false, {{2, -1}}},
      {3, true, {{-5, -1}}},
  };
  const Jbig2Bitmap source = Drawing();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "template " << int{c.gb_template} << " tpgdon " << c.tpgdon << " at "
                                    << c.at[0].first << "," << c.at[0].second);
    // The encoder gets the offsets as pairs while the decoder gets them as bytes, so the round
    // trip also covers the conversion from bytes to pixels.
    Jbig2GenericOptions options{c.gb_template, c.tpgdon, c.at, nullptr};
    const auto coded = EncodeGenericBitmap(source, options);
    MqDecoder decoder = InitMqDecoder(coded);
    // The table's size depends on the template. It is built anew for each case because states
    // adapted by an earlier case would no longer match those the encoder started from.
    std::vector<MqContext> contexts(kJbig2GenericContexts[c.gb_template]);
    const auto at = AtBytes(c.at);
    auto decoded = DecodeGenericRegionBitmapFromBytes(decoder, contexts, source.width, source.height, c.gb_template,
                                                      c.tpgdon, at, 1 << 20, nullptr);
    ASSERT_TRUE(decoded) << decoded.message();
    EXPECT_EQ(BitmapRows(*decoded), BitmapRows(source));
  }
}

TEST(Jbig2GenericTest, TypicalPredictionBitsWorkedByHand) {
  // A one-pixel-wide column, template 0 with nominal AT pixels, coded with
  // the contexts worked out by hand: SLTP is context 0x9B25; a pixel with
  // nothing set around it is context 0; the pixel above sets bit 7 (row -1,
  // x) and the one above that bit 13 (row -2, x).
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, int>> decisions;  // (context, bit)
    // The column is one pixel wide, so this holds one byte per row.
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {"SLTP 1 on row 0 keeps it clear; a second 1 switches copying off",
       {{0x9B25, 1}, {0x9B25, 1}, {0, 1}, {0x9B25, 0}, {0x80, 0}},
       {0, 1, 0}},
      // Row 2's pixel also sees row -2 (x) set: bit 13.
      {"SLTP 1 later copies the row above", {{0x9B25, 0}, {0, 1}, {0x9B25, 1}, {0x9B25, 1}, {0x2080, 0}}, {1, 1, 0}},
  };
  // SLTP is read once per row, and a 1 flips copying on or off. In the first case, row 0 turns it
  // on and copies the clear row above the bitmap; row 1 turns it off and decodes 1 in context 0;
  // row 2 leaves it off and decodes 0 in context 0x80. In the second, row 0 decodes 1, row 1 turns
  // copying on and repeats that 1, and row 2 turns it off and decodes 0 in context 0x2000 + 0x80 =
  // 0x2080.
  for (const Case& c : cases) {
    test::MqEncoder encoder;
    std::vector<MqContext> encode_contexts(65536);
    // Decisions go straight into the coder without a bitmap encoder, so the order and contexts
    // come from the table above and not from code that might share a mistake with the decoder.
    for (auto [cx, bit] : c.decisions) encoder.Encode(encode_contexts[cx], bit);
    const auto coded = encoder.Finish();
    MqDecoder decoder = InitMqDecoder(coded);
    std::vector<MqContext> contexts(65536);
    const Jbig2AtPixel at[] = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
    // A copied row takes no pixel decision. If the decoder read one there, it would fall out of
    // step with the coded sequence.
    auto decoded = DecodeGenericRegionBitmap(decoder, contexts, 1, 3, 0, true, at, 100, nullptr);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.message();
    EXPECT_EQ(decoded->pixels, c.expected) << c.name;
  }
}

TEST(Jbig2GenericTest, SkipMaskLeavesPixelsClearWithoutDecoding) {
  const Jbig2Bitmap source = BitmapFromRows({"#..#.#", "....##", "#.#.#."});
  const Jbig2Bitmap skip = BitmapFromRows({"......", "####..", "..#..."});
  Jbig2Bitmap expected = source;
  // A skipped pixel can only come back clear, so the drawing to encode must already be clear
  // there. The mask removes one set pixel, (2, 2); its other positions are clear in the source.
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    if (skip.pixels[i]) expected.pixels[i] = 0;
  }
  // The encoder is given no AT pixels and the decoder (2, -1). Both must stand for the same pixel
  // for their contexts to agree.
  Jbig2GenericOptions options{2, false, {}, &skip};
  const auto coded = EncodeGenericBitmap(expected, options);
  MqDecoder decoder = InitMqDecoder(coded);
  // Template 2 forms contexts of 10 bits, hence 1024 entries.
  std::vector<MqContext> contexts(1024);
  const Jbig2AtPixel at[] = {{2, -1}};
  auto decoded = DecodeGenericRegionBitmap(decoder, contexts, 6, 3, 2, false, at, 100, &skip);
  ASSERT_TRUE(decoded) << decoded.message();
  EXPECT_EQ(BitmapRows(*decoded), BitmapRows(expected));

  // Everything skipped: a clear bitmap, and no decision taken.
  const Jbig2Bitmap all = BitmapFromRows({"######", "######", "######"});
  const std::vector<std::uint8_t> data = {0x12, 0x34, 0x56};
  MqDecoder untouched = InitMqDecoder(data);
  // The copy keeps the coder's registers from before the call. Finding both unchanged afterwards
  // shows that the skipped pixels took nothing from the data.
  const MqDecoder before = untouched;
  // The table still holds states adapted by the decoding above, which makes no difference because
  // no decision is read.
  auto clear = DecodeGenericRegionBitmap(untouched, contexts, 6, 3, 2, false, at, 100, &all);
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->pixels, std::vector<std::uint8_t>(18, 0));
  EXPECT_EQ(untouched.a, before.a);
  EXPECT_EQ(untouched.code, before.code);
}

TEST(Jbig2GenericTest, ProcedureChecks) {
  const std::vector<std::uint8_t> data = {0x12, 0x34, 0x56};
  std::vector<MqContext> big(65536);
  // One entry is too few for any template. The case that uses it also has one AT pixel too few and
  // expects the message about those, which fixes the order: AT pixels are checked before the table
  // size.
  std::vector<MqContext> tiny(1);
  const Jbig2AtPixel three[] = {{3, -1}, {-3, -1}, {2, -2}};
  const Jbig2AtPixel one[] = {{3, -1}};
  // A mask must have the region's own size; this one is 2 x 2 against 3 x 3.
  const Jbig2Bitmap wrong_skip = BitmapFromRows({"..", ".."});
  struct Case {
    const char* name;
    std::uint8_t gb_template;
    std::span<const Jbig2AtPixel> at;
    std::span<MqContext> contexts;
    const Jbig2Bitmap* skip;
    core::ErrorCode code;
    const char* message;
  } cases[] = {
      {"template 4", 4, one, big, nullptr, core::MalformedPdf, "JBIG2 arithmetic bitmap uses an invalid template"},
      {"three AT pixels, tiny table", 0, three, tiny, nullptr, core::MalformedPdf,
       "JBIG2 arithmetic bitmap has invalid adaptive template pixels"},
      {"table for template 1 too small", 1, one, std::span<MqContext>(big).first(1024), nullptr, core::LimitExceeded,
       "JBIG2 arithmetic bitmap context table is too small"},
      {"skip mask size", 1, one, big, &wrong_skip, core::MalformedPdf,
       "JBIG2 arithmetic bitmap skip mask dimensions disagree"},
  };
  for (const Case& c : cases) {
    // Each case gets a new decoder on the same three bytes, enough to start decoding, so
    // truncation cannot hide the error being tested.
    MqDecoder decoder = InitMqDecoder(data);
    auto result = DecodeGenericRegionBitmap(decoder, c.contexts, 3, 3, c.gb_template, false, c.at, 100, c.skip);
    EXPECT_EQ(result.code(), c.code) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
  }

  MqDecoder decoder = InitMqDecoder(data);
  // Template 2 needs one pair, two bytes. Eight bytes make four pairs, a number some template
  // accepts but not this one; ten make five, more than any template has, and get a message of
  // their own.
  const std::vector<std::int8_t> eight(8, 0), ten(10, 0);
  EXPECT_EQ(DecodeGenericRegionBitmapFromBytes(decoder, big, 3, 3, 2, false, eight, 100, nullptr).message(),
            "JBIG2 arithmetic bitmap has invalid adaptive template pixels");
  EXPECT_EQ(DecodeGenericRegionBitmapFromBytes(decoder, big, 3, 3, 2, false, ten, 100, nullptr).message(),
            "JBIG2 arithmetic bitmap has too many adaptive template pixels");

  // One byte is too little to start the decoder. InitMqDecoder still returns an object, and the
  // error appears only when a region is decoded with it.
  const std::vector<std::uint8_t> short_data = {0x12};
  MqDecoder not_ready = InitMqDecoder(short_data);
  auto refused = DecodeGenericRegionBitmap(not_ready, big, 3, 3, 1, false, one, 100, nullptr);
  EXPECT_EQ(refused.code(), core::MalformedPdf);
  EXPECT_EQ(refused.message(), "JBIG2 arithmetic data is truncated");
}

TEST(Jbig2GenericTest, SegmentDataChecksAndBudget) {
  const Jbig2Bitmap source = Drawing();
  // This form carries the whole segment data: region information, flags and AT bytes ahead of the
  // coded pixels.
  auto data = GenericRegionData(source, 0, 0, 0, Jbig2GenericOptions{0, true, {}, nullptr});
  auto decoded = DecodeJbig2GenericRegion(data, source.width, source.height, 1 << 20);
  ASSERT_TRUE(decoded) << decoded.message();
  EXPECT_EQ(BitmapRows(*decoded), BitmapRows(source));

  // Encoders may leave out the closing 0xFF 0xAC marker: the decoder reads
  // 0xFF past the end and gets the same drawing.
  ASSERT_GT(data.size(), 2u);
  // Confirms that the last two bytes are the marker, so that cutting them off below removes no
  // coded pixels.
  ASSERT_EQ(data[data.size() - 2], 0xFF);
  ASSERT_EQ(data[data.size() - 1], 0xAC);
  const std::span<const std::uint8_t> unmarked(data.data(), data.size() - 2);
  auto without_marker = DecodeJbig2GenericRegion(unmarked, source.width, source.height, 1 << 20);
  ASSERT_TRUE(without_marker) << without_marker.message();
  EXPECT_EQ(BitmapRows(*without_marker), BitmapRows(source));

  auto extended = data;
  // The region information takes 17 bytes, four 4-byte fields and a combination byte, so index 17
  // is the generic region's flags. Bit 0x10 there selects the extended template, which is refused
  // as unsupported rather than malformed.
  extended[17] = 0x10;
  EXPECT_EQ(DecodeJbig2GenericRegion(extended, source.width, source.height, 1 << 20).code(), core::Unsupported);
  // After 17 bytes of region information, one of flags and eight of AT offsets for template 0, 27
  // bytes leave a single byte of coded data.
  const std::span<const std::uint8_t> short_data(data.data(), 27);
  auto truncated = DecodeJbig2GenericRegion(short_data, source.width, source.height, 1 << 20);
  EXPECT_EQ(truncated.code(), core::MalformedPdf);
  EXPECT_EQ(truncated.message(), "JBIG2 arithmetic generic region data is truncated");

  // 100 × 100 with template 1 needs 10000 pixels and 8192 two-byte contexts.
  Jbig2Bitmap square;
  square.width = square.height = 100;
  square.pixels.assign(10000, 0);
  for (std::uint32_t i = 0; i < 100; ++i) square.pixels[i * 100 + i] = 1;
  const auto square_data = GenericRegionData(square, 0, 0, 0, Jbig2GenericOptions{1, false, {}, nullptr});
  // The two needs add up: 10000 + 2 x 8192 = 26384. One byte less is refused, and exactly that
  // much is enough.
  auto over = DecodeJbig2GenericRegion(square_data, 100, 100, 26383);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "JBIG2 arithmetic generic region exceeds the configured limit");
  auto fits = DecodeJbig2GenericRegion(square_data, 100, 100, 26384);
  ASSERT_TRUE(fits) << fits.message();
  EXPECT_EQ(fits->pixels, square.pixels);
}

TEST(Jbig2RefinementTest, RoundTripsBothTemplates) {
  const Jbig2Bitmap reference = BitmapFromRows({
      "..........",
      "..####....",
      "..#..#....",
      "..####....",
      "..#.......",
      "..#.......",
  });
  const Jbig2Bitmap target = BitmapFromRows({
      "..........",
      "..#####...",
      "..#...#...",
      "..#####...",
      "..#.......",
      "..##......",
  });
  struct Case {
    std::uint8_t gr_template;
    bool tpgron;
    // Two x, y pairs, used by template 0 only; template 1 has no adaptive pixels.
    std::int8_t at[4];
    // The shift of the reference against the target. It need not line the drawings up: the
    // reference steers contexts and prediction, and the target must come back exactly either way.
    std::int32_t dx, dy;
  } cases[] = {
      {0, false, {-1, -1, -1, -1}, 0, 0},
      {0, true, {-1, -1, -1, -1}, 0, 0},
      {0, false, {-2, -1, 2, 1}, 1, -1},
      {1, false, {}, 0, 0},
      {1, true, {}, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "template " << int{c.gr_template} << " tpgron " << c.tpgron << " dx " << c.dx);
    Jbig2RefinementOptions options;
    options.gr_template = c.gr_template;
    options.tpgron = c.tpgron;
    std::copy(std::begin(c.at), std::end(c.at), options.at);
    options.dx = c.dx;
    options.dy = c.dy;
    const auto coded = EncodeRefinementBitmap(target, reference, options);
    MqDecoder decoder = InitMqDecoder(coded);
    std::vector<MqContext> contexts(kJbig2RefinementContexts[c.gr_template]);
    std::vector<std::int8_t> at;
    // The list stays empty for template 1, since four bytes would be refused there as not matching
    // the template.
    if (c.gr_template == 0) at.assign(std::begin(c.at), std::end(c.at));
    auto decoded = DecodeRefinementRegionBitmap(decoder, contexts, target.width, target.height, c.gr_template,
                                                c.tpgron, reference, c.dx, c.dy, at, 1000);
    ASSERT_TRUE(decoded) << decoded.message();
    EXPECT_EQ(BitmapRows(*decoded), BitmapRows(target));
  }
}

TEST(Jbig2RefinementTest, TypicalPredictionCopiesUniformInterior) {
  // A black reference: interior pixels are uniform and copied without
  // decoding; the border's neighbourhood reaches outside (clear) and is
  // decoded. The target differs from the reference only on the border.
  const Jbig2Bitmap reference = BitmapFromRows({"######", "######", "######", "######"});
  // The changed pixels are (1, 0), (3, 3) and (4, 3). Of the 24 pixels, the 8 in columns 1 to 4 of
  // rows 1 and 2 are interior. A change there could not be coded in a row that uses prediction,
  // because the decoder would copy the reference instead.
  const Jbig2Bitmap target = BitmapFromRows({"#.####", "######", "######", "###..#"});
  Jbig2RefinementOptions options;
  options.gr_template = 1;
  options.tpgron = true;
  const auto coded = EncodeRefinementBitmap(target, reference, options);
  MqDecoder decoder = InitMqDecoder(coded);
  std::vector<MqContext> contexts(1024);
  auto decoded = DecodeRefinementRegionBitmap(decoder, contexts, 6, 4, 1, true, reference, 0, 0, {}, 100);
  ASSERT_TRUE(decoded) << decoded.message();
  EXPECT_EQ(BitmapRows(*decoded), BitmapRows(target));
}

TEST(Jbig2RefinementTest, ProcedureChecks) {
  const std::vector<std::uint8_t> data = {0x12, 0x34, 0x56};
  const Jbig2Bitmap reference = BitmapFromRows({"#"});
  // Large enough for template 0, which needs 8192 contexts; template 1 needs 1024. The cases cut
  // it to one entry short of each need.
  std::vector<MqContext> contexts(8192);
  const std::vector<std::int8_t> four(4, 0), two(2, 0);
  struct Case {
    std::uint8_t gr_template;
    std::size_t table;
    std::span<const std::int8_t> at;
    const char* message;
  } cases[] = {
      {2, 8192, {}, "JBIG2 refinement template is out of range"},
      {0, 8191, four, "JBIG2 refinement context buffer is too small"},
      {1, 1023, {}, "JBIG2 refinement context buffer is too small"},
      {0, 8192, two, "JBIG2 refinement adaptive pixels do not match the template"},
      {1, 1024, four, "JBIG2 refinement adaptive pixels do not match the template"},
  };
  for (const Case& c : cases) {
    MqDecoder decoder = InitMqDecoder(data);
    // Apart from the fault named by its message, each case is valid: template 2, for example, gets
    // the full table and no AT bytes.
    auto result = DecodeRefinementRegionBitmap(decoder, std::span<MqContext>(contexts).first(c.table), 1, 1,
                                               c.gr_template, false, reference, 0, 0, c.at, 10);
    // These faults all count as invalid arguments, unlike the generic decoder, which reports a bad
    // template or AT count as malformed data.
    EXPECT_EQ(result.code(), core::InvalidArgument) << c.message;
    EXPECT_EQ(result.message(), c.message);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
