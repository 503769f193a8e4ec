#include "docx/natural/story_flow.h"

namespace nxpdf::docx {

// Story flow across pages is not planned yet: the body never flows.
StoryFlowLayout PlanStoryFlow(const Document& /*document*/) { return {}; }

}  // namespace nxpdf::docx
