// Cells of a ruled grid: which line pieces are drawn, the merged regions the
// missing pieces form, and the interval that holds a coordinate.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "layout/analysis/disjoint_set.h"
#include "layout/analysis/tables/ruled_grids.h"

namespace nxpdf::layout {

namespace {

// Turns a ruled grid and its line segments into table cells. Each piece of grid line between two
// crossings is first graded as undrawn, partly drawn or whole, and the entry points that take
// segments work from those grades. A grid with a partly drawn piece is refused; otherwise undrawn
// inner pieces join neighbouring cells into regions, which must be rectangles or be cut into them.
// A cell is a row-major index, row * columns + column, throughout, so the column count must be
// passed along with any list of cells. Edge lists must be ascending, since they are binary
// searched and their neighbours bound the intervals.
constexpr double kTolerance = 0.5;

// The coverage of every piece of grid line between neighbouring crossings:
// vertical[i][j] at column edge i over row interval j, horizontal[k][c] at
// row edge k over column interval c.
struct LineCoverage {
  // One entry per column edge, each with one grade per row interval: 0 is undrawn, 2 is drawn
  // whole, and 1 is anything between.
  std::vector<std::vector<int>> vertical;
  // A grid of 3 columns and 2 rows has 3 lines of 3 pieces here and 4 lines of 2 pieces in
  // `vertical`.
  std::vector<std::vector<int>> horizontal;
};

// The grid's segments of one orientation that lie on each edge, so that each
// piece is measured against its own line only.
std::vector<std::vector<std::uint64_t>> SegmentsOnEdges(const std::vector<RuleSegment>& segments,
                                                        const RuledGrid& grid, std::uint32_t orientation,
                                                        const std::vector<double>& edges) {
  std::vector<std::vector<std::uint64_t>> on_edges(edges.size());
  for (std::uint64_t index : grid.segments) {
    const RuleSegment& segment = segments[index];
    if (segment.orientation != orientation) continue;
    // The search starts at the lowest edge within tolerance and the loop goes on through the
    // highest, so a segment between two very close edges is listed for both. With edges 10 and
    // 10.6, a segment at 10.3 counts for each.
    auto edge = std::lower_bound(edges.begin(), edges.end(), segment.position - kTolerance);
    for (; edge != edges.end() && *edge <= segment.position + kTolerance; ++edge) {
      on_edges[static_cast<std::size_t>(edge - edges.begin())].push_back(index);
    }
  }
  return on_edges;
}

// `edges` are the positions of the measured lines and `across` holds the crossings that cut them
// into pieces, so the result has edges.size() rows of across.size() - 1 grades.
std::vector<std::vector<int>> MeasureLines(const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                                           std::uint32_t orientation, const std::vector<double>& edges,
                                           const std::vector<double>& across) {
  const auto on_edges = SegmentsOnEdges(segments, grid, orientation, edges);
  std::vector<std::vector<int>> coverage(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    coverage[i].reserve(across.size() - 1);
    for (std::size_t j = 0; j + 1 < across.size(); ++j) {
      coverage[i].push_back(
          MeasureEdgeCoverage(segments, on_edges[i], orientation, edges[i], across[j], across[j + 1]));
    }
  }
  return coverage;
}

LineCoverage MeasureGridLines(const std::vector<RuleSegment>& segments, const RuledGrid& grid) {
  // Orientation 1 is vertical and 0 horizontal. The two edge lists swap roles between the calls;
  // mixing them up would transpose the grades.
  return {MeasureLines(segments, grid, 1, grid.column_edges, grid.row_edges),
          MeasureLines(segments, grid, 0, grid.row_edges, grid.column_edges)};
}

// Outer lines are drawn whole; an open side is not drawn at all. Across a
// band (the first or last interval, when `band_first` or `band_last`) no
// line is drawn.
bool IsCleanlyDrawn(const std::vector<std::vector<int>>& coverage, bool open_first, bool open_last,
                    bool band_first = false, bool band_last = false, bool stepped = false) {
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    // With a stepped outline no line counts as outer, so pieces of the frame may be missing just
    // as inner ones may.
    const bool first = i == 0 && !stepped;
    const bool last = i + 1 == coverage.size() && !stepped;
    for (std::size_t j = 0; j < coverage[i].size(); ++j) {
      const int piece = coverage[i][j];
      // The band test comes before the outer line test, because inside a band even the outer lines
      // must be undrawn.
      if ((band_first && j == 0) || (band_last && j + 1 == coverage[i].size())) {
        if (piece != 0) return false;
        continue;
      }
      // An inner piece may be 0 or 2. An outer piece must be 2, or 0 on an open side, so a line
      // drawn along a side marked open also fails the grid.
      if (piece == 1 || (first && piece != (open_first ? 0 : 2)) || (last && piece != (open_last ? 0 : 2))) {
        return false;
      }
    }
  }
  return true;
}

bool IsCleanlyDrawn(const LineCoverage& coverage, const RuledGrid& grid) {
  // Bands are rows, so only the vertical lines skip them. For the horizontal lines a band instead
  // means that the outermost line, the band's far edge, is undrawn.
  return IsCleanlyDrawn(coverage.vertical, grid.open_sides, grid.open_sides, grid.top_band.has_value(),
                        grid.bottom_band.has_value(), grid.stepped_outline) &&
         IsCleanlyDrawn(coverage.horizontal, grid.open_top || grid.top_band.has_value(),
                        grid.open_bottom || grid.bottom_band.has_value(), false, false, grid.stepped_outline);
}

// The cells (row-major) reached from beyond the frame across undrawn pieces.
std::vector<std::uint8_t> CellsBeyondOutline(const LineCoverage& coverage, std::size_t columns, std::size_t rows) {
  std::vector<std::uint8_t> beyond(columns * rows, 0);
  std::vector<std::size_t> pending;
  const auto reach = [&](std::size_t cell) {
    // A cell is marked as it is queued, so it enters `pending` once at most and the fill ends.
    if (beyond[cell] == 0) {
      beyond[cell] = 1;
      pending.push_back(cell);
    }
  };
  for (std::size_t c = 0; c < columns; ++c) {
    if (coverage.horizontal[0][c] == 0) reach(c);
    if (coverage.horizontal[rows][c] == 0) reach((rows - 1) * columns + c);
  }
  for (std::size_t r = 0; r < rows; ++r) {
    if (coverage.vertical[0][r] == 0) reach(r * columns);
    if (coverage.vertical[columns][r] == 0) reach(r * columns + columns - 1);
  }
  while (!pending.empty()) {
    const std::size_t cell = pending.back();
    pending.pop_back();
    const std::size_t r = cell / columns;
    const std::size_t c = cell % columns;
    // The piece on a cell's left has the cell's own column index and the one on its right has c +
    // 1; rows work alike. The bounds checks keep cell - 1 and cell + 1 from wrapping into the
    // neighbouring row.
    if (c > 0 && coverage.vertical[c][r] == 0) reach(cell - 1);
    if (c + 1 < columns && coverage.vertical[c + 1][r] == 0) reach(cell + 1);
    if (r > 0 && coverage.horizontal[r][c] == 0) reach(cell - columns);
    if (r + 1 < rows && coverage.horizontal[r + 1][c] == 0) reach(cell + columns);
  }
  return beyond;
}

}  // namespace

// Tells whether the grid can be read with a stepped outline: all pieces are clean once the frame
// may have holes, and each row and column keeps a cell inside. A whole frame passes too, since
// nothing is then beyond it. A grid with a band fails, as the band's row has no vertical lines and
// is reached from outside.
bool HasSteppedOutline(const std::vector<RuleSegment>& segments, const RuledGrid& grid) {
  if (grid.column_edges.size() < 2 || grid.row_edges.size() < 2) return false;
  RuledGrid stepped = grid;
  // Set on a copy, because the clean line test reads the flag from the grid and the caller's grid
  // must stay as it is.
  stepped.stepped_outline = true;
  const LineCoverage coverage = MeasureGridLines(segments, stepped);
  if (!IsCleanlyDrawn(coverage, stepped)) return false;
  const std::size_t columns = grid.column_edges.size() - 1;
  const std::size_t rows = grid.row_edges.size() - 1;
  const std::vector<std::uint8_t> beyond = CellsBeyondOutline(coverage, columns, rows);
  std::vector<std::uint8_t> row_held(rows, 0);
  std::vector<std::uint8_t> column_held(columns, 0);
  for (std::size_t cell = 0; cell < beyond.size(); ++cell) {
    if (beyond[cell] != 0) continue;
    row_held[cell / columns] = 1;
    column_held[cell % columns] = 1;
  }
  return std::ranges::none_of(row_held, [](std::uint8_t held) { return held == 0; }) &&
         std::ranges::none_of(column_held, [](std::uint8_t held) { return held == 0; });
}

// Checks the lines only; the regions they form may still not be rectangles, which BuildGridCells
// finds out.
bool IsGridFullyRuled(const std::vector<RuleSegment>& segments, const RuledGrid& grid) {
  const LineCoverage coverage = MeasureGridLines(segments, grid);
  return IsCleanlyDrawn(coverage, grid);
}

namespace {

// The region's cells cut into rectangles: along the rows first (each row's
// runs of consecutive columns, joined with the rows below holding the same
// run) or along the columns first. Each rectangle lists its cells
// row-major.
std::vector<std::vector<std::uint64_t>> CutRegion(const std::vector<std::uint64_t>& members, std::size_t columns,
                                                  bool rows_first) {
  // Work in (major, minor) coordinates: (row, column) when cutting rows first.
  std::map<std::size_t, std::vector<std::size_t>> lines;
  // Take an L of cells 0, 1 and 3 in a grid of 3 columns. Rows first gives {0, 1} and {3}; columns
  // first gives {0, 3} and {1}.
  for (std::uint64_t cell : members) {
    const std::size_t row = cell / columns;
    const std::size_t column = cell % columns;
    if (rows_first) {
      lines[row].push_back(column);
    } else {
      lines[column].push_back(row);
    }
  }
  const auto cell_at = [&](std::size_t major, std::size_t minor) -> std::uint64_t {
    return rows_first ? major * columns + minor : minor * columns + major;
  };
  // Open runs: (first minor, last minor) -> cells so far.
  std::map<std::pair<std::size_t, std::size_t>, std::vector<std::uint64_t>> open;
  std::vector<std::vector<std::uint64_t>> pieces;
  std::optional<std::size_t> previous;
  for (auto& [major, minors] : lines) {
    std::ranges::sort(minors);
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t minor : minors) {
      if (!runs.empty() && runs.back().second + 1 == minor) {
        runs.back().second = minor;
      } else {
        runs.emplace_back(minor, minor);
      }
    }
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::uint64_t>> next;
    // A run is continued only from the line directly before; after a skipped line, equal runs
    // start separate rectangles.
    const bool adjacent = previous && *previous + 1 == major;
    for (const auto& run : runs) {
      std::vector<std::uint64_t> cells;
      if (adjacent) {
        if (auto found = open.find(run); found != open.end()) {
          cells = std::move(found->second);
          // Continued runs leave `open`, so what remains there after the loop are the rectangles
          // that ended on the previous line.
          open.erase(found);
        }
      }
      for (std::size_t minor = run.first; minor <= run.second; ++minor) cells.push_back(cell_at(major, minor));
      next.emplace(run, std::move(cells));
    }
    for (auto& [run, cells] : open) pieces.push_back(std::move(cells));
    open = std::move(next);
    previous = major;
  }
  for (auto& [run, cells] : open) pieces.push_back(std::move(cells));
  // Cutting columns first collects cells column by column. Sorting restores row-major order, and
  // the caller relies on the first cell being the smallest.
  for (auto& piece : pieces) std::ranges::sort(piece);
  return pieces;
}

}  // namespace

// Gives no cells when the grid has no interval, when a line is not cleanly drawn, or when a region
// is not a rectangle and `cut` is kNone.
std::optional<GridCells> BuildGridCells(const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                                        RegionCut cut) {
  if (grid.column_edges.size() < 2 || grid.row_edges.size() < 2) return std::nullopt;
  const LineCoverage coverage = MeasureGridLines(segments, grid);
  if (!IsCleanlyDrawn(coverage, grid)) return std::nullopt;
  const std::size_t columns = grid.column_edges.size() - 1;
  const std::size_t rows = grid.row_edges.size() - 1;
  // Beyond a stepped outline each position stays a cell of its own: the
  // table keeps the source's rows and columns there, with no borders.
  const std::vector<std::uint8_t> beyond =
      grid.stepped_outline ? CellsBeyondOutline(coverage, columns, rows) : std::vector<std::uint8_t>(columns * rows, 0);
  DisjointSet set = MakeDisjointSet(columns * rows);
  const auto unite = [&](std::size_t a, std::size_t b) {
    // Positions beyond the outline are joined to nothing, though the pieces between them are
    // undrawn.
    if (beyond[a] == 0 && beyond[b] == 0) UniteDisjointSets(set, a, b);
  };
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t k = 1; k < columns; ++k) {
      if (coverage.vertical[k][r] == 0) unite(r * columns + k - 1, r * columns + k);
    }
  }
  for (std::size_t k = 1; k < rows; ++k) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (coverage.horizontal[k][c] == 0) unite((k - 1) * columns + c, k * columns + c);
    }
  }
  GridCells cells;
  // Going through the cells in ascending order leaves each region's list sorted.
  for (std::size_t i = 0; i < columns * rows; ++i) cells.regions[FindDisjointSetRoot(set, i)].push_back(i);
  if (cut != RegionCut::kNone) {
    // After cutting, regions are keyed by their smallest cell instead of their set root. The
    // pieces share no cell, so the keys cannot collide.
    std::map<std::uint64_t, std::vector<std::uint64_t>> pieces;
    for (auto& [root, members] : cells.regions) {
      if (RectangularRegionSpan(members, columns, rows)) {
        pieces.emplace(members.front(), std::move(members));
        continue;
      }
      for (auto& piece : CutRegion(members, columns, cut == RegionCut::kRowsFirst)) {
        pieces.emplace(piece.front(), std::move(piece));
      }
    }
    cells.regions = std::move(pieces);
  }
  // Each cell of a region gets the box of the whole region, so a lookup by any grid position finds
  // the merged cell.
  cells.cell_boxes.resize(columns * rows);
  for (const auto& [root, members] : cells.regions) {
    const std::optional<RegionSpan> span = RectangularRegionSpan(members, columns, rows);
    if (!span) return std::nullopt;
    const Box box{grid.column_edges[span->first_column], grid.row_edges[span->first_row],
                  grid.column_edges[span->last_column + 1], grid.row_edges[span->last_row + 1]};
    for (std::uint64_t cell : members) cells.cell_boxes[cell] = box;
  }
  return cells;
}

// Returns the rows and columns the cells cover, both ends included, if they fill that rectangle.
// An empty list or an index outside the grid gives none.
std::optional<RegionSpan> RectangularRegionSpan(std::span<const std::uint64_t> cells, std::size_t columns,
                                                std::size_t rows) {
  if (cells.empty() || columns == 0) return std::nullopt;
  // The firsts start past the end and the lasts at zero, so the first cell sets all four.
  RegionSpan span{rows, 0, columns, 0};
  for (std::uint64_t cell : cells) {
    if (cell >= columns * rows) return std::nullopt;
    span.first_row = std::min<std::size_t>(span.first_row, cell / columns);
    span.last_row = std::max<std::size_t>(span.last_row, cell / columns);
    span.first_column = std::min<std::size_t>(span.first_column, cell % columns);
    span.last_column = std::max<std::size_t>(span.last_column, cell % columns);
  }
  // The count proves the rectangle is filled only if no cell is listed twice. With 3 columns,
  // cells 0, 1, 3, 4 match 2 * 2, while 0, 1, 3 fall one short.
  if (cells.size() != (span.last_row - span.first_row + 1) * (span.last_column - span.first_column + 1)) {
    return std::nullopt;
  }
  return span;
}

std::optional<std::size_t> FindEdgeInterval(std::span<const double> edges, double x) {
  if (edges.size() < 2 || x < edges.front() - kTolerance || x > edges.back() + kTolerance) return std::nullopt;
  // The first edge greater than x ends its interval, so a coordinate on an inner edge belongs to
  // the interval after it: with edges 0, 10, 20, x = 10 gives k = 2 and interval 1.
  const auto k = static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin());
  // Within tolerance before the first edge, or at or just past the last, x goes to the nearest
  // interval: -0.4 gives 0 and 20.3 gives 1.
  if (k == 0) return 0;
  if (k == edges.size()) return edges.size() - 2;
  return k - 1;
}

}  // namespace nxpdf::layout
