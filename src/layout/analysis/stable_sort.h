// The one stable sort of the layout analyses. Many of their comparators
// carry a tolerance and are therefore no strict weak order; std::sort is
// undefined with them and may read out of range. This sort is defined for
// any comparator: it never reads outside the range, and its result is fixed
// by the algorithm alone (insertion sort up to 32 elements, above that a
// buffered merge sort split at n / 2 that takes the left element on ties).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace nxpdf::layout {

namespace detail {

// `before(a, b)` is true when b must go before a; otherwise a stays first.
template <typename T, typename Before>
void InsertionSort(std::span<T> items, Before& before) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (!before(items[i], items[i - 1])) continue;
    T moving = std::move(items[i]);
    std::size_t j = i;
    while (j > 0 && before(moving, items[j - 1])) {
      items[j] = std::move(items[j - 1]);
      --j;
    }
    items[j] = std::move(moving);
  }
}

template <typename T, typename Before>
void MergeSort(std::span<T> items, std::vector<T>& buffer, Before& before) {
  if (items.size() <= 32) {
    InsertionSort(items, before);
    return;
  }
  const std::size_t middle = items.size() / 2;
  MergeSort(items.first(middle), buffer, before);
  MergeSort(items.subspan(middle), buffer, before);
  buffer.clear();
  for (std::size_t i = 0; i < middle; ++i) buffer.push_back(std::move(items[i]));
  std::size_t left = 0, right = middle, out = 0;
  while (left < buffer.size() && right < items.size()) {
    if (before(items[right], buffer[left])) {
      items[out++] = std::move(items[right++]);
    } else {
      items[out++] = std::move(buffer[left++]);
    }
  }
  while (left < buffer.size()) items[out++] = std::move(buffer[left++]);
}

}  // namespace detail

// a before b by the exact key: NaN behind every number, NaNs equal.
inline bool KeyBefore(double a, double b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return !a_nan && b_nan;
  return a < b;
}

// Sorts `items` stably by `less(a, b)` ("a goes before b").
template <typename T, typename Less>
void StableSort(std::span<T> items, Less less) {
  if (items.size() < 2) return;
  std::vector<T> buffer;
  if (items.size() > 32) buffer.reserve(items.size() / 2 + 1);
  detail::MergeSort(items, buffer, less);
}

template <typename T, typename Less>
void StableSort(std::vector<T>& items, Less less) {
  StableSort(std::span<T>(items), std::move(less));
}

// The same for a comparator that is a strict weak order on the items (exact
// comparisons of keys that are never NaN). A stable sort's result is unique
// then, whatever the algorithm, so this may take the cheap path: runs mostly
// arrive in reading order already, in a few ascending stretches (one per
// column or text object), which cost one pass to find and a merge each.
template <typename T, typename Less>
void StableSortStrictOrder(std::span<T> items, Less less) {
  constexpr std::size_t kMaxStretches = 32;
  std::size_t ends[kMaxStretches];
  std::size_t stretches = 0;
  for (std::size_t i = 1; i <= items.size(); ++i) {
    if (i < items.size() && !less(items[i], items[i - 1])) continue;
    if (stretches == kMaxStretches) {
      std::stable_sort(items.begin(), items.end(), less);
      return;
    }
    ends[stretches++] = i;
  }
  // Neighbouring stretches merge pairwise until one is left. Each merge
  // moves its left stretch out and merges forward, taking it on ties; all
  // merges share one buffer, where std::inplace_merge would ask for memory
  // at every merge.
  std::vector<T> buffer;
  buffer.reserve(items.size());  // no left stretch is longer
  while (stretches > 1) {
    std::size_t merged = 0;
    std::size_t start = 0;
    for (std::size_t k = 0; k < stretches; k += 2) {
      const std::size_t end = ends[std::min(k + 1, stretches - 1)];
      if (k + 1 < stretches) {
        buffer.clear();
        for (std::size_t i = start; i < ends[k]; ++i) buffer.push_back(std::move(items[i]));
        std::size_t left = 0, right = ends[k], out = start;
        while (left < buffer.size() && right < end) {
          if (less(items[right], buffer[left])) {
            items[out++] = std::move(items[right++]);
          } else {
            items[out++] = std::move(buffer[left++]);
          }
        }
        while (left < buffer.size()) items[out++] = std::move(buffer[left++]);
      }
      ends[merged++] = end;
      start = end;
    }
    stretches = merged;
  }
}

template <typename T, typename Less>
void StableSortStrictOrder(std::vector<T>& items, Less less) {
  StableSortStrictOrder(std::span<T>(items), std::move(less));
}

}  // namespace nxpdf::layout
