/*
 * Computes how far a paragraph's right text edge may move before Word would break its lines
 * elsewhere than the source did. CollectLineScalars turns each natural line into scalars with
 * advances. FitSourceSpace takes the lower bound from the visible line widths and the upper bound
 * from the first unbreakable piece of each following line. The other entry points choose
 * preconditions, minimum counts and strictness, then call it. Natural and physical lines are
 * indexed in parallel, so they must cover the same run ranges. A failed check gives no fit, never
 * a partial one.
 */
#include "docx/planning/natural/source_fits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/run_scalar_advances.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/common_right_edges.h"
#include "docx/planning/natural/line_breaks.h"
#include "fonts/glyph_names.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {
namespace {

constexpr std::uint32_t kZeroWidthSpace = 0x200B;
constexpr std::uint64_t kLargestStartedParagraph = 65536;

bool IsSpaceOrBreak(std::uint32_t scalar) { return scalar == 0x20 || scalar == kZeroWidthSpace; }

// Every run measured by its target font as it was bound.
bool HasPlainTargetRuns(const layout::Paragraph& paragraph) {
  return std::all_of(paragraph.runs.begin(), paragraph.runs.end(), [](const layout::TextRun& run) {
    return run.alignment == 0 && !WordState(run).word_font_settled && VerifyRunTargetAdvances(run, true);
  });
}

// The largest source line end (origin + pen advance of a line's last run)
// over all lines but the last, when every run has usable geometry.
std::optional<double> EdgeFromLineStarts(const layout::Paragraph& paragraph,
                                         const std::vector<layout::PhysicalLine>& physical) {
  // The count runs over the whole paragraph, so a long one is given up at the run that passes the
  // limit. The negated comparison below also refuses a run whose left is NaN.
  std::uint64_t scalars = 0;
  for (const layout::TextRun& run : paragraph.runs) {
    scalars += layout::CountUtf8CodePoints(run.text);
    const layout::TextRun::SourceGeometry* g = run.source_geometry.get();
    if (scalars > kLargestStartedParagraph || g == nullptr || !std::isfinite(g->origin[0]) ||
        !(std::fabs(g->origin[0] - run.left) <= 0.025001) || !std::isfinite(g->advance) || !std::isfinite(g->extent)) {
      return std::nullopt;
    }
  }
  // The last line is left out because it ends where the text ends, not where the width forced a
  // break. No line end can pull the edge left of the paragraph's own left.
  double edge = paragraph.left;
  for (std::size_t i = 0; i + 1 < physical.size(); ++i) {
    const layout::TextRun& last = paragraph.runs[physical[i].end - 1];
    edge = std::max(edge, last.source_geometry->origin[0] + last.source_geometry->advance);
  }
  return edge;
}

}  // namespace

// Flattens a line's pieces into one list and sums it twice: total counts trailing spaces, visible
// stops at the last inked scalar. Advances 5, 5 and 3 for "ab " give total 13 and visible 10. One
// unusable piece or scalar rejects the whole line.
std::optional<LineScalars> CollectLineScalars(const NaturalLine& line, double start) {
  LineScalars result;
  result.start = start;
  for (const NaturalTextRun& piece : line.runs) {
    // One advance per code point is required because the loop below steps through both lists
    // together.
    if (piece.kind != NaturalRunKind::kText || piece.scalar_advances.size() != layout::CountUtf8CodePoints(piece.text)) {
      return std::nullopt;
    }
    const bool blank = piece.source_slice.match == layout::SourceTextMatch::WhiteSpaceOnly;
    std::size_t i = 0;
    std::size_t index = 0;
    const std::string_view text = piece.text;
    while (i < text.size()) {
      const auto lead = static_cast<unsigned char>(text[i]);
      // The lead byte gives the sequence length: 0xE2 is below 0xF0, so U+200B takes 3 bytes. At
      // the end of the text substr shortens a cut-off sequence instead of reading past it.
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      const std::optional<std::uint32_t> scalar = fonts::DecodeSingleUtf8Scalar(text.substr(i, length));
      if (!scalar || *scalar < 0x20) return std::nullopt;
      const double advance = piece.scalar_advances[index++];
      i += length;
      if (!std::isfinite(advance) || advance < 0.0) return std::nullopt;
      // A zero width space counts only in a white-space piece and with no advance. It is then
      // dropped, so it never reaches the scalar list or the break tests made on it.
      if (*scalar == kZeroWidthSpace) {
        if (!blank) return std::nullopt;
        if (advance == 0.0) continue;
        return std::nullopt;
      }
      result.scalars.emplace_back(*scalar, advance);
      result.total += advance;
      if (!IsSpaceOrBreak(*scalar)) result.visible = result.total;
    }
  }
  // A line must open with a visible scalar. FitSourceSpace relies on this when it strips trailing
  // spaces and when it measures the next line's first word from index 0.
  if (result.scalars.empty() || IsSpaceOrBreak(result.scalars.front().first) || !std::isfinite(result.total) ||
      !(result.visible > 0.0)) {
    return std::nullopt;
  }
  return result;
}

// Intersects the limits of all lines. With slack 0.1, a line starting at 72 with visible 400 and
// total 403, followed by a word of 30, allows right edges from 472.1 to 504.9. The largest lower
// and the smallest upper limit win.
std::optional<SourceSpaceFit> FitSourceSpace(const layout::Paragraph& paragraph,
                                             const std::vector<NaturalLine>& lines, double x,
                                             std::uint64_t minimum_lines, std::uint64_t minimum_aligned,
                                             bool strict, std::optional<std::pair<double, double>> starts) {
  // A list item is accepted only with explicit starts; without them both its role and its list
  // kind refuse it.
  const bool prose = paragraph.role == "P" || paragraph.role == "BlockQuote" || (starts && paragraph.role == "LI");
  if (!prose || paragraph.page_range_tail || (!starts && paragraph.list_kind != layout::ListKind::kNone) ||
      !paragraph.inline_objects.empty() || !IsNaturalTextParagraph(paragraph) || !std::isfinite(paragraph.left) ||
      !std::isfinite(x)) {
    return std::nullopt;
  }
  const std::vector<layout::PhysicalLine> physical = layout::SplitRunsIntoLines(paragraph.runs);
  if (physical.size() < minimum_lines || physical.size() != lines.size()) return std::nullopt;

  SourceSpaceFit fit;
  if (starts) {
    for (std::size_t i = 0; i < physical.size(); ++i) {
      const double start = i == 0 ? starts->first : starts->second;
      // The first line may miss its given start by twice as much as the following lines.
      const double tolerance = i == 0 ? 0.050001 : 0.025001;
      if (!(std::fabs(paragraph.runs[physical[i].first].left - start) <= tolerance)) return std::nullopt;
    }
    const std::optional<double> edge = EdgeFromLineStarts(paragraph, physical);
    if (!edge) return std::nullopt;
    fit.edge = *edge;
  } else {
    std::uint64_t aligned = 0;
    const std::optional<double> edge = FindAlignedSourceLineEnd(paragraph, physical, minimum_aligned, aligned);
    if (!edge) return std::nullopt;
    fit.edge = *edge;
    fit.aligned_lines = aligned;
  }
  // Lines with source positions get much tighter slack. The lower bound may then even lie 0.025
  // inside the visible end, while estimated widths keep 0.1 of distance on both sides.
  const bool measured = starts && std::all_of(lines.begin(), lines.end(), [](const NaturalLine& line) {
                          return line.source_positions;
                        });
  const double lower_slack = measured ? -0.025 : 0.1;
  const double upper_slack = measured ? 0.02500001 : 0.1;

  std::vector<LineScalars> collected;
  collected.reserve(lines.size());
  double lower = paragraph.left;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Equal line counts are not enough: a shifted run range would pair a line's scalars with
    // another line's start and last run.
    if (lines[i].first_run != physical[i].first || lines[i].end_run != physical[i].end) return std::nullopt;
    const double start = starts ? (i == 0 ? starts->first : starts->second) : paragraph.runs[physical[i].first].left;
    std::optional<LineScalars> line = CollectLineScalars(lines[i], start);
    if (!line) return std::nullopt;
    lower = std::max(lower, start + line->visible + lower_slack);
    collected.push_back(std::move(*line));
  }
  // x is only a ceiling. The final check wants upper below it, so at least one following word must
  // have set the limit.
  double upper = x;
  for (std::size_t i = 0; i + 1 < collected.size(); ++i) {
    const LineScalars& line = collected[i];
    std::size_t kept = line.scalars.size();
    while (kept > 0 && IsSpaceOrBreak(line.scalars[kept - 1].first)) --kept;
    if (kept == 0) return std::nullopt;
    const auto& next = collected[i + 1].scalars;
    const layout::TextRun& last = paragraph.runs[physical[i].end - 1];
    const bool needs_space = NeedsSpaceBetweenTexts(last.text, paragraph.runs[physical[i + 1].first].text);
    // Prose breaks after the space between two words, not between the
    // letters around it: a space at the line's end, or the one Word puts
    // between the two lines' texts, is where the source line broke.
    const bool spaced = needs_space || std::any_of(line.scalars.begin() + static_cast<std::ptrdiff_t>(kept),
                                                   line.scalars.end(), [](const auto& s) { return s.first == 0x20; });
    if (!AllowsLineBreakBetween(line.scalars[kept - 1].first, next.front().first) &&
        !(spaced && AllowsLineBreakBetween(0x20, next.front().first))) {
      return std::nullopt;
    }
    // Sums the next line up to its first allowed break, since Word moves that piece as a whole.
    // Without such a break the whole line counts as the word.
    double word = 0.0;
    for (std::size_t q = 0; q < next.size(); ++q) {
      word += next[q].second;
      if (q + 1 < next.size() && AllowsLineBreakBetween(next[q].first, next[q + 1].first)) break;
    }
    double space = 0.0;
    // This space is in neither line's text, so line.total lacks it and its planned width has to be
    // added. A space already in the text is part of total.
    if (needs_space) {
      const std::optional<double> planned = PlannedSpaceAdvance(last);
      if (!planned) return std::nullopt;
      space = *planned;
    }
    if (!std::isfinite(word) || !(word > 0.0)) return std::nullopt;
    upper = std::min(upper, line.start + line.total + space + word - upper_slack);
  }
  // Strict callers also need every line to fit at the source edge itself. Without starts the edge
  // may not exceed upper; with starts it may, because there it is just the largest line end found.
  if ((strict && lower > fit.edge) || (!starts && fit.edge > upper) || lower > upper || upper >= x || fit.edge >= x) {
    return std::nullopt;
  }
  fit.lower = lower;
  fit.upper = upper;
  return fit;
}

std::optional<SourceSpaceFit> FitSourceSpaceToLineStarts(const layout::Paragraph& paragraph,
                                                         const std::vector<NaturalLine>& lines, double x,
                                                         double first_start, double following_start) {
  if (!std::isfinite(first_start) || !std::isfinite(following_start)) return std::nullopt;
  // Outside lists this route is only for a first line indented by more than 0.5 against the rest,
  // for example 90 against 72.
  if (paragraph.list_kind == layout::ListKind::kNone && !(first_start > following_start + 0.5)) return std::nullopt;
  if (!std::all_of(paragraph.runs.begin(), paragraph.runs.end(),
                   [](const layout::TextRun& run) { return run.vertical_align == 0; }) ||
      !HasPlainTargetRuns(paragraph)) {
    return std::nullopt;
  }
  // The minimum of 0 aligned lines has no effect here, because given starts bypass the alignment
  // search and leave aligned_lines at 0.
  return FitSourceSpace(paragraph, lines, x, 2, 0, false, std::pair{first_start, following_start});
}

std::optional<SourceSpaceFit> FitSourceSpaceLongParagraph(const layout::Paragraph& paragraph,
                                                          const std::vector<NaturalLine>& lines, double x) {
  return FitSourceSpace(paragraph, lines, x, 4, 3, true, std::nullopt);
}

std::optional<SourceSpaceFit> FitSourceSpaceWithinWidth(const layout::Paragraph& paragraph,
                                                        const std::vector<NaturalLine>& lines, double x) {
  if (!HasPlainTargetRuns(paragraph)) return std::nullopt;
  std::optional<SourceSpaceFit> fit = FitSourceSpace(paragraph, lines, x, 2, 1, false, std::nullopt);
  // Lower may pass the source edge slightly: with edge 500, a lower bound of 500.1 is kept and
  // 500.2 is refused.
  if (fit && !(fit->lower <= fit->edge + 0.125)) return std::nullopt;
  return fit;
}

}  // namespace nxpdf::docx
