#include "layout/analysis/tables/rule_filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <ranges>

#include "layout/analysis/disjoint_set.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/rule_lines.h"
#include "layout/analysis/tables/rule_segments.h"
#include "layout/analysis/tables/ruled_boxes.h"

namespace nxpdf::layout {

namespace {

constexpr std::uint64_t kCornerPatchBudget = 4'000'000;

bool Within(double value, double low, double high) { return value >= low && value <= high; }

// How one segment end is to be snapped: its value before snapping and the
// best distance so far.
struct EndSnap {
  double original = 0.0;
  double best = std::numeric_limits<double>::infinity();
};

// A plain fill of the page, with what the corner search reads of it.
struct PlainFill {
  std::size_t shape_index;
  Box rect;
  Rgb rgb;
};

// Whether one of `candidates` passes, among the shapes the budget still
// reaches. The candidates come in ascending shape order (`shape_of` gives a
// candidate's shape index); the budget is charged as a walk over every shape
// of the page in order would charge it: each shape up to and including the
// one found, or every shape the walk could reach.
template <typename Candidates, typename ShapeOf, typename Passes>
bool FindFirstShapeWithinBudget(const Candidates& candidates, ShapeOf shape_of, std::size_t shape_count,
                                std::uint64_t& budget, Passes passes) {
  const std::uint64_t examinable = std::min<std::uint64_t>(budget, shape_count);
  for (const auto& candidate : candidates) {
    const std::uint64_t shape = shape_of(candidate);
    if (shape >= examinable) break;
    if (passes(candidate)) {
      budget -= shape + 1;
      return true;
    }
  }
  budget -= examinable;
  return false;
}

std::uint64_t ShapeItself(std::uint64_t shape) { return shape; }

// Whether a bar of the colour of shape `piece` and of its extent across
// (`across_low`..`across_high`) starts at `side`, where the piece ends going
// in `direction`, and runs on beyond it: the line the piece joins onto.
bool ResumesBeyond(const Page& page, std::span<const std::optional<Box>> fill_rects, const BoxIndex& fill_index,
                   std::uint64_t piece, std::uint64_t bar, bool horizontal, double side, int direction,
                   double across_low, double across_high) {
  constexpr double kFit = 0.1;
  const double middle = (across_low + across_high) / 2.0;
  const Box probe = horizontal ? Box{side, middle, side, middle} : Box{middle, side, middle, side};
  for (std::uint64_t k : fill_index.Query(GrownBox(probe, kFit))) {
    if (k == piece || k == bar || page.shapes[k].fill_rgb != page.shapes[piece].fill_rgb) continue;
    const std::optional<RuleLine> next = RuleLineFromShape(page.shapes[k]);
    if (!next || next->horizontal != horizontal) continue;
    const Box& rect = *fill_rects[k];
    const double low = horizontal ? rect.left : rect.top;
    const double high = horizontal ? rect.right : rect.bottom;
    const double next_across_low = horizontal ? rect.top : rect.left;
    const double next_across_high = horizontal ? rect.bottom : rect.right;
    if (std::abs(next_across_low - across_low) > kFit || std::abs(next_across_high - across_high) > kFit) continue;
    if (std::abs((direction < 0 ? high : low) - side) <= kFit) return true;
  }
  return false;
}

// Whether a rule bar of the colour of shape `piece`, across it, passes over
// the piece (its middle between `low` and `high` along the piece) and comes
// up to within `reach` of it (from `across_low` to `across_high`): the
// crossing rule a joint of a double rule carries its line over.
bool CrossesPiece(const Page& page, const BoxIndex& fill_index, std::uint64_t piece, bool horizontal, double low,
                  double high, double across_low, double across_high, double reach) {
  const Box probe = horizontal ? Box{low, across_low - reach, high, across_high + reach}
                               : Box{across_low - reach, low, across_high + reach, high};
  for (std::uint64_t k : fill_index.Query(probe)) {
    if (k == piece || page.shapes[k].fill_rgb != page.shapes[piece].fill_rgb) continue;
    const std::optional<RuleLine> crossing = RuleLineFromShape(page.shapes[k]);
    if (!crossing || crossing->horizontal == horizontal) continue;
    if (Within(crossing->position, low, high) && crossing->start <= across_high + reach &&
        crossing->end >= across_low - reach) {
      return true;
    }
  }
  return false;
}

// Whether the line of a bar (its middle across at `line`) has the other line
// of a double rule beside it, more than half a point and under
// kDoubleRuleGap away: a rule bar of the colour of shape `piece`, along it,
// that reaches the crossing between `low` and `high` from either side or
// runs over it.
bool HasDoubleRulePartner(const Page& page, const BoxIndex& fill_index, std::uint64_t piece, bool horizontal,
                          double line, double low, double high) {
  constexpr double kFit = 0.1;
  constexpr double kSameLine = 0.5;
  const Box probe = horizontal ? Box{low - kFit, line - kDoubleRuleGap, high + kFit, line + kDoubleRuleGap}
                               : Box{line - kDoubleRuleGap, low - kFit, line + kDoubleRuleGap, high + kFit};
  for (std::uint64_t k : fill_index.Query(probe)) {
    if (k == piece || page.shapes[k].fill_rgb != page.shapes[piece].fill_rgb) continue;
    const std::optional<RuleLine> other = RuleLineFromShape(page.shapes[k]);
    if (!other || other->horizontal != horizontal) continue;
    const double apart = std::abs(other->position - line);
    if (!(apart > kSameLine && apart < kDoubleRuleGap)) continue;
    if (std::abs(other->end - low) <= kFit || std::abs(other->start - high) <= kFit ||
        (other->start <= low && other->end >= high)) {
      return true;
    }
  }
  return false;
}

// The first plain fill of `rgb`, no larger than `largest_side`, that covers
// the corner where end `end_value` of p meets q. `fills` are the page's
// plain fills by shape index and `fill_index` indexes their rectangles; the
// budget is charged for every shape up to the one found, fill or not, as a
// walk over all shapes would be.
bool FindCornerPatch(std::size_t shape_count, std::span<const PlainFill> fills, const BoxIndex& fill_index,
                     const RuleSegment& p, const RuleSegment& q, double end_value, const Rgb& rgb,
                     double largest_side, std::uint64_t& budget) {
  // A covering fill holds the corner point within 0.1 on both axes, so it
  // meets the point grown by a whole point; the index names those fills in
  // list order, and the first that passes is the one a walk would find.
  const Box corner = p.orientation == 0 ? Box{end_value, p.position, end_value, p.position}
                                        : Box{p.position, end_value, p.position, end_value};
  const auto covers_corner = [&](std::uint64_t k) {
    const PlainFill& fill = fills[k];
    if (fill.rgb != rgb) return false;
    const Box* rect = &fill.rect;
    if (std::max(rect->right - rect->left, rect->bottom - rect->top) > largest_side) return false;
    // Along p's direction and across it.
    const double along_low = p.orientation == 0 ? rect->left : rect->top;
    const double along_high = p.orientation == 0 ? rect->right : rect->bottom;
    const double across_low = p.orientation == 0 ? rect->top : rect->left;
    const double across_high = p.orientation == 0 ? rect->bottom : rect->right;
    return Within(end_value, along_low - 0.1, along_high + 0.1) && Within(q.position, along_low - 0.1, along_high + 0.1) &&
           Within(p.position, across_low - 0.1, across_high + 0.1) && q.start <= across_high + 0.1 &&
           q.end >= across_low - 0.1;
  };
  return FindFirstShapeWithinBudget(
      fill_index.Query(GrownBox(corner, 1.0)), [&](std::uint64_t k) { return fills[k].shape_index; }, shape_count,
      budget, covers_corner);
}

}  // namespace

std::optional<Box> PlainFillRect(const Shape& shape) {
  if (!IsOpaqueFill(shape) || shape.strokes || !(shape.fill_shape_alpha >= 0.999)) return std::nullopt;
  return ShapePathBounds(shape);
}

bool IsRuleCoveredByFill(const Page& page, std::uint64_t shape_index, std::uint64_t& budget,
                         std::span<const std::optional<Box>> plain_fills, const BoxIndex* fill_index) {
  const Shape& rule_shape = page.shapes[shape_index];
  if (!RuleLineFromShape(rule_shape)) return false;
  // A rule that is not one rectangle (an even-odd frame left as it came)
  // measures by the area it fills.
  const std::optional<Box> rule = FilledRegionBox(rule_shape);
  if (!rule) return false;
  const auto covers_rule = [&](std::uint64_t i) {
    if (i == shape_index) return false;
    const Shape& fill = page.shapes[i];
    if (fill.fill_rgb != rule_shape.fill_rgb) return false;
    const std::optional<Box> rect = plain_fills.empty() ? PlainFillRect(fill) : plain_fills[i];
    return rect && std::min(rect->right - rect->left, rect->bottom - rect->top) > 4.0 &&
           rule->left >= rect->left - 0.1 && rule->right <= rect->right + 0.1 && rule->top >= rect->top - 0.1 &&
           rule->bottom <= rect->bottom + 0.1;
  };
  const std::size_t shapes = page.shapes.size();
  if (fill_index != nullptr && plain_fills.size() == shapes) {
    // A covering fill holds the rule within 0.1, so it meets the rule grown
    // by a whole point; the index names those fills in shape order.
    return FindFirstShapeWithinBudget(fill_index->Query(GrownBox(*rule, 1.0)), ShapeItself, shapes, budget,
                                      covers_rule);
  }
  return FindFirstShapeWithinBudget(std::views::iota(std::uint64_t{0}, std::uint64_t{shapes}), ShapeItself, shapes,
                                    budget, covers_rule);
}

std::vector<double> RuleSegmentThicknesses(const Page& page, const std::vector<RuleSegment>& segments) {
  std::vector<double> thickness(segments.size(), 0.0);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].shape_index >= page.shapes.size()) continue;
    const Shape& shape = page.shapes[segments[i].shape_index];
    if (const std::optional<RuleLine> rule = RuleLineFromShape(shape)) {
      thickness[i] = rule->thickness;
    } else if (shape.strokes && std::isfinite(shape.stroke_width)) {
      thickness[i] = std::max(shape.stroke_width, 0.0);
    }
  }
  return thickness;
}

void MergeDoubleRules(std::vector<RuleSegment>& segments, std::span<const double> thickness) {
  // Rules of one line (within the grid tolerance) are already one edge.
  constexpr double kSameLine = 0.5;
  constexpr double kSideBySide = 0.9;
  for (const std::uint32_t orientation : {0u, 1u}) {
    std::vector<std::uint64_t> order;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (segments[i].orientation == orientation && std::isfinite(segments[i].position) &&
          std::isfinite(segments[i].start) && std::isfinite(segments[i].end)) {
        order.push_back(i);
      }
    }
    StableSort(order, [&](std::uint64_t a, std::uint64_t b) { return segments[a].position < segments[b].position; });
    // Each segment looks only at those less than the gap after it; the
    // position it compares is its own before any move, so a triple rule
    // moves onto its first line one pair at a time.
    std::vector<double> original(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) original[i] = segments[order[i]].position;
    // Pieces of one line and lines side by side form a group; a group that
    // holds a double rule takes the mean of its lines, so neither the outer
    // nor the inner line overshoots the rules that cross it. A group spread
    // over more than the gap (a hatching) is left alone.
    DisjointSet set = MakeDisjointSet(order.size());
    std::vector<std::uint8_t> doubled(order.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const RuleSegment& a = segments[order[i]];
      // The pieces of one line form a chain in position order, so joining
      // each to the next gives the same groups as joining all pairs of them
      // (a pile of copies of one rule costs no more than its length).
      if (i + 1 < order.size() && original[i + 1] - original[i] <= kSameLine) UniteDisjointSets(set, i, i + 1);
      const auto beyond = std::upper_bound(original.begin() + static_cast<std::ptrdiff_t>(i) + 1, original.end(),
                                           original[i] + kSameLine);
      for (std::size_t j = static_cast<std::size_t>(beyond - original.begin());
           j < order.size() && original[j] - original[i] < kDoubleRuleGap; ++j) {
        if (original[j] - original[i] <= kSameLine) continue;
        const RuleSegment& b = segments[order[j]];
        const double shorter = std::min(a.end - a.start, b.end - b.start);
        const double overlap = std::min(a.end, b.end) - std::max(a.start, b.start);
        if (shorter > 0.0 && overlap >= kSideBySide * shorter) {
          UniteDisjointSets(set, i, j);
          doubled[i] = 1;
        } else if (thickness.size() == segments.size() && overlap >= -kSameLine &&
                   original[j] - original[i] < (thickness[order[i]] + thickness[order[j]]) / 2.0) {
          // The bars overlap across, and one runs on where the other ends.
          UniteDisjointSets(set, i, j);
          doubled[i] = 1;
        }
      }
    }
    std::vector<double> sum(order.size(), 0.0);
    std::vector<std::size_t> count(order.size(), 0);
    std::vector<double> low(order.size(), std::numeric_limits<double>::infinity());
    std::vector<double> high(order.size(), -std::numeric_limits<double>::infinity());
    std::vector<std::uint8_t> holds_double(order.size(), 0);
    // Where the group's bars all paint (the band they share across), if
    // they share one wider than a line: two lines that merely touch are a
    // double rule.
    std::vector<double> shared_low(order.size(), -std::numeric_limits<double>::infinity());
    std::vector<double> shared_high(order.size(), std::numeric_limits<double>::infinity());
    const bool measured = thickness.size() == segments.size();
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::size_t root = FindDisjointSetRoot(set, i);
      const double half = measured ? thickness[order[i]] / 2.0 : 0.0;
      shared_low[root] = std::max(shared_low[root], original[i] - half);
      shared_high[root] = std::min(shared_high[root], original[i] + half);
      sum[root] += original[i];
      ++count[root];
      low[root] = std::min(low[root], original[i]);
      high[root] = std::max(high[root], original[i]);
      holds_double[root] = holds_double[root] | doubled[i];
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::size_t root = FindDisjointSetRoot(set, i);
      if (!holds_double[root] || !(high[root] - low[root] < kDoubleRuleGap)) continue;
      // Bars of one border drawn with different widths meet the rules that
      // cross them where all of them paint: the thin bar's line, which the
      // mean would leave.
      segments[order[i]].position = measured && shared_low[root] < shared_high[root]
                                        ? (shared_low[root] + shared_high[root]) / 2.0
                                        : sum[root] / static_cast<double>(count[root]);
    }
  }
}

std::vector<std::vector<std::uint64_t>> ExtendRulesThroughSquares(const Page& page,
                                                                  std::vector<RuleSegment>& segments) {
  // A corner is at most a few thicknesses wide; the squares of a longer run
  // are a dotted line, not a corner.
  constexpr std::size_t kMaxSquares = 4;
  constexpr double kFit = 0.1;
  std::vector<std::vector<std::uint64_t>> taken(segments.size());
  std::vector<std::optional<Box>> fill_rects;
  fill_rects.reserve(page.shapes.size());
  bool any_fill = false;
  for (const Shape& shape : page.shapes) {
    fill_rects.push_back(PlainFillRect(shape));
    any_fill = any_fill || fill_rects.back().has_value();
  }
  if (!any_fill) return taken;
  const BoxIndex fill_index(fill_rects);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    RuleSegment& segment = segments[i];
    const Shape& shape = page.shapes[segment.shape_index];
    const std::optional<RuleLine> rule = RuleLineFromShape(shape);
    const std::optional<Box> bar = rule ? FilledRegionBox(shape) : std::nullopt;
    if (!bar) continue;
    const bool horizontal = segment.orientation == kHorizontalSegment;
    const double across_low = horizontal ? bar->top : bar->left;
    const double across_high = horizontal ? bar->bottom : bar->right;
    for (const int direction : {-1, 1}) {
      double& end = direction < 0 ? segment.start : segment.end;
      for (std::size_t step = 0; step < kMaxSquares; ++step) {
        const Box probe = horizontal ? Box{end, segment.position, end, segment.position}
                                     : Box{segment.position, end, segment.position, end};
        // Every square that fits is taken: a writer may paint one corner
        // twice, and a square left behind would stay on the page.
        double reach = end;
        const std::size_t before = taken[i].size();
        for (std::uint64_t k : fill_index.Query(GrownBox(probe, kFit))) {
          if (k == segment.shape_index || page.shapes[k].fill_rgb != shape.fill_rgb) continue;
          const Box& square = *fill_rects[k];
          const double low = horizontal ? square.left : square.top;
          const double high = horizontal ? square.right : square.bottom;
          const double square_across_low = horizontal ? square.top : square.left;
          const double square_across_high = horizontal ? square.bottom : square.right;
          // The square lies across the bar as the bar does, no longer than
          // the bar is thick, and starts where the bar (or the last square)
          // stops.
          if (std::abs(square_across_low - across_low) > kFit || std::abs(square_across_high - across_high) > kFit) {
            continue;
          }
          const double near_side = direction < 0 ? high : low;
          const double far_side = direction < 0 ? low : high;
          if (std::abs(near_side - end) > kFit || (far_side - end) * direction <= kFit) continue;
          // A longer piece is taken only as the joint of a double rule: a
          // line of such a border stops at each crossing rule, and a piece
          // as long as the crossing is wide (its two lines and the gap
          // between) carries it over that rule to where the line goes on.
          if (high - low > rule->thickness + kFit &&
              (high - low > kDoubleRuleGap + 2.0 * rule->thickness ||
               !CrossesPiece(page, fill_index, k, horizontal, low, high, across_low, across_high,
                             kDoubleRuleGap + rule->thickness) ||
               !HasDoubleRulePartner(page, fill_index, k, horizontal, (across_low + across_high) / 2.0, low, high) ||
               !ResumesBeyond(page, fill_rects, fill_index, k, segment.shape_index, horizontal, far_side, direction,
                              across_low, across_high))) {
            continue;
          }
          taken[i].push_back(k);
          reach = direction < 0 ? std::min(reach, far_side) : std::max(reach, far_side);
        }
        if (taken[i].size() == before) break;
        end = reach;
      }
    }
  }
  return taken;
}

void SnapRuleSegmentEnds(const Page& page, std::vector<RuleSegment>& segments) {
  const std::vector<RuleSegment> snapshot = segments;
  std::vector<std::optional<RuleLine>> rules;
  rules.reserve(snapshot.size());
  for (const RuleSegment& segment : snapshot) rules.push_back(RuleLineFromShape(page.shapes[segment.shape_index]));
  std::uint64_t budget = kCornerPatchBudget;
  std::vector<PlainFill> plain_fills;
  std::vector<std::optional<Box>> fill_rects;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    if (const std::optional<Box> rect = PlainFillRect(page.shapes[i])) {
      plain_fills.push_back({i, *rect, page.shapes[i].fill_rgb});
      fill_rects.push_back(rect);
    }
  }
  const BoxIndex fill_index(fill_rects);

  // An end moves only onto a crossing rule within a few half widths of it:
  // the perpendicular segments sorted by position let each end look at
  // those alone, in list order, which is all the full scan would act on.
  double widest_half = 0.0;
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    const Shape& shape = page.shapes[snapshot[i].shape_index];
    widest_half = std::max(widest_half, (rules[i] ? rules[i]->thickness : shape.stroke_width) / 2.0);
  }
  const double window = 2.0 * widest_half + 0.6;
  std::vector<std::uint64_t> by_position[2];
  for (std::size_t i = 0; i < snapshot.size(); ++i) by_position[snapshot[i].orientation == 0 ? 0 : 1].push_back(i);
  for (auto& list : by_position) {
    StableSort(list, [&](std::uint64_t a, std::uint64_t b) { return snapshot[a].position < snapshot[b].position; });
  }
  // A crossing rule is met, or its corner patched, only where it reaches to
  // within that window of the segment's own line: the pieces of a grid
  // drawn cell by cell that lie elsewhere on the crossing line are passed
  // over before any patch is looked for.
  const auto near = [&](const std::vector<std::uint64_t>& list, double value, double line,
                        std::vector<std::uint64_t>& out) {
    auto it = std::lower_bound(list.begin(), list.end(), value - window,
                               [&](std::uint64_t i, double v) { return snapshot[i].position < v; });
    for (; it != list.end() && snapshot[*it].position <= value + window; ++it) {
      if (snapshot[*it].start <= line + window && snapshot[*it].end >= line - window) out.push_back(*it);
    }
  };
  std::vector<std::uint64_t> crossing;

  for (std::size_t pi = 0; pi < segments.size(); ++pi) {
    RuleSegment& p = segments[pi];
    const Shape& p_shape = page.shapes[p.shape_index];
    const std::optional<RuleLine>& pr = rules[pi];
    const bool filled = pr.has_value();
    const bool solid = !filled && p_shape.strokes && p_shape.dash.empty();
    if (!filled && !solid) continue;
    EndSnap start{p.start};
    EndSnap end{p.end};
    const std::vector<std::uint64_t>& across = by_position[p.orientation == 0 ? 1 : 0];
    crossing.clear();
    near(across, start.original, p.position, crossing);
    near(across, end.original, p.position, crossing);
    StableSort(crossing, [](std::uint64_t a, std::uint64_t b) { return a < b; });
    crossing.erase(std::unique(crossing.begin(), crossing.end()), crossing.end());

    for (std::uint64_t qi : crossing) {
      const RuleSegment& q = snapshot[qi];
      const Shape& q_shape = page.shapes[q.shape_index];
      const std::optional<RuleLine>& qr = rules[qi];
      if (solid && !qr && !q_shape.dash.empty()) continue;
      const double half_q = (qr ? qr->thickness : q_shape.stroke_width) / 2.0;
      const double half_p = p_shape.stroke_width / 2.0;
      const double cap_p = solid && p_shape.line_cap == 2 ? half_p : 0.0;
      const double cap_q = !qr && q_shape.line_cap == 2 ? half_q : 0.0;
      const double reach = solid ? cap_q + half_p + 0.1 : half_q + 0.5;
      const double snap = solid ? cap_p + 0.1 + half_q : half_q + 0.5;
      const bool crosses = Within(p.position, q.start - reach, q.end + reach);
      const bool both_filled = pr && qr && p_shape.fill_rgb == q_shape.fill_rgb;
      const double patch_side = both_filled ? std::max(qr->thickness, pr->thickness) + 0.1 : 0.0;

      // A bar carried on through corner squares (ExtendRulesThroughSquares)
      // ends at the squares' far side, which lies past a crossing rule of
      // another colour by the bar's thickness: the crossing the squares
      // cover is where the bar ends. The crossing rule may stop at the
      // bar's side, so it meets the bar anywhere across its thickness.
      const bool meets_bar = filled && Within(p.position, q.start - half_q - pr->thickness / 2.0 - 0.5,
                                              q.end + half_q + pr->thickness / 2.0 + 0.5);
      for (EndSnap* snap_end : {&start, &end}) {
        // A bar moved onto the line of a thinner bar of its border (a line
        // it paints over) is met where it was drawn as well; a line of a
        // double rule moved to the pair's mean, off its own paint, is not.
        const double drawn = qr && std::abs(qr->position - q.position) <= half_q ? qr->position : q.position;
        const double distance =
            std::min(std::abs(snap_end->original - q.position), std::abs(snap_end->original - drawn));
        const double bar_end = snap_end == &start ? (filled ? pr->start : p.start) : (filled ? pr->end : p.end);
        const bool through_squares = filled && !both_filled && std::abs(snap_end->original - bar_end) > 0.1 &&
                                     Within(q.position, std::min(bar_end, snap_end->original) - 0.1,
                                            std::max(bar_end, snap_end->original) + 0.1);
        bool meets = false;
        if (crosses && distance <= snap) {
          meets = true;
        } else if (through_squares && meets_bar) {
          meets = true;
        } else if (both_filled && distance <= patch_side) {
          meets = FindCornerPatch(page.shapes.size(), plain_fills, fill_index, p, q, snap_end->original,
                                  p_shape.fill_rgb, patch_side, budget);
        }
        if (meets && distance < snap_end->best) {
          (snap_end == &start ? p.start : p.end) = q.position;
          snap_end->best = distance;
        }
      }
    }
  }
}

namespace {

// Whether the grid's line at `edge` is drawn as a double rule: two of its
// bars lie apart across, with a gap between them (bars of one border drawn
// with different widths overlap instead).
bool IsDoubleRuleLine(const Page& page, const std::vector<RuleSegment>& segments, const RuleLineIndex& lines,
                      std::uint32_t orientation, double edge) {
  std::optional<double> lowest_high;
  std::optional<double> highest_low;
  lines.ForEachNear(orientation, edge, 0.5, [&](std::uint64_t index) {
    const RuleSegment& segment = segments[index];
    if (segment.orientation != orientation || std::abs(segment.position - edge) > 0.5) return;
    const std::optional<RuleLine> bar = RuleLineFromShape(page.shapes[segment.shape_index]);
    if (!bar) return;
    const double half = bar->thickness / 2.0;
    lowest_high = std::min(lowest_high.value_or(bar->position + half), bar->position + half);
    highest_low = std::max(highest_low.value_or(bar->position - half), bar->position - half);
  });
  return lowest_high && highest_low && *highest_low > *lowest_high;
}

}  // namespace

void AdoptJointPatches(const Page& page, const std::vector<RuleSegment>& segments, RuledGrid& grid,
                       const RuledPageIndex* index) {
  // A patch holds a crossing within 0.1, so it meets the grid box grown by
  // 0.1; a piece closing the corner of a double rule lies within half its
  // gap.
  const Box near = GrownBox(GridBox(grid), kDoubleRuleGap / 2.0 + 0.2);
  const RuleLineIndex lines(segments, grid.segments);
  ForEachNear(index ? &index->shape_rects : nullptr, page.shapes.size(), near, [&](std::size_t i) {
    const Shape& candidate = page.shapes[i];
    if (!candidate.fills || candidate.strokes || candidate.analysis_excluded ||
        !std::isfinite(candidate.fill_alpha) || !(candidate.fill_alpha >= 0.999) ||
        candidate.blend_mode != kBlendNormal) {
      return true;
    }
    const std::optional<Box> rect = ShapePathBounds(candidate);
    if (!rect) return true;
    const double width = rect->right - rect->left;
    const double height = rect->bottom - rect->top;
    if (width > 4.0 || height > 4.0) return true;
    const auto first_in = [](const std::vector<double>& edges, double low, double high) -> std::optional<double> {
      for (double edge : edges) {
        if (Within(edge, low, high)) return edge;
      }
      return std::nullopt;
    };
    const std::optional<double> x = first_in(grid.column_edges, rect->left - 0.1, rect->right + 0.1);
    const std::optional<double> y = first_in(grid.row_edges, rect->top - 0.1, rect->bottom + 0.1);
    if (!x || !y) {
      // The lines of a double rule meet the crossing rules beside the
      // grid's edge, which lies between them: the pieces that close such a
      // corner lie within half the double rule's gap of the crossing, each
      // against a bar of the grid in its colour.
      constexpr double kReach = kDoubleRuleGap / 2.0;
      const std::optional<double> near_x = first_in(grid.column_edges, rect->left - kReach, rect->right + kReach);
      const std::optional<double> near_y = first_in(grid.row_edges, rect->top - kReach, rect->bottom + kReach);
      if (!near_x || !near_y) return true;
      if (!IsDoubleRuleLine(page, segments, lines, 0, *near_y) && !IsDoubleRuleLine(page, segments, lines, 1, *near_x)) {
        return true;
      }
      bool against = false;
      const auto touches = [&](std::uint64_t index) {
        const Shape& bar = page.shapes[segments[index].shape_index];
        const std::optional<Box> bar_rect = ShapePathBounds(bar);
        if (bar.strokes || bar.fill_rgb != candidate.fill_rgb || !bar_rect || !RuleLineFromShape(bar)) return;
        against = against || (bar_rect->left <= rect->right + 0.1 && rect->left <= bar_rect->right + 0.1 &&
                               bar_rect->top <= rect->bottom + 0.1 && rect->top <= bar_rect->bottom + 0.1);
      };
      lines.ForEachNear(0, *near_y, kReach, touches);
      lines.ForEachNear(1, *near_x, kReach, touches);
      if (against) grid.shapes.insert(i);
      return true;
    }

    bool through[2] = {false, false};
    // Where rules of two colours cross (a cell framed in colour inside a
    // black grid), the patch takes the colour of one of them.
    bool through_own_colour = false;
    bool covers[2] = {false, false};
    // The patch carries a bar of its colour through the crossing: it lies
    // within the bar's width, meets the bar along it and ends on the
    // crossing line, within 0.5 (a bar stopped at the crossing rule's side,
    // the piece over that rule drawn on its own).
    bool continues = false;
    bool before[2] = {false, false};
    bool after[2] = {false, false};
    double thickest = 0.0;
    const auto look_at = [&](std::uint64_t index) {
      const RuleSegment& s = segments[index];
      const Shape& s_shape = page.shapes[s.shape_index];
      const double line = s.orientation == 0 ? *y : *x;
      if (s_shape.strokes || std::abs(s.position - line) > 0.5) return;
      const bool own_colour = s_shape.fill_rgb == candidate.fill_rgb;
      const double crossing = s.orientation == 0 ? *x : *y;
      const std::optional<RuleLine> rule = RuleLineFromShape(s_shape);
      const std::optional<Box> s_rect = ShapePathBounds(s_shape);
      if (Within(crossing, s.start - 0.5, s.end + 0.5)) {
        through[s.orientation] = true;
        through_own_colour = through_own_colour || own_colour;
        if (rule) thickest = std::max(thickest, rule->thickness);
      }
      if (!own_colour) return;
      if (Within(crossing, s.start - 0.5, s.end + 0.5)) {
        if (s_rect) {
          if (s.orientation == 0 && s_rect->bottom - s_rect->top + 0.01 >= height) covers[0] = true;
          if (s.orientation == 1 && s_rect->right - s_rect->left + 0.01 >= width) covers[1] = true;
          const bool vertical = s.orientation == 1;
          const double low = vertical ? rect->top : rect->left;
          const double high = vertical ? rect->bottom : rect->right;
          const bool within_width = vertical ? rect->left >= s_rect->left - 0.05 && rect->right <= s_rect->right + 0.05
                                             : rect->top >= s_rect->top - 0.05 && rect->bottom <= s_rect->bottom + 0.05;
          const bool meets_bar = vertical ? low <= s_rect->bottom + 0.1 && high >= s_rect->top - 0.1
                                          : low <= s_rect->right + 0.1 && high >= s_rect->left - 0.1;
          // Its far side, away from the bar, is the crossing rule's: a piece
          // running on past the crossing belongs to what lies beyond.
          const double bar_low = vertical ? s_rect->top : s_rect->left;
          const double far_side = bar_low >= low ? low : high;
          continues = continues || (within_width && meets_bar && Within(crossing, low - 0.1, high + 0.1) &&
                                    std::abs(far_side - crossing) <= 0.5);
        }
      }
      if (rule && rule->horizontal == (s.orientation == 0) && s_rect &&
          std::max(width, height) <= rule->thickness + 0.05) {
        const bool across = s.orientation == 0
                                ? rect->top >= s_rect->top - 0.05 && rect->bottom <= s_rect->bottom + 0.05
                                : rect->left >= s_rect->left - 0.05 && rect->right <= s_rect->right + 0.05;
        if (across) {
          const double reach = rule->thickness / 2.0 + 0.05;
          if (rule->start < crossing - rule->thickness && rule->end >= crossing - reach) before[s.orientation] = true;
          if (rule->end > crossing + rule->thickness && rule->start <= crossing + reach) after[s.orientation] = true;
        }
      }
    };
    // Only the segments on the crossing's two lines can answer.
    lines.ForEachNear(0, *y, 0.5, look_at);
    lines.ForEachNear(1, *x, 0.5, look_at);
    if ((covers[0] && covers[1]) || continues || (through[0] && through[1] && through_own_colour && thickest + 0.1 >= std::max(width, height)) ||
        (before[0] && after[0]) || (before[1] && after[1])) {
      grid.shapes.insert(i);
    }
    return true;
  });
}

}  // namespace nxpdf::layout
