// The document pipeline's own passes: structure roles across pages and
// tables continued from page to page.
#pragma once

#include "docx/model/document.h"

namespace nxpdf::docx {

// Both take the document by value and return it; neither fails.
// ChooseDocumentFlow decides how the document flows: it recognises
// decorated text, column reflow, a single wide table or a single column that
// flow as one story, and fills the document flow, which the story writer
// then writes in place of the pages' paragraphs. With `text_flow` Word
// breaks the pages of a single-column story where the source body ends;
// the source layout breaks them itself and leaves the foot open, so a
// break that lands on a full page does not leave a blank line.
Document ChooseDocumentFlow(Document document, bool text_flow = false);
Document JoinContinuedTables(Document document);

}  // namespace nxpdf::docx
