/*
 * Decides how the text of a run range is spaced when it is set in Word: plainly, condensed, with
 * the source's letter spacing, or by source glyph positions. For prose it tries source positions
 * against a known right edge, then budgets per source line, then uniform spacing, and falls back
 * to the base budget as soon as a check fails. Facts about the whole paragraph are measured apart
 * from the range, so several ranges can share them. Answers about long-paragraph fits are kept in
 * memos that nest per thread.
 */
#include "docx/planning/natural/natural_budget.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/common_right_edges.h"
#include "docx/planning/natural/natural_text_compile.h"
#include "docx/planning/natural/source_fits.h"
#include "docx/planning/natural/source_line_structure.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {
namespace {

// Paragraphs with any other role stop at the base budget and never reach the source-based
// attempts.
bool IsProse(const layout::Paragraph& paragraph) {
  return paragraph.role == "P" || paragraph.role == "BlockQuote";
}

bool EndsWithSpace(std::string_view text) { return !text.empty() && text.back() == ' '; }

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether trailing blank runs could be cut from the range.
bool HasTrailingBlankRun(const layout::Paragraph& paragraph, RunRange range) {
  const std::span<const layout::TextRun> runs(paragraph.runs.data() + range.first, range.second - range.first);
  return TrimTrailingBlankRuns(runs).size() != runs.size();
}

// Every run of the range measures in source positions under `trailing`.
bool MeasuresInSourcePositions(const layout::Paragraph& paragraph, RunRange range, bool trailing) {
  for (std::uint64_t k = range.first; k < range.second; ++k) {
    // Neighbours outside the range are withheld, so the spacing at the ends of a line doesn't
    // depend on the runs of adjacent lines.
    const layout::TextRun* previous = k > range.first ? &paragraph.runs[k - 1] : nullptr;
    const layout::TextRun* next = k + 1 < range.second ? &paragraph.runs[k + 1] : nullptr;
    if (!MeasureRunScalarAdvances(paragraph.runs[k], previous, next, true, 3, trailing, 0.0)) return false;
  }
  return true;
}

bool IsSpaceless(const layout::TextRun& previous, const layout::TextRun& run) {
  return !(EndsWithSpace(previous.text) || (!run.text.empty() && run.text.front() == ' '));
}

// A paragraph set with uniform letter spacing, or stretched by one wide
// word gap, keeps its width when every run carries the source's spacing;
// a line that is a little too wide for `x` shortens its widest gap.
NaturalBudget MeasureUniformSpacing(const layout::Paragraph& paragraph, double x, const NaturalBudget& base) {
  const auto& runs = paragraph.runs;
  bool spaced = false, letters = false;
  std::uint64_t spaces = 0;
  std::optional<std::uint64_t> widest_run;
  double widest = 0.0;
  double right = runs.front().left;
  double largest_spacing = 0.0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const layout::TextRun& run = runs[k];
    const std::string text = NormalizeRunWordText(run);
    if (!VerifyRunTargetAdvances(run, false) || !IsAscii(text)) return base;
    const double spacing = run.source_geometry->character_spacing.value_or(0.0);
    largest_spacing = std::max(largest_spacing, spacing);
    // The spacing counts only if it survives rounding to 0.05 pt: 0.02 becomes 0 and is ignored,
    // 0.03 becomes 0.05.
    spaced = spaced || std::round(spacing * 20.0) / 20.0 > 0.0;
    letters = letters || std::any_of(text.begin(), text.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
              });
    spaces += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), ' '));
    if (k > 0) {
      const layout::TextRun& previous = runs[k - 1];
      const double gap = run.left - right;
      const double size = run.font_size;
      const bool level = std::fabs(layout::EffectiveBaseline(previous) - layout::EffectiveBaseline(run)) <=
                         std::max(0.2 * std::max(previous.font_size, size), 0.75);
      // For 10 pt text a wide gap is more than 7.5 pt and at most 30 pt. The strict comparison
      // with `widest` keeps the first of several equal gaps.
      if (level && gap > 0.75 * size && gap <= std::max(3.0 * size, 24.0) && IsSpaceless(previous, run) &&
          IsWordGapBetweenRuns(previous, run, gap) && gap > widest) {
        widest = gap;
        widest_run = k;
      }
    }
    // The rightmost edge so far is kept, not the edge of the previous run, so a run lying inside
    // an earlier one doesn't open a false gap after it.
    right = std::max(right, run.left + run.width);
  }
  if (!letters || !(spaced || widest_run)) return base;
  const double m = std::max(right, runs.front().left);
  // With letter spacing alone, the runs must fill the paragraph's box to 0.025 pt on both sides. A
  // wide gap lifts this condition.
  if (!widest_run && (!(std::fabs(runs.front().left - paragraph.left) <= 0.025) ||
                      !(std::fabs(m - (paragraph.left + paragraph.width)) <= 0.025))) {
    return base;
  }
  const double overflow = std::max(m - x, 0.0);
  bool widened = widest_run.has_value();
  // Spaced text that already fits is taken as it is, even when it has a wide gap, so the stricter
  // tests of the next branch don't apply.
  if (spaced && overflow <= 0.025) {
    widened = false;
  } else if (widest_run) {
    if (std::any_of(runs.begin(), runs.end(), [](const layout::TextRun& run) { return run.alignment != 0; })) {
      return base;
    }
    // Only a paragraph that forms a single source line can be repaired by changing one gap.
    const std::optional<SourceLineStructure> structure = AnalyzeSourceLineStructure(paragraph, false);
    if (!structure || structure->line_count != 1 || !structure->fitted_gaps) return base;
    if (overflow > 0.025) {
      const layout::TextRun& last = runs.back();
      const layout::TextRun::SourceGeometry& g = *last.source_geometry;
      const bool inked = g.has_ink_box &&
                         std::all_of(g.ink_box.begin(), g.ink_box.end(), [](double v) { return std::isfinite(v); }) &&
                         g.ink_box[0] <= g.ink_box[2] && g.ink_box[1] <= g.ink_box[3];
      const double last_position = g.glyph_offsets.empty() ? 0.0 : g.glyph_offsets.back();
      // The line may pass x only by the letter spacing after its last glyph: the ink itself must
      // end by x, and the overflow may not exceed the largest spacing. With x = 200, a right edge
      // of 200.4, ink up to 199.9 and a spacing of 0.5, the line passes.
      if (!inked || !(std::fabs(last.left + last.width - m) <= 0.025) ||
          !(g.ink_box[2] >= g.origin[0] + last_position) || !(g.ink_box[2] <= x + 0.025) ||
          !(overflow <= largest_spacing + 0.025)) {
        return base;
      }
    }
  } else {
    return base;
  }

  NaturalBudget uniform = base;
  uniform.spacing_mode = 2;
  uniform.use_source_spaces = true;
  uniform.wide_gaps = true;
  // The second pass adds up the width the line takes in mode 2: the measured advances of each run
  // plus the space set in each word gap between runs.
  double sum = 0.0;
  right = runs.front().left;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const layout::TextRun& run = runs[k];
    const layout::TextRun* previous = k > 0 ? &runs[k - 1] : nullptr;
    const layout::TextRun* next = k + 1 < runs.size() ? &runs[k + 1] : nullptr;
    if (previous != nullptr) {
      const double gap = run.left - right;
      const double threshold = std::min(EstimateWordGapThreshold(*previous), EstimateWordGapThreshold(run));
      if (IsSpaceless(*previous, run) && gap >= threshold && IsWordGapBetweenRuns(*previous, run, gap)) {
        sum += WordGapSpaceAdvance(run, previous, gap, uniform, k);
      }
    }
    const std::optional<ScalarAdvances> measured = MeasureRunScalarAdvances(run, previous, next, true, 2, false, 0.0);
    if (!measured) return base;
    for (double advance : measured->advances) sum += advance;
    right = std::max(right, run.left + run.width);
  }
  // A line accepted through its wide gap must end 0.1 pt before the limit. Otherwise the slack is
  // negative and the sum may pass the room by 0.025 pt.
  const double slack = widened ? 0.1 : -0.025;
  const double room = x - runs.front().left;
  if ((m > x + 0.025 && !widened) || !std::isfinite(sum)) return base;
  if (sum <= room - slack) return uniform;
  if (!widest_run) return base;
  // The shrink rounds up to whole twips: a sum of 100.12 in a room of 100 with slack 0.1 lacks
  // 0.22 pt and gives 0.25.
  const double shrink = std::ceil((sum - room + slack) * 20.0) / 20.0;
  // Only a small error may be taken out of the gap: 5 spaces and 3 runs allow 9 * 0.025 = 0.225
  // pt, and a widened line may also recover its overflow and the 0.1 pt of slack.
  const double tolerance =
      static_cast<double>(spaces + runs.size() + 1) * 0.025 + (widened ? overflow + 0.1 : 0.0);
  const layout::TextRun& after = runs[*widest_run];
  const double base_space = WordState(after).bound_target_space_advance
                                ? PlannedSpaceAdvance(after).value_or(EstimateRunSpaceAdvance(after))
                                : EstimateRunSpaceAdvance(after);
  const double gap_space = WordGapSpaceAdvance(after, &runs[*widest_run - 1], widest, uniform, *widest_run);
  // The shortened gap must remain at least as wide as the run's ordinary space, or the words would
  // draw too close together. The correction is stored as a negative extra on the run that follows
  // the gap.
  if (shrink <= tolerance && gap_space - shrink >= base_space) {
    uniform.gap_run = *widest_run;
    uniform.gap_extra = -shrink;
    return uniform;
  }
  return base;
}

}  // namespace

// Callers receive a fresh budget and then set trailing spacing or a gap or space correction on
// their own copy.
NaturalBudget SourcePositionBudget() {
  NaturalBudget budget;
  budget.spacing_mode = 3;
  budget.use_source_spaces = true;
  budget.wide_gaps = true;
  return budget;
}

NaturalBudgetFacts MeasureNaturalBudgetFacts(const layout::Paragraph& paragraph, double x,
                                             std::optional<bool> room, std::optional<bool> condensed) {
  NaturalBudgetFacts facts;
  if (paragraph.runs.empty()) return facts;
  // An answer passed in by the caller takes precedence over the one measured here, and the same
  // holds for `condensed` below.
  const bool has_room = room.value_or(HasRoomAfterEveryLine(paragraph, x));
  facts.base.use_source_spaces = has_room;
  facts.base.wide_gaps = has_room;
  facts.prose = IsProse(paragraph);
  if (!facts.prose) return facts;
  if (condensed.value_or(NeedsCondensedSpacing(paragraph, x, has_room))) facts.base.spacing_mode = 1;
  facts.median = FindMedianSourceLineEnd(paragraph);
  // A median line end rules out the mixed-script one, which is looked for only when there is no
  // median.
  if (facts.median) {
    facts.median_attempt =
        std::all_of(paragraph.runs.begin(), paragraph.runs.end(),
                    [&](const layout::TextRun& run) {
                      // All runs must pass before the wrapping is compared, so a paragraph with
                      // one unfit run skips that step.
                      return VerifyRunTargetAdvances(run, true) && EndsWithinLineEdge(run, *facts.median);
                    }) &&
        // Natural wrapping that already breaks where the source did needs
        // no source positions.
        LineBreaksDifferAtWidth(paragraph, x, facts.base, true);
  } else {
    facts.mixed = FindMixedScriptLineEnd(paragraph);
    facts.mixed_attempt = facts.mixed && !HasFlushRightLines(paragraph);
  }
  return facts;
}

NaturalBudget MeasureNaturalBudget(const layout::Paragraph& paragraph, RunRange range, double x,
                                   std::optional<bool> room, std::optional<bool> condensed, bool allow_derived,
                                   std::optional<double> edge, const std::vector<LineBudget>* line_budgets) {
  // An empty range, or one that reaches past the runs, yields a default budget and not the
  // paragraph's base. The test comes before the facts are measured.
  if (range.first >= range.second || range.second > paragraph.runs.size()) return NaturalBudget{};
  return MeasureNaturalBudget(paragraph, range, x, MeasureNaturalBudgetFacts(paragraph, x, room, condensed),
                              allow_derived, edge, line_budgets);
}

NaturalBudget MeasureNaturalBudget(const layout::Paragraph& paragraph, RunRange range, double x,
                                   const NaturalBudgetFacts& facts, bool allow_derived, std::optional<double> edge,
                                   const std::vector<LineBudget>* line_budgets) {
  if (range.first >= range.second || range.second > paragraph.runs.size()) return NaturalBudget{};
  const NaturalBudget& base = facts.base;
  if (!facts.prose) return base;
  const std::optional<double>& median = facts.median;
  // The first edge present wins: median, mixed script, then the caller's. Only when all three are
  // absent may an edge be derived from the source lines.
  std::optional<double> found = median ? median : facts.mixed ? facts.mixed : edge;
  if (!found && allow_derived) found = MeasureSourceRightEdge(paragraph, x);

  if (found) {
    // For the median and mixed-script ends the paragraph facts already hold a verdict. An edge
    // from the caller or a derived one has to pass only the tests that follow.
    bool attempt = true;
    if (median) {
      attempt = facts.median_attempt;
    } else if (facts.mixed) {
      attempt = facts.mixed_attempt;
    }
    const layout::TextRun& lead = paragraph.runs.front();
    // The limit must lie close to the edge, from 0.05 pt before it to half the lead font size plus
    // 0.1 pt beyond. For an edge at 400 and 10 pt text that is 399.95 to 405.1.
    attempt = attempt && (lead.alignment == 0 || lead.alignment == 3) && std::isfinite(x) && x >= *found - 0.05 &&
              x <= *found + 0.5 * lead.font_size + 0.1;
    for (std::uint64_t k = range.first; attempt && k < range.second; ++k) {
      attempt = VerifyRunTargetAdvances(paragraph.runs[k], true);
    }
    if (attempt) {
      // Spacing after the last glyph is kept only for a line that more runs follow, in a paragraph
      // with a median end, and only if no blank run closes the line.
      const bool trailing = median.has_value() && range.second < paragraph.runs.size() &&
                            !HasTrailingBlankRun(paragraph, range);
      if (MeasuresInSourcePositions(paragraph, range, trailing)) {
        NaturalBudget budget = SourcePositionBudget();
        budget.trailing_spacing = trailing;
        return budget;
      }
    }
  }

  // The attempt with source positions above doesn't depend on these conditions, but the line
  // budgets and uniform spacing below do.
  if (paragraph.list_kind != layout::ListKind::kNone || !paragraph.inline_objects.empty() || DetectHangingLabelIndent(paragraph) ||
      !std::isfinite(x)) {
    return base;
  }
  // Declared outside the branch because `line_budgets` may point into it until the loop below has
  // finished.
  std::optional<std::vector<LineBudget>> derived;
  // AnalyzeSourceLineBudgets calls back into this function with `allow_derived` clear. Without
  // this test the two would call each other without end.
  if (line_budgets == nullptr && allow_derived) {
    derived = AnalyzeSourceLineBudgets(paragraph, x);
    if (derived) line_budgets = &*derived;
  }
  if (line_budgets != nullptr) {
    for (const LineBudget& line : *line_budgets) {
      // Only an exact match counts; a range that covers part of a line or several lines goes on to
      // the checks below. When line budgets exist, the last-line budget is not tried.
      if (line.line.first == range.first && line.line.end == range.second) return line.budget;
    }
  } else if (allow_derived) {
    if (const std::optional<LineBudget> last = MeasureLastLineBudget(paragraph, x)) {
      if (last->line.first == range.first && last->line.end == range.second) return last->budget;
    }
  }
  // Uniform spacing is judged over all the runs, so it can't answer for part of a paragraph.
  if (range.first == 0 && range.second == paragraph.runs.size()) return MeasureUniformSpacing(paragraph, x, base);
  return base;
}

// The result is all or nothing: one line that can't be fitted voids the budgets of the whole
// paragraph.
std::optional<std::vector<LineBudget>> AnalyzeSourceLineBudgets(const layout::Paragraph& paragraph, double x) {
  if (!std::isfinite(x) || paragraph.runs.empty() ||
      std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                  [](const layout::TextRun& run) { return run.alignment != 0; })) {
    return std::nullopt;
  }
  const std::vector<layout::PhysicalLine> lines = layout::SplitRunsIntoLines(paragraph.runs);
  bool ascii = true, letters = false, spaces = false;
  for (const layout::TextRun& run : paragraph.runs) {
    const std::string text = NormalizeRunWordText(run);
    ascii = ascii && IsAscii(text);
    letters = letters || std::any_of(text.begin(), text.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
              });
    spaces = spaces || text.find(' ') != std::string::npos;
  }
  const std::optional<double> median = FindMedianSourceLineEnd(paragraph);
  const bool ascii_justified = ascii && letters && spaces && median.has_value();
  const bool one_line_ascii = ascii && letters && spaces && lines.size() == 1;
  // Pure ASCII text goes on only if it has letters and spaces and either a median line end or a
  // single line. Text with other characters isn't held to this.
  if (ascii && !ascii_justified && !one_line_ascii) return std::nullopt;
  // A paragraph that the long-paragraph fit can handle gets no line budgets, so the two
  // corrections are never combined.
  if (HasLongParagraphFit(paragraph, x)) return std::nullopt;
  const std::optional<SourceLineStructure> structure =
      AnalyzeSourceLineStructure(paragraph, lines.size() == 1 && !ascii);
  // Both the ink and the pen must end by the limit, give or take 0.025 pt. The negated form also
  // refuses NaN.
  if (!structure || !(structure->visible_right <= x + 0.025) || !(structure->pen_right <= x + 0.025)) {
    return std::nullopt;
  }
  bool positions_required = false;
  if (ascii_justified) {
    if (lines.size() <= 2) return std::nullopt;
  } else if (median) {
    if (!structure->has_spaces) return std::nullopt;
    // Remembers that the lines have a common end, which calls for a stricter comparison with plain
    // setting at the end of the function.
    positions_required = true;
  }
  const bool plain_gapped = structure->gapped_runs && !structure->character_spaced &&
                            !structure->fitted_gaps && !structure->has_spaces;
  if (plain_gapped || one_line_ascii) {
    const layout::TextRun& first = paragraph.runs.front();
    if (!(std::fabs(first.left - paragraph.left) <= 0.025) ||
        !(std::fabs(structure->visible_right - (paragraph.left + paragraph.width)) <= 0.025)) {
      return std::nullopt;
    }
    // If uniform letter spacing already accounts for the line, it is left to that path. The probe
    // clears `allow_derived`, which keeps it from coming back here.
    const NaturalBudget probe = MeasureNaturalBudget(paragraph, {lines.front().first, lines.front().end}, x,
                                                     std::nullopt, std::nullopt, false, std::nullopt, nullptr);
    if (probe.spacing_mode == 2) return std::nullopt;
  }

  std::vector<LineBudget> budgets;
  bool shortened = false;
  for (const SourceLineRecord& record : structure->lines) {
    LineBudget entry{record.line, SourcePositionBudget()};
    // The further flag of the budget has no field of its own here: the
    // line compiler reads only the mode and the keyed corrections.
    const double start = paragraph.runs[record.line.first].left;
    if (ascii_justified) {
      const std::span<const layout::TextRun> runs(paragraph.runs.data() + record.line.first,
                                                  record.line.end - record.line.first);
      entry.budget.trailing_spacing =
          record.line.end < paragraph.runs.size() && TrimTrailingBlankRuns(runs).size() == runs.size();
    } else if (lines.size() > 1 && record.content_width + 0.1 > x - start + 1e-9) {
      // The line is brought 0.1 pt inside its room and the cut rounded up to whole twips. A
      // content of 100.02 in a room of 100 needs 0.12 pt and is cut by 0.15.
      const double shrink = std::ceil((record.content_width - (x - start) + 0.1) * 20.0 - 1e-8) / 20.0;
      // A line of one run already reaches the bound with 2 * 0.025 + 0.1 = 0.15, so more runs
      // don't raise it.
      const double cap =
          std::min(static_cast<double>(record.line.end - record.line.first + 1) * 0.025 + 0.1, 0.15000000000000002);
      if (shrink > cap + 1e-8) return std::nullopt;
      // The widest gap between runs is shortened first, and the widest space inside a run only if
      // that gap can't give enough. Either must keep its planned width: a gap of 3.0 planned at
      // 2.8 can lose 0.15, since 2.85 remains.
      if (record.widest_gap_run && record.widest_gap_planned <= record.widest_gap - shrink) {
        entry.budget.gap_run = record.widest_gap_run;
        entry.budget.gap_extra = -shrink;
      } else if (record.widest_space_run && record.widest_space_planned <= record.widest_space - shrink) {
        entry.budget.space_run = *record.widest_space_run;
        entry.budget.space_scalar = record.widest_space_scalar.value_or(0);
        entry.budget.space_extra = -shrink;
        entry.budget.has_space_extra = true;
      } else {
        return std::nullopt;
      }
      shortened = true;
    }
    budgets.push_back(entry);
  }
  if (positions_required || shortened) {
    // Budgets that force positions or shorten a line are given up when plain setting does as well:
    // it breaks at the same places and reproduces the source's glyph positions. If positions
    // aren't required, reproducing the spaces is enough.
    const bool room = HasRoomAfterEveryLine(paragraph, x);
    NaturalBudget plain;
    plain.spacing_mode = NeedsCondensedSpacing(paragraph, x, room) ? 1 : 0;
    plain.use_source_spaces = room;
    plain.wide_gaps = room;
    if (!LineBreaksDifferAtWidth(paragraph, x, plain, true) &&
        (ReproducesSourceGlyphPositions(paragraph, plain) ||
         (!positions_required && ReproducesSourceSpaces(paragraph, plain)))) {
      return std::nullopt;
    }
  }
  return budgets;
}

// Covers only the final line of prose with a median line end, and only from three lines upwards.
std::optional<LineBudget> MeasureLastLineBudget(const layout::Paragraph& paragraph, double x) {
  if (!std::isfinite(x) || paragraph.page_range_tail || !IsProse(paragraph) || paragraph.list_kind != layout::ListKind::kNone ||
      !paragraph.inline_objects.empty() || !FindMedianSourceLineEnd(paragraph)) {
    return std::nullopt;
  }
  const std::vector<layout::PhysicalLine> lines = layout::SplitRunsIntoLines(paragraph.runs);
  if (lines.size() < 3) return std::nullopt;
  const layout::PhysicalLine& last = lines.back();
  bool spaced_ideograph = false;
  for (std::uint64_t k = last.first; k < last.end; ++k) {
    const layout::TextRun& run = paragraph.runs[k];
    if (run.source_geometry == nullptr || run.source_geometry->has_clip_rectangle ||
        WordState(run).word_font_settled || run.vertical_align != 0) {
      return std::nullopt;
    }
    const std::optional<double> spacing = run.source_geometry->character_spacing;
    bool decoded = true;
    ForEachLeadScalar(run.text, [&](std::uint32_t scalar, std::size_t) {
      // U+FFFD is the Unicode replacement character and nothing lies above 0x10FFFF, so either one
      // counts as failed decoding and rules the budget out.
      if (scalar == 0xFFFD || scalar > 0x10FFFF) decoded = false;
      if (((scalar >= 0x3400 && scalar <= 0x9FFF) || (scalar >= 0x20000 && scalar <= 0x323AF)) && spacing &&
          *spacing > 0.025) {
        spaced_ideograph = true;
      }
      return decoded;
    });
    if (!decoded) return std::nullopt;
  }
  // At least one ideograph with a spacing above 0.025 pt must occur in the last line; spaced Latin
  // text alone doesn't qualify.
  if (!spaced_ideograph) return std::nullopt;
  // The last line is analysed as a paragraph of its own that starts at its first run and reaches
  // to x, so the lines above can't influence the result.
  layout::Paragraph tail =
      CopyParagraphWithRuns(paragraph, std::span<const layout::TextRun>(paragraph.runs).subspan(last.first));
  tail.left = paragraph.runs[last.first].left;
  tail.width = x - tail.left;
  const std::optional<SourceLineStructure> structure = AnalyzeSourceLineStructure(tail, false);
  // Ink and pen must each end at least 0.075 pt before the limit: with x = 400, no further right
  // than 399.925.
  if (!structure || structure->line_count != 1 || !structure->letter_spaced ||
      !(structure->visible_right + 0.1 <= x + 0.025) || !(structure->pen_right + 0.1 <= x + 0.025)) {
    return std::nullopt;
  }
  return LineBudget{last, SourcePositionBudget()};
}

namespace {

// Top of a stack of memos linked through `outer_`. Being thread-local, it needs no locking.
thread_local LongParagraphFitMemo* innermost_fit_memo = nullptr;

}  // namespace

// The memo knows its paragraph by address, so the paragraph must stay alive, in place and
// unchanged while the memo exists, or stored answers would no longer match it.
LongParagraphFitMemo::LongParagraphFitMemo(const layout::Paragraph& paragraph)
    : paragraph_(&paragraph), outer_(innermost_fit_memo) {
  innermost_fit_memo = this;
}

// Correct only when memos end in the reverse order of their creation and on the same thread, as
// local variables in nested scopes do.
LongParagraphFitMemo::~LongParagraphFitMemo() { innermost_fit_memo = outer_; }

bool HasLongParagraphFit(const layout::Paragraph& paragraph, double x) {
  if (!FindLongParagraphLineEnd(paragraph)) return false;
  // The search goes outwards through the stack, so an inner memo for another paragraph doesn't
  // hide the answers of an outer one. Without a memo for this paragraph the fit is computed on
  // each call.
  LongParagraphFitMemo* memo = innermost_fit_memo;
  while (memo != nullptr && memo->paragraph_ != &paragraph) memo = memo->outer_;
  if (memo != nullptr) {
    for (const auto& [limit, fit] : memo->answers_) {
      // Limits are compared exactly, so a value that differs only by rounding is compiled anew.
      if (limit == x) return fit;
    }
  }
  NaturalCompileOptions options;
  options.reflow = true;
  options.right_limit = x;
  // A limit the compiler refuses (not finite) holds no fit.
  const core::Result<std::vector<NaturalLine>> lines = CompileNaturalText(paragraph, options);
  const bool fit = lines && FitSourceSpaceLongParagraph(paragraph, *lines, x).has_value();
  // A refusal is stored as well, so a limit that failed once isn't compiled again while the memo
  // lives.
  if (memo != nullptr) memo->answers_.emplace_back(x, fit);
  return fit;
}

// Supplies an edge when no other is known: the visible right end of a letter-spaced paragraph of
// at least two lines. The long-paragraph fit takes precedence here too and leaves no edge.
std::optional<double> MeasureSourceRightEdge(const layout::Paragraph& paragraph, double x) {
  if (!std::isfinite(x) || layout::SplitRunsIntoLines(paragraph.runs).size() < 2) return std::nullopt;
  const std::optional<SourceLineStructure> structure = AnalyzeSourceLineStructure(paragraph, false);
  if (!structure || structure->line_count < 2 || !structure->letter_spaced) return std::nullopt;
  if (HasLongParagraphFit(paragraph, x)) return std::nullopt;
  return structure->visible_right;
}

}  // namespace nxpdf::docx
