#include "layout/analysis/tables/ruled_grids.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <unordered_map>
#include <utility>

#include "layout/analysis/disjoint_set.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/rule_lines.h"
#include "layout/analysis/tables/rule_segments.h"

namespace nxpdf::layout {

namespace {

// Rules counted with their collinear pieces that meet joined, and the
// pieces themselves, as the page's segments are collected.
constexpr std::size_t kMaxGroupedSegments = 4096;
constexpr std::size_t kMaxGroupedPieces = 8192;
// Candidate pairs looked at while grouping: a grid of 4,000 cells drawn cell
// by cell looks at some two million; a pile of pieces on one spot, which
// would look at every pair, gives no grid once this is spent.
constexpr std::uint64_t kGroupingBudget = 16'000'000;
constexpr std::size_t kMinGridSegments = 5;
constexpr std::size_t kMaxGridEdges = 129;
constexpr std::size_t kMaxGridCells = 4096;
constexpr std::size_t kMaxStrokedPathElements = 4096;
constexpr double kMinGridSide = 18.0;
constexpr double kMinEdgeSpacing = 4.0;
constexpr double kOpenSideSlack = 1.0;
// Lines are joined, clustered and measured within half a point. A 1 pt border
// drawn at the half-stroke offset lies exactly that far from its neighbour, and
// PDF coordinates, written with few decimals and carried through matrices,
// land a few hundred-thousandths of a point either side of it: the slack
// keeps such borders on the inclusive side of the tolerance.
constexpr double kCoordinateSlack = 1e-3;
constexpr double kTolerance = 0.5 + kCoordinateSlack;

bool Connect(const RuleSegment& a, const RuleSegment& b) {
  if (a.orientation == b.orientation) {
    return std::abs(a.position - b.position) <= kTolerance && a.start <= b.end + kTolerance &&
           b.start <= a.end + kTolerance;
  }
  const RuleSegment& horizontal = a.orientation == 0 ? a : b;
  const RuleSegment& vertical = a.orientation == 0 ? b : a;
  return vertical.position >= horizontal.start - kTolerance && vertical.position <= horizontal.end + kTolerance &&
         horizontal.position >= vertical.start - kTolerance && horizontal.position <= vertical.end + kTolerance;
}

bool EdgesSpacedApart(const std::vector<double>& edges) {
  for (std::size_t i = 1; i < edges.size(); ++i) {
    if (edges[i] - edges[i - 1] < kMinEdgeSpacing) return false;
  }
  return true;
}

// The smallest start and largest end of the group's segments of one
// orientation.
std::pair<double, double> SegmentsExtent(const std::vector<RuleSegment>& segments,
                                         const std::vector<std::uint64_t>& group, std::uint32_t orientation) {
  double from = std::numeric_limits<double>::infinity();
  double to = -std::numeric_limits<double>::infinity();
  for (std::uint64_t index : group) {
    if (segments[index].orientation != orientation) continue;
    from = std::min(from, segments[index].start);
    to = std::max(to, segments[index].end);
  }
  return {from, to};
}

// A grid whose horizontal rules run on past its outermost column rules on
// both sides, the same length each, and with no vertical at either end, has
// open sides: its outer column edges are the rules' ends.
void OpenSides(const std::vector<RuleSegment>& segments, const std::vector<std::uint64_t>& group, RuledGrid& grid) {
  if (grid.column_edges.empty() || grid.row_edges.size() < 2) return;
  auto [from, to] = SegmentsExtent(segments, group, 0);
  // Rules whose ends lie a point apart at most end together, where the
  // shortest of them ends: a writer may draw the last rule a hair longer.
  const double longest_from = from;
  const double longest_to = to;
  for (std::uint64_t index : group) {
    const RuleSegment& segment = segments[index];
    if (segment.orientation != 0) continue;
    if (segment.start <= longest_from + kOpenSideSlack) from = std::max(from, segment.start);
    if (segment.end >= longest_to - kOpenSideSlack) to = std::min(to, segment.end);
  }
  if (!(from < grid.column_edges.front() - kMinEdgeSpacing) || !(to > grid.column_edges.back() + kMinEdgeSpacing)) {
    return;
  }
  // The first and last row edges are drawn from end to end; a rule between
  // them may stop at the outermost column rule, over cells merged across it,
  // but not short of it (the pieces between column rules are checked with
  // the cells).
  for (double edge : grid.row_edges) {
    const bool outer = edge == grid.row_edges.front() || edge == grid.row_edges.back();
    const int first = MeasureEdgeCoverage(segments, group, 0, edge, from, grid.column_edges.front());
    const int last = MeasureEdgeCoverage(segments, group, 0, edge, grid.column_edges.back(), to);
    if (outer ? first != 2 || last != 2 : first == 1 || last == 1) return;
  }
  grid.column_edges.insert(grid.column_edges.begin(), from);
  grid.column_edges.push_back(to);
  grid.open_sides = true;
}

// A grid whose column rules run on past its first or last horizontal rule,
// all of them to one end, and with no horizontal rule there, is open at that
// end: a header row without a rule above it, a last row without one below.
// The ends are the outer row edges. Column edges that only the open sides
// give have no rule to measure.
void OpenEnds(const std::vector<RuleSegment>& segments, const std::vector<std::uint64_t>& group, RuledGrid& grid) {
  if (grid.row_edges.empty() || grid.column_edges.size() < 2) return;
  const auto [from, to] = SegmentsExtent(segments, group, 1);
  const bool top = from < grid.row_edges.front() - kMinEdgeSpacing;
  const bool bottom = to > grid.row_edges.back() + kMinEdgeSpacing;
  if (!top && !bottom) return;
  const double first = top ? from : grid.row_edges.front();
  const double last = bottom ? to : grid.row_edges.back();
  const std::size_t skip = grid.open_sides ? 1 : 0;
  for (std::size_t i = skip; i + skip < grid.column_edges.size(); ++i) {
    if (MeasureEdgeCoverage(segments, group, 1, grid.column_edges[i], first, last) != 2) return;
  }
  if (top) grid.row_edges.insert(grid.row_edges.begin(), from);
  if (bottom) grid.row_edges.push_back(to);
  grid.open_top = top;
  grid.open_bottom = bottom;
}

// The group as a grid, or nothing when it is not a closed, regular grid.
std::optional<RuledGrid> GridOfGroup(const Page& page, const std::vector<RuleSegment>& segments,
                                     std::vector<std::uint64_t> group,
                                     const std::unordered_map<std::uint64_t, std::size_t>& page_counts) {
  if (group.size() < kMinGridSegments) return std::nullopt;
  std::unordered_map<std::uint64_t, std::size_t> group_counts;
  for (std::uint64_t index : group) ++group_counts[segments[index].shape_index];
  for (const auto& [shape, count] : group_counts) {
    if (page_counts.at(shape) != count) return std::nullopt;
  }
  std::vector<double> vertical_positions;
  std::vector<double> horizontal_positions;
  for (std::uint64_t index : group) {
    (segments[index].orientation == 1 ? vertical_positions : horizontal_positions)
        .push_back(segments[index].position);
  }
  RuledGrid grid;
  grid.column_edges = ClusterEdgePositions(std::move(vertical_positions));
  grid.row_edges = ClusterEdgePositions(std::move(horizontal_positions));
  OpenSides(segments, group, grid);
  OpenEnds(segments, group, grid);
  const std::size_t column_edges = grid.column_edges.size();
  const std::size_t row_edges = grid.row_edges.size();
  if (column_edges < 2 || column_edges > kMaxGridEdges || row_edges < 2 || row_edges > kMaxGridEdges) {
    return std::nullopt;
  }
  const std::size_t columns = column_edges - 1;
  const std::size_t rows = row_edges - 1;
  if (columns * rows < 2 || columns > kMaxGridCells / rows) return std::nullopt;
  const double left = grid.column_edges.front();
  const double right = grid.column_edges.back();
  const double top = grid.row_edges.front();
  const double bottom = grid.row_edges.back();
  if (right - left < kMinGridSide || bottom - top < kMinGridSide) return std::nullopt;
  if (left < -1.0 || top < -1.0 || right > page.width + 1.0 || bottom > page.height + 1.0) return std::nullopt;
  if (!EdgesSpacedApart(grid.column_edges) || !EdgesSpacedApart(grid.row_edges)) return std::nullopt;
  for (std::uint64_t index : group) {
    const RuleSegment& segment = segments[index];
    const double from = segment.orientation == 1 ? top : left;
    const double to = segment.orientation == 1 ? bottom : right;
    const double slack = grid.open_sides && segment.orientation == 0 ? kOpenSideSlack + kTolerance : kTolerance;
    if (segment.start < from - slack || segment.end > to + slack) return std::nullopt;
  }
  if ((!grid.open_sides && (MeasureEdgeCoverage(segments, group, 1, left, top, bottom) != 2 ||
                            MeasureEdgeCoverage(segments, group, 1, right, top, bottom) != 2)) ||
      (!grid.open_top && MeasureEdgeCoverage(segments, group, 0, top, left, right) != 2) ||
      (!grid.open_bottom && MeasureEdgeCoverage(segments, group, 0, bottom, left, right) != 2)) {
    // A frame not drawn whole still gives a table when its outline steps
    // along the rows and columns (an L, a staircase of cells); a grid open
    // at a side or an end is not also stepped.
    if (grid.open_sides || grid.open_top || grid.open_bottom) return std::nullopt;
    grid.segments = group;
    if (!HasSteppedOutline(segments, grid)) return std::nullopt;
    grid.stepped_outline = true;
  }
  for (std::uint64_t index : group) grid.shapes.insert(segments[index].shape_index);
  grid.segments = std::move(group);
  return grid;
}

// Visits the touching pairs (i, j), i < j, ascending by i, then by j;
// skip(i, j) spares the test of a pair the caller has no use for. False,
// part way, once more than `budget` candidate pairs have been looked at.
template <typename Skip, typename Visit>
bool ForEachConnectedPair(const std::vector<RuleSegment>& segments, std::uint64_t budget, Skip skip, Visit visit) {
  // A segment meets only segments of its orientation whose position lies
  // within the tolerance of its own, and crossing segments whose position
  // lies within its extent widened by the tolerance. The windows below are
  // a little wider still, so that rounding loses no pair; the test itself
  // decides. A segment with a NaN meets nothing and sorts nowhere.
  constexpr double kWindow = 2.0 * kTolerance;
  const auto is_sound = [](const RuleSegment& segment) {
    return !std::isnan(segment.position) && !std::isnan(segment.start) && !std::isnan(segment.end);
  };
  std::vector<std::uint64_t> by_position[2];
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (is_sound(segments[i])) by_position[segments[i].orientation == 0 ? 0 : 1].push_back(i);
  }
  const auto position_less = [&](std::uint64_t a, std::uint64_t b) {
    return segments[a].position < segments[b].position;
  };
  for (auto& list : by_position) std::ranges::sort(list, position_less);
  const auto gather = [&](const std::vector<std::uint64_t>& list, std::uint64_t after, double from, double to,
                          std::vector<std::uint64_t>& out) {
    auto it = std::lower_bound(list.begin(), list.end(), from,
                               [&](std::uint64_t i, double value) { return segments[i].position < value; });
    for (; it != list.end() && segments[*it].position <= to; ++it) {
      if (*it > after) out.push_back(*it);
    }
  };

  std::vector<std::uint64_t> candidates;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const RuleSegment& segment = segments[i];
    if (!is_sound(segment)) continue;
    const std::size_t own = segment.orientation == 0 ? 0 : 1;
    candidates.clear();
    gather(by_position[own], i, segment.position - kWindow, segment.position + kWindow, candidates);
    gather(by_position[1 - own], i, segment.start - kWindow, segment.end + kWindow, candidates);
    if (candidates.size() > budget) return false;
    budget -= candidates.size();
    std::ranges::sort(candidates);
    for (std::uint64_t j : candidates) {
      if (!skip(i, j) && Connect(segment, segments[j])) visit(i, j);
    }
  }
  return true;
}

}  // namespace

bool AddRuleSegment(std::vector<RuleSegment>& segments, std::array<double, 2> a, std::array<double, 2> b,
                    std::uint64_t shape_index) {
  if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(b[0]) || !std::isfinite(b[1])) return false;
  const double dx = std::abs(b[0] - a[0]);
  const double dy = std::abs(b[1] - a[1]);
  if (dy <= 0.5 && dx >= 4.0) {
    segments.push_back({0, (a[1] + b[1]) / 2.0, std::min(a[0], b[0]), std::max(a[0], b[0]), shape_index});
    return true;
  }
  if (dx > 0.5) return false;
  if (dy >= 4.0) {
    segments.push_back({1, (a[0] + b[0]) / 2.0, std::min(a[1], b[1]), std::max(a[1], b[1]), shape_index});
    return true;
  }
  return dx < 0.5 && dy < 0.5;
}

std::optional<std::vector<RuleSegment>> RuleSegmentsFromShape(const Shape& shape, std::uint64_t shape_index) {
  if (const std::optional<RuleLine> rule = RuleLineFromShape(shape)) {
    return std::vector<RuleSegment>{
        {rule->horizontal ? 0u : 1u, rule->position, rule->start, rule->end, shape_index}};
  }
  if (!shape.strokes || shape.analysis_excluded || !(shape.stroke_width > 0.0 && shape.stroke_width <= 4.0) ||
      !(shape.stroke_alpha >= 0.999) || shape.blend_mode != kBlendNormal || shape.path.empty() ||
      shape.path.size() > kMaxStrokedPathElements) {
    return std::nullopt;
  }
  std::vector<RuleSegment> result;
  std::optional<std::array<double, 2>> current;
  std::optional<std::array<double, 2>> subpath_start;
  for (const PathElement& element : shape.path) {
    const std::array<double, 2> point{element.x1, element.y1};
    switch (element.kind) {
      case kMoveTo:
        current = point;
        subpath_start = point;
        break;
      case kLineTo:
        if (!current || !AddRuleSegment(result, *current, point, shape_index)) return std::nullopt;
        current = point;
        break;
      case kClosePath:
        if (!current || !subpath_start || !AddRuleSegment(result, *current, *subpath_start, shape_index)) {
          return std::nullopt;
        }
        current = subpath_start;
        break;
      default:
        return std::nullopt;
    }
  }
  if (result.empty()) return std::nullopt;
  return result;
}

RuleLineIndex::RuleLineIndex(const std::vector<RuleSegment>& segments, std::span<const std::uint64_t> indexes)
    : segments_(&segments) {
  for (std::uint64_t index : indexes) {
    const RuleSegment& segment = segments[index];
    const std::size_t side = segment.orientation == 0 ? 0 : 1;
    (std::isnan(segment.position) ? unplaced_ : by_position_)[side].push_back(index);
  }
  for (auto& list : by_position_) {
    std::ranges::sort(list, [&](std::uint64_t a, std::uint64_t b) { return segments[a].position < segments[b].position; });
  }
}

std::vector<double> ClusterEdgePositions(std::vector<double> values) {
  StableSort(values, [](double a, double b) { return a < b; });
  std::vector<double> means;
  double sum = 0.0;
  std::size_t count = 0;
  for (double value : values) {
    if (count > 0 && std::abs(value - sum / static_cast<double>(count)) > kTolerance) {
      means.push_back(sum / static_cast<double>(count));
      sum = 0.0;
      count = 0;
    }
    sum += value;
    ++count;
  }
  if (count > 0) means.push_back(sum / static_cast<double>(count));
  return means;
}

int MeasureEdgeCoverage(const std::vector<RuleSegment>& segments, std::span<const std::uint64_t> indexes,
                        std::uint32_t orientation, double position, double from, double to) {
  std::vector<std::pair<double, double>> pieces;
  for (std::uint64_t index : indexes) {
    const RuleSegment& segment = segments[index];
    if (segment.orientation != orientation || std::abs(segment.position - position) > kTolerance ||
        segment.start > to + kTolerance || segment.end < from - kTolerance) {
      continue;
    }
    const double piece_start = std::max(from, segment.start);
    const double piece_end = std::min(to, segment.end);
    if (piece_end - piece_start > kTolerance) pieces.emplace_back(piece_start, piece_end);
  }
  if (pieces.empty()) return 0;
  StableSort(pieces, [](const auto& a, const auto& b) { return a < b; });
  if (pieces.front().first > from + kTolerance) return 1;
  double reach = pieces.front().second;
  for (const auto& [piece_start, piece_end] : pieces) {
    if (piece_start > reach + kTolerance) return 1;
    reach = std::max(reach, piece_end);
  }
  return reach >= to - kTolerance ? 2 : 1;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> ConnectedSegmentPairs(const std::vector<RuleSegment>& segments) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  ForEachConnectedPair(
      segments, std::numeric_limits<std::uint64_t>::max(), [](std::uint64_t, std::uint64_t) { return false; },
      [&](std::uint64_t i, std::uint64_t j) { pairs.emplace_back(i, j); });
  return pairs;
}

namespace {

// The connected groups of segments by root, each ascending; nothing when
// the page has too few or too many segments to group, or the grouping
// budget is spent.
std::optional<std::map<std::size_t, std::vector<std::uint64_t>>> ConnectedGroups(
    const std::vector<RuleSegment>& segments) {
  const std::size_t count = segments.size();
  if (count < kMinGridSegments || count > kMaxGroupedPieces) return std::nullopt;
  if (count > kMaxGroupedSegments && CountJoinedRules(segments) > kMaxGroupedSegments) return std::nullopt;
  DisjointSet set = MakeDisjointSet(count);
  // The unions go in the order of the pairs, which fixes the roots and so
  // the order of the groups. A pair already in one group unites nothing,
  // so it is not tested: the pieces of one rule, which all touch one
  // another, cost a lookup each and not a test.
  const bool grouped = ForEachConnectedPair(
      segments, kGroupingBudget,
      [&](std::uint64_t i, std::uint64_t j) { return FindDisjointSetRoot(set, i) == FindDisjointSetRoot(set, j); },
      [&](std::uint64_t i, std::uint64_t j) { UniteDisjointSets(set, i, j); });
  if (!grouped) return std::nullopt;
  std::map<std::size_t, std::vector<std::uint64_t>> groups;
  for (std::size_t i = 0; i < count; ++i) groups[FindDisjointSetRoot(set, i)].push_back(i);
  return groups;
}

// One line of a group's rules of one orientation: the segments on it, its
// position (their mean, weighted by length) and the stretches it draws,
// ascending and disjoint.
struct BandLine {
  std::vector<std::uint64_t> members;
  double weighted_sum = 0.0;
  double length = 0.0;
  std::vector<std::pair<double, double>> drawn;
  double Position() const { return weighted_sum / length; }
};

// Whether two lines draw over a common stretch longer than the tolerance.
bool DrawnTogether(const BandLine& a, const BandLine& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.drawn.size() && j < b.drawn.size()) {
    const double overlap = std::min(a.drawn[i].second, b.drawn[j].second) - std::max(a.drawn[i].first, b.drawn[j].first);
    if (overlap > kTolerance) return true;
    if (a.drawn[i].second < b.drawn[j].second) {
      ++i;
    } else {
      ++j;
    }
  }
  return false;
}

std::vector<std::pair<double, double>> JoinStretches(std::vector<std::pair<double, double>> stretches) {
  StableSort(stretches, [](const auto& a, const auto& b) { return a < b; });
  std::vector<std::pair<double, double>> joined;
  for (const auto& stretch : stretches) {
    if (!joined.empty() && stretch.first <= joined.back().second + kTolerance) {
      joined.back().second = std::max(joined.back().second, stretch.second);
    } else {
      joined.push_back(stretch);
    }
  }
  return joined;
}

void AlignGroupLines(std::vector<RuleSegment>& segments, const std::vector<std::uint64_t>& group,
                     std::uint32_t orientation) {
  std::vector<std::uint64_t> order;
  for (std::uint64_t index : group) {
    const RuleSegment& segment = segments[index];
    if (segment.orientation == orientation && std::isfinite(segment.position) && segment.end > segment.start) {
      order.push_back(index);
    }
  }
  StableSort(order, [&](std::uint64_t a, std::uint64_t b) { return segments[a].position < segments[b].position; });
  // The lines as ClusterEdgePositions finds them: within the tolerance of
  // the running mean of their positions.
  std::vector<BandLine> lines;
  double sum = 0.0;
  for (std::uint64_t index : order) {
    const RuleSegment& segment = segments[index];
    if (lines.empty() ||
        std::abs(segment.position - sum / static_cast<double>(lines.back().members.size())) > kTolerance) {
      lines.emplace_back();
      sum = 0.0;
    }
    BandLine& line = lines.back();
    sum += segment.position;
    line.members.push_back(index);
    const double length = segment.end - segment.start;
    line.weighted_sum += segment.position * length;
    line.length += length;
    line.drawn.emplace_back(segment.start, segment.end);
  }
  for (BandLine& line : lines) line.drawn = JoinStretches(std::move(line.drawn));
  // Neighbouring lines closer than a grid's narrowest column that never
  // draw beside each other are one line drawn band by band, each band's
  // rule a little off: one grid line, where their rules lie on average.
  // Lines drawn side by side somewhere are two lines (a double border, a
  // narrow column) and stay apart.
  std::vector<BandLine> aligned;
  for (BandLine& line : lines) {
    if (!aligned.empty() && line.Position() - aligned.back().Position() < kMinEdgeSpacing &&
        !DrawnTogether(aligned.back(), line)) {
      BandLine& into = aligned.back();
      into.members.insert(into.members.end(), line.members.begin(), line.members.end());
      into.weighted_sum += line.weighted_sum;
      into.length += line.length;
      into.drawn.insert(into.drawn.end(), line.drawn.begin(), line.drawn.end());
      into.drawn = JoinStretches(std::move(into.drawn));
      continue;
    }
    aligned.push_back(std::move(line));
  }
  if (aligned.size() == lines.size()) return;
  for (const BandLine& line : aligned) {
    if (line.members.size() < 2) continue;
    const double position = line.Position();
    for (std::uint64_t index : line.members) segments[index].position = position;
  }
}

}  // namespace

bool AlignBandRules(std::vector<RuleSegment>& segments) {
  const auto groups = ConnectedGroups(segments);
  if (!groups) return false;
  std::vector<double> before;
  before.reserve(segments.size());
  for (const RuleSegment& segment : segments) before.push_back(segment.position);
  for (const auto& [root, group] : *groups) {
    if (group.size() < kMinGridSegments) continue;
    AlignGroupLines(segments, group, 0);
    AlignGroupLines(segments, group, 1);
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].position != before[i] && !(std::isnan(segments[i].position) && std::isnan(before[i]))) {
      return true;
    }
  }
  return false;
}

std::vector<RuledGrid> GroupRuleSegmentsIntoGrids(const Page& page, const std::vector<RuleSegment>& segments) {
  auto found = ConnectedGroups(segments);
  if (!found) return {};
  std::map<std::size_t, std::vector<std::uint64_t>>& groups = *found;
  std::unordered_map<std::uint64_t, std::size_t> page_counts;
  for (const RuleSegment& segment : segments) ++page_counts[segment.shape_index];
  std::vector<RuledGrid> grids;
  for (auto& [root, group] : groups) {
    if (std::optional<RuledGrid> grid = GridOfGroup(page, segments, std::move(group), page_counts)) {
      grids.push_back(std::move(*grid));
    }
  }
  const auto area = [](const RuledGrid& grid) {
    return (grid.column_edges.back() - grid.column_edges.front()) * (grid.row_edges.back() - grid.row_edges.front());
  };
  StableSort(grids, [&](const RuledGrid& a, const RuledGrid& b) {
    if (area(a) != area(b)) return area(a) < area(b);
    if (a.row_edges.front() != b.row_edges.front()) return a.row_edges.front() < b.row_edges.front();
    return a.column_edges.front() < b.column_edges.front();
  });
  return grids;
}

}  // namespace nxpdf::layout
