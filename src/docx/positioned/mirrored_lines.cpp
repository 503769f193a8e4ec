/*
 * Folds a mirrored run into the kept run before it when no recorded paint lies between the two,
 * compacting the page's loose runs in place. Paint orders are gathered and sorted once before the
 * first merge, so each test for paint in between is a binary search. Only neighbours in the list
 * are tried; a page without two adjacent mirrored runs returns before the sort.
 */
#include "docx/positioned/mirrored_lines.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "docx/measure/run_box.h"
#include "layout/analysis/run_coalescing.h"

namespace nxpdf::docx {

namespace {

// Every paint order the page's text, shapes and pictures hold, sorted: what
// was painted between two pieces.
std::vector<std::uint64_t> CollectPaintOrders(const layout::Page& page) {
  std::vector<std::uint64_t> orders;
  const auto add_run = [&](const layout::TextRun& run) {
    orders.push_back(run.paint_order);
    // A run covering a span of orders records both ends, so paint is seen at its end too.
    if (run.paint_order_span != 0) orders.push_back(layout::LastPaintOrder(run));
  };
  for (const layout::TextRun& run : page.text_runs) add_run(run);
  for (const layout::Paragraph& paragraph : page.paragraphs) {
    for (const layout::TextRun& run : paragraph.runs) add_run(run);
    for (const layout::TextRun& run : paragraph.label_runs) add_run(run);
  }
  for (const layout::Shape& shape : page.shapes) orders.push_back(shape.paint_order);
  for (const layout::Image& image : page.images) orders.push_back(image.paint_order);
  std::sort(orders.begin(), orders.end());
  return orders;
}

bool PaintedBetween(const std::vector<std::uint64_t>& orders, std::uint64_t after, std::uint64_t before) {
  // The first order above `after` decides. With orders 3, 7 and 9, the range 3 to 9 finds 7 and is
  // occupied, while 3 to 7 finds 7 itself, which is not below 7.
  const auto it = std::upper_bound(orders.begin(), orders.end(), after);
  return it != orders.end() && *it < before;
}

}  // namespace

void JoinMirroredLinePieces(layout::Page& page) {
  auto& runs = page.text_runs;
  std::size_t pairs = 0;
  for (std::size_t i = 1; i < runs.size(); ++i) pairs += MirroredLeftRight(runs[i - 1]) && MirroredLeftRight(runs[i]);
  if (pairs == 0) return;
  const std::vector<std::uint64_t> orders = CollectPaintOrders(page);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (kept != 0) {
      layout::TextRun& prev = runs[kept - 1];
      const layout::TextRun& next = runs[i];
      // Read afresh for each run, because `prev` may have grown through the merge before.
      const std::uint64_t last = layout::LastPaintOrder(prev);
      // Paint orders are counted from 1; a run without one is never joined here.
      if (prev.paint_order != 0 && next.paint_order > last && MirroredLeftRight(prev) && MirroredLeftRight(next) &&
          !PaintedBetween(orders, last, next.paint_order) &&
          layout::CanMergeTextRuns(prev, next, next.paint_order - 1)) {
        layout::MergeTextRun(prev, next);
        continue;
      }
    }
    if (kept != i) runs[kept] = std::move(runs[i]);
    ++kept;
  }
  runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
}

}  // namespace nxpdf::docx
