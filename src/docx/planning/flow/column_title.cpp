/*
 * Picks one heading candidate at the top of a page, tests it on its own, then takes it off a copy
 * of the page and tests it against what is left. The remainder supplies the column grid, the body
 * text size and the first paint order that the candidate is measured against. Any failed test
 * returns an empty result, so `found` is set only after the last one. The returned page, grid and
 * title therefore belong together and are of use only when `found` is true.
 */
#include "docx/planning/flow/column_title.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docx/planning/flow/column_captions.h"
#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/flowability.h"
#include "docx/planning/flow/paragraph_predicates.h"

namespace nxpdf::docx {
namespace {

constexpr std::uint64_t kNoPaintOrder = std::numeric_limits<std::uint64_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The paragraph with the smallest top (tops within 0.5 pt equal, then the
// smaller paint order; ties keep list order).
std::size_t TopmostParagraph(const std::vector<layout::Paragraph>& paragraphs) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < paragraphs.size(); ++i) {
    const layout::Paragraph& p = paragraphs[i];
    const layout::Paragraph& b = paragraphs[best];
    if (b.top - p.top > 0.5 || (std::fabs(b.top - p.top) <= 0.5 && p.paint_order < b.paint_order)) best = i;
  }
  return best;
}

// The first paragraph in reading order: top beyond 0.5 pt, then left.
const layout::Paragraph& FirstParagraphInReadingOrder(const std::vector<layout::Paragraph>& paragraphs) {
  const layout::Paragraph* first = &paragraphs.front();
  for (const layout::Paragraph& p : paragraphs) {
    if (first->top - p.top > 0.5 || (std::fabs(first->top - p.top) <= 0.5 && p.left < first->left)) first = &p;
  }
  return *first;
}

}  // namespace

ColumnTitle DetectColumnTitle(const layout::Page& first_page) {
  ColumnTitle result;
  layout::Paragraph& title = result.title;
  // A single loose run is taken even if a paragraph lies higher. Two or more loose runs end the
  // search, because the paragraph branch needs a page with none.
  if (first_page.text_runs.size() == 1) {
    title = ParagraphOfRun(first_page.text_runs.front());
  } else if (!first_page.text_runs.empty() || first_page.paragraphs.empty()) {
    return {};
  } else {
    result.taken_index = TopmostParagraph(first_page.paragraphs);
    result.taken = true;
    title = first_page.paragraphs[result.taken_index];
  }
  // The tests of the title alone come first: the page is copied only for a
  // candidate that passes them.
  if (title.runs.empty() || !std::ranges::all_of(title.runs, IsFlowableRun)) return {};
  const std::vector<ParagraphLine> lines = BuildParagraphLines(title);
  if (lines.empty() || lines.size() > 3) return {};
  std::size_t total = 0;
  for (const ParagraphLine& line : lines) {
    if (line.text.empty() || line.text.size() > 256 || EndsSentence(line.text)) return {};
    total += line.text.size();
  }
  if (total > 512) return {};
  // One run in another style refuses the whole title, so the size and bold tests below judge text
  // of one look.
  const layout::TextRun& first_run = FirstRunInReadingOrder(title);
  if (!std::ranges::all_of(title.runs, [&](const layout::TextRun& run) { return MatchRunTextStyle(first_run, run); })) {
    return {};
  }

  result.page = first_page;
  layout::Page& rest = result.page;
  if (result.taken) {
    rest.paragraphs.erase(rest.paragraphs.begin() + static_cast<std::ptrdiff_t>(result.taken_index));
  } else {
    rest.text_runs.clear();
  }
  // The grid comes from the page without the title, since the margins and column widths it gives
  // are what the title is compared with.
  result.grid = DetectColumnGrid(rest);
  const ColumnGrid& grid = result.grid;
  if (!grid.valid || rest.paragraphs.empty()) return {};

  const double body = FirstRunInReadingOrder(FirstParagraphInReadingOrder(rest.paragraphs)).font_size;
  bool all_bold = true;
  std::uint64_t title_last_paint = 0;
  double smallest = kInfinity;
  double largest = 0.0;
  for (const layout::TextRun& run : title.runs) {
    // A paint order of 0 is refused here and for the body below, so the final order test compares
    // nonzero values only.
    if (run.paint_order == 0) return {};
    all_bold = all_bold && run.bold;
    title_last_paint = std::max(title_last_paint, run.paint_order);
    smallest = std::min(smallest, run.font_size);
    largest = std::max(largest, run.font_size);
  }
  // The negated comparisons also refuse NaN. Sizes of 17 and 20 pass, since 17 is at least 16; 15
  // and 20 do not.
  if (!(body > 0.0) || !(largest > 0.0) || !(smallest >= 0.8 * largest)) return {};
  const int level = HeadingLevelForSize(largest / body, all_bold);
  if (level == 0) return {};

  // `u` and `d` are the outer edges of the columns and `x` is the slack, one body size but at
  // least 8 pt. With columns from 50 to 550, a title at 150 that is 300 wide has its centre at 300
  // and counts as centred. One starting at 50 beside 240 pt columns must be at least 300 wide.
  const double u = grid.left_margin;
  const double d = rest.width - grid.right_margin;
  const double x = std::max(body, 8.0);
  const double w = title.left;
  const double v = title.width;
  double widest_column = grid.column_width;
  for (double column : grid.column_widths) widest_column = std::max(widest_column, column);
  const bool centred = std::fabs((w + v / 2) - (u + d) / 2) <= x;
  const bool wide = std::fabs(w - u) <= x && v >= 1.25 * widest_column;
  if (!(w >= u - 0.5) || !(w + v <= d + 0.5) || !(centred || wide)) return {};

  std::uint64_t rest_first_paint = kNoPaintOrder;
  double rest_top = kInfinity;
  for (const layout::Paragraph& p : rest.paragraphs) {
    for (const layout::TextRun& run : p.runs) {
      if (run.paint_order == 0) return {};
      rest_first_paint = std::min(rest_first_paint, run.paint_order);
    }
    rest_top = std::min(rest_top, p.top);
  }
  for (const layout::Image& image : rest.images) {
    if (image.paint_order == 0) return {};
    rest_first_paint = std::min(rest_first_paint, image.paint_order);
    rest_top = std::min(rest_top, image.top);
  }
  for (const layout::LayoutTable& table : rest.tables) {
    const auto range = FlowTablePaintRange(table, rest);
    if (!range) return {};
    rest_first_paint = std::min(rest_first_paint, range->first);
    rest_top = std::min(rest_top, table.top);
  }
  const double height = rest.height;
  // On a page 800 high the title must start by 200 and the rest by 360. With 10 pt body text at
  // least 5 pt must lie between them, and the title must be painted before everything compared
  // here.
  if (!(title.top <= 0.25 * height) || !(rest_top <= 0.45 * height) ||
      !(rest_top - (title.top + title.height) >= std::max(0.5 * body, 4.0)) ||
      !(title_last_paint < rest_first_paint)) {
    return {};
  }
  if (centred) {
    for (layout::TextRun& run : title.runs) run.alignment = 1;
  }
  title.role = HeadingRoleName(level);
  result.found = true;
  return result;
}

}  // namespace nxpdf::docx
