// What a ruled-grid table takes from the drawing around its text: cell
// borders from the rules, shading and backgrounds from fills, spans from the
// merged regions and underlines from thin bars.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "layout/analysis/tables/box_index.h"
#include "layout/analysis/tables/ruled_grids.h"
#include "layout/page.h"

namespace nxpdf::layout {

// The border drawn along one cell side: orientation 0 for a top or bottom
// side on row edge `position`, 1 for a left or right side on column edge
// `position`; from..to is the side's extent. The rule painted last wins.
CellBorder CellBorderFromRules(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                               std::uint32_t orientation, double position, double from, double to);

// The first of `edges` within its tolerance of `value`: 0.5, or half the
// thickness of a rule drawn on that edge plus 0.1 when that is more.
std::optional<std::size_t> FindMatchingEdge(const Page& page, const std::vector<RuleSegment>& segments,
                                            const RuledGrid& grid, const std::vector<double>& edges,
                                            std::uint32_t orientation, double value);

// Shades the cells (one per grid cell, row-major) that opaque rectangles
// cover edge to edge; those rectangles join the table's shapes. With an
// index only the shapes near the grid are looked at (the answer is the same).
void ApplyCellShading(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                      std::vector<LayoutTableCell>& cells, std::set<std::uint64_t>& table_shapes,
                      std::uint64_t& max_paint_order, const RuledPageIndex* index = nullptr);

// Takes in fills that lie inside one cell in its background colour and hide
// nothing painted before them.
// With an index, the budget counts only the shapes near each fill.
void AdoptCellBackgrounds(const Page& page, const RuledGrid& grid, const GridCells& grid_cells,
                          const std::vector<LayoutTableCell>& cells, std::set<std::uint64_t>& table_shapes,
                          const RuledPageIndex* index = nullptr);

// Rebuilds the cells with the spans of the merged regions, the region's text
// in reading order and the insets; false when a region's cells disagree on
// shading (the table is then unusable).
bool MergeGridCells(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                    const GridCells& grid_cells, std::vector<LayoutTableCell>& cells);

// Thin filled bars right under the text of a cell line become underlines of
// its runs and leave the page with the table.
void AdoptUnderlineBars(const Page& page, LayoutTable& table, std::set<std::uint64_t>& table_shapes,
                        const RuledPageIndex* index = nullptr);

}  // namespace nxpdf::layout
