// Rows of a borderless table: from a start line, the following lines that
// share its column structure, with wrapped cell text merged into the row
// above and rows with blank cells widened to the full column count.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layout/analysis/tables/aligned_lines.h"

namespace nxpdf::layout {

struct AlignedRowSet {
  std::vector<RowCandidate> rows;
  // Per row: the index of the first line after it (after the continuation
  // lines it absorbed).
  std::vector<std::uint64_t> row_ends;
};

// Whether two cells line up by their left edges, centres or right edges.
bool AreCellsAligned(const CellCandidate& a, const CellCandidate& b);

// Whether `candidate` can follow `previous` as a row of the table whose
// columns `first` fixes.
bool AreRowsCompatible(const RowCandidate& first, const RowCandidate& previous, const RowCandidate& candidate);

// The column of `reference` that each cell of the shorter `line` lines up
// with, strictly increasing; nothing when a cell lines up with no column or
// with more than one.
std::optional<std::vector<std::uint64_t>> MapCellsToColumns(const RowCandidate& reference, const RowCandidate& line);

// Merges a wrapped line into the row just above it; false (row unchanged)
// when the line is too far, painted before the row, or its cells do not map.
bool AbsorbContinuationLine(RowCandidate& row, const RowCandidate& line);

// A row with blank cells: the line's cells in their columns, empty cells
// elsewhere.
std::optional<RowCandidate> ExpandPartialRow(const RowCandidate& first, const RowCandidate& line,
                                             const RowCandidate& previous);

// The rows of the longest table that may start at line `start` (at most 257).
AlignedRowSet CollectAlignedRows(const std::vector<AlignedLine>& lines, std::uint64_t start);

}  // namespace nxpdf::layout
