#include "docx/planning/placement/planner_font_queries.h"

#include <gtest/gtest.h>

#include <map>

#include "docx/planning/font_passes/cjk_font_fixtures.h"

namespace nxpdf::docx {
namespace {

using testing::CjkFont;
using testing::Font;
using testing::ParagraphOf;
using testing::ReflowedDocument;
using testing::ReflowedPage;
using testing::TextIn;

TEST(EmbeddedFontAudit, PlannerAnswersLeaveTheFamilySetsEmpty) {
  // Until natural text planning admits paragraphs, the audit called without
  // answers of its own sees no natural text.
  const auto cjk = CjkFont("cjk.ttf");
  if (!cjk) GTEST_SKIP() << "python3-fonttools is needed to make the CJK test fonts";
  const Document document =
      ReflowedDocument({ReflowedPage({Font("F", cjk)}, {ParagraphOf({TextIn("\u4E00\u4E8C", "F")})})});
  const EmbeddedFontAudit audit = AuditEmbeddedFontsForWord(document, true);
  EXPECT_EQ(audit.cjkFaceVerdicts, (std::map<FontStyleKey, bool>{{{0, 0, "F"}, true}}));
  EXPECT_TRUE(audit.charsetExemptFamilies.empty());
}

}  // namespace
}  // namespace nxpdf::docx
