// Where a block lands in the Word flow: the space before it that makes Word
// put it at its source top, in whole twips with Word's rounding, and the
// table measures (row heights, border widths) as Word lays tables out.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct Document;

// The source extent of one block.
struct FlowBlockExtent {
  bool valid = false;
  bool exact_height = false;  // the height is fixed in Word
  double top = 0.0;               // points, page coordinates
  double height = 0.0;            // points, height in the Word flow
  std::int64_t twips = 0;         // line pitch, picture height; 0 when unused
  std::vector<std::int64_t> row_heights;  // twips; only a table row plan fills it
};

// The placement of one block in the Word flow.
struct FlowOccupancy {
  double entry_cursor = 0.0;
  double target_top = 0.0;
  double realized_top = 0.0;
  double realized_bottom = 0.0;
  double exit_cursor = 0.0;
  std::int64_t before_twips = 0;
  std::int64_t after_twips = 0;
  std::int64_t carrier_twips = 0;
  std::int64_t previous_after_twips = 0;
  std::int64_t block_twips = 0;
  bool exact_height = false;
  std::optional<double> baseline_drift;
};

// Fails ("Invalid Word flow occupancy") for an invalid extent, a non-finite
// cursor or top, or a height that is not finite or is negative. Negative
// carrier, after and pending-after values count as 0.
core::Result<FlowOccupancy> WordFlowOccupancy(const FlowBlockExtent& extent, double entry_cursor, std::int64_t carrier_twips,
                                std::int64_t after_twips, std::int64_t previous_after_twips);

// A picture's extent from its placement box; invalid when the box has no
// finite positive height.
FlowBlockExtent MakeFlowBlockExtent(const layout::Image& picture);

// A paragraph's extent: its first line's box top (`first_line_mode` as for
// MeasureFirstLineOffset), its height in the flow and its line pitch in
// twips. Invalid when it has no runs or the top or height is unusable.
FlowBlockExtent MakeParagraphFlowBlock(const layout::Paragraph& paragraph, bool first_line_mode);

// The table row plan: row heights in twips (the minimum heights when the
// rows may grow), the top above the first border and the Word height.
// Invalid when the grid or a row height is unusable.
FlowBlockExtent PlanTableRowHeights(const layout::LayoutTable& table, bool allow_growth);

double MeasureTableWordHeight(const layout::LayoutTable& table);
// The table's top in Word: its source top less half the thickest border of
// its first grid line; the plain top when its rows keep their source height
// or it has no grid.
double MeasureTableWordTop(const layout::LayoutTable& table);
// Half the thickest border on the grid line above `row`.
double MeasureRowBorderAllowance(const layout::LayoutTable& table, std::size_t row);
// Half the thickest border above `row` plus half the thickest below it.
double MeasureRowBorderInsets(const layout::LayoutTable& table, std::size_t row);
// A border's width as Word draws it: 0.25..12 pt in eighths, 0 when absent.
double MeasureWordBorderWidth(const layout::CellBorder& border);
// A border width in eighths of a point as Word stores it (2..96).
std::int64_t WordBorderEighths(double width);

// Per-length twips whose running sums are the rounded running sums of the
// lengths, each at least 1, so rounding never accumulates over many rows.
std::vector<std::int64_t> AccumulateTwipBoundaries(std::span<const double> lengths);

// The largest value plus 0.05; 0.05 for none.
double ComputeMaxWithTolerance(std::span<const double> values);

bool UsesEmittedGeometryCursor(const Document& document);

}  // namespace nxpdf::docx
