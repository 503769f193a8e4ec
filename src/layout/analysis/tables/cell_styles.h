// What a ruled-grid table takes from the drawing around its text: cell
// borders from the rules, shading and backgrounds from fills, spans from the
// merged regions and underlines from thin bars.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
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
// The same, reading the grid's segments through its line index, which a
// caller asking for many sides builds once.
CellBorder CellBorderFromRules(const Page& page, const std::vector<RuleSegment>& segments, const RuleLineIndex& lines,
                               std::uint32_t orientation, double position, double from, double to);

// The first of `edges` within its tolerance of `value`: 0.5, or half the
// thickness of a rule drawn on that edge plus 0.1 when that is more.
std::optional<std::size_t> FindMatchingEdge(const Page& page, const std::vector<RuleSegment>& segments,
                                            const RuledGrid& grid, const std::vector<double>& edges,
                                            std::uint32_t orientation, double value);
// Each edge's tolerance as above, worked out once for many values, and the
// first edge within its tolerance of `value` (the edges ascending).
std::vector<double> EdgeTolerances(const Page& page, const std::vector<RuleSegment>& segments,
                                   const RuleLineIndex& lines, const std::vector<double>& edges,
                                   std::uint32_t orientation);
std::optional<std::size_t> FindMatchingEdge(const std::vector<double>& edges, const std::vector<double>& tolerances,
                                            double value);

// The cover facts of a run as it stands.
RunCover CoverOfRun(const TextRun& run);

// The page's ruled-grid indexes, with every run's cover facts.
RuledPageIndex IndexRuledPage(const Page& page);

// Shades the cells (one per grid cell, row-major) that opaque rectangles
// cover edge to edge; those rectangles join the table's shapes. With an
// index only the shapes near the grid are looked at (the answer is the same).
void ApplyCellShading(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                      std::vector<LayoutTableCell>& cells, std::set<std::uint64_t>& table_shapes,
                      std::uint64_t& max_paint_order, const RuledPageIndex* index = nullptr);

// Makes a filled band that stands against the top or bottom of the grid's
// frame its first or last row (RuledGrid::top_band, bottom_band): an opaque
// plain rectangle, not white, at least 4 high, whose sides lie within 2 of
// the grid's outer column edges, whose near side lies within 3 of the outer
// row edge (a point or two of white, and the outer line of a double frame,
// may lie between), and over which some run stands. The nearest band on
// each side is taken; the band joins the grid's shapes.
void AdoptFilledBands(const Page& page, const RuledPageIndex& index, RuledGrid& grid);

// Takes in fills that lie inside one cell in its background colour and hide
// nothing painted before them.
// With an index, the budget counts only the shapes near each fill, and the
// runs are judged by the index's cover facts, not as they stand now.
void AdoptCellBackgrounds(const Page& page, const RuledGrid& grid, const GridCells& grid_cells,
                          const std::vector<LayoutTableCell>& cells, std::set<std::uint64_t>& table_shapes,
                          const RuledPageIndex* index = nullptr);

// A merged region of a grid, checked: its span and the shading all its
// cells share.
struct MergedRegion {
  RegionSpan span;
  std::span<const std::uint64_t> members;  // the region's cells, row-major
  bool shaded = false;
  Rgb shading{0, 0, 0};
};

// The grid's merged regions, or nothing when the cells (one per grid cell,
// row-major) cannot be merged: a region is not rectangular or its cells
// disagree on shading (the table is then unusable). It reads no runs, so
// the answer is known before the runs go into the cells.
std::optional<std::vector<MergedRegion>> PlanMergedRegions(const RuledGrid& grid, const GridCells& grid_cells,
                                                          const std::vector<LayoutTableCell>& cells);

// Rebuilds the cells with the spans of the planned regions, the region's
// text in reading order and the insets.
void MergeGridCells(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                    const std::vector<MergedRegion>& regions, std::vector<LayoutTableCell>& cells);

// Plans and merges; false when the plan refuses the cells.
bool MergeGridCells(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                    const GridCells& grid_cells, std::vector<LayoutTableCell>& cells);

// Thin filled bars right under the text of a cell line become underlines of
// its runs and leave the page with the table.
void AdoptUnderlineBars(const Page& page, LayoutTable& table, std::set<std::uint64_t>& table_shapes,
                        const RuledPageIndex* index = nullptr);

}  // namespace nxpdf::layout
