/*
 * Joins paragraphs made only of web address lines into one when they form an even stack inside a
 * filled box. For each box the candidates are collected, sorted by top, checked for a regular
 * pitch and then for other paragraphs in the way; only a stack that passes everything is merged.
 * Paragraphs taken by one box are marked and not offered to later ones. One budget pays for the
 * work on the whole page, and merges made before it runs out are kept. In the result the merged
 * paragraphs come first, in box order, then the rest in their old order.
 */
#include "layout/analysis/structure/boxed_urls.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/analysis/stable_sort.h"

namespace nxpdf::layout {

namespace {

constexpr std::size_t kMaxStackParagraphs = 4096;
// A stack with more line tops than this is refused as a whole, not cut short.
constexpr std::size_t kMaxStackTops = 4096;

bool StartsWithWebAddress(std::string_view text) {
  return text.starts_with("https://") || text.starts_with("http://");
}

bool IsShadedBox(const Shape& shape) {
  // Five elements are what a rectangle takes as a move, three lines and a close.
  if (!shape.fills || shape.strokes || shape.path.size() != 5) return false;
  return std::none_of(shape.path.begin(), shape.path.end(),
                      [](const PathElement& element) { return element.kind == kCurveTo; });
}

// Every line of the paragraph starts with a web address, and every line
// after the first starts at the paragraph's left edge.
bool HasOnlyAddressLines(const Paragraph& paragraph) {
  std::string line;
  // Needs at least one run; the caller skips paragraphs without runs first.
  double line_top = paragraph.runs.front().top;
  for (const TextRun& run : paragraph.runs) {
    if (std::fabs(run.top - line_top) >= 0.75) {
      // Tests the finished line's text together with the left edge of the run that opens the next
      // line.
      if (!StartsWithWebAddress(line) || !(std::fabs(run.left - paragraph.left) <= 0.5)) return false;
      line.clear();
      line_top = run.top;
    }
    line += run.text;
  }
  // No later run closes the last line, so it is tested here.
  return StartsWithWebAddress(line);
}

bool InsideGrownBox(const Paragraph& paragraph, const Shape& box) {
  return paragraph.left >= box.left - 0.5 && paragraph.top >= box.top - 0.5 &&
         paragraph.left + paragraph.width <= box.left + box.width + 0.5 &&
         paragraph.top + paragraph.height <= box.top + box.height + 0.5;
}

// One font, one left edge, and line tops at whole multiples of one pitch.
bool IsRegularStack(const std::vector<Paragraph>& paragraphs, const std::vector<std::size_t>& stack) {
  const Paragraph& base = paragraphs[stack.front()];
  const TextRun& reference = base.runs.front();
  double pitch = 0.0;
  std::vector<double> tops;
  for (const std::size_t p : stack) {
    const Paragraph& candidate = paragraphs[p];
    if (std::fabs(candidate.left - base.left) > 0.5) return false;
    for (const TextRun& run : candidate.runs) {
      if (run.font_family != reference.font_family || std::fabs(run.font_size - reference.font_size) > 0.1) {
        return false;
      }
      if (tops.empty()) {
        tops.push_back(run.top);
        continue;
      }
      if (std::fabs(run.top - tops.back()) <= 0.75) continue;
      const double distance = run.top - tops.back();
      // Tops must descend the page: a step back up is negative and fails here too, which is why
      // the stack has to be sorted first.
      if (distance < reference.font_size || distance > 4.5 * reference.font_size) return false;
      if (pitch == 0.0 || distance < pitch) pitch = distance;
      tops.push_back(run.top);
      if (tops.size() > kMaxStackTops) return false;
    }
  }
  // Holds back stacks whose runs all share one top, and keeps the division below from dividing by
  // zero.
  if (!(pitch > 0.0)) return false;
  for (std::size_t k = 1; k < tops.size(); ++k) {
    const double difference = tops[k] - tops[k - 1];
    const double multiple = std::round(difference / pitch);
    if (std::fabs(difference - multiple * pitch) > 0.5) return false;
  }
  return true;
}

// The comparisons are strict, so paragraphs that only share an edge do not overlap.
bool OverlapsWithArea(const Paragraph& a, const Paragraph& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

}  // namespace

Page MergeBoxedUrlLines(Page page) { return MergeBoxedUrlLines(std::move(page), kBoxedUrlBudget); }

Page MergeBoxedUrlLines(Page page, std::uint64_t budget) {
  // A merge joins at least two paragraphs.
  if (page.paragraphs.size() < 2) return page;
  std::vector<std::uint8_t> used(page.paragraphs.size(), 0);
  std::vector<Paragraph> merged_paragraphs;
  const std::size_t count = page.paragraphs.size();

  // Charges `amount` examinations; false once the budget cannot pay them,
  // and from then on the remaining boxes are left alone.
  bool spent = false;
  const auto charge = [&](std::uint64_t amount) {
    // Comparing before subtracting keeps the unsigned budget from wrapping round.
    if (spent || amount > budget) {
      spent = true;
      return false;
    }
    budget -= amount;
    return true;
  };

  for (const Shape& shape : page.shapes) {
    if (!IsShadedBox(shape)) continue;
    if (!charge(count)) break;
    std::vector<std::size_t> stack;
    for (std::size_t p = 0; p < count && !spent; ++p) {
      const Paragraph& paragraph = page.paragraphs[p];
      if (used[p] || paragraph.runs.empty() || paragraph.list_kind != ListKind::kNone || !InsideGrownBox(paragraph, shape)) {
        continue;
      }
      if (charge(paragraph.runs.size()) && HasOnlyAddressLines(paragraph)) stack.push_back(p);
    }
    // A stack gathered only in part when the budget ran out is dropped.
    if (spent) break;
    if (stack.size() < 2 || stack.size() > kMaxStackParagraphs) continue;
    StableSort(stack, [&](std::size_t a, std::size_t b) { return page.paragraphs[a].top < page.paragraphs[b].top; });
    std::uint64_t stack_runs = 0;
    for (const std::size_t p : stack) stack_runs += page.paragraphs[p].runs.size();
    if (!charge(stack_runs + count)) break;
    if (!IsRegularStack(page.paragraphs, stack)) continue;

    // A copy, because the stack may still be blocked below and its paragraphs must then remain
    // whole. The topmost paragraph supplies left, top and everything else that is not widened
    // here.
    Paragraph merged = page.paragraphs[stack.front()];
    for (std::size_t k = 1; k < stack.size(); ++k) {
      const Paragraph& candidate = page.paragraphs[stack[k]];
      merged.runs.insert(merged.runs.end(), candidate.runs.begin(), candidate.runs.end());
      // The width is measured from the merged left edge: left 50 with a candidate at 50.3 and
      // width 120 gives 120.3.
      merged.width = std::max(merged.width, candidate.left + candidate.width - merged.left);
      merged.height = std::max(merged.height, candidate.top + candidate.height - merged.top);
    }
    std::vector<std::uint8_t> in_stack(count, 0);
    for (const std::size_t p : stack) in_stack[p] = 1;
    bool blocked = false;
    for (std::size_t p = 0; p < count && !blocked; ++p) {
      // The joined rectangle can cover ground that no single member did. Paragraphs already taken
      // by an earlier box block it as well.
      blocked = !in_stack[p] && OverlapsWithArea(page.paragraphs[p], merged);
    }
    if (blocked) continue;
    // Marked only now, so a stack that was refused stays open to a later box.
    for (const std::size_t p : stack) used[p] = 1;
    merged_paragraphs.push_back(std::move(merged));
  }

  if (merged_paragraphs.empty()) return page;
  for (std::size_t p = 0; p < count; ++p) {
    if (!used[p]) merged_paragraphs.push_back(std::move(page.paragraphs[p]));
  }
  page.paragraphs = std::move(merged_paragraphs);
  return page;
}

}  // namespace nxpdf::layout
