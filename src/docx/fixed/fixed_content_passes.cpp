#include "docx/fixed/fixed_content_passes.h"

namespace nxpdf::docx {

// Fixed-content planning is not built yet: every page stays positioned as
// the page passes left it, with no margin stories and no flow plans.
Document ExtractRepeatedMarginContent(Document document) { return document; }
Document DetectMarginStories(Document document) { return document; }

}  // namespace nxpdf::docx
