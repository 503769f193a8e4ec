/*
 * Transfers the drawing around a ruled grid into its table: rules become cell borders, fills
 * become shading, extra rows or absorbed backgrounds, and thin bars become underlines.
 * AdoptFilledBands changes the grid's row edges, so it has to run before the cells are laid out
 * and before ApplyCellShading, which colours the band rows. AdoptCellBackgrounds compares fills
 * with that shading and so comes after it. Shapes taken over are recorded in a shared set, which
 * the background and underline steps consult to leave claimed shapes alone. The page index may be
 * left out of most steps, which then scan the whole page.
 */
#include "layout/analysis/tables/cell_styles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "layout/analysis/tables/rule_lines.h"
#include "layout/analysis/tables/ruled_boxes.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

constexpr double kTolerance = 0.5;
// Limits the shape visits of one AdoptCellBackgrounds call, summed over all the fills it examines,
// since each fill may be compared with many shapes.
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

// Picks one rule for the whole side by testing the side's midpoint. Without a match the default
// border is returned, with present left as CellBorder sets it.
CellBorder CellBorderFromRules(const Page& page, const std::vector<RuleSegment>& segments, const RuleLineIndex& lines,
                               std::uint32_t orientation, double position, double from, double to) {
  // A side from 100 to 200 is judged at 150: a rule ending at 149.6 still counts through the
  // tolerance, one ending at 140 does not.
  const double mid = (from + to) / 2.0;
  std::optional<std::uint64_t> winner;
  lines.ForEachNear(orientation, position, kTolerance, [&](std::uint64_t index) {
    const RuleSegment& segment = segments[index];
    if (segment.orientation != orientation || std::abs(segment.position - position) > kTolerance ||
        segment.start - kTolerance > mid || segment.end + kTolerance < mid) {
      return;
    }
    // The later of two rules painted together wins, as it lies on top.
    const std::uint64_t order = page.shapes[segment.shape_index].paint_order;
    if (!winner) {
      winner = index;
      return;
    }
    const std::uint64_t winner_order = page.shapes[segments[*winner].shape_index].paint_order;
    // Breaking ties by segment index makes the winner independent of the order in which the line
    // index visits the segments.
    if (order > winner_order || (order == winner_order && index > *winner)) winner = index;
  });
  CellBorder border;
  if (!winner) return border;
  const Shape& shape = page.shapes[segments[*winner].shape_index];
  border.present = true;
  // A shape that is both filled and stroked gives its stroke's style.
  if (shape.strokes) {
    border.rgb = shape.stroke_rgb;
    border.width = shape.stroke_width;
    border.dash = shape.dash;
  } else {
    border.rgb = shape.fill_rgb;
    if (const std::optional<Box> rect = ShapePathBounds(shape)) {
      // The width is the fill's extent across the rule: its height for a horizontal side, its
      // breadth for a vertical one.
      border.width = orientation == 0 ? rect->bottom - rect->top : rect->right - rect->left;
    }
  }
  return border;
}

CellBorder CellBorderFromRules(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                               std::uint32_t orientation, double position, double from, double to) {
  return CellBorderFromRules(page, segments, RuleLineIndex(segments, grid.segments), orientation, position, from, to);
}

// The result runs parallel to the edges, one tolerance for each, and FindMatchingEdge reads both
// by the same index.
std::vector<double> EdgeTolerances(const Page& page, const std::vector<RuleSegment>& segments,
                                   const RuleLineIndex& lines, const std::vector<double>& edges,
                                   std::uint32_t orientation) {
  std::vector<double> tolerances(edges.size(), kTolerance);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    lines.ForEachNear(orientation, edges[i], kTolerance, [&](std::uint64_t index) {
      const RuleSegment& segment = segments[index];
      if (segment.orientation != orientation || std::abs(segment.position - edges[i]) > kTolerance) return;
      // A fill may stop at the near or far face of a thick rule instead of its centre line. A rule
      // 3 thick gives 1.6, while one 0.6 thick gives 0.4 and leaves the default 0.5 in place.
      tolerances[i] = std::max(tolerances[i], RuleThickness(page.shapes[segment.shape_index]) / 2.0 + 0.1);
    });
  }
  return tolerances;
}

std::optional<std::size_t> FindMatchingEdge(const std::vector<double>& edges, const std::vector<double>& tolerances,
                                            double value) {
  // No rule can widen the tolerance past the widest: the edges are
  // ascending, so only those that near the value are looked at.
  auto it = std::lower_bound(edges.begin(), edges.end(), value - kWidestEdgeTolerance);
  for (; it != edges.end() && *it <= value + kWidestEdgeTolerance; ++it) {
    const std::size_t i = static_cast<std::size_t>(it - edges.begin());
    // The lowest edge that fits is returned, not the nearest. With edges 100 and 101 and
    // tolerances 1.6 and 0.5, the value 101 matches the edge at 100.
    if (std::abs(edges[i] - value) <= tolerances[i]) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> FindMatchingEdge(const Page& page, const std::vector<RuleSegment>& segments,
                                            const RuledGrid& grid, const std::vector<double>& edges,
                                            std::uint32_t orientation, double value) {
  const RuleLineIndex lines(segments, grid.segments);
  return FindMatchingEdge(edges, EdgeTolerances(page, segments, lines, edges, orientation), value);
}

RunCover CoverOfRun(const TextRun& run) { return {GlyphRunBox(run), run.paint_order, IsBlankTextRun(run)}; }

RuledPageIndex IndexRuledPage(const Page& page) {
  std::vector<std::optional<Box>> rects, boxes, runs;
  rects.reserve(page.shapes.size());
  boxes.reserve(page.shapes.size());
  runs.reserve(page.text_runs.size());
  for (const Shape& shape : page.shapes) {
    // An entry is added even for a shape without a rectangle, so that positions in the index
    // remain shape indexes.
    rects.push_back(ShapePathBounds(shape));
    boxes.emplace_back(ShapeBox(shape));
  }
  std::vector<RunCover> covers;
  covers.reserve(page.text_runs.size());
  for (const TextRun& run : page.text_runs) {
    // The covers stand in the same order as the page's runs, so a run index found in the box index
    // also selects its cover.
    covers.push_back(CoverOfRun(run));
    runs.emplace_back(covers.back().glyph_box);
  }
  return {BoxIndex(rects), BoxIndex(boxes), BoxIndex(runs), std::move(covers)};
}

// Needs at least one row and one column, and a cell for every grid position in row-major order.
// Shapes are visited by ascending index, so where two fills shade the same cell the later shape's
// colour stays.
void ApplyCellShading(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                      std::vector<LayoutTableCell>& cells, std::set<std::uint64_t>& table_shapes,
                      std::uint64_t& max_paint_order, const RuledPageIndex* index) {
  const std::size_t columns = grid.column_edges.size() - 1;
  // A side matches an edge only within the widest tolerance.
  const Box near = GrownBox(GridBox(grid), kWidestEdgeTolerance + 0.1);
  const RuleLineIndex lines(segments, grid.segments);
  const std::vector<double> column_tolerances = EdgeTolerances(page, segments, lines, grid.column_edges, 1);
  const std::vector<double> row_tolerances = EdgeTolerances(page, segments, lines, grid.row_edges, 0);
  ForEachNear(index ? &index->shape_rects : nullptr, page.shapes.size(), near, [&](std::size_t i) {
    const Shape& shape = page.shapes[i];
    // True tells ForEachNear to go on; this visitor never ends the search early.
    if (!IsOpaqueFill(shape)) return true;
    const std::optional<Box> rect = ShapePathBounds(shape);
    if (!rect) return true;
    const auto first_column = FindMatchingEdge(grid.column_edges, column_tolerances, rect->left);
    const auto last_column = FindMatchingEdge(grid.column_edges, column_tolerances, rect->right);
    const auto first_row = FindMatchingEdge(grid.row_edges, row_tolerances, rect->top);
    const auto last_row = FindMatchingEdge(grid.row_edges, row_tolerances, rect->bottom);
    // A thin bar along a grid line can match the same edge with both of its sides. It encloses no
    // cell, so it is not shading.
    if (!first_column || !last_column || !first_row || !last_row || *first_column >= *last_column ||
        *first_row >= *last_row) {
      return true;
    }
    // Matched edges bound the cells, so the last ones are excluded. In a grid of four columns, a
    // fill from column edge 1 to 3 and row edge 0 to 1 shades cells 1 and 2.
    for (std::size_t r = *first_row; r < *last_row; ++r) {
      for (std::size_t c = *first_column; c < *last_column; ++c) {
        cells[r * columns + c].has_shading = true;
        cells[r * columns + c].shading_rgb = shape.fill_rgb;
      }
    }
    table_shapes.insert(i);
    max_paint_order = std::max(max_paint_order, shape.paint_order);
    return true;
  });
  // A band row is shaded by its band, which need not reach the row's far
  // edge (the frame's line lies between).
  const std::size_t rows = grid.row_edges.size() - 1;
  // This runs after the fills so that the band's colour replaces whatever they gave the row.
  for (const auto& [band, row] : {std::pair{grid.top_band, std::size_t{0}}, std::pair{grid.bottom_band, rows - 1}}) {
    if (!band) continue;
    const Shape& shape = page.shapes[*band];
    for (std::size_t c = 0; c < columns; ++c) {
      cells[row * columns + c].has_shading = true;
      cells[row * columns + c].shading_rgb = shape.fill_rgb;
    }
    table_shapes.insert(*band);
    max_paint_order = std::max(max_paint_order, shape.paint_order);
  }
}

// Collects the nearest candidate on both sides first and changes the grid afterwards, so both are
// measured against the original frame.
void AdoptFilledBands(const Page& page, const RuledPageIndex& index, RuledGrid& grid) {
  constexpr double kSideFit = 2.0;
  constexpr double kLargestGap = 3.0;
  constexpr double kMinBandHeight = 4.0;
  constexpr std::size_t kMaxRowEdges = 129;
  const Box grid_box = GridBox(grid);
  std::optional<std::pair<std::uint64_t, Box>> above;
  std::optional<std::pair<std::uint64_t, Box>> below;
  for (std::uint64_t i : index.shape_rects.Query(GrownBox(grid_box, kLargestGap))) {
    const Shape& shape = page.shapes[i];
    if (grid.shapes.contains(i) || !IsOpaqueFill(shape) || shape.strokes || shape.fill_rgb == kWhite) continue;
    const std::optional<Box> rect = ShapePathBounds(shape);
    if (!rect || rect->bottom - rect->top < kMinBandHeight || std::abs(rect->left - grid_box.left) > kSideFit ||
        std::abs(rect->right - grid_box.right) > kSideFit) {
      continue;
    }
    // The band may overlap the frame by up to 2 or stop up to 3 short of it, and must stand out by
    // more than 4. For a frame top at 100, its bottom lies in 97..102 and its top above 96.
    const bool on_top = rect->bottom <= grid_box.top + kSideFit && grid_box.top - rect->bottom <= kLargestGap &&
                        rect->top < grid_box.top - kMinBandHeight;
    const bool on_bottom = rect->top >= grid_box.bottom - kSideFit && rect->top - grid_box.bottom <= kLargestGap &&
                           rect->bottom > grid_box.bottom + kMinBandHeight;
    if (on_top && (!above || rect->bottom > above->second.bottom)) above = std::pair{i, *rect};
    if (on_bottom && (!below || rect->top < below->second.top)) below = std::pair{i, *rect};
  }
  // A band with nothing written over it is a bar of the drawing, not a row.
  const auto holds_text = [&](const Box& band) {
    for (std::uint64_t r : index.run_glyph_boxes.Query(band)) {
      const RunCover& run = index.run_covers[r];
      const double x = (run.glyph_box.left + run.glyph_box.right) / 2.0;
      const double y = (run.glyph_box.top + run.glyph_box.bottom) / 2.0;
      // A run counts when its centre is strictly inside the band, so text that merely touches the
      // band from the next row does not make it a row.
      if (!run.blank && x > band.left && x < band.right && y > band.top && y < band.bottom) return true;
    }
    return false;
  };
  // The edge count is tested before each insertion, so the grid ends with at most 129 edges, or
  // 128 rows. A band reaching more than 1 beyond the page is refused.
  if (above && grid.row_edges.size() < kMaxRowEdges && above->second.top >= -1.0 && holds_text(above->second)) {
    // The new row reaches from the band's outer side to the old frame edge: a band 80..98 over a
    // frame top at 100 makes the row 80..100. Existing rows move down by one, which invalidates
    // row numbers taken earlier.
    grid.row_edges.insert(grid.row_edges.begin(), above->second.top);
    grid.top_band = above->first;
    grid.shapes.insert(above->first);
  }
  if (below && grid.row_edges.size() < kMaxRowEdges && below->second.bottom <= page.height + 1.0 &&
      holds_text(below->second)) {
    grid.row_edges.push_back(below->second.bottom);
    grid.bottom_band = below->first;
    grid.shapes.insert(below->first);
  }
}

// A fill is taken when its centre picks a cell, its rectangle fits that cell's box, its colour
// equals the cell's background, and no shape, run, image or table found beneath it would be
// hidden. Fills that fail stay out of the table's shapes.
void AdoptCellBackgrounds(const Page& page, const RuledGrid& grid, const GridCells& grid_cells,
                          const std::vector<LayoutTableCell>& cells, std::set<std::uint64_t>& table_shapes,
                          const RuledPageIndex* index) {
  const std::size_t columns = grid.column_edges.size() - 1;
  std::uint64_t budget = kBackgroundBudget;
  bool spent = false;
  ForEachNear(index ? &index->shape_rects : nullptr, page.shapes.size(), GrownBox(GridBox(grid), 0.6),
              [&](std::size_t i) {
    const Shape& shape = page.shapes[i];
    if (table_shapes.contains(i) || !IsOpaqueFill(shape) || shape.strokes || shape.paint_order == 0) return true;
    const std::optional<Box> rect = ShapePathBounds(shape);
    if (!rect) return true;
    const auto column = FindEdgeInterval(grid.column_edges, (rect->left + rect->right) / 2.0);
    const auto row = FindEdgeInterval(grid.row_edges, (rect->top + rect->bottom) / 2.0);
    if (!column || !row) return true;
    const std::size_t cell = *row * columns + *column;
    const Box& cell_box = grid_cells.cell_boxes[cell];
    if (rect->left < cell_box.left - kTolerance || rect->right > cell_box.right + kTolerance ||
        rect->top < cell_box.top - kTolerance || rect->bottom > cell_box.bottom + kTolerance) {
      return true;
    }
    // A cell without shading is treated as white, so white patches in it can be taken in.
    const Rgb background = cells[cell].has_shading ? cells[cell].shading_rgb : kWhite;
    if (background != shape.fill_rgb) return true;

    // What an earlier fill of the same colour covers over the whole of this
    // one (the cell's own shading, say) was hidden before this fill came:
    // only what is painted after the last such cover can be hidden by it.
    std::optional<std::uint64_t> covered_up_to;
    ForEachNear(index ? &index->shape_rects : nullptr, page.shapes.size(), *rect, [&](std::size_t j) {
      const Shape& cover = page.shapes[j];
      if (j == i || cover.paint_order >= shape.paint_order || cover.fill_rgb != shape.fill_rgb ||
          !IsOpaqueFill(cover) || cover.strokes) {
        return true;
      }
      const std::optional<Box> cover_rect = ShapePathBounds(cover);
      if (cover_rect && cover_rect->left <= rect->left + 0.1 && cover_rect->top <= rect->top + 0.1 &&
          cover_rect->right >= rect->right - 0.1 && cover_rect->bottom >= rect->bottom - 0.1) {
        // Keeps the latest full cover. If such covers were painted at 5 and 9 and this fill at 20,
        // something painted at 7 was hidden already, while something painted at 12 may be hidden
        // by this fill.
        covered_up_to = std::max(covered_up_to.value_or(cover.paint_order), cover.paint_order);
      }
      return true;
    });
    const auto already_hidden = [&](std::uint64_t paint_order) {
      return covered_up_to && paint_order <= *covered_up_to;
    };

    bool hides_something = false;
    ForEachNear(index ? &index->shape_boxes : nullptr, page.shapes.size(), *rect, [&](std::size_t j) {
      if (j == i) return true;
      // An exhausted budget leaves the current fill undecided, so it is not adopted and the outer
      // search stops as well. Fills adopted before that point stay adopted.
      if (budget == 0) {
        spent = true;
        return false;
      }
      --budget;
      const Shape& under = page.shapes[j];
      // Shapes with an equal paint order are still examined; those painted strictly later are
      // passed over.
      if (under.paint_order > shape.paint_order || already_hidden(under.paint_order) ||
          !OverlapsWithMargin(ShapeBox(under), *rect, 1.0)) {
        return true;
      }
      // A plain fill of the same colour makes no visible difference beneath this one. Anything
      // else does, and the search stops there, so a later shape cannot reset the flag.
      hides_something = !under.fills || under.strokes || under.fill_rgb != shape.fill_rgb ||
                        under.blend_mode != kBlendNormal;
      return !hides_something;
    });
    if (spent) return false;
    if (!hides_something) {
      ForEachNear(index ? &index->run_glyph_boxes : nullptr, page.text_runs.size(), *rect, [&](std::size_t r) {
        // With an index the stored cover is used, because the run on the page may have been moved
        // into a table since.
        const RunCover run = index ? index->run_covers[r] : CoverOfRun(page.text_runs[r]);
        hides_something = run.paint_order <= shape.paint_order && !already_hidden(run.paint_order) && !run.blank &&
                          OverlapsWithMargin(run.glyph_box, *rect, 1.0);
        return !hides_something;
      });
    }
    for (const Image& image : page.images) {
      if (hides_something) break;
      hides_something =
          image.paint_order <= shape.paint_order && !already_hidden(image.paint_order) &&
          OverlapsWithMargin({image.left, image.top, image.left + image.width, image.top + image.height}, *rect, 1.0);
    }
    // Tables are compared by position alone, without paint order: overlapping one is enough to
    // keep the fill out.
    for (const LayoutTable& table : page.tables) {
      if (hides_something) break;
      hides_something = OverlapsWithMargin(TableBox(table), *rect, 1.0);
    }
    if (!hides_something) table_shapes.insert(i);
    return true;
  });
}

// Matches a bar with a line of text in one cell by colour, height, distance below the baseline and
// horizontal extent. The first line that fits takes the bar.
void AdoptUnderlineBars(const Page& page, LayoutTable& table, std::set<std::uint64_t>& table_shapes,
                        const RuledPageIndex* index) {
  const Box table_box = TableBox(table);
  std::vector<std::vector<PhysicalLine>> cell_lines;
  cell_lines.reserve(table.cells.size());
  // The lines address runs by index, so the runs of a cell must not be reordered or removed while
  // the bars are matched.
  for (const LayoutTableCell& cell : table.cells) cell_lines.push_back(SplitRunsIntoLines(cell.runs));

  ForEachNear(index ? &index->shape_rects : nullptr, page.shapes.size(), table_box, [&](std::size_t i) {
    const Shape& bar = page.shapes[i];
    if (table_shapes.contains(i) || !IsOpaqueFill(bar) || bar.strokes) return true;
    const std::optional<Box> rect = ShapePathBounds(bar);
    if (!rect || rect->right - rect->left < 4.0 || rect->bottom - rect->top > 2.0 || rect->left < table_box.left ||
        rect->top < table_box.top || rect->right > table_box.right || rect->bottom > table_box.bottom) {
      return true;
    }
    const double centre = (rect->top + rect->bottom) / 2.0;
    const double bar_height = rect->bottom - rect->top;
    bool adopted = false;
    for (std::size_t c = 0; c < table.cells.size() && !adopted; ++c) {
      std::vector<TextRun>& runs = table.cells[c].runs;
      for (const PhysicalLine& line : cell_lines[c]) {
        std::vector<std::size_t> matched;
        // The right end of the text matched so far, used to find gaps between runs and to check
        // that the text fills the bar.
        double reach = rect->left;
        bool failed = false;
        for (std::size_t r = line.first; r < line.end && !failed; ++r) {
          const TextRun& run = runs[r];
          const double run_right = run.left + run.width;
          // Runs beside the bar are passed over without failing the line, so a single underlined
          // word in a longer line can match.
          if (run_right <= rect->left + 0.5 || run.left >= rect->right - 0.5) continue;
          const double baseline = RunBaseline(run);
          // The limits scale with the font. At size 10 the baseline may lie up to 2.5 above the
          // bar's centre, never below it, and the bar may be 1.2 high. A matching run must stay
          // within the bar's ends and start no more than 1 after the text before it.
          failed = run.fill_color != bar.fill_rgb || baseline > centre || centre - baseline > 0.25 * run.font_size ||
                   bar_height > 0.12 * run.font_size || run.left < rect->left - 0.5 ||
                   run_right > rect->right + 0.5 || run.left > reach + 1.0;
          if (failed) break;
          matched.push_back(r);
          reach = std::max(reach, run_right);
        }
        // The text must also begin and end where the bar does. Runs 100..140 and 140.6..180.2 fit
        // a bar 100..180; without the second run the bar would reach too far and the line would be
        // refused.
        if (failed || matched.empty() || std::abs(runs[matched.front()].left - rect->left) > 0.5 ||
            std::abs(reach - rect->right) > 0.5) {
          continue;
        }
        // Runs are marked after the whole line has passed, so a refused line leaves none of them
        // underlined.
        for (std::size_t r : matched) runs[r].underline = true;
        table_shapes.insert(i);
        table.max_paint_order = std::max(table.max_paint_order, bar.paint_order);
        adopted = true;
        break;
      }
    }
    return true;
  });
}

}  // namespace nxpdf::layout
