#include "docx/compile/word_plan_passes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "docx/positioned/positioned_page_builders.h"

namespace nxpdf::docx {
namespace {

// Pages of distinct sizes, each with one loose run, so that a band built
// for the wrong page or a page lost on the way shows.
Document DocumentWithPages(const std::vector<std::pair<double, double>>& sizes) {
  Document document;
  for (const auto& [width, height] : sizes) {
    layout::Page page;
    page.width = width;
    page.height = height;
    page.text_runs.emplace_back().text = "page";
    document.pages.push_back(std::move(page));
  }
  return document;
}

struct BandCase {
  const char* name;
  std::vector<std::pair<double, double>> sizes;
  bool text_flow;
};

TEST(WordPlanPasses, OneRunBandEntryPerPageInPageOrder) {
  const std::vector<BandCase> cases = {
      {"no pages, fixed", {}, false},
      {"no pages, flowing", {}, true},
      {"one page", {{612.0, 792.0}}, false},
      {"three sizes, fixed", {{612.0, 792.0}, {842.0, 595.0}, {200.5, 300.25}}, false},
      {"three sizes, flowing", {{612.0, 792.0}, {842.0, 595.0}, {200.5, 300.25}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document planned = RunWordPlanPasses(DocumentWithPages(c.sizes), c.text_flow);
    ASSERT_EQ(planned.pages.size(), c.sizes.size());
    ASSERT_EQ(planned.run_bands.size(), c.sizes.size());
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(planned.run_bands[i].width, c.sizes[i].first);
      EXPECT_EQ(planned.run_bands[i].height, c.sizes[i].second);
      EXPECT_EQ(planned.pages[i].width, c.sizes[i].first);
      ASSERT_EQ(planned.pages[i].text_runs.size(), 1u);
      EXPECT_EQ(planned.pages[i].text_runs[0].text, "page");
    }
  }
}

// In fixed mode the story-flow decision is never taken: the flag keeps what
// it had, even with content that flows through the whole document.
TEST(WordPlanPasses, FixedModeLeavesStoryFlowAsItCame) {
  for (const bool preset : {false, true}) {
    SCOPED_TRACE(preset);
    Document document = DocumentWithPages({{612.0, 792.0}, {612.0, 792.0}});
    document.document_flow.flow_order.emplace_back();
    document.document_flow.text_containers.emplace_back();
    document.document_flow.story_flow = preset;
    const Document planned = RunWordPlanPasses(std::move(document), false);
    EXPECT_EQ(planned.document_flow.story_flow, preset);
  }
}

// Without document-wide flow the decision is skipped in text flow mode too.
TEST(WordPlanPasses, FlowModeWithoutDocumentFlowKeepsStoryFlow) {
  Document document = DocumentWithPages({{612.0, 792.0}});
  document.document_flow.story_flow = true;
  const Document planned = RunWordPlanPasses(std::move(document), true);
  EXPECT_TRUE(planned.document_flow.story_flow);
}

// In text flow mode the story flag says whether the document flow runs on
// as one story: a paragraph continued from the foot of the first page to the
// head of the second does, the same paragraph in a two-column flow does not.
TEST(WordPlanPasses, FlowModeTakesTheStoryDecision) {
  for (const std::uint64_t columns : {1u, 2u}) {
    SCOPED_TRACE(columns);
    Document document = DocumentWithPages({{612.0, 792.0}, {612.0, 792.0}});
    DocumentFlow& flow = document.document_flow;
    flow.enabled = true;
    flow.top_margin = 72.0;
    flow.column_count = columns;
    if (columns == 2) {
      flow.column_widths = {200.0, 200.0};
      flow.column_gaps = {20.0};
    }
    flow.story_flow = columns == 2;  // the decision replaces what was there
    std::vector<StoryParagraph> container(2);
    for (std::uint64_t page = 0; page < 2; ++page) {
      container[page].page = page;
      layout::Paragraph& paragraph = container[page].paragraph.Edit();
      paragraph.left = 72.0;
      paragraph.top = page == 0 ? 700.0 : 72.0;
      paragraph.width = 200.0;
      paragraph.height = 12.0;
      paragraph.line_height = 12.0;
      layout::TextRun& run = paragraph.runs.emplace_back();
      run.text = page == 0 ? "runs on" : "to here";
      run.left = 72.0;
      run.top = paragraph.top;
      run.width = 100.0;
      run.height = 12.0;
      run.font_size = 10.0;
    }
    flow.text_containers.push_back(std::move(container));
    const Document planned = RunWordPlanPasses(std::move(document), true);
    EXPECT_EQ(planned.document_flow.story_flow, columns == 1);
  }
}

// The caller's document is moved in: its pages leave with it.
TEST(WordPlanPasses, CallerDocumentIsMovedIn) {
  Document document = DocumentWithPages({{612.0, 792.0}, {100.0, 100.0}});
  const Document planned = RunWordPlanPasses(std::move(document), true);
  EXPECT_EQ(planned.pages.size(), 2u);
  EXPECT_TRUE(document.pages.empty());  // NOLINT(bugprone-use-after-move)
}

// A page of body text that the classifier lets flow: the positioned layout
// leaves its plan disabled and the document flow empty; the default layout
// enables it.
TEST(WordPlanPasses, PositionedLayoutKeepsEveryPlanDisabled) {
  auto body_page = [] {
    Document document;
    layout::Page page;
    page.paragraphs.push_back(test::positioned::BlockOf(72, 100, 400, 10, 3, 12, 1));
    page.paragraphs.push_back(test::positioned::BlockOf(72, 150, 400, 10, 3, 12, 10));
    document.pages.push_back(std::move(page));
    document.document_flow.flow_order.emplace_back();
    return document;
  };
  {
    Document document = body_page();
    document.document_flow = DocumentFlow{};
    const Document planned = RunWordPlanPasses(std::move(document), false);
    ASSERT_EQ(planned.page_flow_plans.size(), 1u);
    ASSERT_EQ(planned.page_flow_plans[0].enabled, 1);  // the page flows by default
  }
  for (const bool text_flow : {false, true}) {
    SCOPED_TRACE(text_flow);
    const Document planned = RunWordPlanPasses(body_page(), text_flow, true);
    EXPECT_TRUE(planned.document_flow.flow_order.empty());
    ASSERT_EQ(planned.page_flow_plans.size(), 1u);
    EXPECT_EQ(planned.page_flow_plans[0].enabled, 0);
    EXPECT_TRUE(planned.page_flow_plans[0].nativeBlocks.empty());
    ASSERT_EQ(planned.pages[0].paragraphs.size(), 2u);  // the text stays on the page
  }
}

}  // namespace
}  // namespace nxpdf::docx
