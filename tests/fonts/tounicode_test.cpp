/*
 * Runs literal CMap streams and UTF-16BE byte strings through the ToUnicode code and compares the
 * UTF-8 text, error codes and messages that come back. Streams pass through Bytes and Parse, and
 * the parsed map is looked up by the raw bytes of a character code. Success is asserted before a
 * parsed map is dereferenced. The last tests pin the entry limit from both sides.
 */
#include "fonts/tounicode.h"

#include <gtest/gtest.h>

#include <string>

namespace nxpdf::fonts {
namespace {

using namespace std::string_literals;

// The span borrows the characters and copies nothing, so the text must outlive every use of the
// span.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

core::Result<ToUnicodeCMap> Parse(std::string_view text) { return ParseToUnicodeCMap(Bytes(text)); }

TEST(DecodeUtf16BeTest, Rules) {
  struct Case {
    // The s suffix on the rows keeps zero bytes; a plain "\x00\x66" literal would convert to an
    // empty std::string.
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"\x00\x66\x00\x69"s, "fi"},
      {"\xFE\xFF\x00\x41"s, "A"},
      {"\xFE\xFF"s, ""},
      {"\x00\x41\x00"s, "\xEF\xBF\xBD"},
      {"\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
      {"\xD8\x3D\x00\x41"s, "\xEF\xBF\xBD" "A"},  // high surrogate then not a low one
      {"\xD8\x3D"s, "\xEF\xBF\xBD"},             // high surrogate last
      {"\xDC\x00\x00\x41"s, "\xEF\xBF\xBD" "A"},  // lone low surrogate
      {"\x4E\x2D"s, "\xE4\xB8\xAD"},
  };
  // D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, the bytes F0 9F 98 80. An
  // unpaired surrogate becomes one U+FFFD and decoding goes on with the next unit, but an odd
  // length turns the whole input into one U+FFFD, so 00 41 00 gives no "A".
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf16Be(Bytes(c.bytes)), c.text);
}

TEST(ApplyIdentityUcsCMapTest, OnlyTheExactName) {
  pdf::FontResource font;
  EXPECT_TRUE(ApplyIdentityUcsCMap("Adobe-Identity-UCS", font));
  EXPECT_TRUE(font.identity_ucs);
  EXPECT_EQ(font.max_code_length, 2u);
  pdf::FontResource other;
  EXPECT_FALSE(ApplyIdentityUcsCMap("Identity-H", other));
  EXPECT_FALSE(other.identity_ucs);
  EXPECT_EQ(other.max_code_length, 1u);
}

TEST(ParseToUnicodeCMapTest, EmptyStream) {
  auto cmap = Parse("");
  ASSERT_TRUE(cmap);
  EXPECT_EQ(cmap->max_code_length, 1u);
  EXPECT_TRUE(cmap->mappings.empty());
}

TEST(ParseToUnicodeCMapTest, Sections) {
  auto cmap = Parse(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <000000000000> <FFFFFFFFFFFF> endcodespacerange\n"
      "4 beginbfchar <01> <00660069> <02> <FEFF0041> <03> <004100> <04> <> endbfchar\n"
      "1 beginbfchar <01> <0042> endbfchar\n"
      "1 beginbfrange <0020> <0022> <0041> endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  ASSERT_TRUE(cmap) << cmap.message();
  EXPECT_EQ(cmap->max_code_length, 6u);  // the codespace bounds count, although nothing else is kept
  EXPECT_EQ(cmap->mappings.at("\x01"), "B");  // the later bfchar replaces "fi"
  EXPECT_EQ(cmap->mappings.at("\x02"), "A");
  // <004100> has three bytes, so it gives the same single U+FFFD as the odd length in the decoder
  // test.
  EXPECT_EQ(cmap->mappings.at("\x03"), "\xEF\xBF\xBD");
  EXPECT_EQ(cmap->mappings.at("\x04"), "");
  EXPECT_EQ(cmap->mappings.at("\x00\x20"s), "A");
  EXPECT_EQ(cmap->mappings.at("\x00\x21"s), "B");
  EXPECT_EQ(cmap->mappings.at("\x00\x22"s), "C");
  EXPECT_EQ(cmap->mappings.size(), 7u);
}

TEST(ParseToUnicodeCMapTest, BfrangeCarry) {
  // Raising FFFF by one would carry out of the two destination bytes, so the range ends after
  // <01>; codes 02 and 03 stay unmapped and no error is raised.
  auto past_first = Parse("1 beginbfrange <01> <03> <FFFF> endbfrange");
  ASSERT_TRUE(past_first);
  EXPECT_EQ(past_first->mappings.size(), 1u);
  EXPECT_EQ(past_first->mappings.at("\x01"), "\xEF\xBF\xBF");
  // 00FF + 1 carries into the high byte and still fits, so this range goes on.
  auto into_first = Parse("1 beginbfrange <01> <02> <00FF> endbfrange");
  ASSERT_TRUE(into_first);
  EXPECT_EQ(into_first->mappings.at("\x01"), "\xC3\xBF");
  EXPECT_EQ(into_first->mappings.at("\x02"), "\xC4\x80");  // U+0100
  // An empty destination has no last byte to raise, so the first code alone is mapped.
  auto empty = Parse("1 beginbfrange <01> <03> <> endbfrange");
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->mappings.size(), 1u);
  EXPECT_EQ(empty->mappings.at("\x01"), "");
  auto array = Parse("1 beginbfrange <01> <02> [<0041> <00660069>] endbfrange");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->mappings.at("\x01"), "A");
  EXPECT_EQ(array->mappings.at("\x02"), "fi");
  // The last code gets 0000 + FFFF = FFFF, which just fits. Surrogate values on the way still make
  // entries, as the count shows.
  auto whole = Parse("1 beginbfrange <0000> <FFFF> <0000> endbfrange");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->mappings.size(), 65536u);
  EXPECT_EQ(whole->mappings.at("\xFF\xFF"s), "\xEF\xBF\xBF");
}

// Only integers that open a section are counts.
TEST(ParseToUnicodeCMapTest, IntegersOutsideSectionsAreNotCounts) {
  // Read as counts these numbers would fail: the first overflows 64 bits, -7 is negative and
  // 2000000 is over the limit.
  auto cmap = Parse("/UniqueID 99999999999999999999 def /XUID [-7 2000000] def\n"
                    "1 beginbfchar <41> <0042> endbfchar");
  ASSERT_TRUE(cmap) << cmap.message();
  EXPECT_EQ(cmap->mappings.at("A"), "B");
}

TEST(ParseToUnicodeCMapTest, UsecmapBase) {
  auto cmap = Parse("/Adobe-Identity-UCS usecmap");
  ASSERT_TRUE(cmap);
  EXPECT_EQ(cmap->usecmap_base, std::optional<std::string>("Adobe-Identity-UCS"));
}

struct Failure {
  const char* stream;
  core::ErrorCode code;
  const char* message;
};

TEST(ParseToUnicodeFailureTest, ReportsCodeAndMessage) {
  // Reversed bounds are reported as a limit error, not a malformed one. <000000> to <0F4241> spans
  // 1,000,002 codes, one more than a single range may. A bad digit inside a bfrange gives the
  // bfrange message, while <0G> alone gives the hex string message.
  const Failure cases[] = {Failure{"/A usecmap /B usecmap", core::MalformedPdf, "Invalid or repeated ToUnicode CMap usecmap base"},
        Failure{"/ usecmap", core::MalformedPdf, "Invalid or repeated ToUnicode CMap usecmap base"},
        Failure{"-1 beginbfchar", core::MalformedPdf, "Invalid CMap section count"},
        Failure{"1000001 beginbfchar", core::LimitExceeded, "CMap section count exceeds the limit"},
        Failure{"1 begincodespacerange <00> <0000>", core::MalformedPdf, "Invalid CMap codespace range"},
        Failure{"1 beginbfchar <0102030405> <0041>", core::MalformedPdf, "Invalid CMap bfchar entry"},
        Failure{"1 beginbfchar <> <0041>", core::MalformedPdf, "Invalid CMap bfchar entry"},
        Failure{"1 beginbfchar <01> (A)", core::MalformedPdf, "Invalid CMap bfchar entry"},
        Failure{"1 beginbfrange <01> <0002> <0041>", core::MalformedPdf, "Invalid CMap bfrange bounds"},
        Failure{"1 beginbfrange <01> <02> <0G>", core::MalformedPdf, "Invalid CMap bfrange bounds"},
        Failure{"1 beginbfrange <02> <01> <0041>", core::LimitExceeded, "CMap bfrange exceeds the limit"},
        Failure{"1 beginbfrange <000000> <0F4241> <0000>", core::LimitExceeded, "CMap bfrange exceeds the limit"},
        Failure{"1 beginbfrange <01> <02> [<0041>] endbfrange", core::MalformedPdf, "Invalid CMap bfrange destination array"},
        Failure{"1 beginbfrange <01> <02> [<0041> /B]", core::MalformedPdf, "Invalid CMap bfrange destination array"},
        Failure{"1 beginbfrange <01> <02> [<0041> <0042> <0043>]", core::MalformedPdf, "Unterminated CMap bfrange destination array"},
        Failure{"1 beginbfrange <01> <02> (AB)", core::MalformedPdf, "Unsupported CMap bfrange destination"},
        Failure{"1 beginbfrange <01> <02> /A", core::MalformedPdf, "Unsupported CMap bfrange destination"},
        Failure{"<0G>", core::MalformedPdf, "Invalid digit in PDF hex string"}};
  for (const auto& c : cases) {
    auto result = Parse(c.stream);
    ASSERT_FALSE(result) << c.stream;
    EXPECT_EQ(result.code(), c.code) << c.stream;
    EXPECT_EQ(result.message(), c.message) << c.stream;
  }
}

// The whole map is capped like an embedded CID CMap: exactly 1,000,000
// entries are accepted, one more fails (a bfrange alone may span 1,000,001).
TEST(ParseToUnicodeCMapLimitTest, AcceptsExactlyTheMaximum) {
  // 0F423F is 999,999, so the range fills the map exactly; the bfchar then rewrites 000000 and
  // must pass because the size does not grow. A two-byte destination of 0000 would carry out after
  // 65,536 entries, hence the four bytes.
  auto cmap = Parse("1 beginbfrange <000000> <0F423F> <00000000> endbfrange 1 beginbfchar <000000> <0041> endbfchar");
  ASSERT_TRUE(cmap) << cmap.message();
  EXPECT_EQ(cmap->mappings.size(), 1000000u);
  EXPECT_EQ(cmap->mappings.at("\x00\x00\x00"s), "A");
}

TEST(ParseToUnicodeCMapLimitTest, RefusesOneMore) {
  // 0F4240 is 1,000,000, so the range holds 1,000,001 codes: few enough for one bfrange but too
  // many for the map, which has its own message.
  auto cmap = Parse("1 beginbfrange <000000> <0F4240> <00000000> endbfrange");
  ASSERT_FALSE(cmap);
  EXPECT_EQ(cmap.code(), core::LimitExceeded);
  EXPECT_EQ(cmap.message(), "ToUnicode CMap entries exceed the limit");
}

}  // namespace
}  // namespace nxpdf::fonts
