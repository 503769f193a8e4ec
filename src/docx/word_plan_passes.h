// The document pipeline: the fixed sequence of whole-document passes that
// plan the Word document from the analysed pages.
#pragma once

#include "docx/document.h"

namespace nxpdf::docx {

// Does not fail. `reflow` is the converter's text flow mode.
Document RunWordPlanPasses(Document document, bool reflow, bool graphic_groups);

}  // namespace nxpdf::docx
