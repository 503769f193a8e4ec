#include "docx/planning/natural/natural_text_plan.h"

#include <cmath>
#include <tuple>
#include <utility>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/run_scalar_advances.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/columns.h"
#include "docx/planning/natural/natural_text_compile.h"

namespace nxpdf::docx {
namespace {

bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Right limits are page coordinates worked out again from the flow, which
// may reach the same column edge by another sum (a column's own flow keeps
// its right margin, not its width): they match within 1e-9 pt.
bool SameLimit(double a, double b) { return std::fabs(a - b) <= 1e-9; }

bool SameOptional(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || SameDouble(*a, *b);
}

NaturalParagraphSignature SignParagraph(const StoryParagraph& entry, std::uint64_t first_page) {
  const layout::Paragraph& p = entry.paragraph;
  NaturalParagraphSignature signature;
  signature.inline_object_count = p.inline_objects.size();
  signature.list_indent = p.list_indent;
  signature.list_kind = p.list_kind;
  signature.line_height = p.line_height;
  signature.height = p.height;
  signature.width = p.width;
  signature.left = p.left;
  signature.last_line_apart = p.page_range_tail;
  signature.role = p.role;
  signature.full_width = entry.full_width;
  signature.column = entry.column;
  signature.page_offset = static_cast<std::int64_t>(entry.page) - static_cast<std::int64_t>(first_page);
  return signature;
}

bool SameParagraph(const NaturalParagraphSignature& a, const NaturalParagraphSignature& b) {
  return a.inline_object_count == b.inline_object_count && SameDouble(a.list_indent, b.list_indent) &&
         a.list_kind == b.list_kind && SameOptional(a.line_height, b.line_height) && SameDouble(a.height, b.height) &&
         SameDouble(a.width, b.width) && SameDouble(a.left, b.left) && a.last_line_apart == b.last_line_apart &&
         a.role == b.role && a.full_width == b.full_width && a.column == b.column && a.page_offset == b.page_offset;
}

NaturalRunSignature SignRun(const layout::TextRun& run) {
  NaturalRunSignature s;
  s.painted_face = WordState(run).painted_face;
  s.word_font_settled = WordState(run).word_font_settled;
  s.optical_cell = WordState(run).optical_cell;
  s.word_space_advance = WordState(run).word_space_advance;
  s.attached_object_count = run.attached_objects.size();
  s.container_wrap = run.container_wrap;
  s.glyph_exact = run.glyph_exact;
  s.rotation = run.rotation;
  s.explicit_baseline = run.explicit_baseline;
  s.win_descent = run.font_metrics.descent;
  s.win_ascent = run.font_metrics.ascent;
  s.line_height = run.font_metrics.line_height;
  s.line_descent = run.font_metrics.line_descent;
  s.line_ascent = run.font_metrics.line_ascent;
  s.target_space_advance_per_point = WordState(run).target_space_advance_per_point;
  s.target_advances = WordState(run).target_advances;
  s.source_geometry = run.source_geometry;
  s.source_text = run.source_text;
  s.vertical_align = run.vertical_align;
  s.legacy_charset_line_box = WordState(run).legacy_charset_line_box;
  s.complex_script_formatting = WordState(run).complex_script_formatting;
  s.italic = run.italic;
  s.bold = run.bold;
  s.space_width = run.space_width;
  s.width = run.width;
  s.top = run.top;
  s.left = run.left;
  s.source_horizontal_scale = run.source_horizontal_scale;
  s.font_size = run.font_size;
  s.font_family = run.font_family;
  s.text = run.text;
  s.alignment = run.alignment;
  s.break_flag = run.break_flag;
  s.has_fill = run.has_fill;
  s.has_stroke = run.has_stroke;
  s.vertical_reflection = WordState(run).vertical_reflection;
  s.target_face_bound = WordState(run).target_face_bound;
  s.planned_character_spacing = WordState(run).planned_character_spacing;
  s.bound_target_space_advance = WordState(run).bound_target_space_advance;
  s.first_word_advance = WordState(run).first_word_advance;
  s.fixed_text_width = WordState(run).fixed_text_width;
  s.effect_flags = WordState(run).effect_flags;
  s.stage_flags = WordState(run).stage_flags;
  return s;
}

bool SameRun(const NaturalRunSignature& a, const NaturalRunSignature& b) {
  const auto doubles = [](const NaturalRunSignature& s) {
    return std::tuple(s.rotation, s.target_space_advance_per_point, s.space_width, s.width, s.top, s.left,
                      s.source_horizontal_scale, s.font_size);
  };
  const auto optionals = [](const NaturalRunSignature& s) {
    return std::array{s.word_space_advance, s.explicit_baseline, s.win_descent, s.win_ascent, s.line_height,
                      s.line_descent, s.line_ascent, s.planned_character_spacing, s.bound_target_space_advance,
                      s.first_word_advance, s.fixed_text_width};
  };
  const auto exact = [](const NaturalRunSignature& s) {
    return std::tie(s.painted_face, s.word_font_settled, s.optical_cell, s.attached_object_count, s.container_wrap,
                    s.glyph_exact, s.target_advances, s.source_geometry, s.source_text, s.vertical_align,
                    s.legacy_charset_line_box, s.complex_script_formatting, s.italic, s.bold, s.font_family, s.text,
                    s.alignment, s.break_flag, s.has_fill, s.has_stroke, s.vertical_reflection, s.target_face_bound,
                    s.effect_flags, s.stage_flags);
  };
  if (exact(a) != exact(b)) return false;
  const auto da = doubles(a), db = doubles(b);
  bool same = std::apply(
      [&](auto... x) {
        return std::apply([&](auto... y) { return (SameDouble(x, y) && ...); }, db);
      },
      da);
  const auto oa = optionals(a), ob = optionals(b);
  for (std::size_t i = 0; same && i < oa.size(); ++i) same = SameOptional(oa[i], ob[i]);
  return same;
}

// The right edge a paragraph's lines may reach, before the right indent.
double RightEdgeOf(const StoryParagraph& entry, const layout::Page& page, const DocumentFlow& flow,
                   const NaturalTextContext& context) {
  if (context.column_bound && !entry.full_width) {
    return GetColumnLeft(flow, entry.column) + GetColumnWidth(flow, entry.column);
  }
  return page.width - flow.right_margin;
}

bool FlowsWithoutPageBreaks(const DocumentFlow& flow) {
  return flow.enabled && flow.column_count == 1 && !flow.discontinuous;
}

}  // namespace

std::shared_ptr<const WordNaturalTextPlan> CompileWordNaturalTextPlan(
    const std::vector<StoryParagraph>& container, std::span<const layout::Page> pages, const DocumentFlow& flow,
    const NaturalTextContext& context, const layout::Page* page_override) {
  if (!context.valid || !context.natural || container.empty()) return nullptr;
  auto plan = std::make_shared<WordNaturalTextPlan>();
  plan->context = context;
  const std::uint64_t first_page = container.front().page;
  for (std::size_t i = 0; i < container.size(); ++i) {
    const StoryParagraph& entry = container[i];
    const layout::Paragraph& paragraph = entry.paragraph;
    if ((page_override == nullptr && entry.page >= pages.size()) || paragraph.runs.empty()) return nullptr;
    NaturalFragment fragment;
    if (i > 0) {
      const StoryParagraph& previous = container[i - 1];
      const layout::TextRun& last = previous.paragraph->runs.back();
      if (NeedsSpaceBetweenTexts(last.text, paragraph.runs.front().text)) {
        NaturalTextRun space = MakeNaturalTextRun(last, " ", 0.0, true);
        space.joining = true;
        if (const std::optional<double> advance = PlannedSpaceAdvance(last)) {
          space.scalar_advances.push_back(*advance);
        }
        fragment.joining_run = std::move(space);
      }
      if (previous.page < entry.page) {
        fragment.page_change = true;
        fragment.page_bookmark = true;  // no other block starts the page it opens
        if (!FlowsWithoutPageBreaks(flow)) fragment.break_kind = FragmentBreak::kPage;
      } else if (previous.column != entry.column) {
        fragment.break_kind = FragmentBreak::kColumn;
      }
    }
    const layout::Page& page = page_override != nullptr ? *page_override : pages[entry.page];
    const double right_limit = RightEdgeOf(entry, page, flow, context) - context.right_indent;

    NaturalCompileOptions options;
    options.reflow = true;
    options.fit_single_run_lines = flow.intrusion;
    options.first_line_at_run = context.first_line_indented;
    options.list_paragraph = paragraph.list_kind != layout::ListKind::kNone;
    options.literal_list_marker = UsesLiteralListMarker(paragraph);
    options.right_limit = right_limit;
    if (i == 0) {
      options.fitted_right_limit = context.fitted_right_limit;
      options.optical_source_budget = context.optical_source_budget;
    }
    options.use_common_right_edge = true;
    core::Result<std::vector<NaturalLine>> lines = CompileNaturalText(paragraph, options);
    if (!lines) return nullptr;
    fragment.lines = std::move(lines).value();

    plan->line_count += fragment.lines.size();
    plan->right_limits.push_back(right_limit);
    plan->paragraph_signatures.push_back(SignParagraph(entry, first_page));
    std::vector<NaturalRunSignature>& runs = plan->run_signatures.emplace_back();
    runs.reserve(paragraph.runs.size());
    for (const layout::TextRun& run : paragraph.runs) runs.push_back(SignRun(run));
    plan->fragments.push_back(std::move(fragment));
  }
  return plan;
}

namespace {

// The context fields a plan is checked by, less the two the compilation
// does not read (the line rule and the paragraph-mark run).
bool SameCompiledContext(const NaturalTextContext& a, const NaturalTextContext& b) {
  const auto compared = [](const NaturalTextContext& c) {
    return std::tie(c.natural, c.alignment, c.optical_source_budget, c.literal_list_marker, c.first_line_indented,
                    c.left_indent_twips, c.right_indent_twips, c.first_line_indent_twips, c.hanging_indent_twips,
                    c.line_pitch_twips, c.word_wrap_off, c.kinsoku);
  };
  const std::optional<double>& fa = a.fitted_right_limit;
  const std::optional<double>& fb = b.fitted_right_limit;
  const bool same_limit = fa.has_value() == fb.has_value() && (!fa || SameDouble(*fa, *fb) || SameLimit(*fa, *fb));
  return compared(a) == compared(b) && same_limit;
}

bool SameLineRule(const NaturalTextContext& a, const NaturalTextContext& b) {
  return a.at_least_line_rule == b.at_least_line_rule && a.paragraph_mark_run == b.paragraph_mark_run;
}

}  // namespace

bool CheckNaturalTextContext(const WordNaturalTextPlan& plan, const std::vector<StoryParagraph>& container,
                             std::span<const layout::Page> pages, const DocumentFlow& flow,
                             const NaturalTextContext& context) {
  const NaturalTextContext& held = plan.context;
  if (!SameCompiledContext(held, context) || !SameLineRule(held, context)) return false;
  if (container.size() != plan.fragments.size()) return false;
  if (container.empty()) return true;
  const std::uint64_t first_page = container.front().page;
  for (std::size_t i = 0; i < container.size(); ++i) {
    const StoryParagraph& entry = container[i];
    if (entry.page >= pages.size()) return false;
    if (i >= plan.paragraph_signatures.size() || i >= plan.run_signatures.size() || i >= plan.right_limits.size()) {
      return false;
    }
    if (!SameParagraph(SignParagraph(entry, first_page), plan.paragraph_signatures[i])) return false;
    const std::vector<NaturalRunSignature>& runs = plan.run_signatures[i];
    if (entry.paragraph->runs.size() != runs.size()) return false;
    const double limit = RightEdgeOf(entry, pages[entry.page], flow, context) - context.right_indent;
    if (!SameLimit(limit, plan.right_limits[i])) return false;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if (!SameRun(SignRun(entry.paragraph->runs[k]), runs[k])) return false;
    }
  }
  return true;
}

std::shared_ptr<const WordNaturalTextPlan> ProveOrCompileNaturalTextPlan(
    const std::shared_ptr<const WordNaturalTextPlan>& held, const std::vector<StoryParagraph>& container,
    std::span<const layout::Page> pages, const DocumentFlow& flow, const NaturalTextContext& context,
    bool& recompiled) {
  recompiled = false;
  if (held != nullptr && CheckNaturalTextContext(*held, container, pages, flow, context)) return held;
  recompiled = held != nullptr;
  return CompileWordNaturalTextPlan(container, pages, flow, context, nullptr);
}

std::shared_ptr<const WordNaturalTextPlan> RelabelNaturalTextPlan(
    const std::shared_ptr<const WordNaturalTextPlan>& plan, const NaturalTextContext& context) {
  const NaturalTextContext& held = plan->context;
  if (!context.valid || !context.natural || !SameCompiledContext(held, context)) return nullptr;
  if (SameLineRule(held, context)) return plan;
  auto relabelled = std::make_shared<WordNaturalTextPlan>(*plan);
  relabelled->context = context;
  return relabelled;
}

std::shared_ptr<const WordNaturalTextPlan> ProveNaturalTextPlanAlike(
    const std::shared_ptr<const WordNaturalTextPlan>& held, const std::vector<StoryParagraph>& container,
    std::span<const layout::Page> pages, const DocumentFlow& flow, const NaturalTextContext& context) {
  if (held == nullptr) return nullptr;
  // Checked under the held line rule, the rest must be unchanged; the right
  // indent and column binding are proven through the right limits.
  NaturalTextContext as_held = context;
  as_held.at_least_line_rule = held->context.at_least_line_rule;
  as_held.paragraph_mark_run = held->context.paragraph_mark_run;
  if (!CheckNaturalTextContext(*held, container, pages, flow, as_held)) return nullptr;
  return RelabelNaturalTextPlan(held, context);
}

std::vector<NaturalFragment> BuildNaturalFragmentPlan(const WordNaturalTextPlan& plan,
                                                      const std::vector<StoryParagraph>& container,
                                                      WordPlan& word_plan) {
  if (container.size() != plan.fragments.size()) {
    RecordWordPlanFault(word_plan, "Natural fragment plan mismatch");
    return {};
  }
  std::vector<NaturalFragment> fragments = plan.fragments;
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    NaturalFragment& fragment = fragments[i];
    if (fragment.joining_run) BindNaturalTextRun(*fragment.joining_run, word_plan);
    const layout::Paragraph& paragraph = container[i].paragraph;
    if (UsesLiteralListMarker(paragraph)) fragment.label_runs = BuildNaturalTextRuns(paragraph, word_plan);
    fragment.lines = BindNaturalTextPlan(std::move(fragment.lines), word_plan);
  }
  return fragments;
}

}  // namespace nxpdf::docx
