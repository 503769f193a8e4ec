// Whether a paragraph, run, picture or table is simple enough to flow as
// Word text in a column layout. Pure predicates over the page layout.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "layout/page.h"

namespace nxpdf::docx {

// Non-empty, undecorated, upright (0.5 degrees) left-aligned text with a
// finite box and a positive size.
bool IsFlowableBodyRun(const layout::TextRun& run);
// As a body run, but with a positive width and left or centred alignment.
bool IsFlowableRun(const layout::TextRun& run);

// A plain "P" paragraph on the page whose runs are all flowable body runs.
bool IsFlowableBodyParagraph(const layout::Paragraph& paragraph, const layout::Page& page);
// An "H1".."H3", "Caption" or "TableCaption" paragraph of flowable runs.
bool IsFlowableStructuredParagraph(const layout::Paragraph& paragraph, const layout::Page& page);
// A numbered or bulleted list item in the body text's style whose text
// starts at its marker indent.
bool IsFlowableListItem(const layout::Paragraph& paragraph, const layout::Page& page,
                        const layout::TextRun& reference_run);
// A plain png/jpg/tif picture on the page, upright, opaque enough, painted.
bool IsFlowableImage(const layout::Image& image, const layout::Page& page);

// Smallest and largest paint order of a table and its runs when the table's
// grid and text can flow; nothing otherwise.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FlowTablePaintRange(const layout::LayoutTable& table,
                                                                           const layout::Page& page);

}  // namespace nxpdf::docx
