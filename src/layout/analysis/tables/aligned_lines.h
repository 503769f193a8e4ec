// The text lines of a page as the borderless-table search sees them: runs
// grouped by baseline, each line cut at wide horizontal gaps into candidate
// cells.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout {

// The box, largest font size and paint-order range that cells and rows
// keep of what they hold. An empty extent is inverted so that the first
// thing it takes in sets it.
struct CandidateExtent {
  double left = std::numeric_limits<double>::infinity();
  double top = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  double max_font_size = 0.0;
  std::uint64_t min_paint_order = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_paint_order = 0;

  void Include(const CandidateExtent& other);
};

// Runs (indexes into the page's run list, left to right) that may become one
// table cell.
struct CellCandidate : CandidateExtent {
  std::vector<std::uint64_t> runs;
};

// A line cut into cells, later also a table row (with continuation lines
// merged in).
struct RowCandidate : CandidateExtent {
  std::vector<CellCandidate> cells;  // left to right
  // No run has paint order 0, so the cells were painted left to right.
  bool ordered = true;
};

// One baseline line; no row when the line cannot take part in a table.
struct AlignedLine {
  std::optional<RowCandidate> row;
};

// The page's runs as baseline lines, in baseline order.
std::vector<AlignedLine> BuildAlignedLines(const Page& page);

// Cuts one line's runs into cells; nothing when a run is unfit for a
// borderless table, runs overlap, the cells were painted out of order, or
// the cell count is below `minimum_cells` or above 12.
std::optional<RowCandidate> SegmentAlignedLine(const Page& page, std::span<const std::uint64_t> runs,
                                               std::uint64_t minimum_cells);

}  // namespace nxpdf::layout
