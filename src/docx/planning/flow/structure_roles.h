// The single-column document flow: a document whose pages hold paragraphs
// only (and, untagged, pictures and tables between them), of one size, whose
// text starts at one height on every page and continues from page to page,
// becomes one flowing story. Paragraphs cut by a page break are joined.
#pragma once

#include "docx/model/document.h"

namespace nxpdf::docx {

// Whether the first paragraph of the next page continues the last of the
// previous one: tagged by one structure element, untagged by geometry.
bool ContinuesTaggedParagraph(const layout::Paragraph& last, const layout::Paragraph& first,
                              const layout::Page& last_page, const layout::Page& first_page);
bool ContinuesAcrossPageBreak(const layout::Paragraph& last, const layout::Paragraph& first,
                              const layout::Page& last_page, const layout::Page& first_page);

}  // namespace nxpdf::docx
