/*
 * Converts block positions and sizes from points into the whole twips of the Word flow, then works
 * out where a block really lands after rounding. The extent builders for pictures, paragraphs and
 * table rows check their input and return an extent marked invalid when it is unusable.
 * WordFlowOccupancy takes such an extent with a cursor and returns the space before, the realized
 * box and the exit cursor. That exit cursor already includes the space after, so a call for the
 * following block needs the same amount as its pending space. The table measures share one border
 * rule, where half of the thickest border on a grid line counts towards each side. No function
 * here keeps state between calls.
 */
#include "docx/planning/placement/flow_occupancy.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "docx/measure/paragraph_lines.h"
#include "docx/model/document.h"

namespace nxpdf::docx {

namespace {

// The tests for zero columns and rows come first, because the modulo and the division below need a
// non-zero column count. The cell list must fill the grid exactly: 3 columns and 2 rows need 6
// cells.
bool HasUsableGrid(const layout::LayoutTable& table) {
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  return columns > 0 && rows > 0 && table.cells.size() % columns == 0 && table.cells.size() / columns == rows;
}

// Cells are stored row by row. The border measures also run on tables that never went through
// HasUsableGrid, so a cell list shorter than the grid must give null here. Only the final index is
// checked: a column beyond the grid width would address a cell of the next row.
const layout::LayoutTableCell* CellAt(const layout::LayoutTable& table, std::size_t row, std::size_t column) {
  const std::size_t index = row * table.column_widths.size() + column;
  return index < table.cells.size() ? &table.cells[index] : nullptr;
}

}  // namespace

core::Result<FlowOccupancy> WordFlowOccupancy(const FlowBlockExtent& extent, double entry_cursor,
                                              std::int64_t carrier_twips, std::int64_t after_twips,
                                              std::int64_t previous_after_twips) {
  if (!extent.valid || !std::isfinite(entry_cursor) || !std::isfinite(extent.top) ||
      !std::isfinite(extent.height) || extent.height < 0.0) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid Word flow occupancy");
  }
  const std::int64_t carrier = std::max<std::int64_t>(carrier_twips, 0);
  const std::int64_t after = std::max<std::int64_t>(after_twips, 0);
  const std::int64_t pending = std::max<std::int64_t>(previous_after_twips, 0);
  FlowOccupancy occupancy;
  occupancy.entry_cursor = entry_cursor;
  occupancy.target_top = extent.top;
  // The entry cursor already lies below the pending space, so that space is added back to get the
  // full space before. With entry 100, top 112, carrier 20 and pending 100, this is 240 - 20 + 100
  // = 320 twips, and the realized top is 100 + (220 + 20) / 20 = 112.
  const double wanted = 20.0 * (extent.top - entry_cursor) - static_cast<double>(carrier) + static_cast<double>(pending);
  // Space before cannot be negative, so a block whose target lies too far up lands below
  // target_top. With entry 100, top 98, carrier 20 and pending 100, before is 40, the pending
  // space swallows it, and the block lands at 101.
  occupancy.before_twips = std::max<std::int64_t>(0, std::llround(wanted));
  // Pending space after the block above counts towards this block's space
  // before: Word separates the two by the larger, not the sum.
  occupancy.realized_top =
      entry_cursor + static_cast<double>(std::max<std::int64_t>(0, occupancy.before_twips - pending) + carrier) / 20.0;
  occupancy.realized_bottom = occupancy.realized_top + extent.height;
  occupancy.exit_cursor = occupancy.realized_bottom + static_cast<double>(after) / 20.0;
  occupancy.after_twips = after;
  occupancy.carrier_twips = carrier;
  occupancy.previous_after_twips = pending;
  occupancy.block_twips = extent.twips;
  occupancy.exact_height = extent.exact_height;
  return core::MakeValueResult(std::move(occupancy));
}

FlowBlockExtent MakeFlowBlockExtent(const layout::Image& picture) {
  FlowBlockExtent extent;
  if (!std::isfinite(picture.top) || !std::isfinite(picture.height) || picture.height <= 0.0) return extent;
  extent.valid = true;
  extent.exact_height = true;
  extent.top = picture.top;
  extent.twips = std::max<std::int64_t>(std::llround(20.0 * picture.height), 1);
  // The height is taken back from the rounded twips so that the cursor advances by what is
  // written: 10.03 points become 201 twips and count as 10.05.
  extent.height = static_cast<double>(extent.twips) / 20.0;
  return extent;
}

FlowBlockExtent MakeParagraphFlowBlock(const layout::Paragraph& paragraph, bool first_line_mode) {
  FlowBlockExtent extent;
  if (paragraph.runs.empty()) return extent;
  extent.top = paragraph.top - MeasureFirstLineOffset(paragraph, first_line_mode);
  extent.height = MeasureParagraphFlowHeight(paragraph);
  const double pitch = MeasureParagraphLinePitch(paragraph);
  // A pitch that is not finite leaves twips at 0 without making the extent invalid.
  if (std::isfinite(pitch)) extent.twips = std::llround(20.0 * pitch);
  const bool usable = std::isfinite(extent.top) && std::isfinite(extent.height) && extent.height >= 0.0;
  extent.valid = usable;
  extent.exact_height = extent.valid;
  return extent;
}

std::int64_t WordBorderEighths(double width) {
  // Clamping before rounding gives the same sizes as clamping after, and
  // keeps a width that is not a number out of llround.
  if (!(width >= 0.25)) width = 0.25;
  return std::llround(8.0 * std::min(width, 12.0));
}

double MeasureWordBorderWidth(const layout::CellBorder& border) {
  // Absent and non-finite borders take no room, but a present border of width 0 still measures
  // 0.25, the lower clamp of WordBorderEighths.
  if (!border.present || !std::isfinite(border.width)) return 0.0;
  return static_cast<double>(WordBorderEighths(border.width)) / 8.0;
}

double MeasureRowBorderAllowance(const layout::LayoutTable& table, std::size_t row) {
  double widest = 0.0;
  for (std::size_t column = 0; column < table.column_widths.size(); ++column) {
    if (const auto* cell = CellAt(table, row, column); cell && !cell->covered_by_horizontal_merge)
      widest = std::max(widest, MeasureWordBorderWidth(cell->top_border));
    // The grid line is shared with the row above, whose bottom borders count too. The first row
    // has no such neighbour, and row - 1 would wrap around.
    if (row == 0) continue;
    if (const auto* above = CellAt(table, row - 1, column))
      widest = std::max(widest, MeasureWordBorderWidth(above->bottom_border));
  }
  return widest / 2.0;
}

double MeasureTableWordTop(const layout::LayoutTable& table) {
  // Rows that keep their source height, or no grid to measure, count no
  // border above the table.
  if (table.keeps_source_height || table.cells.empty() || table.row_heights.empty()) return table.top;
  return table.top - MeasureRowBorderAllowance(table, 0);
}

double MeasureRowBorderInsets(const layout::LayoutTable& table, std::size_t row) {
  double upper = 0.0;
  double lower = 0.0;
  const std::size_t rows = table.row_heights.size();
  for (std::size_t column = 0; column < table.column_widths.size(); ++column) {
    if (const auto* cell = CellAt(table, row, column); cell && !cell->covered_by_horizontal_merge) {
      upper = std::max(upper, MeasureWordBorderWidth(cell->top_border));
      lower = std::max(lower, MeasureWordBorderWidth(cell->bottom_border));
    }
    if (row > 0) {
      if (const auto* above = CellAt(table, row - 1, column))
        upper = std::max(upper, MeasureWordBorderWidth(above->bottom_border));
    }
    if (row + 1 < rows) {
      if (const auto* below = CellAt(table, row + 1, column))
        lower = std::max(lower, MeasureWordBorderWidth(below->top_border));
    }
  }
  // Each grid line gives half of its thickest border to this row: 1 point above and 0.5 below make
  // an inset of 0.75.
  return (lower + upper) / 2.0;
}

std::vector<std::int64_t> AccumulateTwipBoundaries(std::span<const double> lengths) {
  std::vector<std::int64_t> twips;
  twips.reserve(lengths.size());
  double sum = 0.0;
  std::int64_t previous = 0;
  for (const double length : lengths) {
    sum += length;
    // Rounding the running sum keeps the total right: three lengths of 10.02 give boundaries 200,
    // 401 and 601, so 200, 201 and 200 twips, where rounding each alone would lose one. A boundary
    // forced up by the one-twip minimum is made up by later lengths, since the sum itself is not
    // changed.
    const std::int64_t boundary = std::max<std::int64_t>(std::llround(20.0 * sum), previous + 1);
    twips.push_back(boundary - previous);
    previous = boundary;
  }
  return twips;
}

double MeasureTableWordHeight(const layout::LayoutTable& table) {
  if (table.keeps_source_height || table.row_heights.empty() || table.cells.empty()) return table.height;
  std::int64_t total = 0;
  for (const std::int64_t twips : AccumulateTwipBoundaries(table.row_heights)) total += twips;
  double bottom = 0.0;
  const std::size_t last = table.row_heights.size() - 1;
  for (std::size_t column = 0; column < table.column_widths.size(); ++column) {
    if (const auto* cell = CellAt(table, last, column))
      bottom = std::max(bottom, MeasureWordBorderWidth(cell->bottom_border));
  }
  // The first term matches what MeasureTableWordTop subtracts, so Word top plus this height ends
  // half a bottom border below the last row.
  return MeasureRowBorderAllowance(table, 0) + static_cast<double>(total) / 20.0 + bottom / 2.0;
}

FlowBlockExtent PlanTableRowHeights(const layout::LayoutTable& table, bool allow_growth) {
  FlowBlockExtent plan;
  if (!HasUsableGrid(table) || !std::isfinite(table.top)) return plan;
  if (!std::all_of(table.row_heights.begin(), table.row_heights.end(),
                   [](double height) { return std::isfinite(height) && height > 0.0; })) {
    return plan;
  }
  plan.row_heights = AccumulateTwipBoundaries(table.row_heights);
  plan.exact_height = !(table.keeps_source_height || allow_growth);
  if (!plan.exact_height) {
    // Rows that may grow get their minimum heights: Word adds the borders.
    std::vector<double> minimum(table.row_heights.size());
    // A 20 point row between two 1 point borders gets a minimum of 19 points, or 380 twips. The
    // floor of 1 point keeps rows with very thick borders positive. The height set below still
    // comes from the source rows, not from these minimums.
    for (std::size_t row = 0; row < minimum.size(); ++row)
      minimum[row] = std::max(table.row_heights[row] - MeasureRowBorderInsets(table, row), 1.0);
    plan.row_heights = AccumulateTwipBoundaries(minimum);
  }
  plan.top = MeasureTableWordTop(table);
  plan.height = MeasureTableWordHeight(table);
  plan.valid = std::isfinite(plan.height) && plan.height >= 0.0;
  return plan;
}

double ComputeMaxWithTolerance(std::span<const double> values) {
  // max_element returns the end of an empty span, which must not be read.
  if (values.empty()) return 0.05;
  return *std::max_element(values.begin(), values.end()) + 0.05;
}

bool UsesEmittedGeometryCursor(const Document& document) { return document.flow_cursor_model == 2; }

}  // namespace nxpdf::docx
