#include "layout/analysis/tables/cell_styles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "layout/analysis/tables/rule_lines.h"
#include "layout/analysis/tables/ruled_boxes.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

constexpr double kTolerance = 0.5;
constexpr std::uint64_t kBackgroundBudget = 4'000'000;
constexpr Rgb kWhite{255, 255, 255};

// Thickness of the rule a segment's shape draws: the bar's short side for a
// filled rule, the line width for a stroked one.
double RuleThickness(const Shape& shape) {
  if (const std::optional<RuleLine> rule = RuleLineFromShape(shape)) return rule->thickness;
  return shape.stroke_width;
}

// A rule at most 4 thick widens the tolerance to at most 2.1.
constexpr double kWidestEdgeTolerance = 2.1;

}  // namespace

CellBorder CellBorderFromRules(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                               std::uint32_t orientation, double position, double from, double to) {
  const double mid = (from + to) / 2.0;
  const RuleSegment* winner = nullptr;
  for (std::uint64_t index : grid.segments) {
    const RuleSegment& segment = segments[index];
    if (segment.orientation != orientation || std::abs(segment.position - position) > kTolerance ||
        segment.start - kTolerance > mid || segment.end + kTolerance < mid) {
      continue;
    }
    if (winner == nullptr ||
        page.shapes[segment.shape_index].paint_order >= page.shapes[winner->shape_index].paint_order) {
      winner = &segment;
    }
  }
  CellBorder border;
  if (winner == nullptr) return border;
  const Shape& shape = page.shapes[winner->shape_index];
  border.present = 1;
  if (shape.strokes) {
    border.rgb = shape.stroke_rgb;
    border.width = shape.stroke_width;
    border.dash = shape.dash;
  } else {
    border.rgb = shape.fill_rgb;
    if (const std::optional<Box> rect = ShapePathBounds(shape)) {
      border.width = orientation == 0 ? rect->bottom - rect->top : rect->right - rect->left;
    }
  }
  return border;
}

std::optional<std::size_t> FindMatchingEdge(const Page& page, const std::vector<RuleSegment>& segments,
                                            const RuledGrid& grid, const std::vector<double>& edges,
                                            std::uint32_t orientation, double value) {
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double distance = std::abs(edges[i] - value);
    // No rule can widen the tolerance past this; skipping the far edges
    // spares the segment scan.
    if (!(distance <= kWidestEdgeTolerance)) continue;
    double tolerance = kTolerance;
    for (std::uint64_t index : grid.segments) {
      const RuleSegment& segment = segments[index];
      if (segment.orientation != orientation || std::abs(segment.position - edges[i]) > kTolerance) continue;
      tolerance = std::max(tolerance, RuleThickness(page.shapes[segment.shape_index]) / 2.0 + 0.1);
    }
    if (distance <= tolerance) return i;
  }
  return std::nullopt;
}

void ApplyCellShading(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                      std::vector<LayoutTableCell>& cells, std::set<std::uint64_t>& table_shapes,
                      std::uint64_t& max_paint_order) {
  const std::size_t columns = grid.column_edges.size() - 1;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    const Shape& shape = page.shapes[i];
    if (!IsOpaqueFill(shape)) continue;
    const std::optional<Box> rect = ShapePathBounds(shape);
    if (!rect) continue;
    const auto first_column = FindMatchingEdge(page, segments, grid, grid.column_edges, 1, rect->left);
    const auto last_column = FindMatchingEdge(page, segments, grid, grid.column_edges, 1, rect->right);
    const auto first_row = FindMatchingEdge(page, segments, grid, grid.row_edges, 0, rect->top);
    const auto last_row = FindMatchingEdge(page, segments, grid, grid.row_edges, 0, rect->bottom);
    if (!first_column || !last_column || !first_row || !last_row || *first_column >= *last_column ||
        *first_row >= *last_row) {
      continue;
    }
    for (std::size_t r = *first_row; r < *last_row; ++r) {
      for (std::size_t c = *first_column; c < *last_column; ++c) {
        cells[r * columns + c].has_shading = 1;
        cells[r * columns + c].shading_rgb = shape.fill_rgb;
      }
    }
    table_shapes.insert(i);
    max_paint_order = std::max(max_paint_order, shape.paint_order);
  }
}

void AdoptCellBackgrounds(const Page& page, const RuledGrid& grid, const GridCells& grid_cells,
                          const std::vector<LayoutTableCell>& cells, std::set<std::uint64_t>& table_shapes) {
  const std::size_t columns = grid.column_edges.size() - 1;
  std::uint64_t budget = kBackgroundBudget;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    const Shape& shape = page.shapes[i];
    if (table_shapes.contains(i) || !IsOpaqueFill(shape) || shape.strokes || shape.paint_order == 0) continue;
    const std::optional<Box> rect = ShapePathBounds(shape);
    if (!rect) continue;
    const auto column = FindEdgeInterval(grid.column_edges, (rect->left + rect->right) / 2.0);
    const auto row = FindEdgeInterval(grid.row_edges, (rect->top + rect->bottom) / 2.0);
    if (!column || !row) continue;
    const std::size_t cell = *row * columns + *column;
    const Box& cell_box = grid_cells.cell_boxes[cell];
    if (rect->left < cell_box.left - kTolerance || rect->right > cell_box.right + kTolerance ||
        rect->top < cell_box.top - kTolerance || rect->bottom > cell_box.bottom + kTolerance) {
      continue;
    }
    const Rgb background = cells[cell].has_shading ? cells[cell].shading_rgb : kWhite;
    if (background != shape.fill_rgb) continue;

    bool hides_something = false;
    for (std::size_t j = 0; j < page.shapes.size() && !hides_something; ++j) {
      if (j == i) continue;
      if (budget == 0) return;
      --budget;
      const Shape& under = page.shapes[j];
      if (under.paint_order > shape.paint_order || !OverlapsWithMargin(ShapeBox(under), *rect, 1.0)) continue;
      hides_something = !under.fills || under.strokes || under.fill_rgb != shape.fill_rgb ||
                        under.blend_mode != kBlendNormal;
    }
    for (const TextRun& run : page.text_runs) {
      if (hides_something) break;
      hides_something = run.paint_order <= shape.paint_order && !IsBlankTextRun(run) &&
                        OverlapsWithMargin(GlyphRunBox(run), *rect, 1.0);
    }
    for (const Image& image : page.images) {
      if (hides_something) break;
      hides_something =
          image.paint_order <= shape.paint_order &&
          OverlapsWithMargin({image.left, image.top, image.left + image.width, image.top + image.height}, *rect, 1.0);
    }
    for (const LayoutTable& table : page.tables) {
      if (hides_something) break;
      hides_something = OverlapsWithMargin(TableBox(table), *rect, 1.0);
    }
    if (!hides_something) table_shapes.insert(i);
  }
}

void AdoptUnderlineBars(const Page& page, LayoutTable& table, std::set<std::uint64_t>& table_shapes) {
  const Box table_box = TableBox(table);
  std::vector<std::vector<PhysicalLine>> cell_lines;
  cell_lines.reserve(table.cells.size());
  for (const LayoutTableCell& cell : table.cells) cell_lines.push_back(SplitRunsIntoLines(cell.runs));

  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    const Shape& bar = page.shapes[i];
    if (table_shapes.contains(i) || !IsOpaqueFill(bar) || bar.strokes) continue;
    const std::optional<Box> rect = ShapePathBounds(bar);
    if (!rect || rect->right - rect->left < 4.0 || rect->bottom - rect->top > 2.0 || rect->left < table_box.left ||
        rect->top < table_box.top || rect->right > table_box.right || rect->bottom > table_box.bottom) {
      continue;
    }
    const double centre = (rect->top + rect->bottom) / 2.0;
    const double bar_height = rect->bottom - rect->top;
    bool adopted = false;
    for (std::size_t c = 0; c < table.cells.size() && !adopted; ++c) {
      std::vector<TextRun>& runs = table.cells[c].runs;
      for (const PhysicalLine& line : cell_lines[c]) {
        std::vector<std::size_t> matched;
        double reach = rect->left;
        bool failed = false;
        for (std::size_t r = line.first; r < line.end && !failed; ++r) {
          const TextRun& run = runs[r];
          const double run_right = run.left + run.width;
          if (run_right <= rect->left + 0.5 || run.left >= rect->right - 0.5) continue;
          const double baseline = RunBaseline(run);
          failed = run.fill_color != bar.fill_rgb || baseline > centre || centre - baseline > 0.25 * run.font_size ||
                   bar_height > 0.12 * run.font_size || run.left < rect->left - 0.5 ||
                   run_right > rect->right + 0.5 || run.left > reach + 1.0;
          if (failed) break;
          matched.push_back(r);
          reach = std::max(reach, run_right);
        }
        if (failed || matched.empty() || std::abs(runs[matched.front()].left - rect->left) > 0.5 ||
            std::abs(reach - rect->right) > 0.5) {
          continue;
        }
        for (std::size_t r : matched) runs[r].underline = 1;
        table_shapes.insert(i);
        table.max_paint_order = std::max(table.max_paint_order, bar.paint_order);
        adopted = true;
        break;
      }
    }
  }
}

}  // namespace nxpdf::layout
