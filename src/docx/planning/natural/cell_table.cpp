/*
 * Turns a laid-out source table into a grid of Word cells, first measured and then written out as
 * a plan. CompileTableCellParagraphs settles column widths, row heights, borders, margins and the
 * line boxes of each cell, taking corrections from the layout feedback where it holds any.
 * BuildTablePlan copies that result into a TablePlan, and FitTablePlanToWidth may afterwards
 * narrow the plan to a given room. Cells lie row by row, so index / columns is the row and index %
 * columns the first column. Merged-away cells keep their slot, since the steps match source and
 * compiled cells by index.
 */
#include "docx/planning/natural/cell_table.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

#include "docx/measure/word_units.h"
#include "docx/planning/natural/story_lines.h"
#include "docx/planning/placement/flow_occupancy.h"

namespace nxpdf::docx {

namespace {

bool HasBorder(const BorderSpec& border) { return border.style != 0; }

bool IsRowHeader(const layout::LayoutTable& table, std::size_t row) {
  // The header flags may be fewer than the rows; a row beyond them counts as an ordinary row.
  return row < table.header_rows.size() && table.header_rows[row];
}

// Unicode selection: layout feedback may ask that a cell's text be written
// as ordinary Unicode text. It applies only to a whole cell that Word may
// grow around, never to part of one.
// Feedback that selects it for any other cell is bad input.
core::Result<std::optional<bool>> SelectCellUnicode(const layout::LayoutTableCell& cell,
                                                    const layout::LayoutTable& table, bool growing,
                                                    const WordLayoutFeedback* feedback) {
  // An empty optional means that the feedback selects nothing for this cell, which is different
  // from the engaged false returned at the end.
  const auto none = [] { return core::MakeValueResult(std::optional<bool>()); };
  if (feedback == nullptr || !HoldsCellParagraphControls(*feedback)) return none();
  const std::vector<SourceLineKey> keys = CollectSourceLineKeys(cell);
  const auto selects = [&](const SourceLineKey& key) {
    const CellParagraphControl* control = FindCellParagraphControl(*feedback, key);
    return control != nullptr && control->fonts_bound;
  };
  // With no keys this returns here, so the all_of test below never passes merely because the list
  // is empty.
  if (!std::any_of(keys.begin(), keys.end(), selects)) return none();
  // A partly selected cell is an error, not a fallback: if two of three line keys have fonts_bound
  // set, the whole table compilation fails as InvalidArgument.
  if (!growing || table.keeps_source_height || !std::all_of(keys.begin(), keys.end(), selects)) {
    return core::MakeErrorResult(core::InvalidArgument,
                                 "Ordinary cell Unicode selection requires a complete growing physical owner");
  }
  return core::MakeValueResult(std::optional<bool>(false));
}

// The margins of a left-aligned cell `width` points wide: one line that
// ends against the cell's right edge is set right-aligned there, so a
// renderer with wider advances grows it to the left instead of wrapping its
// last characters; otherwise the left margin leaves the text its source
// width plus the renderer slack.
void PlaceLeftAlignedCellText(const layout::LayoutTableCell& cell, double width, std::int32_t& justification,
                              double& left_inset, double& right_inset) {
  // The cell must have at least one run; the caller tests this before the call.
  double leftmost = cell.runs.front().left;
  double right = leftmost;
  double top = cell.runs.front().top;
  double lowest = top;
  double em = 0.0;
  for (const layout::TextRun& run : cell.runs) {
    leftmost = std::min(leftmost, run.left);
    right = std::max(right, InkRight(run));
    top = std::min(top, run.top);
    lowest = std::max(lowest, run.top);
    em = std::max(em, run.font_size);
  }
  const double span = right - leftmost;
  // A NaN or empty span, or a cell without width, leaves the margins and the justification as they
  // came in.
  if (!std::isfinite(span) || !(span > 0.0) || !(width > 0.0)) return;
  const double gap = width - left_inset - span;
  // Run tops within half an em count as one line, so a small baseline shift does not make two.
  // With width 100, left inset 58, span 40 and em 9 the gap is 2, within the reach of 3: the text
  // goes right-aligned with margins 0 and 2. Without a left inset there is no room on the left to
  // give up, so the cell stays left-aligned.
  if (lowest - top < 0.5 * em && left_inset > 0.0 && gap <= kCellEdgeReach * em) {
    justification = 2;
    left_inset = 0.0;
    // Text that overhangs the cell has a negative gap, which becomes a zero margin.
    right_inset = std::max(gap, 0.0);
    return;
  }
  // The margin only ever shrinks. With width 100, no right inset and two lines spanning 79, the
  // text needs 81.37 with the slack, so a left inset of 20 becomes 18.63; an inset of 10 would
  // stay.
  left_inset = std::min(left_inset, std::max(width - right_inset - span * (1.0 + kRendererSlack), 0.0));
}

double WidestBottomBorder(const layout::LayoutTable& table) {
  double widest = 0.0;
  for (const layout::LayoutTableCell& cell : table.cells)
    widest = std::max(widest, MeasureWordBorderWidth(cell.bottom_border));
  return widest;
}

}  // namespace

// An absent border keeps the default spec, and a present one is solid (1) unless it has a dash
// pattern. A two-part pattern is told apart by its first length against the border width: at width
// 1, a first dash of 1 gives style 2 and one of 4 gives style 3. Patterns of any other length give
// style 4.
BorderSpec MakeBorderSpec(const layout::CellBorder& border) {
  BorderSpec word_border;
  if (!border.present) return word_border;
  word_border.style = 1;
  if (border.dash.size() == 2) {
    // The floor of 0.1 keeps the threshold at 0.15 or more, so a hairline of zero width can still
    // get style 2.
    word_border.style = border.dash[0] <= 1.5 * std::max(0.1, border.width) ? 2 : 3;
  } else if (!border.dash.empty()) {
    word_border.style = 4;
  }
  word_border.size = WordBorderEighths(border.width);
  word_border.red = border.rgb[0];
  word_border.green = border.rgb[1];
  word_border.blue = border.rgb[2];
  return word_border;
}

// Maps each cell to the top cell of its vertical merge, or to itself. One pass is enough because
// the row above is already resolved when a cell looks at it. A continuation that does not fit the
// cell above, by span or by merge state, stays its own owner.
std::vector<std::size_t> BuildCellOwnerMap(const layout::LayoutTable& table) {
  const std::size_t columns = table.column_widths.size();
  std::vector<std::size_t> owner(table.cells.size());
  std::iota(owner.begin(), owner.end(), std::size_t{0});
  if (columns == 0) return owner;
  // The first row has nothing above it, so the scan starts at the second.
  for (std::size_t i = columns; i < table.cells.size(); ++i) {
    const layout::LayoutTableCell& cell = table.cells[i];
    const std::uint64_t span = cell.column_span;
    if (cell.covered_by_horizontal_merge || !cell.continues_vertical_merge || span == 0 ||
        span > columns - i % columns) {
      continue;
    }
    const layout::LayoutTableCell& above = table.cells[i - columns];
    if (above.covered_by_horizontal_merge || above.column_span != span ||
        (!above.continues_vertical_merge && above.row_span <= 1)) {
      continue;
    }
    const std::size_t top = owner[i - columns];
    const layout::LayoutTableCell& first = table.cells[top];
    // The top cell's row span must reach this row. In a three-column table, cell 7 finds owner 1
    // through cell 4 and lies two rows below it: a row span of 3 takes it in, a row span of 2
    // leaves it as its own owner.
    if (!first.continues_vertical_merge && (i / columns - top / columns) < first.row_span) owner[i] = top;
  }
  return owner;
}

// Looks for one border that can stand for the whole table, and failing that, for one shared by the
// left edge of every row. It reads the compiled cells, so it has to run after all of them are
// filled. When neither is found, both fields stay as they were.
void DetectUniformCellBorders(const layout::LayoutTable& table, CompiledCellTable& compiled) {
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  if (columns == 0 || rows == 0 || compiled.cells.size() < rows * columns || table.cells.size() < rows * columns)
    return;
  std::optional<BorderSpec> seen;
  bool uniform = true;
  for (std::size_t r = 0; r < rows && uniform; ++r) {
    bool reaches_last = false;
    for (std::size_t c = 0; c < columns && uniform; ++c) {
      const std::size_t i = r * columns + c;
      if (table.cells[i].covered_by_horizontal_merge) continue;
      const CellParagraphPlan& plan = compiled.cells[i];
      const bool spans_to_end = c + table.cells[i].column_span >= columns;
      // Every cell on the outer edge needs a border on that side; an inactive cell also ends the
      // search.
      if (!plan.active || (c == 0 && !HasBorder(plan.left)) || (r == 0 && !HasBorder(plan.top)) ||
          (r + 1 == rows && !HasBorder(plan.bottom)) || (spans_to_end && !HasBorder(plan.right))) {
        uniform = false;
        break;
      }
      reaches_last = reaches_last || spans_to_end;
      for (const BorderSpec* border : {&plan.top, &plan.left, &plan.bottom, &plan.right}) {
        // A side without a border is passed over, so only the borders that exist have to be equal.
        if (!HasBorder(*border)) continue;
        if (!seen) seen = *border;
        if (!(*border == *seen)) uniform = false;
      }
    }
    // The row must start with a cell of its own and have one that reaches the last column, or its
    // outer edges are not proven.
    if (table.cells[r * columns].covered_by_horizontal_merge || !reaches_last) uniform = false;
  }
  if (uniform && seen) {
    compiled.uniform_border = seen;
    return;
  }
  const CellParagraphPlan& first = compiled.cells[0];
  for (std::size_t r = 0; r < rows; ++r) {
    const CellParagraphPlan& plan = compiled.cells[r * columns];
    // The first row is compared with itself, which also checks that the reference cell is active
    // and has a left border.
    if (!plan.active || !HasBorder(plan.left) || !(plan.left == first.left)) return;
  }
  compiled.uniform_left_border = first.left;
}

// Compiles the table cell by cell. A malformed grid or unusable row heights give a result that is
// not valid rather than an error; errors come from feedback that does not fit a cell or from lines
// that do not belong to it, and the first one ends the whole table.
core::Result<CompiledCellTable> CompileTableCellParagraphs(const layout::LayoutTable& table, WordPlan& plan,
                                                           bool header_continuation, bool allow_growth,
                                                           const WordLayoutFeedback* feedback) {
  CompiledCellTable compiled;
  compiled.growing = table.keeps_source_height || allow_growth;
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  if (columns == 0 || rows == 0 || table.cells.size() % columns != 0 || table.cells.size() / columns != rows)
    return core::MakeValueResult(std::move(compiled));
  compiled.valid = true;
  const std::vector<std::size_t> owners = BuildCellOwnerMap(table);
  compiled.column_widths = AccumulateTwipBoundaries(table.column_widths);
  const FlowBlockExtent row_plan = PlanTableRowHeights(table, compiled.growing);
  if (!row_plan.valid) {
    compiled.valid = false;
    compiled.column_widths.clear();
    return core::MakeValueResult(std::move(compiled));
  }
  compiled.row_heights = row_plan.row_heights;
  compiled.cells.resize(table.cells.size());
  const bool rows_grow = table.keeps_source_height;

  for (std::size_t r = 0; r < rows; ++r) {
    const double allowance = MeasureRowBorderAllowance(table, r);
    for (std::size_t c = 0; c < columns; ++c) {
      const std::size_t index = r * columns + c;
      const layout::LayoutTableCell& cell = table.cells[index];
      const std::uint64_t span = cell.column_span;
      // Covered cells and cells whose span is zero or leaves the grid stay inactive with an empty
      // plan, but keep their slot.
      if (cell.covered_by_horizontal_merge || span < 1 || span > columns - c) continue;
      CellParagraphPlan& out = compiled.cells[index];
      out.active = true;
      // The flag becomes keep_next in the plan, so the last row never gets it: no row follows to
      // be kept with.
      out.header_row = header_continuation && r + 1 < rows && IsRowHeader(table, r);
      out.top = MakeBorderSpec(cell.top_border);
      out.left = MakeBorderSpec(cell.left_border);
      out.bottom = MakeBorderSpec(cell.bottom_border);
      out.right = MakeBorderSpec(cell.right_border);
      for (std::uint64_t k = 0; k < span; ++k) out.width += compiled.column_widths[c + k];

      // Margins and alignment come from the top cell of a vertical merge, so the continuation
      // cells below it, which have no lines of their own, get the same ones.
      const layout::LayoutTableCell& owner = table.cells[owners[index]];
      // Rows that keep their source height hold their source lines. The
      // margins keep each line's alignment edge where the source has it and
      // leave the rest of the cell to a renderer with wider advances (or a
      // substitute for a font that is not embedded): a margin on the other
      // side would only wrap a number's last digits onto a line the exact
      // row height hides. Centred lines keep their centre: both margins lose
      // the smaller one.
      const std::int32_t alignment = owner.runs.empty() ? 0 : owner.runs.front().alignment;
      double left_inset = owner.inset_left;
      double right_inset = 0.0;
      if (rows_grow) {
        right_inset = std::min(owner.inset_right, owner.inset_left);
      } else if (alignment == 2) {
        out.justification = 2;
        left_inset = 0.0;
        right_inset = owner.inset_right;
      } else if (alignment == 1) {
        out.justification = 1;
        // Insets of 12 and 8 become 4 and 0: the centre does not move and the line gains 16 points
        // of room. A negative inset makes the common part zero, so neither margin grows.
        const double common = std::max(std::min(owner.inset_left, owner.inset_right), 0.0);
        left_inset = owner.inset_left - common;
        right_inset = owner.inset_right - common;
      } else if (!owner.runs.empty()) {
        PlaceLeftAlignedCellText(owner, static_cast<double>(out.width) / 20.0, out.justification, left_inset,
                                 right_inset);
      }
      out.left_margin = PointsToPositiveTwips(left_inset);
      out.right_margin = PointsToPositiveTwips(right_inset);
      out.row_border_allowance = allowance;

      const auto unicode = SelectCellUnicode(cell, table, compiled.growing, feedback);
      if (!unicode.has_value()) return core::PropagateError<CompiledCellTable>(unicode);
      // A continuation of a vertical merge gets no lines, so its text is not written a second
      // time.
      if (!cell.continues_vertical_merge && !cell.runs.empty()) {
        out.lines = CompileCellParagraphLines(cell.runs, rows_grow, out.width - out.left_margin - out.right_margin,
                                              plan, *unicode);
        out.lines.shrink_to_fit();
      }
      // True only where growth is allowed by the caller and the table does not keep its source
      // height. MeasureCellLineBoxes rejects feedback that names any other cell, and needs the
      // bundle to match paragraph controls line by line.
      const bool measured_owner = compiled.growing && !rows_grow;
      if (measured_owner) {
        out.bundle = ValidateCompiledCellParagraph(cell, out.lines, plan);
        // A single-line response is accepted only for a cell with one source line key and verified
        // advances for all its runs.
        out.verified = FindSingleSourceLineKey(cell).has_value() &&
                       std::all_of(cell.runs.begin(), cell.runs.end(), [&](const layout::TextRun& run) {
                         return VerifyMeasuredRunAdvances(plan, run, run.text);
                       });
      }
      // Centred and right-aligned cells pass a room of 0, which turns off the per-line placement
      // meant for left-aligned text. The room of other cells is measured between margins that are
      // already final.
      auto boxes = MeasureCellLineBoxes(cell, out.lines, rows_grow, allowance,
                                        {compiled.growing, out.verified, feedback,
                                         measured_owner ? &out.bundle : nullptr,
                                         out.justification == 1 || out.justification == 2
                                             ? 0
                                             : out.width - out.left_margin - out.right_margin});
      if (!boxes.has_value()) return core::PropagateError<CompiledCellTable>(boxes);
      out.line_boxes = std::move(boxes).value();
    }
  }
  DetectUniformCellBorders(table, compiled);
  // Only the address is kept, so the source table must outlive any use of this pointer.
  compiled.table = &table;
  compiled.top = row_plan.top;
  std::int64_t twips = 0;
  for (const double height : table.row_heights) twips += std::max<std::int64_t>(std::llround(20.0 * height), 1);
  // Rounded rows can add up to less than the source: two rows of 10.02 points round to 200 twips
  // each, 20 points in all, so a table height of 20.04 wins. The widest bottom border and half a
  // point are added on top.
  compiled.height = std::max(static_cast<double>(twips) / 20.0, table.height) + WidestBottomBorder(table) + 0.5;
  return core::MakeValueResult(std::move(compiled));
}

// Copies the compiled table into the plan without measuring again; a table that is not valid gives
// an empty plan. Inactive cells are copied too, with emitted unset, so that indexes still match
// the source table.
TablePlan BuildTablePlan(const CompiledCellTable& compiled) {
  TablePlan plan;
  plan.valid = compiled.valid;
  if (!compiled.valid) return plan;
  plan.rows_at_least = compiled.growing;
  plan.column_widths = compiled.column_widths;
  plan.row_heights = compiled.row_heights;
  plan.table_borders = compiled.uniform_border;
  plan.left_border = compiled.uniform_left_border;
  plan.cells.reserve(compiled.cells.size());
  for (const CellParagraphPlan& cell : compiled.cells) {
    CellPlan& out = plan.cells.emplace_back();
    out.emitted = cell.active;
    out.keep_next = cell.header_row;
    out.width = cell.width;
    out.left_margin = cell.left_margin;
    out.right_margin = cell.right_margin;
    out.top = cell.top;
    out.left = cell.left;
    out.bottom = cell.bottom;
    out.right = cell.right;
    out.paragraphs = cell.lines;
    out.geometry.resize(cell.lines.size());
    for (std::size_t i = 0; i < cell.lines.size() && i < cell.line_boxes.size(); ++i) {
      const CellLineBox& box = cell.line_boxes[i];
      CellParagraphGeometry& geometry = out.geometry[i];
      geometry.write = box.valid;
      geometry.before = box.before_twips;
      geometry.after = box.after_twips;
      geometry.line = box.line_twips;
      geometry.left_indent = box.indent_twips;
      // A line set against the right edge overrides the justification of its cell, so lines of one
      // cell may differ.
      geometry.justification = box.right_aligned ? 2 : cell.justification;
      geometry.inline_objects = box.anchors;
    }
  }
  return plan;
}

// Narrows a plan that is wider than `room` twips, scaling columns, margins and indents by the same
// factor. All checks come before the first write, so a false result, whether from a mismatch or
// because the table already fits, leaves the plan untouched.
bool FitTablePlanToWidth(TablePlan& plan, const layout::LayoutTable& table, std::int64_t room) {
  const std::size_t columns = plan.column_widths.size();
  if (plan.valid == 0 || room <= 0 || columns == 0 || columns != table.column_widths.size() ||
      plan.cells.size() != table.cells.size() || plan.cells.size() != columns * table.row_heights.size()) {
    return false;
  }
  const std::int64_t total = SumColumnWidths(plan.column_widths);
  if (total <= room) return false;
  // Scaled column edges, each rounded on its own, so the grid ends exactly
  // at `room` and rounding never piles up along a row.
  std::vector<std::int64_t> edges(columns + 1, 0);
  std::int64_t sum = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    sum += plan.column_widths[c];
    // Three columns of 1000 in a room of 2000 get edges 667, 1333 and 2000, hence widths 667, 666
    // and 667; rounding each width alone would give 2001.
    edges[c + 1] = std::llround(static_cast<double>(sum) * static_cast<double>(room) / static_cast<double>(total));
  }
  for (std::size_t c = 0; c < columns; ++c) plan.column_widths[c] = edges[c + 1] - edges[c];
  const double factor = static_cast<double>(room) / static_cast<double>(total);
  auto scaled = [factor](std::int64_t twips) -> std::int64_t {
    return std::llround(static_cast<double>(twips) * factor);
  };
  for (std::size_t i = 0; i < plan.cells.size(); ++i) {
    CellPlan& cell = plan.cells[i];
    const std::size_t first = i % columns;
    // Merged-away cells are scaled too, and their span may be zero or run past the grid; the clamp
    // keeps the edge lookup in range.
    const std::size_t span = std::clamp<std::size_t>(table.cells[i].column_span, 1, columns - first);
    cell.width = edges[first + span] - edges[first];
    cell.left_margin = std::min(scaled(cell.left_margin), cell.width);
    // The right margin gets at most what the left one leaves, so the two never exceed the cell
    // width.
    cell.right_margin = std::min(scaled(cell.right_margin), cell.width - cell.left_margin);
    for (CellParagraphGeometry& geometry : cell.geometry) geometry.left_indent = scaled(geometry.left_indent);
  }
  // Text may wrap onto more lines in narrower cells, so the row heights, which are not scaled,
  // become minimums.
  plan.rows_at_least = 1;
  return true;
}

}  // namespace nxpdf::docx
