#include "docx/planning/font_passes/run_font_verdicts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cjk_font_fixtures.h"
#include "docx/fonts/run_word_state.h"

namespace nxpdf::docx {
namespace {

using testing::CjkFont;
using testing::Font;
using testing::ParagraphOf;
using testing::ReflowedDocument;
using testing::ReflowedPage;
using testing::TestQueries;
using testing::TextIn;

// An audit as the audit step would leave it: "Source" is a legacy CJK
// family whose only program is regular, "Mixed" has a legacy regular and a
// plain bold program, "Latin" is not legacy; "PDFIdent" is a style identity
// font standing for "Source".
EmbeddedFontAudit HandMadeAudit() {
  EmbeddedFontAudit audit;
  audit.fontNameAliases = {{"PDFIdent", "Source"}};
  audit.cjkFaceVerdicts = {{{0, 0, "Source"}, true}, {{0, 0, "Mixed"}, true}, {{0, 1, "Mixed"}, false},
                           {{0, 0, "Latin"}, false}};
  audit.complexScriptFamilies = {"Source", "Latin", "Mixed"};
  audit.charsetExemptFamilies = {"Source"};
  audit.fullWidthFamilies = {"Mixed"};
  return audit;
}

TEST(RunFontVerdicts, QuestionsFollowTheResolvedFamilyAndStyle) {
  const EmbeddedFontAudit audit = HandMadeAudit();
  struct Case {
    const char* name;
    layout::TextRun run;
    bool legacy;
    bool complex;
    bool exempt;
    bool full_width;
  } cases[] = {
      {"regular program judged legacy", TextIn("x", "Source"), true, true, true, false},
      {"bold italic falls back on the regular program", TextIn("x", "Source", true, true), true, true, true, false},
      {"identity font judged as its source family", TextIn("x", "PDFIdent", true, true), true, true, true, false},
      {"regular program not legacy", TextIn("x", "Latin", true, true), false, false, false, false},
      {"own bold program decides", TextIn("x", "Mixed", true), false, false, false, true},
      {"italic without a program of its own", TextIn("x", "Mixed", false, true), true, true, false, true},
      {"unknown family", TextIn("x", "Nowhere"), false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveRunWordFont(audit, c.run), c.legacy) << c.name;
    EXPECT_EQ(UsesComplexScriptFormatting(audit, c.run), c.complex) << c.name;
    EXPECT_EQ(IsCharsetExemptFamily(audit, c.run.font_family), c.exempt) << c.name;
    EXPECT_EQ(IsFullWidthFamily(audit, c.run), c.full_width) << c.name;
  }
}

TEST(RunFontVerdicts, PassSetsTheFlagsOfBodyRunsOnly) {
  const auto cjk = CjkFont("cjk.ttf");
  const auto noascii = CjkFont("cjk_noascii.ttf");
  if (!cjk || !noascii) GTEST_SKIP() << "python3-fonttools is needed to make the CJK test fonts";
  // "Free": flowing full-width text with complete ASCII (released, not
  // complex script). "Complex": CJK text with a narrow glyph and
  // incomplete ASCII (released and complex script).
  const auto flagged = [](layout::TextRun run) {
    docx::EditWordState(run).legacy_charset_line_box = true;
    docx::EditWordState(run).complex_script_formatting = true;
    return run;
  };
  layout::Paragraph paragraph = ParagraphOf({flagged(TextIn("\u4E00", "Free")), flagged(TextIn("\u4E00\uFF01", "Complex"))});
  paragraph.label_runs = {flagged(TextIn("1.", "Free"))};
  layout::Page page = ReflowedPage({Font("Free", cjk), Font("Complex", noascii)}, {paragraph});
  page.text_runs = {flagged(TextIn("loose", "Plain"))};
  page.tables.emplace_back();
  page.tables.back().cells.emplace_back();
  page.tables.back().cells.back().runs = {flagged(TextIn("cell", "Free"))};
  Document document = ReflowedDocument({page});
  document.header_story.runs = {flagged(TextIn("\u4E00", "Free"))};
  document.document_flow.text_containers = {{StoryParagraph{0, ParagraphOf({flagged(TextIn("\u4E00", "Complex"))}, false), 0, 0, std::nullopt}}};

  const Document out = ApplyEmbeddedFontAudit(std::move(document), TestQueries(true));
  const auto& p = out.pages[0];
  const auto flags = [](const layout::TextRun& run) {
    return std::pair<int, int>(docx::WordState(run).legacy_charset_line_box,
                               docx::WordState(run).complex_script_formatting);
  };
  EXPECT_EQ(flags(p.paragraphs[0].runs[0]), std::make_pair(0, 0));
  EXPECT_EQ(flags(p.paragraphs[0].runs[1]), std::make_pair(0, 1));
  EXPECT_EQ(flags(p.paragraphs[0].label_runs[0]), std::make_pair(0, 0));
  EXPECT_EQ(flags(p.tables[0].cells[0].runs[0]), std::make_pair(0, 0));
  // Not released, but the complex-script flag is overwritten.
  EXPECT_EQ(flags(p.text_runs[0]), std::make_pair(1, 0));
  // The flow's runs are visited even when their paragraph is not natural.
  EXPECT_EQ(flags(out.document_flow.text_containers[0][0].paragraph->runs[0]), std::make_pair(0, 1));
  // Header runs keep what they had.
  EXPECT_EQ(flags(out.header_story.runs[0]), std::make_pair(1, 1));
}

}  // namespace
}  // namespace nxpdf::docx
