/*
 * Checks that the rebuild gives an embedded subset font a new program and family when some
 * printable ASCII characters map to empty glyphs that no text shows. Documents are built in
 * memory, passed through RebuildEditableEmbeddedFonts in place or through the whole pass by
 * RunPass, and then inspected for font names, run families, warnings and the coverage record.
 * Where the program bytes matter, fontTools reads them back, so the record is not the only
 * witness. The remaining tests cover which families are left alone, the limits on families and
 * references, and how the pass treats warnings and fonts it has met before.
 */
#include "docx/planning/font_passes/editable_coverage.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "docx/fonts/editable_font_fixtures.h"
#include "docx/fonts/run_word_state.h"
#include "docx/fonts/style_identities.h"

namespace nxpdf::docx {
namespace {

using testing::DocumentOfPages;
using testing::Font;
using testing::FontToolsReading;
using testing::MadeFont;
using testing::TextIn;

// The family is the generated name, not the source name, so callers read it from the font after
// the rebuild. The comparison is exact, so this wording must change together with the pass's.
std::string RemovalWarning(const std::string& family, std::size_t removed) {
  return "Editable font '" + family + "' removed " + std::to_string(removed) +
         " unobserved empty ASCII mappings; new characters require renderer font fallback";
}

// Which of "A", "B" and "7" (the empty glyphs of the subset font) a program
// still maps, read by fontTools.
std::string MappedOfEmptyGlyphs(const std::vector<std::uint8_t>& program) {
  // getBestCmap is keyed by code point, hence ord(). Walking '7AB' yields the survivors in
  // ascending code order, which the caller's expected string must follow. If the tool gives no
  // answer, "unreadable" matches no expectation and the test fails instead of passing on an empty
  // string.
  return FontToolsReading(program, "print(''.join(c for c in '7AB' if ord(c) in font.getBestCmap()))")
      .value_or("unreadable");
}

// The repeated footer run, the folio and the flow belong to the document, the other places to the
// page, so CoverageDocument fills them at two different points.
enum class Place { kPageRun, kSpan, kListMarker, kRepeatedFooterRun, kFolio, kFlow, kLabelRun, kTableCell };

// The removed codes are compared as a whole vector, so they must be listed in ascending order:
// 0x37 is '7', 0x41 'A', 0x42 'B'.
struct CoverageCase {
  const char* name;
  Place place;
  const char* text;
  std::vector<std::uint32_t> removed;  // worked out from the empty glyphs A, B, 7
};

// The subset font "Sub" (A, B and 7 empty) on one page, with `text` shown in
// it at the case's place; an unrelated run keeps the page from being bare.
Document CoverageDocument(const layout::SharedProgram& subset, Place place, const std::string& text) {
  layout::Page page;
  page.embedded_fonts.push_back(Font("Sub", subset));
  // "xyz" contains none of A, B and 7, so this run never changes which mappings a case expects to
  // lose.
  page.text_runs.push_back(TextIn("xyz", "Sub"));
  Document document;
  switch (place) {
    case Place::kPageRun:
      page.text_runs.push_back(TextIn(text, "Sub"));
      break;
    case Place::kSpan: {
      // The run itself is in another family, so only the span links the text to "Sub". If spans
      // were overlooked, "B" would be removed along with 7 and A.
      layout::TextRun run = TextIn("plain", "Other");
      layout::RichTextSpan span;
      span.text = text;
      span.font_family = "Sub";
      run.rich_text_spans.push_back(span);
      page.text_runs.push_back(run);
      break;
    }
    // The marker text "a" contains no digit, yet its case expects 7 to stay: a list marker in the
    // font protects the digits whatever it currently shows. A and B still go.
    case Place::kListMarker: {
      layout::Paragraph item;
      item.list_kind = layout::ListKind::kBullet;
      item.marker_style.font_family = "Sub";
      item.marker_style.marker_text = text;
      item.runs.push_back(TextIn("item", "Other"));
      page.paragraphs.push_back(item);
      break;
    }
    case Place::kLabelRun: {
      layout::Paragraph item;
      item.label_runs.push_back(TextIn(text, "Sub"));
      page.paragraphs.push_back(item);
      break;
    }
    case Place::kTableCell: {
      layout::LayoutTable table;
      table.cells.resize(1);
      table.cells[0].runs.push_back(TextIn(text, "Sub"));
      page.tables.push_back(table);
      break;
    }
    // The document-level places add nothing to the page and are handled below.
    default:
      break;
  }
  // This stores a copy, so every change to the page has to come before it.
  document.pages.push_back(page);
  // As with list markers, the digits are kept although the run shows only "p". The prefix names A
  // and B, and the case expects both to be removed, so counting the prefix as text in "Sub" would
  // fail it.
  if (place == Place::kRepeatedFooterRun) {
    RepeatedMarginRun folio;
    folio.run = TextIn(text, "Sub");
    folio.prefix = "AB";  // the surrounding texts are not the run's
    document.footer_story.repeated_runs.push_back(folio);
  }
  // A folio protects only what it shows: "A" keeps A, while 7 is removed, unlike for a repeated
  // run.
  if (place == Place::kFolio) {
    layout::Paragraph number;
    number.runs.push_back(TextIn(text, "Sub"));
    document.footer_story.folio = number;
  }
  // The text is put in a container of its own and in no page run, so "B7" can protect its two
  // characters only if the pass reads the flow as well as the pages.
  if (place == Place::kFlow) {
    StoryParagraph story;
    story.paragraph.Edit().runs.push_back(TextIn(text, "Sub"));
    document.document_flow.text_containers.push_back({story});
  }
  return document;
}

// Every text in "Sub" after the pass, wherever it was placed.
std::vector<std::string> SubFamilies(const Document& document) {
  // A place the pass forgot to rename stays in this list as "Sub" and fails the caller's
  // comparison. The fixed indexes rely on CoverageDocument giving each table one cell with one
  // run, and each container one paragraph.
  std::vector<std::string> names;
  const auto& page = document.pages[0];
  for (const auto& run : page.text_runs) {
    names.push_back(run.font_family);
    for (const auto& span : run.rich_text_spans) names.push_back(span.font_family);
  }
  for (const auto& paragraph : page.paragraphs) {
    // CoverageDocument sets a marker family for list items only, so the marker of the label-run
    // paragraph is left out; its family was never "Sub".
    if (paragraph.list_kind != layout::ListKind::kNone) names.push_back(paragraph.marker_style.font_family);
    for (const auto& run : paragraph.label_runs) names.push_back(run.font_family);
  }
  for (const auto& table : page.tables) names.push_back(table.cells[0].runs[0].font_family);
  for (const auto& repeated : document.footer_story.repeated_runs) names.push_back(repeated.run.font_family);
  if (document.footer_story.folio) names.push_back(document.footer_story.folio->runs[0].font_family);
  for (const auto& container : document.document_flow.text_containers) {
    names.push_back(container[0].paragraph->runs[0].font_family);
  }
  std::erase(names, "Other");
  return names;
}

class EditableCoverageRebuild : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(EditableCoverageRebuild, RemovesOnlyEmptyMappingsNobodyShows) {
  const CoverageCase& c = GetParam();
  const auto subset = MadeFont("subset.ttf");
  NXPDF_REQUIRE_MADE_FONTS(subset);
  Document document = CoverageDocument(subset, c.place, c.text);
  RebuildEditableEmbeddedFonts(document);

  const auto& page = document.pages[0];
  // The rebuild replaces the entry and does not add a second one; the assertion also guards the
  // index below.
  ASSERT_EQ(page.embedded_fonts.size(), 1u);
  const auto& font = page.embedded_fonts[0];
  // regex_match has to cover the whole name: "PDFE" and exactly 24 upper-case hexadecimal digits,
  // 28 characters in all.
  ASSERT_TRUE(std::regex_match(font.name, std::regex("PDFE[0-9A-F]{24}"))) << font.name;
  ASSERT_NE(docx::WordState(font).editable_coverage, nullptr);
  EXPECT_EQ(docx::WordState(font).editable_coverage->removed_code_points, c.removed);
  // The flag is 1 even where three mappings have just been removed, so it must not be read as a
  // statement about the new cmap alone. The removed codes have to be considered with it.
  EXPECT_EQ(docx::WordState(font).editable_coverage->covers_printable_ascii, 1);
  EXPECT_FALSE(docx::WordState(font).editable_coverage->cmap_table.empty());
  // Comparing the whole vector also proves that there is just one warning. Its count follows the
  // case: "ShownLetterKept" removes 7 and B, so it says 2.
  EXPECT_EQ(page.warnings, std::vector<std::string>{RemovalWarning(font.name, c.removed.size())});
  for (const auto& name : SubFamilies(document)) EXPECT_EQ(name, font.name);

  // The new program says so itself: its name table carries the new family
  // and its cmap no longer maps the removed characters.
  EXPECT_EQ(FontToolsReading(*font.program, "print(font['name'].getDebugName(1))"), font.name);
  // Builds the expected survivors from the case itself. With {0x37, 0x42} removed, "A" is left;
  // with {0x41} removed, "7B" is left, in the same order as MappedOfEmptyGlyphs returns.
  std::string still_mapped;
  for (char glyph : std::string("7AB")) {
    if (std::find(c.removed.begin(), c.removed.end(), static_cast<std::uint32_t>(glyph)) == c.removed.end()) {
      still_mapped.push_back(glyph);
    }
  }
  EXPECT_EQ(MappedOfEmptyGlyphs(*font.program), still_mapped);
}

// "NothingShown" uses "cab" to show that matching is case-sensitive: lower-case a and b do not
// protect A and B.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditableCoverageRebuild,
    ::testing::Values(CoverageCase{"NothingShown", Place::kPageRun, "cab", {0x37, 0x41, 0x42}},
                      CoverageCase{"ShownLetterKept", Place::kPageRun, "A", {0x37, 0x42}},
                      CoverageCase{"SpanShowsLetter", Place::kSpan, "B", {0x37, 0x41}},
                      CoverageCase{"ListMarkerKeepsEveryDigit", Place::kListMarker, "a", {0x41, 0x42}},
                      CoverageCase{"LabelRunShowsLetter", Place::kLabelRun, "B.", {0x37, 0x41}},
                      CoverageCase{"TableCellShowsDigit", Place::kTableCell, "7", {0x41, 0x42}},
                      CoverageCase{"RepeatedFooterRunKeepsEveryDigit", Place::kRepeatedFooterRun, "p", {0x41, 0x42}},
                      CoverageCase{"FolioShowsLetter", Place::kFolio, "A", {0x37, 0x42}},
                      CoverageCase{"FlowShowsLetterAndDigit", Place::kFlow, "B7", {0x41}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditableCoverageRebuild, FontWithEveryGlyphDrawnIsLeftAlone) {
  const auto plain = MadeFont("plain.ttf");
  NXPDF_REQUIRE_MADE_FONTS(plain);
  layout::Page page;
  page.embedded_fonts.push_back(Font("Plain", plain));
  page.text_runs.push_back(TextIn("x", "Plain"));
  Document document = DocumentOfPages({page});
  RebuildEditableEmbeddedFonts(document);
  const auto& font = document.pages[0].embedded_fonts[0];
  EXPECT_EQ(font.name, "Plain");
  // This compares pointers, not bytes: the page must still hold the very same buffer, so even an
  // identical copy would fail.
  EXPECT_EQ(font.program, plain);
  EXPECT_EQ(docx::WordState(font).editable_coverage, nullptr);
  EXPECT_TRUE(document.pages[0].warnings.empty());
  EXPECT_EQ(document.pages[0].text_runs[0].font_family, "Plain");
}

TEST(EditableCoverageRebuild, SameSubsetGetsTheSameFamilyInAnotherDocument) {
  const auto subset = MadeFont("subset.ttf");
  NXPDF_REQUIRE_MADE_FONTS(subset);
  Document first = CoverageDocument(subset, Place::kPageRun, "q");
  // The second document has its own buffer with equal bytes and shows a different letter. Neither
  // "q" nor "r" is an empty glyph, so both lose the same three mappings, and the name can depend
  // neither on the buffer's address nor on the unrelated text.
  Document second = CoverageDocument(std::make_shared<const std::vector<std::uint8_t>>(*subset), Place::kPageRun, "r");
  RebuildEditableEmbeddedFonts(first);
  RebuildEditableEmbeddedFonts(second);
  EXPECT_EQ(first.pages[0].embedded_fonts[0].name, second.pages[0].embedded_fonts[0].name);
  EXPECT_EQ(*first.pages[0].embedded_fonts[0].program, *second.pages[0].embedded_fonts[0].program);
}

// Each case puts "Sub" on two pages and varies the second entry or the first one's identity. The
// rebuilt flag is the expected outcome for both entries together.
struct ExclusionCase {
  const char* name;
  bool second_bold;           // the second entry of "Sub" is bold
  const char* second_program;  // "same", "copy" (equal bytes) or a fixture name
  bool identity;              // the first entry carries a style identity
  bool rebuilt;
};

class EditableCoverageExclusion : public ::testing::TestWithParam<ExclusionCase> {};

TEST_P(EditableCoverageExclusion, FamilyMustBeOneProgramInOneStyle) {
  const ExclusionCase& c = GetParam();
  const auto subset = MadeFont("subset.ttf");
  const auto other = MadeFont("subset_alt.ttf");
  NXPDF_REQUIRE_MADE_FONTS(subset && other);
  const std::string second(c.second_program);
  // Any value other than "same" or "copy" selects subset_alt.ttf, whatever name is written in the
  // case, so a new fixture name needs a branch here.
  const layout::SharedProgram second_program =
      second == "same" ? subset
      : second == "copy" ? std::make_shared<const std::vector<std::uint8_t>>(*subset)
                         : other;
  layout::Page first_page;
  first_page.embedded_fonts.push_back(Font("Sub", subset));
  // Only the first entry gets the identity, yet the case expects the second page's entry to keep
  // its name too: one such entry excludes the whole family.
  if (c.identity) {
    auto record = std::make_shared<docx::WordStyleIdentity>();
    record->source_family = "Elsewhere";
    docx::EditWordState(first_page.embedded_fonts[0]).style_identity = record;
  }
  first_page.text_runs.push_back(TextIn("x", "Sub"));
  layout::Page second_page;
  second_page.embedded_fonts.push_back(Font("Sub", second_program, c.second_bold));
  Document document = DocumentOfPages({first_page, second_page});
  RebuildEditableEmbeddedFonts(document);
  const bool renamed = document.pages[0].embedded_fonts[0].name != "Sub";
  EXPECT_EQ(renamed, c.rebuilt);
  // The second page has no text in "Sub", but its entry must follow the first. Renaming just one
  // would split the family in two.
  EXPECT_EQ(document.pages[1].embedded_fonts[0].name != "Sub", c.rebuilt);
  EXPECT_EQ(document.pages[0].text_runs[0].font_family != "Sub", c.rebuilt);
  EXPECT_EQ(document.pages[0].warnings.size(), c.rebuilt ? 1u : 0u);
}

// "OtherStyleBytes" keeps the program identical and changes only the style, while
// "OtherProgramBytes" does the reverse, so each rule is tested alone. "EqualBytesInTwoBuffers"
// shows that programs are compared by content.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditableCoverageExclusion,
    ::testing::Values(ExclusionCase{"OneProgramShared", false, "same", false, true},
                      ExclusionCase{"EqualBytesInTwoBuffers", false, "copy", false, true},
                      ExclusionCase{"OtherStyleBytes", true, "same", false, false},
                      ExclusionCase{"OtherProgramBytes", false, "subset_alt.ttf", false, false},
                      ExclusionCase{"CarriesStyleIdentity", false, "same", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditableCoverageLimits, SixtyFifthFamilyInPageOrderIsNeverConsidered) {
  const auto subset = MadeFont("subset.ttf");
  NXPDF_REQUIRE_MADE_FONTS(subset);
  // 64 families "F00".."F63", then "A64", which sorts first by name but
  // comes 65th in page order.
  layout::Page page;
  // Font and run are added together, so index i means the same family in both lists. If the limit
  // were applied in name order, "A64" would be rebuilt and "F63" left out.
  for (int i = 0; i < 65; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, i < 64 ? "F%02d" : "A%02d", i);
    page.embedded_fonts.push_back(Font(name, subset));
    page.text_runs.push_back(TextIn("x", name));
  }
  Document document = DocumentOfPages({page});
  RebuildEditableEmbeddedFonts(document);
  const auto& fonts = document.pages[0].embedded_fonts;
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(fonts[i].name.starts_with("PDFE")) << i;
  EXPECT_EQ(fonts[64].name, "A64");
  EXPECT_EQ(document.pages[0].text_runs[64].font_family, "A64");
  // Sixty-four rebuilds of one subset: one family, one warning per entry.
  EXPECT_EQ(document.pages[0].warnings.size(), 64u);
}

TEST(EditableCoverageLimits, OverTheReferenceBudgetOnlyWarns) {
  const auto subset = MadeFont("subset.ttf");
  NXPDF_REQUIRE_MADE_FONTS(subset);
  // Tests both sides of the limit: 4096 references are still processed, 4097 are not.
  for (const std::size_t entries : {std::size_t{4096}, std::size_t{4097}}) {
    layout::Page first;
    layout::Page second;
    first.embedded_fonts.push_back(Font("Sub", subset));
    first.text_runs.push_back(TextIn("x", "Sub"));
    // Starts at 1 because the first page already holds one entry. The total therefore spans two
    // pages, and a count kept per page would see only 4096 on the second and miss the excess.
    for (std::size_t i = 1; i < entries; ++i) second.embedded_fonts.push_back(Font("Sub", subset));
    Document document = DocumentOfPages({first, second});
    RebuildEditableEmbeddedFonts(document);
    if (entries == 4097) {
      // Over the budget there is one warning for the whole document, on the first page, and no
      // entry is renamed.
      EXPECT_EQ(document.pages[0].warnings,
                std::vector<std::string>{"Editable font coverage retained: font reference budget exceeded"});
      EXPECT_EQ(document.pages[0].embedded_fonts[0].name, "Sub");
      EXPECT_TRUE(document.pages[1].warnings.empty());
    } else {
      EXPECT_NE(document.pages[0].embedded_fonts[0].name, "Sub");
      // One warning per entry on this page: 4096 minus the one on the first page.
      EXPECT_EQ(document.pages[1].warnings.size(), 4095u);
    }
  }
}

TEST(EditableCoverageFailures, BuilderRefusalIsReportedAndFontKept) {
  const auto cff = MadeFont("cff.otf");
  const auto subset = MadeFont("subset.ttf");
  NXPDF_REQUIRE_MADE_FONTS(cff && subset);
  layout::Page page;
  page.embedded_fonts = {Font("Cff", cff), Font("Sub", subset)};
  page.text_runs = {TextIn("x", "Cff"), TextIn("y", "Sub")};
  Document document = DocumentOfPages({page});
  RebuildEditableEmbeddedFonts(document);
  // The refused family comes first, so the second one is rebuilt only if the pass continues after
  // a failure. Its warning is also expected first, in font order.
  const auto& out = document.pages[0];
  EXPECT_EQ(out.embedded_fonts[0].name, "Cff");
  EXPECT_EQ(out.text_runs[0].font_family, "Cff");
  // The other family goes on.
  EXPECT_TRUE(out.embedded_fonts[1].name.starts_with("PDFE"));
  ASSERT_EQ(out.warnings.size(), 2u);
  EXPECT_EQ(out.warnings[0], "Editable coverage retained 'Cff': Editable TrueType cmap preparation is not permitted");
}

// The whole pass with a loader that knows no installed fonts.
Document RunPass(Document document) {
  // The pass takes the document by value and returns the result, unlike
  // RebuildEditableEmbeddedFonts, which edits in place. The loader returns null for every request.
  return PrepareEditableFontCoverage(std::move(document),
                                     [](std::string_view, bool, bool) { return layout::SharedProgram(); });
}

TEST(EditableCoveragePass, DuplicateRemovalWarningsGoOnlyWithARestrictedProgram) {
  const auto subset = MadeFont("subset.ttf");
  const auto restricted = MadeFont("noedit.ttf");
  NXPDF_REQUIRE_MADE_FONTS(subset && restricted);
  for (const bool with_restricted : {false, true}) {
    layout::Page page;
    // Two entries of one family share a program, so they receive the same new name and two
    // identical removal warnings, which is the duplicate this test needs.
    page.embedded_fonts = {Font("Sub", subset), Font("Sub", subset)};
    page.text_runs = {TextIn("x", "Sub")};
    page.warnings = {"zeta", "alpha"};
    if (with_restricted) page.embedded_fonts.push_back(Font("Locked", restricted));
    Document document = RunPass(DocumentOfPages({page}));
    const auto& out = document.pages[0];
    // The count is 3 because "x" protects none of A, B and 7.
    const std::string removal = RemovalWarning(out.embedded_fonts[0].name, 3);
    // The order is by bytes: capital "E" sorts before lower-case letters, and "Editable c" before
    // "Editable f". Three fonts went in and two remain.
    if (with_restricted) {
      // Sorted and de-duplicated; the unused restricted font is dropped. Its
      // program is no candidate for a rebuild either, and says so.
      EXPECT_EQ(out.warnings, (std::vector<std::string>{
                                  "Editable coverage retained 'Locked': Editable TrueType cmap preparation is not "
                                  "permitted",
                                  removal, "alpha", "zeta"}));
      EXPECT_EQ(out.embedded_fonts.size(), 2u);
    } else {
      // Without a restricted font the earlier warnings keep their order, and the duplicates stay.
      EXPECT_EQ(out.warnings, (std::vector<std::string>{"zeta", "alpha", removal, removal}));
      EXPECT_EQ(out.embedded_fonts.size(), 2u);
    }
  }
}

TEST(EditableCoveragePass, IdentityFontsOfAnEarlierRunAreNotRebuilt) {
  const auto subset = MadeFont("subset.ttf");
  NXPDF_REQUIRE_MADE_FONTS(subset);
  // Style identities copy the regular font's coverage record; a family that
  // already has identity fonts is excluded here.
  layout::Page page;
  page.embedded_fonts.push_back(Font("Sub", subset));
  page.text_runs = {TextIn("x", "Sub"), TextIn("y", "Sub", true)};
  Document document = PrepareWordStyleIdentities(DocumentOfPages({page}));
  ASSERT_EQ(document.pages[0].embedded_fonts.size(), 2u);
  // Saved before the document is moved into the pass, to show afterwards that both the font and
  // the bold run still use this name.
  const std::string identity = document.pages[0].embedded_fonts[1].name;
  document = RunPass(std::move(document));
  EXPECT_EQ(document.pages[0].embedded_fonts[1].name, identity);
  // The identity font has a family name of its own, so it does not stop "Sub" from being rebuilt.
  // This differs from "CarriesStyleIdentity", where the entry named "Sub" holds the identity
  // itself.
  EXPECT_EQ(docx::WordState(document.pages[0].embedded_fonts[1]).editable_coverage, nullptr);
  EXPECT_EQ(document.pages[0].text_runs[1].font_family, identity);
  // The regular font itself is still one program in one style: rebuilt.
  EXPECT_TRUE(document.pages[0].embedded_fonts[0].name.starts_with("PDFE"));
}

}  // namespace
}  // namespace nxpdf::docx
