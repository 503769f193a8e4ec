/*
 * Finds the right edges that keep a paragraph's source line breaks when closing marks hang past
 * the common line end. Each line is re-measured run by run with its target advances, and a hanging
 * mark is replaced by a width of about half its font size. IsMeasurableRun must pass before
 * NarrowedMarkWidth, which reads the source geometry without a null check. Lines raise the lower
 * bound, and the first words of following lines reduce the upper one. Without a narrowed mark
 * there is no band.
 */
#include "docx/planning/natural/source_line_band.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>

#include "docx/fonts/run_word_state.h"
#include "docx/fonts/word_optical_cell.h"
#include "docx/measure/run_scalar_advances.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/common_right_edges.h"
#include "docx/planning/natural/natural_budget.h"
#include "docx/planning/natural/source_line_structure.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {
namespace {

// Closing marks that may end a justified CJK line beyond its edge.
bool IsLineEndMark(std::string_view text) {
  // The whole run text is compared, so a mark is found only when it forms a run of its own.
  static constexpr std::array<std::string_view, 11> kMarks{"\u3001", "\uFF0C", "\u3002", "\uFF1B", "\uFF1A", "\uFF01",
                                                          "\uFF1F", "\uFF09", "\u3011", "\u201D", "\u2019"};
  return std::find(kMarks.begin(), kMarks.end(), text) != kMarks.end();
}

// A run whose Word font is settled passes only with an optical cell, which supplies the family,
// scale and advances that NarrowedMarkWidth measures with.
bool IsMeasurableRun(const layout::TextRun& run) {
  return run.source_geometry != nullptr &&
         (!WordState(run).word_font_settled || WordState(run).optical_cell != nullptr) &&
         !WordState(run).vertical_reflection && run.has_fill && !run.has_stroke &&
         run.vertical_align == 0 && std::isfinite(run.left) && std::isfinite(run.font_size) && run.font_size > 0.0 &&
         std::isfinite(run.source_horizontal_scale) && run.source_horizontal_scale > 0.0;
}

// The width of a narrowed mark at the run's Word size, or none when the
// mark's ink cannot be kept inside the edge.
std::optional<double> NarrowedMarkWidth(const layout::TextRun& run, double edge) {
  const layout::TextRun::SourceGeometry& g = *run.source_geometry;
  if (g.glyph_count != 1 || !g.has_ink_box || !g.last_glyph_width || !(*g.last_glyph_width > 0.0) ||
      !std::all_of(g.ink_box.begin(), g.ink_box.end(), [](double v) { return std::isfinite(v); })) {
    return std::nullopt;
  }
  const double origin = g.origin[0];
  const double ink_left = g.ink_box[0];
  const double ink_right = g.ink_box[2];
  // The ink must lie between the origin and the edge, and the origin at most half the font size
  // before the edge. At size 12 and edge 500 the origin must be from 494 to 500.
  if (!(origin <= ink_left && ink_left < ink_right && ink_right <= edge && origin <= edge &&
        edge - origin <= run.font_size / 2.0)) {
    return std::nullopt;
  }
  layout::TextRun copy = run;
  if (WordState(run).optical_cell != nullptr) {
    copy.font_family = WordState(run).optical_cell->cell_family;
    copy.source_horizontal_scale = WordState(run).optical_cell->horizontal_scale;
    EditWordState(copy).target_advances = WordState(run).optical_cell->target_advances;
  }
  // The cell and the settled flag are cleared on the copy, so the mark is measured at its ordinary
  // advance and not as an already narrowed one.
  EditWordState(copy).optical_cell.reset();
  EditWordState(copy).word_font_settled = false;
  const std::optional<ScalarAdvances> measured = MeasureRunScalarAdvances(copy, nullptr, nullptr, false, 0, false, 0.0);
  if (!measured || measured->advances.size() != 1) return std::nullopt;
  const double advance = measured->advances.front();
  // Word stores sizes in half points and character scaling in whole percent, so the width is built
  // from rounded values. Size 10.3 at scale 1 gives 10.5 points and 49 percent, hence a width of
  // 5.145 instead of 5.15.
  const double half_points = std::max(std::round(2.0 * run.font_size) * 0.5, 0.5);
  const double percent = std::round(copy.source_horizontal_scale * run.font_size * 0.5 * 100.0 / half_points);
  if (!(percent >= 1.0 && percent <= 600.0)) return std::nullopt;
  const double width = half_points * percent / 100.0;
  // The ink's reach from the origin is scaled from the source glyph width to the target advance. A
  // reach of 4 with equal widths needs at least 4.1.
  if (!std::isfinite(width) || !(width >= (ink_right - origin) * (advance / *g.last_glyph_width) + 0.1)) {
    return std::nullopt;
  }
  return width;
}

}  // namespace

// Works line by line and gives up on the first run or word it cannot measure, because one unknown
// width would leave the band unproven.
std::optional<SourceLineWidthBand> AnalyzeParagraphSourceLines(const layout::Paragraph& paragraph) {
  if ((paragraph.role != "P" && paragraph.role != "BlockQuote") || paragraph.list_kind != layout::ListKind::kNone ||
      paragraph.page_range_tail || !paragraph.inline_objects.empty()) {
    return std::nullopt;
  }
  const std::optional<double> median = FindMedianSourceLineEnd(paragraph);
  if (!median || !std::isfinite(*median)) return std::nullopt;
  const double edge = *median;
  const std::vector<layout::PhysicalLine> lines = layout::SplitRunsIntoLines(paragraph.runs);
  if (lines.size() <= 2) return std::nullopt;

  SourceLineWidthBand band;
  // Lower starts at the median line end, so the band never begins left of it. Upper stays infinite
  // until a following line limits it.
  band.lower = edge;
  band.upper = std::numeric_limits<double>::infinity();
  band.optical_marks.assign(lines.size(), std::nullopt);
  const NaturalBudget budget = SourcePositionBudget();
  bool narrowed = false;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const layout::PhysicalLine& line = lines[li];
    const double start = paragraph.runs[line.first].left;
    // sum is the line's width in target advances, while right follows the source positions and
    // serves to find gaps. The residual passes from run to run, so the runs must be visited in
    // order.
    double sum = 0.0;
    double residual = 0.0;
    double right = start;
    for (std::uint64_t k = line.first; k < line.end; ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      if (!IsMeasurableRun(run)) return std::nullopt;
      const layout::TextRun* previous = k > line.first ? &paragraph.runs[k - 1] : nullptr;
      const layout::TextRun* next = k + 1 < line.end ? &paragraph.runs[k + 1] : nullptr;
      if (previous != nullptr) {
        const double gap = run.left - right;
        const bool spaced = (!previous->text.empty() && previous->text.back() == ' ') ||
                            (!run.text.empty() && run.text.front() == ' ');
        // A gap counts as a word space only when neither neighbour has a space character at the
        // joint; otherwise it would be added twice.
        if (!spaced && IsWordGapBetweenRuns(*previous, run, gap)) {
          const WordGapFit fit = FitWordGapSpacing(run, previous, gap, budget, std::nullopt, residual);
          sum += fit.space_advance;
          residual = fit.residual;
        }
      }
      std::optional<ScalarAdvances> measured =
          MeasureRunScalarAdvances(run, previous, next, true, 3, false, residual);
      if (!measured) return std::nullopt;
      residual = measured->residual;
      // Only the last run of a line that has a successor can hang. At size 12 it must pass the
      // edge by more than 0.6, at size 8 by more than 0.5.
      const bool overshooting = k + 1 == line.end && li + 1 < lines.size() &&
                                IsLineEndMark(NormalizeRunWordText(run)) &&
                                run.left + run.width > edge + std::max(0.05 * run.font_size, 0.5);
      if (overshooting) {
        const std::optional<double> width = NarrowedMarkWidth(run, edge);
        if (!width) return std::nullopt;
        // The narrowed width replaces the measured advance before the loop below adds it, so sum
        // here still excludes the mark.
        measured->advances = {*width};
        measured->spacing = {0.0};
        band.optical_marks[li] = k;
        if (WordState(run).optical_cell == nullptr) band.plain_marks = true;
        narrowed = true;
        band.lower = std::max(band.lower, sum + start + *width + run.source_horizontal_scale * 0.125);
        // The narrowed mark also caps the band: with size 12 and edge 500, upper is at most 506.1.
        band.upper = std::min(band.upper, run.font_size / 2.0 + edge + 0.1);
      } else if (WordState(run).optical_cell != nullptr) {
        return std::nullopt;
      }
      for (double advance : measured->advances) {
        if (!std::isfinite(advance) || advance < 0.0) return std::nullopt;
        sum += advance;
      }
      right = std::max(right, run.left + run.width);
    }
    const double line_end = sum + start;
    band.lower = std::max(band.lower, line_end);
    if (li + 1 < lines.size()) {
      const layout::PhysicalLine& following = lines[li + 1];
      const std::optional<double> word = MeasureLeadingWordWidth(
          std::span<const layout::TextRun>(paragraph.runs).subspan(following.first, following.end - following.first));
      if (!word || !std::isfinite(*word) || !(*word > 0.0)) return std::nullopt;
      const double space = SeparatingLineSpace(paragraph.runs[line.end - 1], paragraph.runs[following.first]);
      // Upper stays 0.1 short of the point where the next line's first word would fit behind this
      // line.
      band.upper = std::min(band.upper, space + line_end + *word - 0.1);
    }
  }
  // The margin is added once, after all lines have raised lower, and before the test for an empty
  // band.
  band.lower += 0.1;
  if (!narrowed || !std::isfinite(band.upper) || band.lower > band.upper) return std::nullopt;
  return band;
}

}  // namespace nxpdf::docx
