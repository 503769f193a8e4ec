// Whether a paragraph, or a flow container of paragraphs, may be written as
// natural (reflowed) Word text.
#pragma once

#include <vector>

#include "docx/document_flow.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Not decided yet: no paragraph is natural text, so everything that depends
// on the answer keeps the positioned form.
bool IsNaturalTextParagraph(const layout::Paragraph& paragraph);

// True when the flow's reflow flag is set, the container holds paragraphs and
// every one of them is natural text.
bool IsNaturalTextContainer(const std::vector<StoryParagraph>& container, const DocumentFlow& flow);

}  // namespace nxpdf::docx
