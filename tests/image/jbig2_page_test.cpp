// JBIG2 segment headers, the decoding entry and page composition, fed with
// streams the test writer builds around hand-drawn bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/jbig2.h"
#include "image/jbig2_page.h"
#include "support/jbig2_writer.h"
#include "support/png_reader.h"

namespace nxpdf::pdf {
namespace {

using test::AppendBigEndian32;
using test::AppendRegionInfo;
using test::AppendSegment;
using test::BitmapFromRows;
using test::BitmapRows;
using test::GenericRegionData;
using test::Jbig2GenericOptions;
using test::Jbig2PageOptions;
using test::Jbig2RefinementOptions;
using test::Jbig2SegmentHeader;
using test::PageInformationData;

// The roomy budget for tests that are not about limits. At 4194304 it leaves ample space beside
// the 131072 bytes of contexts that template 0 takes.
constexpr std::uint64_t kLimit = 1 << 22;

// Builds a stream segment by segment.
struct Stream {
  std::vector<std::uint8_t> bytes;
  // Returns the stream itself so that calls can be chained, as the table of refused pages does.
  // Number, type and references are passed on as given, so a test can also build a stream the
  // decoder has to refuse.
  Stream& Add(std::uint32_t number, std::uint8_t type, const std::vector<std::uint8_t>& data,
              std::vector<std::uint32_t> referred = {}) {
    // The page association is 1 for every segment added here, those of globals included. The empty
    // last field makes the header state the real size of the data.
    AppendSegment(bytes, Jbig2SegmentHeader{number, type, std::move(referred), 1, std::nullopt}, data);
    return *this;
  }
};

// Data of an end-of-stripe segment: the stripe's last row, counted from 0. A page of three rows in
// stripes of two ends its stripes at 1 and 2.
std::vector<std::uint8_t> EndRow(std::uint32_t row) {
  std::vector<std::uint8_t> out;
  AppendBigEndian32(out, row);
  return out;
}

// Rows of the decoded samples: '#' where the entry marks a set pixel (255).
std::vector<std::string> SampleRows(const EncodedImage& image, std::uint32_t width) {
  std::vector<std::string> rows;
  // Expects one byte per pixel and no padding between rows. width must not be 0, or the loop would
  // not advance, and it has to divide the sample count, since the inner loop reads a full row from
  // i.
  for (std::size_t i = 0; i < image.decoded_samples.size(); i += width) {
    std::string row;
    for (std::size_t x = 0; x < width; ++x) row += image.decoded_samples[i + x] == 255 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Eleven columns do not fill whole bytes, so packed rows need padding bits. The lopsided shape
// makes a shifted or mirrored picture show.
const Jbig2Bitmap kLetter = BitmapFromRows({
    "...........",
    "..######...",
    "..#.....#..",
    "..######...",
    "..#.....#..",
    "..######...",
    "...........",
});

// The fields left alone matter to the callers: such a page is unstriped, starts clear and combines
// with OR, whatever operator a region states.
Jbig2PageOptions PageFor(std::uint32_t width, std::uint32_t height) {
  Jbig2PageOptions options;
  options.width = width;
  options.height = height;
  return options;
}

// ---------------------------------------------------------------- headers

TEST(Jbig2SegmentsTest, ParsesHeaderForms) {
  std::vector<std::uint8_t> stream;
  // Two references fit the short count form. Segment numbers above 256 make each referred number
  // two bytes wide, which 299 needs.
  AppendSegment(stream, {300, 0, {5, 299}, 1, std::nullopt}, std::vector<std::uint8_t>{9});
  AppendSegment(stream, {301, 50, {1, 2, 3, 4, 5, 6}, 400, std::nullopt}, EndRow(7));  // long count, 4-byte page
  auto segments = ParseJbig2Segments(stream, kLimit, "JBIG2 page stream");
  ASSERT_TRUE(segments) << segments.message();
  ASSERT_EQ(segments->size(), 2u);
  const Jbig2Segment& first = (*segments)[0];
  EXPECT_EQ(first.number, 300u);
  EXPECT_EQ(first.referred, (std::vector<std::uint32_t>{5, 299}));
  EXPECT_EQ(first.data_length, 1u);
  // data_offset counts from the start of the stream and not of the segment, so it indexes the
  // stream directly.
  EXPECT_EQ(stream[first.data_offset], 9);
  const Jbig2Segment& second = (*segments)[1];
  EXPECT_EQ(second.type, 50);
  EXPECT_EQ(second.referred, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(second.page_association, 400u);
  EXPECT_EQ(second.data_offset + second.data_length, stream.size());
  // Stays 0 because the length was stated; the region of unknown length further down reports 3
  // rows here.
  EXPECT_EQ(second.row_count, 0u);

  // An empty stream is no error, even with limit 0: an image without globals hands one in.
  EXPECT_TRUE(ParseJbig2Segments({}, 0, "JBIG2 globals stream")->empty());
}

TEST(Jbig2SegmentsTest, Refusals) {
  // The smallest segment, with neither references nor data: eleven bytes of header.
  auto end_of_page = [](std::uint32_t number) {
    std::vector<std::uint8_t> s;
    AppendSegment(s, {number, 49, {}, 1, std::nullopt}, std::vector<std::uint8_t>{});
    return s;
  };
  auto two = end_of_page(1);
  const auto second = end_of_page(2);
  two.insert(two.end(), second.begin(), second.end());  // 22 bytes
  // Three bytes after a whole segment cannot form a header. They count as a truncated one and are
  // not passed over as padding.
  auto trailing = end_of_page(1);
  trailing.insert(trailing.end(), {0, 0, 0});
  std::vector<std::uint8_t> self;
  AppendSegment(self, {5, 49, {5}, 1, std::nullopt}, std::vector<std::uint8_t>{});
  // Byte 5 holds the reference count in its top three bits. 0xA0 gives 5, a reserved value; 0xE0
  // gives 7, which announces the four-byte long form that the next streams use.
  std::vector<std::uint8_t> reserved = {0, 0, 0, 1, 49, 0xA0, 1, 0, 0, 0, 0};
  std::vector<std::uint8_t> long_count = {0, 0, 0, 9, 49, 0xE0, 0, 0};
  // A long count of 20 needs one retention bit per reference and one for the segment itself: 21
  // bits, so three bytes. Two are present.
  std::vector<std::uint8_t> retention = {0, 0, 0, 9, 49, 0xE0, 0, 0, 20, 0, 0};
  std::vector<std::uint8_t> big_list = {0, 0, 0x10, 0, 49, 0xE0, 0, 0x03, 0xE8};  // 1000 referred
  // 126 bytes hold the 1001 retention bits. The stream is then 135 bytes long and passes the limit
  // of 200 as a whole, so it is the list of 1000 numbers that goes over.
  big_list.resize(big_list.size() + 126, 0);
  // 0x40 states two references, and number 9 makes each of them one byte wide; one is there.
  std::vector<std::uint8_t> referred_short = {0, 0, 0, 9, 49, 0x40, 1};
  // Bit 0x40 of the type byte widens the page association to four bytes, of which two follow.
  std::vector<std::uint8_t> page_short = {0, 0, 0, 9, 0x40 | 49, 0x00, 0, 0};
  std::vector<std::uint8_t> length_short = {0, 0, 0, 9, 49, 0x00, 1, 0, 0};
  std::vector<std::uint8_t> data_short = {0, 0, 0, 9, 49, 0x00, 1, 0, 0, 0, 5, 1, 2};
  std::vector<std::uint8_t> unknown_36 = {0, 0, 0, 9, 36, 0x00, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  // The filler rules out missing data as the reason: a region of type 36 may not leave its length
  // open, even with 30 bytes to look at.
  unknown_36.resize(unknown_36.size() + 30, 0);
  std::vector<std::uint8_t> unknown_short = {0, 0, 0, 9, 38, 0x00, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  // 23 bytes are too few for an open length to be looked into and give the unsupported error. The
  // 17 + 1 + 8 = 26 bytes of truncated_unknown get past that check and are reported as truncated.
  unknown_short.resize(unknown_short.size() + 23, 0);
  std::vector<std::uint8_t> no_terminator = {0, 0, 0, 9, 38, 0x00, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  AppendRegionInfo(no_terminator, 4, 0xFFFFFFFF, 0, 0, 0);
  no_terminator.push_back(0x02);  // template 1: two AT bytes
  // Adaptive pixel bytes 3 and -1, two coded bytes, then the end sequence FF AC with a row count
  // of 0. Zero rows do not end a region, and no second sequence follows.
  no_terminator.insert(no_terminator.end(), {3, 0xFF, 0x11, 0x22, 0xFF, 0xAC, 0, 0, 0, 0});
  std::vector<std::uint8_t> truncated_unknown = {0, 0, 0, 9, 38, 0x00, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  AppendRegionInfo(truncated_unknown, 4, 0xFFFFFFFF, 0, 0, 0);
  truncated_unknown.push_back(0x00);  // template 0: eight AT bytes leave too little
  truncated_unknown.resize(truncated_unknown.size() + 8, 0);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> stream;
    std::uint64_t limit;
    core::ErrorCode code;
    // The parser puts the stream name its caller gave before the message, so the table keeps the
    // remainder.
    std::string suffix;
  } cases[] = {
      {"over the limit", two, 21, core::LimitExceeded, " exceeds the configured limit"},
      {"two segments, limit 111", two, 111, core::LimitExceeded, " contains too many segments"},
      {"trailing bytes", trailing, kLimit, core::MalformedPdf, " has a truncated segment header"},
      {"count 5", reserved, kLimit, core::MalformedPdf, " uses a reserved referred-segment count"},
      {"long count cut", long_count, kLimit, core::MalformedPdf, " has a truncated extended referred-segment count"},
      {"retention cut", retention, kLimit, core::MalformedPdf, " has truncated retention flags"},
      {"referred list", big_list, 200, core::LimitExceeded, " referred-segment list exceeds the limit"},
      {"self reference", self, kLimit, core::MalformedPdf, " contains a forward or self segment reference"},
      {"referred number cut", referred_short, kLimit, core::MalformedPdf, " has a truncated referred-segment number"},
      {"page association cut", page_short, kLimit, core::MalformedPdf, " has a truncated page association"},
      {"length cut", length_short, kLimit, core::MalformedPdf, " has a truncated segment length"},
      {"data cut", data_short, kLimit, core::MalformedPdf, " has truncated segment data"},
      {"unknown length, type 36", unknown_36, kLimit, core::Unsupported,
       " uses an unsupported unknown segment length"},
      {"unknown length, 23 bytes", unknown_short, kLimit, core::Unsupported,
       " uses an unsupported unknown segment length"},
      {"unknown length, no end", no_terminator, kLimit, core::MalformedPdf,
       " has no valid unknown-length generic terminator"},
      {"unknown length, short", truncated_unknown, kLimit, core::MalformedPdf,
       " has a truncated unknown-length generic region"},
  };
  for (const Case& c : cases) {
    auto result = ParseJbig2Segments(c.stream, c.limit, "JBIG2 page stream");
    EXPECT_EQ(result.code(), c.code) << c.name;
    EXPECT_EQ(result.message(), "JBIG2 page stream" + c.suffix) << c.name;
  }
  // Segments cost 56 each against the limit: 112 is enough for two where 111 was refused.
  EXPECT_TRUE(ParseJbig2Segments(two, 112, "JBIG2 page stream"));
}

TEST(Jbig2SegmentsTest, UnknownLengthRegionEndsAtFirstValidRowCount) {
  std::vector<std::uint8_t> stream = {0, 0, 0, 2, 38, 0x00, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  AppendRegionInfo(stream, 4, 5, 0, 0, 0);  // stated height 5 bounds the row count
  stream.push_back(0x02);                   // template 1
  stream.insert(stream.end(), {3, 0xFF});
  // The segment header takes the 7 + 4 bytes, so this comes to 17 + 1 + 2 = 20.
  const std::size_t coded = stream.size() - 7 - 4;  // offset of the coded data within the segment data
  stream.insert(stream.end(), {0x11, 0xFF, 0xAC, 0, 0, 0, 0,      // zero rows: keep looking
                               0xFF, 0xAC, 0, 0, 0, 6,            // more than stated: keep looking
                               0x22, 0xFF, 0xAC, 0, 0, 0, 3});    // ends here
  std::vector<std::uint8_t> next;
  AppendSegment(next, {3, 49, {}, 1, std::nullopt}, std::vector<std::uint8_t>{});
  stream.insert(stream.end(), next.begin(), next.end());
  auto segments = ParseJbig2Segments(stream, kLimit, "JBIG2 page stream");
  ASSERT_TRUE(segments) << segments.message();
  ASSERT_EQ(segments->size(), 2u);
  EXPECT_EQ((*segments)[0].row_count, 3u);
  // The length covers the region's fields, the two end sequences passed over and the final row
  // count: 20 + 7 + 6 + 7 = 40. It must be exact, or the next segment would be read from the wrong
  // offset.
  EXPECT_EQ((*segments)[0].data_length, coded + 20);
  EXPECT_EQ((*segments)[1].type, 49);
}

TEST(Jbig2SegmentsTest, ExtensionSegments) {
  struct Case {
    // The first four bytes are the extension type. Its top bit, 0x80 in byte 0, marks an extension
    // the decoder has to understand, so an unknown one stops the decoding. 0x20000000 and
    // 0x20000002 are the two comment types.
    std::vector<std::uint8_t> data;
    core::ErrorCode code;  // Internal: accepted
    const char* message;
  } cases[] = {
      {{0x80, 0, 0, 5}, core::Unsupported, "JBIG2 stream requires an unknown extension segment"},
      {{0x20, 0, 0, 0, 'h', 'i'}, core::Internal, ""},
      {{0x20, 0, 0, 2}, core::Internal, ""},
      {{0x20, 0, 0}, core::MalformedPdf, "JBIG2 extension segment is truncated"},
  };
  for (const Case& c : cases) {
    Stream s;
    s.Add(1, 62, c.data);
    auto segments = ParseJbig2Segments(s.bytes, kLimit, "JBIG2 page stream");
    // Parsing accepts all four streams; what an extension contains is judged by the separate check
    // that follows.
    ASSERT_TRUE(segments);
    auto checked = CheckJbig2ExtensionSegments(s.bytes, *segments);
    if (c.code == core::Internal) {
      EXPECT_TRUE(checked) << checked.message();
    } else {
      EXPECT_EQ(checked.code(), c.code);
      EXPECT_EQ(checked.message(), c.message);
    }
  }
}

// ------------------------------------------------------------------ entry

TEST(Jbig2EntryTest, ArgumentChecks) {
  // One byte is no page, yet the errors below are about the arguments: dimensions and limit are
  // checked before the stream is parsed. 5 × 5 = 25 pixels miss the limit of 24 by one.
  const std::vector<std::uint8_t> data = {1};
  EXPECT_EQ(DecodeJbig2Image({}, data, 0, 5, false, kLimit, false).code(), core::InvalidArgument);
  auto empty = DecodeJbig2Image({}, {}, 5, 5, false, kLimit, false);
  EXPECT_EQ(empty.code(), core::InvalidArgument);
  EXPECT_EQ(empty.message(), "JBIG2 image dimensions and page data must be non-empty");
  auto big = DecodeJbig2Image({}, data, 5, 5, false, 24, false);
  EXPECT_EQ(big.code(), core::LimitExceeded);
  EXPECT_EQ(big.message(), "JBIG2 image dimensions exceed the configured limit");
}

class Jbig2MmrPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mmr_ = test::EncodeMmrWithTiffLibrary(kLetter);
    // A fatal failure in SetUp keeps the test body from running, so a missing library does not
    // show up as a decoding error.
    ASSERT_FALSE(mmr_.empty()) << "the TIFF library (libtiff6) is needed for MMR data";
  }
  // A complete page around one 11 × 7 MMR region at the origin. Region operator and page options
  // are left to the caller, as these decide whether the data can be passed through.
  std::vector<std::uint8_t> Page(std::uint8_t region_operator, Jbig2PageOptions options = PageFor(11, 7)) {
    Stream s;
    s.Add(1, 48, PageInformationData(options));
    s.Add(2, 38, test::MmrGenericRegionData(11, 7, 0, 0, region_operator, mmr_));
    s.Add(3, 49, {});
    return s.bytes;
  }
  std::vector<std::uint8_t> mmr_;
};

TEST_F(Jbig2MmrPageTest, CoveringRegionPassesThroughAsTiff) {
  // The region covers the page, the page starts clear and the operator is OR, so composing would
  // change nothing and the coded data can be wrapped as it is.
  auto image = DecodeJbig2Image({}, Page(0), 11, 7, false, kLimit, true);
  ASSERT_TRUE(image) << image.message();
  EXPECT_EQ(image->extension, "tif");
  EXPECT_EQ(image->media_type, "image/tiff");
  // The coded data goes in unchanged after the 146-byte header.
  ASSERT_EQ(image->encoded_bytes.size(), 146 + mmr_.size());
  // The size check above has to come first: std::equal is not told where the second range ends and
  // would run past a shorter one.
  EXPECT_TRUE(std::equal(mmr_.begin(), mmr_.end(), image->encoded_bytes.begin() + 146));
  EXPECT_EQ(SampleRows(*image, 11), BitmapRows(kLetter));
}

TEST_F(Jbig2MmrPageTest, PagesPassThroughWouldChangeAreComposed) {
  // 0 XNOR p is the opposite of p, so a clear page with this operator shows the letter inverted.
  Jbig2PageOptions white_default_xnor = PageFor(11, 7);
  white_default_xnor.default_operator = kJbig2Xnor;
  // On a page that starts set, OR cannot clear a pixel, and the letter disappears in black.
  Jbig2PageOptions black_page = PageFor(11, 7);
  black_page.default_pixel = true;
  std::vector<std::string> inverted = BitmapRows(kLetter);
  for (auto& row : inverted) {
    for (char& c : row) c = c == '#' ? '.' : '#';
  }
  const std::vector<std::string> clear(7, "...........");
  const std::vector<std::string> black(7, "###########");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> page;
    std::vector<std::string> expected;
  } cases[] = {
      // Operator AND onto a clear page leaves it clear; XNOR inverts.
      {"region operator AND", Page(kJbig2And, [] { auto o = PageFor(11, 7); o.operator_overridden = true; return o; }()),
       clear},
      // The page's OR applies; composing gives the region, as passing through would.
      {"region operator AND, page default OR", Page(kJbig2And), BitmapRows(kLetter)},
      {"page default XNOR", Page(kJbig2Or, white_default_xnor), inverted},
      {"default pixel 1", Page(kJbig2Or, black_page), black},
  };
  for (const Case& c : cases) {
    auto image = DecodeJbig2Image({}, c.page, 11, 7, false, kLimit, true);
    ASSERT_TRUE(image) << c.name << ": " << image.message();
    // The composing path is required even where the picture equals the plain region. That page
    // differs from the one passed through only in the AND its region states.
    EXPECT_EQ(image->extension, "png") << c.name;
    EXPECT_EQ(SampleRows(*image, 11), c.expected) << c.name;
  }

  // A region one column narrower than the image is composed.
  Jbig2Bitmap narrow_letter;
  narrow_letter.width = 10;
  narrow_letter.height = 7;
  for (std::uint32_t y = 0; y < 7; ++y) {
    // Pixels are stored row by row without padding, so row y starts at y × 11; copying ten of the
    // eleven drops the last column.
    narrow_letter.pixels.insert(narrow_letter.pixels.end(), kLetter.pixels.begin() + y * 11,
                                kLetter.pixels.begin() + y * 11 + 10);
  }
  const auto narrow_mmr = test::EncodeMmrWithTiffLibrary(narrow_letter);
  Stream narrow_page;
  narrow_page.Add(1, 48, PageInformationData(PageFor(11, 7)));
  narrow_page.Add(2, 38, test::MmrGenericRegionData(10, 7, 0, 0, 0, narrow_mmr));
  auto narrow = DecodeJbig2Image({}, narrow_page.bytes, 11, 7, false, kLimit, true);
  ASSERT_TRUE(narrow) << narrow.message();
  EXPECT_EQ(narrow->extension, "png");
  std::vector<std::string> expected = BitmapRows(narrow_letter);
  // No region covers the eleventh column, which keeps the page's default pixel 0.
  for (auto& row : expected) row += '.';
  EXPECT_EQ(SampleRows(*narrow, 11), expected);
}

TEST_F(Jbig2MmrPageTest, SegmentsOutsideThePassThroughProfile) {
  // TableSegmentRefusals rejects these same bytes as oversubscribed. In the page the error names
  // the segment type instead, and in the globals the image still passes through, so the contents
  // are not judged on either path.
  std::vector<std::uint8_t> table = {0x00, 0, 0, 0, 0, 0, 0, 0, 4, 0xAA, 0xC0};
  Stream page;
  page.Add(1, 48, PageInformationData(PageFor(11, 7)));
  page.Add(2, 53, table);
  page.Add(3, 38, test::MmrGenericRegionData(11, 7, 0, 0, 0, mmr_));
  auto refused = DecodeJbig2Image({}, page.bytes, 11, 7, false, kLimit, false);
  EXPECT_EQ(refused.code(), core::Unsupported);
  EXPECT_EQ(refused.message(), "JBIG2 page uses a segment type that is not decoded yet");

  Stream globals;
  globals.Add(9, 53, table);
  auto harmless = DecodeJbig2Image(globals.bytes, Page(0), 11, 7, false, kLimit, false);
  ASSERT_TRUE(harmless) << harmless.message();
  EXPECT_EQ(harmless->extension, "tif");

  Stream external;
  external.Add(1, 48, PageInformationData(PageFor(11, 7)));
  // An ordinary covering region apart from its reference to segment 1, which a generic region may
  // not have.
  external.Add(2, 38, test::MmrGenericRegionData(11, 7, 0, 0, 0, mmr_), {1});
  EXPECT_EQ(DecodeJbig2Image({}, external.bytes, 11, 7, false, kLimit, false).message(),
            "JBIG2 generic region refers to external segments");

  Stream none;
  none.Add(1, 48, PageInformationData(PageFor(11, 7)));
  none.Add(2, 49, {});
  // A page without regions and nothing to compose: the pass-through refuses it.
  EXPECT_EQ(DecodeJbig2Image({}, none.bytes, 11, 7, false, kLimit, false).message(),
            "JBIG2 page has no immediate generic region");
}

// ------------------------------------------------------------ composition

std::vector<std::uint8_t> Generic(const Jbig2Bitmap& b, std::int32_t x, std::int32_t y, std::uint8_t op,
                                  std::uint8_t gb_template = 0, bool tpgdon = false) {
  // The empty third field codes with the adaptive pixels at their nominal positions;
  // UnknownLengthRegion uses the same options and writes those positions out by hand.
  return GenericRegionData(b, x, y, op, Jbig2GenericOptions{gb_template, tpgdon, {}, nullptr});
}

// Decodes with polarity false and true as the last argument, as the other calls do whose
// decoded_samples are read. The globals stay empty unless a test gives some.
core::Result<EncodedImage> Decode(const Stream& page, std::uint32_t w, std::uint32_t h, std::uint64_t limit = kLimit,
                                  const Stream& globals = Stream{}) {
  return DecodeJbig2Image(globals.bytes, page.bytes, w, h, false, limit, true);
}

TEST(Jbig2CompositionTest, ArithmeticRegionIsComposedIntoPng) {
  Stream s;
  s.Add(1, 48, PageInformationData(PageFor(11, 7)));
  // Covers the page with OR just as the MMR region that passes through does, but arithmetic data
  // has to be decoded, so the result is a PNG. Template 0 with typical prediction on.
  s.Add(2, 38, Generic(kLetter, 0, 0, 0, 0, true));
  s.Add(3, 49, {});
  auto image = Decode(s, 11, 7);
  ASSERT_TRUE(image) << image.message();
  EXPECT_EQ(image->extension, "png");
  EXPECT_EQ(image->media_type, "image/png");
  EXPECT_EQ(SampleRows(*image, 11), BitmapRows(kLetter));
  // An independent PNG reader sees black exactly on the set pixels.
  const auto png = test::ReadPngAsRgba(image->encoded_bytes);
  ASSERT_EQ(png.width, 11u);
  ASSERT_EQ(png.height, 7u);
  for (std::size_t i = 0; i < kLetter.pixels.size(); ++i) {
    // Four channel values per pixel make 4 * i the red one. A set JBIG2 pixel is black, which is
    // sample value 0 in the PNG, so the two run opposite.
    EXPECT_EQ(png.pixels[4 * i], kLetter.pixels[i] ? 0 : 255) << "pixel " << i;
  }

  // Polarity true inverts the PNG, not the decoded samples' meaning.
  auto inverted = DecodeJbig2Image({}, s.bytes, 11, 7, true, kLimit, false);
  ASSERT_TRUE(inverted);
  const auto inverted_png = test::ReadPngAsRgba(inverted->encoded_bytes);
  for (std::size_t i = 0; i < kLetter.pixels.size(); ++i) {
    EXPECT_EQ(inverted_png.pixels[4 * i], kLetter.pixels[i] ? 255 : 0) << "pixel " << i;
  }
}

TEST(Jbig2CompositionTest, DefaultPixelFillsThePage) {
  Jbig2PageOptions options = PageFor(3, 2);
  // This is what makes a page without regions decodable: with the default pixel clear, the same
  // two segments are refused for having no immediate generic region.
  options.default_pixel = true;
  Stream s;
  s.Add(1, 48, PageInformationData(options));
  s.Add(2, 49, {});
  auto image = Decode(s, 3, 2);
  ASSERT_TRUE(image) << image.message();
  EXPECT_EQ(SampleRows(*image, 3), (std::vector<std::string>{"###", "###"}));
  const auto png = test::ReadPngAsRgba(image->encoded_bytes);
  ASSERT_EQ(png.pixels.size(), 24u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(png.pixels[4 * i], 0);
}

TEST(Jbig2CompositionTest, CombinationOperators) {
  // The two rows put all four pixel pairs side by side: 1 with 0, 1 with 1, 0 with 0 and 0 with 1.
  // XNOR therefore gives 0, 1, 1, 0, or .##. in the table.
  const Jbig2Bitmap first = BitmapFromRows({"##.."});
  const Jbig2Bitmap second = BitmapFromRows({".#.#"});
  struct Case {
    const char* name;
    // When true, the operator stated by a region counts; when false, the page's operator is used
    // and the region's is ignored.
    bool overridden;
    std::uint8_t page_operator;
    std::uint8_t region_operator;
    bool default_pixel;
    std::string expected;
  } cases[] = {
      {"OR", true, 0, kJbig2Or, false, "##.#"},
      {"AND", true, 0, kJbig2And, false, ".#.."},
      {"XOR", true, 0, kJbig2Xor, false, "#..#"},
      {"XNOR", true, 0, kJbig2Xnor, false, ".##."},
      {"REPLACE", true, 0, kJbig2Replace, false, ".#.#"},
      {"page OR wins over region REPLACE", false, 0, kJbig2Replace, false, "##.#"},
      {"page XOR", false, kJbig2Xor, kJbig2Or, false, "#..#"},
      // Default pixel 1, XOR for both: the first region shows inverted.
      {"black page, XOR", false, kJbig2Xor, kJbig2Or, true, "..##"},
  };
  for (const Case& c : cases) {
    Jbig2PageOptions options = PageFor(4, 1);
    options.operator_overridden = c.overridden;
    options.default_operator = c.page_operator;
    options.default_pixel = c.default_pixel;
    Stream s;
    s.Add(1, 48, PageInformationData(options));
    // The first region has to arrive unchanged before the second is combined with it. On a clear
    // page OR, XOR and REPLACE all do that, so the start is ##.. whichever applies.
    s.Add(2, 38, Generic(first, 0, 0, c.overridden ? kJbig2Or : kJbig2Replace, 3));
    s.Add(3, 39, Generic(second, 0, 0, c.region_operator, 1));
    if (c.default_pixel) {
      // Only one region here, so the inversion is plain to see.
      s = Stream{};
      // On a set page 1 XOR 1 is 0 and 1 XOR 0 is 1, so ##.. comes out as ..##.
      s.Add(1, 48, PageInformationData(options));
      s.Add(2, 38, Generic(first, 0, 0, 0, 2));
    }
    auto image = Decode(s, 4, 1);
    ASSERT_TRUE(image) << c.name << ": " << image.message();
    EXPECT_EQ(SampleRows(*image, 4), std::vector<std::string>{c.expected}) << c.name;
  }
}

TEST(Jbig2CompositionTest, RegionsAreClippedToThePage) {
  const Jbig2Bitmap bar = BitmapFromRows({"#.#.#.#.", "########"});
  Stream s;
  s.Add(1, 48, PageInformationData(PageFor(6, 3)));
  // Starts five columns left of the page, so columns 5 to 7 of the bar remain: .#. in page row 1
  // and ### in row 2.
  s.Add(2, 38, Generic(bar, -5, 1, 0));
  // Starts one row above the page and runs past its right edge. The bar's second row, cut to two
  // columns, lands in page row 0, so clipping has to move the starting point in the source as well
  // as shorten the copy.
  s.Add(3, 38, Generic(bar, 4, -1, 0));
  auto image = Decode(s, 6, 3);
  ASSERT_TRUE(image) << image.message();
  EXPECT_EQ(SampleRows(*image, 6), (std::vector<std::string>{"....##", ".#....", "###..."}));
}

TEST(Jbig2CompositionTest, StripedPages) {
  const Jbig2Bitmap top = BitmapFromRows({"#..#", ".##."});
  const Jbig2Bitmap bottom = BitmapFromRows({"####"});
  // Two regions, one per stripe, with the end-of-stripe rows chosen by the caller. number runs on
  // through the ends, so segment numbers stay unique and rising whatever the length of the list.
  auto striped_page = [&](std::uint32_t stated_height, std::vector<std::uint32_t> ends) {
    Jbig2PageOptions options = PageFor(4, stated_height);
    options.striped = true;
    options.max_stripe = 2;
    Stream s;
    s.Add(1, 48, PageInformationData(options));
    s.Add(2, 38, Generic(top, 0, 0, 0));
    std::uint32_t number = 3;
    for (std::uint32_t end : ends) s.Add(number++, 50, EndRow(end));
    s.Add(number++, 38, Generic(bottom, 0, 2, 0));
    s.Add(number, 49, {});
    return s;
  };
  const std::vector<std::string> expected = {"#..#", ".##.", "####"};
  // 0xFFFFFFFF leaves the height open, and the image's 3 rows are used; stating 3 outright must
  // give the same picture.
  for (std::uint32_t stated : {0xFFFFFFFFu, 3u}) {
    auto image = Decode(striped_page(stated, {1, 2}), 4, 3);
    ASSERT_TRUE(image) << stated << ": " << image.message();
    EXPECT_EQ(SampleRows(*image, 4), expected);
  }
  struct Case {
    const char* name;
    // Stripe ends must rise and stay below the height. With rows 0 to 2 an end of 3 is out of
    // bounds, and 1 after 2 is out of order.
    Stream stream;
    const char* message;
  } cases[] = {
      {"stated height differs", striped_page(4, {1}), "JBIG2 page dimensions disagree with the PDF image"},
      {"ends out of order", striped_page(0xFFFFFFFF, {2, 1}),
       "JBIG2 stripe endpoints are out of order or out of bounds"},
      {"end at the height", striped_page(0xFFFFFFFF, {3}), "JBIG2 stripe endpoints are out of order or out of bounds"},
  };
  for (const Case& c : cases) {
    auto result = Decode(c.stream, 4, 3);
    EXPECT_EQ(result.code(), core::MalformedPdf) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
  }
  // Row 1 would be a possible end, but without the striped flag the page may not have an
  // end-of-stripe segment at all.
  Stream unstriped;
  unstriped.Add(1, 48, PageInformationData(PageFor(4, 3)));
  unstriped.Add(2, 38, Generic(top, 1, 0, 0));
  unstriped.Add(3, 50, EndRow(1));
  EXPECT_EQ(Decode(unstriped, 4, 3).message(), "JBIG2 end-of-stripe segment is invalid for this page");
  // Leaving the height open is for striped pages; here 0xFFFFFFFF counts as a height that
  // disagrees with 3.
  Stream unknown_unstriped;
  unknown_unstriped.Add(1, 48, PageInformationData(PageFor(4, 0xFFFFFFFF)));
  unknown_unstriped.Add(2, 38, Generic(top, 1, 0, 0));
  EXPECT_EQ(Decode(unknown_unstriped, 4, 3).message(), "JBIG2 page dimensions disagree with the PDF image");
}

TEST(Jbig2CompositionTest, UnknownLengthRegion) {
  // The region's rows come from the count after its end sequence.
  std::vector<std::uint8_t> region;
  // The height is left open as well, so it has to come from the row count.
  AppendRegionInfo(region, kLetter.width, 0xFFFFFFFF, 0, 0, 0);
  region.push_back(0x08);  // template 0, typical prediction
  // The nominal adaptive pixels of template 0 as x, y pairs: (3, -1), (-3, -1), (2, -2) and (-2,
  // -2). They must match what the encoder below works with, or decoder and encoder would form
  // different contexts and the picture would be garbled.
  for (int v : {3, -1, -3, -1, 2, -2, -2, -2}) region.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v)));
  const auto coded = test::EncodeGenericBitmap(kLetter, Jbig2GenericOptions{0, true, {}, nullptr});
  region.insert(region.end(), coded.begin(), coded.end());
  // The coded data brings its own FF AC end sequence. The count has to follow it directly, because
  // the parser reads the two together.
  AppendBigEndian32(region, kLetter.height);
  Stream s;
  s.Add(1, 48, PageInformationData(PageFor(11, 7)));
  // Add would state the real length, so the header is written here with 0xFFFFFFFF.
  AppendSegment(s.bytes, {2, 38, {}, 1, 0xFFFFFFFFu}, region);
  s.Add(3, 49, {});
  auto image = Decode(s, 11, 7);
  ASSERT_TRUE(image) << image.message();
  EXPECT_EQ(SampleRows(*image, 11), BitmapRows(kLetter));
}

TEST(Jbig2CompositionTest, RefinementRegions) {
  const Jbig2Bitmap rough = BitmapFromRows({"....", ".##.", ".##.", "...."});
  // Adds a pixel at the right of row 1 and drops one from row 2, so a decoder that merely copied
  // the reference would be noticed.
  const Jbig2Bitmap fine = BitmapFromRows({"....", ".###", ".#..", "...."});
  Jbig2RefinementOptions options;
  Jbig2PageOptions page = PageFor(6, 5);
  // Lets the operator of each region count. The page's default is OR, and the refinement of the
  // page needs its REPLACE to be honoured.
  page.operator_overridden = true;

  // An intermediate region refined and placed at (2, 1).
  Stream stored;
  stored.Add(1, 48, PageInformationData(page));
  // Type 36 is an intermediate region: its bitmap is stored under number 2 and not drawn, so the
  // picture holds only the refinement that refers to it.
  stored.Add(2, 36, Generic(rough, 0, 0, 0));
  stored.Add(3, 42, test::RefinementRegionData(fine, rough, 2, 1, kJbig2Or, options), {2});
  auto placed = Decode(stored, 6, 5);
  ASSERT_TRUE(placed) << placed.message();
  EXPECT_EQ(SampleRows(*placed, 6), (std::vector<std::string>{"......", "......", "...###", "...#..", "......"}));

  // Refining the page itself replaces the area (template 1, typical
  // prediction on).
  Jbig2RefinementOptions page_options;
  page_options.gr_template = 1;
  page_options.tpgron = true;
  Stream on_page;
  on_page.Add(1, 48, PageInformationData(page));
  on_page.Add(2, 38, Generic(rough, 1, 0, 0));
  // With no segment referred to, the page area under the region is the reference. The writer codes
  // against rough, so rough must already lie at exactly (1, 0). Its pixel at (3, 2) is gone from
  // the result, where OR would have kept it.
  on_page.Add(3, 43, test::RefinementRegionData(fine, rough, 1, 0, kJbig2Replace, page_options));
  auto refined = Decode(on_page, 6, 5);
  ASSERT_TRUE(refined) << refined.message();
  EXPECT_EQ(SampleRows(*refined, 6), (std::vector<std::string>{"......", "..###.", "..#...", "......", "......"}));

  struct Case {
    const char* name;
    std::uint8_t type;
    std::uint8_t op;
    // Segment 1 is the page information and has no bitmap to refine. An empty list means refining
    // the page itself, which brings the rule of immediate type and REPLACE into play.
    std::vector<std::uint32_t> referred;
    const char* message;
  } cases[] = {
      {"page refinement by XOR", 42, kJbig2Xor, {}, "JBIG2 page-buffer refinement must be immediate and use REPLACE"},
      {"intermediate page refinement", 40, kJbig2Replace, {},
       "JBIG2 page-buffer refinement must be immediate and use REPLACE"},
      {"reference not stored", 42, kJbig2Or, {1}, "JBIG2 refinement reference bitmap is unavailable"},
      {"two references", 42, kJbig2Or, {1, 2}, "JBIG2 refinement region must refer to one bitmap"},
  };
  for (const Case& c : cases) {
    Stream s;
    s.Add(1, 48, PageInformationData(page));
    s.Add(2, 38, Generic(rough, 0, 0, 0));
    s.Add(3, c.type, test::RefinementRegionData(fine, rough, 0, 0, c.op, options), c.referred);
    auto result = Decode(s, 6, 5);
    EXPECT_EQ(result.code(), core::MalformedPdf) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
  }
}

TEST(Jbig2CompositionTest, HalftoneThroughPatternDictionary) {
  const std::vector<Jbig2Bitmap> patterns = {BitmapFromRows({"..", ".."}), BitmapFromRows({"#.", ".#"}),
                                             BitmapFromRows({"##", "##"})};
  test::Jbig2HalftoneOptions options{.region_width = 6, .region_height = 2, .x = 1, .y = 1, .h_template = 1,
                                     .grid_width = 3, .grid_height = 1, .vector_x = 512};
  Stream globals;
  // The dictionary sits in the globals and the region in the page, so the reference to 1 crosses
  // streams. Segment numbers may not repeat between the two, hence the page starts at 2.
  globals.Add(1, 16, test::PatternDictionaryData(patterns, 2));
  Stream page;
  page.Add(2, 48, PageInformationData(PageFor(7, 3)));
  // Greys 2, 0, 1 give ##..#. over ##...#, which the region information places at (1, 1).
  page.Add(3, 22, test::HalftoneRegionData(options, {2, 0, 1}, 3, 2, 2), {1});
  auto image = Decode(page, 7, 3, kLimit, globals);
  ASSERT_TRUE(image) << image.message();
  EXPECT_EQ(SampleRows(*image, 7), (std::vector<std::string>{".......", ".##..#.", ".##...#"}));

  Stream two;
  two.Add(2, 48, PageInformationData(PageFor(7, 3)));
  two.Add(3, 22, test::HalftoneRegionData(options, {2, 0, 1}, 3, 2, 2), {});
  // A dictionary in the globals is not enough: the region has to name it.
  EXPECT_EQ(Decode(two, 7, 3, kLimit, globals).message(), "JBIG2 halftone region must refer to one pattern dictionary");
}

TEST(Jbig2CompositionTest, ResultsLiveUntilTheirLastReferrer) {
  // Decoding a pattern dictionary of two 2 × 2 patterns with template 3
  // needs twice its 8 pixels, 64 bytes of pattern overhead and 2048 bytes
  // of contexts; keeping it costs 72. The budget holds one kept dictionary
  // and one being decoded only if the first has been dropped.
  const std::vector<Jbig2Bitmap> patterns = {BitmapFromRows({"#.", ".."}), BitmapFromRows({"##", "##"})};
  const auto dictionary = test::PatternDictionaryData(patterns, 3);
  // This comes to 2203. Decoding one dictionary takes 4 + 16 + 64 + 2048 = 2132 with the page,
  // which fits; with another one kept it takes 2204, one too many.
  const std::uint64_t limit = 4 + 2 * 8 + 64 + 2048 + 72 - 1;  // page of 2 × 2 pixels
  Stream unreferenced;
  unreferenced.Add(1, 48, PageInformationData(PageFor(2, 2)));
  unreferenced.Add(2, 16, dictionary);
  unreferenced.Add(3, 16, dictionary);
  unreferenced.Add(4, 16, dictionary);
  // Three dictionaries in a row fit because a result that no later segment refers to is dropped
  // before the next is decoded.
  EXPECT_TRUE(Decode(unreferenced, 2, 2, limit)) << Decode(unreferenced, 2, 2, limit).message();

  // With a later referrer the first stays stored, and the second no longer fits.
  Stream kept = unreferenced;
  kept.bytes.clear();
  kept.Add(1, 48, PageInformationData(PageFor(2, 2)));
  kept.Add(2, 16, dictionary);
  kept.Add(3, 16, dictionary);
  // The reference to segment 2 keeps the first dictionary stored while segment 3 is decoded. The
  // refusal comes there, before this region is reached.
  kept.Add(4, 23, test::HalftoneRegionData({.region_width = 2, .region_height = 2, .h_template = 3,
                                            .grid_width = 1, .grid_height = 1},
                                           {1}, 2, 2, 2),
           {2});
  auto refused = Decode(kept, 2, 2, limit);
  EXPECT_EQ(refused.code(), core::LimitExceeded);
  // The third needs its collective bitmap (8) on top of the contexts; one byte is missing.
  EXPECT_EQ(refused.message(), "JBIG2 bitmap exceeds the configured allocation limit");
}

TEST(Jbig2CompositionTest, DamagedStreamsFailCleanly) {
  // Every byte of a page using most segment kinds, flipped in turn: each
  // damaged stream either decodes to a whole picture or fails, and never
  // reads or writes outside what it owns (the sanitizers watch).
  const std::vector<Jbig2Bitmap> patterns = {BitmapFromRows({"..", ".."}), BitmapFromRows({"#.", ".#"}),
                                             BitmapFromRows({"##", "##"})};
  Jbig2PageOptions options = PageFor(11, 7);
  options.operator_overridden = true;
  options.striped = true;
  options.max_stripe = 4;
  Stream s;
  s.Add(1, 48, PageInformationData(options));
  s.Add(2, 16, test::PatternDictionaryData(patterns, 1));
  s.Add(3, 22, test::HalftoneRegionData({.region_width = 6, .region_height = 2, .x = 5, .y = 5, .h_template = 2,
                                         .enable_skip = true, .grid_width = 3, .grid_height = 1, .vector_x = 512},
                                        {2, 0, 1}, 3, 2, 2),
        {2});
  // Stored for the refinement in segment 6, so damage to either number or reference also exercises
  // the lookup of stored bitmaps.
  s.Add(4, 36, Generic(kLetter, 0, 0, 0, 1, true));
  s.Add(5, 50, EndRow(3));
  s.Add(6, 42, test::RefinementRegionData(kLetter, kLetter, 0, 0, kJbig2Xor, Jbig2RefinementOptions{}), {4});
  s.Add(7, 49, {});
  // The undamaged stream has to decode, or the loop could pass with every stream failing at the
  // same early check.
  ASSERT_TRUE(Decode(s, 11, 7)) << Decode(s, 11, 7).message();
  for (std::size_t i = 0; i < s.bytes.size(); ++i) {
    Stream damaged = s;
    // Flips all eight bits of one byte, which changes flags, sizes, references and coded data as i
    // moves through the stream.
    damaged.bytes[i] ^= 0xFF;
    // A smaller limit than above keeps damaged sizes from claiming much memory in a loop that
    // decodes once per byte. 65536 is also less than the 131072 bytes of contexts that template 0
    // needs.
    auto result = Decode(damaged, 11, 7, 1 << 16);
    if (result) {
      // 11 × 7 = 77 samples. The size comes from the caller, so a success must deliver exactly
      // that many whatever the damaged stream states.
      EXPECT_EQ(result->decoded_samples.size(), 77u) << "byte " << i;
    } else {
      EXPECT_FALSE(result.message().empty()) << "byte " << i;
      // With start position 0, rfind can match at the very beginning only, so this is a test for
      // the prefix.
      EXPECT_EQ(result.message().rfind("JBIG2 ", 0), 0u) << "byte " << i << ": " << result.message();
    }
  }
}

TEST(Jbig2CompositionTest, PageLevelRefusals) {
  const Jbig2Bitmap dot = BitmapFromRows({"#"});
  auto info = PageInformationData(PageFor(2, 2));
  auto reserved_info = info;
  // Page information takes nineteen bytes: width, height and two resolutions of four each, the
  // flags at 16 and two for striping. 0x80 is the reserved top bit of the flags, and the case cut
  // at 18 is one byte short.
  reserved_info[16] |= 0x80;
  struct Case {
    const char* name;
    Stream globals;
    // Many of these pages carry an intermediate region, which takes them to composition instead of
    // the TIFF pass-through. Type 1 is therefore refused in the wording for a composed page,
    // unlike the table segment in the MMR tests.
    Stream page;
    core::ErrorCode code;
    // Several segments pair a single data byte with a reference. The message expected is about the
    // reference, so references are checked before the data is parsed.
    const char* message;
  } cases[] = {
      {"no page information", {}, Stream{}.Add(1, 38, Generic(dot, 0, 0, 0)).Add(2, 38, Generic(dot, 1, 1, 0)),
       core::MalformedPdf, "JBIG2 composed page has no page-information segment"},
      {"two page informations", {}, Stream{}.Add(1, 48, info).Add(2, 48, info).Add(3, 36, Generic(dot, 0, 0, 0)),
       core::MalformedPdf, "JBIG2 page has multiple page-information segments"},
      {"short page information", {},
       Stream{}.Add(1, 48, std::vector<std::uint8_t>(info.begin(), info.begin() + 18)).Add(2, 36, Generic(dot, 0, 0, 0)),
       core::MalformedPdf, "JBIG2 page-information segment is truncated"},
      {"reserved page flag", {}, Stream{}.Add(1, 48, reserved_info).Add(2, 36, Generic(dot, 0, 0, 0)),
       core::MalformedPdf, "JBIG2 page information has a non-zero reserved flag"},
      {"wrong width", {}, Stream{}.Add(1, 48, PageInformationData(PageFor(3, 2))).Add(2, 36, Generic(dot, 0, 0, 0)),
       core::MalformedPdf, "JBIG2 page dimensions disagree with the PDF image"},
      {"number 7 twice", Stream{}.Add(7, 53, {0x00, 0, 0, 0, 0, 0, 0, 0, 4, 0xAA, 0x80}),
       Stream{}.Add(1, 48, info).Add(7, 36, Generic(dot, 0, 0, 0)), core::MalformedPdf,
       "JBIG2 streams contain duplicate segment numbers"},
      {"type 1", {}, Stream{}.Add(1, 48, info).Add(2, 36, Generic(dot, 0, 0, 0)).Add(3, 1, {}), core::Unsupported,
       "JBIG2 composed page uses a segment type that is not decoded yet"},
      {"generic region refers", {}, Stream{}.Add(1, 48, info).Add(2, 36, Generic(dot, 0, 0, 0), {1}),
       core::Unsupported, "JBIG2 generic region refers to external segments"},
      {"generic region operator 5", {}, Stream{}.Add(1, 48, info).Add(2, 36, Generic(dot, 0, 0, 5)),
       core::MalformedPdf, "JBIG2 generic region has invalid segment flags"},
      {"table refers", {}, Stream{}.Add(1, 48, info).Add(2, 36, Generic(dot, 0, 0, 0)).Add(3, 53, {0}, {1}),
       core::MalformedPdf, "JBIG2 Huffman table segment refers to other segments"},
      {"pattern dictionary refers", {}, Stream{}.Add(1, 48, info).Add(2, 16, {0}, {1}), core::MalformedPdf,
       "JBIG2 pattern dictionary refers to other segments"},
      {"halftone without dictionary", {}, Stream{}.Add(1, 48, info).Add(2, 22, {0}, {1}), core::MalformedPdf,
       "JBIG2 halftone pattern dictionary is unavailable"},
      {"text region without dictionary", {}, Stream{}.Add(1, 48, info).Add(2, 6, {0}, {1}), core::MalformedPdf,
       "JBIG2 text region refers to an unavailable segment"},
      {"symbol dictionary without input", {}, Stream{}.Add(1, 48, info).Add(2, 0, {0}, {1}).Add(3, 6, {0}, {2}),
       core::MalformedPdf,
       "JBIG2 symbol dictionary refers to an unavailable segment"},
  };
  for (const Case& c : cases) {
    auto result = Decode(c.page, 2, 2, kLimit, c.globals);
    EXPECT_EQ(result.code(), c.code) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
  }
}

TEST(Jbig2CompositionTest, Budgets) {
  const Jbig2Bitmap square = BitmapFromRows({"##", "##"});
  // Page 4 pixels; an intermediate 2 × 2 generic region with template 3
  // needs 4 pixels and 2048 bytes of contexts while decoding, then 4 kept.
  Stream s;
  s.Add(1, 48, PageInformationData(PageFor(2, 2)));
  s.Add(2, 36, Generic(square, 0, 0, 0, 3));
  s.Add(3, 42, test::RefinementRegionData(square, square, 0, 0, 0, Jbig2RefinementOptions{.gr_template = 1}), {2});
  // Refinement: 1024 contexts × 2 plus its 4 pixels, with the stored 4.
  const std::uint64_t enough = 4 + 4 + 2048 + 4;
  EXPECT_TRUE(Decode(s, 2, 2, enough)) << Decode(s, 2, 2, enough).message();
  // 2059 still lets the generic region through and leaves the refinement one byte short.
  auto short_refinement = Decode(s, 2, 2, 4 + 4 + 2048 + 3);
  EXPECT_EQ(short_refinement.message(), "JBIG2 refinement working set exceeds the allocation limit");
  // 2055 is one short for the generic region, which is decoded first, so its message appears and
  // not that of the refinement.
  auto short_generic = Decode(s, 2, 2, 4 + 4 + 2047);
  EXPECT_EQ(short_generic.message(), "JBIG2 arithmetic generic region exceeds the configured limit");

  // A refinement larger than what is left fails before its reference is
  // looked for.
  Stream wide;
  wide.Add(1, 48, PageInformationData(PageFor(2, 2)));
  const Jbig2Bitmap large = BitmapFromRows(std::vector<std::string>(40, std::string(40, '#')));
  wide.Add(2, 42, test::RefinementRegionData(large, square, 0, 0, kJbig2Replace,
                                             Jbig2RefinementOptions{.gr_template = 1}));
  // The region has 40 × 40 = 1600 pixels; after 4 for the page, 1599 are left.
  auto wide_result = Decode(wide, 2, 2, 4 + 1599);
  EXPECT_EQ(wide_result.code(), core::LimitExceeded);
  EXPECT_EQ(wide_result.message(), "JBIG2 refinement region exceeds the allocation limit");

  // Called directly, composition checks the page against its limit itself.
  Stream info;
  info.Add(1, 48, PageInformationData(PageFor(2, 2)));
  auto segments = ParseJbig2Segments(info.bytes, kLimit, "JBIG2 page stream");
  ASSERT_TRUE(segments);
  // DecodeJbig2Image would have refused the size earlier; here 2 × 2 = 4 pixels meet a limit of 3
  // with no check before. The two empty arguments stand for the bytes and the segments of the
  // globals.
  auto composed = ComposeJbig2Page({}, info.bytes, {}, *segments, 2, 2, false, 3, false);
  EXPECT_EQ(composed.code(), core::LimitExceeded);
  EXPECT_EQ(composed.message(), "JBIG2 page bitmap exceeds the configured limit");
}

}  // namespace
}  // namespace nxpdf::pdf
