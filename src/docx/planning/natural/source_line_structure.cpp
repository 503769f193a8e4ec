/*
 * Rebuilds each source line by walking a pen over its runs, then compares the result with source
 * positions or with a right limit. AnalyzeSourceLineStructure first vets every run's geometry,
 * then measures line by line and returns nothing as soon as one run cannot be matched. The width
 * questions share the same walk: advances from MeasureRunScalarAdvances, plus a space wherever
 * IsSpacelessWordGap finds a gap between runs. HasUnnaturalLineBreaks ties them together, since
 * the room after the lines decides the budget and the budget decides the widths compared. Nothing
 * is kept between calls; positions and widths are in points, with 0.025 as the usual tolerance.
 */
#include "docx/planning/natural/source_line_structure.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/run_segments.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/line_breaks.h"
#include "docx/planning/natural/natural_budget.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {
namespace {

using Lines = std::vector<layout::PhysicalLine>;

bool IsProse(const layout::Paragraph& paragraph) {
  return paragraph.role == "P" || paragraph.role == "BlockQuote";
}

std::span<const layout::TextRun> RunsOf(const layout::Paragraph& paragraph, const layout::PhysicalLine& line) {
  return {paragraph.runs.data() + line.first, line.end - line.first};
}

// Neighbours stop at the line's ends, so the last run of one line is never paired with the first
// run of the next. A negative step looks back; zero or a positive step looks ahead.
const layout::TextRun* Neighbour(const layout::Paragraph& paragraph, const layout::PhysicalLine& line,
                                 std::uint64_t k, int step) {
  if (step < 0) return k > line.first ? &paragraph.runs[k - 1] : nullptr;
  return k + 1 < line.end ? &paragraph.runs[k + 1] : nullptr;
}

// A word gap between two runs with no space on either side of it.
bool IsSpacelessWordGap(const layout::TextRun& previous, const layout::TextRun& run, double gap) {
  // A space character on either side already provides the separation, so counting the gap as well
  // would add the same space twice.
  if (!previous.text.empty() && previous.text.back() == ' ') return false;
  if (!run.text.empty() && run.text.front() == ' ') return false;
  // The smaller of the two estimates decides, so a small run beside a large one can still open a
  // word gap.
  const double threshold = std::min(EstimateWordGapThreshold(previous), EstimateWordGapThreshold(run));
  return gap >= threshold && IsWordGapBetweenRuns(previous, run, gap);
}

// The sum of a line's advances under `budget`, word gaps included.
std::optional<double> MeasureLineWidth(const layout::Paragraph& paragraph, const layout::PhysicalLine& line,
                                       const NaturalBudget& budget) {
  double sum = 0.0;
  // The furthest right edge reached so far, not the previous run's edge. A short run lying over a
  // longer one therefore cannot make the following run look as if a gap came before it.
  double right = paragraph.runs[line.first].left;
  for (std::uint64_t k = line.first; k < line.end; ++k) {
    const layout::TextRun& run = paragraph.runs[k];
    const layout::TextRun* previous = Neighbour(paragraph, line, k, -1);
    if (previous != nullptr && IsSpacelessWordGap(*previous, run, run.left - right)) {
      sum += WordGapSpaceAdvance(run, previous, run.left - right, budget, k);
    }
    const std::optional<ScalarAdvances> measured =
        MeasureRunScalarAdvances(run, previous, Neighbour(paragraph, line, k, 1), budget.use_source_spaces,
                                 budget.spacing_mode, false, 0.0);
    // One unmeasurable run voids the whole line, because a partial sum would pass for a short
    // line.
    if (!measured) return std::nullopt;
    for (double advance : measured->advances) sum += advance;
    right = std::max(right, run.left + run.width);
  }
  return sum;
}

// False when either value is NaN, so the negated checks below also reject unusable numbers.
bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

bool HasRoomAfterEveryLine(const layout::Paragraph& paragraph, double x) {
  if (paragraph.runs.empty()) return false;
  // An x at or left of the paragraph counts as unusable too, not just NaN.
  if (std::isnan(x) || !(x > paragraph.left)) x = paragraph.left + paragraph.width;
  for (const layout::PhysicalLine& line : layout::SplitRunsIntoLines(paragraph.runs)) {
    double size = 0.0;
    double right = paragraph.left;
    for (const layout::TextRun& run : RunsOf(paragraph, line)) {
      if (!std::isfinite(run.left) || !std::isfinite(run.width) || !std::isfinite(run.font_size)) return false;
      size = std::max(size, run.font_size);
      right = std::max(right, run.left + run.width);
    }
    // The room is compared with the line's largest font size. With x at 500 and 12 pt text, a line
    // ending at 485 leaves 15 and passes, while one ending at 490 leaves 10 and fails the whole
    // paragraph. The negated comparisons also turn away a line without a positive size.
    if (!(size > 0.0) || !(size <= x - right)) return false;
  }
  return true;
}

// Two passes: the first checks each run on its own and collects paragraph-wide flags, the second
// follows the pen through each line. The second pass dereferences source_geometry without a check,
// which holds only because the first has returned on any run lacking it.
std::optional<SourceLineStructure> AnalyzeSourceLineStructure(const layout::Paragraph& paragraph,
                                                             bool accept_gapped_runs) {
  if (!IsNaturalTextParagraph(paragraph) || paragraph.list_kind != layout::ListKind::kNone || !paragraph.inline_objects.empty() ||
      DetectHangingLabelIndent(paragraph)) {
    return std::nullopt;
  }
  const Lines lines = layout::SplitRunsIntoLines(paragraph.runs);
  if (lines.empty()) return std::nullopt;
  SourceLineStructure structure;
  structure.visible_right = paragraph.left;
  structure.line_count = lines.size();
  for (const layout::TextRun& run : paragraph.runs) {
    if (WordState(run).word_font_settled && !IsTargetAdvanceBindingCurrent(run)) return std::nullopt;
    if (WordState(run).optical_cell != nullptr) return std::nullopt;
    if (run.vertical_align != 0 && !HasExplicitRunBaseline(run)) return std::nullopt;
    if (!VerifyRunTargetAdvances(run, true) || run.source_geometry == nullptr) return std::nullopt;
    const layout::TextRun::SourceGeometry& g = *run.source_geometry;
    // An explicit baseline takes precedence over the one recorded in the source geometry.
    const double baseline = run.explicit_baseline.value_or(g.baseline_point[1]);
    if (!std::isfinite(g.origin[0]) || !std::isfinite(baseline) || !std::isfinite(g.extent) ||
        !std::isfinite(g.advance) || !Near(g.origin[0], run.left, 0.025)) {
      return std::nullopt;
    }
    if (!Near(g.extent, run.width, 0.025)) {
      // A lone blank keeps a quarter-em box wider than its ink.
      const double tolerance = std::max(run.font_size, 1.0) * 1e-8;
      // For a 12 pt blank the box must be 3 pt wide and its ink narrower than 3. Any other
      // mismatch between ink extent and run width rejects the paragraph.
      if (!Near(g.effective_font_size, run.font_size, tolerance) || !(g.extent < 0.25 * run.font_size) ||
          !Near(run.width, 0.25 * run.font_size, tolerance)) {
        return std::nullopt;
      }
    }
    const double spacing = g.character_spacing.value_or(0.0);
    // The source advance must be the ink extent plus one character spacing: extent 30 with spacing
    // 0.5 needs an advance between 30.49 and 30.51.
    if (!(std::fabs(g.advance - g.extent - spacing) <= 0.01)) return std::nullopt;
    // The two flags differ in sign and size. A spacing of -0.3 or 0.01 sets only character_spaced,
    // while 0.5 sets both.
    if (spacing > 0.025) structure.letter_spaced = true;
    if (std::fabs(spacing) > 1e-8) structure.character_spaced = true;
    if (NormalizeRunWordText(run).find(' ') != std::string::npos) structure.has_spaces = true;
    structure.visible_right = std::max(structure.visible_right, g.origin[0] + g.extent);
  }
  if (!std::isfinite(structure.visible_right)) return std::nullopt;

  const NaturalBudget source = SourcePositionBudget();
  for (const layout::PhysicalLine& line : lines) {
    const double start = paragraph.runs[line.first].left;
    for (std::uint64_t k = line.first; k < line.end; ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      if (run.vertical_align == 0) continue;
      // A raised or lowered run is judged against the baseline of the first plain run in its own
      // line. Without such a run there is no reference to compute a shift from, and the paragraph
      // is given up.
      const auto plain = std::find_if(paragraph.runs.begin() + static_cast<std::ptrdiff_t>(line.first),
                                      paragraph.runs.begin() + static_cast<std::ptrdiff_t>(line.end),
                                      [](const layout::TextRun& r) { return r.vertical_align == 0; });
      if (plain == paragraph.runs.begin() + static_cast<std::ptrdiff_t>(line.end) ||
          !ComputeRunPositionShift(run, layout::EffectiveBaseline(*plain))) {
        return std::nullopt;
      }
    }
    // Blank runs at the end are cut off here to find where visible text stops. A line of blanks
    // alone has no visible end and ends the analysis.
    const std::uint64_t visible_end = line.first + TrimTrailingBlankRuns(RunsOf(paragraph, line)).size();
    if (visible_end == line.first) return std::nullopt;
    // The last non-blank scalar of the line: spaces after it are trailing.
    std::uint64_t last_run = visible_end - 1;
    std::uint64_t last_scalar = 0;
    {
      std::uint64_t index = 0;
      ForEachLeadScalar(NormalizeRunWordText(paragraph.runs[last_run]), [&](std::uint32_t scalar, std::size_t) {
        if (scalar != 0x20) last_scalar = index;
        ++index;
        return true;
      });
    }
    SourceLineRecord record;
    record.line = line;
    // pen is where the measured advances lead, right is the furthest source edge, and trailing is
    // the width of the spaces since the last other character. residual is handed from each gap fit
    // or run to the next within the line and starts again at zero on a new line.
    double pen = start;
    double right = start;
    double residual = 0.0;
    double trailing = 0.0;
    for (std::uint64_t k = line.first; k < line.end; ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      const layout::TextRun* previous = Neighbour(paragraph, line, k, -1);
      if (previous != nullptr) {
        const layout::TextRun::SourceGeometry& p = *previous->source_geometry;
        // This compares with the previous run's source advance, whereas the gap below is taken
        // from the furthest box edge, so a run can be marked as gapped without any word gap being
        // found.
        if (!Near(run.left, p.origin[0] + p.advance, 0.025)) structure.gapped_runs = true;
        const double gap = run.left - right;
        if (IsSpacelessWordGap(*previous, run, gap)) {
          const WordGapFit fit = FitWordGapSpacing(run, previous, gap, source, k, residual);
          // An approximate fit is not accepted, since its error would shift every later run of the
          // line.
          if (!fit.exact) return std::nullopt;
          structure.fitted_gaps = true;
          residual = fit.residual;
          pen += fit.space_advance;
          trailing = 0.0;
          // The strict comparison keeps the first of several equally wide gaps.
          if (fit.space_advance > record.widest_gap) {
            record.widest_gap = fit.space_advance;
            record.widest_gap_planned = PlannedSpaceAdvance(run).value_or(0.0);
            record.widest_gap_run = k;
          }
        }
      }
      // Checked after the word gap has been added, and the pen is never reset to the run's left
      // edge. Small errors therefore add up along the line until they exceed the tolerance, and
      // then the paragraph is refused.
      if (!Near(pen, run.left, 0.025001)) return std::nullopt;
      const std::optional<ScalarAdvances> measured =
          MeasureRunScalarAdvances(run, previous, Neighbour(paragraph, line, k, 1), true, 3, false, residual);
      if (!measured) return std::nullopt;
      residual = measured->residual;
      const std::optional<double> planned = PlannedSpaceAdvance(run);
      std::uint64_t index = 0;
      ForEachLeadScalar(NormalizeRunWordText(run), [&](std::uint32_t scalar, std::size_t) {
        // The text may hold more scalars than there are advances; this keeps the index within the
        // measured ones.
        if (index >= measured->advances.size()) return false;
        const double advance = measured->advances[index];
        if (scalar == 0x20) {
          trailing += advance;
          // Spaces behind the last visible character do not compete for the widest space. In a
          // last run "end  " the last visible index is 2, so the spaces at 3 and 4 are left out.
          const bool final_stretch = k > last_run || (k == last_run && index > last_scalar);
          // Only spaces at least as wide as planned are candidates, so a line whose spaces are all
          // narrower leaves widest_space_run unset.
          if (WordState(run).bound_target_space_advance && planned && !final_stretch && advance >= *planned &&
              advance > record.widest_space) {
            record.widest_space = advance;
            record.widest_space_planned = *planned;
            record.widest_space_run = k;
            record.widest_space_scalar = index;
          }
        } else {
          trailing = 0.0;
        }
        pen += advance;
        ++index;
        return true;
      });
      right = std::max(right, run.left + run.width);
    }
    // A line starting at 72 whose pen ends at 172 after 3 pt of final spaces has a content width
    // of 97.
    record.content_width = pen - start - trailing;
    structure.pen_right = std::max(structure.pen_right, pen);
    structure.lines.push_back(record);
  }
  // A paragraph with no spacing, no fitted gap and no space gives no structure, even though its
  // lines measured well. Gapped runs alone are enough only when the caller asks for them.
  if (!structure.character_spaced && !structure.fitted_gaps && !structure.has_spaces &&
      !(structure.gapped_runs && accept_gapped_runs)) {
    return std::nullopt;
  }
  return structure;
}

// Width and room are summed over the whole paragraph, so a tight line can be offset by a loose
// one. The advances are measured in spacing mode 0, and any run that cannot be measured gives
// false.
bool NeedsCondensedSpacing(const layout::Paragraph& paragraph, double x, bool use_source_spaces) {
  if (!IsProse(paragraph) || paragraph.list_kind != layout::ListKind::kNone || !std::isfinite(x)) return false;
  const Lines lines = layout::SplitRunsIntoLines(paragraph.runs);
  double sum = 0.0;
  double room = 0.0;
  bool condensed = false;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const layout::PhysicalLine& line = lines[li];
    const double own = x - paragraph.runs[line.first].left;
    // A line starting at or beyond x has no room to contribute, and the totals would mean nothing.
    if (!std::isfinite(own) || !(own > 0.0)) return false;
    double right = paragraph.runs[line.first].left;
    for (std::uint64_t k = line.first; k < line.end; ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      const layout::TextRun* previous = Neighbour(paragraph, line, k, -1);
      const std::optional<ScalarAdvances> measured = MeasureRunScalarAdvances(
          run, previous, Neighbour(paragraph, line, k, 1), use_source_spaces, 0, false, 0.0);
      if (!measured) return false;
      for (double advance : measured->advances) sum += advance;
      condensed = condensed || CarriedCharacterSpacing(run, 1) < 0.0;
      const double gap = run.left - right;
      if (previous != nullptr && IsSpacelessWordGap(*previous, run, gap)) {
        sum += FitSpaceAdvanceToGap(run, gap, use_source_spaces, std::nullopt);
      }
      right = std::max(right, run.left + run.width);
    }
    if (li + 1 < lines.size()) {
      const layout::TextRun& last = paragraph.runs[line.end - 1];
      if (NeedsSpaceBetweenTexts(last.text, paragraph.runs[lines[li + 1].first].text)) {
        // The space that the line break swallowed is put back, because the lines are compared as
        // one continuous text. The font size is rounded to half points first: 10.6 becomes 10.5,
        // and at 0.25 per point the space is 2.625.
        sum += std::round(2.0 * last.font_size) * WordState(last).target_space_advance_per_point * 0.5;
      }
    }
    room += own;
  }
  // Two lines with 200 pt of room each give 400. A sum of 405 answers true if some run carries
  // negative spacing; a sum of 400.02 is within tolerance and answers false.
  return condensed && std::isfinite(sum) && sum > room + 0.025;
}

// Both tests lean towards agreement: an overflow must exceed the room by more than 0.025, and a
// pulled-up word must fit with 0.025 to spare. A line that cannot be measured ends the search with
// false, as if the breaks agreed.
bool LineBreaksDifferAtWidth(const layout::Paragraph& paragraph, double x, const NaturalBudget& budget,
                             bool check_overflow) {
  const Lines lines = layout::SplitRunsIntoLines(paragraph.runs);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const layout::PhysicalLine& line = lines[li];
    const std::optional<double> sum = MeasureLineWidth(paragraph, line, budget);
    if (!sum) return false;
    const double room = x - paragraph.runs[line.first].left;
    if (check_overflow && *sum > room + 0.025) return true;
    if (li + 1 == lines.size()) break;
    const layout::PhysicalLine& next = lines[li + 1];
    const std::optional<double> word = MeasureLeadingWordWidth(RunsOf(paragraph, next));
    const double space = SeparatingLineSpace(paragraph.runs[line.end - 1], paragraph.runs[next.first]);
    // With 200 pt of room, a line of 150, a space of 3 and a next word of 40 make 193, so the word
    // would have moved up and the breaks differ. A word of 50 makes 203 and stays where it is. The
    // last line has no next word and never gets here.
    if (word && room - 0.025 >= space + *sum + *word) return true;
  }
  return false;
}

bool HasUnnaturalLineBreaks(const layout::Paragraph& paragraph, double x) {
  if (paragraph.runs.empty() || std::isnan(x)) return false;
  // Must come first: the result chooses source spaces both for the condensed test and for the
  // budget used in the comparison.
  const bool room = HasRoomAfterEveryLine(paragraph, x);
  NaturalBudget budget;
  budget.spacing_mode = NeedsCondensedSpacing(paragraph, x, room) ? 1 : 0;
  budget.use_source_spaces = room;
  budget.wide_gaps = room;
  return LineBreaksDifferAtWidth(paragraph, x, budget, false);
}

// The pen runs on across a line's runs, so an early deviation is also felt by later glyphs. Each
// position is tested before its advance is added, which leaves the very last advance of a line
// untested.
bool ReproducesSourceGlyphPositions(const layout::Paragraph& paragraph, const NaturalBudget& budget) {
  for (const layout::PhysicalLine& line : layout::SplitRunsIntoLines(paragraph.runs)) {
    double pen = paragraph.runs[line.first].left;
    double right = pen;
    for (std::uint64_t k = line.first; k < line.end; ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      const layout::TextRun* previous = Neighbour(paragraph, line, k, -1);
      if (previous != nullptr && IsSpacelessWordGap(*previous, run, run.left - right)) {
        pen += WordGapSpaceAdvance(run, previous, run.left - right, budget, k);
      }
      if (run.source_geometry == nullptr) return false;
      const std::optional<ScalarAdvances> measured =
          MeasureRunScalarAdvances(run, previous, Neighbour(paragraph, line, k, 1), budget.use_source_spaces,
                                   budget.spacing_mode, false, 0.0);
      const std::vector<double>& positions = run.source_geometry->glyph_offsets;
      // Advances and glyph offsets are paired by index, so a run with a different number of each
      // cannot be compared and fails.
      if (!measured || measured->advances.size() != positions.size()) return false;
      for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!std::isfinite(pen) || !Near(pen, run.left + positions[i], 0.025001)) return false;
        pen += measured->advances[i];
      }
      right = std::max(right, run.left + run.width);
    }
  }
  return true;
}

// Compares the width of each space rather than glyph positions, so drift in the letters does not
// matter here.
bool ReproducesSourceSpaces(const layout::Paragraph& paragraph, const NaturalBudget& budget) {
  for (const layout::PhysicalLine& line : layout::SplitRunsIntoLines(paragraph.runs)) {
    double spaced = 0.0;
    for (std::uint64_t k = line.first; k < line.end; ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      if (run.source_geometry == nullptr || !run.source_geometry->character_spacing ||
          !std::isfinite(*run.source_geometry->character_spacing)) {
        return false;
      }
      const double scalars = static_cast<double>(layout::CountUtf8CodePoints(NormalizeRunWordText(run)));
      // The last character of a line has nothing after it to be spaced from, so it is not counted.
      // A one-run line of 20 characters at 0.001 adds up to 0.019 and passes; 30 characters give
      // 0.029 and fail.
      spaced += std::fabs(*run.source_geometry->character_spacing) * (k + 1 == line.end ? scalars - 1 : scalars);
    }
    if (spaced > 0.025) return false;
    double right = paragraph.runs[line.first].left;
    for (std::uint64_t k = line.first; k < line.end; ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      // The loop above has already returned for any run of this line without source geometry.
      const layout::TextRun::SourceGeometry& g = *run.source_geometry;
      const layout::TextRun* previous = Neighbour(paragraph, line, k, -1);
      const layout::TextRun* next = Neighbour(paragraph, line, k, 1);
      const std::optional<ScalarAdvances> measured = MeasureRunScalarAdvances(
          run, previous, next, budget.use_source_spaces, budget.spacing_mode, false, 0.0);
      const std::string text = NormalizeRunWordText(run);
      const std::size_t count = layout::CountUtf8CodePoints(text);
      if (!measured || measured->advances.size() != count || g.glyph_offsets.size() != count || !g.last_glyph_width) {
        return false;
      }
      const double gap_before = run.left - right;
      if (previous != nullptr && IsSpacelessWordGap(*previous, run, gap_before) &&
          !Near(WordGapSpaceAdvance(run, previous, gap_before, budget, k), gap_before, 0.025001)) {
        return false;
      }
      bool holds = true;
      std::size_t index = 0;
      ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t) {
        if (scalar == 0x20) {
          // A space reaches to the next glyph's offset; the last glyph of a run has no next
          // offset, so its recorded width is used.
          double source = index + 1 < count ? g.glyph_offsets[index + 1] - g.glyph_offsets[index] : *g.last_glyph_width;
          // A space at a run's edge also takes in the distance to the neighbouring run, unless the
          // neighbour has a space of its own there. A 3 pt final space followed by a run 0.5
          // further on counts as 3.5.
          if (index == 0 && previous != nullptr && !previous->text.empty() && previous->text.back() != ' ') {
            source += std::max(gap_before, 0.0);
          }
          if (index + 1 == count && next != nullptr && !next->text.empty() && next->text.front() != ' ') {
            source += std::max(next->left - (run.left + run.width), 0.0);
          }
          holds = holds && Near(measured->advances[index], source, 0.025001);
        }
        ++index;
        return holds;
      });
      if (!holds) return false;
      right = std::max(right, run.left + run.width);
    }
  }
  return true;
}

// Falls back step by step: the planned advance, then the run's own space width but at least 0.25,
// then half the font size but at least 1.
double SeparatingLineSpace(const layout::TextRun& last, const layout::TextRun& next) {
  if (!NeedsSpaceBetweenTexts(last.text, next.text)) return 0.0;
  if (const std::optional<double> planned = PlannedSpaceAdvance(last)) return *planned;
  if (std::isfinite(last.space_width) && last.space_width > 0.0) return std::max(last.space_width, 0.25);
  return std::max(0.5 * last.font_size, 1.0);
}

bool EndsWithinLineEdge(const layout::TextRun& run, double edge) {
  // The slack is a twentieth of the font size with a floor of half a point: 0.6 at 12 pt, 0.5 at 8
  // pt.
  const double allowed = edge + std::max(0.05 * run.font_size, 0.5);
  if (run.left + run.width <= allowed) return true;
  const layout::TextRun::SourceGeometry* g = run.source_geometry.get();
  // A run whose box ends too far right may still pass when negative spacing makes its advance
  // shorter than its ink. The geometry has to agree with the run and with itself before that
  // shorter advance is believed.
  if (g == nullptr || !g->character_spacing || !(*g->character_spacing < 0.0) || !std::isfinite(g->advance) ||
      !Near(g->origin[0], run.left, 0.025) || !Near(g->extent, run.width, 0.01) ||
      !(std::fabs(g->advance - g->extent - *g->character_spacing) <= 0.01) || !(g->origin[0] + g->advance <= allowed)) {
    return false;
  }
  const std::string text = NormalizeRunWordText(run);
  if (text.empty()) return false;
  const std::uint32_t last = DecodeLastScalar(text);
  // A last character from 0x2E80 upwards passes only if a break is allowed between 0x4E00 and it.
  return last < 0x2E80 || AllowsCjkLineBreakBetween(0x4E00, last);
}

}  // namespace nxpdf::docx
