#include "docx/word_plan_passes.h"

namespace nxpdf::docx {

// No pass is built yet: the document goes on as the pages left it.
Document RunWordPlanPasses(Document document, bool, bool) { return document; }

}  // namespace nxpdf::docx
