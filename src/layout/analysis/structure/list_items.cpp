/*
 * Turns runs, named by their positions in text_runs, into the parts of a list item: an eligibility
 * test, a split of blank gap runs from the body, the joined label text and one paragraph around
 * both boxes. Those steps only read the page. Removal has to come last, because erasing runs
 * shifts the positions behind them, and any position still held would then name another run.
 */
#include "layout/analysis/structure/list_items.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "layout/analysis/erase_positions.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

constexpr double kMaxListRotation = 0.5;  // degrees
constexpr double kGapSlack = 0.5;         // points a separator may reach past the gap

}  // namespace

// The edges are inverted infinities, so min and max take the other box's values unchanged. Until a
// union has happened, its width and height mean nothing.
Box EmptyBox() {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  return Box{kInfinity, kInfinity, -kInfinity, -kInfinity};
}

Box RunBox(const TextRun& run) {
  return Box{run.left, run.top, run.left + std::max(run.width, 0.0),
             run.top + std::max(run.height, 0.0)};
}

Box UnionBox(const Box& a, const Box& b) {
  return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
}

bool IsListEligibleRun(const TextRun& run) {
  if (run.text.empty()) return false;
  if (run.is_annotation_text || run.glyph_exact) return false;
  if (run.container_fill.present || run.container_border.present ||
      run.container_wrap) {
    return false;
  }
  // Written as a negated <= so that a NaN rotation is rejected too.
  if (!(std::fabs(run.rotation) <= kMaxListRotation)) return false;
  const Box box = RunBox(run);
  return IsFiniteNonEmptyBox(box.left, box.top, box.right, box.bottom);
}

bool SeparateLabelGapRuns(const Page& page, const Box& label_box, std::vector<std::uint64_t>& body,
                          std::vector<std::uint64_t>& separators, Box& body_box) {
  if (body.empty()) return false;
  const auto& runs = page.text_runs;
  std::vector<bool> blank(body.size());
  const TextRun* highest = nullptr;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const TextRun& run = runs[body[i]];
    blank[i] = IsBlankTextRun(run);
    if (blank[i]) continue;
    if (highest == nullptr || EffectiveBaseline(run) < EffectiveBaseline(*highest)) highest = &run;
  }
  if (highest == nullptr) return false;

  // The leftmost non-blank run of the first line starts the body's text.
  const TextRun* first = highest;
  // The highest run need not be the leftmost: superscripts or small baseline differences can make
  // a run further right win the search above.
  for (std::size_t i = 0; i < body.size(); ++i) {
    const TextRun& run = runs[body[i]];
    if (!blank[i] && RunsShareBaseline(run, *highest) && run.left < first->left) first = &run;
  }

  std::vector<std::uint64_t> stayed;
  stayed.reserve(body.size());
  Box box = EmptyBox();
  for (std::size_t i = 0; i < body.size(); ++i) {
    const TextRun& run = runs[body[i]];
    // With the label ending at 30 and the text starting at 48, a blank run from 30.2 to 47.7 is a
    // separator. A blank between two later words ends beyond 48.5 and stays in the body.
    const bool in_gap = blank[i] && RunsShareBaseline(run, *first) &&
                        run.left >= label_box.right - kGapSlack &&
                        run.left + run.width <= first->left + kGapSlack;
    if (in_gap) {
      separators.push_back(body[i]);
    } else {
      stayed.push_back(body[i]);
      // The run that starts the text is not blank, so it stays, and the box is a real one by the
      // end of the loop.
      box = UnionBox(box, RunBox(run));
    }
  }
  body = std::move(stayed);
  body_box = box;
  return true;
}

std::string BuildLabelText(const Page& page, const std::vector<std::uint64_t>& positions) {
  std::vector<std::uint64_t> ordered = positions;
  const auto& runs = page.text_runs;
  // Tops 100.0, 100.6 and 101.2 match pairwise but not end to end, an ordering std::sort does not
  // permit.
  StableSort(ordered, [&runs](std::uint64_t a, std::uint64_t b) {
    const TextRun& x = runs[a];
    const TextRun& y = runs[b];
    if (std::fabs(x.top - y.top) > kListRowTolerance) return x.top < y.top;
    return x.left < y.left;
  });
  std::string text;
  for (std::uint64_t position : ordered) text += runs[position].text;
  return text;
}

bool ListReadingOrderBefore(const TextRun& a, const TextRun& b) {
  return ListReadingKeyBefore(ListReadingKeyOf(a), ListReadingKeyOf(b));
}

// The left edge comes from the label alone. A label from 50 to 60 and a body from 72 to 300 give
// left 50, width 250 and indent 22.
Paragraph MakeListItemParagraph(const Box& label_box, const Box& body_box) {
  Paragraph paragraph;
  paragraph.left = label_box.left;
  paragraph.top = std::min(label_box.top, body_box.top);
  paragraph.width = std::max(label_box.right, body_box.right) - paragraph.left;
  paragraph.height = std::max(label_box.bottom, body_box.bottom) - paragraph.top;
  paragraph.role = "LI";
  paragraph.list_indent = body_box.left - label_box.left;
  return paragraph;
}

void RemoveConsumedRuns(Page& page, const std::set<std::uint64_t>& consumed) {
  if (consumed.empty()) return;
  std::vector<bool> flags(page.text_runs.size(), false);
  for (const std::uint64_t i : consumed) {
    // Positions past the end of text_runs are ignored.
    if (i < flags.size()) flags[i] = true;
  }
  RemoveFlaggedRuns(page, flags);
}

void RemoveFlaggedRuns(Page& page, const std::vector<bool>& consumed) {
  // Runs beyond the end of a shorter flag vector are kept.
  ErasePositions(page.text_runs, [&](std::size_t i) { return i < consumed.size() && consumed[i]; });
}

}  // namespace nxpdf::layout
