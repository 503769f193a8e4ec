// The document pipeline's own passes: structure roles across pages and
// tables continued from page to page.
#pragma once

#include "docx/document.h"

namespace nxpdf::docx {

// The body writer lays pages out one by one and writes no text container
// of the document flow yet: a filled flow would take the pages' paragraphs
// with it and their text would be lost.
inline constexpr bool kBodyWritesDocumentFlow = false;

// Both take the document by value and return it; neither fails.
// RefineStructureRoles recognises documents that flow as one story and fills
// the document flow; while `flow_written` is false (the writer cannot write
// that flow) it returns the document as it came.
Document RefineStructureRoles(Document document, bool flow_written = kBodyWritesDocumentFlow);
Document JoinContinuedTables(Document document);

}  // namespace nxpdf::docx
