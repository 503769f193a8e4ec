// Reading BI ... ID <data> EI out of content bytes: where the data ends, and
// where the content stream resumes. Every case checks both the data and
// the lexer's position, since a wrong end shows in one or the other.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/interpreter/inline_image.h"
#include "support/pdf_objects.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Read {
  core::Result<InlineImage> image;
  std::string rest;  // the content after the lexer's position
};

// `content` is what follows the BI operator.
Read ReadFrom(const std::string& content, std::uint64_t limit = 1 << 20,
              const std::map<std::string, Object>* spaces = nullptr, const ColorComponentCounter& count = {}) {
  const Bytes storage = ToBytes(content);
  PdfLexer lexer = CreatePdfLexer(storage);
  auto image = ReadInlineImage(lexer, storage, limit, spaces, count);
  return {std::move(image), content.substr(lexer.position)};
}

Bytes Deflate(const std::string& text) {
  uLongf size = compressBound(text.size());
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
  out.resize(size);
  return out;
}

// Codes of the given widths packed most significant bit first, the way an
// LZW encoder writes them; the last byte is padded with zeros.
Bytes PackCodes(const std::vector<std::pair<unsigned, unsigned>>& codes) {
  Bytes out;
  unsigned used = 0;
  for (const auto& [code, width] : codes) {
    for (unsigned k = width; k-- > 0;) {
      if (used % 8 == 0) out.push_back(0);
      out.back() |= static_cast<std::uint8_t>(((code >> k) & 1u) << (7 - used % 8));
      ++used;
    }
  }
  return out;
}

// One JBIG2 segment header with a one-byte page association and no
// referred-to segments, then its data.
std::string Jbig2Segment(std::uint32_t number, std::uint8_t type, const std::string& data) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(number >> shift));
  out.push_back(static_cast<char>(type));
  out.push_back('\0');  // no referred-to segments
  out.push_back('\1');  // page 1
  const std::uint32_t length = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(length >> shift));
  return out + data;
}

struct EndCase {
  std::string name;
  std::string content;
  std::string data;
  std::string rest;
};

void ExpectEnds(const std::vector<EndCase>& cases, const std::map<std::string, Object>* spaces = nullptr) {
  for (const EndCase& c : cases) {
    Read r = ReadFrom(c.content, 1 << 20, spaces);
    ASSERT_TRUE(r.image) << c.name << ": " << r.image.message();
    EXPECT_EQ(ToText(r.image.value().data), c.data) << c.name;
    EXPECT_EQ(r.rest, c.rest) << c.name;
  }
}

TEST(InlineImageReaderTest, DictionaryKeepsEntriesAsWritten) {
  Read r = ReadFrom("/W 2 /H 1 /BPC 8 /CS /G /F /AHx /W 3 ID 616263>\nEI Q");
  ASSERT_TRUE(r.image) << r.image.message();
  const PdfDictionary& d = r.image.value().dictionary;
  EXPECT_EQ(d.size(), 5u);
  EXPECT_EQ(AsPdfInteger(FindPdfDictionaryValue(d, "W")), 3);  // a repeated key replaces
  EXPECT_EQ(*AsPdfName(FindPdfDictionaryValue(d, "CS")), "G");
  EXPECT_EQ(FindPdfDictionaryValue(d, "Width"), nullptr);
  EXPECT_EQ(ToText(r.image.value().data), "616263>");
  EXPECT_EQ(r.rest, " Q");
}

TEST(InlineImageReaderTest, EntryLimitCountsKeysBeforeTheirValues) {
  std::string keys;
  for (int i = 0; i < 64; ++i) keys += "/K" + std::to_string(i) + " 1 ";
  Read ok = ReadFrom(keys + "ID x EI");
  ASSERT_TRUE(ok.image) << ok.image.message();
  EXPECT_EQ(ok.image.value().dictionary.size(), 64u);
  for (const std::string extra : {"/K64 1 ", "/K0 2 "}) {
    Read r = ReadFrom(keys + extra + "ID x EI");
    ASSERT_FALSE(r.image) << extra;
    EXPECT_EQ(r.image.code(), core::LimitExceeded);
    EXPECT_EQ(r.image.message(), "Inline image dictionary exceeds the entry limit");
  }
}

TEST(InlineImageReaderTest, MalformedHeadersFail) {
  struct Case {
    std::string content;
    std::string message;
  } cases[] = {
      {"/W 1 /H 1", "Inline image dictionary ended before ID"},
      {"/W 1 2 ID x EI", "Inline image dictionary key is not a name"},
      {"/W 1 (s) ID x EI", "Inline image dictionary key is not a name"},
      {"/W 1 EI", "Inline image dictionary key is not a name"},
      {"/W 1 ID", "Inline image ID operator is not followed by whitespace"},
      {"/W 1 ID/x EI", "Inline image ID operator is not followed by whitespace"},
      {"/W 1 ID abc", "Inline image data ended before EI"},
      {"/W 1 ID abcEI", "Inline image data ended before EI"},
      {"/W (unterminated ID x EI", "Unterminated literal PDF string"},
  };
  for (const Case& c : cases) {
    Read r = ReadFrom(c.content);
    ASSERT_FALSE(r.image) << c.content;
    EXPECT_EQ(r.image.code(), core::MalformedPdf) << c.content;
    EXPECT_EQ(r.image.message(), c.message) << c.content;
  }
}

// Without a computable length or a usable filter, the first EI that stands
// alone ends the data, and white space before it is not data.
TEST(InlineImageReaderTest, SearchForEiEndsAtFirstStandAloneKeyword) {
  ExpectEnds({
      {"trailing white space", "ID ab \nEI Q", "ab", " Q"},
      {"only white space", "ID  \n EI", "", ""},
      {"EI at the start", "ID EI Q", "", " Q"},
      {"EI then a letter", "ID a EIb c EI/Q", "a EIb c", "/Q"},
      {"EI then a digit", "ID a EI1 EI[", "a EI1", "["},
      {"EI then a slash", "ID a EI/x EI", "a", "/x EI"},
      {"EI then a bracket", "ID a EI[", "a", "["},
      {"EI after a letter", "ID aEI EI", "aEI", ""},
      {"CR LF after ID", "ID\r\nab EI", "ab", ""},
      {"LF CR after ID", "ID\n\rab EI", "\rab", ""},
      {"CR alone after ID", "ID\rab EI", "ab", ""},
  });
}

// An unfiltered image's length comes from its dictionary and holds only
// when EI follows it; the search would stop at the EI inside the data.
TEST(InlineImageReaderTest, ComputedLengthWinsWhenEiFollows) {
  ExpectEnds({
      {"abbreviated", "/W 4 /H 1 /BPC 8 /CS /G ID a EI EI Q", "a EI", " Q"},
      {"full keys, comment before EI",
       "/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray ID a EI\n%c\nEI Q", "a EI", " Q"},
      {"two rows", "/W 2 /H 2 /BPC 8 /CS /G ID a EI EI", "a EI", ""},
      {"rows round up to bytes", "/W 1 /H 2 /BPC 4 /CS /RGB ID a EI EI", "a EI", ""},
      {"mask takes one bit", "/W 8 /H 4 /IM true ID a EI EI", "a EI", ""},
      {"indexed array", "/W 4 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] ID a EI EI", "a EI", ""},
      {"extra byte not white space", "/W 4 /H 1 /BPC 8 /CS /G ID a EIx EI Q", "a EIx", " Q"},
      {"extra byte white space", "/W 4 /H 1 /BPC 8 /CS /G ID a EI\nEI Q", "a EI", " Q"},
      {"Width before W", "/W 0 /Width 4 /H 1 /BPC 8 /CS /G ID a EI EI", "a EI", ""},
      {"length past the content", "/W 4 /H 1 /BPC 8 /CS /Lab ID a EI EI", "a", " EI"},
      {"unknown space", "/W 4 /H 1 /BPC 8 /IM false /CS /Unknown ID a EI EI", "a", " EI"},
      {"filter value unusable", "/W 2 /H 1 /BPC 8 /CS /G /F 5 ID a EI EI Q", "a", " EI Q"},
  });
}

TEST(InlineImageReaderTest, ComponentsComeFromResourcesOrTheCounter) {
  const std::map<std::string, Object> spaces = {{"Rgb", test::ParsePdfObject("/DeviceRGB")},
                                                {"Dn", test::ParsePdfObject("[/DeviceN [/A /B] /DeviceRGB 5]")}};
  ExpectEnds({{"resource RGB", "/W 2 /H 1 /BPC 8 /CS /Rgb ID a EI b EI Q", "a EI b", " Q"},
              {"resource DeviceN", "/W 2 /H 1 /BPC 8 /CS /Dn ID a EI EI Q", "a EI", " Q"}},
             &spaces);

  // The counter is asked about the value as written; a known family wins.
  std::string asked;
  ColorComponentCounter count = [&asked](const Object& space) -> std::optional<std::uint64_t> {
    asked = *AsPdfName(&space);
    return 4;
  };
  Read counted = ReadFrom("/W 1 /H 1 /BPC 8 /CS /Rgb ID a EI EI Q", 1 << 20, nullptr, count);
  ASSERT_TRUE(counted.image);
  EXPECT_EQ(asked, "Rgb");
  EXPECT_EQ(ToText(counted.image.value().data), "a EI");
  Read known = ReadFrom("/W 1 /H 1 /BPC 8 /CS /G ID a EI EI Q", 1 << 20, nullptr, count);
  ASSERT_TRUE(known.image);
  EXPECT_EQ(ToText(known.image.value().data), "a");
  EXPECT_EQ(known.rest, " EI Q");
}

// Each first filter's own end marker ends the data when EI follows it; the
// EI inside each data would stop the search too early.
TEST(InlineImageReaderTest, FirstFilterMarksTheEnd) {
  const std::string flate = ToText(Deflate("payload with EI inside and more"));
  ExpectEnds({
      {"hex", "/F /AHx ID 61 EI 62> EI Q", "61 EI 62>", " Q"},
      {"hex first in an array", "/F [/AHx /Fl] ID 61 EI 62>\nEI Q", "61 EI 62>", " Q"},
      {"ascii85", "/F /A85 ID ab EI ~> EI Q", "ab EI ~>", " Q"},
      {"ascii85 needs ~>", "/F /A85 ID ab EI ~ EI Q", "ab", " ~ EI Q"},
      {"run length", std::string("/F /RL ID \x04") + "a EI \x80 EI Q", std::string("\x04") + "a EI \x80", " Q"},
      {"run length without 128", std::string("/F /RL ID \x02") + "abc EI Q", std::string("\x02") + "abc", " Q"},
      {"dct", "/F /DCT ID \xFF\xD8 EI \xFF\xD9 EI Q", "\xFF\xD8 EI \xFF\xD9", " Q"},
      {"marker not followed by EI", "/F /AHx ID 61> x EI Q", "61> x", " Q"},
      {"flate then a comment", "/F /Fl ID " + flate + "%note\nEI Q", flate, " Q"},
      {"flate, full name", "/Filter /FlateDecode ID " + flate + " EI Q", flate, " Q"},
  });
}

TEST(InlineImageReaderTest, LzwScanFollowsEarlyChange) {
  // Clear, 'A', end of data: 27 bits in 4 bytes 80 10 60 20 (worked by
  // hand); the last byte is a space that the EI search would drop.
  const Bytes lzw = PackCodes({{256, 9}, {65, 9}, {257, 9}});
  ASSERT_EQ(lzw, (Bytes{0x80, 0x10, 0x60, 0x20}));
  struct Case {
    std::string dictionary;
    std::size_t length;
  } cases[] = {
      {"/F /LZW", 4},
      {"/F /LZW /DP << /EarlyChange 0 >>", 4},
      {"/F [/LZW /AHx] /DP [<< /EarlyChange 1 >>]", 4},
      {"/F /LZW /DP << /EarlyChange 2 >>", 3},
      {"/F [/LZW] /DP << /EarlyChange 2 >>", 4},  // a filter array takes only an array of parameters
      {"/F [/LZW] /DP [<< /EarlyChange 2 >>]", 3},
  };
  for (const Case& c : cases) {
    Read r = ReadFrom(c.dictionary + " ID " + ToText(lzw) + "EI Q");
    ASSERT_TRUE(r.image) << c.dictionary << ": " << r.image.message();
    EXPECT_EQ(r.image.value().data, Bytes(lzw.begin(), lzw.begin() + static_cast<long>(c.length))) << c.dictionary;
    EXPECT_EQ(r.rest, " Q") << c.dictionary;
  }
}

TEST(InlineImageReaderTest, LzwScanWidensCodesAndRejectsUnknownCodes) {
  // Codes 258..510 each repeat the newest entry; entry 511 is made by code
  // 510, after which (early change 1) codes are 10 bits wide. 255 codes of
  // 9 bits and one of 10 are 2305 bits: the end is byte 289.
  std::vector<std::pair<unsigned, unsigned>> codes = {{256, 9}, {65, 9}};
  for (unsigned code = 258; code <= 510; ++code) codes.emplace_back(code, 9);
  codes.emplace_back(257, 10);
  Bytes data = PackCodes(codes);
  ASSERT_EQ(data.size(), 289u);
  data.push_back('x');
  EXPECT_EQ(FindLzwDataEnd(data, 0, 1), 289u);
  // With early change 0 the codes widen one entry later, so the end of data
  // code is not read where the encoder put it.
  EXPECT_NE(FindLzwDataEnd(data, 0, 0), std::optional<std::size_t>(289));

  const Bytes above = PackCodes({{256, 9}, {65, 9}, {300, 9}, {257, 9}});
  EXPECT_EQ(FindLzwDataEnd(above, 0, 1), std::nullopt);
  const Bytes first_new = PackCodes({{256, 9}, {258, 9}, {257, 9}});
  EXPECT_EQ(FindLzwDataEnd(first_new, 0, 1), std::nullopt);
  const Bytes no_clear = PackCodes({{65, 9}, {66, 9}, {258, 9}, {257, 9}});
  EXPECT_EQ(FindLzwDataEnd(no_clear, 0, 1), 5u);  // 36 bits
  EXPECT_EQ(FindLzwDataEnd(no_clear, 0, 2), std::nullopt);
  EXPECT_EQ(FindLzwDataEnd(no_clear, no_clear.size(), 1), std::nullopt);
}

TEST(InlineImageReaderTest, Jbig2ScanWalksSegments) {
  const std::string page_info = Jbig2Segment(0, 48, std::string("\0\0\0\x08 EI ", 8) + std::string(11, '\0'));
  const std::string end_of_page = Jbig2Segment(1, 49, "");
  const std::string end_of_file = Jbig2Segment(2, 51, "");
  ExpectEnds({
      {"end of page only", "/F /JBIG2Decode ID " + page_info + end_of_page + "\nEI Q", page_info + end_of_page, " Q"},
      {"end of file after end of page", "/F /JBIG2Decode ID " + page_info + end_of_page + end_of_file + "\nEI Q",
       page_info + end_of_page + end_of_file, " Q"},
  });
  const Bytes walk = ToBytes(page_info + end_of_page + end_of_file + "junk");
  EXPECT_EQ(FindJbig2DataEnd(walk, 0), page_info.size() + end_of_page.size() + end_of_file.size());
  EXPECT_EQ(FindJbig2DataEnd(ToBytes(page_info), 0), std::nullopt);
  // A segment whose data runs past the content stops the walk.
  const Bytes cut = ToBytes(page_info + end_of_page + Jbig2Segment(2, 38, "abc").substr(0, 12));
  EXPECT_EQ(FindJbig2DataEnd(cut, 0), page_info.size() + end_of_page.size());
  // Seven or more referred-to segments use the long count form: 4 bytes
  // holding 7 in the top bits and the count 9, then ceil((9 + 1) / 8) = 2
  // retention bytes, nine one-byte segment numbers, the page byte and a
  // zero data length.
  const std::string long_form = std::string("\0\0\0\x03\x31", 5) + std::string("\xE0\0\0\x09", 4) +
                                std::string(2, '\0') + std::string(9, '\1') + "\1" + std::string(4, '\0');
  ASSERT_EQ(long_form.size(), 25u);
  EXPECT_EQ(FindJbig2DataEnd(ToBytes(page_info + long_form + "zz"), 0), page_info.size() + long_form.size());
}

TEST(InlineImageReaderTest, FlateScanStopsAtTheInflatedLimit) {
  const Bytes flate = Deflate(std::string(100000, 'a'));
  Bytes content = flate;
  content.insert(content.end(), {' ', 'E', 'I'});
  EXPECT_EQ(FindFlateDataEnd(content, 0, 100000), flate.size());
  EXPECT_EQ(FindFlateDataEnd(content, 0, 99999), std::nullopt);
  // Output that fills the 16 KiB scratch buffer exactly, once or twice,
  // after all the input was taken.
  for (const std::size_t size : {16384u, 32768u}) {
    const Bytes exact = Deflate(std::string(size, 'b'));
    EXPECT_EQ(FindFlateDataEnd(exact, 0, size), exact.size()) << size;
  }
  const Bytes truncated(flate.begin(), flate.end() - 4);
  EXPECT_EQ(FindFlateDataEnd(truncated, 0, 1 << 20), std::nullopt);
  EXPECT_EQ(FindFlateDataEnd(ToBytes("not zlib data"), 0, 1 << 20), std::nullopt);
}

TEST(InlineImageReaderTest, EncodedDataLimit) {
  for (const auto& [limit, ok] : {std::pair{4ull, true}, std::pair{3ull, false}}) {
    Read r = ReadFrom("/W 4 /H 1 /BPC 8 /CS /G ID abcd EI", limit);
    ASSERT_EQ(static_cast<bool>(r.image), ok) << limit;
    if (ok) {
      EXPECT_EQ(ToText(r.image.value().data), "abcd");
    } else {
      EXPECT_EQ(r.image.code(), core::LimitExceeded);
      EXPECT_EQ(r.image.message(), "Inline image encoded data exceeds the configured limit");
    }
  }
}

}  // namespace
}  // namespace nxpdf::pdf
