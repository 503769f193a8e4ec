/*
 * Checks how CollectMarginDecorations turns the marks in the page flow plans into one margin
 * record per page. FivePages builds a document without marks, MarkPage then writes roles into one
 * plan, and a test may change that plan or page before it collects. The role lists are matched by
 * position with the page's paragraphs, shapes and links, so the order in which FivePages adds them
 * is part of the setup. Decoration entries point into the document, which therefore has to stay
 * alive and in place while the records are read.
 */
#include "docx/positioned/margin_decorations.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "margin_fixture.h"

namespace nxpdf::docx {
namespace {

using testing::BodyParagraph;
using testing::MarginParagraph;
using testing::MarginRun;
using testing::Rule;

// Five pages; the document header holds one run.
Document FivePages() {
  // MarkPage and the tests rely on these positions: paragraph 0 is body, 1 is "Chapter", 2 is the
  // folio; shape 0 is the rule at 56 pt and shape 1 starts at the page origin.
  Document document;
  document.header_story.runs.push_back(MarginRun("Document title", 250.0, 30.0, 100.0));
  for (int i = 0; i < 5; ++i) {
    layout::Page page;
    page.paragraphs.push_back(BodyParagraph());
    page.paragraphs.push_back(MarginParagraph({MarginRun("Chapter", 250.0, 40.0, 100.0)}));
    // A 5 pt wide number at 303.5 has its centre at 303.5 + 2.5 = 306, the middle of a 612 pt
    // page.
    layout::TextRun folio = MarginRun(std::to_string(i + 1), 303.5, 760.0, 5.0);
    folio.explicit_baseline = 770.0;
    page.paragraphs.push_back(MarginParagraph({folio}));
    page.shapes.push_back(Rule(72.0, 56.0, 468.0));
    page.shapes.push_back(Rule(0.0, 0.0, 612.0));
    layout::Image image;
    image.width = 10.0;
    image.height = 10.0;
    page.images.push_back(image);
    page.link_regions.push_back(testing::Link("https://example.com/", "", 250.0, 40.0, 350.0, 52.0));
    document.pages.push_back(std::move(page));
    // An empty plan per page keeps plans and pages at the same indices, which lets MarkPage
    // address a plan by page number.
    document.page_flow_plans.emplace_back();
  }
  return document;
}

// The index is not checked, so i must be below the number of plans. The role lists are replaced as
// a whole, in the order FivePages fills the page.
void MarkPage(Document& document, std::size_t i) {
  PageFlowPlan& plan = document.page_flow_plans[i];
  plan.hasMarginContent = true;
  plan.paragraphMarginRoles = {kMarginBody, kMarginHeader, kMarginFooter};
  plan.shapeMarginRoles = {kMarginHeader, kMarginBody};
  plan.linkMarginRoles = {kMarginHeader};
  plan.folioParagraph = 2;
}

TEST(MarginDecorationsTest, NoMarksOrAFlowingStoryGiveNoPageMargins) {
  Document unmarked = FivePages();
  for (const auto& record : CollectMarginDecorations(unmarked)) EXPECT_FALSE(record.present);

  Document flowing = FivePages();
  MarkPage(flowing, 2);
  // One default entry in flow_order is enough to switch the margins off, even though page 2 is
  // marked.
  flowing.document_flow.flow_order.emplace_back();
  const auto records = CollectMarginDecorations(flowing);
  ASSERT_EQ(records.size(), 5u);
  for (const auto& record : records) EXPECT_FALSE(record.present);
}

TEST(MarginDecorationsTest, OneMarkedPageGivesEveryPageItsMargins) {
  Document document = FivePages();
  MarkPage(document, 2);
  const auto records = CollectMarginDecorations(document);
  ASSERT_EQ(records.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const PageMarginContent& record = records[i];
    EXPECT_TRUE(record.present) << i;
    ASSERT_EQ(record.header_story.runs.size(), 1u) << i;
    EXPECT_EQ(record.header_story.runs[0].text, "Document title");
    // Pages without marks still carry the document's header run, but get no paragraphs, folio or
    // page number of their own.
    if (i == 2) continue;
    EXPECT_TRUE(record.header_story.paragraphs.empty());
    EXPECT_FALSE(record.footer_story.folio.has_value());
    EXPECT_FALSE(record.has_page_number);
  }
  // The second shape has the body role, so only the rule at 56 pt arrives. The folio is kept apart
  // from the footer paragraphs, which is why that list is empty although paragraph 2 has the
  // footer role.
  const PageMarginContent& marked = records[2];
  ASSERT_EQ(marked.header_story.paragraphs.size(), 1u);
  EXPECT_EQ(marked.header_story.paragraphs[0].runs[0].text, "Chapter");
  ASSERT_EQ(marked.header_story.shapes.size(), 1u);
  EXPECT_DOUBLE_EQ(marked.header_story.shapes[0].top, 56.0);
  EXPECT_EQ(marked.header_story.links.size(), 1u);
  ASSERT_TRUE(marked.footer_story.folio.has_value());
  EXPECT_EQ(marked.footer_story.folio->runs[0].text, "3");
  EXPECT_TRUE(marked.footer_story.paragraphs.empty());
  EXPECT_TRUE(marked.has_page_number);
  EXPECT_FALSE(marked.own_numbering);
}

TEST(MarginDecorationsTest, FooterDistanceFromTheFolioBaseline) {
  struct Case {
    const char* name;
    double baseline;
    double expected;
  };
  // A 10 pt folio: h = 10 with its baseline at 8, so 792 - 770 - (10 - 8) - 0.05.
  const Case cases[] = {{"baseline at 770", 770.0, 19.95}, {"above the bottom margin", 791.0, 0.0}};
  // The second case works out as 792 - 791 - 2 - 0.05 = -1.05, and a negative distance is raised
  // to 0.
  for (const Case& c : cases) {
    Document document = FivePages();
    MarkPage(document, 0);
    document.pages[0].paragraphs[2].runs[0].explicit_baseline = c.baseline;
    const auto records = CollectMarginDecorations(document);
    EXPECT_NEAR(records[0].footer_distance, c.expected, 1e-9) << c.name;
  }
}

TEST(MarginDecorationsTest, FolioMarkedAsHeaderStillLandsInTheFooter) {
  Document document = FivePages();
  MarkPage(document, 0);
  // folioParagraph still names paragraph 2, and that outweighs the role: the header keeps just
  // "Chapter". The page prints "1", yet its label number is 3, as set by folioStart.
  document.page_flow_plans[0].paragraphMarginRoles[2] = kMarginHeader;
  document.page_flow_plans[0].folioStart = 3;
  document.page_flow_plans[0].folioKind = kFolioLowerRoman;
  const auto records = CollectMarginDecorations(document);
  ASSERT_TRUE(records[0].footer_story.folio.has_value());
  EXPECT_EQ(records[0].header_story.paragraphs.size(), 1u);
  EXPECT_TRUE(records[0].own_numbering);
  ASSERT_TRUE(records[0].page_label.has_value());
  EXPECT_EQ(records[0].page_label->numbering_style, 3u);
  EXPECT_EQ(records[0].page_label->number, 3u);
  EXPECT_FALSE(records[1].own_numbering);
}

TEST(MarginDecorationsTest, PageDecorationsSkipOmittedCanvasesAndRefuseStaleIndices) {
  Document document = FivePages();
  MarkPage(document, 1);
  PageFlowPlan& plan = document.page_flow_plans[1];
  // The first value is an index and the second picks the list, 1 for images and 0 for shapes.
  // Shape 1 is dropped as an omitted canvas, leaving image 0 and then shape 0 in plan order.
  plan.pageDecorations = {{1, 0, 1}, {0, 1, 0}, {0, 0, 0}};
  plan.omittedWhiteCanvasShapes = {1};
  const auto records = CollectMarginDecorations(document);
  const auto& decorations = records[1].header_story.decorations;
  ASSERT_EQ(decorations.size(), 2u);
  EXPECT_EQ(decorations[0].image, &document.pages[1].images[0]);
  EXPECT_EQ(decorations[0].shape, nullptr);
  EXPECT_FALSE(decorations[0].behind_text);
  EXPECT_EQ(decorations[1].shape, &document.pages[1].shapes[0]);

  // The page has a single image, so index 7 is refused with an exception instead of being skipped.
  plan.pageDecorations = {{7, 1, 0}};
  EXPECT_THROW(CollectMarginDecorations(document), std::out_of_range);
}

TEST(MarginDecorationsTest, PlansShorterThanPagesAndEmptyDocuments) {
  Document document = FivePages();
  MarkPage(document, 0);
  // Pages 1 to 4 now have no plan, yet get records because page 0 is marked. On page 0, "Chapter"
  // has lost its role entry and so does not reach the header.
  document.page_flow_plans.resize(1);
  document.page_flow_plans[0].paragraphMarginRoles.resize(1);  // shorter than the paragraph list
  const auto records = CollectMarginDecorations(document);
  ASSERT_EQ(records.size(), 5u);
  for (const auto& record : records) EXPECT_TRUE(record.present);
  EXPECT_TRUE(records[0].header_story.paragraphs.empty());
  EXPECT_TRUE(CollectMarginDecorations(Document{}).empty());
}

}  // namespace
}  // namespace nxpdf::docx
