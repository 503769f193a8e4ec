// A bucket index over item boxes, so that a search for the items near a
// box looks at the items of its neighbourhood instead of the whole page.
// The interpreter, the layout analyses and the Word shape passes all find
// boxes through it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/box.h"

namespace nxpdf::layout {

class BoxIndex {
 public:
  BoxIndex() = default;
  // Items without a box are never found; boxes that are not finite are
  // found by every query; boxes that would span very many buckets are kept
  // in one list that every query reads.
  explicit BoxIndex(std::span<const std::optional<Box>> boxes);

  // The items whose box meets `query` (touching counts), ascending, each once;
  // a query that is not finite meets every item that has a box.
  std::vector<std::uint64_t> Query(const Box& query) const;

  // Calls visit(item) for each item Query would give, in no set order, until
  // visit answers true; returns whether it did. Nothing is allocated.
  template <typename Visit>
  bool Any(const Box& query, Visit visit) const;

 private:
  std::size_t columns_ = 0;
  std::size_t rows_ = 0;
  double origin_x_ = 0.0;
  double origin_y_ = 0.0;
  double side_x_ = 1.0;
  double side_y_ = 1.0;
  std::vector<std::vector<std::uint64_t>> buckets_;
  std::vector<std::uint64_t> unbounded_;
  std::vector<std::uint64_t> wide_;
  std::vector<Box> boxes_;
  std::vector<bool> indexed_;
  std::size_t items_ = 0;

  std::size_t Column(double x) const;
  std::size_t Row(double y) const;
  bool Meets(std::uint64_t item, const Box& query) const {
    const Box& box = boxes_[item];
    return box.left <= query.right && box.right >= query.left && box.top <= query.bottom && box.bottom >= query.top;
  }
};

template <typename Visit>
bool BoxIndex::Any(const Box& query, Visit visit) const {
  if (!IsFiniteBox(query)) {
    // A query without a finite box cannot be narrowed down.
    for (std::size_t i = 0; i < items_; ++i) {
      if (indexed_[i] && visit(static_cast<std::uint64_t>(i))) return true;
    }
    return false;
  }
  for (std::uint64_t i : unbounded_) {
    if (visit(i)) return true;
  }
  for (std::uint64_t i : wide_) {
    if (Meets(i, query) && visit(i)) return true;
  }
  if (buckets_.empty()) return false;
  const std::size_t c0 = Column(query.left), c1 = Column(query.right);
  const std::size_t r0 = Row(query.top), r1 = Row(query.bottom);
  for (std::size_t r = r0; r <= r1; ++r) {
    for (std::size_t c = c0; c <= c1; ++c) {
      for (std::uint64_t i : buckets_[r * columns_ + c]) {
        // An item met in several buckets of the query answers from the
        // first of them it lies in: the one at its own top-left corner or
        // at the query's edge.
        const Box& box = boxes_[i];
        if (c != std::max(Column(box.left), c0) || r != std::max(Row(box.top), r0)) continue;
        if (Meets(i, query) && visit(i)) return true;
      }
    }
  }
  return false;
}

}  // namespace nxpdf::layout
