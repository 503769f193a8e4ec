/*
 * Walks the list items of the placed columns in flow order and pairs a list id with the earlier
 * list it numbers on from. Ids are resolved through the pairs found so far, so a list that runs
 * through three columns ends up under one id. Items sharing a resolved id and level must form one
 * consistent sequence; a break in it or a bad index returns an empty plan that is not valid.
 */
#include "docx/planning/flow/list_continuation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/flowing_pages.h"

namespace nxpdf::docx {
namespace {

bool FollowsInNumber(const layout::Paragraph& previous, const layout::Paragraph& next) {
  // Widened to 64 bits so that adding 1 to the largest 32-bit number cannot overflow.
  return std::int64_t{next.list_number} == std::int64_t{previous.list_number} + 1;
}

struct PreviousItem {
  const layout::Paragraph* paragraph = nullptr;
  std::uint64_t column = 0;
  std::int32_t resolved_id = 0;
};

// Whether `r`, placed in `column`, numbers on the list of the previous item.
bool ContinuesList(const PreviousItem& s, const layout::Paragraph& r, std::uint64_t column, const ColumnGrid& grid) {
  const layout::Paragraph& p = *s.paragraph;
  if (!layout::IsCountedList(r.list_kind) || r.list_kind != p.list_kind || r.list_level != p.list_level ||
      !MatchListMarkerStyle(p.marker_style, r.marker_style) || !FollowsInNumber(p, r)) {
    return false;
  }
  // Must come before the font sizes and column edges are read below.
  if (p.runs.empty() || r.runs.empty() || s.column >= grid.column_lefts.size() ||
      column >= grid.column_lefts.size()) {
    return false;
  }
  const double e =
      std::max(0.35 * std::max(FirstRunInReadingOrder(r).font_size, FirstRunInReadingOrder(p).font_size), 3.0);
  // Offsets are taken from each item's own column: left 80 in a column at 72 and left 324 in a
  // column at 316 are both 8 pt in, so they match.
  const double offset_p = p.left - grid.column_lefts[s.column];
  const double offset_r = r.left - grid.column_lefts[column];
  return std::fabs(p.list_indent - r.list_indent) <= e && std::fabs(offset_p - offset_r) <= e;
}

}  // namespace

ListIdResolver::ListIdResolver(std::span<const ListContinuation> pairs) {
  for (const ListContinuation& pair : pairs) Add(pair);
}

void ListIdResolver::Add(const ListContinuation& pair) {
  by_first_.emplace(pair.list_id, pair.continues);  // keeps the first pair of an id
  ++pair_count_;
}

std::int32_t ListIdResolver::Resolve(std::int32_t id) const {
  std::int32_t current = id;
  // The step limit ends cycles: with 3 to 5 and 5 to 3, id 3 returns to 3 after two steps. A chain
  // of 7 to 5 and 5 to 3 resolves 7 to 3.
  for (std::size_t step = 0; step < pair_count_; ++step) {
    const auto found = by_first_.find(current);
    if (found == by_first_.end() || found->second == current) break;
    current = found->second;
  }
  return current;
}

ListContinuationPlan PlanListContinuations(const Document& document, std::span<const ColumnPlacement> placements,
                                           const ColumnGrid& grid) {
  ListContinuationPlan plan;
  ListIdResolver resolver({});
  std::map<std::pair<std::int32_t, std::uint64_t>, const layout::Paragraph*> open_lists;
  PreviousItem previous;
  bool after_list_item = false;
  for (const ColumnPlacement& placement : placements) {
    if (placement.page >= document.pages.size() || placement.items == nullptr) return {};
    const layout::Page& page = document.pages[placement.page];
    for (const ColumnFlowItem& item : *placement.items) {
      // A block that is not text, or a paragraph that is no list item, breaks the link to the
      // previous item; a mere change of column does not.
      if (item.kind != FlowBlockKind::kTextContainer) {
        after_list_item = false;
        continue;
      }
      if (item.index >= page.paragraphs.size()) return {};
      const layout::Paragraph& r = page.paragraphs[item.index];
      if (r.role != "LI" || r.list_kind == layout::ListKind::kNone) {
        after_list_item = false;
        continue;
      }
      std::int32_t resolved = resolver.Resolve(r.list_id);
      // An id that already resolves elsewhere is not paired again.
      if (after_list_item && resolved == r.list_id && resolved != previous.resolved_id &&
          previous.paragraph != nullptr && ContinuesList(previous, r, placement.column, grid)) {
        const ListContinuation pair{r.list_id, previous.resolved_id};
        plan.pairs.push_back(pair);
        resolver.Add(pair);
        resolved = previous.resolved_id;
      }
      // Holds the latest item per resolved id and level, against which the next one's kind, marker
      // and number are checked.
      const auto [entry, added] = open_lists.try_emplace({resolved, r.list_level}, &r);
      if (!added) {
        const layout::Paragraph& k = *entry->second;
        if (r.list_kind != k.list_kind || r.list_level != k.list_level ||
            !MatchListMarkerStyle(k.marker_style, r.marker_style) ||
            (layout::IsCountedList(r.list_kind) && !FollowsInNumber(k, r))) {
          return {};
        }
        entry->second = &r;
      }
      previous = {&r, placement.column, resolved};
      after_list_item = true;
    }
  }
  plan.valid = true;
  return plan;
}

}  // namespace nxpdf::docx
