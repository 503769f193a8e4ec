#include "docx/natural/story_flow.h"

namespace nxpdf::docx {

// The natural text planner is not built yet; until it is, no story is
// claimed to flow, so every page keeps its own positioned content.
StoryFlowLayout PlanStoryFlow(const Document& /*document*/) {
  StoryFlowLayout layout;
  layout.fallback_reason = "natural text planning is not available";
  return layout;
}

}  // namespace nxpdf::docx
