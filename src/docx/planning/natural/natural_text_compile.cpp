#include "docx/planning/natural/natural_text_compile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/run_scalar_advances.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/columns.h"
#include "docx/planning/natural/common_right_edges.h"
#include "docx/planning/natural/natural_budget.h"
#include "docx/planning/natural/natural_run_emission.h"
#include "docx/planning/natural/source_line_band.h"
#include "docx/planning/natural/source_line_structure.h"
#include "docx/planning/natural/story_lines.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

using SharedRun = std::shared_ptr<const layout::TextRun>;

NaturalTextRun TabRun(NaturalRunKind kind, SharedRun run, double position) {
  NaturalTextRun record;
  record.kind = kind;
  record.run = std::move(run);
  record.tab_position = position;
  return record;
}

void TrimTrailingBlanks(std::string& text) {
  while (!text.empty()) {
    const std::uint32_t last = DecodeLastScalar(text);
    if (last != 0x20 && last != 0x09 && last != 0xA0 && last != 0x3000) break;
    text.erase(text.size() - (last < 0x80 ? 1 : last < 0x800 ? 2 : 3));
  }
}

// The share of a line's room a full line gives up, and the most a word gap
// gives up per point of its type size.
constexpr double kBreakSlackShare = 0.02;
constexpr double kBreakSlackPerPoint = 0.1;

bool EndsWithSpace(std::string_view text) { return !text.empty() && text.back() == ' '; }

constexpr const char* kKeyedSpaceMismatch = "Source-space fit no longer matches its measured budget";

// The keyed space of the budget, shortened, in the run's measured advances;
// false, with the advances unchanged, when the budget no longer holds.
bool ApplyKeyedSpace(const layout::TextRun& run, std::string_view text, std::string_view word_text,
                     const NaturalBudget& budget, ScalarAdvances& advances) {
  const double c = budget.space_extra;
  const std::optional<double> planned = PlannedSpaceAdvance(run);
  const std::uint64_t index = budget.space_scalar;
  std::uint32_t scalar = 0;
  std::uint64_t seen = 0;
  ForEachLeadScalar(text, [&](std::uint32_t value, std::size_t) {
    if (seen++ == index) {
      scalar = value;
      return false;
    }
    return true;
  });
  const bool holds = budget.spacing_mode == 3 && text == word_text && scalar == 0x20 &&
                     index < advances.advances.size() && planned && std::isfinite(c) &&
                     c >= -0.15000001000000002 && c <= 0.0 && advances.advances[index] + c >= *planned;
  if (!holds) return false;
  advances.spacing[index] += c;
  advances.advances[index] += c;
  return true;
}

// The most a letter of a line is condensed, per point of its size.
constexpr double kCondensePerPoint = 0.08;

// Renderers break lines at plain spaces whatever spacing a space carries: a
// cut of the word gaps shows, but gives the breaker no room. A TeX line may
// even shrink its gaps below a plain space, so measured at plain spaces it
// runs past its column and loses its last word. The line's letters are
// condensed instead, by the plain-space overflow and the slack shared among
// them, and its spaces shown plain: it then measures inside the column, less
// the slack, for the breaker and keeps the source's width. A breaker may
// leave out the spacing after a run's last letter, so only the steps between
// the letters of one run are counted to carry the cut. False, with the line
// unchanged, when the line needs no cut or the letters would need more than
// a light condensing.
bool CondenseLine(NaturalLine& line, std::size_t end, const std::vector<std::size_t>& spaces, double right,
                  double limit, double slack) {
  double shrink = 0.0;
  for (std::size_t i : spaces) shrink += std::max(-line.runs[i].spacing, 0.0);
  const double overflow = right + shrink - (limit - slack);
  if (!std::isfinite(shrink) || !std::isfinite(overflow) || !(overflow > 0.0)) return false;
  std::size_t steps = 0;
  double size = 0.0;
  for (std::size_t i = 0; i < end && i < line.runs.size(); ++i) {
    const NaturalTextRun& record = line.runs[i];
    if (record.kind != NaturalRunKind::kText || record.run == nullptr || record.text == " ") continue;
    std::size_t letters = 0;
    ForEachLeadScalar(record.text, [&](std::uint32_t, std::size_t) {
      ++letters;
      return true;
    });
    if (letters > 1) steps += letters - 1;
    size = size == 0.0 ? record.run->font_size : std::min(size, record.run->font_size);
  }
  if (steps == 0 || !(size > 0.0)) return false;
  // Whole twentieths, as Word stores spacing, rounded up so the line keeps
  // at least the slack.
  const double cut = std::ceil(overflow / static_cast<double>(steps) * 20.0) / 20.0;
  if (!std::isfinite(cut) || cut > kCondensePerPoint * size) return false;
  for (std::size_t i : spaces) {
    NaturalTextRun& record = line.runs[i];
    const double back = std::max(-record.spacing, 0.0);
    record.spacing += back;
    if (record.scalar_advances.size() == 1) record.scalar_advances.front() += back;
  }
  for (std::size_t i = 0; i < end && i < line.runs.size(); ++i) {
    NaturalTextRun& record = line.runs[i];
    if (record.kind != NaturalRunKind::kText || record.run == nullptr || record.text == " ") continue;
    record.spacing -= cut;
    for (double& advance : record.scalar_advances) advance -= cut;
  }
  return true;
}

// A line that fills its column in the source (a justified line, or a TeX
// line whose spaces were shrunk) carries word gaps fitted to the source to
// the twentieth of a point, and word widths in the embedded font that differ
// from the source's by a little: together they can end the line a hair past
// its edge, and Word then wraps its last word, every line of the paragraph
// one more line. Such a line gives up a little of its width, less than the
// next line's first word needs to be pulled up; a justified line is
// stretched back to the edge by Word, so the gaps it shows do not change.
// A paragraph's last line (`following` null) has no word to pull up and
// gives up the share of its room alone: a last line that fills its column
// wraps its last word just the same.
void LeaveBreakSlack(NaturalLine& line, std::size_t end, const layout::Paragraph& paragraph,
                     const layout::PhysicalLine& source, const layout::PhysicalLine* following, double limit) {
  const auto& runs = paragraph.runs;
  double right = runs[source.first].left;
  for (std::uint64_t k = source.first; k < source.end; ++k) right = std::max(right, runs[k].left + runs[k].width);
  const double room = limit - runs[source.first].left;
  double slack = kBreakSlackShare * room;
  if (following != nullptr) {
    const layout::TextRun& next = runs[following->first];
    slack = std::min(slack, 0.5 * (std::max(next.width, 0.0) + EstimateRunSpaceAdvance(next)));
  }
  if (!std::isfinite(right) || !std::isfinite(slack) || !(slack > 0.0) || right < limit - slack) return;
  std::vector<std::size_t> spaces;
  for (std::size_t i = 0; i < end && i < line.runs.size(); ++i) {
    const NaturalTextRun& record = line.runs[i];
    if (record.kind == NaturalRunKind::kText && record.text == " " && record.run != nullptr) spaces.push_back(i);
  }
  if (CondenseLine(line, end, spaces, right, limit, slack) || spaces.empty()) return;
  const double wanted = slack + std::max(right - limit, 0.0);
  for (std::size_t i : spaces) {
    NaturalTextRun& record = line.runs[i];
    const double most = kBreakSlackPerPoint * record.run->font_size;
    // Whole twentieths, as Word stores spacing, rounded up so the line
    // keeps at least the slack.
    const double cut = std::min(std::ceil(wanted / static_cast<double>(spaces.size()) * 20.0) / 20.0,
                                std::floor(most * 20.0) / 20.0);
    if (!std::isfinite(cut) || !(cut > 0.0)) continue;
    record.spacing -= cut;
    if (record.scalar_advances.size() == 1) record.scalar_advances.front() -= cut;
  }
}

core::Result<std::vector<NaturalLine>> CompileReflowedLines(const layout::Paragraph& paragraph,
                                                            const NaturalCompileOptions& options,
                                                            bool trailing_spacing_allowed) {
  const auto& runs = paragraph.runs;
  const std::vector<layout::PhysicalLine> physical = layout::SplitRunsIntoLines(runs);
  if (options.optical_source_budget) {
    const std::optional<SourceLineWidthBand> band = AnalyzeParagraphSourceLines(paragraph);
    if (!band || band->plain_marks || !(band->lower - 1e-8 <= options.right_limit) ||
        !(options.right_limit <= band->upper + 1e-8)) {
      return core::MakeErrorResult(core::InvalidArgument, "Optical source budget context changed");
    }
  }
  const double limit = options.fitted_right_limit.value_or(options.right_limit);
  if (!std::isfinite(limit)) return core::MakeErrorResult(core::InvalidArgument, "Natural budget context must be finite");

  const std::optional<double> label = DetectHangingLabelIndent(paragraph);
  const bool room = HasRoomAfterEveryLine(paragraph, limit);
  const bool condensed = NeedsCondensedSpacing(paragraph, limit, room);
  std::optional<double> common_edge;
  std::optional<std::vector<LineBudget>> line_budgets;
  if (options.use_common_right_edge) {
    if (!FindMedianSourceLineEnd(paragraph) && !FindMixedScriptLineEnd(paragraph)) {
      common_edge = MeasureSourceRightEdge(paragraph, limit);
    }
    line_budgets = AnalyzeSourceLineBudgets(paragraph, limit);
    if (!line_budgets) {
      if (std::optional<LineBudget> last = MeasureLastLineBudget(paragraph, limit)) {
        line_budgets = std::vector<LineBudget>{*last};
      }
    }
  }

  const NaturalBudgetFacts facts = MeasureNaturalBudgetFacts(paragraph, limit, room, condensed);

  std::vector<NaturalLine> lines;
  lines.reserve(physical.size());
  NaturalPieceEmitter emitter;
  emitter.reflow = true;
  emitter.paragraph = &paragraph;
  for (std::size_t li = 0; li < physical.size(); ++li) {
    const layout::PhysicalLine& source = physical[li];
    NaturalBudget budget =
        options.optical_source_budget
            ? SourcePositionBudget()  // the band fixed the edge: every line at its source positions

            : MeasureNaturalBudget(paragraph, {source.first, source.end}, limit, facts, false, common_edge,
                                   line_budgets ? &*line_budgets : nullptr);
    const bool trailing = trailing_spacing_allowed && budget.trailing_spacing;
    NaturalLine& line = lines.emplace_back();
    line.first_run = source.first;
    line.end_run = source.end;
    line.source_positions = budget.spacing_mode == 3;
    line.trailing_spacing = trailing;
    const std::optional<ContentsEntry> entry = FindLeaderTabEntry(paragraph, source.first, source.end, true);
    line.baseline = layout::EffectiveBaseline(runs[source.first]);
    emitter.line = &line;
    emitter.line_baseline = line.baseline;
    double x = runs[source.first].left;
    double residual = 0.0;
    const bool source_positions = budget.spacing_mode == 3;
    // The line's last run, shared with the space that joins the next line.
    SharedRun last_copy;

    for (std::uint64_t k = source.first; k < source.end; ++k) {
      const layout::TextRun& run = runs[k];
      const SharedRun copy = std::make_shared<const layout::TextRun>(run);
      if (k + 1 == source.end) last_copy = copy;
      if (entry && k == entry->leader_run) {
        if (entry->leader_offset > 0) {
          AppendNaturalTextPiece(emitter, copy, std::string_view(run.text).substr(0, entry->leader_offset), 0.0, 0.0,
                                 0, false, nullptr, 0, false);
        }
        line.runs.push_back(TabRun(NaturalRunKind::kLeaderTab, copy, 0.0));
        x = runs[entry->number_run].left;
        if (entry->number_run != k) {
          k = entry->number_run - 1;  // the runs between hold the leader
          continue;
        }
        std::string number = run.text.substr(std::min<std::size_t>(entry->number_offset, run.text.size()));
        TrimTrailingBlanks(number);
        if (!number.empty()) AppendNaturalTextPiece(emitter, copy, number, 0.0, 0.0, 0, false, nullptr, 0, false);
        x = std::max(run.left + std::max(run.width, 0.0), x);
        continue;
      }
      AppendAnchoredInlinePictures(emitter, paragraph, copy, x, false, line);

      const std::string word_text = NormalizeRunWordText(run);
      std::string text = word_text;
      std::uint64_t dropped = 0;  // leading bytes not emitted
      if (entry && k == entry->number_run) {
        dropped = std::min<std::size_t>(entry->number_offset, text.size());
        text.erase(0, dropped);
      }
      std::replace(text.begin(), text.end(), '\t', ' ');
      const bool starts_blank = !text.empty() && text.front() == ' ';
      const double gap = run.left - x;
      const layout::TextRun* previous = k > source.first ? &runs[k - 1] : nullptr;
      const layout::TextRun* next = k + 1 < source.end ? &runs[k + 1] : nullptr;
      const bool previous_space =
          previous != nullptr && (EndsWithSpace(previous->text) || EndsWithSpace(NormalizeRunWordText(*previous)));

      const bool wide = li == 0 && k == 1 && label.has_value();
      if (wide) {
        line.runs.push_back(TabRun(NaturalRunKind::kPlainTab, copy, x));
        emitter.previous_scalar = 0;
        emitter.previous_break_flag = false;
        const std::size_t lead = text.find_first_not_of(' ');
        const std::size_t cut = lead == std::string::npos ? text.size() : lead;
        text.erase(0, cut);
        dropped += cut;
      } else if (!starts_blank && !previous_space) {
        const double threshold = previous != nullptr
                                     ? std::min(EstimateWordGapThreshold(*previous), EstimateWordGapThreshold(run))
                                     : EstimateWordGapThreshold(run);
        if (gap >= threshold && (previous == nullptr || IsWordGapBetweenRuns(*previous, run, gap))) {
          const WordGapFit fit = FitWordGapSpacing(run, previous, gap, budget, k, residual);
          AppendNaturalTextPiece(emitter, copy, " ", fit.extra_spacing, 0.0, 0, true, nullptr, 0, false);
          if (source_positions) residual = fit.residual;
        }
      }

      std::optional<ScalarAdvances> advances =
          MeasureRunScalarAdvances(run, previous, next, budget.use_source_spaces, budget.spacing_mode, trailing,
                                   source_positions ? residual : 0.0);
      if (advances && source_positions) residual = advances->residual;
      if (advances && budget.has_space_extra && budget.space_run == k &&
          !ApplyKeyedSpace(run, text, word_text, budget, *advances)) {
        return core::MakeErrorResult(core::Internal, kKeyedSpaceMismatch);
      }
      if (advances && text == word_text) {
        // Stretches of one spacing each, cut further at break opportunities.
        std::size_t start = 0;
        std::size_t index = 0;
        double spacing = 0.0;
        ForEachLeadScalar(text, [&](std::uint32_t, std::size_t offset) {
          const double own = index < advances->spacing.size() ? advances->spacing[index] : 0.0;
          if (offset > start && own != spacing) {
            AppendNaturalTextPiece(emitter, copy, std::string_view(text).substr(start, offset - start), spacing, 0.0,
                                   0, false, &*advances, start, false);
            start = offset;
          }
          if (offset == start) spacing = own;
          ++index;
          return true;
        });
        if (start < text.size()) {
          AppendNaturalTextPiece(emitter, copy, std::string_view(text).substr(start), spacing, 0.0, 0, false,
                                 &*advances, start, false);
        }
      } else if (!text.empty()) {
        AppendNaturalTextPiece(emitter, copy, text, 0.0, 0.0, 0, false, nullptr, dropped, false);
      }
      x = std::max(x, run.left + std::max(run.width, 0.0));
      AppendAnchoredInlinePictures(emitter, paragraph, copy, x, true, line);
    }

    if (li + 1 == physical.size() && !source_positions) {
      LeaveBreakSlack(line, line.runs.size(), paragraph, source, nullptr, limit);
    }
    if (li + 1 < physical.size()) {
      const layout::PhysicalLine& following = physical[li + 1];
      if (!source_positions) LeaveBreakSlack(line, line.runs.size(), paragraph, source, &following, limit);
      if (paragraph.page_range_tail && li + 2 == physical.size()) {
        line.break_count = 1;
      } else if (NeedsSpaceBetweenTexts(runs[source.end - 1].text, runs[following.first].text)) {
        AppendNaturalTextPiece(emitter,
                               last_copy != nullptr ? last_copy
                                                    : std::make_shared<const layout::TextRun>(runs[source.end - 1]),
                               " ", 0.0, 0.0, 0, true, nullptr, 0, false);
      }
    }
  }
  return core::MakeValueResult(std::move(lines));
}

}  // namespace

namespace {

// Lines that keep their source breaks are the story paragraphs' lines.
std::vector<NaturalLine> CompileSourceBrokenLines(const layout::Paragraph& paragraph,
                                                  const NaturalCompileOptions& options, WordPlan& plan) {
  return CompileStoryParagraphLines(paragraph, options.list_paragraph, options.literal_list_marker, plan,
                                    options.first_line_at_run, LineStart::kEdge);
}

}  // namespace

std::vector<NaturalLine> CompileNaturalTextForPlan(const layout::Paragraph& paragraph,
                                                   const NaturalCompileOptions& options, WordPlan& plan) {
  if (!options.reflow) return CompileSourceBrokenLines(paragraph, options, plan);
  core::Result<std::vector<NaturalLine>> lines = CompileNaturalText(paragraph, options);
  if (!lines) {
    RecordWordPlanFault(plan, lines.message());
    return {};
  }
  return BindNaturalTextPlan(std::move(lines).value(), plan);
}

core::Result<std::vector<NaturalLine>> CompileNaturalTextLines(const layout::Paragraph& paragraph,
                                                               const NaturalCompileOptions& options, WordPlan* plan,
                                                               bool trailing_spacing_allowed) {
  if (options.reflow) {
    // Reflowed lines are compiled unbound and bound to a plan afterwards.
    core::Result<std::vector<NaturalLine>> lines = CompileReflowedLines(paragraph, options, trailing_spacing_allowed);
    if (plan == nullptr || !lines) return lines;
    return core::MakeValueResult(BindNaturalTextPlan(std::move(lines).value(), *plan));
  }
  if (plan == nullptr) {
    return core::MakeErrorResult(core::InvalidArgument, "Lines that keep their source breaks need a Word plan");
  }
  return core::MakeValueResult(CompileSourceBrokenLines(paragraph, options, *plan));
}

core::Result<std::vector<NaturalLine>> CompileNaturalText(const layout::Paragraph& paragraph,
                                                          const NaturalCompileOptions& options) {
  if (!options.reflow) {
    return core::MakeErrorResult(core::InvalidArgument, "Natural text compilation requires reflow");
  }
  core::Result<std::vector<NaturalLine>> first = CompileNaturalTextLines(paragraph, options, nullptr, true);
  if (!first) return first;
  const std::vector<NaturalLine>& lines = *first;
  if (std::none_of(lines.begin(), lines.end(), [](const NaturalLine& line) { return line.trailing_spacing; })) {
    return first;
  }
  // Trailing spacing moves each line's end onto the source's common edge;
  // it holds only when every line then still ends within that edge.
  const bool positioned =
      std::all_of(lines.begin(), lines.end(), [](const NaturalLine& line) { return line.source_positions; });
  const std::optional<double> median = FindMedianSourceLineEnd(paragraph);
  if (positioned && median && std::isfinite(*median)) {
    const std::optional<double> edge = MeasureLinesRightEdge(paragraph, lines, *median);
    if (edge && MeasureWidestPredictedLine(paragraph, lines, *edge)) return first;
  }
  return CompileNaturalTextLines(paragraph, options, nullptr, false);
}

namespace {

bool HasValidRange(const NaturalLine& line, std::size_t run_count) {
  return line.first_run < line.end_run && line.end_run <= run_count;
}

}  // namespace

std::optional<double> MeasureLinesRightEdge(const layout::Paragraph& paragraph, const std::vector<NaturalLine>& lines,
                                            double x) {
  if (!std::isfinite(x)) return std::nullopt;
  double edge = x;
  for (const NaturalLine& line : lines) {
    if (!HasValidRange(line, paragraph.runs.size())) return std::nullopt;
    for (std::uint64_t k = line.first_run; k < line.end_run; ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      double right = run.left + run.width;
      if (line.trailing_spacing && k + 1 == line.end_run) {
        if (run.source_geometry == nullptr) return std::nullopt;
        right = run.source_geometry->origin[0] + run.source_geometry->advance;
      }
      if (!std::isfinite(right)) return std::nullopt;
      edge = std::max(edge, right);
    }
  }
  return edge;
}

std::optional<double> MeasureWidestPredictedLine(const layout::Paragraph& paragraph,
                                                 const std::vector<NaturalLine>& lines, double edge) {
  if (!std::isfinite(edge) || !std::isfinite(paragraph.left)) return std::nullopt;
  double widest = paragraph.left;
  for (const NaturalLine& line : lines) {
    if (!HasValidRange(line, paragraph.runs.size())) return std::nullopt;
    std::uint64_t synthetic_spaces = 0;
    double sum = 0.0;
    double visible = 0.0;
    for (const NaturalTextRun& piece : line.runs) {
      if (piece.kind != NaturalRunKind::kText || piece.scalar_advances.size() != layout::CountUtf8CodePoints(piece.text)) {
        return std::nullopt;
      }
      if (piece.source_slice.match == layout::SourceTextMatch::WhiteSpaceOnly && piece.text == " ") {
        ++synthetic_spaces;
      }
      std::size_t index = 0;
      bool finite = true;
      ForEachLeadScalar(piece.text, [&](std::uint32_t scalar, std::size_t) {
        const double advance = piece.scalar_advances[index++];
        if (!std::isfinite(advance) || advance < 0.0) {
          finite = false;
          return false;
        }
        sum += advance;
        if (scalar != 0x20) visible = sum;
        return true;
      });
      if (!finite) return std::nullopt;
    }
    const double end = paragraph.runs[line.first_run].left + visible;
    const double tolerance =
        0.025 * static_cast<double>(line.end_run - line.first_run + synthetic_spaces) + 1e-6;
    if (end > edge + tolerance) return std::nullopt;
    widest = std::max(widest, end);
  }
  return widest;
}

void BindNaturalTextRun(NaturalTextRun& run, WordPlan& plan) {
  run.source_observation =
      RegisterSourceObservation(plan, TextRunOf(run), run.text, run.source_slice, run.complex_override);
}

std::vector<NaturalLine> BindNaturalTextPlan(std::vector<NaturalLine> lines, WordPlan& plan) {
  std::vector<NaturalLine> bound = std::move(lines);
  std::set<const layout::Shape*> kept;
  for (NaturalLine& line : bound) {
    for (NaturalTextRun& run : line.runs) {
      if (run.target_width > 0.0 || run.width_run_id != 0 || run.source_observation != 0) {
        // Bound twice would count the piece twice: the plan refuses sealing.
        RecordWordPlanFault(plan, "Natural text plan must be unbound");
        return bound;
      }
      if (run.kind != NaturalRunKind::kText) continue;
      if (run.run != nullptr && !run.run->decoration_shapes.empty()) {
        const bool synthetic = run.source_slice.match == layout::SourceTextMatch::WhiteSpaceOnly;
        std::vector<std::shared_ptr<const layout::Shape>> shapes;
        for (const auto& shape : run.run->decoration_shapes) {
          if (shape == nullptr || synthetic || !kept.insert(shape.get()).second) continue;
          shapes.push_back(shape);
        }
        if (shapes.size() != run.run->decoration_shapes.size()) {
          auto copy = std::make_shared<layout::TextRun>(*run.run);
          copy->decoration_shapes = std::move(shapes);
          run.run = std::move(copy);
        }
      }
      BindNaturalTextRun(run, plan);
    }
  }
  SolvePendingWidthGroups(plan);
  return bound;
}

}  // namespace nxpdf::docx
