// A canonical text form of a planned document's pages (paragraphs and runs
// included) and its document flow, so that a pass that declines can be
// shown to return the document exactly as it came.
#pragma once

#include <string>

#include "docx/model/document.h"

namespace nxpdf::test {

std::string DumpParagraph(const layout::Paragraph& paragraph);
std::string DumpDocumentFlow(const docx::DocumentFlow& flow);
// Every page (DumpPageLayout plus each paragraph and table in full), the
// outline's size, the document flow and the page plans with their flows.
std::string DumpDocumentLayout(const docx::Document& document);

}  // namespace nxpdf::test
