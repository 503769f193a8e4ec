// Rule segments taken from a page's shapes and the ruled grids they form.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "layout/box.h"
#include "layout/page.h"

namespace nxpdf::layout {

struct RuleSegment {
  std::uint32_t orientation = 0;  // 0 horizontal, 1 vertical
  double position = 0.0;          // y of a horizontal segment, x of a vertical one
  double start = 0.0;             // smaller end along the segment
  double end = 0.0;               // larger end
  std::uint64_t shape_index = 0;  // the page shape that drew it
};

struct RuledGrid {
  std::vector<std::uint64_t> segments;  // indexes into the page's segment list, ascending
  std::set<std::uint64_t> shapes;       // page shape indexes of the segments and joint patches
  std::vector<double> column_edges;     // ascending, 2..129
  std::vector<double> row_edges;        // ascending, 2..129
  // The grid has no outer verticals: its horizontal rules and inner column
  // rules alone draw it, and its first and last column edges are where the
  // horizontal rules end.
  bool open_sides = false;
  // The grid has no top (bottom) rule: its column rules run on past the
  // first (last) horizontal rule to one end, which is its outer row edge.
  bool open_top = false;
  bool open_bottom = false;
  // A filled band set against the top (bottom) of the frame, as wide as the
  // grid and with no rule of its own (a title over the table), is the
  // grid's first (last) row: one cell across, shaded in the band's colour.
  // The band's page shape.
  std::optional<std::uint64_t> top_band;
  std::optional<std::uint64_t> bottom_band;
  // The frame is not drawn whole: the outline steps in and out along the
  // rows and columns (HasSteppedOutline), and the positions beyond it are
  // cells with no borders.
  bool stepped_outline = false;
};

// Cells of a cleanly ruled grid: merged regions keyed by their root cell,
// and the box of the region that holds each cell (row-major).
struct GridCells {
  std::map<std::uint64_t, std::vector<std::uint64_t>> regions;
  std::vector<Box> cell_boxes;
};

// The rows and columns a merged region spans, first to last.
struct RegionSpan {
  std::size_t first_row = 0;
  std::size_t last_row = 0;
  std::size_t first_column = 0;
  std::size_t last_column = 0;
};

// The span of a region's cells (row-major indexes in a grid of `columns` x
// `rows`); nothing when the region is empty, names a cell outside the grid,
// or is not a filled rectangle.
std::optional<RegionSpan> RectangularRegionSpan(std::span<const std::uint64_t> cells, std::size_t columns,
                                                std::size_t rows);

// The grid box: first and last column edge, first and last row edge.
inline Box GridBox(const RuledGrid& grid) {
  return {grid.column_edges.front(), grid.row_edges.front(), grid.column_edges.back(), grid.row_edges.back()};
}

// Rule segments drawn by one shape: the one segment of a filled rule bar, or
// the horizontal and vertical pieces of a thin opaque stroked path; nothing
// when the shape gives none or draws anything slanted, curved or too short.
std::optional<std::vector<RuleSegment>> RuleSegmentsFromShape(const Shape& shape, std::uint64_t shape_index);

// Adds the segment from a to b (x, y) when it is horizontal or vertical and
// at least 4 long; a zero-length piece is accepted without a segment. False
// for anything else.
bool AddRuleSegment(std::vector<RuleSegment>& segments, std::array<double, 2> a, std::array<double, 2> b,
                    std::uint64_t shape_index);

// The pairs (i, j), i < j, of segments that touch: of one orientation, on
// one line within 0.5 and overlapping within 0.5, or crossing within 0.5 of
// both extents. Ascending by i, then by j.
std::vector<std::pair<std::uint64_t, std::uint64_t>> ConnectedSegmentPairs(const std::vector<RuleSegment>& segments);

// Lines of one connected group of segments that lie closer than a grid's
// narrowest column, one orientation, and never draw beside each other (each
// drawn in other bands of the grid: the column rules of a form's sections a
// point or two off) become one line, at the length-weighted mean of their
// positions. True when a segment moved.
bool AlignBandRules(std::vector<RuleSegment>& segments);

// The closed, regular grids among the connected groups of segments, smallest
// area first (then top, then left).
std::vector<RuledGrid> GroupRuleSegmentsIntoGrids(const Page& page, const std::vector<RuleSegment>& segments);

// The means of the clusters of values lying within 0.5 of their running mean,
// ascending.
std::vector<double> ClusterEdgePositions(std::vector<double> values);

// How the listed segments cover the line [from, to] at `position`: 0 absent,
// 1 partly, 2 fully (gaps up to 0.5 do not count).
int MeasureEdgeCoverage(const std::vector<RuleSegment>& segments, std::span<const std::uint64_t> indexes,
                        std::uint32_t orientation, double position, double from, double to);

// A set of segments by line: each orientation's segments sorted by
// position, so that those lying on one line are found without a walk over
// the whole set. Segments without a position are on every line, as the
// plain comparisons would have them. The index reads `segments` and must not
// outlive it.
class RuleLineIndex {
 public:
  RuleLineIndex(const std::vector<RuleSegment>& segments, std::span<const std::uint64_t> indexes);

  // Calls visit(index) for every segment of `orientation` whose position
  // may lie within `tolerance` of `position` (a hair wider: the caller's
  // own test decides), in no set order.
  template <typename Visit>
  void ForEachNear(std::uint32_t orientation, double position, double tolerance, Visit visit) const {
    const std::vector<std::uint64_t>& list = by_position_[orientation == 0 ? 0 : 1];
    const double widen = tolerance + 1e-6 * (1.0 + std::abs(position));
    auto it = std::lower_bound(list.begin(), list.end(), position - widen,
                               [&](std::uint64_t i, double value) { return (*segments_)[i].position < value; });
    for (; it != list.end() && (*segments_)[*it].position <= position + widen; ++it) visit(*it);
    for (std::uint64_t i : unplaced_[orientation == 0 ? 0 : 1]) visit(i);
  }

 private:
  const std::vector<RuleSegment>* segments_;
  std::vector<std::uint64_t> by_position_[2];
  std::vector<std::uint64_t> unplaced_[2];
};

// Whether the grid's drawn pieces give it a stepped outline: no piece of any
// line, the frame's included, is drawn part way, and every row and every
// column holds a cell that the drawn pieces close in (one not reached from
// beyond the frame across undrawn pieces).
bool HasSteppedOutline(const std::vector<RuleSegment>& segments, const RuledGrid& grid);

// Every grid line piece between neighbouring crossings is either fully drawn
// or absent, and the outer frame is fully drawn (of a grid with a stepped
// outline, drawn or absent piece by piece as well).
bool IsGridFullyRuled(const std::vector<RuleSegment>& segments, const RuledGrid& grid);

// How a merged region that is not a rectangle (an L of three cells, say)
// is cut into rectangles, which Word can merge: not at all, into runs of
// rows (each row's run of cells, with the rows below that have the same
// run), or into runs of columns. The cuts draw no border, so the cells look
// as the region did.
enum class RegionCut { kNone, kRowsFirst, kColumnsFirst };

// The merged regions and cell boxes of a cleanly ruled grid; nothing when the
// grid is not fully ruled, or a merge is not rectangular and `cut` is kNone.
std::optional<GridCells> BuildGridCells(const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                                        RegionCut cut = RegionCut::kNone);

// The interval of ascending `edges` that holds x (an inner edge belongs to
// the interval that starts there); values up to 0.5 outside count as inside.
std::optional<std::size_t> FindEdgeInterval(std::span<const double> edges, double x);

}  // namespace nxpdf::layout
