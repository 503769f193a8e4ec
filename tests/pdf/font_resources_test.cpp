// Font resources read from fixture PDFs: encodings, widths, vertical
// metrics, names and styles, the per-document cache and the font policy.
#include <gtest/gtest.h>

#include <string>

#include "fonts/code_decoding.h"
#include "fonts/sfnt_test_fonts.h"
#include "pdf/document.h"
#include "pdf/font_names.h"
#include "pdf/font_policy.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// A document whose object 10 is the resource dictionary << /Font << /F1 11 0 R >> >>
// and object 11 the font dictionary given.
struct FontFixture {
  Document document;
  Object resources = Object::MakeReference(10, 0);
};

// The catalog has an empty page tree, which is enough because fonts are read straight from the
// resource object. Extra objects are for what the font refers to and need numbers other than 1, 2,
// 10 and 11.
FontFixture MakeFontFixture(const std::string& font, const std::vector<std::pair<std::uint32_t, std::string>>& extra = {}) {
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.Object(10, "<< /Font << /F1 11 0 R >> >>");
  writer.Object(11, font);
  for (const auto& [number, body] : extra) writer.Object(number, body);
  return FontFixture{test::EndAndOpen(writer)};
}

// Returns a copy of F1. The fixture is not const because reading can add warnings and cached fonts
// to its document. EXPECT is used since ASSERT cannot return from a function that has a result;
// after a failure the caller gets a default font.
FontResource ReadOne(FontFixture& fixture) {
  ContentResources out;
  auto read = fixture.document.ReadFontResources(fixture.resources, out);
  EXPECT_TRUE(read) << read.message();
  EXPECT_EQ(out.fonts.count("F1"), 1u);
  return out.fonts["F1"];
}

TEST(FontNamesTest, SubsetPrefixesAndFamilies) {
  // A prefix is six capital letters and a plus sign, and at least one character has to follow, so
  // that stripping it never leaves an empty name.
  EXPECT_FALSE(HasSubsetPrefix("ABCDEF+"));
  EXPECT_FALSE(HasSubsetPrefix("ABcDEF+Arial"));
  EXPECT_TRUE(HasSubsetPrefix("ABCDEF+A"));
  EXPECT_EQ(StripSubsetPrefixAndCommas("ABCDEF+Arial,Bold"), "Arial Bold");
  // The hint wins over the font name, and Arial stands in when both are empty. Unlike
  // StripSubsetPrefixAndCommas, this function keeps the comma of "Times,Bold".
  EXPECT_EQ(DeriveFontFamilyName("", ""), "Arial");
  EXPECT_EQ(DeriveFontFamilyName("ABCDEF+Times,Bold", ""), "Times,Bold");
  EXPECT_EQ(DeriveFontFamilyName("Whatever", "Hint"), "Hint");
  // Values are limited to 0 through 65535 and rounded, so 499.5 becomes 500 and does not lose its
  // fraction.
  EXPECT_EQ(ClampWidthToUint16(-3), 0);
  EXPECT_EQ(ClampWidthToUint16(70000.4), 65535);
  EXPECT_EQ(ClampWidthToUint16(499.5), 500);
  // The right edge -10 lies left of the left edge 0, so the whole box is replaced by the default.
  EXPECT_EQ(PackFontBoundingBox(0, 0, -10, 10), (std::array<std::int16_t, 4>{0, -200, 1000, 800}));
  // Halves round away from zero, -0.5 to -1 and 1.5 to 2, and 40000 is cut to the largest 16-bit
  // value.
  EXPECT_EQ(PackFontBoundingBox(-0.5, 1.5, 40000, 7), (std::array<std::int16_t, 4>{-1, 2, 32767, 7}));
}

TEST(FontNamesTest, StyleSuffixesAndTheirStandardFaces) {
  struct Case {
    const char* name;
    const char* family;
    bool bold;
    bool italic;
    const char* standard;
  };
  // A style is split off after a comma, a space or a hyphen, with or without a trailing MT. Words
  // that are not a known style stay in the family, as in Arial Black. A split that would leave no
  // family, as in ",Bold", is not made. An empty standard name means no match: Helvetica-Light
  // must not borrow the metrics of Helvetica.
  const Case cases[] = {
      {"Arial,Bold", "Arial", true, false, "Helvetica-Bold"},
      {"Arial Bold", "Arial", true, false, "Helvetica-Bold"},
      {"Arial,BoldItalic", "Arial", true, true, "Helvetica-BoldOblique"},
      {"ABCDEF+Arial,Italic", "Arial", false, true, "Helvetica-Oblique"},
      {"Arial,BoldMT", "Arial", true, false, "Helvetica-Bold"},
      {"ArialMT", "ArialMT", false, false, "Helvetica"},
      {"TimesNewRoman,Italic", "TimesNewRoman", false, true, "Times-Italic"},
      {"TimesNewRoman", "TimesNewRoman", false, false, "Times-Roman"},
      {"TimesNewRomanPS-BoldMT", "TimesNewRomanPS", true, false, "Times-Bold"},
      {"Helvetica-Bold", "Helvetica", true, false, "Helvetica-Bold"},
      {"Helvetica-Light", "Helvetica-Light", false, false, ""},
      {"CourierNew,BoldItalic", "CourierNew", true, true, "Courier-BoldOblique"},
      {"Times-Roman", "Times", false, false, "Times-Roman"},
      {"Calibri-Bold", "Calibri", true, false, ""},
      {"Century Schoolbook Roman", "Century Schoolbook Roman", false, false, ""},
      {"Arial Black", "Arial Black", false, false, ""},
      {",Bold", ",Bold", false, false, ""},
      {"Bold", "Bold", false, false, ""},
      {"", "", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StandardFontNameFor(c.name), c.standard);
    // The split is checked on the same raw name as the standard face, so both functions have to
    // cope with a subset prefix by themselves.
    const StyledFontName styled = SplitFontStyleSuffix(c.name);
    EXPECT_EQ(styled.family, c.family);
    EXPECT_EQ(styled.bold, c.bold);
    EXPECT_EQ(styled.italic, c.italic);
  }
}

TEST(FontResourcesTest, DifferencesRules) {
  // A number sets the current code and each name takes the next one. The first run puts space at
  // 32 and Aring at 33; the second run, again from 32, overwrites them with eacute and b. Then
  // phi1 and nacute take 40 and 41, and c takes 255. The last name, d, would land on 256 and is
  // dropped.
  auto fixture = MakeFontFixture(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /MacRomanEncoding "
      "/Differences [-4 /a 32 /space /Aring 32 /eacute /b 40 /phi1 /nacute 255 /c /d] >> >>");
  FontResource font = ReadOne(fixture);
  EXPECT_EQ(font.base_encoding, MacRomanEncoding);
  // The negative start records nothing; code 32 keeps its second name.
  EXPECT_EQ(font.encoding_glyph_names.count(0), 0u);
  EXPECT_EQ(font.encoding_glyph_names[32], "eacute");
  EXPECT_EQ(font.encoding_unicode[32], "\xC3\xA9");
  EXPECT_EQ(font.encoding_glyph_names[33], "b");
  EXPECT_EQ(font.encoding_unicode[33], "b");
  // Names beyond the common table are read through the Adobe Glyph List.
  EXPECT_EQ(font.encoding_unicode[40], "\xCF\x95");
  EXPECT_EQ(font.encoding_unicode[41], "\xC5\x84");
  EXPECT_EQ(font.encoding_glyph_names[255], "c");
  // The codes left are 32, 33, 40, 41 and 255. The lookups above hit existing codes, so they add
  // nothing to this count.
  EXPECT_EQ(font.encoding_glyph_names.size(), 5u);
}

// ZapfDingbats' glyph names (a1 .. a191) are in no list: its codes read as
// the Dingbats characters of their glyphs, by the built-in code or by the
// Differences name. Expected characters from the Unicode names: U+2714
// HEAVY CHECK MARK, U+2713 CHECK MARK, U+25CF BLACK CIRCLE, U+2708
// AIRPLANE, U+2460 CIRCLED DIGIT ONE. Another font's "4" stays a digit.
TEST(FontResourcesTest, DingbatsReadAsTheirCharacters) {
  struct Case {
    const char* font;
    std::uint8_t code;
    std::string text;
  };
  // Without /Encoding the text has to come from the built-in code of the font.
  const std::string zapf = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>";
  // The names are put on codes 65 to 69, the ASCII letters A to E, so a result read from the code
  // instead of the name would show at once.
  const std::string named =
      "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /Differences [65 /a20 /a19 /a71 /a118 "
      "/a120] >> >>";
  // The table holds pointers into the two strings above, which must outlive it. Code 0x34 appears
  // for both ZapfDingbats and Helvetica, so the same code has to give a check mark in one and a
  // digit in the other.
  const Case cases[] = {
      {zapf.c_str(), 0x34, "\xE2\x9C\x94"},  {zapf.c_str(), 0x33, "\xE2\x9C\x93"},
      {zapf.c_str(), 0x6C, "\xE2\x97\x8F"},  {zapf.c_str(), 0x28, "\xE2\x9C\x88"},
      {zapf.c_str(), 0xAC, "\xE2\x91\xA0"},  {named.c_str(), 65, "\xE2\x9C\x94"},
      {named.c_str(), 66, "\xE2\x9C\x93"},   {named.c_str(), 67, "\xE2\x97\x8F"},
      {named.c_str(), 68, "\xE2\x9C\x88"},   {named.c_str(), 69, "\xE2\x91\xA0"},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 0x34, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.code));
    auto fixture = MakeFontFixture(c.font);
    const FontResource font = ReadOne(fixture);
    EXPECT_EQ(fonts::SimpleFontCodeText(font, c.code), c.text);
  }
}

TEST(FontResourcesTest, NotdefOnTheSpaceCodeReadsAsASpace) {
  struct Case {
    const char* differences;
    std::uint32_t code;
    std::string text;
  };
  // Codes 31 and 33 lie on either side of the space code, which pins the exception to 32 alone.
  const Case cases[] = {
      {"32 /.notdef", 32, " "},
      // Any other code keeps the replacement character of an unknown glyph.
      {"33 /.notdef", 33, "\xEF\xBF\xBD"},
      {"31 /.notdef", 31, "\xEF\xBF\xBD"},
      {"32 /space", 32, " "},
  };
  for (const Case& c : cases) {
    auto fixture = MakeFontFixture(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << "
                                               "/Differences [") + c.differences + "] >> >>");
    FontResource font = ReadOne(fixture);
    EXPECT_EQ(font.encoding_unicode[c.code], c.text) << c.differences;
  }
}

TEST(FontResourcesTest, BaseFontNameAndStyle) {
  struct Case {
    std::string entries;
    std::string pdf_name;
    bool bold;
    bool italic;
  };
  // Any one source is enough for a style: the name suffix, the italic angle, the weight or the
  // flags. An angle of -0.005 is close enough to zero to count as upright. The flags 262208 are
  // 262144 + 64, the ForceBold and Italic bits of a font descriptor.
  const Case cases[] = {
      {"/BaseFont /ABCDEF+Helvetica,BoldOblique", "Helvetica BoldOblique", true, true},
      {"/BaseFont /Times /FontDescriptor << /ItalicAngle -0.005 >>", "Times", false, false},
      {"/BaseFont /Times /FontDescriptor << /ItalicAngle -12 >>", "Times", false, true},
      {"/BaseFont /Times /FontDescriptor << /FontWeight 700 >>", "Times", true, false},
      {"/BaseFont /Times /FontDescriptor << /Flags 262208 >>", "Times", true, true},
  };
  for (const Case& c : cases) {
    auto fixture = MakeFontFixture("<< /Type /Font /Subtype /TrueType " + c.entries + " >>");
    FontResource font = ReadOne(fixture);
    EXPECT_EQ(font.pdf_font_name, c.pdf_name) << c.entries;
    EXPECT_EQ(font.bold, c.bold) << c.entries;
    EXPECT_EQ(font.italic, c.italic) << c.entries;
    // There is no /Encoding in these fonts, so this is the default for a TrueType font.
    EXPECT_EQ(font.base_encoding, WinAnsiEncoding);
  }
}

TEST(FontResourcesTest, StandardWidthsOnlyForType1WithoutWidthsOrDescriptor) {
  auto type1 = MakeFontFixture("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  FontResource font = ReadOne(type1);
  // Helvetica's published metrics: A is 667, space 278.
  EXPECT_EQ(font.widths[65], 667);
  EXPECT_EQ(font.widths[32], 278);

  // A style-suffixed alias takes its standard face's metrics: Helvetica-Bold
  // has A 722, Times-Italic A 611, Courier 600 everywhere (published AFMs).
  const std::pair<const char*, double> aliases[] = {
      {"Arial,Bold", 722}, {"ABCDEF+TimesNewRoman,Italic", 611}, {"CourierNew,Bold", 600}, {"Arial", 667}};
  for (const auto& [name, width] : aliases) {
    auto aliased = MakeFontFixture(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name + " >>");
    EXPECT_EQ(ReadOne(aliased).widths[65], width) << name;
  }

  // The same font name under /TrueType gets no built-in metrics: the width table stays empty and
  // default_width applies.
  auto true_type = MakeFontFixture("<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica >>");
  font = ReadOne(true_type);
  EXPECT_TRUE(font.widths.empty());
  EXPECT_EQ(font.default_width, 500.0);

  // Each array element takes up one code from /FirstChar on, even when it is not a number. So 65
  // gets 100, 66 gets nothing and 67 still gets 300.
  auto with_widths = MakeFontFixture(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [100 /x 300] >>");
  font = ReadOne(with_widths);
  // The size has to be checked before the lookups below, because operator[] on a map would insert
  // a missing code.
  EXPECT_EQ(font.widths.size(), 2u);
  EXPECT_EQ(font.widths[65], 100);
  EXPECT_EQ(font.widths[67], 300);
}

// Builds the text of a composite font with one descendant. The given entries go into the
// descendant dictionary, where /DW, /W, /DW2 and /W2 belong.
std::string Type0(const std::string& descendant_entries) {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
         "/Subtype /CIDFontType0 /BaseFont /X " + descendant_entries + " >>] >>";
}

TEST(FontResourcesTest, CidWidthArrays) {
  struct Case {
    std::string w;
    std::map<std::uint32_t, double> widths;
  };
  // /W mixes two forms: a CID with a list of widths, and a first CID, a last CID and one width. In
  // the first case 1 gets 500, the name uses up CID 2, and 3 gets 700. The range 0 to 4194304
  // includes both ends and so makes 4194305 widths, the most that is accepted; one more CID stops
  // the walk, and the 9 [1] behind it is not read.
  const Case cases[] = {
      {"[1 [500 /n 700]]", {{1, 500}, {3, 700}}},
      {"[5 2 300 1 [100]]", {}},                              // reversed range ends the walk
      {"[0 4194304 7]", {}},                                  // checked below by count
      {"[0 4194305 7 9 [1]]", {}},                            // one CID too many ends the walk
      {"[2 [10] 2 [20] 3 3 30]", {{2, 10}, {3, 30}}},         // the first width of a CID wins
  };
  for (const Case& c : cases) {
    auto fixture = MakeFontFixture(Type0("/DW 900 /W " + c.w));
    FontResource font = ReadOne(fixture);
    EXPECT_EQ(font.default_width, 900.0);
    EXPECT_TRUE(font.cmap_coded);
    // The expected map of this case is left empty in the table, since writing out over four
    // million entries is impractical; the count stands in for them.
    if (c.w == "[0 4194304 7]") {
      EXPECT_EQ(font.widths.size(), 4194305u);
    } else {
      EXPECT_EQ(font.widths, c.widths) << c.w;
    }
  }
}

TEST(FontResourcesTest, VerticalMetricsAndTheirWarnings) {
  // In /DW2 the first two numbers count and the 7 is ignored. In /W2 the values come in threes,
  // w1y, vx and vy: one triple for CID 1 and one shared by CIDs 4 to 6, which makes four entries.
  auto valid = MakeFontFixture(Type0("/DW2 [900 -900 7] /W2 [1 [-1000 250 880] 4 6 -500 100 800]"));
  FontResource font = ReadOne(valid);
  EXPECT_EQ(font.dw2_vy, 900.0);
  EXPECT_EQ(font.dw2_w1y, -900.0);
  // The size is checked first, for the lookups that follow would insert a missing CID.
  ASSERT_EQ(font.vertical_metrics.size(), 4u);
  EXPECT_EQ(font.vertical_metrics[1].vx, 250.0);
  EXPECT_EQ(font.vertical_metrics[6].vy, 800.0);
  EXPECT_TRUE(valid.document.warnings.empty());

  // One number is too few for /DW2, so the defaults 880 and -1000 apply. The name inside the
  // second /W2 group discards the whole table, including the valid entry for CID 1, whereas a bad
  // value in a /W list only skips its own CID.
  auto invalid = MakeFontFixture(Type0("/DW2 [900] /W2 [1 [-1000 250 880] 4 6 -500 /x 800]"));
  font = ReadOne(invalid);
  EXPECT_EQ(font.dw2_vy, 880.0);
  EXPECT_EQ(font.dw2_w1y, -1000.0);
  EXPECT_TRUE(font.vertical_metrics.empty());
  EXPECT_EQ(invalid.document.warnings,
            (std::vector<std::string>{"Ignoring invalid DW2 vertical metrics for font /F1",
                                      "Ignoring invalid or excessive W2 vertical metrics for font /F1"}));
}

TEST(FontResourcesTest, VerticalMetricsEntryLimitFollowsTheStreamLimit) {
  // A limit of 24 x 10 bytes allows ten W2 entries.
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.Object(10, "<< /Font << /A 11 0 R /B 12 0 R >> >>");
  // CIDs 0 to 9 make ten entries and just fit. Font B asks for 0 to 10, eleven entries, and loses
  // its whole table instead of having it cut to ten.
  writer.Object(11, Type0("/W2 [0 9 -1000 500 880]"));
  writer.Object(12, Type0("/W2 [0 10 -1000 500 880]"));
  writer.EndRevision();
  // The limit is passed when the document is opened and applies to its later font reads.
  auto opened = test::OpenTestDocument(writer.Bytes(), 240);
  ASSERT_TRUE(opened) << opened.message();
  ContentResources out;
  ASSERT_TRUE(opened.value().ReadFontResources(Object::MakeReference(10, 0), out));
  EXPECT_EQ(out.fonts["A"].vertical_metrics.size(), 10u);
  EXPECT_TRUE(out.fonts["B"].vertical_metrics.empty());
  EXPECT_EQ(opened.value().warnings,
            (std::vector<std::string>{"Ignoring invalid or excessive W2 vertical metrics for font /B"}));
}

// Counts its calls and refuses programs when told to.
class TestPolicy : public FontResourcePolicy {
 public:
  // The prefix makes it visible in family_name that the policy was asked. It does not look at the
  // second argument.
  std::string MapFontFamily(std::string_view pdf_font_name, std::string_view) const override {
    return "Mapped " + std::string(pdf_font_name);
  }
  core::Result<void> PrepareFont(FontResource& font) override {
    // Counted before the refusal, so refused fonts are included in the total.
    ++prepared;
    // Fonts without an embedded program pass even when refuse is set, because there is nothing to
    // refuse.
    if (refuse && font.word_program) {
      return core::MakeErrorResult(core::Unsupported,
                                   "Unable to prepare embedded font " + font.family_name + " for Word: refused");
    }
    return core::MakeValueResult();
  }
  int prepared = 0;
  bool refuse = false;
};

TEST(FontResourcesTest, SharedFontIsReadOnceWithOneSetOfWarnings) {
  auto policy = std::make_shared<TestPolicy>();
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.Object(10, "<< /Font << /F1 11 0 R >> >>");
  // G names the same object 11 as F1 on the first page, while H is written directly into the
  // dictionary and has no object number.
  writer.Object(20, "<< /Font << /G 11 0 R /H << /Subtype /Type1 /BaseFont /Courier >> >> >>");
  writer.Object(11, Type0("/DW2 [1]"));
  writer.EndRevision();
  auto opened = OpenDocument(writer.Bytes(), test::kTestStreamLimit, {}, {}, {}, policy);
  ASSERT_TRUE(opened);
  Document& document = opened.value();
  ContentResources page1, page2, page3;
  ASSERT_TRUE(document.ReadFontResources(Object::MakeReference(10, 0), page1));
  ASSERT_TRUE(document.ReadFontResources(Object::MakeReference(20, 0), page2));
  ASSERT_TRUE(document.ReadFontResources(Object::MakeReference(20, 0), page3));
  // One preparation for the shared font, one per reading of the direct one.
  EXPECT_EQ(policy->prepared, 3);
  // The warning appears once and names F1, the label under which the font was first read, although
  // G later refers to it as well.
  EXPECT_EQ(document.warnings, (std::vector<std::string>{"Ignoring invalid DW2 vertical metrics for font /F1"}));
  EXPECT_EQ(page2.fonts["G"].family_name, page1.fonts["F1"].family_name);
  EXPECT_EQ(page2.fonts["G"].family_name, "Mapped X");
  EXPECT_EQ(page3.fonts["H"].family_name, "Mapped Courier");
  // H was read twice but is not cached, so the one entry is the font reached by reference.
  EXPECT_EQ(document.font_cache.size(), 1u);
}

TEST(FontResourcesTest, PolicyRefusalKeepsTheProgramAsRead) {
  const std::vector<std::uint8_t> program = fonts::testing::ReadFileBytes(fonts::testing::kDejaVuSans);
  // The test needs a real font program from the system, so it is skipped where that font is
  // absent.
  if (program.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  for (bool refuse : {false, true}) {
    auto policy = std::make_shared<TestPolicy>();
    policy->refuse = refuse;
    PdfWriter writer;
    writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    writer.Object(10, "<< /Font << /F1 11 0 R >> >>");
    writer.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Dejavu /FontDescriptor 12 0 R >>");
    writer.Object(12, "<< /Type /FontDescriptor /FontName /Dejavu /Flags 32 /FontFile3 13 0 R >>");
    writer.Stream(13, "/Subtype /OpenType",
                  std::string_view(reinterpret_cast<const char*>(program.data()), program.size()), true);
    writer.EndRevision();
    auto opened = OpenDocument(writer.Bytes(), test::kTestStreamLimit, {}, {}, {}, policy);
    ASSERT_TRUE(opened);
    ContentResources out;
    ASSERT_TRUE(opened.value().ReadFontResources(Object::MakeReference(10, 0), out));
    const FontResource& font = out.fonts["F1"];
    // The name comes from the embedded program, not from /BaseFont and not from the policy, whose
    // answer would begin with "Mapped".
    EXPECT_EQ(font.family_name, "DejaVu Sans");
    ASSERT_TRUE(font.program_as_read);
    EXPECT_EQ(*font.program_as_read, program);
    // A refusal does not fail the read. The font loses word_program but keeps program_as_read, and
    // the message of the policy becomes a document warning word for word.
    if (refuse) {
      EXPECT_FALSE(font.word_program);
      EXPECT_EQ(opened.value().warnings,
                (std::vector<std::string>{"Unable to prepare embedded font DejaVu Sans for Word: refused"}));
    } else {
      EXPECT_EQ(font.word_program, font.program_as_read);
      EXPECT_TRUE(opened.value().warnings.empty());
    }
  }
}

TEST(FontResourcesTest, Type0EncodingAndCollection) {
  // The Adobe Korea1 collection gives a way to reach Unicode, so unicode_warning stays empty
  // although there is no /ToUnicode. The unknown name for /CIDToGIDMap costs a warning but not the
  // font.
  auto fixture = MakeFontFixture(
      "<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding /Identity-V /DescendantFonts [<< /Subtype "
      "/CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1) /Supplement 2 >> /CIDToGIDMap /Bad >>] >>");
  FontResource font = ReadOne(fixture);
  EXPECT_TRUE(font.vertical);
  EXPECT_EQ(font.character_collection, kAdobeKorea1);
  EXPECT_TRUE(font.unicode_warning.empty());
  EXPECT_EQ(fixture.document.warnings,
            (std::vector<std::string>{"Type 0 font /F1 has an unsupported named CIDToGIDMap"}));

  // The encoding name is unknown, yet its -V ending still makes the font vertical. With neither
  // /ToUnicode nor /CIDSystemInfo no text source is left, which is recorded in the font itself.
  auto no_source = MakeFontFixture(
      "<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding /Nonsense-V /DescendantFonts [<< /Subtype "
      "/CIDFontType0 >>] >>");
  font = ReadOne(no_source);
  EXPECT_TRUE(font.vertical);
  EXPECT_EQ(font.unicode_warning,
            "Type 0 font /F1 has no usable ToUnicode CMap and has no usable descendant CIDSystemInfo; replacement "
            "text was used");
}

TEST(FontResourcesTest, EncodingCMapChainsAreBoundedAndCycleFree) {
  // Objects 30.. form a chain of embedded CMaps, each naming the next.
  const std::string cmap = "begincmap 1 begincodespacerange <00> <FF> endcodespacerange endcmap";
  // The two lengths sit on either side of the limit: 33 CMaps, the first and 32 inherited ones,
  // still load, and a 34th is too many.
  for (int length : {33, 34}) {
    PdfWriter writer;
    writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    writer.Object(10, "<< /Font << /F1 11 0 R >> >>");
    writer.Object(11, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 30 0 R /DescendantFonts [] >>");
    for (int i = 0; i < length; ++i) {
      // Entry i is object 30 + i and names object 31 + i. The last entry names none, so the chain
      // ends instead of pointing at an absent object.
      const std::string next = i + 1 < length ? "/UseCMap " + std::to_string(31 + i) + " 0 R" : "";
      writer.Stream(30 + i, "/Type /CMap " + next, cmap);
    }
    Document document = test::EndAndOpen(writer);
    ContentResources out;
    ASSERT_TRUE(document.ReadFontResources(Object::MakeReference(10, 0), out));
    if (length == 33) {
      // The message after the check is evaluated only when the check fails, and then there is a
      // first warning to read.
      EXPECT_TRUE(document.warnings.empty()) << document.warnings.front();
    } else {
      ASSERT_EQ(document.warnings.size(), 1u);
      EXPECT_NE(document.warnings[0].find("CMap inheritance exceeds the depth limit"), std::string::npos);
    }
  }
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.Object(10, "<< /Font << /F1 11 0 R >> >>");
  writer.Object(11, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 30 0 R /DescendantFonts [] >>");
  // The two CMaps name each other. The reader goes from 30 to 31 and back to 30, where it finds
  // the cycle, so the warning carries the /UseCMap prefix twice, once for each step, inside the
  // message for the encoding.
  writer.Stream(30, "/UseCMap 31 0 R", cmap);
  writer.Stream(31, "/UseCMap 30 0 R", cmap);
  Document document = test::EndAndOpen(writer);
  ContentResources out;
  // The read still succeeds: a CMap that cannot be loaded is reported as a warning and does not
  // make the resources unusable.
  ASSERT_TRUE(document.ReadFontResources(Object::MakeReference(10, 0), out));
  EXPECT_EQ(document.warnings,
            (std::vector<std::string>{"Unable to load Type 0 font /F1 Encoding CMap: Unable to load CMap /UseCMap: "
                                      "Unable to load CMap /UseCMap: CMap inheritance contains a reference cycle"}));
}

}  // namespace
}  // namespace nxpdf::pdf
