/*
 * Sorts paragraph indices and native blocks in place by tops looked up on the page. Two of the
 * sorts turn an index past the end into NaN, which goes last; the valid-first sort indexes the
 * page directly and needs indices in range.
 */
#include "docx/positioned/orderings.h"

#include <cmath>

#include "docx/positioned/region_predicates.h"
#include "layout/analysis/stable_sort.h"

namespace nxpdf::docx {

namespace {

double BlockTop(const NativeBlock& block, const layout::Page& page) {
  if (block.kind == FlowBlockKind::kTable) {
    return block.index < page.tables.size() ? page.tables[block.index].top : std::nan("");
  }
  if (block.kind == FlowBlockKind::kPicture) {
    return block.index < page.images.size() ? page.images[block.index].top : std::nan("");
  }
  return block.index < page.paragraphs.size() ? page.paragraphs[block.index].top : std::nan("");
}

double ParagraphTop(const layout::Page& page, std::uint64_t i) {
  return i < page.paragraphs.size() ? page.paragraphs[i].top : std::nan("");
}

}  // namespace

void SortParagraphIndicesByTop(std::span<std::uint64_t> indices, const layout::Page& page) {
  layout::StableSort(indices, [&](std::uint64_t a, std::uint64_t b) {
    const double ta = ParagraphTop(page, a);
    const double tb = ParagraphTop(page, b);
    // This return also guards the lookup below: an out-of-range index has a NaN top, and a NaN
    // difference would fall through to `page.paragraphs[a]`.
    if (std::isnan(ta) || std::isnan(tb)) return KeyBefore(ta, tb);
    // Tops 100.0 and 100.4 count as level and go by paint order; 100.0 and 100.6 go by top.
    if (std::fabs(ta - tb) > 0.5) return ta < tb;
    return page.paragraphs[a].paint_order < page.paragraphs[b].paint_order;
  });
}

void SortParagraphIndicesValidFirst(std::span<std::uint64_t> indices, const layout::Page& page) {
  layout::StableSort(indices, [&](std::uint64_t a, std::uint64_t b) {
    const bool va = HasValidParagraphBox(page.paragraphs[a]);
    const bool vb = HasValidParagraphBox(page.paragraphs[b]);
    if (va != vb) return va;
    // Two invalid boxes compare as equal, so the stable sort leaves them in their given order.
    if (!va) return false;
    return page.paragraphs[a].top < page.paragraphs[b].top;
  });
}

void SortNativeBlocksByTop(std::span<NativeBlock> blocks, const layout::Page& page) {
  layout::StableSort(blocks, [&](const NativeBlock& a, const NativeBlock& b) {
    return KeyBefore(BlockTop(a, page), BlockTop(b, page));
  });
}

}  // namespace nxpdf::docx
