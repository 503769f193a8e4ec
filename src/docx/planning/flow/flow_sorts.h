// Reading-order sorts of the single-column flow and its helpers. Several
// comparators carry a 0.5 pt tolerance and are therefore not transitive: the
// order they produce depends on the procedure, so every sort here runs the
// one hand-written stable procedure below and never a library sort.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "docx/model/document_flow.h"
#include "layout/page.h"

namespace nxpdf::docx {

// One paragraph, picture or table of a page while the flow is built.
struct FlowItem {
  FlowBlockKind kind = FlowBlockKind::kTextContainer;  // a paragraph, picture or table
  std::uint64_t index = 0;  // within the page's list of that kind
  double top = 0.0;
  double left = 0.0;
  std::uint64_t paint_order = 0;
};

namespace flow_sort_detail {

inline constexpr std::size_t kInsertionLimit = 32;

// Each next element is first compared with the front; when it is less it
// goes to the front, otherwise it walks toward the front past every element
// it is less than. The walk needs no bound: it stops at the front at the
// latest, because the element was found not less than the front.
template <typename T, typename Less>
void InsertionSort(T* first, T* last, Less& less) {
  if (first == last) return;
  for (T* next = first + 1; next != last; ++next) {
    T value = *next;
    if (less(value, *first)) {
      std::copy_backward(first, next, next + 1);
      *first = value;
    } else {
      T* hole = next;
      while (less(value, *(hole - 1))) {
        *hole = *(hole - 1);
        --hole;
      }
      *hole = value;
    }
  }
}

// Merges [a, a_end) and [b, b_end) into out; an element of the second run is
// taken only when it is less than the current one of the first.
template <typename T, typename Less>
T* MergeForward(const T* a, const T* a_end, const T* b, const T* b_end, T* out, Less& less) {
  while (a != a_end && b != b_end) *out++ = less(*b, *a) ? *b++ : *a++;
  out = std::copy(a, a_end, out);
  return std::copy(b, b_end, out);
}

// Merges neighbouring sorted chunks of `chunk` elements pairwise from `from`
// into `to`; a last chunk without a partner is copied as it is.
template <typename T, typename Less>
void MergeChunks(const T* from, std::size_t count, T* to, std::size_t chunk, Less& less) {
  while (count > chunk) {
    const std::size_t second = std::min(chunk, count - chunk);
    to = MergeForward(from, from + chunk, from + chunk, from + chunk + second, to, less);
    from += chunk + second;
    count -= chunk + second;
  }
  std::copy(from, from + count, to);
}

// Sorts one part with a buffer at least as long: insertion-sorted chunks of
// 32, then pairwise merges of doubling length between range and buffer,
// ending in the range.
template <typename T, typename Less>
void BufferedMergeSort(T* first, std::size_t count, T* buffer, Less& less) {
  for (std::size_t at = 0; at < count; at += kInsertionLimit) {
    InsertionSort(first + at, first + std::min(count, at + kInsertionLimit), less);
  }
  if (count <= kInsertionLimit) return;
  std::size_t chunk = kInsertionLimit;
  MergeChunks(first, count, buffer, chunk, less);
  for (;;) {
    chunk *= 2;
    MergeChunks(buffer, count, first, chunk, less);
    chunk *= 2;
    if (count <= chunk) return;
    MergeChunks(first, count, buffer, chunk, less);
  }
}

// Merges the sorted runs [first, middle) and [middle, last). With a buffer
// for one of them the merge goes through it; otherwise the longer run (the
// second when both are equally long) is split at its middle, the matching
// point of the other found by bisection, the middle pieces rotated and both
// halves merged the same way.
template <typename T, typename Less>
void MergeInPlace(T* first, T* middle, T* last, T* buffer, std::size_t capacity, Less& less) {
  const auto count1 = static_cast<std::size_t>(middle - first);
  const auto count2 = static_cast<std::size_t>(last - middle);
  if (count1 == 0 || count2 == 0) return;
  if (count1 <= capacity) {
    std::copy(first, middle, buffer);
    MergeForward(static_cast<const T*>(buffer), buffer + count1, middle, last, first, less);
    return;
  }
  if (count2 <= capacity) {
    std::copy(middle, last, buffer);
    T* a = middle;
    T* b = buffer + count2;
    T* out = last;
    while (a != first && b != buffer) *--out = less(*(b - 1), *(a - 1)) ? *--a : *--b;
    std::copy(buffer, b, first);
    return;
  }
  if (count1 == 1 && count2 == 1) {
    if (less(*middle, *first)) std::swap(*first, *middle);
    return;
  }
  T* cut1;
  T* cut2;
  if (count1 > count2) {
    cut1 = first + count1 / 2;
    cut2 = std::lower_bound(middle, last, *cut1, [&less](const T& element, const T& split) { return less(element, split); });
  } else {
    cut2 = middle + count2 / 2;
    cut1 = std::upper_bound(first, middle, *cut2, [&less](const T& split, const T& element) { return less(split, element); });
  }
  T* const joined = std::rotate(cut1, middle, cut2);
  MergeInPlace(first, cut1, joined, buffer, capacity, less);
  MergeInPlace(joined, cut2, last, buffer, capacity, less);
}

template <typename T, typename Less>
void SortRange(T* first, T* last, T* buffer, std::size_t capacity, Less& less) {
  const auto count = static_cast<std::size_t>(last - first);
  if (count <= kInsertionLimit) {
    InsertionSort(first, last, less);
    return;
  }
  const std::size_t count2 = count / 2;
  const std::size_t count1 = count - count2;
  T* const middle = first + count1;
  if (count1 <= capacity) {
    BufferedMergeSort(first, count1, buffer, less);
    BufferedMergeSort(middle, count2, buffer, less);
  } else {
    SortRange(first, middle, buffer, capacity, less);
    SortRange(middle, last, buffer, capacity, less);
  }
  MergeInPlace(first, middle, last, buffer, capacity, less);
}

}  // namespace flow_sort_detail

// The stable procedure with a caller's buffer (possibly empty): elements that
// are not less than each other in either direction keep their input order.
template <typename T, typename Less>
void SortStablyWithBuffer(std::span<T> items, std::span<T> buffer, Less less) {
  static_assert(std::is_trivially_copyable_v<T>, "the flow sorts move plain values");
  flow_sort_detail::SortRange(items.data(), items.data() + items.size(), buffer.data(), buffer.size(), less);
}

// The stable procedure with a buffer of ceil(n / 2) elements, or of half as
// many as often as memory for it cannot be had; none at all still sorts.
template <typename T, typename Less>
void SortStably(std::span<T> items, Less less) {
  static_assert(std::is_trivially_copyable_v<T>, "the flow sorts move plain values");
  std::unique_ptr<T[]> buffer;
  std::size_t capacity = 0;
  if (items.size() > flow_sort_detail::kInsertionLimit) {
    for (capacity = items.size() - items.size() / 2; capacity > 0; capacity /= 2) {
      buffer.reset(new (std::nothrow) T[capacity]);
      if (buffer) break;
    }
  }
  flow_sort_detail::SortRange(items.data(), items.data() + items.size(), buffer.get(), capacity, less);
}

// The page's paragraph indices by top, then left (both exact), then semantic
// order.
std::vector<std::uint64_t> ListPageParagraphsInOrder(const layout::Page& page);
// By top, then left (both exact), then paint order.
void SortFlowItems(std::span<FlowItem> items);
// Indices of the page's loose runs: top beyond 0.5 pt, then left beyond
// 0.5 pt, then paint order.
void SortLooseRuns(const layout::Page& page, std::span<std::uint64_t> run_indices);
// Indices of the page's loose runs on one line: left beyond 0.5 pt, then
// paint order.
void SortLineRuns(const layout::Page& page, std::span<std::uint64_t> run_indices);
// Effective baseline, then left, both exact.
void SortRunsByBaseline(std::span<const layout::TextRun*> runs);
// Top beyond 0.5 pt, then left exact.
void SortPicturesByPosition(std::span<const layout::Image*> pictures);
void SortTablesByPosition(std::span<const layout::LayoutTable*> tables);

}  // namespace nxpdf::docx
