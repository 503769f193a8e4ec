/*
 * Checks how a document body is planned as one continuous column: PlanStoryFlow either returns
 * blocks placed one below another with their source gaps, or refuses with a reason word and no
 * blocks. The refusal cases start from a document that flows and change it, so a refusal can be
 * traced to that change. Distances are points in the input and twips (20 to a point) in the
 * spacing results. BuildStoryDocumentFlow is tested apart, for the body top that it keeps under
 * reflow and lowers without it.
 */
#include "docx/planning/natural/story_flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "docx/planning/natural/story_fixture.h"
#include "docx/planning/placement/native_flow_fixture.h"

namespace nxpdf::docx {
namespace {

using test::LineParagraph;
using test::Piece;

// Two US Letter pages whose body starts at 72 pt, each with one 12 pt line
// (written line by line: a literal-label item is never natural text) in a
// reflowing single-column document flow: at 100 pt on the first page and at
// 90 pt on the second.
Document TwoPageStory() {
  Document document;
  document.pages.resize(2);
  DocumentFlow& flow = document.document_flow;
  flow.enabled = true;
  flow.top_margin = 72.0;
  // No flow_order is set; the containers are then taken in index order, which the case that swaps
  // them relies on.
  flow.text_containers = {{Piece(0, LineParagraph(100.0))}, {Piece(1, LineParagraph(90.0))}};
  return document;
}

layout::PageLabel Label(std::int32_t number) {
  layout::PageLabel label;
  label.number = number;
  return label;
}

TEST(PlanStoryFlowTest, RefusesWithItsReasonWord) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    const char* reason;  // empty: the story flows
  };
  // Some cases come in close pairs to pin a limit. Page widths compare after conversion to twips:
  // 612.01 x 20 = 12240.2 comes to the 12240 of a 612 pt page, while 612.1 x 20 = 12242 does not.
  // Labels 3 and 4 count on and stay in one section, 3 and 5 do not.
  const std::vector<Case> cases = {
      {"as built", [](Document&) {}, ""},
      {"two columns",
       [](Document& d) {
         d.document_flow.column_count = 2;
         d.document_flow.column_widths = {200.0, 200.0};
         d.document_flow.column_gaps = {20.0};
       },
       "not_continuous_single_column"},
      {"no reflow", [](Document& d) { d.document_flow.enabled = false; }, "not_continuous_single_column"},
      {"no pages", [](Document& d) { d.pages.clear(); }, "not_continuous_single_column"},
      {"612.01 pt is 12240 twips too", [](Document& d) { d.pages[1].width = 612.01; }, ""},
      {"612.1 pt is another size", [](Document& d) { d.pages[1].width = 612.1; }, "section_boundary"},
      {"labels 3 then 4",
       [](Document& d) {
         d.pages[0].page_label = Label(3);
         d.pages[1].page_label = Label(4);
       },
       ""},
      {"labels 3 then 5",
       [](Document& d) {
         d.pages[0].page_label = Label(3);
         d.pages[1].page_label = Label(5);
       },
       "section_boundary"},
      {"a label after none", [](Document& d) { d.pages[1].page_label = Label(2); }, "section_boundary"},
      {"zero height page", [](Document& d) { d.pages[0].height = 0.0; }, "invalid_page_geometry"},
      {"body top not finite", [](Document& d) { d.document_flow.top_margin = std::nan(""); }, "invalid_story_origin"},
      {"second column",
       [](Document& d) {
         d.document_flow.flow_order = {test::Block(FlowBlockKind::kTextContainer, 0),
                                       test::Block(FlowBlockKind::kTextContainer, 1, 1)};
         // The block is put on page 1, where its container lies, so that the column index 1 is
         // what causes the refusal.
         d.document_flow.flow_order[1].page = 1;
       },
       "container_boundary"},
      {"missing container",
       [](Document& d) { d.document_flow.flow_order = {test::Block(FlowBlockKind::kTextContainer, 2)}; },
       "missing_paragraph"},
      {"empty container", [](Document& d) { d.document_flow.text_containers[1].clear(); }, "empty_paragraph"},
      {"piece without runs",
       [](Document& d) { d.document_flow.text_containers[1][0].paragraph.Edit().runs.clear(); },
       "fixed_paragraph"},
      {"missing table", [](Document& d) { d.document_flow.flow_order = {test::Block(FlowBlockKind::kTable, 0)}; },
       "missing_table"},
      {"missing picture", [](Document& d) { d.document_flow.flow_order = {test::Block(FlowBlockKind::kPicture, 0)}; },
       "missing_image"},
      {"graphic group",
       [](Document& d) { d.document_flow.flow_order = {test::Block(FlowBlockKind::kGraphicGroup, 0)}; },
       "unsupported_story_object"},
      {"second page first",
       [](Document& d) { std::swap(d.document_flow.text_containers[0], d.document_flow.text_containers[1]); },
       "source_order_conflict"},
      // The first line ends at 112 pt: a block 0.4 pt above that is taken
      // as touching, 0.6 pt above overlaps.
      {"0.4 pt above the bottom",
       [](Document& d) { d.document_flow.text_containers[1] = {Piece(0, LineParagraph(111.6))}; }, ""},
      {"0.6 pt above the bottom",
       [](Document& d) { d.document_flow.text_containers[1] = {Piece(0, LineParagraph(111.4))}; },
       "overlapping_source_blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case, since the change edits it in place.
    Document document = TwoPageStory();
    c.change(document);
    const StoryFlowLayout layout = PlanStoryFlow(document);
    EXPECT_EQ(layout.fallback_reason, c.reason);
    EXPECT_EQ(layout.flows, std::string(c.reason).empty());
    if (!layout.flows) {
      EXPECT_TRUE(layout.blocks.empty());
    }
  }
}

TEST(PlanStoryFlowTest, PlacesEachBlockBelowTheLastWithItsSourceGap) {
  // The document is a temporary that is gone after this statement, so the checks below must read
  // values that the layout itself holds.
  const StoryFlowLayout layout = PlanStoryFlow(TwoPageStory());
  ASSERT_TRUE(layout.flows);
  EXPECT_TRUE(layout.story_flow.story_flow);
  EXPECT_TRUE(layout.story_flow.text_containers.empty());
  ASSERT_EQ(layout.blocks.size(), 2u);
  // From the body top at 72 pt down to the first line at 100 pt: 28 pt.
  const StoryFlowBlock& first = layout.blocks[0];
  EXPECT_EQ(first.placement.before_twips, 560);
  EXPECT_DOUBLE_EQ(first.placement.realized_top, 100.0);
  EXPECT_DOUBLE_EQ(first.placement.exit_cursor, 112.0);
  EXPECT_EQ(first.released_source_page, 0);
  // The next page's line stands 18 pt below that page's body top, and so it
  // follows the first line 18 pt down in the story.
  const StoryFlowBlock& second = layout.blocks[1];
  EXPECT_EQ(second.first_source_page, 1u);
  EXPECT_EQ(second.item, 1u);
  // 90 - 72 = 18 pt, or 360 twips. Added to the first block's exit cursor at 112 it gives the top
  // of 130 expected next; the empty foot of the first page is not carried over.
  EXPECT_EQ(second.placement.before_twips, 360);
  EXPECT_DOUBLE_EQ(second.placement.realized_top, 130.0);
  EXPECT_EQ(second.released_source_page, 1);
}

TEST(PlanStoryFlowTest, LinksACaptionCloseBelowItsPicture) {
  // The captions start at 165 and 180 pt under a picture that ends at 150. With the limit at twice
  // the 10 pt text size, so at 170, the first is linked and the second is not.
  for (const auto& [gap, linked] : {std::pair{15.0, true}, std::pair{30.0, false}}) {
    SCOPED_TRACE(gap);
    Document document = TwoPageStory();
    document.pages[0].images.push_back(test::BoxPicture(100.0, 50.0));
    // 10 pt text: a caption may start up to 20 pt below the picture.
    layout::Paragraph caption = LineParagraph(150.0 + gap);
    caption.runs.front().font_size = 10.0;
    caption.role = "Caption";
    DocumentFlow& flow = document.document_flow;
    flow.text_containers = {{Piece(0, caption)}};
    flow.flow_order = {test::Block(FlowBlockKind::kPicture, 0), test::Block(FlowBlockKind::kTextContainer, 0)};
    const StoryFlowLayout layout = PlanStoryFlow(document);
    ASSERT_TRUE(layout.flows) << layout.fallback_reason;
    ASSERT_EQ(layout.blocks.size(), 2u);
    // The picture keeps with what follows in both cases; the distance decides just whether the
    // caption gets an anchor to it.
    EXPECT_EQ(layout.blocks[0].keep_with_next, 1);
    EXPECT_EQ(layout.blocks[1].anchor_block.has_value(), linked);
  }
}

TEST(PlanStoryFlowTest, OnePageWithoutDocumentFlowFlowsFromItsPagePlan) {
  Document document;
  // This reference and the next point into the document's vectors, so no page or plan may be added
  // while they are in use; the plan is edited through its reference further down.
  layout::Page& page = document.pages.emplace_back();
  PageFlowPlan& plan = document.page_flow_plans.emplace_back(test::NativePlan());
  test::AddParagraph(page, plan, LineParagraph(100.0));
  test::AddParagraph(page, plan, LineParagraph(130.0));
  {
    const StoryFlowLayout layout = PlanStoryFlow(document);
    ASSERT_TRUE(layout.flows) << layout.fallback_reason;
    // document_flow is left unset, so the planner builds a flow from the page plan and returns it
    // here, with the two paragraphs as its containers.
    ASSERT_TRUE(layout.single_page_flow.has_value());
    EXPECT_TRUE(layout.single_page_flow->enabled);
    EXPECT_EQ(layout.single_page_flow->text_containers.size(), 2u);
    EXPECT_EQ(layout.blocks.size(), 2u);
  }
  // Naming one paragraph twice leaves the other unowned.
  plan.nativeBlocks[1].index = 0;
  EXPECT_EQ(PlanStoryFlow(document).fallback_reason, "ambiguous_page_ownership");
  // Removing the duplicate leaves one block that owns paragraph 0; paragraph 1 is still on the
  // page without an owner, so the reason changes from ambiguous to incomplete.
  plan.nativeBlocks.pop_back();
  EXPECT_EQ(PlanStoryFlow(document).fallback_reason, "incomplete_page_ownership");
}

TEST(BuildStoryDocumentFlowTest, LowersTheBodyTopToTheFirstContentWithoutReflow) {
  Document document = TwoPageStory();
  DocumentFlow& flow = document.document_flow;
  flow.section_tops = {95.0, 95.0};
  // The first content, at 60 pt, now lies above both the 72 pt margin and the 95 pt section top of
  // its page.
  flow.text_containers[0][0].paragraph = LineParagraph(60.0);
  document.pages[1].tables.push_back(test::GridTable(80.0, {20.0}));
  flow.flow_order = {test::Block(FlowBlockKind::kTextContainer, 0), test::Block(FlowBlockKind::kTable, 0)};
  flow.flow_order[1].page = 1;

  // With reflow on, content above the margin does not move it. The result carries the flow's
  // settings without its containers or order.
  const DocumentFlow kept = BuildStoryDocumentFlow(flow, document.pages);
  EXPECT_DOUBLE_EQ(kept.top_margin, 72.0);
  EXPECT_TRUE(kept.text_containers.empty());
  EXPECT_TRUE(kept.flow_order.empty());

  flow.enabled = false;
  const DocumentFlow lowered = BuildStoryDocumentFlow(flow, document.pages);
  // Without reflow the tops drop to the highest content, so that it does not start above the body:
  // min(72, 60) = 60 for the margin, min(95, 60) = 60 for page 0 and min(95, 80) = 80 for page 1.
  EXPECT_DOUBLE_EQ(lowered.top_margin, 60.0);
  ASSERT_EQ(lowered.section_tops.size(), 2u);
  EXPECT_DOUBLE_EQ(lowered.section_tops[0], 60.0);
  EXPECT_DOUBLE_EQ(lowered.section_tops[1], 80.0);
}

}  // namespace
}  // namespace nxpdf::docx
