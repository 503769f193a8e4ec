/*
 * Checks CMap handling from two sides: the compiled tables of predefined CMaps, and the parser
 * that reads an embedded CMap stream into a CidCMap. The table tests look up a catalogue row by
 * name and use its number to turn codes into CIDs and CIDs into UTF-8. The font tests copy such a
 * row into a FontResource and ask the same questions through the font, including what happens
 * without a mapping. The parser tests feed in short streams and compare fields, limits and exact
 * error messages. The last test joins both sides by parsing installed CMap files and comparing
 * each parsed entry with the tables.
 */
#include "fonts/cid_cmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/code_decoding.h"
#include "base/unicode.h"

namespace nxpdf::fonts {
namespace {
using namespace std::string_literals;

// The span only points into text and copies nothing, so the characters must outlive its use.
// Literals do, and so do the named strings passed in here.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

core::Result<CidCMap> Parse(std::string_view text) { return ParseCidCMap(Bytes(text)); }

// Starts with a length of 2, which the CMap's own row replaces: for UniGB-UTF16-H the font ends
// with 4.
pdf::FontResource PredefinedFont(std::string_view name) {
  pdf::FontResource font;
  font.cmap_coded = true;
  font.max_code_length = 2;
  // EXPECT rather than ASSERT, because the fatal GoogleTest macros need a function that returns
  // void. After a failure here the font is still returned.
  EXPECT_TRUE(ApplyPredefinedCMap(name, font)) << name;
  // ApplyPredefinedCMap leaves the collection at 0, for which MapCidToUnicode has no table, so the
  // helper sets it as a caller would.
  font.character_collection = static_cast<std::int32_t>(GetPredefinedCMapCollection(
      static_cast<std::uint32_t>(font.predefined_cmap)));
  return font;
}

// Joins the text of the codes in order, so a wrong split of the bytes into codes shows up as wrong
// text.
std::string DecodeText(const pdf::FontResource& font, std::string_view bytes) {
  std::string text;
  for (const auto& code : DecodeCMapCodes(font, Bytes(bytes))) text += code.text;
  return text;
}

TEST(PredefinedCMapCatalogueTest, RowsFollowTheNamingRules) {
  struct Case {
    const char* name;
    std::uint32_t index;
    bool unicode, utf16, vertical;
    std::uint64_t length;
    // The number MapCidToUnicode takes as its first argument: 1 is Adobe-GB1, 3 is Adobe-Japan1
    // and 4 is Adobe-Korea1.
    std::uint32_t collection;
  } cases[] = {
      {"GB-EUC-H", 1, false, false, false, 2, 1},       {"GBK2K-V", 10, false, false, true, 4, 1},
      {"CNS-EUC-H", 19, false, false, false, 4, 2},     {"90ms-RKSJ-H", 22, false, false, false, 2, 3},
      {"H", 33, false, false, false, 2, 3},             {"V", 34, false, false, true, 2, 3},
      {"KSCpc-EUC-H", 41, false, false, false, 2, 4},   {"UniGB-UCS2-H", 42, true, false, false, 2, 1},
      {"UniGB-UTF16-H", 44, true, true, false, 4, 1},   {"UniJIS-UCS2-H", 50, true, false, false, 2, 3},
      {"UniJIS-UCS2-HW-V", 53, true, false, true, 2, 3}, {"UniKS-UTF16-V", 59, true, true, true, 4, 4},
  };
  for (const auto& c : cases) {
    auto row = FindPredefinedCMap(c.name);
    // Stops the test when the name is not found, since the lines below dereference row.
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(row->index, c.index) << c.name;
    EXPECT_EQ(row->unicode, c.unicode) << c.name;
    EXPECT_EQ(row->utf16, c.utf16) << c.name;
    EXPECT_EQ(row->vertical, c.vertical) << c.name;
    EXPECT_EQ(row->max_code_length, c.length) << c.name;
    EXPECT_EQ(GetPredefinedCMapCollection(c.index), c.collection) << c.name;
  }
  // Names match by exact case, and Identity-H has no row. Rows run from 1 to 59, so 0 and 60 both
  // yield collection 0, meaning none.
  EXPECT_FALSE(FindPredefinedCMap("unijis-ucs2-h"));
  EXPECT_FALSE(FindPredefinedCMap("Identity-H"));
  EXPECT_EQ(GetPredefinedCMapCollection(0), 0u);
  EXPECT_EQ(GetPredefinedCMapCollection(60), 0u);
}

TEST(PredefinedCMapCatalogueTest, Collections) {
  EXPECT_EQ(GetCidCollectionName(3), "Adobe-Japan1");
  EXPECT_EQ(GetCidCollectionName(0), "");
  EXPECT_EQ(GetCidCollectionName(5), "");
  EXPECT_EQ(IdentifyCidCollection("Adobe", "Korea1"), 4u);
  EXPECT_EQ(IdentifyCidCollection("Adobe", "GB1"), 1u);
  // Registry and ordering are compared by case too, and a valid registry with an ordering outside
  // the catalogue also gives 0.
  EXPECT_EQ(IdentifyCidCollection("adobe", "Korea1"), 0u);
  EXPECT_EQ(IdentifyCidCollection("Adobe", "Identity"), 0u);
}

TEST(PredefinedCMapLookupTest, CodeTables) {
  EXPECT_EQ(PredefinedCMapCodeToCid(1, "\x41"), 846u);
  EXPECT_EQ(PredefinedCMapCodeToCid(1, "\xB0\xA1"), 940u);
  // A2 30 lies between A1A1 and FEFE (whole values), but in no CID range.
  EXPECT_TRUE(IsPredefinedCMapCode(1, "\xA2\x30"));
  // Being a code and having a CID are separate answers. MapCodeToCid and HasCidMapping rely on the
  // difference for these same two bytes further down.
  EXPECT_EQ(PredefinedCMapCodeToCid(1, "\xA2\x30"), std::nullopt);
  // The first byte of a two-byte code is not a code by itself.
  EXPECT_FALSE(IsPredefinedCMapCode(1, "\xA1"));
  EXPECT_FALSE(IsPredefinedCMapCode(42, "\x4E\x00"));
  EXPECT_EQ(PredefinedCMapCodeToCid(42, "\x4E\x00"), std::nullopt);
  // Notdef range of GB-EUC-H: every code of 00-1F gives its one CID 7716.
  EXPECT_EQ(PredefinedCMapCodeToCid(1, "\x05"), 7716u);
  EXPECT_EQ(PredefinedCMapCodeToCid(1, "\x1F"), 7716u);
  // GB-EUC-V falls back to the horizontal ranges for codes it does not list.
  EXPECT_EQ(PredefinedCMapCodeToCid(2, "\xB0\xA1"), 940u);
  EXPECT_EQ(PredefinedCMapCodeToCid(2, "\x41"), 846u);
  // ...but its own vertical forms win: the ideographic comma A1A2 differs.
  EXPECT_NE(PredefinedCMapCodeToCid(2, "\xA1\xA2"), PredefinedCMapCodeToCid(1, "\xA1\xA2"));
  // A 4-byte GB 18030 code.
  EXPECT_EQ(PredefinedCMapCodeToCid(9, "\x81\x38\xFD\x39"), 22429u);
  EXPECT_TRUE(IsPredefinedCMapCode(9, "\x81\x30\x81\x30"));

  // The 32-bit key is a UTF-16 surrogate pair packed as it stands, not a code point: D840 DC87
  // stands for U+20087, since 0x10000 + (0x40 << 10) + 0x87 = 0x20087. The UCS-2 row 42 has no
  // entry for such a pair, and row 1 is not a Unicode CMap, so both give nothing.
  EXPECT_EQ(PredefinedUnicodeCMapToCid(44, 0xD840DC87), 22048u);
  EXPECT_EQ(PredefinedUnicodeCMapToCid(42, 0xD840DC87), std::nullopt);
  EXPECT_EQ(PredefinedUnicodeCMapToCid(1, 0x4E00), std::nullopt);
  EXPECT_EQ(PredefinedUnicodeCMapToCid(60, 0x4E00), std::nullopt);
  // UniJIS-UCS2-V: own vertical entry for U+3001, horizontal table otherwise.
  EXPECT_NE(PredefinedUnicodeCMapToCid(51, 0x3001), PredefinedUnicodeCMapToCid(50, 0x3001));
  EXPECT_EQ(PredefinedUnicodeCMapToCid(51, 0x65E5), PredefinedUnicodeCMapToCid(50, 0x65E5));
}

TEST(PredefinedCMapLookupTest, CidToUnicode) {
  // CID 0 does give text, U+FFFD in UTF-8, whereas an unknown collection or a CID beyond the table
  // gives nullopt.
  EXPECT_EQ(MapCidToUnicode(1, 0), "\xEF\xBF\xBD");
  EXPECT_EQ(MapCidToUnicode(0, 34), std::nullopt);
  EXPECT_EQ(MapCidToUnicode(5, 34), std::nullopt);
  EXPECT_EQ(MapCidToUnicode(3, 34), "A");
  // GB-EUC-H maps the single byte 41 (ASCII in EUC-CN) to CID 846; Adobe's
  // Adobe-GB1-UCS2 gives it U+0041, not the fullwidth U+FF21.
  EXPECT_EQ(MapCidToUnicode(1, 846), "A");
  EXPECT_EQ(MapCidToUnicode(1, 940), "\xE5\x95\x8A");  // U+554A, GB 2312 B0A1
  EXPECT_EQ(MapCidToUnicode(3, 99999999), std::nullopt);
}

TEST(FontCidOperationsTest, PredefinedFonts) {
  pdf::FontResource font = PredefinedFont("GB-EUC-H");
  EXPECT_TRUE(font.cmap_coded);
  EXPECT_EQ(MapCodeToCid(font, "\x41"), 846u);
  // A code inside the codespace but without a CID becomes CID 0 and still counts as mapped, so a
  // caller cannot take 0 as a sign that the mapping is missing.
  EXPECT_EQ(MapCodeToCid(font, "\xA2\x30"), 0u);
  EXPECT_TRUE(HasCidMapping(font, "\xA2\x30"));
  // Outside the codespace, not a Unicode CMap: identity value, no mapping.
  EXPECT_EQ(MapCodeToCid(font, "\xFF\xFF"), 0xFFFFu);
  EXPECT_FALSE(HasCidMapping(font, "\xFF\xFF"));

  pdf::FontResource utf16 = PredefinedFont("UniGB-UTF16-H");
  EXPECT_EQ(utf16.max_code_length, 4u);
  // The four bytes are read big-endian into 0xD840DC87, the key looked up directly in the test
  // above.
  EXPECT_EQ(MapCodeToCid(utf16, "\xD8\x40\xDC\x87"), 22048u);
  EXPECT_TRUE(HasCidMapping(utf16, "\xD8\x40\xDC\x87"));
  pdf::FontResource ucs2 = PredefinedFont("UniGB-UCS2-H");
  // Under UCS-2 the pair has no entry, so the result is the plain value of the four bytes. Only
  // HasCidMapping tells this apart from a real CID.
  EXPECT_EQ(MapCodeToCid(ucs2, "\xD8\x40\xDC\x87"), 0xD840DC87u);
  EXPECT_FALSE(HasCidMapping(ucs2, "\xD8\x40\xDC\x87"));

  pdf::FontResource vertical;
  EXPECT_TRUE(ApplyPredefinedCMap("UniJIS-UCS2-V", vertical));
  EXPECT_TRUE(vertical.vertical);
  EXPECT_TRUE(vertical.unicode_cmap);
  EXPECT_EQ(vertical.predefined_cmap, 51);
  EXPECT_EQ(vertical.character_collection, 0);  // left to the caller

  pdf::FontResource unchanged;
  // A name without a row returns false and leaves cmap_coded unset.
  EXPECT_FALSE(ApplyPredefinedCMap("Identity-H", unchanged));
  EXPECT_FALSE(unchanged.cmap_coded);
}

TEST(FontCidOperationsTest, IdentityAndEmbeddedMappings) {
  pdf::FontResource font;
  font.cmap_coded = true;
  font.max_code_length = 2;
  // With no embedded mappings the code is its own CID: 0x01 * 256 + 0x02 = 258. That identity
  // counts as a mapping.
  EXPECT_EQ(MapCodeToCid(font, "\x01\x02"), 258u);
  EXPECT_TRUE(HasCidMapping(font, "\x01\x02"));
  // The s suffix keeps the leading zero byte in the key; a plain literal converted to std::string
  // would end before it.
  font.cmap_mappings["\x00\x05"s] = 77;
  EXPECT_EQ(MapCodeToCid(font, "\x00\x05"s), 77u);
  EXPECT_TRUE(HasCidMapping(font, "\x00\x05"s));
  EXPECT_EQ(MapCodeToCid(font, "\x01\x02"), 258u);
  // One embedded entry is enough to end the identity rule for other codes: 0102 still yields 258,
  // but no longer counts as mapped.
  EXPECT_FALSE(HasCidMapping(font, "\x01\x02"));
}

TEST(FontCidOperationsTest, WidthsAndVerticalMetrics) {
  pdf::FontResource font;
  font.widths[7] = 1000;
  font.default_width = 600;
  EXPECT_EQ(LookupGlyphWidth(font, 7), 1000);
  EXPECT_EQ(LookupGlyphWidth(font, 8), 600);
  // CID 7 has no vertical entry yet, so it gets defaults: vx is 500, half its width of 1000, with
  // vy 880 and w1y -1000.
  pdf::VerticalMetric m = LookupVerticalMetrics(font, 7);
  EXPECT_EQ(m.w1y, -1000);
  EXPECT_EQ(m.vx, 500);
  EXPECT_EQ(m.vy, 880);
  font.vertical_metrics[7] = {-900, 400, 800};
  // An entry of its own now replaces all three values.
  m = LookupVerticalMetrics(font, 7);
  EXPECT_EQ(m.w1y, -900);
  EXPECT_EQ(m.vx, 400);
  EXPECT_EQ(m.vy, 800);
}

// Real text through the predefined CMaps and the collections' tables.
TEST(PredefinedCMapDecodingTest, DecodesCjkText) {
  struct Case {
    const char* cmap;
    std::string bytes;
    // Expected UTF-8. The Japanese case splits its literal before the final A because a hex escape
    // takes in every hex digit that follows, and A is one.
    std::string text;
  } cases[] = {
      // "中文" as UCS-2.
      {"UniGB-UCS2-H", "\x4E\x2D\x65\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
      // "日本語" and a half-width "A" in Shift-JIS.
      {"90ms-RKSJ-H", "\x93\xFA\x96\x7B\x8C\xEA\x41", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "A"},
      // "中国" in GB 2312 (EUC).
      {"GB-EUC-H", "\xD6\xD0\xB9\xFA", "\xE4\xB8\xAD\xE5\x9B\xBD"},
      // "한국" in KS X 1001 (EUC).
      {"KSC-EUC-H", "\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD"},
      // "中文" in Big Five.
      {"ETen-B5-H", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
  };
  for (const auto& c : cases) {
    pdf::FontResource font = PredefinedFont(c.cmap);
    // Code lengths can mix within a string: the seven Shift-JIS bytes split into three two-byte
    // codes and the single byte 41.
    EXPECT_EQ(DecodeText(font, c.bytes), c.text) << c.cmap;
  }
}

struct ParseFailure {
  const char* stream;
  core::ErrorCode code;
  const char* message;
};

TEST(ParseCidCMapFailureTest, ReportsCodeAndMessage) {
  // Several cases sit right at a limit. A count of 1000001 is refused as such, while 1000000
  // passes and fails on the absent first range. 4294967296 is one more than 32 bits hold, and a
  // cidrange starting at 4294967295 has no CID left for its second code. <000000> to <0F4240>
  // spans 1,000,001 codes. A reversed cidrange reports LimitExceeded, but a reversed codespace
  // range reports MalformedPdf.
  const ParseFailure cases[] = {ParseFailure{"/WMode 2 def", core::MalformedPdf, "Invalid CMap WMode value"},
        ParseFailure{"/WMode +1 def", core::MalformedPdf, "Invalid CMap WMode value"},
        ParseFailure{"/WMode -1 def", core::MalformedPdf, "Invalid CMap WMode value"},
        ParseFailure{"/WMode /V", core::MalformedPdf, "Invalid CMap WMode value"},
        ParseFailure{"/WMode", core::MalformedPdf, "Invalid CMap WMode value"},
        ParseFailure{"/A usecmap /B usecmap", core::MalformedPdf, "Invalid or repeated CMap usecmap base"},
        ParseFailure{"/ usecmap", core::MalformedPdf, "Invalid or repeated CMap usecmap base"},
        ParseFailure{"-1 begincidchar", core::MalformedPdf, "Invalid CMap section count"},
        ParseFailure{"1000001 begincidrange", core::LimitExceeded, "CID CMap section count exceeds the limit"},
        ParseFailure{"1000000 begincodespacerange", core::MalformedPdf, "Invalid CID CMap codespace range"},
        ParseFailure{"1 begincodespacerange <00> <0000>", core::MalformedPdf, "Invalid CID CMap codespace range"},
        ParseFailure{"1 begincodespacerange (a) (b)", core::MalformedPdf, "Invalid CID CMap codespace range"},
        ParseFailure{"1 begincodespacerange <0000000000> <0000000000>", core::MalformedPdf, "Invalid CID CMap codespace range"},
        ParseFailure{"1 begincodespacerange <FF> <00>", core::MalformedPdf, "Invalid CID CMap codespace range order"},
        ParseFailure{"1 begincidchar <01> /x", core::MalformedPdf, "Invalid CID CMap cidchar entry"},
        ParseFailure{"1 begincidchar <0102030405> 1", core::MalformedPdf, "Invalid CID CMap cidchar entry"},
        ParseFailure{"1 begincidchar <01> -5", core::MalformedPdf, "Invalid CID CMap cidchar destination"},
        ParseFailure{"1 begincidchar <01> 4294967296", core::MalformedPdf, "Invalid CID CMap cidchar destination"},
        ParseFailure{"1 begincidrange <00> <0000> 1", core::MalformedPdf, "Invalid CID CMap cidrange entry"},
        ParseFailure{"1 begincidrange <0010> <0001> 5", core::LimitExceeded, "CID CMap cidrange exceeds the limit"},
        ParseFailure{"1 begincidrange <0000> <0001> -1", core::LimitExceeded, "CID CMap cidrange exceeds the limit"},
        ParseFailure{"1 begincidrange <0000> <0001> 4294967295", core::LimitExceeded, "CID CMap cidrange exceeds the limit"},
        ParseFailure{"1 begincidrange <000000> <0F4240> 0", core::LimitExceeded, "CID CMap cidrange exceeds the limit"},
        ParseFailure{"(unterminated", core::MalformedPdf, "Unterminated literal PDF string"}};
  for (const auto& c : cases) {
    auto result = Parse(c.stream);
    // Stops at a stream that parses, so code and message are read from a failed result.
    ASSERT_FALSE(result) << c.stream;
    EXPECT_EQ(result.code(), c.code) << c.stream;
    EXPECT_EQ(result.message(), c.message) << c.stream;
  }
}

TEST(ParseCidCMapTest, EmptyStream) {
  auto cmap = Parse("");
  ASSERT_TRUE(cmap);
  // With no codespace range to set it, the code length is 1.
  EXPECT_EQ(cmap->max_code_length, 1u);
  EXPECT_EQ(cmap->vertical, 0);
  EXPECT_FALSE(cmap->explicit_wmode);
  EXPECT_TRUE(cmap->mappings.empty());
}

TEST(ParseCidCMapTest, ReadsSections) {
  auto cmap = Parse(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def /Supplement 6 def end def\n"
      "/CMapName /Test-H def /CMapType 1 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 begincidrange <0000> <00FF> 0 endcidrange\n"
      "2 begincidchar <0010> 500 <1234> 7 endcidchar\n"
      "1 beginnotdefrange <0000> <001F> 1 endnotdefrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  ASSERT_TRUE(cmap) << cmap.message();
  EXPECT_EQ(cmap->max_code_length, 2u);
  ASSERT_EQ(cmap->codespace_ranges.size(), 1u);
  EXPECT_EQ(cmap->codespace_ranges[0].byte_count, 2u);
  EXPECT_EQ(cmap->codespace_ranges[0].high, 0xFFFFu);
  // The range gives 256 codes and <1234> adds one; <0010> is already among them. The notdef range
  // that follows leaves 0010 at 500.
  EXPECT_EQ(cmap->mappings.size(), 257u);
  EXPECT_EQ(cmap->mappings.at("\x00\x10"s), 500u);  // the later cidchar replaces the range's CID
  EXPECT_EQ(cmap->mappings.at("\x00\xFF"s), 255u);
  EXPECT_EQ(cmap->mappings.at("\x12\x34"s), 7u);
  EXPECT_EQ(cmap->vertical, 0);
}

TEST(ParseCidCMapTest, WritingModeAndBase) {
  auto explicit_mode = Parse("/WMode 1 def");
  ASSERT_TRUE(explicit_mode);
  EXPECT_EQ(explicit_mode->vertical, 1);
  EXPECT_EQ(explicit_mode->explicit_wmode, std::optional<std::uint8_t>(1));
  // A negative zero is accepted as 0, although +1 and -1 are refused.
  auto minus_zero = Parse("/WMode -0 def");
  ASSERT_TRUE(minus_zero);
  EXPECT_EQ(minus_zero->explicit_wmode, std::optional<std::uint8_t>(0));
  auto by_name = Parse("/CMapName /Foo-V def /Bar-H usecmap");
  ASSERT_TRUE(by_name);
  // The -V ending of the CMap's name makes it vertical, and the base name ending in -H does not
  // undo that. explicit_wmode stays empty, which separates a mode taken from the name from one set
  // by /WMode.
  EXPECT_EQ(by_name->vertical, 1);
  EXPECT_FALSE(by_name->explicit_wmode);
  // The base is reported by name, leaving it to the caller to find and combine it.
  EXPECT_EQ(by_name->usecmap_base, std::optional<std::string>("Bar-H"));
}

// Integers that open no section (a big /UniqueID, XUID values, negative
// numbers) are data, not section counts: the CMap stays readable.
TEST(ParseCidCMapTest, IntegersOutsideSectionsAreNotCounts) {
  // In front of a section operator, -1 and 1000001 would each fail the parse, and the last value
  // does not even fit in 64 bits.
  auto cmap = Parse(
      "/UniqueID 4294967296000 def /XUID [-1 1000001 99999999999999999999] def\n"
      "1 begincidchar <41> 34 endcidchar");
  ASSERT_TRUE(cmap) << cmap.message();
  EXPECT_EQ(cmap->mappings.at("A"), 34u);
}

TEST(ParseCidCMapTest, MappingLimitAtTheBoundary) {
  // Exactly 1,000,000 codes fit; one more mapping does not.
  auto full = Parse("1 begincidrange <000000> <0F423F> 0 endcidrange 1 begincidchar <000000> 9 endcidchar");
  ASSERT_TRUE(full) << full.message();
  // 0x0F423F is 999,999, so the range from 0 fills the limit exactly. In the second stream
  // <0F4240> is a new code, the 1,000,001st entry, and fails.
  EXPECT_EQ(full->mappings.size(), 1000000u);
  EXPECT_EQ(full->mappings.at("\x00\x00\x00"s), 9u);  // replacing never counts against the limit
  auto over = Parse("1 begincidrange <000000> <0F423F> 0 endcidrange 1 begincidchar <0F4240> 9 endcidchar");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "CID CMap entries exceed the limit");
}

TEST(ReadCMapSectionCountTest, Rules) {
  auto token = [](std::int32_t kind, std::string text) {
    pdf::PdfToken t;
    t.kind = kind;
    t.text = std::move(text);
    return t;
  };
  // The largest 64-bit value is returned as it is; the limit of a million belongs to ParseCidCMap,
  // not to this function.
  EXPECT_EQ(ReadCMapSectionCount(token(pdf::kPdfTokenInteger, "18446744073709551615")).value(),
            18446744073709551615ull);
  // One above that maximum must fail rather than wrap to 0. Any sign is refused, even -0, which
  // /WMode accepts.
  for (auto bad : {token(pdf::kPdfTokenInteger, "18446744073709551616"), token(pdf::kPdfTokenInteger, "+1"),
                   token(pdf::kPdfTokenInteger, "-0"), token(pdf::kPdfTokenReal, "1.0"),
                   token(pdf::kPdfTokenKeyword, "one")}) {
    auto result = ReadCMapSectionCount(bad);
    ASSERT_FALSE(result) << bad.text;
    EXPECT_EQ(result.code(), core::MalformedPdf);
    EXPECT_EQ(result.message(), "Invalid CMap section count");
  }
}

// Every mapping of Adobe's own CMap resources agrees with the compiled
// tables (the resources are only on machines with poppler-data).
TEST(PredefinedCMapLookupTest, AgreesWithTheResourceFiles) {
  const std::filesystem::path root = "/usr/share/poppler/cMap";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "poppler-data is not installed";
  const char* collections[] = {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"};
  std::size_t checked = 0;
  for (std::uint32_t index = 1; index <= 59; ++index) {
    std::string name;
    // Recover the name of row `index` by asking the catalogue about each file.
    for (const char* collection : collections) {
      for (const auto& entry : std::filesystem::directory_iterator(root / collection)) {
        auto row = FindPredefinedCMap(entry.path().filename().string());
        if (row && row->index == index) name = (std::filesystem::path(collection) / entry.path().filename()).string();
      }
    }
    // Each of the 59 rows must have a file; one without would otherwise leave nothing to compare.
    ASSERT_FALSE(name.empty()) << index;
    std::ifstream in(root / name, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto cmap = Parse(data);
    ASSERT_TRUE(cmap) << name << ": " << cmap.message();
    // The comparison runs from file to table. Parsing does not follow usecmap, so a file that
    // builds on another is checked for its own entries only.
    for (const auto& [code, cid] : cmap->mappings) {
      // Rows from 42 on are the Unicode CMaps, which are looked up by numeric value; the earlier
      // ones take the code's bytes.
      if (index < 42) {
        ASSERT_EQ(PredefinedCMapCodeToCid(index, code), cid) << name;
      } else {
        ASSERT_EQ(PredefinedUnicodeCMapToCid(index, CodeValue(code)), cid) << name;
      }
      ++checked;
    }
  }
  // Guards against a pass in which the files parsed but gave few or no mappings.
  EXPECT_GT(checked, 100000u);
}

}  // namespace
}  // namespace nxpdf::fonts
