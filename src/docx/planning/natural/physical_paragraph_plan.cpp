/*
 * Predicts the lines Word would wrap a container of paragraphs into, with their heights and
 * baselines. PlanPhysicalParagraph checks the container, works out the line widths and obtains a
 * text plan, whose runs AppendRunPlanScalars flattens into one list of scalars with advances and
 * line metrics. FillLines then breaks that list greedily. A step that cannot measure its input
 * hands back a reason string, and Refuse turns that into a layout without lines, so
 * target_wrap_estimate tells whether the heights and baselines mean anything.
 */
#include "docx/planning/natural/physical_paragraph_plan.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/unicode.h"
#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/columns.h"
#include "docx/planning/natural/line_breaks.h"
#include "docx/planning/natural/natural_text_context.h"
#include "docx/planning/natural/natural_text_plan.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {
namespace {

// Word's line filling sees at most this many scalars of one container.
constexpr std::size_t kScalarLimit = std::size_t{1} << 20;
// Points of slack on each line's room: at a width of 100, advances summing to 100.02 still fit and
// 100.03 do not.
constexpr double kFit = 0.025;

// One scalar as the line filling sees it; kept only while planning.
struct PlannedScalar {
  std::uint32_t value = 0;  // 10 for a line break
  double advance = 0.0;
  RunLineMetrics metrics;
};

// The two vectors run in parallel: entry i of sources tells where scalar i came from, and the
// scalar indices in PredictedLine count into both. Push to both or to neither.
struct ScalarPlan {
  std::vector<PlannedScalar> scalars;
  std::vector<ScalarSource> sources;
};

bool Within(std::uint32_t scalar, std::uint32_t low, std::uint32_t high) { return scalar >= low && scalar <= high; }

// Scripts whose advances Word may take one scalar at a time.
bool IsMeasurableScalar(std::uint32_t scalar) {
  // The gaps leave out control characters below the space, combining mark blocks, the scripts from
  // Hebrew through Thai, the zero-width joiners and the surrogates. One such scalar makes
  // DecodePlanScalars give up on the whole text.
  return Within(scalar, 0x20, 0x2FF) || Within(scalar, 0x370, 0x58F) || Within(scalar, 0xE80, 0x1AAF) ||
         Within(scalar, 0x1B00, 0x1DBF) || Within(scalar, 0x1E00, 0x200B) || Within(scalar, 0x200E, 0x20CF) ||
         Within(scalar, 0x2100, 0xD7FF) || Within(scalar, 0xE000, 0x10FFFF);
}

// Returns nothing on success and the refusal reason otherwise.
std::optional<std::string> AppendRunPlanScalars(const NaturalTextRun& record, const ScalarSource& source,
                                                const NaturalTextContext& context, const DocumentFlow& flow,
                                                ScalarPlan& plan) {
  if (record.kind == NaturalRunKind::kInlinePicture) return "inline_graphic";
  if (record.kind == NaturalRunKind::kLeaderTab) return "leader_tab";
  const layout::TextRun& run = TextRunOf(record);
  if (WordState(run).legacy_charset_line_box) return "legacy_charset_line_box";
  const bool line_gap = context.at_least_line_rule && flow.story_flow;
  const std::optional<RunLineMetrics> metrics = MeasureRunLineMetrics(run, record.baseline_shift, line_gap);
  if (!metrics) return "unmeasured_target_text";
  if (record.kind == NaturalRunKind::kPlainTab) {
    if (plan.scalars.size() >= kScalarLimit) return "paragraph_size_limit";
    // The tab becomes a space as wide as the distance from the tab position to the text after it:
    // a tab at 72 before text at 90 gives 18 points. As a space it may hang past the line's end
    // and is trimmed there.
    const double width = run.left - record.tab_position;
    if (!std::isfinite(width) || width < 0.0) return "unmeasured_label_tab";
    plan.scalars.push_back({0x20, width, *metrics});
    ScalarSource tab = source;
    tab.synthesized = true;
    tab.role = 3;
    plan.sources.push_back(tab);
    return std::nullopt;
  }
  std::vector<std::size_t> offsets;
  const std::optional<std::vector<std::uint32_t>> scalars = DecodePlanScalars(record.text);
  // Advances are looked up by scalar index below, so the counts have to agree.
  if (!scalars || scalars->size() != record.scalar_advances.size()) return "unmeasured_target_text";
  if (plan.scalars.size() + scalars->size() > kScalarLimit) return "paragraph_size_limit";
  if (std::any_of(record.scalar_advances.begin(), record.scalar_advances.end(),
                  [](double a) { return !std::isfinite(a) || a < 0.0; })) {
    return "invalid_advance";
  }
  const bool synthesized = record.source_slice.match == layout::SourceTextMatch::WhiteSpaceOnly;
  std::size_t index = 0;
  ForEachLeadScalar(record.text, [&](std::uint32_t scalar, std::size_t offset) {
    // The index moves on before the zero-width space is skipped, so the scalars after it keep
    // their own advances.
    const double advance = record.scalar_advances[index++];
    if (synthesized && scalar == 0x200B) return true;
    plan.scalars.push_back({scalar, advance, *metrics});
    ScalarSource text = source;
    text.byte_offset = offset;
    text.synthesized = synthesized;
    plan.sources.push_back(text);
    return true;
  });
  return std::nullopt;
}

// Word's greedy filling of lines `first_width` and then `width` wide.
std::optional<std::string> FillLines(const ScalarPlan& plan, double first_width, double width,
                                     const NaturalTextContext& context, const DocumentFlow& flow,
                                     WordNaturalParagraphLayout& layout) {
  const std::vector<PlannedScalar>& s = plan.scalars;
  const std::size_t n = s.size();
  const double pitch = static_cast<double>(context.line_pitch_twips) / 20.0;
  const bool at_least = context.at_least_line_rule;
  double top = 0.0;
  std::size_t w = 0;
  while (w < n) {
    // An empty layout.lines is what marks the first line, so the layout must arrive without lines.
    const double room = (layout.lines.empty() ? first_width : width) + kFit;
    std::size_t next = n;
    std::size_t opportunity = w;
    double sum = 0.0;
    for (std::size_t q = w; q < n; ++q) {
      // The break belongs to the line it ends, so the next line starts behind it. A break as the
      // last scalar adds no empty line.
      if (s[q].value == 10) {
        next = q + 1;
        break;
      }
      if (q == w && s[q].advance > room && s[q].value != 0x20) return "unbreakable_word_overflow";
      sum += s[q].advance;
      // Spaces may run past the edge; only another scalar forces a wrap. With a width of 50 and
      // 10-point scalars, "abcd efg" overflows at "e" (60), and the line ends at the last
      // opportunity, behind the space, with a visible width of 40.
      if (sum > room && s[q].value != 0x20 && q > w) {
        if (opportunity == w) return "unbreakable_word_overflow";
        next = opportunity;
        break;
      }
      // Recorded after the overflow test, so an opportunity lies at or before the scalar that
      // overflows. It is also greater than w, which keeps the outer loop advancing.
      if (q + 1 < n && AllowsLineBreakBetween(s[q].value, s[q + 1].value)) opportunity = q + 1;
    }
    // One break and then the spaces before it are dropped from the visible part. A line of spaces
    // alone ends up with a width of zero.
    std::size_t visible = next;
    if (visible > w && s[visible - 1].value == 10) --visible;
    while (visible > w && s[visible - 1].value == 0x20) --visible;

    double ascent = 0.0, descent = 0.0, line_pitch = 0.0, line_width = 0.0;
    bool retained = true;
    // Runs to next, not visible: trailing spaces and the break add no width but still count
    // towards the line's height.
    for (std::size_t q = w; q < next; ++q) {
      ascent = std::max(ascent, s[q].metrics.ascent);
      descent = std::max(descent, s[q].metrics.descent);
      line_pitch = std::max(line_pitch, s[q].metrics.pitch);
      retained = retained && s[q].metrics.retained;
      if (q < visible) line_width += s[q].advance;
    }
    const double content = std::max(ascent + descent, line_pitch);
    // The at-least rule takes the taller of content and pitch, rounded up to a whole twip: 13.81
    // points become 13.85. Otherwise the pitch holds even if the content is taller.
    const double height = at_least ? std::ceil(std::max(content, pitch) * 20.0) / 20.0 : pitch;
    // Spare height is split evenly above and below: ascent 10 and descent 3 in a 15-point line put
    // the baseline at 11. The branches below replace this where a calibrated rule applies.
    double baseline = ascent + (height - ascent - descent) / 2.0;
    bool calibrated = false;
    if (retained && at_least && flow.story_flow) {
      // All spare height goes above the text here, in keeping with the line gap that
      // MeasureRunLineMetrics adds to the ascent.
      baseline = height - descent;
      calibrated = true;
    } else if (retained && (!at_least || content <= pitch + 1e-9)) {
      baseline = 0.8 * height;
      calibrated = true;
    }
    if (layout.lines.empty()) {
      layout.estimated_first_baseline = top + baseline;
      layout.first_baseline_calibrated = calibrated;
    }
    layout.lines.push_back(PredictedLine{line_width, height, top + baseline, w, next, visible});
    top += height;
    w = next;
  }
  layout.estimated_height = top;
  return std::nullopt;
}

// Works on a copy and drops the lines FillLines may already have added before it failed. Line
// count, widths and text plan stay as far as they were set.
WordNaturalParagraphLayout Refuse(WordNaturalParagraphLayout layout, std::string reason) {
  layout.target_wrap_estimate = false;
  layout.estimated_height = 0.0;
  layout.estimated_first_baseline = 0.0;
  layout.first_baseline_calibrated = false;
  layout.lines.clear();
  layout.scalar_sources.clear();
  layout.height_fallback_reason = std::move(reason);
  return layout;
}

}  // namespace

std::optional<RunLineMetrics> MeasureRunLineMetrics(const layout::TextRun& run,
                                                    std::optional<std::int64_t> shift_half_points,
                                                    bool add_line_gap) {
  const pdf::WordFontMetrics& m = run.font_metrics;
  if (!m.line_ascent || !m.line_descent || !m.line_height) return std::nullopt;
  // Sizes are rounded to half points: 10.26 is measured as 10.5.
  const double size = std::round(2.0 * run.font_size) / 2.0;
  RunLineMetrics metrics;
  metrics.ascent = size * *m.line_ascent;
  metrics.descent = size * *m.line_descent;
  metrics.pitch = size * *m.line_height;
  metrics.retained = ComputeAscentFraction(m.ascent, m.descent).has_value();
  if (add_line_gap && metrics.retained) {
    // Puts the font's line gap above the text: pitch 14 with ascent 10 and descent 3 raises the
    // ascent to 11.
    metrics.ascent += std::max(metrics.pitch - metrics.ascent - metrics.descent, 0.0);
  }
  std::optional<double> shift;
  if (shift_half_points) {
    // An explicit shift wins over one derived from the source baselines.
    shift = static_cast<double>(*shift_half_points) / 2.0;
  } else if ((run.vertical_align == 1 || run.vertical_align == 2) && run.source_geometry && run.explicit_baseline) {
    shift = std::round(2.0 * (*run.explicit_baseline - run.source_geometry->baseline_point[1])) / 2.0;
  }
  if (shift) {
    if (!std::isfinite(*shift)) return std::nullopt;
    // A positive shift raises the text: 4 half points turn ascent 10 and descent 3 into 12 and 1.
    // The pitch stays unshifted.
    metrics.ascent = std::max(metrics.ascent + *shift, 0.0);
    metrics.descent = std::max(metrics.descent - *shift, 0.0);
  }
  if (!std::isfinite(metrics.ascent) || !std::isfinite(metrics.descent) || metrics.ascent < 0.0 ||
      metrics.descent < 0.0 || !std::isfinite(metrics.pitch) || !(metrics.pitch > 0.0) ||
      !(metrics.ascent + metrics.descent > 0.0)) {
    return std::nullopt;
  }
  return metrics;
}

// All or nothing: one malformed or unmeasurable scalar discards the result, while empty text
// yields an empty list.
std::optional<std::vector<std::uint32_t>> DecodePlanScalars(std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::vector<std::uint32_t> scalars;
  for (std::size_t at = 0; at < bytes.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, at);
    if (!sequence.scalar || !IsMeasurableScalar(*sequence.scalar)) return std::nullopt;
    scalars.push_back(*sequence.scalar);
    at += sequence.length;
  }
  return scalars;
}

WordNaturalParagraphLayout PlanPhysicalParagraph(const std::vector<StoryParagraph>& container,
                                                 const DocumentFlow& flow, const layout::Page& page,
                                                 const NaturalTextContext& context,
                                                 const std::shared_ptr<const WordNaturalTextPlan>& compiled) {
  WordNaturalParagraphLayout layout;
  // The emptiness test has to come first, since front() is taken below.
  if (container.empty() || !IsNaturalTextContainer(container, flow)) return Refuse(layout, "physical_paragraph");
  for (const StoryParagraph& entry : container) {
    layout.source_line_count += layout::SplitRunsIntoLines(entry.paragraph->runs).size();
  }
  const StoryParagraph& first = container.front();
  // Only a continuous single-column flow lets a container span pages. A change of column or of
  // full width is refused in either case.
  const bool pages_may_change = flow.enabled && flow.column_count == 1 && !flow.discontinuous;
  for (const StoryParagraph& entry : container) {
    if (entry.column != first.column || entry.full_width != first.full_width ||
        (entry.page != first.page && !pages_may_change)) {
      return Refuse(layout, "container_transition");
    }
  }
  if (!context.valid || !context.natural) return Refuse(layout, "invalid_geometry");
  const double section = context.column_bound ? GetColumnWidth(flow, first.column)
                                                    : page.width - flow.left_margin - flow.right_margin;
  const double width =
      section - static_cast<double>(context.left_indent_twips + context.right_indent_twips) / 20.0;
  // A negative first-line indent widens the first line: with a width of 450, -360 twips give 468
  // and 360 give 432.
  const double first_width = width - static_cast<double>(context.first_line_indent_twips.value_or(0)) / 20.0;
  layout.following_line_width = width;
  layout.first_line_width = first_width;
  if (!std::isfinite(width) || !(width > 0.0) || !std::isfinite(first_width) || !(first_width > 0.0)) {
    return Refuse(layout, "invalid_width");
  }
  std::shared_ptr<const WordNaturalTextPlan> text_plan =
      compiled != nullptr ? RelabelNaturalTextPlan(compiled, context) : nullptr;
  // Compiles afresh when no compiled plan was passed or it could not be relabelled for this
  // context.
  if (text_plan == nullptr) text_plan = CompileWordNaturalTextPlan(container, {}, flow, context, &page);
  if (text_plan == nullptr) return Refuse(layout, "invalid_text_plan");
  layout.source_line_count = text_plan->line_count;
  // Kept even when no lines can be predicted from it: the container is
  // compiled later from this very plan, once it is proven still valid.
  layout.natural_text_plan = text_plan;

  ScalarPlan plan;
  for (std::size_t f = 0; f < text_plan->fragments.size(); ++f) {
    const NaturalFragment& fragment = text_plan->fragments[f];
    if (fragment.joining_run) {
      // The joining run goes in before its fragment's own lines, which keeps the scalars in
      // reading order.
      const ScalarSource source{f, 0, 0, 0, false, 1};
      if (auto reason = AppendRunPlanScalars(*fragment.joining_run, source, context, flow, plan)) {
        return Refuse(layout, *reason);
      }
    }
    for (std::size_t l = 0; l < fragment.lines.size(); ++l) {
      const NaturalLine& line = fragment.lines[l];
      for (std::size_t r = 0; r < line.runs.size(); ++r) {
        const ScalarSource source{f, l, r, 0, false, 0};
        if (auto reason = AppendRunPlanScalars(line.runs[r], source, context, flow, plan)) {
          return Refuse(layout, *reason);
        }
      }
      if (line.break_count == 0) continue;
      if (plan.scalars.size() > kScalarLimit - 1) return Refuse(layout, "paragraph_size_limit");
      if (line.runs.empty()) return Refuse(layout, "unmeasured_line_break");
      const NaturalTextRun& last = line.runs.back();
      // A break has no font of its own, so it borrows the metrics of the line's last run.
      const std::optional<RunLineMetrics> metrics =
          MeasureRunLineMetrics(TextRunOf(last), last.baseline_shift, false);
      if (!metrics) return Refuse(layout, "unmeasured_line_break");
      plan.scalars.push_back({10, 0.0, *metrics});
      // A run index one past the line's last run marks the break.
      plan.sources.push_back(ScalarSource{f, l, line.runs.size(), 0, true, 2});
    }
  }
  if (plan.scalars.empty()) return Refuse(layout, "empty_text");
  if (context.paragraph_mark_run && *context.paragraph_mark_run >= first.paragraph->runs.size()) {
    return Refuse(layout, "invalid_paragraph_mark_source");
  }
  if (auto reason = FillLines(plan, first_width, width, context, flow, layout)) return Refuse(layout, *reason);

  layout.target_wrap_estimate = true;
  layout.scalar_sources = std::move(plan.sources);
  layout.height_fallback_reason.clear();
  // A page y means nothing across pages, so the last source baseline is kept only for a container
  // on one page.
  const bool one_page = std::all_of(container.begin(), container.end(),
                                    [&](const StoryParagraph& entry) { return entry.page == first.page; });
  if (one_page && !text_plan->fragments.empty() && !text_plan->fragments.back().lines.empty() &&
      std::isfinite(text_plan->fragments.back().lines.back().baseline)) {
    layout.last_source_baseline = text_plan->fragments.back().lines.back().baseline;
  }
  return layout;
}

}  // namespace nxpdf::docx
