#include "docx/natural/story_layout_driver.h"

#include "docx/natural/page_anchor.h"

namespace nxpdf::docx {

NaturalStoryLayout BuildWordNaturalParagraphLayouts(const Document& document) {
  NaturalStoryLayout story;
  if (document.pages.empty()) return story;
  story.story_flow_layout = PlanStoryFlow(document);
  story.boundary_proofs = ProveParagraphBoundaries(document);
  // A body that neither flows nor has a document flow is laid out page by
  // page. Story mode is not built yet, so every other body is laid out page
  // by page too rather than lose its content.
  LayoutPageLockedStory(document, story);
  return story;
}

}  // namespace nxpdf::docx
