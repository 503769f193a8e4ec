/*
 * Computes and checks page geometry: boxes for shapes, baselines and source geometry for text
 * runs, the consistency of tables, and the overlap of runs with a rectangle. MakeSourceGeometry
 * turns PDF page space, where y grows upwards, into layout space, where it grows downwards;
 * RunBaseline later reads the baseline point stored there, and EffectiveBaseline lets an explicit
 * baseline override it. The remaining functions grow or join records in place. No state is kept
 * between calls.
 */
#include "layout/page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace nxpdf::layout {

// Each record that page.h declares with NXPDF_DECLARE_RECORD_MEMBERS has its line here; a record
// added there needs one too.
NXPDF_DEFINE_RECORD_MEMBERS(Shape);
NXPDF_DEFINE_RECORD_MEMBERS(Image);
NXPDF_DEFINE_RECORD_MEMBERS(TextRun);
NXPDF_DEFINE_RECORD_MEMBERS(LayoutTableCell);
NXPDF_DEFINE_RECORD_MEMBERS(LayoutTable);
NXPDF_DEFINE_RECORD_MEMBERS(Paragraph);
NXPDF_DEFINE_RECORD_MEMBERS(Page);

void ComputeShapeBox(Shape& shape) {
  // The box starts inside out, so the first point sets all four bounds, and a path without points
  // is recognised below by min_x > max_x.
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  double max_x = -min_x;
  double max_y = -min_x;
  // A NaN coordinate leaves its bounds alone, because std::min and std::max return their first
  // argument when the comparison is false.
  auto take = [&](double x, double y) {
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  };
  for (const PathElement& element : shape.path) {
    switch (element.kind) {
      case kMoveTo:
      case kLineTo:
        take(element.x1, element.y1);
        break;
      // Control points count as well, so the box can exceed the drawn curve: from (0, 0) over (0,
      // 10) and (10, 10) to (10, 0) the curve rises to 7.5, but the box is 10 high.
      case kCurveTo:
        take(element.x1, element.y1);
        take(element.x2, element.y2);
        take(element.x3, element.y3);
        break;
      // A close path carries zeros; taking them would stretch the box to the page corner.
      default:
        break;
    }
  }
  if (min_x > max_x) {  // no points
    shape.left = shape.top = shape.width = shape.height = 0.0;
    return;
  }
  shape.left = min_x;
  shape.top = min_y;
  shape.width = std::max(0.0, max_x - min_x);
  shape.height = std::max(0.0, max_y - min_y);
}

double RunBaseline(const TextRun& run) {
  if (run.source_geometry) return run.source_geometry->baseline_point[1];
  // With top 100 and font size 12 the baseline is 100 + 0.82 × 12 = 109.84.
  return run.top + kBaselineToTopEm * run.font_size;
}

double EffectiveBaseline(const TextRun& run) {
  if (run.explicit_baseline) return *run.explicit_baseline;
  return RunBaseline(run);
}

std::shared_ptr<const TextRun::SourceGeometry> MakeSourceGeometry(SourceGeometryInput input) {
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->font_name = std::move(input.font_name);
  // Both axes are directions, so only their y parts change sign; the origin is a point and is also
  // shifted by the page height: y 700 on a 792 point page becomes 92.
  geometry->x_axis = {input.a, -input.b};
  geometry->y_axis = {input.c, -input.d};
  geometry->origin = {input.origin[0], input.page_height - input.origin[1]};
  geometry->baseline_point = geometry->origin;
  const double dx = input.x_axis_end[0] - input.origin[0];
  const double dy = -(input.x_axis_end[1] - input.origin[1]);
  const double length = std::hypot(dx, dy);
  // A zero or overflowing length leaves the direction at (0, 0) instead of dividing by it. An axis
  // running 3 right and 4 up gives (0.6, -0.8).
  if (length > 0.0 && std::isfinite(length)) geometry->baseline_direction = {dx / length, dy / length};
  geometry->extent = input.extent;
  geometry->advance = input.advance;
  geometry->effective_font_size = input.effective_font_size;
  geometry->vertical = input.vertical;
  geometry->glyph_width_sum = input.glyph_width_sum;
  geometry->trailing_whitespace_width = input.trailing_whitespace_width;
  return geometry;
}

void AppendSourceGeometry(TextRun::SourceGeometry& into, const TextRun::SourceGeometry& next) {
  // The sequences themselves are shared, only the pointers are copied. `next` must be a different
  // object from `into`, since a vector cannot insert a range of its own elements.
  into.glyph_sequences.insert(into.glyph_sequences.end(), next.glyph_sequences.begin(), next.glyph_sequences.end());
  into.glyph_width_sum += next.glyph_width_sum;
  into.glyph_offsets.clear();
  into.glyph_count = 0;
  into.character_spacing.reset();
  into.last_glyph_width.reset();
}

namespace {

bool AllFinite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Below an extent of 100 the fixed 2 points decide, above it the 2 %: columns adding up to 495
// match a width of 500, where 10 is allowed.
bool SumMatches(const std::vector<double>& parts, double extent) {
  double sum = 0.0;
  for (double part : parts) sum += part;
  return std::fabs(sum - extent) <= std::max(2.0, 0.02 * std::fabs(extent));
}

}  // namespace

// A table is consistent when its box is finite, non-negative and inside the
// page (0.5 pt tolerance), both measure lists are non-empty and finite and add
// up to the box within max(2 pt, 2 %), it has exactly columns × rows cells,
// and a given expected row count equals the row count.
bool IsConsistentTable(const LayoutTable& table, double page_width, double page_height) {
  constexpr double kTolerance = 0.5;
  const double box[] = {table.left, table.top, table.width, table.height};
  for (double v : box) {
    // This has to precede the page bounds tests: comparisons with NaN are false, so a NaN box
    // would pass them.
    if (!std::isfinite(v) || v < 0.0) return false;
  }
  if (table.left + table.width > page_width + kTolerance) return false;
  if (table.top + table.height > page_height + kTolerance) return false;
  if (table.column_widths.empty() || table.row_heights.empty()) return false;
  if (!AllFinite(table.column_widths) || !AllFinite(table.row_heights)) return false;
  if (!SumMatches(table.column_widths, table.width)) return false;
  if (!SumMatches(table.row_heights, table.height)) return false;
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  if (table.cells.size() != columns * rows) return false;
  if (table.expected_row_count != 0 && table.expected_row_count != rows) return false;
  return true;
}

// LayoutTable moves without throwing, so the vector's own growth moves the
// tables already there.
static_assert(std::is_nothrow_move_constructible_v<LayoutTable>);

void AppendLayoutTable(std::vector<LayoutTable>& tables, LayoutTable table) { tables.push_back(std::move(table)); }

void ResizeLayoutTableCells(std::vector<LayoutTableCell>& cells, std::size_t count) {
  // Kept cells stay at their index. In a row-major grid that preserves positions when rows are
  // added or dropped at the end, but not when the column count changes.
  cells.resize(count);
}

bool AddEmbeddedFont(std::vector<EmbeddedFont>& fonts, EmbeddedFont font) {
  for (const EmbeddedFont& listed : fonts) {
    // Programs are compared by pointer, so equal bytes in two buffers count as two fonts.
    // planner_state is not compared; a refused font's state is dropped with it.
    if (listed.name == font.name && listed.program == font.program && listed.bold == font.bold &&
        listed.italic == font.italic) {
      return false;
    }
  }
  fonts.push_back(std::move(font));
  return true;
}

bool TextRunsOverlapBox(std::span<const TextRun> runs, const std::array<double, 4>& box) {
  for (const TextRun& run : runs) {
    // The comparisons are strict, so a run from 10 to 30 does not overlap a box starting at 30.
    // The run's rotation is not taken into account.
    if (box[0] < run.left + run.width && run.left < box[2] && box[1] < run.top + run.height &&
        run.top < box[3]) {
      return true;
    }
  }
  return false;
}

}  // namespace nxpdf::layout
