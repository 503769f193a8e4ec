/*
 * Assigns a page's paragraphs, pictures and tables to the columns of a grid, or gives up on the
 * page as a whole. PlanPageColumns first places and stacks the paragraphs, gathering in one
 * ColumnState per column the extents and paint orders that later steps test against. Only then can
 * pictures and tables be fitted between that text; last, the merged items and the columns are
 * checked against each other. A single misfit returns a default plan, whose valid is false. Tops
 * grow down the page, and many tests are written as !(a <= b) so that a NaN fails them.
 */
#include "docx/planning/flow/page_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docx/planning/flow/column_captions.h"
#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/flow_sorts.h"
#include "docx/planning/flow/flowability.h"

namespace nxpdf::docx {
namespace {

constexpr std::uint64_t kNoPaintOrder = std::numeric_limits<std::uint64_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Facts about one column, gathered while its paragraphs are placed and widened by its pictures and
// tables. The members from by_top on are filled only once the column's paragraphs are sorted, so
// SitsBetweenParagraphs must not be asked earlier.
struct ColumnState {
  std::uint64_t body_paragraphs = 0;
  double widest_body = 0.0;
  // Starts at the largest value, and last_paint at zero, so that the first Widen sets both ends.
  std::uint64_t first_paint = kNoPaintOrder;
  std::uint64_t last_paint = 0;
  // The column's paragraphs by exact top, with the largest bottom up to
  // each, so that a picture's neighbours are found by bisection.
  std::vector<std::pair<double, double>> by_top;  // top, running largest bottom
  double smallest_bottom = kInfinity;
  double largest_top = -kInfinity;

  void Widen(std::uint64_t first, std::uint64_t last) {
    first_paint = std::min(first_paint, first);
    last_paint = std::max(last_paint, last);
  }
};

// A picture or table sits between paragraphs of its column: none overlaps
// it, one ends above it and one starts below it.
bool SitsBetweenParagraphs(const ColumnState& column, double top, double height) {
  const double bottom = top + height;
  // With paragraphs at 100 to 190 and 310 to 400, a picture at 200 to 300 passes: 190 <= 200.5 and
  // 300 <= 310.5. A column without paragraphs fails through its infinities.
  if (!(column.smallest_bottom <= top + 0.5) || !(bottom <= column.largest_top + 0.5)) return false;
  // Paragraphs with top < bottom - 0.5 form a prefix of the by-top list; one
  // of them overlaps when its bottom passes top + 0.5.
  const auto end = std::ranges::lower_bound(column.by_top, bottom - 0.5, {},
                                            [](const std::pair<double, double>& e) { return e.first; });
  if (end == column.by_top.begin()) return true;
  // The last entry of the prefix carries the largest bottom of the whole prefix, so one comparison
  // covers every paragraph in it.
  return !(std::prev(end)->second > top + 0.5);
}

// Equality within 0.5 is not transitive: tops 10.0 and 10.4 tie, 10.4 and 10.8 tie, yet 10.0 comes
// before 10.8. That is no strict weak order as std::sort demands; the items go through SortStably
// instead.
bool ReadsBefore(const ColumnFlowItem& a, const ColumnFlowItem& b) {
  if (std::fabs(a.top - b.top) > 0.5) return a.top < b.top;
  if (std::fabs(a.left - b.left) > 0.5) return a.left < b.left;
  return a.first_paint_order < b.first_paint_order;
}

}  // namespace

PageColumnPlan PlanPageColumns(const layout::Page& page, const ColumnGrid& grid,
                               const layout::TextRun& reference_run) {
  if (!grid.valid || grid.column_lefts.empty()) return {};
  const std::size_t n = grid.column_lefts.size();
  const double s = reference_run.font_size;
  // Horizontal tolerance for column edges: half the body size but at least 4, so 5 for size 10 and
  // 4 for size 6.
  const double t = std::max(0.5 * s, 4.0);
  PageColumnPlan plan;
  plan.column_paragraphs.resize(n);
  plan.column_items.resize(n);
  std::vector<ColumnState> columns(n);

  // What a heading in each column could head: the lowest top of a body
  // paragraph at the column's left or of a list item of the column.
  std::vector<double> lowest_headed_top(n, -kInfinity);
  // This pass must finish before the next one, because a heading may be stored ahead of the text
  // it heads. A column that nothing qualifies for keeps minus infinity, which turns down every
  // heading in it.
  for (const layout::Paragraph& q : page.paragraphs) {
    if (layout::IsBodyParagraph(q)) {
      for (std::size_t k = 0; k < n; ++k) {
        if (std::fabs(q.left - grid.column_lefts[k]) <= t) lowest_headed_top[k] = std::max(lowest_headed_top[k], q.top);
      }
    } else if (IsFlowableListItem(q, page, reference_run)) {
      if (const std::optional<std::size_t> k = FindParagraphColumn(q, grid, t)) {
        lowest_headed_top[*k] = std::max(lowest_headed_top[*k], q.top);
      }
    }
  }

  for (std::size_t j = 0; j < page.paragraphs.size(); ++j) {
    const layout::Paragraph& p = page.paragraphs[j];
    std::optional<std::size_t> column;
    const bool body = layout::IsBodyParagraph(p);
    if (body) {
      // One body paragraph in another style than the reference run rejects the page, not just the
      // paragraph.
      if (!IsFlowableBodyParagraph(p, page) || !MatchRunTextStyle(reference_run, FirstRunInReadingOrder(p))) {
        return {};
      }
      const auto [nearest, distance] = layout::NearestEdge(grid.column_lefts, p.left);
      if (!(distance <= t)) return {};
      column = nearest;
    } else if (IsFlowableListItem(p, page, reference_run)) {
      column = FindParagraphColumn(p, grid, t);
    } else if (IsFlowableStructuredParagraph(p, page)) {
      // Headings and captions get a wider tolerance than body text: 8 instead of 5 at size 10.
      column = FindSpanColumn(p.left, p.width, grid, std::max(0.8 * s, t));
      if (!column) return {};
      if (IsHeadingRole(p.role)) {
        // The role must agree with the level inferred anew from the type size; a heading whose
        // role and size disagree ends the plan.
        if (p.role != HeadingRoleName(InferHeadingLevel(p, s))) return {};
      } else if (ClassifyCaptionParagraph(p, page, grid, *column, s) != (p.role == "Caption" ? 1 : 2)) {
        return {};
      }
    }
    // Reached without a column by a list item that fits none and by a paragraph that none of the
    // three kinds accepts.
    if (!column) return {};
    const std::size_t k = *column;
    if (!(p.left + p.width <= grid.column_lefts[k] + ColumnWidthAt(grid, k) + t)) return {};
    const double bottom = p.top + p.height;
    if (p.role == "TableCaption") {
      // A table caption needs a table starting at most this far below it: 25 for size 10, and
      // never less than 18.
      const double reach = std::max(2.5 * FirstRunInReadingOrder(p).font_size, 18.0);
      const bool above_table = std::ranges::any_of(page.tables, [&](const layout::LayoutTable& table) {
        return table.top >= bottom - 0.5 && table.top <= bottom + reach;
      });
      if (!above_table) return {};
    } else if (IsHeadingRole(p.role) && !(lowest_headed_top[k] >= bottom - 0.5)) {
      return {};
    }
    std::uint64_t first = kNoPaintOrder;
    std::uint64_t last = 0;
    for (const layout::TextRun& run : p.runs) {
      // Zero is not accepted as a paint order; the comparisons between items and between columns
      // below rest on these numbers.
      if (run.paint_order == 0) return {};
      first = std::min(first, run.paint_order);
      last = std::max(last, run.paint_order);
    }
    ColumnState& state = columns[k];
    if (body) {
      ++state.body_paragraphs;
      state.widest_body = std::max(state.widest_body, p.width);
    }
    state.Widen(first, last);
    plan.column_paragraphs[k].push_back(j);
    plan.column_items[k].push_back({FlowBlockKind::kTextContainer, j, p.left, p.top, p.height, first, last});
  }

  for (std::size_t k = 0; k < n; ++k) {
    ColumnState& state = columns[k];
    // A column 240 wide needs a body paragraph of at least 156. The minimum of two body paragraphs
    // also guarantees that the front() and back() calls further down never meet an empty list.
    if (state.body_paragraphs < 2 || !(state.widest_body >= 0.65 * ColumnWidthAt(grid, k))) return {};
    std::vector<std::uint64_t>& list = plan.column_paragraphs[k];
    SortStably(std::span<std::uint64_t>(list), [&](std::uint64_t a, std::uint64_t b) {
      const layout::Paragraph& pa = page.paragraphs[a];
      const layout::Paragraph& pb = page.paragraphs[b];
      if (std::fabs(pa.top - pb.top) > 0.5) return pa.top < pb.top;
      return pa.paint_order < pb.paint_order;
    });
    // Neighbours may overlap by at most 0.5; paragraphs standing side by side within one column
    // fail here.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
      const layout::Paragraph& upper = page.paragraphs[list[i]];
      if (!(upper.top + upper.height <= page.paragraphs[list[i + 1]].top + 0.5)) return {};
    }
    for (std::uint64_t i : list) {
      const layout::Paragraph& p = page.paragraphs[i];
      state.by_top.emplace_back(p.top, p.top + p.height);
      state.smallest_bottom = std::min(state.smallest_bottom, p.top + p.height);
      state.largest_top = std::max(state.largest_top, p.top);
    }
    // The list above is ordered with a tolerance, but the bisection needs exact tops, hence a sort
    // of its own.
    std::ranges::sort(state.by_top);
    for (std::size_t i = 1; i < state.by_top.size(); ++i) {
      state.by_top[i].second = std::max(state.by_top[i].second, state.by_top[i - 1].second);
    }
  }

  // Pictures and tables: inside one column, wide enough, between its text.
  const auto place_object = [&](double left, double top, double width, double height) -> std::optional<std::size_t> {
    if (!(height <= 0.65 * page.height)) return std::nullopt;
    const std::optional<std::size_t> column = FindSpanColumn(left, width, grid, t);
    if (!column || !(width >= 0.35 * ColumnWidthAt(grid, *column))) return std::nullopt;
    if (!SitsBetweenParagraphs(columns[*column], top, height)) return std::nullopt;
    return column;
  };
  for (std::size_t j = 0; j < page.images.size(); ++j) {
    const layout::Image& image = page.images[j];
    if (!IsFlowableImage(image, page)) return {};
    const std::optional<std::size_t> column = place_object(image.left, image.top, image.width, image.height);
    if (!column) return {};
    // Pictures and tables extend the column's paint range too, so the comparison between columns
    // at the end covers them as well as the text.
    columns[*column].Widen(image.paint_order, image.paint_order);
    plan.column_items[*column].push_back(
        {FlowBlockKind::kPicture, j, image.left, image.top, image.height, image.paint_order, image.paint_order});
  }
  for (std::size_t j = 0; j < page.tables.size(); ++j) {
    const layout::LayoutTable& table = page.tables[j];
    const auto range = FlowTablePaintRange(table, page);
    if (!range) return {};
    const std::optional<std::size_t> column = place_object(table.left, table.top, table.width, table.height);
    if (!column) return {};
    columns[*column].Widen(range->first, range->second);
    plan.column_items[*column].push_back(
        {FlowBlockKind::kTable, j, table.left, table.top, table.height, range->first, range->second});
  }

  const bool has_objects = !page.images.empty() || !page.tables.empty();
  for (std::vector<ColumnFlowItem>& items : plan.column_items) {
    SortStably(std::span<ColumnFlowItem>(items), ReadsBefore);
    // Once the page has any picture or table, every column must begin and end with a paragraph,
    // even a column that holds text alone.
    if (has_objects &&
        (items.front().kind != FlowBlockKind::kTextContainer || items.back().kind != FlowBlockKind::kTextContainer))
      return {};
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
      const ColumnFlowItem& upper = items[i];
      const ColumnFlowItem& lower = items[i + 1];
      if (!(upper.top + upper.height <= lower.top + 0.5)) return {};
      // On a page of text alone, paint order within a column is free. With objects, no two of them
      // may be neighbours, and each item must be painted completely before the next.
      if (!has_objects) continue;
      if (upper.kind != FlowBlockKind::kTextContainer && lower.kind != FlowBlockKind::kTextContainer) return {};
      if (!(upper.last_paint_order < lower.first_paint_order)) return {};
    }
  }

  const double first_top = page.paragraphs[plan.column_paragraphs[0].front()].top;
  for (std::size_t k = 1; k < n; ++k) {
    // Everything in one column must be painted before anything in the next, whether or not the
    // page has objects.
    if (!(columns[k - 1].last_paint < columns[k].first_paint)) return {};
    const double top = page.paragraphs[plan.column_paragraphs[k].front()].top;
    // All columns must start level with the first, within 2.0: tops of 72 and 73.5 pass, 72 and 75
    // do not.
    if (!(std::fabs(top - first_top) <= 2.0)) return {};
  }
  plan.valid = true;
  return plan;
}

}  // namespace nxpdf::docx
