/*
 * Checks how a story's column is widened, by lowering the right margin, until text that stays
 * positioned fits in it. The page tests run ExpandPageStoryWidths on a one-paragraph document and
 * read back the margin, the column widths and the expansion counters; others call the measuring
 * and section helpers directly to pin down zero, NaN and page-edge results. The last test covers
 * the rounding of the document story's top margin, which the same pass performs.
 */
#include "docx/positioned/story_widths.h"

#include <gtest/gtest.h>

#include <limits>

#include "docx/positioned/positioned_content_passes.h"
#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

// A Letter page whose single positioned paragraph is 395 pt wide, set in
// `size` pt text, with a one-column plan whose right margin is `right`
// (left margin 72).
Document PositionedParagraphPage(double size, double right) {
  Document document;
  layout::Page page;
  layout::Paragraph paragraph;
  paragraph.left = 72;
  paragraph.top = 100;
  paragraph.width = 395;
  paragraph.height = 1.2 * size;
  paragraph.runs.push_back(test::RunOver(72, 467, 100, 1.2 * size, size));
  page.paragraphs.push_back(paragraph);
  document.pages.push_back(std::move(page));
  PageFlowPlan plan;
  plan.enabled = true;
  plan.flow.column_count = 1;
  plan.flow.left_margin = 72;
  plan.flow.right_margin = right;
  // 540 is a 612 pt page less the 72 pt left margin. Only the list is filled in, not column_width,
  // so the later check on column_width shows that widening sets both.
  plan.flow.column_widths = {540 - right};
  // The reason keeps the paragraph positioned, which is what makes its width count.
  plan.paragraphReasons = {"rotated_text"};
  document.page_flow_plans.push_back(std::move(plan));
  return document;
}

TEST(ExpandPageStoryWidths, WidensTheColumnToThePositionedText) {
  struct Case {
    const char* name;
    double size;
    double right;  // column = 540 - right
    bool widened;
    double new_right;
  };
  // 395 pt of 10 pt text needs 395 + 10 = 405 pt; 10.3 pt text adds 10.5.
  const Case cases[] = {
      {"404.98 pt column is wide enough", 10, 135.02, false, 135.02},
      {"404.9 pt column widens to 405", 10, 135.1, true, 135},
      {"10.3 pt text needs 405.5", 10.3, 135.1, true, 134.5},
  };
  // At a margin of 135.02 the column is 0.02 pt short of 405 and is left alone; at 135.1 it is 0.1
  // pt short and widens. For 10.3 pt text the need is 395 + 10.5 = 405.5, so the margin drops by
  // 0.6 to 134.5.
  for (const Case& test : cases) {
    Document document = ExpandPageStoryWidths(PositionedParagraphPage(test.size, test.right));
    const DocumentFlow& flow = document.page_flow_plans[0].flow;
    EXPECT_NEAR(flow.right_margin, test.new_right, 1e-9) << test.name;
    EXPECT_EQ(document.text_container_constraints.expanded_page_stories, test.widened ? 1u : 0u) << test.name;
    if (test.widened) {
      EXPECT_NEAR(flow.column_width, 540 - test.new_right, 1e-9) << test.name;
      EXPECT_NEAR(flow.column_widths[0], 540 - test.new_right, 1e-9) << test.name;
      EXPECT_NEAR(document.text_container_constraints.maximum_expansion_points, test.right - test.new_right, 1e-9)
          << test.name;
    }
  }
}

TEST(ExpandPageStoryWidths, PagesThatAreNotWidened) {
  {
    // Everything flows and the only loose run is rotated: nothing measured.
    Document document = PositionedParagraphPage(10, 135.1);
    document.page_flow_plans[0].paragraphReasons = {""};
    // This run is 528 pt wide, far more than the 404.9 pt column, so the margin would move if
    // rotated text were measured.
    layout::TextRun rotated = test::RunOver(72, 600, 300, 12, 10);
    rotated.rotation = 90;
    document.pages[0].text_runs.push_back(rotated);
    document.page_flow_plans[0].textReasons = {"rotated_text"};
    EXPECT_EQ(MeasurePositionedTextWidth(document.pages[0], &document.page_flow_plans[0]), 0.0);
    document = ExpandPageStoryWidths(std::move(document));
    EXPECT_EQ(document.page_flow_plans[0].flow.right_margin, 135.1);
  }
  {
    Document document = PositionedParagraphPage(10, 135.1);
    // The paragraph is still positioned and still needs 405 pt; the second column alone prevents
    // the widening.
    document.page_flow_plans[0].flow.column_count = 2;
    document = ExpandPageStoryWidths(std::move(document));
    EXPECT_EQ(document.page_flow_plans[0].flow.right_margin, 135.1);
    EXPECT_EQ(document.text_container_constraints.expanded_page_stories, 0u);
  }
}

TEST(ExpandSectionWidth, NeverReachesPastThePageEdge) {
  DocumentFlow flow;
  flow.left_margin = 72;
  flow.right_margin = 72;
  // The column starts at 612 - 72 - 72 = 468 pt. The 700 pt asked for is cut to the 540 pt between
  // the left margin and the page edge, and the call still reports a change.
  EXPECT_TRUE(ExpandSectionWidth(612, 700, flow));
  EXPECT_EQ(flow.right_margin, 0.0);
  EXPECT_EQ(flow.column_width, 540.0);
  // Not a number of points: nothing to widen to.
  DocumentFlow other;
  other.left_margin = 72;
  other.right_margin = 72;
  EXPECT_FALSE(ExpandSectionWidth(612, std::numeric_limits<double>::quiet_NaN(), other));
  EXPECT_EQ(other.right_margin, 72.0);
  // The refused NaN call left the margins at 72, so the object can be reused. 500 pt exceeds the
  // 468 pt column, which leaves this flag as the reason for the refusal.
  other.enabled = true;  // a reflowing story keeps its width
  EXPECT_FALSE(ExpandSectionWidth(612, 500, other));
}

TEST(ExpandPageStoryWidths, StoryBodyTopRoundsDownToTwentieths) {
  struct Case {
    double top;
    double expected;
  };
  // 72.37 × 20 = 1447.4, cut to 1447, gives 72.35. A negative top becomes 0, and 50 is already a
  // whole number of twentieths.
  for (const Case& test : {Case{72.37, 72.35}, Case{-3, 0}, Case{50, 50}}) {
    Document document;
    document.document_flow.flow_order.emplace_back();
    document.document_flow.top_margin = test.top;
    document = ExpandPageStoryWidths(std::move(document));
    EXPECT_NEAR(document.document_flow.top_margin, test.expected, 1e-9) << test.top;
    // There are no pages and no text to fit, and moving the top margin must not be reported as a
    // widened story.
    EXPECT_FALSE(document.text_container_constraints.expanded_document_story);
  }
}

}  // namespace
}  // namespace nxpdf::docx
