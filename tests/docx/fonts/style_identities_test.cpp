/*
 * Checks the pass that gives bold, italic and bold italic text a font family of its own when only
 * the regular program is embedded. PrepareWordStyleIdentities copies the regular program under a
 * derived family name, moves the affected runs and spans to that name and counts its work in
 * font_identity_constraints. Each made font carries a record of its source, which lets a later
 * pass reuse it and lets BuildIdentitySourceMap lead the name back to the source family. Families
 * that cannot be prepared keep their runs and are reported as retained. Expected names are
 * computed independently in Python, so the tests do not repeat the pass's own hashing.
 */
#include "docx/fonts/style_identities.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "editable_font_fixtures.h"

namespace nxpdf::docx {
namespace {

using testing::DocumentOfPages;
using testing::Font;
using testing::MadeFont;
using testing::TextIn;
using testing::ShearedRun;

// The identity family a style of the family must get: "PDFI" and the first 24
// digits of SHA-256 over family, a zero byte, the regular program and the
// style number, worked out by python's hashlib.
std::string ExpectedIdentity(const std::string& family, const layout::SharedProgram& program, int style) {
  // One interpreter start per family and program gives all four styles.
  static std::map<std::pair<std::string, std::vector<std::uint8_t>>, std::vector<std::string>> known;
  // Indexing creates an empty list on first use, and empty means "not worked out yet". A failed
  // Python start leaves it empty, so the next call tries again.
  auto& names = known[{family, *program}];
  if (names.empty()) {
    // The family is pasted into a Python bytes literal, so it has to be ASCII without quotes or
    // backslashes. The script prints four lines, one for each style from 0 to 3, and line s
    // becomes names[s].
    const auto hex = testing::FontToolsReading(
        *program, "data = open(sys.argv[1], 'rb').read()\nfor s in range(4):\n    print(hashlib.sha256(b'" + family +
                      "\\x00' + data + bytes([s])).hexdigest()[:24])");
    EXPECT_TRUE(hex.has_value());
    if (!hex) return std::string();
    std::istringstream lines(*hex);
    for (std::string line; std::getline(lines, line);) names.push_back("PDFI" + line);
  }
  // Short output gives an empty string instead of an index past the end. The style must lie
  // between 0 and 3.
  return names.size() == 4 ? names[style] : std::string();
}

const char* kBudgetMessage = "identity preparation or bounded resource budget failed";

// In a style number, bit 0 is bold and bit 1 is italic: 0 is regular, 1 bold, 2 italic and 3 both.
struct UsageCase {
  const char* name;
  std::set<int> programs;      // style numbers that have an embedded program
  std::vector<int> run_styles;  // one run per entry
  std::set<int> identities;    // styles expected to move to an identity
};

class StyleIdentityUsage : public ::testing::TestWithParam<UsageCase> {};

// Builds one page from the case, runs the pass and compares families, counters, added fonts and
// their records with what the case expects.
TEST_P(StyleIdentityUsage, IdentitiesOnlyForStylesWithoutProgram) {
  const UsageCase& c = GetParam();
  // Styles other than regular get a different program, so an identity copied from the wrong one
  // fails the source_program check.
  const auto regular = MadeFont("plain.ttf");
  const auto other = MadeFont("plain_alt.ttf");
  NXPDF_REQUIRE_MADE_FONTS(regular && other);

  layout::Page page;
  for (int style : c.programs) {
    page.embedded_fonts.push_back(Font("Body", style == 0 ? regular : other, style & 1, style & 2));
  }
  for (int style : c.run_styles) page.text_runs.push_back(TextIn("text", "Body", style & 1, style & 2));
  // The pass appends its fonts after the existing ones, so this count is also the index of the
  // first added font.
  const std::size_t fonts_before = page.embedded_fonts.size();

  Document document = PrepareWordStyleIdentities(DocumentOfPages({page}));

  const auto& out = document.pages[0];
  // Runs are counted here, not styles: "RegularAndBold" prepares one font but binds two runs.
  std::uint64_t bound = 0;
  for (std::size_t i = 0; i < c.run_styles.size(); ++i) {
    const int style = c.run_styles[i];
    if (c.identities.contains(style)) {
      EXPECT_EQ(out.text_runs[i].font_family, ExpectedIdentity("Body", regular, style)) << "run " << i;
      ++bound;
    } else {
      EXPECT_EQ(out.text_runs[i].font_family, "Body") << "run " << i;
    }
  }
  const auto& counters = document.font_identity_constraints;
  EXPECT_EQ(counters.prepared_fonts, c.identities.size());
  EXPECT_EQ(counters.reused_fonts, 0u);
  EXPECT_EQ(counters.bound_run_fonts, bound);
  EXPECT_EQ(counters.bound_span_fonts, 0u);
  EXPECT_TRUE(counters.retained_families.empty());
  ASSERT_EQ(out.embedded_fonts.size(), fonts_before + c.identities.size());
  std::set<std::string> added;
  for (std::size_t i = fonts_before; i < out.embedded_fonts.size(); ++i) {
    const auto& font = out.embedded_fonts[i];
    added.insert(font.name);
    // The family name itself now stands for the style, so the font is listed as the plain face of
    // that family even when it serves bold or italic text.
    EXPECT_EQ(font.bold, 0);
    EXPECT_EQ(font.italic, 0);
    // Checked with an assertion because the record is dereferenced right after.
    ASSERT_NE(docx::WordState(font).style_identity, nullptr);
    EXPECT_EQ(docx::WordState(font).style_identity->source_family, "Body");
    EXPECT_EQ(docx::WordState(font).style_identity->identity_family, font.name);
    EXPECT_EQ(docx::WordState(font).style_identity->source_program, regular);  // the same object
    EXPECT_EQ(docx::WordState(font).style_identity->identity_program, font.program);
  }
  std::set<std::string> expected;
  // Together with the size check above, equality of these sets shows that no identity was added
  // twice.
  for (int style : c.identities) expected.insert(ExpectedIdentity("Body", regular, style));
  EXPECT_EQ(added, expected);
  EXPECT_TRUE(out.warnings.empty());
}

// The expectations fit one rule: identities appear where at least two used styles would share the
// regular program. In "BoldAndItalicWithoutRegularText" bold and italic both fall back on it, so
// both move. In "BoldItalicOnlyMissingStyle" bold has its own program, bold italic alone uses the
// regular one, and nothing moves. "NoRegularProgram" has no regular program to copy from.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleIdentityUsage,
    ::testing::Values(UsageCase{"RegularOnly", {0}, {0, 0}, {}},
                      UsageCase{"EveryUsedStyleHasProgram", {0, 1}, {0, 1}, {}},
                      UsageCase{"RegularAndBold", {0}, {0, 1, 1}, {1}},
                      UsageCase{"NoRegularProgram", {1}, {1, 2}, {}},
                      UsageCase{"BoldAndItalicWithoutRegularText", {0}, {1, 2}, {1, 2}},
                      UsageCase{"BoldItalicOnlyMissingStyle", {0, 1}, {1, 3}, {}},
                      UsageCase{"AllFourStylesRegularProgramOnly", {0}, {3, 0, 2, 1}, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StyleIdentityProgram, RenamedCopyCarriesTheIdentityFamily) {
  const auto regular = MadeFont("plain.ttf");
  NXPDF_REQUIRE_MADE_FONTS(regular);
  layout::Page page;
  page.embedded_fonts.push_back(Font("Body", regular));
  page.text_runs = {TextIn("a", "Body"), TextIn("b", "Body", true)};
  Document document = PrepareWordStyleIdentities(DocumentOfPages({page}));
  ASSERT_EQ(document.pages[0].embedded_fonts.size(), 2u);
  // Index 0 is the embedded source and index 1 the font that the pass appended for the bold run.
  const auto& identity = document.pages[0].embedded_fonts[1];
  // Name record 1 is the family name in the OpenType name table. It must match the name used by
  // the runs, or the program and the text would disagree about the family.
  const auto family = testing::FontToolsReading(*identity.program, "print(font['name'].getDebugName(1))");
  ASSERT_TRUE(family.has_value());
  EXPECT_EQ(*family, ExpectedIdentity("Body", regular, 1));
  // The glyphs are the regular program's: only the names changed.
  const auto glyphs = testing::FontToolsReading(*identity.program, "print(len(font.getGlyphOrder()))");
  // The reading is optional, so a failed one compares unequal to the text and fails here without a
  // dereference.
  EXPECT_EQ(glyphs, "96");
}

struct ShearCase {
  const char* name;
  double a, b, c, d;
  bool vertical;
  bool oblique;
};

class SyntheticOblique : public ::testing::TestWithParam<ShearCase> {};

// The shear alone does not decide. "Mirrored" has c / d = 0.2, inside the range, and is refused
// for its negative a; vertical text is refused at the same shear. A little rotation is tolerated:
// b / a of 0.009 / 10 = 0.0009 passes, while 0.02 / 10 = 0.002 does not.
TEST_P(SyntheticOblique, ShearOfTheTextMatrix) {
  const ShearCase& s = GetParam();
  EXPECT_EQ(IsSyntheticObliqueRun(ShearedRun("x", "Body", s.a, s.b, s.c, s.d, s.vertical)), s.oblique);
}

// Shears are c / d of the PDF matrix: 0.2 is a typical slanted roman, 0.1
// too little; 0.1405 and 0.364 are the ends of the accepted range.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyntheticOblique,
    ::testing::Values(ShearCase{"Shear02", 10, 0, 2, 10, false, true},
                      ShearCase{"Shear01", 10, 0, 1, 10, false, false},
                      ShearCase{"Shear02Vertical", 10, 0, 2, 10, true, false},
                      ShearCase{"LowerEnd", 1, 0, 0.1405, 1, false, true},
                      ShearCase{"BelowLowerEnd", 1, 0, 0.1404, 1, false, false},
                      ShearCase{"UpperEnd", 1, 0, 0.364, 1, false, true},
                      ShearCase{"AboveUpperEnd", 1, 0, 0.3641, 1, false, false},
                      ShearCase{"BackSlant", 10, 0, -2, 10, false, false},
                      ShearCase{"Mirrored", -10, 0, 2, 10, false, false},
                      ShearCase{"UpsideDown", 10, 0, 2, -10, false, false},
                      ShearCase{"SlightRotation", 10, 0.009, 2, 10, false, true},
                      ShearCase{"Rotated", 10, 0.02, 2, 10, false, false},
                      ShearCase{"Upright", 10, 0, 0, 10, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StyleIdentityOblique, SlantedRunWithoutItalicByteTakesTheItalicIdentity) {
  const auto regular = MadeFont("plain.ttf");
  NXPDF_REQUIRE_MADE_FONTS(regular);
  layout::Page page;
  page.embedded_fonts.push_back(Font("Body", regular));
  // The shears are 2 / 10 = 0.2, which counts as italic, and 1 / 10 = 0.1, which stays regular.
  page.text_runs = {TextIn("upright", "Body"), ShearedRun("slanted", "Body", 10, 0, 2, 10),
                    ShearedRun("barely", "Body", 10, 0, 1, 10)};
  Document document = PrepareWordStyleIdentities(DocumentOfPages({page}));
  const auto& runs = document.pages[0].text_runs;
  EXPECT_EQ(runs[0].font_family, "Body");
  EXPECT_EQ(runs[1].font_family, ExpectedIdentity("Body", regular, 2));
  EXPECT_EQ(runs[2].font_family, "Body");
  EXPECT_EQ(runs[1].italic, 0);  // the byte stays; only the family moves
  // The upright and the barely slanted run share the regular font, so only the italic identity is
  // made.
  EXPECT_EQ(document.font_identity_constraints.prepared_fonts, 1u);
}

// What a run of the pass leaves behind, for comparing two runs.
using Snapshot = std::tuple<std::vector<std::string>, std::vector<std::tuple<std::string, int, int, const void*>>,
                            std::vector<std::string>>;

// Walks the places that TwoPageDocument fills, in a fixed order, so two snapshots are equal only
// if families, fonts and warnings match one by one.
Snapshot Take(const Document& document) {
  Snapshot snapshot;
  for (const auto& page : document.pages) {
    for (const auto& run : page.text_runs) {
      std::get<0>(snapshot).push_back(run.font_family);
      for (const auto& span : run.rich_text_spans) std::get<0>(snapshot).push_back(span.font_family);
    }
    for (const auto& paragraph : page.paragraphs) {
      for (const auto& run : paragraph.runs) std::get<0>(snapshot).push_back(run.font_family);
    }
    for (const auto& font : page.embedded_fonts) {
      // The program is compared by address. A second pass that rebuilt an identity with equal
      // bytes would still show up as a difference.
      std::get<1>(snapshot).emplace_back(font.name, font.bold, font.italic, font.program.get());
    }
    for (const auto& warning : page.warnings) std::get<2>(snapshot).push_back(warning);
  }
  for (const auto& run : document.header_story.runs) std::get<0>(snapshot).push_back(run.font_family);
  return snapshot;
}

// Two pages of a family embedded only in regular style, with bold and italic
// runs, a bold span and a bold header run; a second family is retained.
Document TwoPageDocument(const layout::SharedProgram& regular, const layout::SharedProgram& restricted) {
  // "Body" appears in three used styles across both pages. "Locked" is also shown in regular and
  // bold, so it would need an identity too, and its program decides that it gets none.
  layout::Page first;
  first.embedded_fonts = {Font("Body", regular), Font("Locked", restricted)};
  first.text_runs = {TextIn("a", "Body"), TextIn("b", "Body", true), TextIn("c", "Locked"), TextIn("d", "Locked", true)};
  layout::TextRun with_span = TextIn("e", "Body");
  layout::RichTextSpan span;
  span.text = "e";
  span.font_family = "Body";
  // Only the span is bold while its run is regular, which separates the span counter from the run
  // counter.
  span.bold = true;
  with_span.rich_text_spans.push_back(span);
  first.text_runs.push_back(with_span);
  layout::Page second;
  second.embedded_fonts = {Font("Body", regular)};
  layout::Paragraph paragraph;
  paragraph.runs = {TextIn("f", "Body", false, true), TextIn("g", "Body", true)};
  second.paragraphs.push_back(paragraph);
  Document document = DocumentOfPages({first, second});
  document.header_story.runs.push_back(TextIn("h", "Body", true));
  return document;
}

TEST(StyleIdentityRerun, SecondRunReusesTheFirstRunsFonts) {
  const auto regular = MadeFont("plain.ttf");
  const auto restricted = MadeFont("noedit.ttf");
  NXPDF_REQUIRE_MADE_FONTS(regular && restricted);

  Document once = PrepareWordStyleIdentities(TwoPageDocument(regular, restricted));
  const Snapshot first = Take(once);
  // Copied out before the document is moved into the second pass.
  const FontIdentityConstraints counted = once.font_identity_constraints;
  // By hand: styles 1 and 2 of Body are new; bold runs b, g, h and italic run
  // f bind (4 runs), the bold span of e binds once; Locked is refused.
  EXPECT_EQ(counted.prepared_fonts, 2u);
  EXPECT_EQ(counted.reused_fonts, 0u);
  EXPECT_EQ(counted.bound_run_fonts, 4u);
  EXPECT_EQ(counted.bound_span_fonts, 1u);
  ASSERT_EQ(counted.retained_families.size(), 1u);
  EXPECT_EQ(counted.retained_families[0],
            "Word style identity retained 'Locked': editable TrueType identity preparation is unavailable");

  // The runs enter this pass already carrying identity names, so it has to recognise its own
  // earlier fonts and not treat those names as new families.
  Document twice = PrepareWordStyleIdentities(std::move(once));
  EXPECT_EQ(Take(twice), first);
  const auto& again = twice.font_identity_constraints;
  EXPECT_EQ(again.prepared_fonts, 0u);
  EXPECT_EQ(again.reused_fonts, 2u);
  // Bindings count afresh on each pass, so runs that already carry the identity name are counted
  // again.
  EXPECT_EQ(again.bound_run_fonts, 4u);
  EXPECT_EQ(again.bound_span_fonts, 1u);
  EXPECT_EQ(again.retained_families, counted.retained_families);
  // The retained warning stays single on the first page.
  const auto& warnings = twice.pages[0].warnings;
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), counted.retained_families[0]), 1);
}

// Identity fonts made by hand: the source map may only send a name back to
// a family whose plain regular program the identity was copied from.
TEST(StyleIdentityRerun, SourceMapTrustsOnlyIdentitiesOfThisPass) {
  // These are filler bytes, not fonts. The map is built by comparing records and programs, so this
  // test needs no fixture fonts and does not skip.
  const auto regular = std::make_shared<const std::vector<std::uint8_t>>(8, std::uint8_t{1});
  const auto other = std::make_shared<const std::vector<std::uint8_t>>(8, std::uint8_t{2});
  const auto copy = std::make_shared<const std::vector<std::uint8_t>>(8, std::uint8_t{3});
  // The name goes to the embedded font, while the record's identity_family stays "PDFIa". Passing
  // another name therefore makes a font that no longer agrees with its record.
  const auto identity = [&](std::string name, std::string source, layout::SharedProgram source_program) {
    auto record = std::make_shared<docx::WordStyleIdentity>();
    record->source_family = std::move(source);
    record->identity_family = "PDFIa";
    record->source_program = std::move(source_program);
    record->identity_program = copy;
    layout::EmbeddedFont font = Font(std::move(name), copy);
    docx::EditWordState(font).style_identity = std::move(record);
    return font;
  };
  struct Case {
    const char* name;
    std::vector<layout::EmbeddedFont> fonts;
    std::map<std::string, std::string> expected;
  };
  layout::EmbeddedFont bold_regular = Font("Body", regular, true);
  // The first case meets the conditions and the others each break one: the source program is gone,
  // it is embedded only as bold, the font's name differs from its record, or one name leads to two
  // families. An ambiguous name is dropped altogether, with no preference for the first family.
  const std::vector<Case> cases = {
      {"MadeFromThePlainRegular", {Font("Body", regular), identity("PDFIa", "Body", regular)}, {{"PDFIa", "Body"}}},
      {"SourceProgramNoLongerEmbedded", {Font("Body", other), identity("PDFIa", "Body", regular)}, {}},
      {"PlainProgramOnlyInAnotherStyle", {bold_regular, identity("PDFIa", "Body", regular)}, {}},
      {"RenamedIdentityFont", {Font("Body", regular), identity("Renamed", "Body", regular)}, {}},
      {"TwoSourceFamilies",
       {Font("Body", regular), Font("Text", regular), identity("PDFIa", "Body", regular),
        identity("PDFIa", "Text", regular)},
       {}},
  };
  for (const auto& c : cases) {
    layout::Page page;
    page.embedded_fonts = c.fonts;
    EXPECT_EQ(BuildIdentitySourceMap(DocumentOfPages({page})), c.expected) << c.name;
  }
}

TEST(StyleIdentityRerun, SameFontGivesTheSameFamilyInAnotherDocument) {
  const auto regular = MadeFont("plain.ttf");
  NXPDF_REQUIRE_MADE_FONTS(regular);
  // A separate copy of the bytes: the name depends on them, not on the object.
  const auto copy = std::make_shared<const std::vector<std::uint8_t>>(*regular);
  std::vector<std::string> families;
  // Each round builds a new document, so the name cannot come from state kept in the first one.
  for (const auto& program : {regular, copy}) {
    layout::Page page;
    page.embedded_fonts.push_back(Font("Body", program));
    page.text_runs = {TextIn("a", "Body"), TextIn("b", "Body", true)};
    Document document = PrepareWordStyleIdentities(DocumentOfPages({page}));
    families.push_back(document.pages[0].text_runs[1].font_family);
  }
  EXPECT_EQ(families[0], families[1]);
  // Equality alone would also hold if both names were wrong in the same way, hence the check
  // against the independent value.
  EXPECT_EQ(families[0], ExpectedIdentity("Body", regular, 1));
}

struct RetainCase {
  const char* name;
  // The value "=" asks for the regular program's own bytes in a second buffer.
  const char* second_regular;  // another regular "Body" font on page 2, or ""
  const char* regular;         // the regular program's fixture ("junk": not a font)
  const char* reason;          // "" when the family is prepared
};

class StyleIdentityRetained : public ::testing::TestWithParam<RetainCase> {};

// Page 1 shows the family in regular and bold, page 2 in italic. A prepared family therefore
// yields two identities, and a retained one must leave the runs on both pages alone.
TEST_P(StyleIdentityRetained, FamilyKeepsItsRunsAndIsReported) {
  const RetainCase& c = GetParam();
  const bool junk = std::string(c.regular) == "junk";
  // Sixty-four equal bytes stand in for a program that is present but cannot be parsed.
  const auto regular = junk ? std::make_shared<const std::vector<std::uint8_t>>(64, std::uint8_t{7})
                            : MadeFont(c.regular);
  NXPDF_REQUIRE_MADE_FONTS(regular);
  layout::Page first;
  first.embedded_fonts.push_back(Font("Body", regular));
  first.text_runs = {TextIn("a", "Body"), TextIn("b", "Body", true)};
  layout::Page second;
  if (*c.second_regular == '=') {
    // Equal bytes in another buffer are the same program.
    second.embedded_fonts.push_back(Font("Body", std::make_shared<const std::vector<std::uint8_t>>(*regular)));
  } else if (*c.second_regular != '\0') {
    const auto other = MadeFont(c.second_regular);
    NXPDF_REQUIRE_MADE_FONTS(other);
    second.embedded_fonts.push_back(Font("Body", other));
  }
  second.text_runs = {TextIn("c", "Body", false, true)};
  Document document = PrepareWordStyleIdentities(DocumentOfPages({first, second}));
  const auto& counters = document.font_identity_constraints;
  // An empty reason marks the case that must succeed, so the checks for a retained family below do
  // not apply to it.
  if (*c.reason == '\0') {
    EXPECT_TRUE(counters.retained_families.empty());
    EXPECT_EQ(counters.prepared_fonts, 2u);
    return;
  }
  const std::string message = std::string("Word style identity retained 'Body': ") + c.reason;
  EXPECT_EQ(counters.retained_families, std::vector<std::string>{message});
  // The report goes to the first page only, although the second page uses the family too.
  EXPECT_EQ(document.pages[0].warnings, std::vector<std::string>{message});
  EXPECT_TRUE(document.pages[1].warnings.empty());
  EXPECT_EQ(counters.prepared_fonts, 0u);
  EXPECT_EQ(counters.bound_run_fonts, 0u);
  EXPECT_EQ(document.pages[0].text_runs[1].font_family, "Body");
  EXPECT_EQ(document.pages[1].text_runs[0].font_family, "Body");
  // The count is still one, so a refused family leaves no half-made font behind.
  EXPECT_EQ(document.pages[0].embedded_fonts.size(), 1u);
}

// A family needs one regular program across the whole document, judged by its bytes: different
// bytes on page 2 are a conflict, equal bytes in another buffer are not. The last three cases fail
// for different causes but share one message.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleIdentityRetained,
    ::testing::Values(
        RetainCase{"DifferentRegularPrograms", "plain_alt.ttf", "plain.ttf", "conflicting source programs"},
        RetainCase{"EqualBytesInTwoBuffers", "=", "plain.ttf", ""},
        RetainCase{"EditingForbidden", "", "noedit.ttf", "editable TrueType identity preparation is unavailable"},
        RetainCase{"CffOutlines", "", "cff.otf", "editable TrueType identity preparation is unavailable"},
        RetainCase{"NotAFont", "", "junk", "editable TrueType identity preparation is unavailable"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StyleIdentityLimits, TheTwoHundredFiftySixthIdentityIsMadeAndTheNextRefused) {
  const auto regular = MadeFont("plain.ttf");
  NXPDF_REQUIRE_MADE_FONTS(regular);
  // 257 families, each embedded in regular style and shown regular and bold:
  // one identity each. Names sort as numbered.
  layout::Page page;
  // The zero padding makes text order equal number order, so "F256" comes last and is the family
  // that meets the limit. The families share one program, yet each needs its own identity because
  // the family name is part of the hash.
  for (int i = 0; i < 257; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%03d", i);
    page.embedded_fonts.push_back(Font(name, regular));
    page.text_runs.push_back(TextIn("r", name));
    page.text_runs.push_back(TextIn("b", name, true));
  }
  Document document = PrepareWordStyleIdentities(DocumentOfPages({page}));
  const auto& counters = document.font_identity_constraints;
  EXPECT_EQ(counters.prepared_fonts, 256u);
  EXPECT_EQ(counters.bound_run_fonts, 256u);
  EXPECT_EQ(counters.retained_families,
            std::vector<std::string>{std::string("Word style identity retained 'F256': ") + kBudgetMessage});
  const auto& runs = document.pages[0].text_runs;
  // Two runs are added per family, so the bold run of family i is at 2 * i + 1: 511 for "F255" and
  // 513 for "F256".
  EXPECT_EQ(runs[2 * 255 + 1].font_family, ExpectedIdentity("F255", regular, 1));
  EXPECT_EQ(runs[2 * 256 + 1].font_family, "F256");
  EXPECT_EQ(document.pages[0].embedded_fonts.size(), 257u + 256u);
}

TEST(StyleIdentityPlaces, MarginAndFlowTextBindOnTheirPages) {
  const auto regular = MadeFont("plain.ttf");
  NXPDF_REQUIRE_MADE_FONTS(regular);
  // The family's fonts and regular text live on page 2 only.
  layout::Page first;
  // This page alone holds the source font, so text bound to page 1 can get its identity only if
  // the pass looks for the regular program across the document.
  layout::Page second;
  second.embedded_fonts.push_back(Font("Body", regular));
  second.text_runs.push_back(TextIn("r", "Body"));
  Document document = DocumentOfPages({first, second});
  document.header_story.runs.push_back(TextIn("header", "Body", true));
  RepeatedMarginRun folio;
  folio.run = TextIn("1", "Body", false, true);
  document.footer_story.repeated_runs.push_back(folio);
  StoryParagraph on_second;
  // Page numbers count from zero, so 1 is the second page.
  on_second.page = 1;
  on_second.paragraph.Edit().runs.push_back(TextIn("flow", "Body", true, true));
  StoryParagraph out_of_range;
  // The document has two pages, so this index points past the end. The paragraph must still be
  // bound, and its font needs a page to go to.
  out_of_range.page = 9;
  out_of_range.paragraph.Edit().runs.push_back(TextIn("stray", "Body", true, true));
  document.document_flow.text_containers.push_back({on_second, out_of_range});

  document = PrepareWordStyleIdentities(std::move(document));

  const std::string bold = ExpectedIdentity("Body", regular, 1);
  const std::string italic = ExpectedIdentity("Body", regular, 2);
  const std::string bold_italic = ExpectedIdentity("Body", regular, 3);
  EXPECT_EQ(document.header_story.runs[0].font_family, bold);
  EXPECT_EQ(document.footer_story.repeated_runs[0].run.font_family, italic);
  EXPECT_EQ(document.document_flow.text_containers[0][0].paragraph->runs[0].font_family, bold_italic);
  EXPECT_EQ(document.document_flow.text_containers[0][1].paragraph->runs[0].font_family, bold_italic);
  std::vector<std::string> first_fonts;
  for (const auto& font : document.pages[0].embedded_fonts) first_fonts.push_back(font.name);
  std::vector<std::string> second_fonts;
  for (const auto& font : document.pages[1].embedded_fonts) second_fonts.push_back(font.name);
  // Margin text and the stray story paragraph hand their fonts to page 1,
  // the story paragraph of page 2 to page 2; each font is listed once.
  EXPECT_EQ(first_fonts, (std::vector<std::string>{bold, italic, bold_italic}));
  EXPECT_EQ(second_fonts, (std::vector<std::string>{"Body", bold_italic}));
  // The four are the header, the footer folio and the two flow paragraphs. The regular run on page
  // 2 keeps its family and does not count.
  EXPECT_EQ(document.font_identity_constraints.bound_run_fonts, 4u);
}

TEST(StyleIdentityPlaces, ListMarkerCountsAsRegularText) {
  const auto regular = MadeFont("plain.ttf");
  NXPDF_REQUIRE_MADE_FONTS(regular);
  // Bold text plus a list marker in the family: the marker is the regular
  // use that makes the bold style need an identity.
  layout::Page page;
  page.embedded_fonts.push_back(Font("Body", regular));
  layout::Paragraph item;
  item.list_kind = layout::ListKind::kBullet;
  item.marker_style.font_family = "Body";
  item.runs.push_back(TextIn("item", "Body", true));
  page.paragraphs.push_back(item);
  // The copy keeps its bold "Body" run but is no list item, so its marker style is not shown as
  // text. That style names "Other", a family with no embedded font.
  layout::Paragraph unlabelled = item;
  unlabelled.list_kind = layout::ListKind::kNone;
  unlabelled.marker_style.font_family = "Other";
  page.paragraphs.push_back(unlabelled);
  Document document = PrepareWordStyleIdentities(DocumentOfPages({page}));
  EXPECT_EQ(document.pages[0].paragraphs[0].runs[0].font_family, ExpectedIdentity("Body", regular, 1));
  // The marker is regular text, so it stays with the source family while the bold run beside it
  // moves.
  EXPECT_EQ(document.pages[0].paragraphs[0].marker_style.font_family, "Body");
  // One bold run from each paragraph; the marker adds nothing to the count.
  EXPECT_EQ(document.font_identity_constraints.bound_run_fonts, 2u);
}

// The counters start with leftovers from an earlier pass. They must be cleared even though there
// is no page to work on, or old results would be read as this pass's own.
TEST(StyleIdentityPlaces, DocumentWithoutPagesOnlyResetsTheCounters) {
  Document document;
  document.font_identity_constraints.prepared_fonts = 3;
  document.font_identity_constraints.retained_families = {"old"};
  document.header_story.runs.push_back(TextIn("x", "Body", true));
  document = PrepareWordStyleIdentities(std::move(document));
  EXPECT_EQ(document.font_identity_constraints.prepared_fonts, 0u);
  EXPECT_TRUE(document.font_identity_constraints.retained_families.empty());
  // The bold header run has no embedded program to draw on, so its family stays as it was.
  EXPECT_EQ(document.header_story.runs[0].font_family, "Body");
}

}  // namespace
}  // namespace nxpdf::docx
