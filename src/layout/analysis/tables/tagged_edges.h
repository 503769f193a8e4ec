// The grid of a tagged table comes from its text alone: column and row
// edges from where the cells' text begins, and cell insets from where the
// text lies inside each cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/analysis/tables/tagged_tables.h"
#include "layout/page.h"

namespace nxpdf::layout {

// The c + 1 column edges of placed cells, or nothing when the columns are
// ragged, closer than 4 points, narrower than 18 in all or off the page.
std::optional<std::vector<double>> ComputeTaggedColumnEdges(const Page& page, std::span<const CellPlacement> cells,
                                                            std::uint64_t columns);
// The n + 1 row edges of rows in grid order, under the same rules.
std::optional<std::vector<double>> ComputeTaggedRowEdges(const Page& page, std::span<const TaggedRow* const> rows);

// Sets the four insets from the union of the cell's runs to the given cell
// edges; a cell without runs keeps its insets.
void FitCellInsets(LayoutTableCell& cell, double left, double top, double right, double bottom);

}  // namespace nxpdf::layout
