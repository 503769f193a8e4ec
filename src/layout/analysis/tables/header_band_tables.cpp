#include "layout/analysis/tables/header_band_tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "layout/analysis/erase_positions.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/bounding_rules.h"
#include "layout/analysis/tables/rule_lines.h"
#include "layout/analysis/text_lines.h"
#include "layout/box.h"
#include "layout/analysis/tables/ruled_boxes.h"

namespace nxpdf::layout {

namespace {

constexpr std::size_t kMaxPageRuns = 8192;
constexpr std::size_t kMaxPageShapes = 2048;
// Bars looked at per page; a page of hundreds of filled boxes is a drawing.
constexpr std::size_t kMaxBands = 64;
constexpr double kTolerance = 0.75;
constexpr double kMinWidth = 48.0;
// A band is one header line tall, with some padding: a taller box is a panel
// or a picture frame, and a thinner one a rule.
constexpr double kMinBandHeight = 5.0;
constexpr double kMaxBandHeight = 40.0;
constexpr std::size_t kMinColumns = 2;
constexpr std::size_t kMaxColumns = 12;
// One body line alone under a band is as often a caption under a heading.
constexpr std::size_t kMinBodyRows = 2;
constexpr std::size_t kMaxBodyRows = 255;
// A rule lies along the band's bottom (or top) edge when its centre is this
// close to it: a stroke of up to 3 points drawn on the edge.
constexpr double kEdgeRuleReach = 1.5;

struct Band {
  std::uint64_t shape = 0;
  Box box;
};

// A plain opaque filled rectangle of header proportions, not a rule.
std::optional<Band> BandOf(const Shape& shape, std::uint64_t index) {
  if (shape.analysis_excluded || !shape.fills || shape.blend_mode != kBlendNormal) return std::nullopt;
  if (!(shape.fill_alpha >= 0.999)) return std::nullopt;
  const std::optional<Box> box = ShapePathBounds(shape);
  if (!box || !IsFiniteBox(*box) || RuleLineFromShape(shape)) return std::nullopt;
  const double width = box->right - box->left, height = box->bottom - box->top;
  if (!(width >= kMinWidth) || !(height >= kMinBandHeight && height <= kMaxBandHeight)) return std::nullopt;
  return Band{index, *box};
}

bool ReachesInto(double left, double top, double width, double height, const Box& area) {
  return left < area.right - kTolerance && left + std::max(width, 0.0) > area.left + kTolerance &&
         top < area.bottom - kTolerance && top + std::max(height, 0.0) > area.top + kTolerance;
}

// One body line: runs on one baseline, left to right.
struct Line {
  std::vector<std::uint64_t> runs;
  double top = 0.0;
  double bottom = 0.0;
  double size = 0.0;
};

struct BandTable {
  LayoutTable table;
  std::vector<std::uint64_t> runs;
  std::set<std::uint64_t> shapes;
};

struct ColumnName {
  double left = 0.0;
  double right = 0.0;
};

// The column of a body run: the first whose name it lines up with by left
// edge, centre or right edge, else the one whose stretch between the
// middles of the name gaps (`edges`, widened by the tolerance) holds it. A
// value wider than its name reaches into the gap after it, so alignment
// comes first.
std::optional<std::size_t> ColumnOf(const std::vector<ColumnName>& names, const std::vector<double>& edges,
                                    const TextRun& run) {
  const double tolerance = std::max(0.45 * run.font_size, 3.0);
  const double left = run.left, right = PlainRunRight(run), centre = (left + right) / 2.0;
  for (std::size_t c = 0; c < names.size(); ++c) {
    const ColumnName& name = names[c];
    if (std::fabs(name.left - left) <= tolerance || std::fabs(name.right - right) <= tolerance ||
        std::fabs((name.left + name.right) / 2.0 - centre) <= tolerance) {
      return c;
    }
  }
  for (std::size_t c = 0; c + 1 < edges.size(); ++c) {
    if (left >= edges[c] - kTolerance && right <= edges[c + 1] + kTolerance) return c;
  }
  return std::nullopt;
}

// The horizontal rule that runs the band's width along one of its edges.
std::optional<std::size_t> EdgeRule(const std::vector<BoundingRule>& rules, const Box& band, double edge,
                                    const std::set<std::uint64_t>& used_shapes) {
  for (std::size_t r = 0; r < rules.size(); ++r) {
    const BoundingRule& rule = rules[r];
    if (!rule.is_horizontal || !(std::fabs(rule.position - edge) <= kEdgeRuleReach)) continue;
    if (!(std::fabs(rule.start - band.left) <= kTolerance && std::fabs(rule.end - band.right) <= kTolerance)) continue;
    if (std::any_of(rule.shapes.begin(), rule.shapes.end(), [&](std::uint64_t s) { return used_shapes.contains(s); })) {
      continue;
    }
    return r;
  }
  return std::nullopt;
}

std::optional<BandTable> BuildBandTable(const Page& page, const Band& band, const std::vector<BoundingRule>& rules,
                                        const std::vector<bool>& used_runs,
                                        const std::set<std::uint64_t>& used_shapes) {
  const Box& box = band.box;
  const Shape& bar = page.shapes[band.shape];

  // The header: runs inside the band, on one line, painted over it. A run
  // that crosses the band's top or bottom edge means the band is no header.
  std::vector<std::uint64_t> header;
  std::vector<std::uint64_t> below;
  for (std::uint64_t index = 0; index < page.text_runs.size(); ++index) {
    const TextRun& run = page.text_runs[index];
    if (!(run.left < box.right && PlainRunRight(run) > box.left)) continue;
    const double middle = (run.top + PlainRunBottom(run)) / 2.0;
    if (middle > box.top && middle < box.bottom) {
      if (used_runs[index] || run.top < box.top - kTolerance || PlainRunBottom(run) > box.bottom + kTolerance ||
          run.left < box.left - kTolerance || PlainRunRight(run) > box.right + kTolerance) {
        return std::nullopt;
      }
      if (bar.paint_order != 0 && run.paint_order != 0 && run.paint_order < bar.paint_order) return std::nullopt;
      header.push_back(index);
    } else if (run.top >= box.bottom - kTolerance && !used_runs[index]) {
      below.push_back(index);
    } else if (PlainRunBottom(run) > box.top + kTolerance && run.top < box.bottom - kTolerance) {
      return std::nullopt;  // a used run across the band
    }
  }
  if (header.size() < kMinColumns) return std::nullopt;
  const auto run_at = [&page](std::uint64_t index) -> const TextRun& { return page.text_runs[index]; };
  StableSort(header, [&](std::uint64_t a, std::uint64_t b) { return run_at(a).left < run_at(b).left; });
  double header_size = 0.0;
  for (std::uint64_t index : header) {
    if (!RunsShareBaseline(run_at(header.front()), run_at(index))) return std::nullopt;
    header_size = std::max(header_size, run_at(index).font_size);
  }

  // Column names part at gaps wider than a column gutter; the column edges
  // run through the middle of those gaps.
  const double gutter = std::max(0.6 * header_size, 6.0);
  std::vector<std::vector<std::uint64_t>> names;
  double name_right = 0.0;
  std::vector<double> edges{box.left};
  for (std::uint64_t index : header) {
    const TextRun& run = run_at(index);
    if (names.empty() || run.left - name_right >= gutter) {
      if (!names.empty()) edges.push_back((name_right + run.left) / 2.0);
      names.emplace_back();
      name_right = PlainRunRight(run);
    }
    names.back().push_back(index);
    name_right = std::max(name_right, PlainRunRight(run));
  }
  edges.push_back(box.right);
  const std::size_t columns = names.size();
  if (columns < kMinColumns || columns > kMaxColumns) return std::nullopt;
  // Two names over two columns of lines are as often a shaded heading over
  // a two-column page: only a mostly bold header makes them a table.
  const std::size_t bold = static_cast<std::size_t>(
      std::count_if(header.begin(), header.end(), [&](std::uint64_t index) { return run_at(index).bold; }));
  if (columns < 3 && 4 * bold < 3 * header.size()) return std::nullopt;

  // Body lines, top down, while every run of a line sits in one column, the
  // line fills two columns at least and the lines keep one pitch.
  StableSort(below, [&](std::uint64_t a, std::uint64_t b) {
    const TextRun& x = run_at(a);
    const TextRun& y = run_at(b);
    const double bx = RunBaseline(x), by = RunBaseline(y);
    return bx < by || (bx == by && x.left < y.left);
  });
  std::vector<Line> lines;
  for (std::uint64_t index : below) {
    if (lines.empty() || !RunsShareBaseline(run_at(lines.back().runs.front()), run_at(index))) {
      if (lines.size() > kMaxBodyRows) break;
      lines.emplace_back();
      lines.back().top = run_at(index).top;
      lines.back().bottom = PlainRunBottom(run_at(index));
    }
    Line& line = lines.back();
    const auto at = std::upper_bound(line.runs.begin(), line.runs.end(), index, [&](std::uint64_t a, std::uint64_t b) {
      return run_at(a).left < run_at(b).left;
    });
    line.runs.insert(at, index);
    line.top = std::min(line.top, run_at(index).top);
    line.bottom = std::max(line.bottom, PlainRunBottom(run_at(index)));
    line.size = std::max(line.size, run_at(index).font_size);
  }
  std::vector<ColumnName> name_boxes;
  for (const std::vector<std::uint64_t>& name : names) {
    name_boxes.push_back({run_at(name.front()).left, PlainRunRight(run_at(name.back()))});
    for (std::uint64_t index : name) name_boxes.back().right = std::max(name_boxes.back().right, PlainRunRight(run_at(index)));
  }
  std::vector<std::vector<std::size_t>> line_columns;
  double previous_bottom = box.bottom;
  std::optional<double> pitch;
  for (std::size_t l = 0; l < lines.size() && line_columns.size() < kMaxBodyRows; ++l) {
    const Line& line = lines[l];
    const double size = std::max(line.size, header_size);
    const double gap = line.top - previous_bottom;
    if (!(gap >= -kTolerance && gap <= std::max(1.8 * size, 18.0))) break;
    if (l > 0) {
      const double step = RunBaseline(run_at(line.runs.front())) - RunBaseline(run_at(lines[l - 1].runs.front()));
      if (pitch && !(std::fabs(step - *pitch) <= std::max(0.4 * size, 3.0))) break;
      pitch = pitch.value_or(step);
    }
    std::vector<std::size_t> placed;
    std::set<std::size_t> filled;
    for (std::uint64_t index : line.runs) {
      const std::optional<std::size_t> column = ColumnOf(name_boxes, edges, run_at(index));
      // Left to right, a line's runs never go back a column.
      if (!column || (!placed.empty() && *column < placed.back())) break;
      placed.push_back(*column);
      filled.insert(*column);
    }
    if (placed.size() != line.runs.size() || filled.size() < 2) break;
    line_columns.push_back(std::move(placed));
    previous_bottom = line.bottom;
  }
  const std::size_t body = line_columns.size();
  if (body < kMinBodyRows) return std::nullopt;
  // The first column holds text under its name: body lines that start in a
  // later column belong to something else (a form's answers beside a label).
  std::vector<bool> column_used(columns, false);
  for (const std::vector<std::size_t>& placed : line_columns) {
    for (std::size_t column : placed) column_used[column] = true;
  }
  if (!column_used.front()) return std::nullopt;

  // The column edges run through the middle of the gaps that names and
  // values leave between columns; columns whose text meets have none.
  std::vector<double> column_left(columns), column_right(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    column_left[c] = name_boxes[c].left;
    column_right[c] = name_boxes[c].right;
  }
  for (std::size_t l = 0; l < body; ++l) {
    for (std::size_t i = 0; i < lines[l].runs.size(); ++i) {
      const TextRun& run = run_at(lines[l].runs[i]);
      const std::size_t c = line_columns[l][i];
      column_left[c] = std::min(column_left[c], run.left);
      column_right[c] = std::max(column_right[c], PlainRunRight(run));
    }
  }
  for (std::size_t c = 1; c < columns; ++c) {
    if (!(column_left[c] - column_right[c - 1] >= kTolerance)) return std::nullopt;
    edges[c] = (column_right[c - 1] + column_left[c]) / 2.0;
  }
  if (!(column_left.front() >= box.left - kTolerance) || !(column_right.back() <= box.right + kTolerance)) {
    return std::nullopt;
  }

  const double margin = std::clamp(0.3 * header_size, 2.0, 4.0);
  std::vector<double> row_edges{box.top, box.bottom};
  for (std::size_t l = 1; l < body; ++l) row_edges.push_back((lines[l - 1].bottom + lines[l].top) / 2.0);
  row_edges.push_back(std::min(std::max(lines[body - 1].bottom + margin, row_edges.back()), page.height));
  const Box area{box.left, box.top, box.right, row_edges.back()};

  BandTable result;
  result.shapes.insert(band.shape);
  const std::optional<std::size_t> under = EdgeRule(rules, box, box.bottom, used_shapes);
  const std::optional<std::size_t> over = EdgeRule(rules, box, box.top, used_shapes);
  for (const std::optional<std::size_t>& rule : {under, over}) {
    if (rule) result.shapes.insert(rules[*rule].shapes.begin(), rules[*rule].shapes.end());
  }

  // Nothing else may be drawn in the table: another shape, a picture, a
  // table, or a run that none of its lines took.
  std::uint64_t max_paint_order = 0;
  for (std::uint64_t index = 0; index < page.shapes.size(); ++index) {
    const Shape& shape = page.shapes[index];
    if (result.shapes.contains(index)) {
      max_paint_order = std::max(max_paint_order, shape.paint_order);
    } else if (ReachesInto(shape.left, shape.top, shape.width, shape.height, area)) {
      return std::nullopt;
    }
  }
  for (const Image& image : page.images) {
    if (ReachesInto(image.left, image.top, image.width, image.height, area)) return std::nullopt;
  }
  for (const LayoutTable& table : page.tables) {
    if (ReachesInto(table.left, table.top, table.width, table.height, area)) return std::nullopt;
  }
  std::vector<bool> taken(page.text_runs.size(), false);
  for (std::uint64_t index : header) taken[index] = true;
  for (std::size_t l = 0; l < body; ++l) {
    for (std::uint64_t index : lines[l].runs) taken[index] = true;
  }
  for (std::uint64_t index = 0; index < page.text_runs.size(); ++index) {
    const TextRun& run = page.text_runs[index];
    if (!taken[index] && ReachesInto(run.left, run.top, run.width, run.height, area)) return std::nullopt;
  }

  LayoutTable& table = result.table;
  const std::size_t rows = body + 1;
  table.left = box.left;
  table.top = box.top;
  table.width = box.right - box.left;
  table.height = row_edges.back() - box.top;
  for (std::size_t c = 0; c < columns; ++c) table.column_widths.push_back(edges[c + 1] - edges[c]);
  for (std::size_t r = 0; r < rows; ++r) table.row_heights.push_back(row_edges[r + 1] - row_edges[r]);
  table.header_rows.assign(rows, false);
  table.header_rows[0] = true;
  ResizeLayoutTableCells(table.cells, rows * columns);
  std::vector<std::vector<std::uint64_t>> cell_runs(rows * columns);
  for (std::size_t c = 0; c < columns; ++c) cell_runs[c] = names[c];
  for (std::size_t l = 0; l < body; ++l) {
    for (std::size_t i = 0; i < lines[l].runs.size(); ++i) {
      cell_runs[(l + 1) * columns + line_columns[l][i]].push_back(lines[l].runs[i]);
    }
  }
  const CellBorder under_border = under ? BoundingRuleBorder(page, rules[*under]) : CellBorder{};
  const CellBorder over_border = over ? BoundingRuleBorder(page, rules[*over]) : CellBorder{};
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      LayoutTableCell& cell = table.cells[r * columns + c];
      if (r == 0) {
        cell.has_shading = true;
        cell.shading_rgb = bar.fill_rgb;
        cell.top_border = over_border;
        cell.bottom_border = under_border;
      }
      double left = edges[c + 1], top = row_edges[r + 1];
      for (std::uint64_t index : cell_runs[r * columns + c]) {
        const TextRun& run = run_at(index);
        cell.runs.push_back(run);
        result.runs.push_back(index);
        max_paint_order = std::max(max_paint_order, run.paint_order);
        left = std::min(left, run.left);
        top = std::min(top, run.top);
      }
      if (cell.runs.empty()) continue;
      cell.inset_left = std::clamp(left - edges[c], 0.0, edges[c + 1] - edges[c]);
      cell.inset_top = std::clamp(top - row_edges[r], 0.0, row_edges[r + 1] - row_edges[r]);
    }
  }
  table.max_paint_order = max_paint_order;
  return result;
}

}  // namespace

Page RecognizeHeaderBandTables(Page page) {
  if (page.text_runs.size() > kMaxPageRuns || page.shapes.size() > kMaxPageShapes) return page;
  std::vector<Band> bands;
  for (std::uint64_t index = 0; index < page.shapes.size() && bands.size() <= kMaxBands; ++index) {
    if (std::optional<Band> band = BandOf(page.shapes[index], index)) bands.push_back(*band);
  }
  if (bands.empty() || bands.size() > kMaxBands) return page;

  const std::vector<BoundingRule> rules = FindBoundingRules(page);
  std::vector<bool> used_runs(page.text_runs.size(), false);
  std::set<std::uint64_t> used_shapes;
  bool found = false;
  for (const Band& band : bands) {
    if (used_shapes.contains(band.shape)) continue;
    std::optional<BandTable> table = BuildBandTable(page, band, rules, used_runs, used_shapes);
    if (!table) continue;
    for (std::uint64_t index : table->runs) used_runs[index] = true;
    used_shapes.insert(table->shapes.begin(), table->shapes.end());
    // Appended at once: later bands must keep clear of it.
    AppendLayoutTable(page.tables, std::move(table->table));
    found = true;
  }
  if (!found) return page;
  ErasePositions(page.text_runs, [&](std::size_t i) { return used_runs[i]; });
  ErasePositions(page.shapes, [&](std::size_t i) { return used_shapes.contains(i); });
  return page;
}

}  // namespace nxpdf::layout
