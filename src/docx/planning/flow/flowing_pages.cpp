/*
 * Judges whether the paragraphs of a page, or of two to four columns, can be treated as running
 * text. An untagged page is tested for height, then for paint order against position, then
 * paragraph by paragraph for role, ending and line count; if body text is too scarce, it may still
 * pass as a single list. A tagged page skips this and needs a structure order and a text role on
 * each listed paragraph. Position comparisons for boxes and for first and last runs share one
 * ordering with slack. The page is read and never changed.
 */
#include "docx/planning/flow/flowing_pages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "docx/planning/flow/flow_sorts.h"
#include "docx/planning/flow/paragraph_predicates.h"

namespace nxpdf::docx {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The largest value serves as the start of a minimum, so that a real paint order replaces it.
constexpr std::uint64_t kNoPaintOrder = std::numeric_limits<std::uint64_t>::max();

// One paragraph, picture or table reduced to its corner and its paint range, both ends included.
struct ReadingOrderBox {
  double left = 0.0;
  double top = 0.0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// Top beyond 0.5 pt, then left beyond 0.5 pt, then the third key; any
// comparison with a NaN is false.
bool ReadsBefore(double top_a, double left_a, std::uint64_t key_a, double top_b, double left_b,
                 std::uint64_t key_b) {
  // Tops 100.0 and 100.4 count as one line, so left decides. The slack makes ties non-transitive:
  // 100.4 ties with both 100.0 and 100.8, yet 100.0 comes before 100.8. This is no strict weak
  // ordering, which std::sort requires.
  if (top_b - top_a > 0.5) return true;
  if (top_a - top_b > 0.5) return false;
  if (left_b - left_a > 0.5) return true;
  if (left_a - left_b > 0.5) return false;
  return key_a < key_b;
}

bool IsPlainBody(const layout::Paragraph& p) { return p.role == "P" && p.list_kind == layout::ListKind::kNone; }

// The paragraph's paint range: its own order widened by every body run; a
// run without a paint order fails.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ParagraphPaintRange(const layout::Paragraph& p) {
  if (p.runs.empty()) return std::nullopt;
  // Order 0 means none, so it must not become the minimum. An own order of 0 with runs at 7, 5 and
  // 9 gives the range 5 to 9.
  std::uint64_t first = p.paint_order == 0 ? kNoPaintOrder : p.paint_order;
  std::uint64_t last = p.paint_order;
  for (const layout::TextRun& run : p.runs) {
    if (run.paint_order == 0) return std::nullopt;
    first = std::min(first, run.paint_order);
    last = std::max(last, run.paint_order);
  }
  return std::make_pair(first, last);
}

// The paragraph must have at least one run. On a full tie the earlier run stays.
const layout::TextRun& LastRunByPosition(const layout::Paragraph& p) {
  const layout::TextRun* last = &p.runs.front();
  for (const layout::TextRun& run : p.runs) {
    if (ReadsBefore(last->top, last->left, last->paint_order, run.top, run.left, run.paint_order)) last = &run;
  }
  return *last;
}

bool InRange(const layout::Page& page, std::span<const std::uint64_t> order) {
  return std::ranges::all_of(order, [&](std::uint64_t i) { return i < page.paragraphs.size(); });
}

bool IsHeadingRoleAnyLevel(std::string_view role) {
  return role == "H" || (role.size() == 2 && role[0] == 'H' && role[1] >= '1' && role[1] <= '6');
}

}  // namespace

bool IsFlowTextBlock(const layout::Paragraph& p) {
  const std::string_view role = p.role;
  if (role == "P" || role == "BlockQuote" || role == "Caption" || role == "TableCaption" ||
      IsHeadingRoleAnyLevel(role)) {
    return true;
  }
  // A list item without a list kind is no text block. A "P" with a list kind is one, but does not
  // count as plain body text later.
  return role == "LI" && p.list_kind != layout::ListKind::kNone;
}

bool IsClosedByLastRun(const layout::Paragraph& p) {
  const std::string_view role = p.role;
  if (role == "Caption" || role == "TableCaption" || IsHeadingRoleAnyLevel(role)) return true;
  if (role == "LI" && p.list_kind != layout::ListKind::kNone) return true;
  // An empty body paragraph or quote counts as open; headings, captions and list items were
  // accepted above even without runs.
  if (p.runs.empty()) return false;
  return EndsSentence(LastRunByPosition(p).text);
}

std::uint64_t CountParagraphLines(const layout::Paragraph& p) {
  std::vector<const layout::TextRun*> runs;
  runs.reserve(p.runs.size());
  for (const layout::TextRun& run : p.runs) runs.push_back(&run);
  // Pointers are sorted instead of runs, so the paragraph keeps its own run order.
  SortStably(std::span<const layout::TextRun*>(runs),
             [](const layout::TextRun* a, const layout::TextRun* b) { return a->top < b->top; });
  std::uint64_t lines = 0;
  double line_top = 0.0;
  double line_size = 0.0;
  for (const layout::TextRun* run : runs) {
    // Each run is compared with the first run of the current line, so small shifts do not add up.
    // At 10 pt the limit is 2 pt: tops 100, 101.5 and 103 make two lines, because 103 is 3 pt from
    // 100. The test for zero lines comes first because line_top has no meaning until then.
    if (lines == 0 ||
        std::fabs(run->top - line_top) > std::max(0.2 * std::min(run->font_size, line_size), 0.75)) {
      ++lines;
      line_top = run->top;
      line_size = run->font_size;
    }
  }
  return lines;
}

bool HasTallVerticalExtent(const layout::Page& page, std::span<const std::uint64_t> order) {
  double smallest_top = kInfinity;
  double largest_bottom = -kInfinity;
  for (std::uint64_t i : order) {
    if (i >= page.paragraphs.size()) return false;
    const layout::Paragraph& p = page.paragraphs[i];
    if (p.top < smallest_top) smallest_top = p.top;
    const double bottom = p.top + p.height;
    if (bottom > largest_bottom) largest_bottom = bottom;
  }
  // An empty order leaves both limits infinite and fails here. A page 842 pt high needs an extent
  // of 126.3 pt; below 400 pt of page height the floor of 60 applies.
  return std::isfinite(smallest_top) && std::isfinite(largest_bottom) &&
         largest_bottom - smallest_top >= std::max(0.15 * page.height, 60.0);
}

// Sorts the boxes by position and then asks that their paint ranges rise without touching. The
// paragraphs come from the given order, but the page's pictures and tables are all included.
bool IsPaintOrderInReadingOrder(const layout::Page& page, std::span<const std::uint64_t> order) {
  std::vector<ReadingOrderBox> boxes;
  boxes.reserve(order.size() + page.images.size() + page.tables.size());
  for (std::uint64_t i : order) {
    if (i >= page.paragraphs.size()) return false;
    const layout::Paragraph& p = page.paragraphs[i];
    const auto range = ParagraphPaintRange(p);
    if (!range) return false;
    boxes.push_back({p.left, p.top, range->first, range->second});
  }
  for (const layout::Image& image : page.images) {
    if (image.paint_order == 0) return false;
    boxes.push_back({image.left, image.top, image.paint_order, image.paint_order});
  }
  for (const layout::LayoutTable& table : page.tables) {
    if (table.max_paint_order == 0) return false;
    std::uint64_t first = table.max_paint_order;
    std::uint64_t last = table.max_paint_order;
    for (const layout::LayoutTableCell& cell : table.cells) {
      if (cell.covered_by_horizontal_merge) continue;
      for (const layout::TextRun& run : cell.runs) {
        if (run.paint_order == 0) return false;
        first = std::min(first, run.paint_order);
        last = std::max(last, run.paint_order);
      }
    }
    boxes.push_back({table.left, table.top, first, last});
  }
  // The first paint order settles ties in position, so boxes at the same place are lined up as
  // they were painted.
  SortStably(std::span<ReadingOrderBox>(boxes), [](const ReadingOrderBox& a, const ReadingOrderBox& b) {
    return ReadsBefore(a.top, a.left, a.first, b.top, b.left, b.first);
  });
  if (boxes.empty()) return false;
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    // The comparison is strict: ranges 3 to 5 and 6 to 8 pass, 3 to 5 and 5 to 8 fail. A single
    // box passes without a comparison.
    if (!(boxes[i - 1].last < boxes[i].first)) return false;
  }
  return true;
}

bool IsFlowingTextPage(const layout::Page& page, std::span<const std::uint64_t> order, bool tagged) {
  if (order.empty() || !InRange(page, order)) return false;
  if (tagged) {
    return std::ranges::all_of(order, [&](std::uint64_t i) {
      const layout::Paragraph& p = page.paragraphs[i];
      return p.structure_order != 0 && IsFlowTextBlock(p);
    });
  }
  // These conditions also bind the list fallback at the end, as do the role and closing tests in
  // the loop.
  if (order.size() < 3 || !HasTallVerticalExtent(page, order) || !IsPaintOrderInReadingOrder(page, order)) {
    return false;
  }
  std::uint64_t body = 0;
  std::uint64_t multi_line = 0;
  double widest = 0.0;
  for (std::uint64_t i : order) {
    const layout::Paragraph& p = page.paragraphs[i];
    if (!IsFlowTextBlock(p) || !IsClosedByLastRun(p)) return false;
    // Headings, captions, quotes and list items must pass the tests above but add nothing to the
    // body counts.
    if (!IsPlainBody(p)) continue;
    ++body;
    if (CountParagraphLines(p) >= 2) ++multi_line;
    widest = std::max(widest, p.width);
  }
  // On a 612 pt wide page the widest body paragraph must reach 214.2 pt.
  if (body >= 2 && multi_line >= 2 && widest >= std::max(0.35 * page.width, 72.0)) return true;
  return IsSingleListPage(page, order);
}

bool IsFlowingColumnGroups(const layout::Page& page, std::span<const std::vector<std::uint64_t>> groups) {
  if (groups.size() < 2 || groups.size() > 4) return false;
  for (const std::vector<std::uint64_t>& group : groups) {
    // The extent test also refuses an index out of range, which the direct lookups below rely on.
    if (group.size() < 3 || !HasTallVerticalExtent(page, group)) return false;
    // Starts again for each column, so paint order is compared within a column and not across
    // columns.
    std::uint64_t previous_last = 0;
    std::uint64_t multi_line = 0;
    for (std::size_t k = 0; k < group.size(); ++k) {
      const layout::Paragraph& p = page.paragraphs[group[k]];
      const auto range = ParagraphPaintRange(p);
      if (!range) return false;
      if (k > 0 && !(previous_last < range->first)) return false;
      previous_last = range->second;
      if (!IsFlowTextBlock(p)) return false;
      // The last paragraph of a column may break off in mid-sentence, since it can go on in the
      // next column. The last one of the final column is checked after the loop.
      if (k + 1 < group.size() && !IsClosedByLastRun(p)) return false;
      if (IsPlainBody(p) && CountParagraphLines(p) >= 2) ++multi_line;
    }
    if (multi_line < 2) return false;
  }
  return IsClosedByLastRun(page.paragraphs[groups.back().back()]);
}

bool MatchListMarkerStyle(const layout::ListMarkerStyle& a, const layout::ListMarkerStyle& b) {
  return a.prefix == b.prefix && a.suffix == b.suffix && a.marker_text == b.marker_text &&
         a.font_family == b.font_family && a.font_size == b.font_size;
}

namespace {

// What the first item of a level laid down for those after it. A next_number of 0 means that no
// number is expected yet.
struct ListLevelState {
  bool defined = false;
  layout::ListKind list_kind = layout::ListKind::kNone;
  layout::ListMarkerStyle marker_style;
  double left = 0.0;
  double text_start = 0.0;
  double marker_indent = 0.0;
  std::int32_t next_number = 0;
};

// The body run first in reading order: top beyond 0.5 pt, then left beyond
// 0.5 pt, then paint order; a full tie keeps the earlier run.
const layout::TextRun& FirstListRun(const layout::Paragraph& p) {
  const layout::TextRun* first = &p.runs.front();
  for (const layout::TextRun& run : p.runs) {
    if (ReadsBefore(run.top, run.left, run.paint_order, first->top, first->left, first->paint_order)) first = &run;
  }
  return *first;
}

}  // namespace

// Walks the page once with one pattern per level. The first item of a level sets the pattern;
// later ones must match it until a shallower item clears it.
bool IsSingleListPage(const layout::Page& page, std::span<const std::uint64_t> order) {
  if (!page.images.empty() || !page.tables.empty()) return false;
  std::array<ListLevelState, 9> levels;
  bool started = false;
  int headings = 0;
  std::uint64_t items = 0;
  std::int32_t list_id = 0;
  std::uint64_t previous_level = 0;
  double widest = 0.0;
  for (std::uint64_t i : order) {
    if (i >= page.paragraphs.size()) return false;
    const layout::Paragraph& p = page.paragraphs[i];
    if (IsHeadingRoleAnyLevel(p.role)) {
      // Headings may stand before the first item only, and a third one fails.
      if (started || ++headings > 2) return false;
      continue;
    }
    // The level limit also keeps the index into the nine level states in range.
    if (p.role != "LI" || p.list_kind == layout::ListKind::kNone || p.list_id == 0 || p.list_level > 8) return false;
    if (!std::isfinite(p.list_indent) || p.list_indent < 4.0 || p.list_indent > 72.0) return false;
    if (p.runs.empty()) return false;
    const layout::TextRun& first = FirstListRun(p);
    const double t = std::max(0.35 * first.font_size, 3.0);
    const double text_start = p.left + p.list_indent;
    if (!(std::fabs(first.left - text_start) <= t)) return false;
    // The first item must be at level 0 and fixes the list id. Later items may go one level deeper
    // at a time but step back by any number.
    if (!started) {
      if (p.list_level != 0) return false;
      list_id = p.list_id;
    } else if (p.list_id != list_id || p.list_level > previous_level + 1) {
      return false;
    }
    // An item ends the sublists below it. After numbers 1 and 2 at level 1, a new level 0 item
    // lets level 1 start at 1 again.
    for (std::size_t deeper = p.list_level + 1; deeper < levels.size(); ++deeper) levels[deeper] = ListLevelState{};
    ListLevelState& level = levels[p.list_level];
    if (!level.defined) {
      // The pattern stays that of the first item, so small shifts in indent cannot build up from
      // item to item.
      level = ListLevelState{true, p.list_kind, p.marker_style, p.left, text_start, p.list_indent, 0};
    } else if (level.list_kind != p.list_kind || !MatchListMarkerStyle(level.marker_style, p.marker_style) ||
               !(std::fabs(level.left - p.left) <= t) || !(std::fabs(level.text_start - text_start) <= t) ||
               !(std::fabs(level.marker_indent - p.list_indent) <= t)) {
      return false;
    }
    // Bullets and literal labels carry no count, so their numbers are not compared.
    if (p.list_kind != layout::ListKind::kBullet && p.list_kind != layout::ListKind::kLiteralLabels) {
      // -1 is refused because its successor would be 0, which next_number uses for "nothing
      // expected".
      if (p.list_number == 0 || p.list_number == -1) return false;
      if (level.next_number != 0 && p.list_number != level.next_number) return false;
      // Wraps instead of overflowing; no real list counts that far.
      level.next_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.list_number) + 1u);
    }
    started = true;
    previous_level = p.list_level;
    ++items;
    widest = std::max(widest, p.width);
  }
  // A 612 pt wide page needs an item at least 153 pt wide.
  return items >= 3 && widest >= std::max(0.25 * page.width, 72.0);
}

}  // namespace nxpdf::docx
