#include "layout/analysis/tables/rule_bounded_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "layout/analysis/baselines.h"
#include "layout/box.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/table_checks.h"
#include "layout/analysis/text_lines.h"
#include "layout/analysis/tables/ruled_boxes.h"

namespace nxpdf::layout {

namespace {

constexpr double kTolerance = 0.75;
constexpr double kMinWidth = 48.0;
constexpr double kMinHeight = 24.0;
constexpr double kMinHeaderHeight = 5.0;
constexpr double kMaxHeaderHeight = 40.0;
// A vertical rule this close to the frame's side is the side, not a column edge.
constexpr double kVerticalRuleInset = 4.0;
constexpr double kMaxRotation = 0.1;
// The most open space a column rule leaves about a horizontal rule it meets.
constexpr double kRulePadding = 6.0;
constexpr std::size_t kMinHeaderRuns = 2;
constexpr std::size_t kMaxHeaderLines = 3;
constexpr std::size_t kMinColumns = 2;
constexpr std::size_t kMaxColumns = 12;
constexpr std::size_t kMinRowStarts = 2;
constexpr std::size_t kMaxRowStarts = 255;
constexpr double kMinRowHeight = 4.0;
// A gap narrower than this between two text stretches is no gap.
constexpr double kMinTextGap = 0.05;

// A run's line box: from its top down by 1.2 em or its height, whichever
// is more.
double RunLineBottom(const TextRun& run) { return run.top + std::max(1.2 * run.font_size, run.height); }

bool Within(double value, double low, double high) { return value >= low && value <= high; }

// The run's glyph ink box from its source, when it has a usable one: finite,
// left <= right and top <= bottom.
const std::array<double, 4>* UsableInkBox(const TextRun& run) {
  const TextRun::SourceGeometry* geometry = run.source_geometry.get();
  if (geometry == nullptr || !geometry->has_ink_box) return nullptr;
  const auto& [left, top, right, bottom] = geometry->ink_box;
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom) ||
      !(left <= right) || !(top <= bottom)) {
    return nullptr;
  }
  return &geometry->ink_box;
}

// A run's text from top to bottom: its ink box when the source gives one,
// else the font's ascent and descent about the baseline, not its 1.2 em box.
std::pair<double, double> RunTextExtent(const TextRun& run) {
  if (const std::array<double, 4>* ink = UsableInkBox(run)) return {(*ink)[1], (*ink)[3]};
  return {RunTextTop(run), RunTextBottom(run)};
}

// A run whose box meets the frame while its baseline and its text stay
// outside: a line above the top rule or below the bottom rule.
bool IsRunOutsideFrame(const TextRun& run, const RuleBoundedGrid& grid) {
  if (Within(RunBaseline(run), grid.top - kTolerance, grid.bottom + kTolerance)) return false;
  const auto [top, bottom] = RunTextExtent(run);
  return !(top < grid.bottom - kTolerance && bottom > grid.top + kTolerance);
}

// A run inside the frame must be plain page text that lies wholly in it.
bool IsAcceptableContentRun(const TextRun& run, const RuleBoundedGrid& grid) {
  if (run.is_annotation_text || run.glyph_exact || run.container_wrap ||
      run.container_fill.present || run.container_border.present) {
    return false;
  }
  if (!(std::fabs(run.rotation) <= kMaxRotation)) return false;
  const double low = grid.left - kTolerance, high = grid.right + kTolerance;
  return Within(run.left, low, high) && Within(PlainRunRight(run), low, high) &&
         Within(RunBaseline(run), grid.top - kTolerance, grid.bottom + kTolerance);
}

// Whether vertical pieces at one x draw a column rule of the whole frame:
// their spans, put together, leave open only the padding a typesetter keeps
// around each horizontal rule of the frame (the top and bottom rules
// included), at most kRulePadding high.
bool PiecesSpanTheFrame(std::vector<const BoundingRule*> pieces, const RuleBoundedGrid& grid) {
  StableSort(pieces, [](const BoundingRule* a, const BoundingRule* b) { return a->start < b->start; });
  const auto gap_is_padding = [&grid](double from, double to) {
    if (to - from <= kTolerance) return true;
    if (to - from > kRulePadding) return false;
    const auto meets = [from, to](double position) {
      return position >= from - kTolerance && position <= to + kTolerance;
    };
    return meets(grid.top) || meets(grid.bottom) ||
           std::any_of(grid.horizontal_rules.begin(), grid.horizontal_rules.end(),
                       [&meets](const BoundingRule* rule) { return meets(rule->position); });
  };
  double covered = grid.top;
  for (const BoundingRule* piece : pieces) {
    if (!gap_is_padding(covered, piece->start)) return false;
    covered = std::max(covered, piece->end);
  }
  return gap_is_padding(covered, grid.bottom);
}

void AddInnerRules(std::span<const BoundingRule> rules, RuleBoundedGrid& grid) {
  const BoundingRule& second = *grid.second_rule;
  grid.horizontal_rules.push_back(&second);
  // Vertical pieces inside the frame, in groups of one x: a rule drawn whole
  // is a group of one.
  std::vector<std::vector<const BoundingRule*>> verticals;
  for (const BoundingRule& rule : rules) {
    if (rule.is_horizontal) {
      if (rule.position > second.position + kTolerance && rule.position < grid.bottom - kTolerance &&
          std::fabs(rule.start - grid.left) <= kTolerance && std::fabs(rule.end - grid.right) <= kTolerance) {
        grid.horizontal_rules.push_back(&rule);
        grid.shapes.insert(rule.shapes.begin(), rule.shapes.end());
      }
    } else if (rule.position > grid.left + kVerticalRuleInset && rule.position < grid.right - kVerticalRuleInset &&
               rule.start >= grid.top - kTolerance && rule.end <= grid.bottom + kTolerance) {
      auto group = std::find_if(verticals.begin(), verticals.end(), [&rule](const auto& pieces) {
        return std::fabs(pieces.front()->position - rule.position) <= kTolerance;
      });
      if (group == verticals.end()) {
        verticals.push_back({&rule});
      } else {
        group->push_back(&rule);
      }
    }
  }
  grid.horizontal_rules.push_back(grid.bottom_rule);
  for (const std::vector<const BoundingRule*>& pieces : verticals) {
    if (!PiecesSpanTheFrame(pieces, grid)) continue;
    for (const BoundingRule* piece : pieces) {
      grid.vertical_rules.push_back(piece);
      grid.shapes.insert(piece->shapes.begin(), piece->shapes.end());
    }
  }
  const auto by_position = [](const BoundingRule* a, const BoundingRule* b) { return a->position < b->position; };
  StableSort(grid.horizontal_rules, by_position);
  StableSort(grid.vertical_rules, by_position);
}

// Sorts run indices by baseline, then left, then paint order; each
// baseline is worked out once.
void SortByBaselineLeftPaintOrder(const Page& page, std::vector<std::uint64_t>& runs) {
  struct Key {
    double baseline;
    double left;
    std::uint64_t paint_order;
    std::uint64_t index;
  };
  std::vector<Key> keys;
  keys.reserve(runs.size());
  for (std::uint64_t index : runs) {
    const TextRun& run = page.text_runs[index];
    keys.push_back({RunBaseline(run), run.left, run.paint_order, index});
  }
  StableSort(keys, [](const Key& a, const Key& b) {
    if (a.baseline != b.baseline) return a.baseline < b.baseline;
    if (a.left != b.left) return a.left < b.left;
    return a.paint_order < b.paint_order;
  });
  for (std::size_t i = 0; i < keys.size(); ++i) runs[i] = keys[i].index;
}

// Where a column opens before a word that starts it: a little left of the
// word, by 0.3 em or 2 pt.
double EdgeBeforeWord(double left, double font_size) { return left - std::max(0.3 * font_size, 2.0); }

// The column edges that the header words alone give: a gap of at least
// 1.25 em and 12 pt before a word opens a column.
std::vector<double> HeaderGapEdges(const Page& page, const std::vector<std::uint64_t>& header_runs) {
  std::vector<double> edges;
  double reach = PlainRunRight(page.text_runs[header_runs.front()]);
  for (std::size_t h = 1; h < header_runs.size(); ++h) {
    const TextRun& run = page.text_runs[header_runs[h]];
    if (run.left - reach >= std::max(1.25 * run.font_size, 12.0)) {
      edges.push_back(EdgeBeforeWord(run.left, run.font_size));
    }
    reach = std::max(reach, PlainRunRight(run));
  }
  return edges;
}

// The column edges of the white gaps that run through every line of the
// frame, header and body alike. A typesetter's column separation is often
// narrower than the header gap rule asks (two 6 pt pads, rounded, give
// 11.95 pt), but no line of any row crosses it, while a word space lines up
// with no other row's space. A gap must be wider than any space of the text:
// half an em of the largest size beside it.
std::vector<double> ThroughGapEdges(const Page& page, const RuleBoundedGrid& grid) {
  struct Stretch {
    double left;
    double right;
    double size;
  };
  std::vector<Stretch> stretches;
  stretches.reserve(grid.content_runs.size());
  for (std::uint64_t index : grid.content_runs) {
    const TextRun& run = page.text_runs[index];
    stretches.push_back({run.left, PlainRunRight(run), run.font_size});
  }
  std::vector<double> edges;
  if (stretches.empty()) return edges;
  StableSort(stretches, [](const Stretch& a, const Stretch& b) { return a.left < b.left; });
  double reach = stretches.front().right;
  double size_before = stretches.front().size;
  for (std::size_t i = 1; i < stretches.size(); ++i) {
    const Stretch& next = stretches[i];
    const double gap = next.left - reach;
    if (gap >= std::max(0.5 * std::max(size_before, next.size), 3.0)) {
      // Placed as the header rule places it, but never left of the gap's
      // middle, so that the column before keeps its text.
      edges.push_back(std::max(EdgeBeforeWord(next.left, next.size), reach + gap / 2.0));
      size_before = next.size;
    } else {
      size_before = std::max(size_before, next.size);
    }
    reach = std::max(reach, next.right);
  }
  return edges;
}

// Whether every column between the edges holds a header word: the header
// names each column.
bool HeaderNamesEveryColumn(const Page& page, const std::vector<std::uint64_t>& header_runs,
                            const std::vector<double>& edges) {
  std::vector<bool> named(edges.size() - 1, false);
  for (std::uint64_t index : header_runs) {
    if (const std::optional<std::size_t> column = FindRunColumn(edges, page.text_runs[index])) named[*column] = true;
  }
  return std::all_of(named.begin(), named.end(), [](bool n) { return n; });
}

// Column edges from vertical rules and rule joints; without either, from
// the gaps between header words. White gaps through every line add the
// columns that neither gives (a rule drawn after the first column only, a
// column separation just under the header gap), as long as the header still
// names every column.
bool FindColumnEdges(const Page& page, const std::vector<std::uint64_t>& header_runs, RuleBoundedGrid& grid) {
  std::vector<double>& edges = grid.column_edges;
  edges.push_back(grid.left);
  std::vector<double> candidates;
  for (const BoundingRule* rule : grid.vertical_rules) candidates.push_back(rule->position);
  for (double joint : FindCommonRuleJoints(page, *grid.top_rule, *grid.second_rule, *grid.bottom_rule)) {
    candidates.push_back(joint);
  }
  StableSort(candidates, [](double a, double b) { return a < b; });
  grid.from_rules = !candidates.empty();
  for (double candidate : candidates) {
    if (candidate > edges.back() + kTolerance) edges.push_back(candidate);
  }
  if (candidates.empty()) {
    const std::vector<double> gaps = HeaderGapEdges(page, header_runs);
    edges.insert(edges.end(), gaps.begin(), gaps.end());
  }
  edges.push_back(grid.right);

  std::vector<double> widened = edges;
  for (double gap : ThroughGapEdges(page, grid)) {
    const auto at = std::lower_bound(widened.begin(), widened.end(), gap);
    if (at == widened.begin() || at == widened.end()) continue;
    if (gap - *(at - 1) > kVerticalRuleInset && *at - gap > kVerticalRuleInset) widened.insert(at, gap);
  }
  if (widened.size() > edges.size() && HeaderNamesEveryColumn(page, header_runs, widened)) edges = std::move(widened);
  const std::size_t columns = edges.size() - 1;
  return columns >= kMinColumns && columns <= kMaxColumns;
}

// The row edges between the second and the bottom rule: each rule closes a
// band that must hold at least one row start, and row starts sharing a band
// are parted at a text-free gap.
bool FindRowEdges(const Page& page, const std::vector<std::uint64_t>& row_starts, RuleBoundedGrid& grid) {
  const TextOccupancy plain = BuildTextOccupancy(page, grid.content_runs, false);
  const TextOccupancy inked = BuildTextOccupancy(page, grid.content_runs, true);
  std::vector<double>& edges = grid.row_edges;
  edges = {grid.top, grid.second_rule->position};
  std::size_t i = 0;
  for (std::size_t k = 1; k < grid.horizontal_rules.size(); ++k) {
    const double rule_position = grid.horizontal_rules[k]->position;
    if (i == row_starts.size()) return false;
    const std::size_t band_first = i;
    while (i < row_starts.size() && RunBaseline(page.text_runs[row_starts[i]]) < rule_position) {
      if (i > band_first) {
        const TextRun& earlier = page.text_runs[row_starts[i - 1]];
        const TextRun& later = page.text_runs[row_starts[i]];
        std::optional<double> separator = FindRowSeparator(plain, earlier, later);
        if (!separator) separator = FindRowSeparator(inked, earlier, later);
        if (!separator || !(*separator > edges.back() + kTolerance)) return false;
        edges.push_back(*separator);
      }
      ++i;
    }
    if (i == band_first) return false;
    edges.push_back(rule_position);
  }
  if (i < row_starts.size()) return false;
  for (std::size_t t = 0; t + 1 < edges.size(); ++t) {
    if (edges[t + 1] - edges[t] < kMinRowHeight) return false;
  }
  return true;
}

}  // namespace

std::optional<RuleBoundedGrid> BuildRuleBoundedGrid(const Page& page, std::span<const BoundingRule> rules,
                                                    const BoundingRule& top, const BoundingRule& second,
                                                    const BoundingRule& bottom,
                                                    const std::set<std::uint64_t>& used_runs,
                                                    std::span<const std::optional<Box>> closed_boxes) {
  RuleBoundedGrid grid;
  grid.left = top.start;
  grid.right = top.end;
  grid.top = top.position;
  grid.bottom = bottom.position;
  grid.top_rule = &top;
  grid.second_rule = &second;
  grid.bottom_rule = &bottom;
  const double header_height = second.position - grid.top;
  if (grid.right - grid.left < kMinWidth || grid.bottom - grid.top < kMinHeight ||
      header_height > kMaxHeaderHeight || header_height < kMinHeaderHeight) {
    return std::nullopt;
  }
  for (const BoundingRule* rule : {&top, &second, &bottom}) {
    grid.shapes.insert(rule->shapes.begin(), rule->shapes.end());
  }
  AddInnerRules(rules, grid);
  if (IsPartOfLargerDrawing(page, Box{grid.left, grid.top, grid.right, grid.bottom}, grid.shapes, false,
                            closed_boxes)) {
    return std::nullopt;
  }

  std::vector<std::uint64_t> header_runs;
  for (std::uint64_t index = 0; index < page.text_runs.size(); ++index) {
    const TextRun& run = page.text_runs[index];
    if (!OverlapsGridInterior(run.left, run.top, run.width, run.height, grid) || IsRunOutsideFrame(run, grid)) {
      continue;
    }
    if (used_runs.contains(index) || !IsAcceptableContentRun(run, grid)) return std::nullopt;
    grid.content_runs.push_back(index);
    if (RunBaseline(run) < second.position) header_runs.push_back(index);
  }
  if (grid.content_runs.size() < kMinRuleBoundedContentRuns || header_runs.size() < kMinHeaderRuns) return std::nullopt;

  const auto run_at = [&page](std::uint64_t index) -> const TextRun& { return page.text_runs[index]; };
  StableSort(header_runs, [&](std::uint64_t a, std::uint64_t b) {
    const TextRun& x = run_at(a);
    const TextRun& y = run_at(b);
    return x.left < y.left || (x.left == y.left && x.paint_order < y.paint_order);
  });
  // The header holds a few lines ("Dataset" over "size"). A unit's
  // superscript or a note mark in it is raised off its line, not a line of
  // its own: the header runs are read on the baselines that the baseline
  // analysis gives them, as the cells' runs are.
  std::vector<TextRun> header_line;
  header_line.reserve(header_runs.size());
  for (std::uint64_t index : header_runs) header_line.push_back(run_at(index));
  AnalyseRunBaselines(header_line);
  std::vector<const TextRun*> line_firsts;
  std::size_t bold = 0;
  for (const TextRun& run : header_line) {
    if (std::none_of(line_firsts.begin(), line_firsts.end(),
                     [&run](const TextRun* first) { return RunsShareBaseline(*first, run); })) {
      line_firsts.push_back(&run);
    }
    if (run.bold) ++bold;
  }
  if (line_firsts.size() > kMaxHeaderLines) return std::nullopt;
  if (!FindColumnEdges(page, header_runs, grid)) return std::nullopt;
  // Two columns under rules are as often a list of terms as a table: only
  // a mostly bold header or a rule drawn between them makes them one.
  if (4 * bold < 3 * header_runs.size() && grid.column_edges.size() - 1 < 3 && !grid.from_rules) return std::nullopt;

  SortByBaselineLeftPaintOrder(page, grid.content_runs);

  std::vector<std::size_t> columns;
  double reference_size = 0.0;
  for (std::uint64_t index : grid.content_runs) {
    const std::optional<std::size_t> column = FindRunColumn(grid.column_edges, run_at(index));
    if (!column) return std::nullopt;
    columns.push_back(*column);
    if (*column == 0 && RunBaseline(run_at(index)) > second.position) {
      reference_size = std::max(reference_size, run_at(index).font_size);
    }
  }
  // A body row opens with a first-column run of body size; runs on the
  // baseline of the row start belong to that row.
  std::vector<std::uint64_t> row_starts;
  for (std::size_t n = 0; n < grid.content_runs.size(); ++n) {
    const TextRun& run = run_at(grid.content_runs[n]);
    if (columns[n] != 0 || !(RunBaseline(run) > second.position) || !(run.font_size >= 0.75 * reference_size)) {
      continue;
    }
    if (!row_starts.empty() && RunsShareBaseline(run_at(row_starts.back()), run)) continue;
    row_starts.push_back(grid.content_runs[n]);
  }
  if (row_starts.size() < kMinRowStarts || row_starts.size() > kMaxRowStarts) return std::nullopt;
  if (!FindRowEdges(page, row_starts, grid)) return std::nullopt;
  return grid;
}

bool OverlapsGridInterior(double left, double top, double width, double height, const RuleBoundedGrid& grid) {
  return left < grid.right - kTolerance && left + std::max(width, 0.0) > grid.left + kTolerance &&
         top < grid.bottom - kTolerance && top + std::max(height, 0.0) > grid.top + kTolerance;
}

std::optional<std::size_t> FindRunColumn(std::span<const double> column_edges, const TextRun& run) {
  const double left = run.left, right = PlainRunRight(run);
  for (std::size_t c = 0; c + 1 < column_edges.size(); ++c) {
    const double low = column_edges[c] - kTolerance, high = column_edges[c + 1] + kTolerance;
    if (Within(left, low, high) && Within(right, low, high)) return c;
  }
  return std::nullopt;
}

TextOccupancy MakeTextOccupancy(std::vector<OccupancyInterval> intervals) {
  TextOccupancy occupancy;
  occupancy.reach.reserve(intervals.size());
  double reach = -std::numeric_limits<double>::infinity();
  for (const OccupancyInterval& interval : intervals) {
    if (interval.bottom > reach) reach = interval.bottom;  // a NaN bottom reaches nothing
    occupancy.reach.push_back(reach);
  }
  occupancy.intervals = std::move(intervals);
  return occupancy;
}

// The stretch a run occupies: its line box, or with `glyph_boxes` its glyph
// ink box where that can be trusted. A stroked, lined or boxed run paints
// beyond its glyphs: its ink box would understate it. Nothing for a run whose
// ink has no height.
std::optional<OccupancyInterval> OccupiedStretch(const TextRun& run, bool glyph_boxes) {
  if (glyph_boxes && !run.has_stroke && !run.underline && !run.strikethrough &&
      !run.container_fill.present && !run.container_border.present) {
    if (const std::array<double, 4>* ink = UsableInkBox(run)) {
      const auto [gl, gt, gr, gb] = *ink;
      if (gl < gr && gt < gb) return OccupancyInterval{gt, gb};
      return std::nullopt;
    }
  }
  return OccupancyInterval{run.top, std::max(RunLineBottom(run), RunBaseline(run))};
}

TextOccupancy BuildTextOccupancy(const Page& page, std::span<const std::uint64_t> runs, bool glyph_boxes) {
  std::vector<OccupancyInterval> intervals;
  intervals.reserve(runs.size());
  for (std::uint64_t index : runs) {
    if (const std::optional<OccupancyInterval> stretch = OccupiedStretch(page.text_runs[index], glyph_boxes)) {
      intervals.push_back(*stretch);
    }
  }
  StableSort(intervals, [](const OccupancyInterval& a, const OccupancyInterval& b) { return a.top < b.top; });
  std::vector<OccupancyInterval> merged;
  for (const OccupancyInterval& interval : intervals) {
    if (!merged.empty() && merged.back().bottom >= interval.top) {
      merged.back().bottom = std::max(merged.back().bottom, interval.bottom);
    } else {
      merged.push_back(interval);
    }
  }
  TextOccupancy occupancy = MakeTextOccupancy(std::move(merged));
  occupancy.glyph_boxes = glyph_boxes;
  return occupancy;
}

std::optional<double> FindRowSeparator(const TextOccupancy& occupancy, const TextRun& earlier,
                                       const TextRun& later) {
  const std::vector<OccupancyInterval>& intervals = occupancy.intervals;
  // Line boxes unless the occupancy was read by ink and the run has some.
  double later_top = later.top;
  double earlier_bottom = RunLineBottom(earlier);
  if (occupancy.glyph_boxes) {
    if (const std::optional<OccupancyInterval> ink = OccupiedStretch(later, true)) later_top = ink->top;
    if (const std::optional<OccupancyInterval> ink = OccupiedStretch(earlier, true)) earlier_bottom = ink->bottom;
  }
  const double probe = later_top - std::max(0.1 * later.font_size, 0.5);
  // Only stretches that begin above the probe can hold it, and one of them
  // does exactly when the lowest bottom among them lies below it.
  const std::size_t above = static_cast<std::size_t>(
      std::partition_point(intervals.begin(), intervals.end(),
                           [probe](const OccupancyInterval& o) { return o.top < probe; }) -
      intervals.begin());
  if (above == 0 || !(occupancy.reach[above - 1] > probe)) return probe;

  double cursor = earlier_bottom;
  std::optional<double> separator;
  // Stretches that end above the earlier run's line box do not count; they
  // are all before the first whose reach passes it.
  const std::size_t first = static_cast<std::size_t>(
      std::partition_point(occupancy.reach.begin(), occupancy.reach.end(),
                           [earlier_bottom](double reach) { return reach <= earlier_bottom; }) -
      occupancy.reach.begin());
  for (std::size_t i = first; i < intervals.size(); ++i) {
    const OccupancyInterval& interval = intervals[i];
    if (interval.bottom <= earlier_bottom) continue;
    const double gap_end = std::min(later_top, interval.top);
    if (gap_end - cursor > kMinTextGap) {
      if (separator) return std::nullopt;  // two gaps: no telling which parts the rows
      separator = (gap_end + cursor) / 2.0;
    }
    cursor = std::max(interval.bottom, cursor);
    if (cursor >= later_top) break;
  }
  return separator;
}

}  // namespace nxpdf::layout
