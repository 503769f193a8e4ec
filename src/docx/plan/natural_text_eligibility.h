// Whether a paragraph may be written as natural (reflowed) Word text.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

bool IsNaturalTextParagraph(const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
