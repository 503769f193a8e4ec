#include "layout/analysis/tables/table_pass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/analysis/tables/aligned_tables.h"
#include "layout/analysis/tables/box_index.h"
#include "layout/analysis/tables/cell_styles.h"
#include "layout/analysis/tables/gap_column_split.h"
#include "layout/analysis/tables/header_band_tables.h"
#include "layout/analysis/tables/rule_bounded_tables.h"
#include "layout/analysis/tables/rule_filters.h"
#include "layout/analysis/tables/rule_lines.h"
#include "layout/analysis/tables/rule_segments.h"
#include "layout/analysis/tables/ruled_boxes.h"
#include "layout/analysis/tables/ruled_grids.h"
#include "layout/analysis/tables/single_column_split.h"
#include "layout/analysis/tables/stacked_rows.h"
#include "layout/analysis/tables/table_checks.h"
#include "layout/analysis/tables/tagged_tables.h"
#include "layout/analysis/erase_positions.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

constexpr double kMargin = 1.0;

// Rule bars drawn as something other than one rectangle (an even-odd frame,
// a rectangle drawn twice) become the plain rectangle of the bar, so that
// every later test sees one form.
void NormaliseRuleShapes(Page& page) {
  for (Shape& shape : page.shapes) {
    if (ShapePathBounds(shape)) continue;
    const std::optional<RuleLine> rule = RuleLineFromShape(shape);
    if (!rule) continue;
    const double half = rule->thickness / 2.0;
    if (rule->horizontal) {
      shape.left = rule->start;
      shape.top = rule->position - half;
      shape.width = rule->end - rule->start;
      shape.height = rule->thickness;
    } else {
      shape.left = rule->position - half;
      shape.top = rule->start;
      shape.width = rule->thickness;
      shape.height = rule->end - rule->start;
    }
    const double right = shape.left + shape.width;
    const double bottom = shape.top + shape.height;
    const auto point = [](std::int32_t kind, double x, double y) {
      PathElement element;
      element.kind = kind;
      element.x1 = x;
      element.y1 = y;
      return element;
    };
    shape.path = {point(kMoveTo, shape.left, shape.top), point(kLineTo, right, shape.top),
                  point(kLineTo, right, bottom), point(kLineTo, shape.left, bottom), point(kClosePath, 0.0, 0.0)};
    shape.even_odd = false;
  }
}

// Shapes that may draw a table only when plainly opaque: a translucent or
// blended fill, or a fill that is not one rectangle, means a picture.
bool HasOnlyPlainShapes(const Page& page, const RuledGrid& grid) {
  for (std::uint64_t index : grid.shapes) {
    const Shape& shape = page.shapes[index];
    if (!shape.fills) continue;
    if (!(shape.fill_alpha >= 0.999) || shape.blend_mode != kBlendNormal || !ShapePathBounds(shape)) return false;
  }
  return true;
}

bool InsideSomeCell(const Box& box, const GridCells& cells) {
  return std::any_of(cells.cell_boxes.begin(), cells.cell_boxes.end(),
                     [&](const Box& cell) { return LiesStrictlyInside(box, cell, kMargin); });
}

// Per-run facts the grids ask again and again, worked out once per page.
struct RunFacts {
  bool blank = false;
  Box plain;
  Box box;  // the source box of a positioned run, else the glyph box
  bool positioned_without_source = false;
};

// The box each run is placed by: the plain box of a blank run, else the
// source or glyph box.
BoxIndex IndexRunFacts(const std::vector<RunFacts>& facts) {
  std::vector<std::optional<Box>> boxes;
  boxes.reserve(facts.size());
  for (const RunFacts& fact : facts) boxes.emplace_back(fact.blank ? fact.plain : fact.box);
  return BoxIndex(boxes);
}

// The box of the points a shape's path visits; nothing for an empty path.
std::optional<Box> PathPointBounds(const Shape& shape) {
  std::optional<Box> bounds;
  const auto add = [&bounds](double x, double y) {
    if (!bounds) {
      bounds = Box{x, y, x, y};
      return;
    }
    bounds->left = std::min(bounds->left, x);
    bounds->top = std::min(bounds->top, y);
    bounds->right = std::max(bounds->right, x);
    bounds->bottom = std::max(bounds->bottom, y);
  };
  for (const PathElement& element : shape.path) {
    if (element.kind == kClosePath) continue;
    add(element.x1, element.y1);
    if (element.kind == kCurveTo) {
      add(element.x2, element.y2);
      add(element.x3, element.y3);
    }
  }
  return bounds;
}

BoxIndex IndexPathPoints(const Page& page) {
  std::vector<std::optional<Box>> bounds;
  bounds.reserve(page.shapes.size());
  for (const Shape& shape : page.shapes) bounds.push_back(PathPointBounds(shape));
  return BoxIndex(bounds);
}

// The drawing test looks at every shape of the page. Only a stroke with an
// end near the grid, a panel holding the grid and the framed boxes inside
// such a panel can change its answer, so it is asked on a page of those
// shapes alone, in their order.
bool IsGridPartOfLargerDrawing(const Page& page, const BoxIndex& path_points, const Box& grid_box,
                               const std::set<std::uint64_t>& grid_shapes, bool nested) {
  std::vector<std::uint64_t> chosen = path_points.Query(GrownBox(grid_box, 2.5));
  const std::size_t near_count = chosen.size();
  for (std::size_t k = 0; k < near_count; ++k) {
    const Shape& shape = page.shapes[chosen[k]];
    if (!shape.fills) continue;
    const std::optional<Box> panel = ClosedRectangleBox(shape);
    if (!panel || !BoxWithinBox(*panel, grid_box)) continue;
    const std::vector<std::uint64_t> inside = path_points.Query(GrownBox(*panel, 1.0));
    chosen.insert(chosen.end(), inside.begin(), inside.end());
  }
  StableSort(chosen, [](std::uint64_t a, std::uint64_t b) { return a < b; });
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  // The near shapes are named, not copied.
  std::vector<const Shape*> drawing;
  drawing.reserve(chosen.size());
  for (std::uint64_t index : chosen) drawing.push_back(&page.shapes[index]);
  std::set<std::uint64_t> local_grid_shapes;
  for (std::uint64_t index : grid_shapes) {
    const auto at = std::lower_bound(chosen.begin(), chosen.end(), index);
    if (at != chosen.end() && *at == index) local_grid_shapes.insert(static_cast<std::uint64_t>(at - chosen.begin()));
  }
  return IsPartOfLargerDrawing(drawing, page.width, page.height, grid_box, local_grid_shapes, nested);
}

std::vector<RunFacts> GatherRunFacts(const Page& page, const std::vector<RunCover>& covers) {
  std::vector<RunFacts> facts;
  facts.reserve(page.text_runs.size());
  for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
    const TextRun& run = page.text_runs[i];
    RunFacts fact;
    fact.blank = covers[i].blank;
    fact.plain = PlainRunBox(run);
    if (!fact.blank) {
      const std::optional<Box> source = run.glyph_exact ? ComputeRunSourceBox(run) : std::nullopt;
      fact.box = source.value_or(GlyphRunBox(run));
      fact.positioned_without_source = run.glyph_exact && !source;
    }
    facts.push_back(fact);
  }
  return facts;
}

// The run's box narrowed across to its glyphs less the blanks at its ends,
// when its source gives no ink (with ink, the box is the ink already).
// Blanks draw nothing, and may run on over the rule beside them.
Box WithoutEndBlanks(const TextRun& run, Box box) {
  if (!run.source_geometry || run.source_geometry->has_ink_box) return box;
  const std::optional<std::pair<double, double>> across = NonBlankGlyphsAcross(run, box, kMargin);
  if (!across || !(across->first < box.right) || !(across->second > box.left)) return box;
  box.left = std::max(box.left, across->first);
  box.right = std::min(box.right, across->second);
  return box;
}

// Where the runs over a grid go: one list of page run indexes per grid cell,
// and the blank runs that leave the page with the table.
struct GridRuns {
  std::vector<std::vector<std::size_t>> cells;
  std::vector<std::size_t> blanks;
  std::size_t filled = 0;
};

// The runs over the grid placed into its cells; nothing when one of them
// cannot go into a table (it straddles cells, overlaps another table, is
// turned, boxed or annotation text).
std::optional<GridRuns> PlaceRuns(const Page& page, const std::vector<RunFacts>& facts, const BoxIndex& run_index,
                                  const std::vector<std::uint8_t>& consumed, const RuledGrid& grid,
                                  const GridCells& grid_cells) {
  const Box grid_box = GridBox(grid);
  const std::size_t columns = grid.column_edges.size() - 1;
  GridRuns placed;
  placed.cells.resize(grid_cells.cell_boxes.size());
  // Runs in page order among those whose box meets the grid box.
  for (std::uint64_t i : run_index.Query(grid_box)) {
    if (consumed[i]) continue;
    const TextRun& run = page.text_runs[i];
    const RunFacts& fact = facts[i];
    if (fact.blank) {
      if (OverlapsWithMargin(fact.plain, grid_box, kMargin)) placed.blanks.push_back(i);
      continue;
    }
    if (!OverlapsWithMargin(fact.box, grid_box, kMargin)) continue;
    if (fact.positioned_without_source || run.is_annotation_text || run.container_fill.present || run.container_border.present ||
        run.container_wrap || !(std::abs(run.rotation) <= 0.5)) {
      return std::nullopt;
    }
    const Box box = WithoutEndBlanks(run, fact.box);
    for (const LayoutTable& table : page.tables) {
      if (OverlapsWithMargin(box, TableBox(table), kMargin)) return std::nullopt;
    }
    const auto column = FindEdgeInterval(grid.column_edges, (box.left + box.right) / 2.0);
    const auto row = FindEdgeInterval(grid.row_edges, (box.top + box.bottom) / 2.0);
    if (!column || !row) return std::nullopt;
    const std::size_t cell = *row * columns + *column;
    const Box& cell_box = grid_cells.cell_boxes[cell];
    // Descenders may hang over the rule below a tight row, as word
    // processors let them: the letters stand in the cell while the
    // baseline does.
    const bool hangs_below = box.bottom > cell_box.bottom + kMargin && !(EffectiveBaseline(run) <= cell_box.bottom);
    if (box.left < cell_box.left - kMargin || box.right > cell_box.right + kMargin ||
        box.top < cell_box.top - kMargin || hangs_below) {
      return std::nullopt;
    }
    if (placed.cells[cell].empty()) ++placed.filled;
    placed.cells[cell].push_back(i);
  }
  return placed;
}

// Builds the table of one grid; nothing when a test refuses it. Every test
// that can refuse the grid is asked before its runs are placed, so that the
// runs can then move from the page into the cells: the page's run slots are
// left empty, and the caller erases them.
std::optional<LayoutTable> AssembleTable(Page& page, const RuledPageIndex& index,
                                         const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                                         const GridCells& grid_cells, const GridRuns& runs,
                                         std::optional<std::uint64_t> nested_paint_order,
                                         std::set<std::uint64_t>& table_shapes) {
  const std::vector<double>& x = grid.column_edges;
  const std::vector<double>& y = grid.row_edges;
  const std::size_t columns = x.size() - 1;
  const std::size_t rows = y.size() - 1;
  LayoutTable table;
  table.left = x.front();
  table.top = y.front();
  table.width = x.back() - table.left;
  table.height = y.back() - table.top;
  ResizeLayoutTableCells(table.cells, columns * rows);
  for (std::size_t c = 0; c < columns; ++c) table.column_widths.push_back(x[c + 1] - x[c]);
  for (std::size_t r = 0; r < rows; ++r) table.row_heights.push_back(y[r + 1] - y[r]);
  for (const std::vector<std::size_t>& cell : runs.cells) {
    for (std::size_t run : cell) table.max_paint_order = std::max(table.max_paint_order, page.text_runs[run].paint_order);
  }
  table_shapes = grid.shapes;
  for (std::uint64_t shape : table_shapes) {
    table.max_paint_order = std::max(table.max_paint_order, page.shapes[shape].paint_order);
  }
  // Shading and backgrounds read the cells' shading only, never their runs.
  ApplyCellShading(page, segments, grid, table.cells, table_shapes, table.max_paint_order, &index);
  AdoptCellBackgrounds(page, grid, grid_cells, table.cells, table_shapes, &index);
  const std::optional<std::vector<MergedRegion>> regions = PlanMergedRegions(grid, grid_cells, table.cells);
  if (!regions) return std::nullopt;
  if (nested_paint_order) {
    // The outer table is written below its nested tables; a fill of it
    // painted over one of them would then hide what the page shows.
    for (std::uint64_t shape_index : table_shapes) {
      const Shape& shape = page.shapes[shape_index];
      if (!shape.fills) continue;
      const std::optional<Box> rect = ShapePathBounds(shape);
      if (!rect) continue;
      for (const LayoutTable& inner : page.tables) {
        if (shape.paint_order >= inner.max_paint_order && OverlapsWithMargin(*rect, TableBox(inner), kMargin)) {
          return std::nullopt;
        }
      }
    }
  }
  // A grid drawn partly off the page would make a table the writer cannot
  // place; such a grid stays as drawing. The test reads the box, the
  // measures and the cell count, which neither the merge nor the split of a
  // single column changes the answer for (the split's widths still add up
  // to the width).
  if (!IsConsistentTable(table, page.width, page.height)) return std::nullopt;

  // The cells' borders are left to the merge, which rebuilds every cell from
  // the rules and keeps only the shading and runs of these.
  for (std::size_t cell = 0; cell < table.cells.size(); ++cell) {
    std::vector<TextRun>& cell_runs = table.cells[cell].runs;
    cell_runs.reserve(runs.cells[cell].size());
    for (std::size_t run : runs.cells[cell]) cell_runs.push_back(std::move(page.text_runs[run]));
  }
  MergeGridCells(page, segments, grid, *regions, table.cells);
  SplitSingleColumnTable(page, segments, grid, table);
  // Records stacked in a row are told by the cells as the rules drew them.
  SplitStackedRows(table);
  SplitColumnsAtTextGaps(table);
  if (nested_paint_order) {
    table.max_paint_order = std::min(table.max_paint_order, *nested_paint_order - 1);
  } else {
    AdoptUnderlineBars(page, table, table_shapes, &index);
  }
  std::optional<std::uint64_t> smallest;
  for (std::uint64_t shape : table_shapes) {
    smallest = std::min(smallest.value_or(page.shapes[shape].paint_order), page.shapes[shape].paint_order);
  }
  for (const LayoutTableCell& cell : table.cells) {
    for (const TextRun& run : cell.runs) smallest = std::min(smallest.value_or(run.paint_order), run.paint_order);
  }
  table.min_paint_order = smallest.value_or(0);
  return table;
}

// Tables drawn as ruled grids: their runs and shapes leave the page.
void RecognizeRuledGrids(Page& page) {
  // A grid becomes a table only with two filled cells, each filled by a run.
  if (page.text_runs.size() < 2) return;
  std::vector<RuleSegment> segments = CollectRuleSegments(page, RuleSegmentSource::kTableGrid);
  if (segments.empty()) return;
  const std::vector<std::vector<std::uint64_t>> corner_squares = ExtendRulesThroughSquares(page, segments);
  // Double rules are merged only where the rules as drawn give no grid: a
  // nested table's frame lying just inside the cell of its outer table is
  // two grids, not one double border.
  std::vector<RuleSegment> merged = segments;
  MergeDoubleRules(merged, RuleSegmentThicknesses(page, segments));
  std::vector<RuleSegment> drawn = segments;
  SnapRuleSegmentEnds(page, segments);
  AlignBandRules(segments);
  std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(page, segments);
  bool any_merged = false;
  for (std::size_t i = 0; i < merged.size() && !any_merged; ++i) any_merged = merged[i].position != drawn[i].position;
  if (any_merged) {
    std::set<std::uint64_t> gridded;
    for (const RuledGrid& grid : grids) gridded.insert(grid.shapes.begin(), grid.shapes.end());
    for (std::size_t i = 0; i < merged.size(); ++i) {
      if (gridded.contains(merged[i].shape_index)) merged[i] = drawn[i];
    }
    SnapRuleSegmentEnds(page, merged);
    AlignBandRules(merged);
    segments = std::move(merged);
    grids = GroupRuleSegmentsIntoGrids(page, segments);
  }
  if (grids.empty()) return;
  const RuledPageIndex index = IndexRuledPage(page);
  const BoxIndex path_points = IndexPathPoints(page);
  // The cells of each grid; a grid with a merged region that is no
  // rectangle has two cuts of it to try, rows first and columns first, and
  // takes the first whose cells hold its runs.
  std::vector<std::vector<GridCells>> grid_cells;
  grid_cells.reserve(grids.size());
  for (RuledGrid& grid : grids) {
    for (std::uint64_t segment : grid.segments) {
      grid.shapes.insert(corner_squares[segment].begin(), corner_squares[segment].end());
    }
    AdoptJointPatches(page, segments, grid, &index);
    AdoptFilledBands(page, index, grid);
    std::vector<GridCells>& choices = grid_cells.emplace_back();
    if (std::optional<GridCells> whole = BuildGridCells(segments, grid)) {
      choices.push_back(std::move(*whole));
    } else if (IsGridFullyRuled(segments, grid)) {
      for (const RegionCut cut : {RegionCut::kRowsFirst, RegionCut::kColumnsFirst}) {
        if (std::optional<GridCells> cells = BuildGridCells(segments, grid, cut)) choices.push_back(std::move(*cells));
      }
    }
  }

  const std::vector<RunFacts> facts = GatherRunFacts(page, index.run_covers);
  const BoxIndex run_index = IndexRunFacts(facts);
  std::vector<std::uint8_t> consumed(page.text_runs.size(), 0);
  std::set<std::uint64_t> removed_shapes;
  bool any_consumed = false;
  for (std::size_t g = 0; g < grids.size(); ++g) {
    const RuledGrid& grid = grids[g];
    if (std::any_of(grid.shapes.begin(), grid.shapes.end(),
                    [&](std::uint64_t index) { return removed_shapes.contains(index); }) ||
        !HasOnlyPlainShapes(page, grid) || grid_cells[g].empty()) {
      continue;
    }
    const Box grid_box = GridBox(grid);
    bool nested = false;
    for (std::size_t later = g + 1; later < grids.size() && !nested; ++later) {
      nested = !grid_cells[later].empty() && LiesStrictlyInside(grid_box, GridBox(grids[later]), kMargin) &&
               InsideSomeCell(grid_box, grid_cells[later].front());
    }
    if (IsGridPartOfLargerDrawing(page, path_points, grid_box, grid.shapes, nested)) continue;

    std::optional<std::uint64_t> nested_paint_order;
    bool refused = false;
    for (const LayoutTable& table : page.tables) {
      const Box table_box = TableBox(table);
      if (!OverlapsWithMargin(table_box, grid_box, kMargin)) continue;
      if (table.max_paint_order == 0 || !InsideSomeCell(table_box, grid_cells[g].front())) {
        refused = true;
        break;
      }
      nested_paint_order = std::min(nested_paint_order.value_or(table.max_paint_order), table.max_paint_order);
    }
    if (refused) continue;

    std::optional<GridRuns> runs;
    const GridCells* chosen = nullptr;
    for (const GridCells& cells : grid_cells[g]) {
      runs = PlaceRuns(page, facts, run_index, consumed, grid, cells);
      if (runs) {
        chosen = &cells;
        break;
      }
    }
    if (!runs || runs->filled < 2) continue;
    const GridCells& cells = *chosen;
    std::set<std::uint64_t> table_shapes;
    std::optional<LayoutTable> table =
        AssembleTable(page, index, segments, grid, cells, *runs, nested_paint_order, table_shapes);
    if (!table) continue;
    for (const auto& cell : runs->cells) {
      for (std::size_t index : cell) consumed[index] = 1;
    }
    for (std::size_t index : runs->blanks) consumed[index] = 1;
    any_consumed = true;
    removed_shapes.insert(table_shapes.begin(), table_shapes.end());
    AppendLayoutTable(page.tables, std::move(*table));
  }

  if (!removed_shapes.empty()) ErasePositions(page.shapes, [&](std::size_t i) { return removed_shapes.contains(i); });
  if (any_consumed) ErasePositions(page.text_runs, [&](std::size_t i) { return consumed[i] != 0; });
}

}  // namespace

Page RecognizeTables(Page page) {
  NormaliseRuleShapes(page);
  // Every stage builds its tables from runs, so a page without any (a scan,
  // a drawing) goes straight to the header rows.
  if (!page.text_runs.empty()) {
    RecognizeRuledGrids(page);
    page = RecognizeTaggedTables(std::move(page));
    page = RecognizeRuleBoundedTables(std::move(page));
    page = RecognizeHeaderBandTables(std::move(page));
    page = RecognizeAlignedTables(std::move(page));
  }
  for (LayoutTable& table : page.tables) MarkHeaderRows(table);
  return page;
}

}  // namespace nxpdf::layout
