/*
 * Puts paragraphs, flow items, text runs, pictures and tables into reading order. Each sort chains
 * keys that either decide a pair or pass it on, and hands the resulting comparison to SortStably,
 * so elements that no key separates keep their input order. Spans of indices or pointers are
 * reordered in place while the page stays untouched. Indices are not range-checked and must fit
 * the page's list.
 */
#include "docx/planning/flow/flow_sorts.h"

#include <cmath>
#include <numeric>


namespace nxpdf::docx {

namespace {

// The verdict of one key: decided less, decided not less, or go on to the
// next key.
enum class Key { kLess, kNotLess, kNext };

// An exact key decides whenever the values differ; a NaN decides "not less"
// for both orders and stops the comparison.
Key Exact(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return Key::kNotLess;
  if (a < b) return Key::kLess;
  if (b < a) return Key::kNotLess;
  return Key::kNext;
}

// A tolerant key decides only when the values lie more than `tolerance`
// apart; equal-enough values and NaN leave it to the next key.
Key Beyond(double a, double b, double tolerance) {
  const double gap = std::fabs(a - b);
  // Negated so that a NaN gap, also from two equal infinities, falls through. With tolerance 0.5,
  // tops 10.0 and 10.5 tie, while 10.0 and 10.75 decide.
  if (!(gap > tolerance)) return Key::kNext;
  return a < b ? Key::kLess : Key::kNotLess;
}

// Ties do not chain: 10.0 ties with 10.4 and 10.4 with 10.8, yet 10.0 is less than 10.8.
constexpr double kTolerance = 0.5;

bool TopLeftLess(double top_a, double left_a, double top_b, double left_b, std::uint64_t third_a,
                 std::uint64_t third_b) {
  for (const Key key : {Exact(top_a, top_b), Exact(left_a, left_b)}) {
    // A NaN top ends here as not less in both directions, so neither left nor the third key is
    // consulted.
    if (key != Key::kNext) return key == Key::kLess;
  }
  return third_a < third_b;
}

bool PositionLess(double top_a, double left_a, double top_b, double left_b) {
  const Key top = Beyond(top_a, top_b, kTolerance);
  if (top != Key::kNext) return top == Key::kLess;
  return Exact(left_a, left_b) == Key::kLess;
}

}  // namespace

std::vector<std::uint64_t> ListPageParagraphsInOrder(const layout::Page& page) {
  std::vector<std::uint64_t> order(page.paragraphs.size());
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  const auto& paragraphs = page.paragraphs;
  // The explicit span is needed because template deduction does not convert a vector.
  SortStably(std::span<std::uint64_t>(order), [&paragraphs](std::uint64_t a, std::uint64_t b) {
    const auto& pa = paragraphs[a];
    const auto& pb = paragraphs[b];
    return TopLeftLess(pa.top, pa.left, pb.top, pb.left, pa.structure_order, pb.structure_order);
  });
  return order;
}

void SortFlowItems(std::span<FlowItem> items) {
  SortStably(items, [](const FlowItem& a, const FlowItem& b) {
    return TopLeftLess(a.top, a.left, b.top, b.left, a.paint_order, b.paint_order);
  });
}

void SortLooseRuns(const layout::Page& page, std::span<std::uint64_t> run_indices) {
  const auto& runs = page.text_runs;
  SortStably(run_indices, [&runs](std::uint64_t a, std::uint64_t b) {
    const auto& ra = runs[a];
    const auto& rb = runs[b];
    // Tops 100.0 and 100.4 tie, so a run at left 20 precedes one at left 50 even if it sits
    // slightly lower.
    for (const Key key : {Beyond(ra.top, rb.top, kTolerance), Beyond(ra.left, rb.left, kTolerance)}) {
      if (key != Key::kNext) return key == Key::kLess;
    }
    return ra.paint_order < rb.paint_order;
  });
}

void SortLineRuns(const layout::Page& page, std::span<std::uint64_t> run_indices) {
  const auto& runs = page.text_runs;
  SortStably(run_indices, [&runs](std::uint64_t a, std::uint64_t b) {
    const auto& ra = runs[a];
    const auto& rb = runs[b];
    // Top is not compared, so runs from different lines would interleave by left.
    const Key left = Beyond(ra.left, rb.left, kTolerance);
    if (left != Key::kNext) return left == Key::kLess;
    return ra.paint_order < rb.paint_order;
  });
}

void SortRunsByBaseline(std::span<const layout::TextRun*> runs) {
  SortStably(runs, [](const layout::TextRun* a, const layout::TextRun* b) {
    for (const Key key : {Exact(layout::EffectiveBaseline(*a), layout::EffectiveBaseline(*b)), Exact(a->left, b->left)}) {
      if (key != Key::kNext) return key == Key::kLess;
    }
    // No paint order here: a full tie keeps the caller's order.
    return false;
  });
}

void SortPicturesByPosition(std::span<const layout::Image*> pictures) {
  SortStably(pictures, [](const layout::Image* a, const layout::Image* b) {
    return PositionLess(a->top, a->left, b->top, b->left);
  });
}

void SortTablesByPosition(std::span<const layout::LayoutTable*> tables) {
  SortStably(tables, [](const layout::LayoutTable* a, const layout::LayoutTable* b) {
    return PositionLess(a->top, a->left, b->top, b->left);
  });
}

}  // namespace nxpdf::docx
