// Type 3 fonts of a resource dictionary: glyph procedures and their d0/d1
// metrics, encodings, recursion through the fonts' own resources, and the
// Word program of fonts whose glyphs are plain outlines.
#include "pdf/type3_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fonts/sfnt_test_fonts.h"
#include "pdf/document.h"
#include "pdf/font_policy.h"
#include "pdf/interpreter/interpret_page.h"
#include "pdf/resource_readers.h"
#include "support/resource_fixture.h"

namespace nxpdf::pdf {
namespace {

using test::Plain;
using test::Ref;
using test::StreamObject;

// Maps the one-byte codes 0x41 and 0x42 to A and B, the codes 65 and 66 that OpenPageWithType3
// gives its two glyphs. With this map the font has text even when its glyph names, such as sq and
// tri, name no character.
const char* kToUnicodeAB =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3U def\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "2 beginbfchar <41> <0041> <42> <0042> endbfchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

TEST(Type3GlyphMetricsTest, FirstOperatorGivesTheMetrics) {
  struct Case {
    std::string procedure;
    std::string error;  // empty: success
    // 1 after an accepted d0, 2 after an accepted d1, 0 when neither was accepted.
    std::int32_t kind;
    double wx;
    bool has_box;
  };
  // A failure can still leave results behind. In the reversed box row the left edge 10 lies beyond
  // the right edge 5, so the call fails, but the kind 2 and the advance 500 are already stored and
  // only the box is withheld. The other failing rows leave kind, advance and box flag at 0, 0 and
  // false. Seven operands before d1 are reported as more than six, not as a wrong count for d1.
  const std::vector<Case> cases = {
      {"0 0 d0 0 0 m", "", 1, 0, false},
      {"500 0 0 0 400 700 d1 0 0 m 400 0 l f", "", 2, 500, true},
      {"500 0 10 0 5 700 d1", "Type3 d1 bounding box has reversed coordinates", 2, 500, false},
      {"1 0 0 rg 0 0 d0", "Type3 CharProc first operator is rg, not d0 or d1", 0, 0, false},
      {"  % only a comment\n", "Type3 CharProc has no d0 or d1 operator", 0, 0, false},
      {"1 2 3 4 5 6 7 d1", "Type3 d0/d1 has more than six operands", 0, 0, false},
      {"500 0 0 d1", "Type3 d1 has 3 operands; expected 6", 0, 0, false},
      {"500 d0", "Type3 d0 has 1 operands; expected 2", 0, 0, false},
      {"/W 0 d0", "Type3 d0/d1 metric operand is not a finite number", 0, 0, false},
      {"true 0 d0", "Type3 d0/d1 metric operand is not a finite number", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    // A fresh glyph for each row, so that a value left by an earlier row cannot pass for one read
    // here.
    Type3GlyphResource glyph;
    // The reader gets a view of the string's bytes, not a copy; c.procedure outlives the call.
    auto read = ReadType3GlyphMetrics({reinterpret_cast<const std::uint8_t*>(c.procedure.data()), c.procedure.size()},
                                      glyph);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << read.message();
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.code(), core::MalformedPdf);
      EXPECT_EQ(read.message(), c.error);
    }
    // Checked after failures too, because the caller keeps a glyph whose metrics are invalid and
    // uses what was stored.
    EXPECT_EQ(glyph.metrics_operator, c.kind);
    EXPECT_EQ(glyph.x_advance, c.wx);
    EXPECT_EQ(glyph.has_glyph_box, c.has_box);
  }
  // The first two d1 operands are the advance (500, 0); the remaining four are the box, in the
  // order in which they were written.
  Type3GlyphResource glyph;
  const std::string d1 = "500 0 0 0 400 700 d1";
  ASSERT_TRUE(ReadType3GlyphMetrics({reinterpret_cast<const std::uint8_t*>(d1.data()), d1.size()}, glyph));
  EXPECT_EQ(glyph.glyph_box, (std::array<double, 4>{0, 0, 400, 700}));
}

// Fixtures used with this helper must put their font in object 11. T is the resource name that
// appears in warnings, as in "font /T". The set is new for every call, so no build sees objects
// visited by an earlier one.
core::Result<std::shared_ptr<Type3FontResource>> BuildFont(Document& document) {
  std::set<std::uint32_t> path;
  return BuildType3FontResource(document, Ref(11), "T", 0, path);
}

TEST(Type3FontResourcesTest, BuilderRefusesBrokenFonts) {
  // Added to the rows that test another entry, so that they fail for that entry and not for
  // missing CharProcs. An empty dictionary is enough to count as present.
  const std::string charprocs = " /CharProcs << >>";
  struct Case {
    std::string font;
    core::ErrorCode code;
    std::string message;
  };
  // Unsupported marks a font of another kind, MalformedPdf a Type 3 font with a broken entry. Each
  // message is compared in full, so a row also shows which check stopped the build.
  const std::vector<Case> cases = {
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>", core::Unsupported, "Font is not Type3"},
      {"<< /Subtype /Type3 /Encoding /Identity-H" + charprocs + " >>", core::MalformedPdf,
       "Type3 font uses unknown Encoding /Identity-H"},
      {"<< /Subtype /Type3 /Encoding << /Differences [0 /g 1 (s)] >>" + charprocs + " >>", core::MalformedPdf,
       "Type3 Encoding Differences contains an object that is neither an integer nor a name"},
      {"<< /Subtype /Type3 /Encoding << /BaseEncoding /Foo >>" + charprocs + " >>", core::MalformedPdf,
       "Type3 font uses unknown BaseEncoding /Foo"},
      {"<< /Subtype /Type3" + charprocs + " >>", core::MalformedPdf, "Type3 font is missing Encoding"},
      {"<< /Subtype /Type3 /Encoding /WinAnsiEncoding >>", core::MalformedPdf, "Type3 font is missing CharProcs"},
      {"<< /Subtype /Type3 /FontMatrix [1 0 0] /Encoding /WinAnsiEncoding" + charprocs + " >>", core::MalformedPdf,
       "Type3 FontMatrix is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    Document document = test::OpenResourceFixture({Plain(11, c.font)});
    auto built = BuildFont(document);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.code(), c.code);
    EXPECT_EQ(built.message(), c.message);
  }
}

TEST(Type3FontResourcesTest, EncodingReachesGlyphProcedures) {
  // The Differences array counts up from each integer: 1 and 2 are both gg, 3 is nn, 65 is aa, 66
  // is bb. The second 65 then replaces aa with cc, 255 is xx, and yy would be 256. The FontBBox
  // names its corners in reverse, to be sorted into lower left and upper right.
  Document document = test::OpenResourceFixture({
      Plain(11,
            "<< /Subtype /Type3 /FontBBox [500 700 0 -10] /Encoding << /Differences [1 /gg /gg 3 /nn 65 /aa /bb "
            "65 /cc 255 /xx /yy] >> /CharProcs << /gg 12 0 R /bb 12 0 R /cc 13 0 R /xx 12 0 R /yy 12 0 R "
            "/space 12 0 R /nn 14 0 R >> >>"),
      StreamObject(12, "", "250 0 d0"),
      StreamObject(13, "", "0.5 0 0 rg 0 0 10 10 re f"),
  });
  auto built = BuildFont(document);
  ASSERT_TRUE(built) << built.message();
  const Type3FontResource& font = *built.value();
  // The font has no FontMatrix and gets the identity, not the 0.001 scale that is common for other
  // fonts.
  EXPECT_EQ(font.font_matrix, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
  EXPECT_TRUE(font.has_font_bbox);
  EXPECT_EQ(font.font_bbox, (std::array<double, 4>{0, -10, 500, 700}));
  // The font has no Resources entry, so its glyph procedures use those of the content that shows
  // them.
  EXPECT_TRUE(font.uses_caller_resources);
  // 65 was renamed cc, 66 is bb, 32 keeps StandardEncoding's space; yy fell
  // past 255 and nn names no stream.
  std::vector<std::uint32_t> codes;
  // The comparison below relies on the glyphs being iterated in ascending code order.
  for (const auto& [code, glyph] : font.glyphs) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{1, 2, 32, 65, 66, 255}));
  // These compare pointers: codes with the same glyph name share one object. Codes 1 and 66 both
  // read stream 12, but under different names, so they do not share.
  EXPECT_EQ(font.glyphs.at(1), font.glyphs.at(2));
  EXPECT_NE(font.glyphs.at(1), font.glyphs.at(66));  // another name, its own glyph
  EXPECT_EQ(font.glyphs.at(1)->metrics_operator, 1);
  EXPECT_EQ(font.glyphs.at(1)->x_advance, 250);
  // A procedure without valid metrics is kept with kind 0 and costs one warning. The unresolved nn
  // and the out-of-range yy add none.
  EXPECT_EQ(font.glyphs.at(65)->metrics_operator, 0);
  EXPECT_EQ(document.warnings,
            (std::vector<std::string>{"Type3 glyph /cc in font /T has invalid d0/d1 metrics: Type3 CharProc first "
                                      "operator is rg, not d0 or d1; preserving its content with inherited color"}));
}

// A page whose resources hold a Type 1 font, a Type 3 font with square and
// triangle glyphs for codes 65 and 66 under the glyph names `names`, and
// (when `own_resources`) the Type 3 font's own resources naming the font
// itself.
Document OpenPageWithType3(const std::string& own_resources, const std::string& names = "/sq /tri",
                           const std::string& to_unicode = "/ToUnicode 14 0 R") {
  // The names must be two, each with its slash, separated by one space. They go into both
  // Differences and CharProcs, so code 65 always reaches stream 12 and code 66 stream 13, whatever
  // the names are.
  const std::string first = names.substr(0, names.find(' '));
  const std::string second = names.substr(names.find(' ') + 1);
  // The last two arguments are pasted into the font dictionary as they stand; an empty string
  // leaves the entry out.
  return test::OpenResourceFixture({
      Plain(10, "<< /Font << /F1 15 0 R /T3 11 0 R >> >>"),
      Plain(11,
            "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 500 700] "
            "/Encoding << /Differences [65 " + names + "] >> /CharProcs << " + first + " 12 0 R " + second +
                " 13 0 R >> /FirstChar 65 /LastChar 66 /Widths [500 300] " + to_unicode + " " + own_resources +
                " >>"),
      StreamObject(12, "", "500 0 0 0 500 700 d1 0 0 m 500 0 l 500 700 l h f"),
      StreamObject(13, "", "300 0 0 0 300 300 d1 0 0 m 300 0 l 0 300 l h f"),
      StreamObject(14, "", kToUnicodeAB),
      Plain(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
  });
}

TEST(Type3FontResourcesTest, PageResourcesGetType3FontsAndTheirWordProgram) {
  Document document = OpenPageWithType3("");
  std::shared_ptr<const ContentResources> resources = ReadPageResources(document, Ref(10));
  EXPECT_TRUE(document.warnings.empty()) << document.warnings.front();
  ASSERT_EQ(resources->type3_fonts.size(), 1u);
  const Type3FontResource& type3 = *resources->type3_fonts.at("T3");
  EXPECT_EQ(type3.glyphs.size(), 2u);
  EXPECT_EQ(type3.glyphs.at(66)->glyph_box, (std::array<double, 4>{0, 0, 300, 300}));

  const FontResource& font = resources->fonts.at("T3");
  EXPECT_TRUE(font.from_type3);
  ASSERT_TRUE(font.word_program);
  fonts::testing::FreeTypeTestFace face(*font.word_program);
  ASSERT_NE(face.face, nullptr);
  // Each pair holds a corner from the glyph's procedure. The 0.001 matrix makes 1000 glyph units
  // one em, and the corners are expected in the program with their numbers unchanged.
  for (const auto& [scalar, corner] : {std::pair{U'A', std::pair{500L, 700L}}, std::pair{U'B', std::pair{0L, 300L}}}) {
    const FT_UInt glyph = face.CharIndex(scalar);
    // Index 0 is the missing glyph, so this fails if the character map lacks the letter.
    ASSERT_NE(glyph, 0u);
    const auto points = face.Points(glyph);
    EXPECT_NE(std::find(points.begin(), points.end(), corner), points.end());
  }
  EXPECT_FALSE(resources->fonts.at("F1").from_type3);
}

// Accepts every font and uses the PDF font name as the family, so the outcome depends on the glyph
// names alone.
class KeepFamilyPolicy : public FontResourcePolicy {
 public:
  std::string MapFontFamily(std::string_view pdf_font_name, std::string_view) const override {
    return std::string(pdf_font_name);
  }
  core::Result<void> PrepareFont(FontResource&) override { return core::MakeValueResult(); }
};

// Without ToUnicode the glyph names give the text: standard names convert
// the font, so "AB" is shown as text in it; names that give no character
// leave the glyphs painted as shapes, as before.
TEST(Type3FontResourcesTest, GlyphNamesGiveTheTextOfAFontWithoutToUnicode) {
  struct Case {
    const char* names;
    std::size_t runs;
    std::size_t shapes;
  };
  for (const Case& c : {Case{"/A /B", 1, 0}, Case{"/sq /tri", 0, 2}}) {
    SCOPED_TRACE(c.names);
    Document document = OpenPageWithType3("", c.names, "");
    std::shared_ptr<const ContentResources> resources = ReadPageResources(document, Ref(10));
    // Only a converted font is marked from_type3; the same flag decides here between one text run
    // and two painted shapes.
    EXPECT_EQ(resources->fonts.at("T3").from_type3, c.runs == 1);
    PageInput input;
    input.resources = *resources;
    const std::string content = "BT /T3 10 Tf 72 700 Td (AB) Tj ET";
    input.content_streams.emplace_back(content.begin(), content.end());
    KeepFamilyPolicy policy;
    core::Result<layout::Page> page = InterpretPage(input, policy);
    ASSERT_TRUE(page) << page.message();
    ASSERT_EQ(page->text_runs.size(), c.runs);
    EXPECT_EQ(page->shapes.size(), c.shapes);
    if (c.runs == 1) {
      EXPECT_EQ(page->text_runs[0].text, "AB");
      EXPECT_EQ(page->text_runs[0].font_family, resources->fonts.at("T3").family_name);
      EXPECT_DOUBLE_EQ(page->text_runs[0].width, 8.0);  // widths 500 and 300 at 10 pt
    }
  }
}

TEST(Type3FontResourcesTest, FontUsedInsideItsOwnGlyphsIsSkippedOnce) {
  // Object 11 lists itself as Self in its own resources, which would recurse without end if
  // followed.
  Document document = OpenPageWithType3("/Resources << /Font << /Self 11 0 R >> >>");
  std::shared_ptr<const ContentResources> resources = ReadPageResources(document, Ref(10));
  EXPECT_EQ(document.warnings, (std::vector<std::string>{"Skipping cyclic Type3 font /Self"}));
  const Type3FontResource& type3 = *resources->type3_fonts.at("T3");
  EXPECT_FALSE(type3.uses_caller_resources);
  EXPECT_TRUE(type3.resources.type3_fonts.empty());
  // Only the glyph procedures of the inner reference are dropped; Self keeps its ordinary font
  // entry.
  EXPECT_EQ(type3.resources.fonts.count("Self"), 1u);
}

class RefusingPolicy : public FontResourcePolicy {
 public:
  std::string MapFontFamily(std::string_view pdf_font_name, std::string_view) const override {
    return std::string(pdf_font_name);
  }
  core::Result<void> PrepareFont(FontResource& font) override {
    // Fonts without a program pass, so F1 adds no warning and the only refusal is that of T3.
    if (!font.word_program) return core::MakeValueResult();
    return core::MakeErrorResult(core::Unsupported, "refused " + font.family_name);
  }
};

TEST(Type3FontResourcesTest, PolicyRefusalDropsTheType3Program) {
  // This first reading supplies the program and the family name that the refused reading is
  // compared with.
  Document plain = OpenPageWithType3("");
  std::shared_ptr<const ContentResources> read = ReadPageResources(plain, Ref(10));
  ASSERT_TRUE(read->fonts.at("T3").word_program);
  const std::string family = read->fonts.at("T3").family_name;

  // The same file, opened with a policy that refuses every program.
  auto opened = OpenDocument(std::vector<std::uint8_t>(plain.file_bytes().begin(), plain.file_bytes().end()),
                             test::kTestStreamLimit, {}, {}, {}, std::make_shared<RefusingPolicy>());
  ASSERT_TRUE(opened);
  Document& document = opened.value();
  std::shared_ptr<const ContentResources> resources = ReadPageResources(document, Ref(10));
  const FontResource& font = resources->fonts.at("T3");
  // A refusal removes the program and the from_type3 mark together, while program_as_read keeps
  // the same bytes. The policy's message becomes the document's only warning.
  EXPECT_FALSE(font.word_program);
  EXPECT_FALSE(font.from_type3);
  ASSERT_TRUE(font.program_as_read);
  EXPECT_EQ(*font.program_as_read, *read->fonts.at("T3").word_program);
  EXPECT_EQ(document.warnings, (std::vector<std::string>{"refused " + family}));
}

TEST(Type3FontResourcesTest, NestingLimit) {
  Document document = OpenPageWithType3("");
  std::set<std::uint32_t> path;
  ContentResources out;
  // The limit itself is still allowed; one level more is refused.
  EXPECT_TRUE(document.ReadType3FontResources(Ref(10), out, kMaxType3FontNesting, path));
  auto deeper = document.ReadType3FontResources(Ref(10), out, kMaxType3FontNesting + 1, path);
  ASSERT_FALSE(deeper);
  EXPECT_EQ(deeper.code(), core::LimitExceeded);
  EXPECT_EQ(deeper.message(), "PDF Type3 font resource nesting exceeds the limit");
}

}  // namespace
}  // namespace nxpdf::pdf
