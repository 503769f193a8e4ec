// Documents set in one grid of two to four columns on every page become one
// flowing multi-column Word section.
#pragma once

#include <cstdint>

#include "docx/model/document.h"
#include "docx/planning/flow/column_grid.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Fills the document flow with every paragraph in reading order, paragraphs
// cut by a column or page break joined and continued lists renumbered; the
// pages then lose their paragraphs and loose runs. A document it does not
// recognise comes back exactly as it came.
Document ReflowColumnDocument(Document document);

// Whether a column may end with this paragraph: a list item, caption,
// heading, or text whose last line ends a sentence.
bool EndsAtColumnBreak(const layout::Paragraph& paragraph);
// Whether `next`, at the head of its column, continues `last`, at the foot
// of the column before it.
bool ContinuesAcrossColumnBreak(const layout::Paragraph& last, std::uint64_t last_column,
                                const layout::Paragraph& next, std::uint64_t next_column,
                                const layout::Page& last_page, const layout::Page& next_page,
                                const ColumnGrid& grid);

}  // namespace nxpdf::docx
