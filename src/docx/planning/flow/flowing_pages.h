// Whether the paragraphs of a page, or of the columns of a page, read as
// flowing text: a tall run of closed paragraphs painted in reading order
// with enough wide multi-line body text, or one well-formed list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

// `order` lists indices into the page's paragraphs in reading order; an
// index out of range answers false.
bool IsFlowingTextPage(const layout::Page& page, std::span<const std::uint64_t> order, bool tagged);
bool IsFlowingColumnGroups(const layout::Page& page, std::span<const std::vector<std::uint64_t>> groups);

bool IsPaintOrderInReadingOrder(const layout::Page& page, std::span<const std::uint64_t> order);
bool HasTallVerticalExtent(const layout::Page& page, std::span<const std::uint64_t> order);
// Headings, captions and list items are closed; other paragraphs when the
// text of their last run in reading order ends a sentence.
bool IsClosedByLastRun(const layout::Paragraph& paragraph);
bool IsFlowTextBlock(const layout::Paragraph& paragraph);
std::uint64_t CountParagraphLines(const layout::Paragraph& paragraph);

// At most two headings, then the items of one list whose levels nest,
// whose markers and indents hold per level and whose numbers count on.
bool IsSingleListPage(const layout::Page& page, std::span<const std::uint64_t> order);
// Prefix, suffix, marker text and family byte-equal, sizes equal.
bool MatchListMarkerStyle(const layout::ListMarkerStyle& a, const layout::ListMarkerStyle& b);

}  // namespace nxpdf::docx
