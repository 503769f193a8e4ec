#include "docx/compile/word_plan_passes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "docx/planning/natural/story_flow.h"

namespace nxpdf::docx {
namespace {

layout::TextRun Line(std::string text, double top, double width, double size, std::uint64_t paint) {
  layout::TextRun run;
  run.text = std::move(text);
  run.left = 72;
  run.top = top;
  run.width = width;
  run.height = 1.2 * size;
  run.font_size = size;
  run.paint_order = paint;
  return run;
}

layout::Paragraph Paragraph(std::vector<layout::TextRun> runs) {
  layout::Paragraph p;
  p.left = 72;
  p.top = runs.front().top;
  p.paint_order = runs.front().paint_order;
  for (const auto& run : runs) {
    p.width = std::max(p.width, run.left + run.width - p.left);
    p.height = std::max(p.height, run.top + run.height - p.top);
  }
  p.runs = std::move(runs);
  return p;
}

layout::Shape Rule(double top, double width, std::uint64_t paint) {
  layout::Shape shape;
  shape.fills = true;
  shape.left = 72;
  shape.top = top;
  shape.width = width;
  shape.height = 0.5;
  shape.paint_order = paint;
  shape.path = {{layout::kMoveTo, 72, top},
                {layout::kLineTo, 72 + width, top},
                {layout::kLineTo, 72 + width, top + 0.5},
                {layout::kLineTo, 72, top + 0.5},
                {layout::kClosePath}};
  return shape;
}

// Two Letter pages of one column: a head rule over each, a body paragraph
// that ends the first page's sentence, a footnote rule and a footnote.
Document RuledPages() {
  Document document;
  for (int i = 0; i < 2; ++i) {
    layout::Page& page = document.pages.emplace_back();
    const std::uint64_t paint = 100 * static_cast<std::uint64_t>(i);
    page.shapes.push_back(Rule(60, 468, paint + 1));
    page.shapes.push_back(Rule(640, 144, paint + 2));
    page.paragraphs.push_back(Paragraph({Line("Body text of the page that runs across", 80, 468, 10, paint + 10),
                                         Line("the column and ends its sentence here.", 92, 300, 10, paint + 11)}));
    page.paragraphs.push_back(Paragraph({Line("1 A footnote under its rule.", 650, 200, 8, paint + 20)}));
  }
  return document;
}

// The planned document runs as one story in reflow mode; the page-locked
// modes plan no document flow for it.
TEST(ReflowStoryPasses, RuledPagesRunAsOneStoryOnlyInReflow) {
  const Document reflowed = RunWordPlanPasses(RuledPages(), true);
  EXPECT_TRUE(reflowed.document_flow.story_flow);
  EXPECT_TRUE(reflowed.story_refusal.empty());
  ASSERT_EQ(reflowed.document_flow.text_containers.size(), 4u);
  EXPECT_EQ(reflowed.document_flow.text_containers[3].front().page, 1u);
  const StoryFlowLayout story = PlanStoryFlow(reflowed);
  EXPECT_TRUE(story.flows) << story.fallback_reason;
  EXPECT_EQ(story.blocks.size(), 4u);

  const Document kept = RunWordPlanPasses(RuledPages(), false);
  EXPECT_TRUE(kept.document_flow.text_containers.empty());
  EXPECT_FALSE(kept.document_flow.story_flow);
}

// A refused body says why in the story's fallback reason.
TEST(ReflowStoryPasses, ARefusedBodyGivesItsReason) {
  Document document = RuledPages();
  document.pages[1].shapes.push_back(Rule(95, 300, 300));  // through the body text
  const Document reflowed = RunWordPlanPasses(std::move(document), true);
  EXPECT_EQ(reflowed.story_refusal, "shape_over_text");
  EXPECT_EQ(PlanStoryFlow(reflowed).fallback_reason, "shape_over_text");
}

}  // namespace
}  // namespace nxpdf::docx
