// The document pipeline's own passes: structure roles across pages and
// tables continued from page to page.
#pragma once

#include "docx/document.h"

namespace nxpdf::docx {

// Both take the document by value and return it; neither fails.
Document RefineStructureRoles(Document document);
Document JoinContinuedTables(Document document);

}  // namespace nxpdf::docx
