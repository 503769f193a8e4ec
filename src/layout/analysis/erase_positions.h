// Dropping the items a pass took out of a page list, in place: the kept
// items move down over the gaps in their order, so no second list is
// allocated and a page's runs are not all moved into fresh memory.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace nxpdf::layout {

// Erases items[i] for each i with drop(i); drop is asked once per position,
// in increasing order, before any item moves.
template <typename T, typename Drop>
void ErasePositions(std::vector<T>& items, Drop drop) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (drop(i)) continue;
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
}

}  // namespace nxpdf::layout
