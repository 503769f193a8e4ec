/*
 * Derives the Word paragraph properties of a text container from its first paragraph that has
 * runs, then plans the container under them. Alignment, line pitch and indents are settled in
 * points first and turned into twips afterwards; for a natural container the right indent comes
 * from a search that compiles trial layouts and also writes alignment, fitted limit and optical
 * budget back into the context. With an enabled flow that is no story flow, a proof then decides
 * between the exact and the at-least line rule, and it needs the finished twip values. The proof
 * may lay out the container on its way, and the planning entry point at the end reuses that layout
 * instead of compiling again.
 */
#include "docx/planning/natural/natural_text_context.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <utility>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/run_scalar_advances.h"
#include "docx/measure/run_segments.h"
#include "docx/measure/word_spacing.h"
#include "docx/measure/word_units.h"
#include "docx/planning/natural/columns.h"
#include "docx/planning/natural/common_right_edges.h"
#include "docx/planning/natural/line_breaks.h"
#include "docx/planning/natural/natural_budget.h"
#include "docx/planning/natural/natural_text_compile.h"
#include "docx/planning/natural/natural_text_plan.h"
#include "docx/planning/natural/source_fits.h"
#include "docx/planning/natural/source_line_band.h"
#include "docx/planning/natural/source_line_structure.h"

namespace nxpdf::docx {
namespace {

// 31680 twips are 1584 points, or 22 inches. Indents and tab stops are held within this range, on
// both sides of zero, after the layout feedback has moved them.
constexpr std::int64_t kLargestTwips = 31680;
// What a refused trial compilation measures against.
const std::vector<NaturalLine> kNoLines;

std::int64_t ClampTwips(std::int64_t twips) { return std::clamp(twips, -kLargestTwips, kLargestTwips); }

bool HasRuns(const StoryParagraph& entry) { return !entry.paragraph->runs.empty(); }

// The label x of a natural hanging label that every following line starts
// at, when the first paragraph has one.
std::optional<double> UsedHangingLabel(const layout::Paragraph& paragraph, std::optional<double> label) {
  if (!label) return std::nullopt;
  const auto lines = layout::SplitRunsIntoLines(paragraph.runs);
  // With one line there is no following line to confirm the hang, so the detected label is not
  // used.
  if (lines.size() < 2) return std::nullopt;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (std::fabs(paragraph.runs[lines[i].first].left - *label) > 0.5) return std::nullopt;
  }
  return label;
}

// The options every compilation of the right-indent search uses.
NaturalCompileOptions SearchOptions(const DocumentFlow& flow, const NaturalTextContext& context,
                                    const NaturalContextOptions& options, double right_limit) {
  // Whatever is read here from the flow, the context or the options must also be part of
  // NaturalRightIndentSearch::Inputs. Otherwise a stored search would be reused although its trial
  // compilations ran under different settings.
  NaturalCompileOptions compile;
  compile.reflow = true;
  compile.fit_single_run_lines = flow.intrusion;
  compile.first_line_at_run = context.first_line_indented;
  compile.list_paragraph = options.list_paragraph;
  compile.literal_list_marker = context.literal_list_marker;
  // This is a page x, not a width: callers pass the right edge of the available space minus the
  // indent being tried.
  compile.right_limit = right_limit;
  compile.use_common_right_edge = true;
  return compile;
}

// Passing needs geometry that is neither inexact nor replaced by actual text. It is a separate
// test from HasExactSourceGeometry, which the exact glyph and run shift decisions below use.
bool HasExactGeometry(const layout::TextRun& run) {
  return run.source_geometry != nullptr && !run.source_geometry->inexact && !run.source_geometry->actual_text;
}

// The right indent (points) that makes Word break a natural container's
// lines where the source did; settles the alignment, the fitted right limit
// and the optical source budget of `context` on the way.
double NaturalRightIndent(const std::vector<StoryParagraph>& container, const DocumentFlow& flow,
                          NaturalTextContext& context, const NaturalContextOptions& options, double available,
                          double left_offset, double left, std::optional<double> median,
                          std::optional<double> edge, std::optional<double> label, double r) {
  const layout::Paragraph& p = container.front().paragraph;
  const layout::TextRun& lead = p.runs.front();
  const bool single = container.size() == 1;
  const bool list = options.list_paragraph || context.literal_list_marker;
  // The page x of the right edge of the available width. The limit being tried is always e - r:
  // with left_x 72 and 468 points available, e is 540 and an indent of 36 puts the limit at 504. A
  // negative r lets the text run past e.
  const double e = context.left_x + available;
  const double size = lead.font_size;
  const std::vector<layout::PhysicalLine> lines = layout::SplitRunsIntoLines(p.runs);
  const bool measured_edge = single && !edge;
  if (measured_edge) {
    // This measures against the indent passed in, so it has to come before r is reset. An edge
    // found here makes the paragraph left aligned and counts as a known edge for the steps below.
    edge = MeasureSourceRightEdge(p, e - r);
    if (edge) context.alignment = 0;
  }

  // The incoming indent has served its purpose and the search starts from zero. Each later step
  // that matches overwrites the result of the earlier ones.
  r = 0.0;
  const double gap = available - left_offset - p.width;
  // A justified paragraph that stops clearly short of the column gets the gap as its indent. At
  // size 10 with 468 points of room, a width of 440 leaves 28, which lies between 5 and 40 and is
  // taken; a width of 465 leaves only 3 and r stays 0.
  if (single && IsJustifiedParagraph(p) && p.width >= 0.75 * (available - left_offset) &&
      gap >= std::max(0.5 * size, 5.0) && gap <= 4.0 * size && std::all_of(p.runs.begin(), p.runs.end(), HasExactGeometry)) {
    r = gap;
  }
  // The limit must clear the farthest run end, with 0.05 of slack for each run of the line and
  // 0.05 more. With an edge of 500 and a line of four runs ending at 503, reach becomes 503.25,
  // and with e at 540 the indent is 36.75.
  if (!median && edge && single && context.alignment == 0) {
    double reach = *edge + 0.1;
    for (const layout::PhysicalLine& line : lines) {
      double own = *edge;
      for (std::uint64_t k = line.first; k < line.end; ++k) own = std::max(own, p.runs[k].left + p.runs[k].width);
      reach = std::max(reach, own + 0.05 * static_cast<double>(line.end - line.first) + 0.05);
    }
    r = e - reach;
  }
  if (single && !list) {
    const std::optional<SourceLineWidthBand> band = AnalyzeParagraphSourceLines(p);
    // A band without plain marks overrides the values found so far, and the optical budget it sets
    // switches off all the fits below. Only the adjustment for a narrow single line at the end can
    // still change r.
    if (band && !band->plain_marks) {
      context.alignment = 0;
      context.optical_source_budget = true;
      r = e - band->lower;
    }
  }
  const bool optical = context.optical_source_budget;
  if (!optical && median) {
    bool settled = false;
    if (!lines.empty()) {
      const double w = e - r;
      const NaturalBudgetFacts facts = MeasureNaturalBudgetFacts(p, w, std::nullopt, std::nullopt);
      // The budget is asked for the whole paragraph first, from the first run of the first line to
      // the last run of the last. Only if that range gives mode 3 are the lines measured one by
      // one, and only if each of them agrees is a trial compiled.
      const NaturalBudget whole =
          MeasureNaturalBudget(p, {lines.front().first, lines.back().end}, w, facts, true, std::nullopt, nullptr);
      if (whole.spacing_mode == 3) {
        settled = true;
        double reach = *median;
        bool every_line = true;
        for (const layout::PhysicalLine& line : lines) {
          const std::span<const layout::TextRun> runs(p.runs.data() + line.first, line.end - line.first);
          for (const layout::TextRun& run : TrimTrailingBlankRuns(runs)) reach = std::max(reach, run.left + run.width);
          every_line =
              every_line &&
              MeasureNaturalBudget(p, {line.first, line.end}, w, facts, true, std::nullopt, nullptr).spacing_mode == 3;
        }
        if (every_line) {
          // A trial width the compiler refuses is no candidate.
          const core::Result<std::vector<NaturalLine>> trial =
              CompileNaturalText(p, SearchOptions(flow, context, options, w));
          const std::vector<NaturalLine>& compiled = trial ? *trial : kNoLines;
          const std::optional<double> lines_edge =
              trial ? MeasureLinesRightEdge(p, compiled, *median) : std::nullopt;
          const std::optional<double> widest =
              lines_edge ? MeasureWidestPredictedLine(p, compiled, *lines_edge) : std::nullopt;
          if (lines_edge && widest) {
            // The edges of the compiled lines replace the reach gathered from the source runs. If
            // the trial was refused or gave no edge, the source reach stands.
            reach = std::max(*lines_edge, *widest);
            // The limit recorded is w, at which the trial was compiled, while the indent below
            // follows from the new reach. One line without source positions leaves the limit
            // unset, and the later fits may then still run.
            if (std::all_of(compiled.begin(), compiled.end(),
                            [](const NaturalLine& line) { return line.source_positions; })) {
              context.fitted_right_limit = w;
            }
          }
        }
        // The extra 0.1 keeps a line that ends exactly at the reach from touching the limit: with
        // e at 540 and a reach of 520, r is 19.9 and the limit 520.1.
        r = e - reach - 0.1;
      }
    }
    if (!settled && single && HasUnnaturalLineBreaks(p, e - r) &&
        std::all_of(p.runs.begin(), p.runs.end(), [](const layout::TextRun& run) {
          return run.source_geometry != nullptr && run.source_geometry->character_spacing &&
                 *run.source_geometry->character_spacing >= 0.0 &&
                 MeasureRunScalarAdvances(run, nullptr, nullptr, false, 0, false, 0.0).has_value();
        })) {
      // Taking the maximum means this step can only narrow the text towards the median line end,
      // never widen it.
      r = std::max(r, e - *median - 0.1);
    }
  }
  // Evaluated once, before the next two fits. The second of them has to test the fitted limit
  // again, because the first may have set it in between.
  const bool plain = !list && single && !label && !optical && !context.fitted_right_limit;
  if (!median && plain && lines.size() > 3 && (context.alignment == 0 || context.alignment == 3)) {
    const double w = e - r;
    const core::Result<std::vector<NaturalLine>> compiled =
        CompileNaturalText(p, SearchOptions(flow, context, options, w));
    if (const std::optional<SourceSpaceFit> fit = compiled ? FitSourceSpaceLongParagraph(p, *compiled, w) : std::nullopt) {
      // The larger of the fitted edge and the lower bound wins, so the indent never cuts below the
      // narrowest width the fit allows. A success also turns a left aligned paragraph into a
      // justified one and, through the fitted limit, ends the search for another fit.
      r = e - std::max(fit->edge, fit->lower);
      context.alignment = 3;
      context.fitted_right_limit = w;
    }
  }
  if (!edge && plain && context.alignment == 0 && !context.fitted_right_limit) {
    const double w = e - r;
    const core::Result<std::vector<NaturalLine>> compiled =
        CompileNaturalText(p, SearchOptions(flow, context, options, w));
    if (const std::optional<SourceSpaceFit> fit = compiled ? FitSourceSpaceWithinWidth(p, *compiled, w) : std::nullopt) {
      r = e - std::max(fit->edge, fit->lower);
      context.fitted_right_limit = w;
    }
  }
  if (!median && single && !context.literal_list_marker && context.alignment == 0 && !label && !optical &&
      !context.fitted_right_limit && (list || lead.left > p.left + 0.5)) {
    // Both line starts pass through whole twips and back, the same conversion the left and first
    // line indents get when they are written. The fit thus works with the starts Word will
    // receive. A list paragraph has no first line offset here, because its marker hangs to the
    // left of the text.
    const double following = context.left_x + static_cast<double>(PointsToPositiveTwips(left)) / 20.0;
    const double first =
        following + (list ? 0.0 : static_cast<double>(PointsToPositiveTwips(lead.left - p.left)) / 20.0);
    const double w = e - r;
    const core::Result<std::vector<NaturalLine>> compiled =
        CompileNaturalText(p, SearchOptions(flow, context, options, w));
    if (const std::optional<SourceSpaceFit> fit = compiled ? FitSourceSpaceToLineStarts(p, *compiled, w, first, following) : std::nullopt) {
      // The fitted interval is turned into whole twips of indent; the upper limit gives the
      // smallest indent, and 1e-8 absorbs rounding noise at exact bounds. With e at 540 and limits
      // 519.98 to 520.03, low and high are both 400 and r is 20. Limits 520.01 to 520.04 give low
      // 400 and high 399: no whole twip fits and r is left alone.
      const double low = std::ceil((e - fit->upper) * 20.0 - 1e-8);
      const double high = std::floor((e - fit->lower) * 20.0 + 1e-8);
      if (low <= high) {
        const double preferred = std::clamp(fit->edge, fit->lower, fit->upper);
        r = std::clamp(static_cast<double>(std::llround((e - preferred) * 20.0)), low, high) / 20.0;
        context.fitted_right_limit = w;
      }
    }
  }
  // A very short single line that sticks out past the column gets a negative indent so that it is
  // not broken. At size 12, a width of 20 at offset 460 in a 468 point column is 12 over, and r
  // becomes -12.1. An overhang larger than the font size is left as it is.
  if (!list && lines.size() == 1 && HasExactGeometry(lead) && p.width <= 2.0 * size) {
    const double over = p.width + left_offset - available;
    if (over > 0.0 && over <= size) r = -over - 0.1;
  }
  return r;
}

}  // namespace

// The steps depend on their order: alignment comes before the indents that branch on it, the
// right-indent search before the twip conversion, the feedback correction after it, and the line
// rule last, since its proof plans with the finished context. Entries without runs are filtered
// out, and the result is invalid only when none with runs remains or a page index is out of range.
NaturalTextContext BuildNaturalTextContext(const std::vector<StoryParagraph>& container,
                                           std::span<const layout::Page> pages, const layout::Page& page,
                                           const DocumentFlow& flow, const NaturalContextOptions& options,
                                           NaturalContextPlans* plans) {
  NaturalTextContext context;
  if (container.empty() || std::any_of(container.begin(), container.end(), [&](const StoryParagraph& entry) {
        return entry.page >= pages.size();
      }))
    return context;
  // An entry without runs (a paragraph of pictures only) has nothing to
  // derive properties from; the others still do.
  if (!std::all_of(container.begin(), container.end(), HasRuns)) {
    std::vector<StoryParagraph> with_runs;
    std::copy_if(container.begin(), container.end(), std::back_inserter(with_runs), HasRuns);
    if (with_runs.empty()) return context;
    // The call recurses once at most, as each remaining entry has runs. It goes without `plans`,
    // so nothing stored is read or filled for the reduced container.
    return BuildNaturalTextContext(with_runs, pages, page, flow, options);
  }
  const StoryParagraph& first = container.front();
  const layout::Paragraph& paragraph = first.paragraph;
  const layout::TextRun& lead = paragraph.runs.front();
  const bool single = container.size() == 1;
  // The right-indent search and the exact line pitch trial compile the first
  // paragraph at the same limits; it stays as it is while the context is built.
  LongParagraphFitMemo long_fits(paragraph);

  context.valid = true;
  context.kinsoku = DetectAsciiCodeBlock(container, options.code_block_detection);
  const std::optional<double> median = FindMedianSourceLineEnd(paragraph);
  // A median always fills the edge as well, so an empty edge later implies that there is no
  // median.
  std::optional<double> edge = median ? median : FindMixedScriptLineEnd(paragraph);

  const bool natural = IsNaturalTextContainer(container, flow);
  context.natural = natural;
  context.word_wrap_off = false;
  context.literal_list_marker = UsesLiteralListMarker(paragraph);
  const bool list = options.list_paragraph || context.literal_list_marker;
  // Only a physical paragraph sets this. A natural one gets its first line indent further down
  // without the flag, which therefore stays false throughout the right-indent search.
  context.first_line_indented = !natural && single && !list && lead.left > paragraph.left + 0.5;

  // Centre and right are taken from the first run for either kind of container. Justified is given
  // to natural containers only: a physical paragraph whose first run has alignment 3 stays at 0.
  if (lead.alignment == 1 || lead.alignment == 2) {
    context.alignment = lead.alignment;
  } else if (natural && (median || HasFlushRightLines(paragraph) || lead.alignment == 3)) {
    context.alignment = 3;
  }

  context.line_pitch_twips = std::max<std::int64_t>(1, std::llround(20.0 * MeasureParagraphLinePitch(paragraph)));
  context.space_before_twips = PointsToPositiveTwips(options.space_before);
  context.space_after_twips = PointsToPositiveTwips(options.space_after);
  context.page_break_before = options.page_break_before;

  // A physical paragraph whose space before holds a whole line takes its
  // page break and space as spacer paragraphs, which Word does not drop at
  // the top of a page.
  if (!flow.enabled && !natural && options.page_break_before && !options.column_start &&
      context.line_pitch_twips <= context.space_before_twips) {
    const double column_left = first.full_width || flow.column_count < 2 ? flow.left_margin
                                                                               : GetColumnLeft(flow, first.column);
    // The space and the break are moved, not copied: left in the paragraph as well, they would
    // apply twice. With a pitch of 240 twips, a space before of 360 is deferred and one of 200
    // stays where it is.
    context.deferred_space_before_twips = context.space_before_twips;
    context.deferred_x_offset = paragraph.left - column_left;
    context.deferred_page_break = true;
    context.space_before_twips = 0;
    context.page_break_before = false;
  }

  std::uint64_t column = 0;
  if (!first.full_width &&
      (IsValidColumnLayout(flow) || (flow.column_count >= 2 && flow.column_width > 0.0))) {
    context.column_bound = true;
    // A column index beyond the last one falls back to the last column.
    column = std::min<std::uint64_t>(flow.column_count - 1, first.column);
    context.left_x = GetColumnLeft(flow, column);
  } else {
    context.left_x = flow.left_margin;
  }
  const double available = context.column_bound ? GetColumnWidth(flow, column)
                                                     : page.width - flow.left_margin - flow.right_margin;

  const double left_offset = paragraph.left - context.left_x;
  // Word places a list marker at the left indent minus the hanging indent, so the left indent must
  // include the list indent. An offset of 18 with a list indent of 18 gives a left indent of 36, a
  // hanging indent of 18 and a marker back at 18.
  double left = left_offset + (list ? paragraph.list_indent : 0.0);
  const std::optional<double> label = natural && !list ? DetectHangingLabelIndent(paragraph) : std::nullopt;
  const std::optional<double> used_label = UsedHangingLabel(paragraph, label);
  // The left indent moves to where the following lines start, and a negative first line indent
  // later brings the label back. With the first run at 72 and the label at 90, the left indent
  // grows by 18 and the first line indent becomes -360 twips.
  if (used_label) left += *used_label - lead.left;

  double right = 0.0;
  if (!list && context.alignment == 1) {
    const double gap = available - (paragraph.width + left_offset);
    // Both indents give up the same amount, which widens the box without moving its centre. With
    // 468 available, offset 100, width 200 and size 12, the gap is 168 and the shift is capped at
    // 24: the indents become 76 and 144, and the centre stays at 200. The lower bound of 0 keeps a
    // negative offset or gap from narrowing the box.
    const double shift = std::clamp(std::min(left_offset, gap), 0.0, std::max(2.0 * lead.font_size, 12.0));
    left = left_offset - shift;
    right = gap - shift;
  } else if (!list && context.alignment == 2) {
    // Right aligned text is held by its right indent alone; the left side is opened up fully so
    // that the line has room.
    left = 0.0;
    right = std::max(0.0, available - left_offset - paragraph.width);
  }
  if (natural) {
    // Taken before the search runs, because the search may change context.alignment and the record
    // must hold the value it started from.
    const NaturalRightIndentSearch::Inputs inputs{
        .paragraph = &paragraph,
        .single = single,
        .list = options.list_paragraph,
        .fit_single_run_lines = flow.intrusion,
        .first_line_indented = context.first_line_indented,
        .literal_list_marker = context.literal_list_marker,
        .alignment = context.alignment,
        .left_x = context.left_x,
        .available = available,
        .left_offset = left_offset,
        .left = left,
        .right = right,
        .median = median,
        .edge = edge,
        .label = label,
    };
    const NaturalRightIndentSearch* known = plans != nullptr ? plans->right_indent.get() : nullptr;
    if (known != nullptr && known->inputs == inputs) {
      // NaturalRightIndent returns its result partly through the context, so all four values have
      // to be restored. A further context field written by the search would have to be stored and
      // restored here too.
      right = known->right_indent;
      context.alignment = known->alignment;
      context.fitted_right_limit = known->fitted_right_limit;
      context.optical_source_budget = known->optical_source_budget;
    } else {
      right = NaturalRightIndent(container, flow, context, options, available, left_offset, left, median, edge,
                                 label, right);
      if (plans != nullptr) {
        plans->right_indent = std::make_shared<const NaturalRightIndentSearch>(NaturalRightIndentSearch{
            inputs, right, context.alignment, context.fitted_right_limit, context.optical_source_budget});
      }
    }
  }
  context.right_indent = right;

  if (!natural && lead.alignment == 0) {
    // One run with exact geometry anywhere in the container is enough, not only in the first
    // paragraph.
    const bool exact = std::any_of(container.begin(), container.end(), [](const StoryParagraph& entry) {
      return std::any_of(entry.paragraph->runs.begin(), entry.paragraph->runs.end(), HasExactSourceGeometry);
    });
    context.exact_source_glyphs = exact;
  }

  context.left_indent_twips = PointsToPositiveTwips(left);
  if (natural) {
    // A natural indent may be negative, as for a narrow line that overhangs its column. A physical
    // one is raised to at least 1 before the extra room is taken off, so a right indent of 0 with
    // exact glyphs becomes -599.
    context.right_indent_twips = std::llround(20.0 * right);
  } else {
    context.right_indent_twips =
        std::max<std::int64_t>(1, std::llround(20.0 * right)) - (context.exact_source_glyphs ? 600 : 0);
  }

  if (list) {
    context.hanging_indent_twips = PointsToPositiveTwips(paragraph.list_indent);
  } else if (natural || context.first_line_indented) {
    context.first_line_indent_twips = used_label ? std::llround(20.0 * (lead.left - *used_label))
                                                 : PointsToPositiveTwips(lead.left - paragraph.left);
  }

  if (!natural && !list) {
    context.tab_stops = CollectParagraphTabStops(paragraph, context.left_x, false);
  } else if (natural && !list) {
    // A reflowed contents entry's leader tab needs its right stop: without
    // one Word sends the page number to the next default stop, undotted.
    std::vector<WordTabStop> label_stop;
    // The stop is added for a detected label even when the following lines do not start there and
    // no hanging indent was made from it.
    if (label) label_stop.push_back({PointsToPositiveTwips(*label - context.left_x), 0, false});
    context.tab_stops = CollectContentsEntryStops(paragraph, context.left_x, std::move(label_stop));
  }

  // Layout feedback saw Word place this paragraph off its source x: move
  // the indents and stops back by what it measured.
  if (!natural && first.geometry) {
    // Left indent and stops move by the shift and the right indent by its opposite, which keeps
    // the text width unless a value is clamped: a correction of 1.5 points is 30 twips. First line
    // and hanging indents are relative to the left indent and follow it without a change.
    const std::int64_t shift = std::llround(20.0 * first.geometry->horizontal_correction);
    context.left_indent_twips = ClampTwips(context.left_indent_twips + shift);
    context.right_indent_twips = ClampTwips(context.right_indent_twips - shift);
    for (WordTabStop& stop : context.tab_stops) stop.position = ClampTwips(stop.position + shift);
    context.deferred_x_offset += static_cast<double>(shift) / 20.0;
  }
  if (natural && flow.enabled) {
    // The width of the first line, which is what a one-line paragraph must fit. With 468 points
    // available and indents of 400 right, 360 left and -360 first line, it is 448.
    const double width = available - static_cast<double>(context.right_indent_twips + context.left_indent_twips +
                                                          context.first_line_indent_twips.value_or(0)) /
                                         20.0;
    // Read back from the rounded twips, so the proof tests the height that will be written: a
    // measured 13.83 becomes 277 twips and is tested as 13.85.
    const double pitch = static_cast<double>(context.line_pitch_twips) / 20.0;
    bool exact = false;
    if (!flow.story_flow) {
      // Proving the held plan costs a check and often a copy: done only when
      // the proof plans the container.
      std::function<std::shared_ptr<const WordNaturalTextPlan>()> compiled;
      if (plans != nullptr) {
        compiled = [&] {
          // The proof plans under the exact line rule, so a held plan has to be checked against a
          // context with that rule.
          NaturalTextContext exact_rule = context;
          exact_rule.at_least_line_rule = false;
          return ProveNaturalTextPlanAlike(plans->held, container, pages, flow, exact_rule);
        };
      }
      exact = ProveExactLinePitch(container, width, pitch, flow, page, context, compiled,
                                  plans != nullptr ? &plans->exact : nullptr);
    }
    context.at_least_line_rule = !exact;
  }
  if (context.at_least_line_rule) {
    // The paragraph mark takes the size of the first visible baseline run,
    // so that an empty last line is no taller than the text.
    for (std::size_t k = 0; k < paragraph.runs.size(); ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      if (run.vertical_align == 0 && !TrimTrailingBlankRuns({&run, 1}).empty()) {
        context.paragraph_mark_run = k;
        break;
      }
    }
  }
  return context;
}

// Only the list flag is derived here. Page break and spacing options keep their defaults, so the
// context has no deferred space or break.
WordNaturalParagraphLayout PlanContainerPhysicalParagraph(
    const std::vector<StoryParagraph>& container, const DocumentFlow& flow, const layout::Page& page,
    std::shared_ptr<const NaturalRightIndentSearch>* right_indent) {
  if (container.empty()) return PlanPhysicalParagraph(container, flow, page, NaturalTextContext{});
  // The context is derived from the first paragraph alone, on page 0 of the
  // one page given; a lone paragraph already there (every page plan's
  // container) serves as it is, without a copy of its runs.
  std::vector<StoryParagraph> copied;
  if (container.size() != 1 || container.front().page != 0) {
    copied.push_back(container.front());
    // Any other page index would fail the range check against the single page passed on and leave
    // the context invalid.
    copied.front().page = 0;
  }
  const std::vector<StoryParagraph>& lead = copied.empty() ? container : copied;
  NaturalContextOptions options;
  options.list_paragraph = lead.front().paragraph->list_kind != layout::ListKind::kNone;
  NaturalContextPlans plans;
  const NaturalTextContext context = BuildNaturalTextContext(lead, {&page, 1}, page, flow, options, &plans);
  // Only a search of the container's own paragraph object can serve it again.
  if (right_indent != nullptr && copied.empty()) *right_indent = std::move(plans.right_indent);
  // A lone paragraph was planned on the way when its exact line pitch was
  // tried (the lead differs only in its page index, which a plan compiled
  // for one page does not read): under this very context when it keeps the
  // exact line rule, else under one that compiles alike.
  if (plans.exact && container.size() == 1) {
    // A longer container can produce an exact plan too, but only for its copied first paragraph,
    // hence the size test before this.
    if (!context.at_least_line_rule) return std::move(*plans.exact);
    return PlanPhysicalParagraph(container, flow, page, context, plans.exact->natural_text_plan);
  }
  return PlanPhysicalParagraph(container, flow, page, context);
}

}  // namespace nxpdf::docx

namespace nxpdf::docx {

namespace {

// A word drawn with a ligature glyph (a TeX "fi") has no ink box of its own.
// Its letters reach no higher or lower than the same font's other words in
// the paragraph: it takes the tallest extent among those, shifted by its own
// position, or none when no such word was measured. The extents by font are
// gathered once per paragraph, on the first word that needs them.
class BorrowedExtents {
 public:
  // Keeps a reference to the paragraph and, once gathered, pointers to its runs: the paragraph
  // must outlive this object and its runs must not move or change meanwhile.
  explicit BorrowedExtents(const layout::Paragraph& paragraph) : paragraph_(paragraph) {}

  std::optional<std::pair<double, double>> For(const layout::TextRun& run, std::optional<std::int64_t> shift) {
    if (run.source_geometry == nullptr || run.source_geometry->has_clip_rectangle ||
        WordState(run).word_font_settled) {
      return std::nullopt;
    }
    if (!gathered_) Gather();
    for (const Tallest& t : tallest_) {
      if (!SameFace(*t.run, run)) continue;
      // Shifts count half points, and the gathered extents were measured at shift 0. With a shift
      // of 6, an ascent of 8 and a descent of 2 become 11 and -1.
      const double half = static_cast<double>(shift.value_or(0)) * 0.5;
      return std::pair{t.ascent + half, t.descent - half};
    }
    return std::nullopt;
  }

 private:
  static bool SameFace(const layout::TextRun& a, const layout::TextRun& b) {
    // The size is compared exactly, and extents are never scaled from one size to another.
    return a.font_family == b.font_family && a.bold == b.bold && a.italic == b.italic && a.font_size == b.font_size;
  }

  struct Tallest {
    const layout::TextRun* run = nullptr;  // the first measured word of the face
    double ascent = 0.0;
    double descent = 0.0;
  };

  void Gather() {
    // Set even if nothing can be measured, so that a paragraph without usable words is not scanned
    // again for each ligature.
    gathered_ = true;
    for (const layout::TextRun& other : paragraph_.runs) {
      if (TrimTrailingBlankRuns({&other, 1}).empty()) continue;
      const std::optional<std::pair<double, double>> own = MeasureRunVerticalExtent(other, 0);
      if (!own) continue;
      auto found =
          std::find_if(tallest_.begin(), tallest_.end(), [&](const Tallest& t) { return SameFace(*t.run, other); });
      // A paragraph holds few fonts: a short list serves as the index.
      if (found == tallest_.end()) {
        tallest_.push_back({&other, own->first, own->second});
        continue;
      }
      // The two maxima are independent and may come from different words: extents of (8, 1) and
      // (7, 3) combine to (8, 3).
      found->ascent = std::max(found->ascent, own->first);
      found->descent = std::max(found->descent, own->second);
    }
  }

  const layout::Paragraph& paragraph_;
  bool gathered_ = false;
  std::vector<Tallest> tallest_;
};

// The shift the writer gives a run: besides what moves a run onto the line
// baseline, a run already placed on it without super- or subscript (a
// footnote mark set by its own rise) keeps its source height through
// w:position, and its glyphs stand that much higher in the line box.
std::optional<std::int64_t> WrittenRunShift(const layout::TextRun& run, double baseline) {
  if (const std::optional<std::int64_t> shift = ComputeRunPositionShift(run, baseline)) return shift;
  // This fallback takes only runs already assigned to the line baseline, within 0.025 points. The
  // negated comparison also turns away a NaN.
  if (run.vertical_align != 0 || !run.explicit_baseline || !HasExactSourceGeometry(run) ||
      !(std::fabs(*run.explicit_baseline - baseline) <= 0.025)) {
    return std::nullopt;
  }
  // Word's largest shift is 1584 pt.
  const double distance = *run.explicit_baseline - run.source_geometry->baseline_point[1];
  if (!std::isfinite(distance) || std::fabs(distance) < 0.25 || std::fabs(distance) > 1584.0) return std::nullopt;
  // The result is in half points, and the 0.25 minimum is the smallest distance that still rounds
  // to 1. An explicit baseline of 200 with a source baseline of 196.4 gives 3.6 points, written as
  // 7.
  return std::llround(2.0 * distance);
}

}  // namespace

// Runs in two stages. First each run's ink is held against a fixed split of the line height; if
// all fit, little more is asked. Otherwise a stricter path checks the structure, the baselines
// and, if needed, the planned lines. Any run that cannot be measured gives false, and the caller
// then falls back to the at-least rule.
bool ProveExactLinePitch(const std::vector<StoryParagraph>& container, double width, double pitch,
                         const DocumentFlow& flow, const layout::Page& page, const NaturalTextContext& context,
                         const std::function<std::shared_ptr<const WordNaturalTextPlan>()>& compiled,
                         std::optional<WordNaturalParagraphLayout>* exact_plan) {
  if (container.size() != 1 || !std::isfinite(width) || !(width > 0.0)) return false;
  const layout::Paragraph& p = container.front().paragraph;
  const std::vector<layout::PhysicalLine> lines = layout::SplitRunsIntoLines(p.runs);
  // Per run: its shift against its line's baseline and its extent.
  struct Measured {
    std::optional<std::int64_t> shift;
    double ascent = 0.0;
    double descent = 0.0;
  };
  std::vector<Measured> measured(p.runs.size());
  std::vector<double> baselines(lines.size());
  bool unshifted_fits = true, shifted_fits = true, shifted = false;
  BorrowedExtents borrowed(p);
  double largest_ascent = 0.0, largest_descent = 0.0;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const layout::TextRun& first = p.runs[lines[li].first];
    double baseline = first.source_geometry ? first.source_geometry->baseline_point[1] : first.font_size * layout::kBaselineToTopEm + first.top;
    // The first run's baseline stands for the whole line, and an explicit one takes precedence
    // over the source geometry.
    if (first.explicit_baseline) baseline = *first.explicit_baseline;
    baselines[li] = baseline;
    for (std::uint64_t k = lines[li].first; k < lines[li].end; ++k) {
      const layout::TextRun& run = p.runs[k];
      Measured& m = measured[k];
      m.shift = WrittenRunShift(run, baseline);
      const layout::TextRun::SourceGeometry* g = run.source_geometry.get();
      if (g == nullptr) return false;
      const bool qualifies = !g->inexact && !g->actual_text &&
                             (!g->has_clip_rectangle || WordState(run).word_glyph_ink_em.has_value()) &&
                             (run.vertical_align == 0 || m.shift.has_value()) && run.alignment == 0 &&
                             WordState(run).target_advances != nullptr &&
                             ComputeAscentFraction(run.font_metrics.ascent, run.font_metrics.descent).has_value();
      if (!qualifies) return false;
      const std::string text = NormalizeRunWordText(run);
      if (WordState(run).target_advances->size() != layout::CountUtf8CodePoints(text) ||
          std::any_of(WordState(run).target_advances->begin(), WordState(run).target_advances->end(),
                      [](double a) { return !std::isfinite(a) || a < 0.0; })) {
        return false;
      }
      // A blank run must still pass the tests above, but it has no ink: its extents stay 0 and
      // count neither towards the fit nor towards the largest values.
      if (TrimTrailingBlankRuns({&run, 1}).empty()) continue;
      std::optional<std::pair<double, double>> extent = MeasureRunVerticalExtent(run, m.shift);
      if (!extent) extent = borrowed.For(run, m.shift);
      if (!extent) return false;
      m.ascent = extent->first;
      m.descent = extent->second;
      const double half = static_cast<double>(m.shift.value_or(0)) * 0.5;
      double up = m.ascent - half, down = m.descent + half;
      // Zero extents stay zero when the shift is taken out, instead of turning into a false
      // overhang on one side.
      if (m.ascent == 0.0 && m.descent == 0.0) up = down = 0.0;
      unshifted_fits = unshifted_fits && 0.8 * pitch >= up + 0.05 && (1.0 - 0.8) * pitch >= down + 0.05;
      // Four fifths of the pitch lie above the baseline and one fifth below, with 0.05 to spare on
      // each side. At a pitch of 12 that is 9.6 and 2.4: an ascent of 9.5 fits, a descent of 2.4
      // does not.
      shifted_fits = shifted_fits && 0.8 * pitch >= m.ascent + 0.05 && (1.0 - 0.8) * pitch >= m.descent + 0.05;
      shifted = shifted || m.shift.value_or(0) != 0;
      largest_ascent = std::max(largest_ascent, m.ascent);
      largest_descent = std::max(largest_descent, m.descent);
    }
  }
  NaturalTextContext exact = context;
  exact.at_least_line_rule = false;
  // The container planned under the exact line rule, at most once.
  std::optional<WordNaturalParagraphLayout> own;
  std::optional<WordNaturalParagraphLayout>& planned = exact_plan != nullptr ? *exact_plan : own;
  // A plan left by an earlier call must not pass for this one's. The slot stays empty when the
  // answer is reached without planning.
  planned.reset();
  const auto exact_plan_of = [&]() -> const WordNaturalParagraphLayout& {
    if (!planned) planned = PlanPhysicalParagraph(container, flow, page, exact, compiled ? compiled() : nullptr);
    return *planned;
  };
  const auto one_line_fits = [&] {
    const WordNaturalParagraphLayout& plan = exact_plan_of();
    return plan.target_wrap_estimate && plan.lines.size() == 1 && plan.lines.front().width <= width + 0.025;
  };
  // Several lines that fit the split pass without any planning. A single line must also be
  // predicted to stay on one line within the width.
  if (shifted_fits) return lines.size() != 1 || one_line_fits();

  if ((p.role != "P" && p.role != "BlockQuote") || p.list_kind != layout::ListKind::kNone || !p.inline_objects.empty()) return false;
  // A single line continues only if a shift alone broke the fit: its letters have to fit with the
  // shift taken out.
  if (lines.size() == 1 && (!shifted || !unshifted_fits || !one_line_fits())) return false;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    if (!std::isfinite(baselines[li])) return false;
    // Each baseline is compared with the one before, not with the first, so small deviations may
    // add up: at a pitch of 12, baselines of 100, 112.08 and 124.16 pass.
    if (li > 0 && !(std::fabs(baselines[li] - (baselines[li - 1] + pitch)) <= 0.1)) return false;
    for (std::uint64_t k = lines[li].first; k < lines[li].end; ++k) {
      const layout::TextRun& run = p.runs[k];
      if (WordState(run).word_font_settled || WordState(run).optical_cell != nullptr || !run.has_fill ||
          run.has_stroke) {
        return false;
      }
      if (!measured[k].shift && !(std::fabs(layout::RunBaseline(run) - baselines[li]) <= 0.025)) return false;
      // Neighbours are taken from the same line only; the first and last run of a line have none
      // on their outer side.
      const layout::TextRun* previous = k > lines[li].first ? &p.runs[k - 1] : nullptr;
      const layout::TextRun* next = k + 1 < lines[li].end ? &p.runs[k + 1] : nullptr;
      if (!MeasureRunScalarAdvances(run, previous, next, false, 0, false, 0.0)) return false;
    }
  }
  // The sum may fit where the fixed split does not: at a pitch of 12, an ascent of 9.8 exceeds its
  // share of 9.6, but with a largest descent of 2 the total of 11.9 passes and no plan is needed.
  if (pitch >= largest_descent + largest_ascent + 0.1) return true;
  const WordNaturalParagraphLayout& plan = exact_plan_of();
  if (!plan.target_wrap_estimate || !plan.first_baseline_calibrated || plan.lines.size() != lines.size()) {
    return false;
  }
  for (std::size_t j = 0; j < plan.lines.size(); ++j) {
    const PredictedLine& line = plan.lines[j];
    for (std::uint64_t q = line.first_scalar; q < line.next_first_scalar; ++q) {
      const ScalarSource& source = plan.scalar_sources[q];
      // Each predicted line must hold only characters of the source line with the same index, so
      // equal line counts with different breaks are refused.
      if (source.fragment != 0 || source.line != j) return false;
    }
    for (std::uint64_t k = lines[j].first; k < lines[j].end; ++k) {
      // The ink is tested against the height of the whole paragraph, not of its own line, so it
      // may reach into a neighbouring line. With a baseline of 9.6, an ascent of 9.5 leaves 0.1
      // and passes, while 9.58 leaves 0.02 and fails.
      if (!(line.baseline - measured[k].ascent >= 0.05) ||
          !(plan.estimated_height >= line.baseline + measured[k].descent + 0.05)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace nxpdf::docx
