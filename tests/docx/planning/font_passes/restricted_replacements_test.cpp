/*
 * Builds small documents whose runs show text in an embedded font called "Locked", runs
 * ReplaceRestrictedRunFonts on them and checks where each run ends up. Most cases go the same way:
 * the test fills FakeInstalledFonts, hands its loader to the pass, then compares font family,
 * warnings, remaining embedded fonts and the list of requests. That request list is the evidence
 * for candidate order and caching, since the pass's inner state isn't visible here. The text
 * filter, IsEditableReplacementText, is also tested directly. Cases that need font files fetch
 * them with MadeFont and pass them through NXPDF_REQUIRE_MADE_FONTS before use.
 */
#include "docx/planning/font_passes/restricted_replacements.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "docx/fonts/editable_font_fixtures.h"
#include "docx/fonts/run_word_state.h"

namespace nxpdf::docx {
namespace {

using testing::DocumentOfPages;
using testing::Font;
using testing::FontToolsReading;
using testing::MadeFont;
using testing::TextIn;

// Installed fonts held in memory, keyed like the system's; remembers what
// was asked for.
struct FakeInstalledFonts {
  // Keyed by family, bold and italic. A key that is absent plays the part of a font that is not
  // installed.
  std::map<std::tuple<std::string, bool, bool>, layout::SharedProgram> fonts;
  // Filled before the lookup, so misses are recorded too, and repeats are kept. That lets a test
  // tell one cached answer from several calls.
  std::vector<std::tuple<std::string, bool, bool>> requests;

  // The returned loader captures this, so the fixture has to outlive it and stay where it is. The
  // match is exact: asking for bold Arial when just the regular face is held yields an empty
  // program, not a near match.
  InstalledFontLoader Loader() {
    return [this](std::string_view family, bool bold, bool italic) {
      requests.emplace_back(std::string(family), bold, italic);
      const auto found = fonts.find({std::string(family), bold, italic});
      return found == fonts.end() ? layout::SharedProgram() : found->second;
    };
  }
};

// A run whose PDF font is `pdf_name`, shown horizontally at the page origin.
layout::TextRun RestrictedRun(std::string text, std::string family, std::string pdf_name, bool bold = false) {
  // family is the name that ties the run to an embedded font of the page, while pdf_name is what
  // the family to request is worked out from, as "ABCDEF+ArialMT" gives "Arial". The geometry is
  // copied before the name is set, so another holder of the same geometry object is not altered.
  layout::TextRun run = testing::ShearedRun(std::move(text), std::move(family), 10, 0, 0, 10);
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
  geometry->font_name = std::move(pdf_name);
  run.source_geometry = geometry;
  run.bold = bold;
  return run;
}

// These three builders repeat the pass's messages word for word and the tests compare whole
// strings, so a change of wording has to be made in both places.
std::string Moved(const std::string& from, const std::string& to) {
  return "Editable font '" + from + "' uses installed '" + to + "' with verified character coverage and style";
}
// Expected when the text was acceptable but no candidate font could be used, so the loader may
// already have been asked.
std::string NoReplacement(const std::string& family) {
  return "No installed editable replacement for '" + family + "'; original embedded face retained";
}
// Expected when the text itself is refused. No installed font is requested for such a run.
std::string FallbackRetained(const std::string& family) {
  return "Editable font fallback retained '" + family +
         "': private-use, shaping-sensitive or ambiguous text requires a verified replacement";
}

// usWinAscent / unitsPerEm and usWinDescent / unitsPerEm, read by fontTools.
std::pair<double, double> WinMetrics(const layout::SharedProgram& program) {
  // The expected numbers come from fontTools rather than from the project's own font reader, so a
  // mistake in that reader can't hide by appearing on both sides of the comparison.
  const auto text = FontToolsReading(
      *program, "o = font['OS/2']; u = font['head'].unitsPerEm\nprint(o.usWinAscent / u, o.usWinDescent / u)");
  // Both fields are unsigned in the font, so a real ratio is never negative. If the reading fails,
  // -1 remains and the caller's comparison fails.
  double ascent = -1, descent = -1;
  if (text) std::sscanf(text->c_str(), "%lf %lf", &ascent, &descent);
  return {ascent, descent};
}

std::vector<std::string> FontNames(const layout::Page& page) {
  std::vector<std::string> names;
  for (const auto& font : page.embedded_fonts) names.push_back(font.name);
  return names;
}

// With no restricted program in the document the pass should do nothing at all, not even tidy the
// warnings.
TEST(RestrictedReplacement, EditableProgramsOnlyLeaveTheDocumentUntouched) {
  const auto plain = MadeFont("plain.ttf");
  NXPDF_REQUIRE_MADE_FONTS(plain);
  FakeInstalledFonts installed;
  layout::Page page;
  page.embedded_fonts.push_back(Font("Plain", plain));
  page.text_runs.push_back(RestrictedRun("abc", "Plain", "ArialMT"));
  // Unsorted and with a duplicate on purpose: if the pass sorted and merged warnings here, as it
  // does after a refusal, the result would be "a", "b".
  page.warnings = {"b", "a", "a"};
  Document document = DocumentOfPages({page});
  ReplaceRestrictedRunFonts(document, installed.Loader());
  EXPECT_EQ(document.pages[0].warnings, (std::vector<std::string>{"b", "a", "a"}));
  EXPECT_EQ(document.pages[0].text_runs[0].font_family, "Plain");
  // "ArialMT" would lead to a request for Arial if this run were considered, so an empty list
  // shows that it was skipped.
  EXPECT_TRUE(installed.requests.empty());
}

// One run in "Locked" and the result expected for it. The bold flag applies to the embedded font,
// the run and the requested face alike.
struct MoveCase {
  const char* name;
  const char* pdf_name;
  const char* text;
  bool bold;
  // "Locked" here means that no candidate was good enough and the run keeps its font.
  const char* expected;  // family the run ends in
  // Includes candidates that were asked for and then rejected, so it fixes both the order and the
  // point where the search stops.
  std::vector<std::string> requests;  // families asked of the loader, in order
};

class RestrictedReplacementMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(RestrictedReplacementMove, RunMovesToTheFirstVerifiedInstalledFont) {
  const MoveCase& c = GetParam();
  const auto restricted = MadeFont("noedit.ttf");
  const auto sans = MadeFont("installed_sans.ttf");
  const auto sans_bold = MadeFont("installed_sans_bold.ttf");
  const auto mono = MadeFont("installed_mono.ttf");
  const auto no_q = MadeFont("installed_no_q.ttf");
  NXPDF_REQUIRE_MADE_FONTS(restricted && sans && sans_bold && mono && no_q);
  FakeInstalledFonts installed;
  installed.fonts[{"Arial", false, false}] = sans;
  installed.fonts[{"Arial", true, false}] = sans_bold;
  installed.fonts[{"Courier New", false, false}] = mono;
  // This face makes the answer depend on the text: "quiet" has to go on to Courier New, while
  // "seen" stays with LiberationMono.
  installed.fonts[{"LiberationMono", false, false}] = no_q;

  layout::Page page;
  page.embedded_fonts.push_back(Font("Locked", restricted, c.bold));
  page.text_runs.push_back(RestrictedRun(c.text, "Locked", c.pdf_name, c.bold));
  // Gives the run an ink box from before the move, so that the check below can see it being
  // cleared.
  docx::EditWordState(page.text_runs[0]).word_glyph_ink_em = std::array<double, 4>{0, 0, 1, 1};
  Document document = DocumentOfPages({page});
  ReplaceRestrictedRunFonts(document, installed.Loader());

  const auto& run = document.pages[0].text_runs[0];
  std::vector<std::string> asked;
  for (const auto& [family, bold, italic] : installed.requests) {
    asked.push_back(family);
    EXPECT_EQ(bold, c.bold);
    EXPECT_FALSE(italic);
  }
  EXPECT_EQ(asked, c.requests);
  const std::string expected(c.expected);
  // Has to return early: the checks further down look the expected family up with at(), which
  // throws for "Locked" because it is not an installed key.
  if (expected == "Locked") {
    EXPECT_EQ(run.font_family, "Locked");
    EXPECT_EQ(docx::WordState(run).word_font_settled, 0);
    EXPECT_EQ(document.pages[0].warnings, std::vector<std::string>{NoReplacement("Locked")});
    EXPECT_EQ(FontNames(document.pages[0]), std::vector<std::string>{"Locked"});
    return;
  }
  EXPECT_EQ(run.font_family, expected);
  EXPECT_EQ(docx::WordState(run).word_font_settled, 1);
  // The box described a glyph of the old face and would be wrong for the new one.
  EXPECT_FALSE(docx::WordState(run).word_glyph_ink_em.has_value());
  const auto& program = installed.fonts.at({expected, c.bold, false});
  // The moved run must carry the line metrics of the face it now uses, not those of the restricted
  // font.
  const auto [ascent, descent] = WinMetrics(program);
  ASSERT_TRUE(run.font_metrics.ascent.has_value());
  ASSERT_TRUE(run.font_metrics.descent.has_value());
  EXPECT_DOUBLE_EQ(*run.font_metrics.ascent, ascent);
  EXPECT_DOUBLE_EQ(*run.font_metrics.descent, descent);
  EXPECT_EQ(document.pages[0].warnings, std::vector<std::string>{Moved("Locked", expected)});
  // No text uses the restricted program any more.
  EXPECT_TRUE(document.pages[0].embedded_fonts.empty());
}

// The name's own family is tried first, then one fallback: Courier New for the monospace names,
// Arial for Garamond. A candidate fails by being absent, as with DejaVuSansMono, or by lacking a
// character. For the euro sign Garamond is absent and Arial does not cover it, so both are asked
// and the run stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestrictedReplacementMove,
    ::testing::Values(
        MoveCase{"MappedFamilyInstalled", "ABCDEF+ArialMT", "Hello", false, "Arial", {"Arial"}},
        MoveCase{"BoldTakesTheBoldFace", "Arial-BoldMT", "Hello", true, "Arial", {"Arial"}},
        MoveCase{"AccentOnHorizontalRun", "ArialMT", "caf\xC3\xA9", false, "Arial", {"Arial"}},
        MoveCase{"MonospaceMappedFamilyNotInstalled", "DejaVuSansMono", "x = 1", false, "Courier New",
                 {"DejaVuSansMono", "Courier New"}},
        MoveCase{"MonospaceMappedFamilyMissesACharacter", "LiberationMono", "quiet", false, "Courier New",
                 {"LiberationMono", "Courier New"}},
        MoveCase{"MonospaceMappedFamilyCoversTheText", "LiberationMono", "seen", false, "LiberationMono",
                 {"LiberationMono"}},
        MoveCase{"ProportionalFallsBackToArial", "Garamond", "Hello", false, "Arial", {"Garamond", "Arial"}},
        MoveCase{"NoCandidateCoversTheText", "Garamond", "\xE2\x82\xAC", false, "Locked", {"Garamond", "Arial"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A text, the run it is put in, and whether the filter should accept it. The adjust function, if
// set, changes the finished run.
struct TextCase {
  const char* name;
  // A std::string rather than a literal, because the length cases build texts of about a million
  // bytes.
  std::string text;
  bool geometry;
  bool editable;
  void (*adjust)(layout::TextRun&);
};

class ReplacementText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReplacementText, OnlyTextThatCanBeVerified) {
  const TextCase& c = GetParam();
  layout::TextRun run = c.geometry ? RestrictedRun(c.text, "Locked", "ArialMT") : TextIn(c.text, "Locked");
  if (c.adjust != nullptr) c.adjust(run);
  EXPECT_EQ(IsEditableReplacementText(run), c.editable);
}

// This and the next two helpers dereference the run's source geometry, so their cases must set
// geometry to true. Each replaces the geometry with a changed copy.
void Vertical(layout::TextRun& run) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
  geometry->vertical = true;
  run.source_geometry = geometry;
}
void ActualText(layout::TextRun& run) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
  geometry->actual_text = true;
  run.source_geometry = geometry;
}
void Clipped(layout::TextRun& run) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
  geometry->has_clip_rectangle = true;
  run.source_geometry = geometry;
}
// Together with BarelyRotated this brackets the limit: a rotation of 0.011 is refused for an
// accented letter, while -0.01 is accepted, so the sign does not matter.
void Rotated(layout::TextRun& run) { run.rotation = 0.011; }
void BarelyRotated(layout::TextRun& run) { run.rotation = -0.01; }
// An empty span is enough for a refusal, even when the text is plain ASCII.
void WithSpan(layout::TextRun& run) { run.rich_text_spans.emplace_back(); }

// ASCII passes without geometry and when rotated, but an accented letter needs an upright,
// horizontal, unclipped run. Several cases sit right beside a range: U+F900 follows the
// private-use block and U+FE10 follows the variation selectors, and both are accepted. The length
// limit counts 1048576 as allowed and one more as too long.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacementText,
    ::testing::Values(
        TextCase{"AsciiWithoutGeometry", "plain text", false, true, nullptr},
        TextCase{"LetterEWithoutGeometry", "e", false, true, nullptr},
        TextCase{"EAcuteWithoutGeometry", "\xC3\xA9", false, false, nullptr},
        TextCase{"EAcuteOnHorizontalRun", "\xC3\xA9", true, true, nullptr},
        TextCase{"EAcuteVertical", "\xC3\xA9", true, false, Vertical},
        TextCase{"EAcuteFromActualText", "\xC3\xA9", true, false, ActualText},
        TextCase{"EAcuteClipped", "\xC3\xA9", true, false, Clipped},
        TextCase{"EAcuteRotated", "\xC3\xA9", true, false, Rotated},
        TextCase{"EAcuteBarelyRotated", "\xC3\xA9", true, true, BarelyRotated},
        TextCase{"AsciiRotatedStillFine", "abc", true, true, Rotated},
        TextCase{"PrivateUse", "\xEE\x80\x80", true, false, nullptr},
        TextCase{"VariationSelector", "a\xEF\xB8\x8F", true, false, nullptr},
        TextCase{"SupplementaryVariationSelector", "a\xF3\xA0\x84\x80", true, false, nullptr},
        TextCase{"CombiningMark", "e\xCC\x81", true, false, nullptr},
        TextCase{"Tab", "a\tb", true, false, nullptr},
        TextCase{"Empty", "", true, false, nullptr},
        TextCase{"CutOffSequence", "a\xC3", true, false, nullptr},
        TextCase{"OverlongSlash", "\xC0\xAF", true, false, nullptr},
        TextCase{"CompatibilityIdeograph", "\xEF\xA4\x80", true, true, nullptr},
        TextCase{"VerticalComma", "\xEF\xB8\x90", true, true, nullptr},
        TextCase{"RichTextSpans", "abc", true, false, WithSpan},
        TextCase{"LargestText", std::string(1048576, 'a'), false, true, nullptr},
        TextCase{"TooLong", std::string(1048577, 'a'), false, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Arial is installed here, so the runs stay because of their text and not for want of a font.
TEST(RestrictedReplacement, RefusedTextKeepsItsFontAndOneWarning) {
  const auto restricted = MadeFont("noedit.ttf");
  const auto sans = MadeFont("installed_sans.ttf");
  NXPDF_REQUIRE_MADE_FONTS(restricted && sans);
  FakeInstalledFonts installed;
  installed.fonts[{"Arial", false, false}] = sans;
  layout::Page page;
  page.embedded_fonts.push_back(Font("Locked", restricted));
  // A private-use character and a letter with a variation selector: two different grounds for
  // refusal that give the same message.
  page.text_runs = {RestrictedRun("\xEE\x80\x81", "Locked", "ArialMT"),
                    RestrictedRun("a\xEF\xB8\x8E", "Locked", "ArialMT")};
  page.warnings = {"zz earlier", "aa earlier"};
  Document document = DocumentOfPages({page});
  ReplaceRestrictedRunFonts(document, installed.Loader());
  const auto& out = document.pages[0];
  EXPECT_EQ(out.text_runs[0].font_family, "Locked");
  EXPECT_EQ(out.text_runs[1].font_family, "Locked");
  EXPECT_TRUE(installed.requests.empty());
  // Two identical warnings collapse; the page's earlier warnings are sorted in.
  EXPECT_EQ(out.warnings, (std::vector<std::string>{FallbackRetained("Locked"), "aa earlier", "zz earlier"}));
  // Both runs still show text in the restricted font, so its program must stay embedded.
  EXPECT_EQ(FontNames(out), std::vector<std::string>{"Locked"});
}

// The limit is on distinct keys for the whole document, and keys that turn out not to be installed
// use it up as well.
TEST(RestrictedReplacement, SixtyFifthInstalledKeyFindsNoFace) {
  const auto restricted = MadeFont("noedit.ttf");
  const auto sans = MadeFont("installed_sans.ttf");
  NXPDF_REQUIRE_MADE_FONTS(restricted && sans);
  FakeInstalledFonts installed;
  installed.fonts[{"Late", false, false}] = sans;
  layout::Page page;
  page.embedded_fonts.push_back(Font("Locked", restricted));
  // Run i asks for "Fi" and then "Arial" (not installed): 63 runs fill 64
  // keys. "Late" would be found, but comes 65th.
  for (int i = 0; i < 63; ++i) page.text_runs.push_back(RestrictedRun("x", "Locked", "F" + std::to_string(i)));
  page.text_runs.push_back(RestrictedRun("x", "Locked", "Late"));
  Document document = DocumentOfPages({page});
  ReplaceRestrictedRunFonts(document, installed.Loader());
  // 63 "F" names plus Arial once. Arial is the fallback for each of those runs, so if misses were
  // not remembered there would be 126 requests from them.
  EXPECT_EQ(installed.requests.size(), 64u);
  for (const auto& request : installed.requests) EXPECT_NE(std::get<0>(request), "Late");
  EXPECT_EQ(document.pages[0].text_runs.back().font_family, "Locked");
  // All 64 runs fail with the same message, which is reported once.
  EXPECT_EQ(document.pages[0].warnings, std::vector<std::string>{NoReplacement("Locked")});
}

// Four runs on two pages, under two PDF names that both lead to Arial, cause a single request: the
// cache is keyed by the resulting family and style and lasts across pages.
TEST(RestrictedReplacement, InstalledFontsAreLoadedOncePerKey) {
  const auto restricted = MadeFont("noedit.ttf");
  const auto sans = MadeFont("installed_sans.ttf");
  NXPDF_REQUIRE_MADE_FONTS(restricted && sans);
  FakeInstalledFonts installed;
  installed.fonts[{"Arial", false, false}] = sans;
  layout::Page first;
  first.embedded_fonts.push_back(Font("Locked", restricted));
  first.text_runs = {RestrictedRun("one", "Locked", "ArialMT"), RestrictedRun("two", "Locked", "Helvetica")};
  layout::Page second = first;
  Document document = DocumentOfPages({first, second});
  ReplaceRestrictedRunFonts(document, installed.Loader());
  EXPECT_EQ(installed.requests.size(), 1u);
  for (const auto& page : document.pages) {
    EXPECT_EQ(page.text_runs[0].font_family, "Arial");
    EXPECT_EQ(page.text_runs[1].font_family, "Arial");
    EXPECT_TRUE(page.embedded_fonts.empty());
  }
}

// Where one further use of "Locked" is placed besides the two page runs that move. kNone is the
// control case without one.
enum class Use { kNone, kPageRunKept, kSpan, kHeaderRun, kFooterParagraph, kRepeatedRun, kFolio, kFlow };

struct UseCase {
  const char* name;
  Use use;
  bool stays;
};

class RestrictedFontRemoval : public ::testing::TestWithParam<UseCase> {};

// Every page run of "Locked" moves to the installed Arial; whether the
// restricted program stays depends on what else still shows text in it.
TEST_P(RestrictedFontRemoval, RestrictedProgramStaysWhileAnyTextUsesIt) {
  const UseCase& c = GetParam();
  const auto restricted = MadeFont("noedit.ttf");
  const auto sans = MadeFont("installed_sans.ttf");
  NXPDF_REQUIRE_MADE_FONTS(restricted && sans);
  FakeInstalledFonts installed;
  installed.fonts[{"Arial", false, false}] = sans;
  layout::Page first;
  first.embedded_fonts.push_back(Font("Locked", restricted));
  first.text_runs.push_back(RestrictedRun("movable", "Locked", "ArialMT"));
  layout::Page second = first;
  Document document = DocumentOfPages({first, second});
  // Used for the margin and flow cases, which put it outside the pages' text_runs.
  const layout::TextRun margin_run = TextIn("1", "Locked");
  switch (c.use) {
    case Use::kPageRunKept:
      // Private-use text is refused, so this run keeps "Locked" while the run before it moves.
      document.pages[1].text_runs.push_back(RestrictedRun("\xEE\x80\x80", "Locked", "ArialMT"));
      break;
    case Use::kSpan: {
      // The run itself names another family, so the span is the sole remaining use of "Locked".
      layout::TextRun run = TextIn("x", "Plain");
      layout::RichTextSpan span;
      span.font_family = "Locked";
      run.rich_text_spans.push_back(span);
      document.pages[1].text_runs.push_back(run);
      break;
    }
    case Use::kHeaderRun:
      document.header_story.runs.push_back(margin_run);
      break;
    case Use::kFooterParagraph: {
      layout::Paragraph paragraph;
      paragraph.runs.push_back(margin_run);
      document.footer_story.paragraphs.push_back(paragraph);
      break;
    }
    case Use::kRepeatedRun: {
      RepeatedMarginRun repeated;
      repeated.run = margin_run;
      document.footer_story.repeated_runs.push_back(repeated);
      break;
    }
    case Use::kFolio: {
      layout::Paragraph folio;
      folio.runs.push_back(margin_run);
      document.header_story.folio = folio;
      break;
    }
    case Use::kFlow: {
      StoryParagraph story;
      // Index 1 is the second page, yet the first page is expected to keep its program too.
      story.page = 1;
      story.paragraph.Edit().runs.push_back(margin_run);
      document.document_flow.text_containers.push_back({story});
      break;
    }
    case Use::kNone:
      break;
  }
  ReplaceRestrictedRunFonts(document, installed.Loader());
  for (const auto& page : document.pages) {
    EXPECT_EQ(page.text_runs[0].font_family, "Arial");
    // The same result is expected on both pages: uses are counted over the whole document, so a
    // use on page two or in a margin story also keeps the program on page one.
    EXPECT_EQ(FontNames(page), c.stays ? std::vector<std::string>{"Locked"} : std::vector<std::string>{});
  }
  // Margin and flow text is counted, not replaced.
  if (!document.header_story.runs.empty()) {
    EXPECT_EQ(document.header_story.runs[0].font_family, "Locked");
  }
  if (!document.document_flow.text_containers.empty()) {
    EXPECT_EQ(document.document_flow.text_containers[0][0].paragraph->runs[0].font_family, "Locked");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestrictedFontRemoval,
                         ::testing::Values(UseCase{"NothingElse", Use::kNone, false},
                                           UseCase{"PageRunThatCouldNotMove", Use::kPageRunKept, true},
                                           UseCase{"RichTextSpan", Use::kSpan, true},
                                           UseCase{"HeaderRun", Use::kHeaderRun, true},
                                           UseCase{"FooterParagraph", Use::kFooterParagraph, true},
                                           UseCase{"RepeatedFooterRun", Use::kRepeatedRun, true},
                                           UseCase{"HeaderFolio", Use::kFolio, true},
                                           UseCase{"FlowParagraph", Use::kFlow, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nxpdf::docx
