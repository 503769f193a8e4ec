// A native Word table compiled before any XML is written: the column grid
// and row heights in twips, and per cell its Word borders, margins, the
// compiled lines of its text and the line boxes that put every line where
// the source has it. BuildTablePlan turns the result into the plan the
// table writer reads.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.h"
#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/natural/cell_line_boxes.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/natural/table_plan.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// A grid cell that another cell covers keeps every member clear.
struct CellParagraphPlan {
  bool active = false;
  bool header_row = false;  // a header row of a table that may continue
  bool verified = false;    // one source line, every run's advances verified
  std::int64_t width = 0;       // twips: the columns the cell spans
  std::int64_t left_margin = 0;
  std::int64_t right_margin = 0;
  std::int32_t justification = 0;  // 1 centre, 2 right, other left
  double row_border_allowance = 0.0;  // points
  BorderSpec top;
  BorderSpec left;
  BorderSpec bottom;
  BorderSpec right;
  std::vector<NaturalLine> lines;
  std::vector<CellLineBox> line_boxes;
  CellParagraphBundle bundle;
};

struct CompiledCellTable {
  // The table compiled, set only for a valid compilation: the writer
  // checks that a plan belongs to its table and otherwise keeps the table
  // as positioned text.
  const layout::LayoutTable* table = nullptr;
  bool valid = false;  // the grid is consistent; when clear nothing else is set
  bool growing = false;
  std::vector<std::int64_t> column_widths;  // twips
  std::vector<std::int64_t> row_heights;    // twips; minimum heights when growing
  std::vector<CellParagraphPlan> cells;     // row-major, one per grid cell
  std::optional<BorderSpec> uniform_border;
  std::optional<BorderSpec> uniform_left_border;
  double top = 0.0;     // points, above the first row's border
  double height = 0.0;  // points
};

// `header_continuation`: the table may continue across pages;
// `allow_growth`: the caller lets rows grow; `feedback` may be null.
// Layout feedback that selects Unicode handling for a cell it cannot apply
// to, or that names a cell's lines but does not fit them, fails as
// InvalidArgument; the errors of the cell line compilers pass on.
core::Result<CompiledCellTable> CompileTableCellParagraphs(const layout::LayoutTable& table, WordPlan& plan,
                                                           bool header_continuation, bool allow_growth,
                                                           const WordLayoutFeedback* feedback);

BorderSpec MakeBorderSpec(const layout::CellBorder& border);
// For every cell the index of the cell whose text and margins it shows: its
// own, or the top cell of the vertical merge it continues.
std::vector<std::size_t> BuildCellOwnerMap(const layout::LayoutTable& table);
void DetectUniformCellBorders(const layout::LayoutTable& table, CompiledCellTable& compiled);

// The table writer's plan: exact single line per compiled line, the line
// boxes' spacing and indents, the shapes drawn with each line.
TablePlan BuildTablePlan(const CompiledCellTable& compiled);

// Narrows a plan whose grid is wider than `room` twips (the page's width
// between its margins, or the column's) to exactly that width: every column
// keeps its share, each cell spans its scaled columns, its margins and line
// indents shrink with it, and rows may grow, since text in a narrower cell
// may take more lines. A plan that fits, or that does not match the table,
// is left as it is; returns whether it was narrowed.
bool FitTablePlanToWidth(TablePlan& plan, const layout::LayoutTable& table, std::int64_t room);

}  // namespace nxpdf::docx
