/*
 * Checks how embedded fonts are judged for Word: a CJK verdict per font key, and three sets of
 * families derived from the natural text that uses them. Documents come from ReflowedDocument,
 * whose plans let every paragraph flow, and tests then spoil single conditions. TestQueries stands
 * in for the natural-text questions, so a paragraph counts by its structure order and the
 * page-flow answer is a constant. The programs differ in code pages, cmaps, ASCII coverage and
 * glyph widths, and the expected sets follow from those differences.
 */
#include "docx/planning/font_passes/embedded_font_audit.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cjk_font_fixtures.h"
#include "docx/fonts/run_word_state.h"
#include "docx/fonts/style_identities.h"
#include "docx/planning/font_passes/editable_coverage.h"
#include "fonts/sfnt_directory.h"

namespace nxpdf::docx {
namespace {

using testing::CjkFont;
using testing::Font;
using testing::ParagraphOf;
using testing::ReflowedDocument;
using testing::ReflowedPage;
using testing::TestQueries;
using testing::TextIn;

using Names = FontFamilySet;

// GTEST_SKIP returns from the enclosing function, so use this directly in a test body and before
// any program is dereferenced. The braced list needs arguments of one type.
#define REQUIRE_FONTS(...)                                                                        \
  for (const auto& required : {__VA_ARGS__}) {                                                    \
    if (!required) GTEST_SKIP() << "python3-fonttools is needed to make the CJK test fonts";     \
  }

TEST(EmbeddedFontAudit, FaceVerdictsJudgeTheFirstProgramOfEachKey) {
  const auto cjk = CjkFont("cjk.ttf");
  const auto latin = CjkFont("latin.ttf");
  const auto os2v0 = CjkFont("os2v0.ttf");
  const auto symbol = CjkFont("symbol.ttf");
  REQUIRE_FONTS(cjk, latin, os2v0, symbol);
  // Sixty-four bytes of 0x41 still get a verdict, false, whereas the zero-length program gets no
  // entry at all: "Empty" is missing from the expected map.
  const auto not_a_font = std::make_shared<const std::vector<std::uint8_t>>(64, 0x41);
  const auto empty = std::make_shared<const std::vector<std::uint8_t>>();

  Document document = testing::DocumentOfPages(
      {ReflowedPage({Font("Cjk", cjk), Font("Latin", latin), Font("Version0", os2v0), Font("Symbol", symbol),
                     Font("Blob", not_a_font), Font("Empty", empty), Font("Mixed", latin, true)},
                    {}),
       // Later programs of a key already judged are not read again.
       ReflowedPage({Font("Latin", cjk), Font("Mixed", cjk), Font("Mixed", cjk, true, true)}, {})});
  const EmbeddedFontAudit audit = AuditEmbeddedFontsForWord(document, false, TestQueries(false));
  // In the key, the second number is the bold flag and the first is Font's fourth argument.
  // "Mixed" thus has three keys: the bold one is false from the Latin program, the other two true
  // from the CJK one. "Latin" stays false although page two offers a CJK program for it.
  // "Version0" has the GB2312 bit set by the script, but a version 0 OS/2 table has no code page
  // fields.
  const std::map<FontStyleKey, bool> expected = {
      {{0, 0, "Cjk"}, true},      {{0, 0, "Latin"}, false},  {{0, 0, "Version0"}, false},
      {{0, 0, "Symbol"}, false},  {{0, 0, "Blob"}, false},   {{0, 1, "Mixed"}, false},
      {{0, 0, "Mixed"}, true},    {{1, 1, "Mixed"}, true},
  };
  EXPECT_EQ(audit.cjkFaceVerdicts, expected);
  EXPECT_TRUE(audit.charsetExemptFamilies.empty());
  EXPECT_TRUE(audit.fullWidthFamilies.empty());
  EXPECT_TRUE(audit.complexScriptFamilies.empty());
}

// The flowing member becomes the fixed page-flow answer of TestQueries. The three sets are what
// the audit must return when classification is switched on.
struct ClassCase {
  const char* name;
  std::vector<layout::EmbeddedFont> fonts;
  std::vector<layout::TextRun> runs;  // natural text of the family "F"
  bool flowing = false;
  Names exempt;
  Names full_width;
  Names complex;
};

TEST(EmbeddedFontAudit, ClassifiesNaturalTextFamilies) {
  const auto cjk = CjkFont("cjk.ttf");
  const auto noascii = CjkFont("cjk_noascii.ttf");
  const auto extra = CjkFont("cjk_extra.ttf");
  const auto latin = CjkFont("latin.ttf");
  const auto symbol_too = CjkFont("cjk_symbol_too.ttf");
  REQUIRE_FONTS(cjk, noascii, extra, latin, symbol_too);
  const Names f = {"F"};
  layout::TextRun spans = TextIn("\u4E00", "F");
  // A single empty span is enough to reject the family. The text itself would pass, since U+4E00
  // is mapped and has full width in this program.
  spans.rich_text_spans.emplace_back();

  // The first three rows show how the sets interact for the same text. Flowing text with complete
  // ASCII is both exempt and full width. Not flowing, it is full width alone if ASCII is
  // incomplete, and exempt alone if ASCII is complete.
  const std::vector<ClassCase> cases = {
      {"full-width ideographs in flowing paragraphs", {Font("F", cjk)}, {TextIn("\u4E00\u4E8C", "F")}, true, f, f, {}},
      // Not flowing and without full ASCII: full width alone.
      {"full-width ideographs, ASCII incomplete", {Font("F", noascii)}, {TextIn("\u4E00\u4E8C", "F")}, false, {}, f,
       {}},
      {"full-width ideographs, ASCII complete", {Font("F", cjk)}, {TextIn("\u4E00\u4E8C", "F")}, false, f, {}, {}},
      // U+FF01 advances 500, not the .notdef's 1000.
      {"CJK text with a narrow glyph", {Font("F", noascii)}, {TextIn("\u4E00\uFF01", "F")}, false, f, {}, f},
      {"only fullwidth punctuation", {Font("F", noascii)}, {TextIn("\uFF01\uFF1F", "F")}, false, f, {}, {}},
      // U+3002 marks the text as CJK and has the .notdef advance.
      {"ideographic full stop is CJK, not punctuation", {Font("F", noascii)}, {TextIn("\u3002", "F")}, false, {}, f,
       {}},
      // U+4E01 is not in the program: rejected, yet ASCII coverage exempts.
      {"unmapped ideograph, ASCII complete", {Font("F", cjk)}, {TextIn("\u4E00\u4E01", "F")}, true, f, {}, {}},
      {"unmapped ideograph, ASCII incomplete", {Font("F", noascii)}, {TextIn("\u4E00\u4E01", "F")}, true, {}, {}, {}},
      {"Hebrew letter refused", {Font("F", noascii)}, {TextIn("\u4E00\u05D0", "F")}, false, {}, {}, {}},
      {"rich-text spans rejected", {Font("F", noascii)}, {spans}, false, {}, {}, {}},
      {"Latin program", {Font("F", latin)}, {TextIn("Hello", "F")}, true, {}, {}, {}},
      {"symbol charmap beside the Unicode one", {Font("F", symbol_too)}, {TextIn("\u4E00", "F")}, true, {}, {}, {}},
      // The bold run's U+4E01 is checked against the regular program, which
      // lacks it ...
      {"bold codes against the regular program", {Font("F", noascii)}, {TextIn("\u4E00\u4E01", "F", true)}, false,
       {}, {}, {}},
      // ... unless the family has a bold program of its own; the regular
      // program then sees no non-ASCII code of its own, so the family is not
      // uniformly full width.
      {"bold codes against the bold program", {Font("F", noascii), Font("F", extra, true)},
       {TextIn("\u4E00\u4E01", "F", true)}, false, f, {}, f},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Document document = ReflowedDocument({ReflowedPage(c.fonts, {ParagraphOf(c.runs)})});
    const EmbeddedFontAudit audit = AuditEmbeddedFontsForWord(document, true, TestQueries(c.flowing));
    EXPECT_EQ(audit.charsetExemptFamilies, c.exempt);
    EXPECT_EQ(audit.fullWidthFamilies, c.full_width);
    EXPECT_EQ(audit.complexScriptFamilies, c.complex);

    // The second argument switches off only the family sets; the face verdicts must be the same
    // either way.
    const EmbeddedFontAudit without = AuditEmbeddedFontsForWord(document, false, TestQueries(c.flowing));
    EXPECT_TRUE(without.charsetExemptFamilies.empty() && without.fullWidthFamilies.empty() &&
                without.complexScriptFamilies.empty());
    EXPECT_EQ(without.cjkFaceVerdicts, audit.cjkFaceVerdicts);
  }
}

TEST(EmbeddedFontAudit, OnlyNaturalParagraphsOfReflowedPagesCount) {
  const auto cjk = CjkFont("cjk.ttf");
  REQUIRE_FONTS(cjk);
  // Starts from a document that qualifies, then changes one condition per case. ReflowedDocument
  // has already made one empty reason per paragraph, so index 0 exists.
  const auto document_with = [&](bool natural, const char* reason, bool reflowing) {
    Document document =
        ReflowedDocument({ReflowedPage({Font("F", cjk)}, {ParagraphOf({TextIn("\u4E00", "F")}, natural)})});
    document.page_flow_plans[0].paragraphReasons[0] = reason;
    document.page_flow_plans[0].reflowing = reflowing;
    return document;
  };
  struct Case {
    const char* name;
    bool natural;
    const char* reason;
    bool reflowing;
    Names names;
  } cases[] = {
      {"natural, flowing, reflowed", true, "", true, {"F"}},
      {"not natural text", false, "", true, {}},
      {"positioned for a reason", true, "rotated_text", true, {}},
      {"page not reflowed", true, "", false, {}},
  };
  for (const Case& c : cases) {
    const Document document = document_with(c.natural, c.reason, c.reflowing);
    EXPECT_EQ(CollectNaturalTextFontNames(document, TestQueries(true)), c.names) << c.name;
    // With cjk.ttf, which has full ASCII, and one mapped ideograph, every collected family is also
    // exempt. The same expected set therefore serves both calls.
    EXPECT_EQ(AuditEmbeddedFontsForWord(document, true, TestQueries(true)).charsetExemptFamilies, c.names) << c.name;
  }
}

TEST(EmbeddedFontAudit, StoryContainersCountOnlyWhenWhollyNatural) {
  const auto cjk = CjkFont("cjk.ttf");
  REQUIRE_FONTS(cjk);
  // The page has no paragraphs, so any name found must come from the story containers.
  Document document = ReflowedDocument({ReflowedPage({Font("A", cjk), Font("B", cjk)}, {})});
  document.document_flow.enabled = true;
  StoryParagraph natural_a{0, ParagraphOf({TextIn("\u4E00", "A")}), 0, 0, std::nullopt};
  StoryParagraph natural_b{0, ParagraphOf({TextIn("\u4E00", "B")}), 0, 0, std::nullopt};
  StoryParagraph positioned_b{0, ParagraphOf({TextIn("\u4E00", "B")}, false), 0, 0, std::nullopt};
  // "B" has a natural paragraph too, but it shares its container with a positioned one, and that
  // drops the whole container. Only "A" is left.
  document.document_flow.text_containers = {{natural_a}, {natural_b, positioned_b}};
  EXPECT_EQ(CollectNaturalTextFontNames(document, TestQueries(false)), Names{"A"});
  document.document_flow.enabled = false;
  EXPECT_EQ(CollectNaturalTextFontNames(document, TestQueries(false)), Names{});
}

TEST(EmbeddedFontAudit, RemovedAsciiIsExcusedOnlyWhileUnused) {
  const auto no_a = CjkFont("cjk_no_a.ttf");
  REQUIRE_FONTS(no_a);
  const auto cmap = fonts::FindSfntTable(*no_a, "cmap");
  // The lookup result is nested, and both levels must hold a value before the table bytes are read
  // below.
  ASSERT_TRUE(cmap.has_value() && cmap->has_value());
  const auto coverage_with = [](std::vector<std::uint8_t> table) {
    auto coverage = std::make_shared<docx::WordEditableCoverage>();
    coverage->cmap_table = std::move(table);
    coverage->removed_code_points = {0x41};
    coverage->covers_printable_ascii = true;
    return coverage;
  };
  const std::vector<std::uint8_t> own((*cmap)->begin(), (*cmap)->end());
  std::vector<std::uint8_t> other = own;
  // Flips one bit of the last byte and keeps the length, so a record matched by size alone would
  // wrongly be accepted.
  other.back() ^= 1;
  // The program maps all printable ASCII but A. In the first row the record excuses the gap, so
  // ASCII counts as complete and the family is exempt. In the second, "A" is shown but unmapped,
  // so both sets are empty. In the third, the record belongs to other cmap bytes and is ignored:
  // ASCII is incomplete, and the two ideographs of advance 1000 leave full width alone.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> coverage_cmap;
    const char* text;
    Names exempt;
    Names full_width;
  } cases[] = {
      {"A removed and unused", own, "\u4E00\u4E8C", {"F"}, {}},
      // The run shows A, which the program does not map: rejected, and the
      // coverage no longer excuses it.
      {"A removed but used", own, "\u4E00A", {}, {}},
      {"coverage of other cmap bytes", other, "\u4E00\u4E8C", {}, {"F"}},
  };
  for (const Case& c : cases) {
    layout::EmbeddedFont font = Font("F", no_a);
    // The record goes on the font before the page is built, because the page takes its own copy.
    docx::EditWordState(font).editable_coverage = coverage_with(c.coverage_cmap);
    const Document document = ReflowedDocument({ReflowedPage({font}, {ParagraphOf({TextIn(c.text, "F")})})});
    const EmbeddedFontAudit audit = AuditEmbeddedFontsForWord(document, true, TestQueries(false));
    EXPECT_EQ(audit.charsetExemptFamilies, c.exempt) << c.name;
    EXPECT_EQ(audit.fullWidthFamilies, c.full_width) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
