/*
 * Checks when two pages count as having the same margins, and how a margin candidate is built from
 * a paragraph. MarkedPages builds three pages that differ only in their number, plans them and
 * runs DetectMarginStories, so the comparison works on detected roles. Most cases then alter the
 * document after detection and expect the reason for the first difference. Compare returns that
 * reason, with an empty string meaning the margins match.
 */
#include "docx/positioned/margin_ownership.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "docx/positioned/margin_stories.h"
#include "margin_fixture.h"

namespace nxpdf::docx {
namespace {

using testing::BodyParagraph;
using testing::MarginParagraph;
using testing::MarginRun;
using testing::PlanAllPages;
using testing::Rule;

// Paragraphs: 0 body, 1 head (over a rule), 2 foot (under a rule), 3 folio.
Document MarkedPages(bool head, bool foot) {
  // The paragraph numbers above hold when both flags are set. Without a head the foot is paragraph
  // 1 and the folio 2, since absent paragraphs leave no gap.
  Document document;
  for (int i = 0; i < 3; ++i) {
    layout::Page page;
    page.paragraphs.push_back(BodyParagraph());
    if (head) {
      page.paragraphs.push_back(MarginParagraph({MarginRun("Report", 250.0, 40.0, 100.0)}));
      page.shapes.push_back(Rule(72.0, 56.0, 468.0));
    }
    if (foot) {
      page.paragraphs.push_back(MarginParagraph({MarginRun("Annual Report", 250.0, 730.0, 100.0)}));
      page.shapes.push_back(Rule(72.0, 726.0, 468.0));
    }
    page.paragraphs.push_back(MarginParagraph({MarginRun(std::to_string(i + 1), 303.5, 750.0, 5.0)}));
    document.pages.push_back(std::move(page));
  }
  // PlanAllPages sizes its plans from the paragraph lists, so it has to run after the pages are
  // filled and before detection uses the plans.
  PlanAllPages(document);
  return DetectMarginStories(std::move(document));
}

std::string Compare(const Document& document, std::uint64_t a, std::uint64_t b) {
  // The text set here must be cleared when the margins match; otherwise the check that an empty
  // reason goes with a match fails.
  std::string reason = "stale";
  const bool same = CompareMarginOwnership(document, a, b, &reason);
  // A null reason gives the same answer.
  EXPECT_EQ(CompareMarginOwnership(document, a, b, nullptr), same);
  EXPECT_EQ(same, reason.empty());
  return reason;
}

TEST(MarginOwnershipTest, StagesNameTheFirstDifference) {
  {
    const Document document = MarkedPages(true, true);
    // Different numbers in the same folio slot are the same margins.
    EXPECT_EQ(Compare(document, 1, 2), "");
    // Only the earlier page may start a numbering sequence.
    EXPECT_EQ(Compare(document, 0, 1), "");
    EXPECT_EQ(Compare(document, 1, 0), "missing_margin_ownership");
    // The pages are 0 to 2, so index 3 is out of range and is answered with a reason, not an
    // exception.
    EXPECT_EQ(Compare(document, 1, 3), "missing_margin_ownership");
  }
  // Neither page has a head here. Two pages that both lack a header do not count as sharing one,
  // and the same goes for the footer below.
  EXPECT_EQ(Compare(MarkedPages(false, true), 1, 2), "different_header");
  EXPECT_EQ(Compare(MarkedPages(true, false), 1, 2), "different_footer");
  {
    Document document = MarkedPages(true, true);
    document.page_flow_plans[2].pageDecorations.push_back({0, 0, 1});
    EXPECT_EQ(Compare(document, 1, 2), "page_owned_decoration");
  }
  {
    Document document = MarkedPages(true, true);
    // Paragraph 3 is the folio; moving its run by 3 pt on one page is enough to give it another
    // slot.
    document.pages[2].paragraphs[3].runs[0].left += 3.0;
    EXPECT_EQ(Compare(document, 1, 2), "different_folio_geometry");
  }
  {
    Document document = MarkedPages(true, true);
    document.pages[2].link_regions.push_back(testing::Link("https://example.com/", "", 250.0, 40.0, 350.0, 52.0));
    EXPECT_EQ(Compare(document, 1, 2), "different_margin_objects");
  }
  {
    // The same body rectangle on both pages has no margin role.
    Document document = MarkedPages(true, true);
    for (const std::size_t page : {1u, 2u}) document.pages[page].shapes.push_back(Rule(100.0, 300.0, 50.0));
    EXPECT_EQ(Compare(document, 1, 2), "different_margin_rules");
  }
  {
    Document document = MarkedPages(true, true);
    for (const std::size_t page : {1u, 2u}) {
      document.pages[page].link_regions.push_back(testing::Link("", "nxpdf_page_1", 250.0, 40.0, 350.0, 52.0));
      // The links are added after detection, so their role has to be set by hand.
      document.page_flow_plans[page].linkMarginRoles = {kMarginHeader};
    }
    EXPECT_EQ(Compare(document, 1, 2), "");
    document.pages[2].link_regions[0].target = "nxpdf_page_2";
    EXPECT_EQ(Compare(document, 1, 2), "different_margin_links");
  }
}

TEST(MarginOwnershipTest, CandidateKeyDropsSpacesAndKeepsEveryGlyphRun) {
  Document document;
  layout::Page page;
  page.paragraphs.push_back(MarginParagraph(
      {MarginRun("Annual \xC3\xA9t\xC3\xA9", 100.0, 30.0, 50.0), MarginRun(" 2024\t", 160.0, 30.0, 30.0)}));
  document.pages.push_back(std::move(page));
  const MarginCandidate candidate = BuildMarginCandidate(kMarginHeader, document, 0, 0);
  // The literal is split before 2024 because a hex escape takes in all hex digits that follow it.
  EXPECT_EQ(candidate.key, "Annual\xC3\xA9t\xC3\xA9" "2024");
  // There is one entry per character, not per byte: "Annual" and the accented word give 6 + 3 = 9,
  // "2024" gives 4. Entries 0 to 8 therefore point at the first run and 9 to 12 at the second.
  ASSERT_EQ(candidate.glyph_runs.size(), 13u);
  EXPECT_EQ(candidate.glyph_runs[8], &document.pages[0].paragraphs[0].runs[0]);
  EXPECT_EQ(candidate.glyph_runs[9], &document.pages[0].paragraphs[0].runs[1]);
  EXPECT_FALSE(candidate.is_folio);
}

}  // namespace
}  // namespace nxpdf::docx
