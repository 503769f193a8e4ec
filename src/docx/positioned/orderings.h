// The orders in which positioned-content classification visits page elements:
// paragraphs by top, native blocks by the top of their element. Every order is applied
// with the layout's stable sort, which stays inside the range for any
// comparator; floating keys put NaN behind every number, so the orders with
// exact keys are strict weak orders.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "docx/model/page_flow_plan.h"
#include "layout/analysis/stable_sort.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Tops more than 0.5 pt apart order by top, closer tops by paint order. Not
// transitive near the 0.5 pt boundary; the stable merge sort fixes the
// result for such inputs.
void SortParagraphIndicesByTop(std::span<std::uint64_t> indices, const layout::Page& page);
// Paragraphs with a valid box by top; the others behind them in their order.
void SortParagraphIndicesValidFirst(std::span<std::uint64_t> indices, const layout::Page& page);
// By the top of the element each block names (table, picture or paragraph).
void SortNativeBlocksByTop(std::span<NativeBlock> blocks, const layout::Page& page);
using layout::KeyBefore;

}  // namespace nxpdf::docx
