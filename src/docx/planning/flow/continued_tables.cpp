/*
 * Joins the pieces of a table that runs over every page into the first page's table, and puts the
 * text and pictures around it into one document flow. Before that, each enabled page plan is
 * marked as reflowing and, if it has one column, may get a right margin from its measured lines.
 * The join is decided in full before anything moves: every page must pass as a table page, then
 * every piece must match the first in place, columns and header rows. Only then are the flow
 * entries built, in the order above, table, below, and the body rows moved over. A flow that
 * already holds content is kept and merely enabled.
 */
#include "docx/planning/flow/continued_tables.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "docx/fonts/word_font_families.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/run_scalar_advances.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/flow/structure_passes.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/positioned/table_geometry.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

// Slack in points for positions, sizes and border widths that should agree between pages.
constexpr double kTolerance = 0.5;
constexpr std::uint64_t kMaxHeaderRows = 8;
// Upper bound on the cells of the joined table, 1048576, counted with the repeated header cells
// still in.
constexpr std::uint64_t kCellBudget = std::uint64_t{1} << 20;

FlowOrderEntry Entry(FlowBlockKind kind, std::uint64_t page, std::uint64_t index) {
  FlowOrderEntry entry;
  entry.kind = kind;
  entry.page = page;
  entry.index = index;
  return entry;
}

// Values that are not finite match nothing, not even themselves, so a damaged table cannot pass as
// a continuation.
bool Near(double a, double b) { return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= kTolerance; }

std::size_t Columns(const layout::LayoutTable& table) { return table.column_widths.size(); }
std::size_t Rows(const layout::LayoutTable& table) { return table.row_heights.size(); }

// Cells are stored row by row: in a table of 4 columns, row 2 column 1 is cell 9. A place past the
// end gives null.
const layout::LayoutTableCell* CellAt(const layout::LayoutTable& table, std::size_t row, std::size_t column) {
  const std::size_t at = row * Columns(table) + column;
  return at < table.cells.size() ? &table.cells[at] : nullptr;
}

// Text the measurement can trust: no clip, container, annotation or raised
// text, left-aligned and upright.
bool IsPlainMeasuredRun(const layout::TextRun& run) {
  return !run.glyph_exact && !run.container_wrap && !run.container_fill.present &&
         !run.container_border.present && !run.is_annotation_text && run.vertical_align == 0 &&
         run.alignment == 0 && std::fabs(run.rotation) < 0.01;
}

bool UsesMonospaceFont(const layout::TextRun& run) {
  return IsMonospaceFamily(run.font_family) ||
         (run.source_geometry != nullptr && IsMonospaceFamily(run.source_geometry->font_name));
}

// Prose Word lays out itself, or plain monospaced text whose lines end where
// the source ends them.
bool IsMeasuredParagraph(const layout::Paragraph& paragraph) {
  if (IsNaturalTextParagraph(paragraph)) return true;
  if (paragraph.role != "P" && paragraph.role != "LI") return false;
  if (!paragraph.inline_objects.empty() || paragraph.shape_decoration) return false;
  if (HasWideInlineGap(paragraph)) return false;
  const auto& runs = paragraph.runs;
  // One monospaced run is enough to qualify, but every run must be plain.
  return std::any_of(runs.begin(), runs.end(), UsesMonospaceFont) &&
         std::all_of(runs.begin(), runs.end(), IsPlainMeasuredRun);
}

// One advance per code point of the text as Word will see it, taken from
// geometry that is exact.
bool HasExactSourceAdvances(const layout::TextRun& run, const std::string& normalized) {
  const auto* geometry = run.source_geometry.get();
  return geometry != nullptr && !geometry->inexact && !geometry->actual_text &&
         !geometry->glyph_offsets.empty() &&
         geometry->glyph_offsets.size() == layout::CountUtf8CodePoints(normalized);
}

struct LineReach {
  double right = 0.0;    // source right edge of the line's ink
  double natural = 0.0;  // where Word's own advances end the line
  // False once an advance is negative or not finite. The sums are still completed, so the caller
  // has to check this before reading them.
  bool usable = true;
};

// Nothing when a run of the line cannot be measured.
std::optional<LineReach> MeasureLineReach(std::span<const layout::TextRun> line) {
  // Starting `right` at the first run's left makes the first gap zero.
  LineReach reach{line.front().left, 0.0, true};
  std::string previous_text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const layout::TextRun& run = line[i];
    std::string text = NormalizeRunWordText(run);
    if (!HasExactSourceAdvances(run, text)) return std::nullopt;
    const layout::TextRun* previous = i > 0 ? &line[i - 1] : nullptr;
    const layout::TextRun* next = i + 1 < line.size() ? &line[i + 1] : nullptr;
    // The gap is taken from the furthest ink so far, not from the previous run's edge, so a short
    // run lying over a longer one does not open a false gap.
    const double gap = run.left - reach.right;
    // A space is added only when neither text already has one at the join; otherwise its width
    // would be counted twice.
    if (previous != nullptr && IsWordGapBetweenRuns(*previous, run, gap) && !text.starts_with(' ') &&
        !previous_text.ends_with(' ')) {
      reach.natural += FitSpaceAdvanceToGap(run, gap, false, std::nullopt);
    }
    const auto advances = MeasureRunScalarAdvances(run, previous, next, false, 0, false, 0.0);
    if (!advances) return std::nullopt;
    for (const double advance : advances->advances) {
      if (!std::isfinite(advance) || advance < 0.0) reach.usable = false;
      reach.natural += advance;
    }
    reach.right = std::max(reach.right, run.left + run.width);
    previous_text = std::move(text);
  }
  // Advances were summed from zero, so the line's start is added last: a line at 72 with 400 pt of
  // advances ends at 472, comparable with `right`.
  reach.natural += line.front().left;
  return reach;
}

// `above` and `below` say which sides of the table are open to the rectangle; with both false
// nothing passes.
bool IsInsideWholeTable(const layout::LayoutTable& table, const layout::Page& page, double x, double y, double width,
                        double height, bool above, bool below) {
  if (!IsInsideTableColumns(table, page, x, y, width, height)) return false;
  const double table_bottom = table.top + table.height;
  return (above && y + height <= table.top + kTolerance) || (below && y >= table_bottom - kTolerance);
}

bool IsPlainEdgePicture(const layout::Image& image, const layout::Page& page) {
  // Only a picture still in its encoded form, with no decoded samples, qualifies; the tests below
  // then admit it only unturned, uncropped and opaque.
  if (image.encoded_bytes.empty() || !image.decoded_samples.empty()) return false;
  if (!std::isfinite(image.left) || !std::isfinite(image.top) || !std::isfinite(image.width) ||
      !std::isfinite(image.height)) {
    return false;
  }
  if (image.left < 0.0 || image.top < 0.0 || !(image.width > 0.0) || !(image.height > 0.0)) return false;
  if (image.left + image.width > page.width || image.top + image.height > page.height) return false;
  return std::fabs(image.rotation) <= 0.01 && !image.flip_horizontal && !image.flip_vertical &&
         image.crop_left == 0.0 && image.crop_top == 0.0 && image.crop_right == 0.0 && image.crop_bottom == 0.0 &&
         image.opacity == 1.0 && image.shape_opacity == 1.0 && image.blend_mode == layout::kBlendNormal;
}

// Paragraphs and pictures of a table page that may flow before or after the
// table: nothing held fixed, inside the table's columns, on the right side of
// the table, not overlapping one another.
bool HasOnlyFlowingEdgeContent(const Document& document, std::uint64_t k, const layout::LayoutTable& table) {
  const layout::Page& page = document.pages[k];
  if (k >= document.page_flow_plans.size()) return false;
  const PageFlowPlan& plan = document.page_flow_plans[k];
  // The plan must have a reason entry for the table and that entry must be empty. The same holds
  // below for each paragraph, so a plan with too few entries refuses the page.
  if (!plan.enabled || plan.tableReasons.empty() || !plan.tableReasons.front().empty() ||
      plan.flow.column_count != 1) {
    return false;
  }
  // Only the first page is open above the table and only the last below it. A page in the middle
  // is open on neither side, so a single paragraph there refuses it.
  const bool first = k == 0;
  const bool last = k + 1 == document.pages.size();
  std::vector<std::pair<double, double>> intervals;
  intervals.reserve(page.paragraphs.size() + page.images.size());
  for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
    const layout::Paragraph& p = page.paragraphs[i];
    if (i >= plan.paragraphReasons.size() || !plan.paragraphReasons[i].empty()) return false;
    if (!p.inline_objects.empty() || p.shape_decoration) return false;
    if (!IsInsideWholeTable(table, page, p.left, p.top, p.width, p.height, first, last)) return false;
    intervals.emplace_back(p.top, p.top + p.height);
  }
  for (const layout::Image& image : page.images) {
    if (!last || !IsPlainEdgePicture(image, page)) return false;
    if (!IsInsideWholeTable(table, page, image.left, image.top, image.width, image.height, false, true)) return false;
    intervals.emplace_back(image.top, image.top + image.height);
  }
  // After sorting by top, comparing neighbours is enough. With one block from 100 to 120, a next
  // one at 119.6 counts as touching and passes, while one at 119 overlaps and refuses the page.
  std::sort(intervals.begin(), intervals.end());
  for (std::size_t i = 1; i < intervals.size(); ++i) {
    if (intervals[i].first < intervals[i - 1].second - kTolerance) return false;
  }
  return true;
}

// Widest present top or bottom border among the table's cells; 0 when none.
double WidestHorizontalBorder(const layout::LayoutTable& table) {
  double widest = 0.0;
  for (const layout::LayoutTableCell& cell : table.cells) {
    if (cell.top_border.present) widest = std::max(widest, cell.top_border.width);
    if (cell.bottom_border.present) widest = std::max(widest, cell.bottom_border.width);
  }
  return widest;
}

// Each page repeats the first page's header rows over the same columns; only
// the last piece may be shorter.
bool ContinuesTable(const layout::LayoutTable& t, const layout::LayoutTable& u, std::uint64_t h, bool last) {
  // The piece must lie where the first one does, to within the tolerance, as the joined table
  // keeps the position and column widths of the first page alone.
  if (!Near(u.left, t.left) || !Near(u.top, t.top) || !Near(u.width, t.width)) return false;
  const std::size_t columns = Columns(t);
  if (Columns(u) != columns) return false;
  for (std::size_t c = 0; c < columns; ++c) {
    if (!Near(u.column_widths[c], t.column_widths[c])) return false;
  }
  // A piece must have at least one row after its header. JoinTablePieces relies on this when it
  // subtracts `h` from the row count and starts copying at row `h`.
  if (CountHeaderRows(u) != h || Rows(u) <= h) return false;
  // A piece that ends early before the last page would mean the table stopped there, so every
  // piece but the last must be as tall as the first.
  if (!last && !Near(u.height, t.height)) return false;
  for (std::size_t j = 0; j < h; ++j) {
    if (!Near(u.row_heights[j], t.row_heights[j])) return false;
    for (std::size_t c = 0; c < columns; ++c) {
      const layout::LayoutTableCell& a = t.cells[j * columns + c];
      const layout::LayoutTableCell& b = u.cells[j * columns + c];
      // A header cell may not span into the body, because the header rows of later pieces are
      // dropped and the span would lose its first cell. With two header rows, a cell in the second
      // may span one row only. Covered and continuing cells are skipped, since the cell that
      // starts the merge carries the span.
      if (!b.covered_by_horizontal_merge && !b.continues_vertical_merge && b.row_span > h - j) return false;
      if (!SameHeaderCell(a, b)) return false;
    }
  }
  return true;
}

// Whether the document is one table over every page that can be joined.
std::optional<std::uint64_t> JoinableHeaderRows(const Document& document) {
  const std::size_t n = document.pages.size();
  if (n < 2 || !document.outline.empty()) return std::nullopt;
  // All pages are tested before any table is read, because the code below takes `tables.front()`
  // of each page without asking whether it exists.
  for (std::uint64_t k = 0; k < n; ++k) {
    if (!IsContinuedTablePage(document, k)) return std::nullopt;
  }
  const layout::Page& first = document.pages.front();
  const layout::LayoutTable& t = first.tables.front();
  const std::uint64_t h = CountHeaderRows(t);
  if (h < 1 || h > kMaxHeaderRows || Rows(t) <= h || Columns(t) < 2) return std::nullopt;
  // On a page of 600 by 800 the table must be at least 360 wide, start no lower than 200 and reach
  // down to at least 560.
  if (t.width < 0.6 * first.width || t.top > 0.25 * first.height || t.top + t.height < 0.7 * first.height) {
    return std::nullopt;
  }
  std::uint64_t total = t.cells.size();
  for (std::uint64_t k = 0; k < n; ++k) {
    const layout::Page& page = document.pages[k];
    if (!Near(page.width, first.width) || !Near(page.height, first.height)) return std::nullopt;
    const layout::LayoutTable& u = page.tables.front();
    // Page 0 is compared with itself on purpose: the test of header spans has to hold for the
    // first piece too.
    if (!ContinuesTable(t, u, h, k + 1 == n)) return std::nullopt;
    if (k == 0) continue;
    // The subtraction is capped so that a total already over the budget leaves room for 0 cells
    // instead of wrapping round to a huge unsigned number.
    if (u.cells.size() > kCellBudget - std::min(total, kCellBudget)) return std::nullopt;
    total += u.cells.size();
  }
  return h;
}

// Joins the pieces into the first page's table and builds the flow around
// it; the later pages keep no table.
Document JoinTablePieces(Document document, std::uint64_t h) {
  auto& pages = document.pages;
  const std::size_t n = pages.size();
  const layout::Page& first = pages.front();
  const layout::LayoutTable& t = first.tables.front();
  const layout::LayoutTable& last_piece = pages.back().tables.front();
  const std::size_t columns = Columns(t);

  DocumentFlow flow;
  flow.enabled = true;
  // The margins start at the edges of the table. AppendEdgePageContent can only lower the top and
  // bottom ones, so they must be set before it is called.
  flow.top_margin = t.top;
  flow.left_margin = t.left;
  flow.right_margin = std::max(first.width - t.left - t.width, 0.0);
  flow.column_count = 1;
  // Takes 0.05 pt per horizontal rule plus the widest border off the bottom margin, which leaves
  // the table that much more height. For 40 rows and a 0.5 pt border this is 41 * 0.05 + 0.5 =
  // 2.55 pt.
  const double rule_allowance = static_cast<double>(Rows(t) + 1) * 0.05 + WidestHorizontalBorder(t);
  flow.bottom_margin = std::max(first.height - t.top - t.height - rule_allowance, 0.0);
  // The order of these three steps is the reading order of the flow: content above, the table,
  // content below.
  AppendEdgePageContent(document, flow, 0, true);
  FlowOrderEntry table_entry = Entry(FlowBlockKind::kTable, 0, 0);
  // The entry covers all pages, from the Word top of the first piece to the Word bottom of the
  // last. The last piece must therefore be measured while it still exists.
  table_entry.page_span = FlowPageSpan{0, n - 1, MeasureTableWordTop(t),
                                       MeasureTableWordHeight(last_piece) + MeasureTableWordTop(last_piece)};
  flow.flow_order.push_back(table_entry);
  AppendEdgePageContent(document, flow, n - 1, false);

  layout::LayoutTable joined = t;
  // The flags are written anew, because a header recognised by its bold or filled cells may have
  // no flags at all.
  joined.header_rows.assign(Rows(t), false);
  std::fill_n(joined.header_rows.begin(), h, true);
  // Room for every piece first: growing the joined lists piece by piece
  // would move the cells already joined again and again.
  std::size_t rows = Rows(t), cells = t.cells.size();
  for (std::size_t k = 1; k < n; ++k) {
    const layout::LayoutTable& piece = pages[k].tables.front();
    // Header rows count once. Three pieces of 30 rows with 2 header rows give 30 + 28 + 28 = 86
    // rows.
    rows += Rows(piece) - h;
    cells += piece.cells.size() - h * columns;
  }
  joined.row_heights.reserve(rows);
  joined.cells.reserve(cells);
  for (std::size_t k = 1; k < n; ++k) {
    layout::LayoutTable& piece = pages[k].tables.front();
    joined.row_heights.insert(joined.row_heights.end(), piece.row_heights.begin() + static_cast<std::ptrdiff_t>(h),
                              piece.row_heights.end());
    // Cells are stored by row, so the body begins at cell `h * columns`. The cells are moved, not
    // copied, which leaves the piece hollow; its page's table list is cleared right after.
    joined.cells.insert(joined.cells.end(),
                        std::make_move_iterator(piece.cells.begin() + static_cast<std::ptrdiff_t>(h * columns)),
                        std::make_move_iterator(piece.cells.end()));
    pages[k].tables.clear();
  }
  joined.header_rows.resize(joined.row_heights.size(), false);
  // The height is summed again from the rows, so the header's share is in it once.
  joined.height = 0.0;
  for (const double row : joined.row_heights) joined.height += row;
  // `t` refers to this very table, so the assignment must come after the last use of `t`.
  pages.front().tables.front() = std::move(joined);
  document.document_flow = std::move(flow);
  return document;
}

// The reflowing flag goes to every enabled plan, even one without a page. The margin is set only
// for plans of at most one column whose page yields a measured edge; otherwise the planned margin
// stays.
void FinishPagePlans(Document& document) {
  for (std::size_t k = 0; k < document.page_flow_plans.size(); ++k) {
    PageFlowPlan& plan = document.page_flow_plans[k];
    if (!plan.enabled) continue;
    plan.reflowing = true;
    if (k >= document.pages.size() || plan.flow.column_count > 1) continue;
    const layout::Page& page = document.pages[k];
    if (const auto edge = MeasureTextRightEdge(page, plan)) plan.flow.right_margin = std::max(page.width - *edge, 0.0);
  }
}

}  // namespace

std::optional<double> MeasureTextRightEdge(const layout::Page& page, const PageFlowPlan& plan) {
  double edge = 0.0;
  std::size_t counted = 0;
  for (const NativeBlock& block : plan.nativeBlocks) {
    if (block.kind != FlowBlockKind::kTextContainer || block.index >= page.paragraphs.size()) continue;
    const layout::Paragraph& paragraph = page.paragraphs[block.index];
    if (!IsMeasuredParagraph(paragraph)) continue;
    const std::span<const layout::TextRun> runs(paragraph.runs);
    const auto lines = SplitRunsIntoLines(runs);
    if (lines.size() < 2) continue;
    // The last line of a paragraph is left out, since it may stop short of the margin and says
    // nothing about it. A paragraph of one line thus adds nothing.
    for (std::size_t l = 0; l + 1 < lines.size(); ++l) {
      // The end is held to the number of runs so that the span below cannot reach past them; a
      // line that starts beyond it is skipped.
      const std::size_t end = std::min<std::uint64_t>(lines[l].end, runs.size());
      if (lines[l].first >= end) continue;
      const auto line = TrimTrailingBlankRuns(runs.subspan(lines[l].first, end - lines[l].first));
      if (line.empty()) continue;
      const auto reach = MeasureLineReach(line);
      if (!reach || !reach->usable) continue;
      // On a page 600 wide the ink must reach at least 270 pt from the paragraph's left. In 10 pt
      // text with ink ending at 500, Word's end may lie at up to 505; a line running further is
      // not used, as its advances disagree with the source.
      if (reach->right - paragraph.left >= 0.45 * page.width &&
          reach->natural <= reach->right + 0.5 * line.front().font_size) {
        ++counted;
        // The edge is the furthest end of any counted line plus 0.1 pt, so that line still fits:
        // ends at 500 and 504 give 504.1.
        edge = std::max(edge, std::max(reach->natural, reach->right) + 0.1);
      }
    }
  }
  // Written as a negation so that an edge that is not a number is refused along with one beyond
  // the page.
  if (counted < 3 || !(edge <= page.width)) return std::nullopt;
  return edge;
}

bool IsContinuedTablePage(const Document& document, std::uint64_t k) {
  if (k >= document.pages.size()) return false;
  const layout::Page& page = document.pages[k];
  if (page.rotation != 0 || page.raster_composition || page.page_label.has_value()) return false;
  if (page.tables.size() != 1 || !ValidateTableGeometry(page.tables.front(), page)) return false;
  if (!page.text_runs.empty() || !page.shapes.empty() || !page.link_regions.empty() || !page.attachments.empty() ||
      !page.bookmarks.empty()) {
    return false;
  }
  // A page with the table alone needs no flow plan. The plan is consulted only when paragraphs or
  // pictures must be judged.
  if (page.paragraphs.empty() && page.images.empty()) return true;
  return HasOnlyFlowingEdgeContent(document, k, page.tables.front());
}

std::uint64_t CountHeaderRows(const layout::LayoutTable& table) {
  const auto& flags = table.header_rows;
  const auto run_end = std::find(flags.begin(), flags.end(), false);
  // A set flag after the first gap makes the header unclear and counts as none: two set flags
  // followed by clear ones give 2, but set, clear, set gives 0.
  if (std::find(run_end, flags.end(), true) != flags.end()) return 0;
  if (run_end != flags.begin()) return static_cast<std::uint64_t>(run_end - flags.begin());
  // No flags: a first row of filled or bold cells reads as a header.
  std::uint64_t counted = 0;
  for (std::size_t c = 0; c < Columns(table); ++c) {
    const layout::LayoutTableCell* cell = CellAt(table, 0, c);
    if (cell == nullptr) return 0;
    // Covered and empty cells neither help nor hinder. Any other cell that is neither filled nor
    // wholly bold rules the header out.
    if (cell->covered_by_horizontal_merge || cell->runs.empty()) continue;
    const bool bold = std::all_of(cell->runs.begin(), cell->runs.end(),
                                  [](const layout::TextRun& run) { return run.bold; });
    if (!cell->has_shading && !bold) return 0;
    ++counted;
  }
  return counted >= 2 ? 1 : 0;
}

bool SameCellBorder(const layout::CellBorder& a, const layout::CellBorder& b) {
  if (a.present != b.present) return false;
  // Two absent borders are equal whatever width, colour or dash they still carry.
  if (!a.present) return true;
  return a.rgb == b.rgb && Near(a.width, b.width) && a.dash == b.dash;
}

bool SameHeaderCell(const layout::LayoutTableCell& a, const layout::LayoutTableCell& b) {
  if (a.covered_by_horizontal_merge != b.covered_by_horizontal_merge || a.column_span != b.column_span ||
      a.row_span != b.row_span || a.continues_vertical_merge != b.continues_vertical_merge) {
    return false;
  }
  if (a.has_shading != b.has_shading || (a.has_shading && !(a.shading_rgb == b.shading_rgb))) return false;
  if (!SameCellBorder(a.top_border, b.top_border) || !SameCellBorder(a.right_border, b.right_border) ||
      !SameCellBorder(a.bottom_border, b.bottom_border) || !SameCellBorder(a.left_border, b.left_border)) {
    return false;
  }
  if (!Near(a.inset_left, b.inset_left) || !Near(a.inset_top, b.inset_top) || !Near(a.inset_right, b.inset_right) ||
      !Near(a.inset_bottom, b.inset_bottom)) {
    return false;
  }
  // Runs are compared one by one in order, so the same words divided into different runs do not
  // match.
  if (a.runs.size() != b.runs.size()) return false;
  for (std::size_t i = 0; i < a.runs.size(); ++i) {
    const layout::TextRun& x = a.runs[i];
    const layout::TextRun& y = b.runs[i];
    if (x.text != y.text || x.font_family != y.font_family || !Near(x.font_size, y.font_size) || x.bold != y.bold ||
        x.italic != y.italic || !(x.fill_color == y.fill_color) || x.alignment != y.alignment) {
      return false;
    }
  }
  return true;
}

bool IsInsideTableColumns(const layout::LayoutTable& table, const layout::Page& page, double x, double y,
                          double width, double height) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) return false;
  // Zero and negative sizes are refused here; NaN has already failed the test before.
  if (!(width > 0.0) || !(height > 0.0)) return false;
  return x >= table.left - kTolerance && x + width <= table.left + table.width + kTolerance && y >= 0.0 &&
         y + height <= page.height + kTolerance;
}

// May be called for both sides of the table with the same flow; entries are added after those
// already there. The page must have a table, as its top divides the two sides.
void AppendEdgePageContent(const Document& document, DocumentFlow& flow, std::uint64_t k, bool above) {
  const layout::Page& page = document.pages[k];
  const double table_top = page.tables.front().top;
  struct Keyed {
    double top;
    FlowOrderEntry entry;
  };
  std::vector<Keyed> keyed;
  for (const layout::Paragraph& paragraph : page.paragraphs) {
    // A paragraph starting exactly at the table's top belongs to the part below.
    if ((paragraph.top < table_top) != above) continue;
    // Each paragraph gets a container of its own, and the entry's index names the container just
    // added, so it has to be added first.
    StoryParagraph& story = flow.text_containers.emplace_back().emplace_back();
    story.page = k;
    story.paragraph = paragraph;
    keyed.push_back({paragraph.top, Entry(FlowBlockKind::kTextContainer, k, flow.text_containers.size() - 1)});
    if (above) {
      // The margin is raised to where Word must begin for the first line to land in place. A
      // paragraph at 60 with an offset of 3 brings a top margin of 72 down to 57; one higher up
      // brings it down further.
      flow.top_margin =
          std::min(flow.top_margin, std::max(paragraph.top - MeasureFirstLineOffset(paragraph, true), 0.0));
    } else {
      // Leaves 0.1 pt below the lowest content: on a page 800 high, a paragraph from 700 to 720
      // limits the bottom margin to 79.9.
      flow.bottom_margin =
          std::min(flow.bottom_margin, std::max(page.height - paragraph.top - paragraph.height - 0.1, 0.0));
    }
  }
  if (!above) {
    for (std::size_t j = 0; j < page.images.size(); ++j) {
      const layout::Image& image = page.images[j];
      // A picture stays in its page's image list; the entry only names its page and index there.
      keyed.push_back({image.top, Entry(FlowBlockKind::kPicture, k, j)});
      flow.bottom_margin = std::min(flow.bottom_margin, std::max(page.height - image.top - image.height - 0.1, 0.0));
    }
  }
  // Equal tops keep paragraphs before pictures, each in page order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.top < b.top; });
  for (Keyed& item : keyed) flow.flow_order.push_back(item.entry);
}

// The page plans are finished first, so they get their flag and margin whether or not the tables
// are joined.
Document JoinContinuedTables(Document document) {
  FinishPagePlans(document);
  DocumentFlow& existing = document.document_flow;
  if (!existing.text_containers.empty() || !existing.flow_order.empty()) {
    existing.enabled = true;
    return document;
  }
  const auto h = JoinableHeaderRows(document);
  if (!h) return document;
  return JoinTablePieces(std::move(document), *h);
}

}  // namespace nxpdf::docx
