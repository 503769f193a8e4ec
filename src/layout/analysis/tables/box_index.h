// The box indexes the per-grid searches of the ruled tables use, so that
// they look only at the shapes and runs near a grid instead of the whole
// page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "layout/box.h"
#include "layout/box_index.h"

namespace nxpdf::layout {

// What a fill needs of a run painted before it to know whether it hides the
// run, taken when the page is indexed: the run itself may have gone into a
// table since.
struct RunCover {
  Box glyph_box;
  std::uint64_t paint_order = 0;
  bool blank = false;
};

// The indexes the ruled-grid searches use, built once per page: shapes by
// the rectangle of their path, shapes by their box, runs by their glyph box,
// and each run's cover facts.
struct RuledPageIndex {
  BoxIndex shape_rects;
  BoxIndex shape_boxes;
  BoxIndex run_glyph_boxes;
  std::vector<RunCover> run_covers;
};

// Visits item indexes in ascending order: those `index` finds meeting
// `query`, or all `count` items without an index; stops when `visit` answers
// false.
template <typename Visit>
void ForEachNear(const BoxIndex* index, std::size_t count, const Box& query, Visit visit) {
  if (index == nullptr) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!visit(i)) return;
    }
    return;
  }
  for (std::uint64_t i : index->Query(query)) {
    if (!visit(static_cast<std::size_t>(i))) return;
  }
}

inline Box GrownBox(const Box& box, double by) {
  return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

}  // namespace nxpdf::layout
