#include "docx/measure/paragraph_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "docx/fonts/run_word_state.h"
#include "docx/fonts/word_font_families.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

using layout::TextRun;

// Ratio of the exact line box above the baseline; Word puts an exact line's
// baseline at 0.8 of its height.
constexpr double kAscentShare = 0.8;
constexpr double kLineBoxMargin = 0.05;
constexpr double kLargestShift = 1584.0;
constexpr std::int64_t kLargestHalfPoints = 3168;

double Baseline(const TextRun& run) { return layout::EffectiveBaseline(run); }

std::span<const TextRun> LineRuns(std::span<const TextRun> runs, const PhysicalLine& line) {
  return runs.subspan(line.first, line.end - line.first);
}

double LargestLineSize(std::span<const TextRun> runs) {
  double largest = 0.0;
  for (const TextRun& run : runs) largest = std::max(largest, run.font_size);
  return largest;
}

double LargestLineExtent(std::span<const TextRun> runs) {
  double largest = 0.0;
  for (const TextRun& run : runs) largest = std::max(largest, 1.2 * run.font_size);
  return largest;
}

// Length of the blank scalar (space, TAB, LF, CR, U+00A0, U+3000, U+200B) at
// `at`, 0 when another or a malformed sequence stands there.
std::size_t BlankLength(std::string_view text, std::size_t at) {
  static constexpr std::array<std::string_view, 7> kBlanks = {" ", "\t", "\n", "\r", "\xC2\xA0", "\xE3\x80\x80",
                                                              "\xE2\x80\x8B"};
  for (std::string_view blank : kBlanks) {
    if (text.substr(at, blank.size()) == blank) return blank.size();
  }
  return 0;
}

bool IsBlankText(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = BlankLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool IsRaisedOrLowered(const TextRun& run) { return run.vertical_align == 1 || run.vertical_align == 2; }

// The super- or subscript tests of an exact line box.
bool FitsRaisedRun(const TextRun& run, const TextRun* reference, double box_height) {
  if (!run.source_geometry || !run.explicit_baseline) return false;
  const double explicit_baseline = *run.explicit_baseline;
  const double geometry_baseline = run.source_geometry->baseline_point[1];
  if (!std::isfinite(explicit_baseline) || !std::isfinite(geometry_baseline)) return false;
  const double shift = explicit_baseline - geometry_baseline;
  if (!std::isfinite(shift) || std::fabs(shift) > kLargestShift) return false;
  if (reference == nullptr || !HasExactSourceGeometry(run)) return false;
  const std::uint64_t code_points = layout::CountUtf8CodePoints(run.text);
  if (run.source_geometry->glyph_count == 0 || run.source_geometry->glyph_count != code_points) return false;
  const double reference_baseline = Baseline(*reference);
  if (!std::isfinite(reference_baseline) || std::fabs(explicit_baseline - reference_baseline) > 0.025) return false;
  const auto extent = MeasureRunVerticalExtent(run, std::llround(2.0 * shift));
  if (!extent) return false;
  return extent->first + kLineBoxMargin <= kAscentShare * box_height &&
         extent->second + kLineBoxMargin <= (1.0 - kAscentShare) * box_height;
}

}  // namespace

bool HasExactSourceGeometry(const layout::TextRun& run) {
  return run.source_geometry && !run.source_geometry->inexact && !run.source_geometry->actual_text;
}

bool HasFillRenderMode(const layout::TextRun& run) { return run.has_fill && !run.has_stroke; }

bool IsMonospaceRun(const layout::TextRun& run) {
  return IsMonospaceFamily(run.font_family) ||
         (run.source_geometry && IsMonospaceFamily(run.source_geometry->font_name)) ||
         (run.source_text && IsMonospaceFamily(run.source_text->font_family));
}

bool HasAnyEffectFlag(const layout::TextRun& run) {
  return std::ranges::any_of(WordState(run).effect_flags, [](std::uint8_t flag) { return flag != 0; });
}

bool IsUprightRun(const layout::TextRun& run) {
  return std::isfinite(run.rotation) && std::fabs(run.rotation) <= 0.01;
}

double RoundToTwentieth(double v) { return std::round(v * 20.0) / 20.0; }

std::int64_t CountPitchSlots(double distance, double pitch) {
  const double ratio = distance / pitch;
  // llround has no answer for NaN or huge ratios; the clamp decides them.
  if (!(ratio >= 1.0)) return 1;
  if (!(ratio < 256.0)) return 256;
  return std::clamp<std::int64_t>(std::llround(ratio), 1, 256);
}

namespace {

// What the line measures read of a paragraph: its runs, its top and its
// explicit pitch. A line piece is measured through one made of a span of
// its paragraph's runs, so that measuring never copies runs.
struct LineSource {
  std::span<const TextRun> runs;
  double top = 0.0;
  std::optional<double> line_height;
};

LineSource SourceOf(const layout::Paragraph& paragraph) {
  return {paragraph.runs, paragraph.top, paragraph.line_height};
}

// `lines` are the physical lines of the source's runs when the caller has
// them already.
double LinePitch(const LineSource& source, const std::vector<PhysicalLine>* lines) {
  if (source.line_height && std::isfinite(*source.line_height) && *source.line_height > 0.0)
    return std::max(RoundToTwentieth(*source.line_height), 0.05);
  std::vector<PhysicalLine> own;
  if (lines == nullptr) {
    own = SplitRunsIntoLines(source.runs);
    lines = &own;
  }
  if (lines->empty()) return 1.0;
  std::vector<double> steps;
  steps.reserve(lines->size());
  for (std::size_t k = 1; k < lines->size(); ++k) {
    const double step = Baseline(source.runs[(*lines)[k].first]) - Baseline(source.runs[(*lines)[k - 1].first]);
    if (std::isfinite(step) && step > 0.0) steps.push_back(step);
  }
  double pitch = lines->front().height;
  if (!steps.empty()) {
    std::sort(steps.begin(), steps.end());  // finite values only
    pitch = steps[steps.size() / 2];
  }
  return std::max(RoundToTwentieth(pitch), 0.05);
}

ParagraphLineCut CutSourceIntoLines(const LineSource& source, bool force) {
  ParagraphLineCut cut;
  cut.force = force;
  cut.lines = SplitRunsIntoLines(source.runs);
  if (cut.lines.size() < 2) return cut;
  cut.pitch = LinePitch(source, &cut.lines);
  const std::span<const TextRun> runs = source.runs;
  double predicted = Baseline(runs[cut.lines.front().first]);
  bool drifts = false;
  for (std::size_t k = 1; k < cut.lines.size(); ++k) {
    const double baseline = Baseline(runs[cut.lines[k].first]);
    const double step = baseline - Baseline(runs[cut.lines[k - 1].first]);
    if (!std::isfinite(step) || !(step > 0.0)) return cut;
    predicted += static_cast<double>(CountPitchSlots(step, cut.pitch)) * cut.pitch;
    if (std::fabs(predicted - baseline) > 0.1) drifts = true;
  }
  cut.cut = drifts || force;
  return cut;
}

// The exact height of line piece `index` of a cut. A line's box (1.2 em)
// is taller than the step to the next line of a paragraph set at a tighter
// pitch; stacked at box height, every line of the paragraph would stand a
// little lower than the one before, and its last lines over whatever the
// source has below them. So a piece takes the baseline step to the next
// line (the last piece the paragraph's pitch) where that is smaller than
// its box, still holds its largest size and proves an exact line box.
double PieceLineHeight(std::span<const TextRun> runs, const ParagraphLineCut& cut, std::size_t index) {
  const PhysicalLine& line = cut.lines[index];
  const double box = cut.force ? std::max(cut.pitch, line.height) : line.height;
  double step = cut.pitch;
  if (index + 1 < cut.lines.size()) step = Baseline(runs[cut.lines[index + 1].first]) - Baseline(runs[line.first]);
  const std::span<const TextRun> own = TrimTrailingBlankRuns(LineRuns(runs, line));
  if (own.empty() || !std::isfinite(step) || !(step < box) || !(step >= LargestLineSize(own)) ||
      !ProveExactLineBox(own, step)) {
    return box;
  }
  // Down to the twip: a box a little taller than the step would drift too.
  return std::max(std::floor(20.0 * step + 1e-9) / 20.0, 0.05);
}

// Line piece `index` of a cut source, as SplitParagraphIntoLines makes it.
LineSource PieceSource(const LineSource& source, const ParagraphLineCut& cut, std::size_t index) {
  const PhysicalLine& line = cut.lines[index];
  return {LineRuns(source.runs, line), line.top, PieceLineHeight(source.runs, cut, index)};
}

double FirstLineOffset(const LineSource& source, bool zero_when_unproven) {
  const ParagraphLineCut cut = CutSourceIntoLines(source, false);
  if (cut.cut) {
    const LineSource first = PieceSource(source, cut, 0);
    return FirstLineOffset(first, zero_when_unproven) + source.top - first.top;
  }
  const std::vector<PhysicalLine>& lines = cut.lines;
  if (lines.empty()) return 0.0;
  const double pitch = lines.size() >= 2 ? cut.pitch : LinePitch(source, &lines);
  const std::span<const TextRun> first = LineRuns(source.runs, lines.front());
  if (const auto offset = ProveExactLineBox(first, pitch)) {
    return *offset - (Baseline(first.front()) - source.top);
  }
  if (zero_when_unproven) return 0.0;
  return std::max(0.0, pitch - LargestLineExtent(first));
}

}  // namespace

double MeasureParagraphLinePitch(const layout::Paragraph& paragraph) { return LinePitch(SourceOf(paragraph), nullptr); }

std::optional<double> ProveExactLineBox(std::span<const layout::TextRun> runs, double line_height) {
  const std::span<const TextRun> line = TrimTrailingBlankRuns(runs);
  if (line.empty() || !std::isfinite(line_height) || !(line_height > 0.0)) return std::nullopt;
  const double box_height = RoundToTwentieth(line_height);
  const auto reference = std::ranges::find_if(line, [](const TextRun& run) { return run.vertical_align == 0; });
  const TextRun* reference_run = reference == line.end() ? nullptr : &*reference;
  for (const TextRun& run : line) {
    const auto fraction = ComputeAscentFraction(run.font_metrics.ascent, run.font_metrics.descent);
    if (!fraction || !(*fraction > 0.0 && *fraction < 1.0)) return std::nullopt;
    if (!std::isfinite(run.font_size) || !(run.font_size > 0.0) || !IsUprightRun(run)) return std::nullopt;
    if (IsRaisedOrLowered(run) && !FitsRaisedRun(run, reference_run, box_height)) return std::nullopt;
  }
  return kAscentShare * box_height;
}

double MeasureFirstLineOffset(const layout::Paragraph& paragraph, bool zero_when_unproven) {
  return FirstLineOffset(SourceOf(paragraph), zero_when_unproven);
}

ParagraphLineCut CutParagraphIntoLines(const layout::Paragraph& paragraph, bool force) {
  return CutSourceIntoLines(SourceOf(paragraph), force);
}

LinePieceMeasure MeasureLinePiece(const layout::Paragraph& paragraph, const ParagraphLineCut& cut,
                                  std::size_t index) {
  const LineSource piece = PieceSource(SourceOf(paragraph), cut, index);
  return {FirstLineOffset(piece, false), LinePitch(piece, nullptr), piece.top};
}

double CutParagraphLineOrigin(const layout::Paragraph& paragraph, const LinePieceMeasure& first) {
  // The paragraph's own first-line offset is that of its first piece.
  return paragraph.top - (first.first_line_offset + paragraph.top - first.top);
}

double MeasureParagraphFlowHeight(const layout::Paragraph& paragraph) {
  const LineSource source = SourceOf(paragraph);
  const ParagraphLineCut cut = CutSourceIntoLines(source, false);
  if (cut.cut) {
    const LinePieceMeasure first = MeasureLinePiece(paragraph, cut, 0);
    const double origin = CutParagraphLineOrigin(paragraph, first);
    double bottom = origin;
    for (std::size_t i = 0; i < cut.lines.size(); ++i) {
      const LinePieceMeasure part = i == 0 ? first : MeasureLinePiece(paragraph, cut, i);
      const double top = RoundToTwentieth(part.top - part.first_line_offset - origin) + origin;
      bottom = std::max(top, bottom) + part.pitch;
    }
    return bottom - origin;
  }
  const std::span<const TextRun> runs = paragraph.runs;
  const std::vector<PhysicalLine>& lines = cut.lines;
  if (lines.empty()) return 0.0;
  const double pitch = lines.size() >= 2 ? cut.pitch : LinePitch(source, &lines);
  std::int64_t slots = 1;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    slots += CountPitchSlots(Baseline(runs[lines[k].first]) - Baseline(runs[lines[k - 1].first]), pitch);
  }
  return static_cast<double>(slots) * pitch;
}

layout::Paragraph CopyParagraphWithRuns(const layout::Paragraph& paragraph, std::span<const layout::TextRun> runs) {
  // Bound member by member so that a member added to the paragraph stops
  // the build here instead of being left out of the copy.
  const auto& [left, top, width, height, line_height, role, structure_order, list_kind, list_id, list_level,
               list_number, list_indent, marker_style, label_runs, own_runs, inline_objects, paint_order,
               is_table_cell, page_range_tail, shape_decoration] = paragraph;
  static_cast<void>(own_runs);
  layout::Paragraph copy;
  copy.left = left;
  copy.top = top;
  copy.width = width;
  copy.height = height;
  copy.line_height = line_height;
  copy.role = role;
  copy.structure_order = structure_order;
  copy.list_kind = list_kind;
  copy.list_id = list_id;
  copy.list_level = list_level;
  copy.list_number = list_number;
  copy.list_indent = list_indent;
  copy.marker_style = marker_style;
  copy.label_runs = label_runs;
  copy.runs.assign(runs.begin(), runs.end());
  copy.inline_objects = inline_objects;
  copy.paint_order = paint_order;
  copy.is_table_cell = is_table_cell;
  copy.page_range_tail = page_range_tail;
  copy.shape_decoration = shape_decoration;
  return copy;
}

std::vector<layout::Paragraph> SplitParagraphIntoLines(const layout::Paragraph& paragraph, bool force) {
  return BuildLinePieces(paragraph, CutParagraphIntoLines(paragraph, force));
}

std::vector<layout::Paragraph> BuildLinePieces(const layout::Paragraph& paragraph, const ParagraphLineCut& cut) {
  if (!cut.cut) return {};
  const std::span<const TextRun> runs = paragraph.runs;
  const std::vector<PhysicalLine>& lines = cut.lines;

  // Everything but the geometry, the runs and what hangs on them.
  layout::Paragraph shell = CopyParagraphWithRuns(paragraph, {});
  shell.label_runs.clear();
  shell.inline_objects.clear();
  shell.paint_order = 0;
  shell.top = 0.0;
  shell.height = 0.0;
  shell.line_height.reset();
  const double right = paragraph.left + paragraph.width;

  std::vector<layout::Paragraph> parts;
  parts.reserve(lines.size());
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const PhysicalLine& line = lines[index];
    layout::Paragraph part = shell;
    const std::span<const TextRun> line_runs = LineRuns(runs, line);
    part.runs.assign(line_runs.begin(), line_runs.end());
    part.inline_objects = paragraph.inline_objects;
    PruneParagraphInlineGraphics(part);
    part.paint_order = line_runs.front().paint_order;
    part.top = line.top;
    part.height = line.height;
    part.line_height = PieceLineHeight(runs, cut, index);
    if (parts.empty()) {
      part.label_runs = paragraph.label_runs;
    } else {
      // A later line is no list item of its own: it loses the marking but
      // keeps its level.
      part.left = line_runs.front().left;
      part.width = std::max(right - part.left, 0.05);
      part.role.assign(1, 'P');
      part.list_id = 0;
      part.list_kind = layout::ListKind::kNone;
      part.list_number = 0;
      part.marker_style = {};
      part.list_indent = 0.0;
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

void AlignAdjacentLinePitch(layout::Paragraph& upper, layout::Paragraph& lower) {
  const std::span<const TextRun> upper_runs = upper.runs;
  const std::span<const TextRun> lower_runs = lower.runs;
  const std::vector<PhysicalLine> upper_lines = SplitRunsIntoLines(upper_runs);
  const std::vector<PhysicalLine> lower_lines = SplitRunsIntoLines(lower_runs);
  if (upper_lines.empty() || lower_lines.empty()) return;
  if (upper_lines.size() != 1 && lower_lines.size() != 1) return;
  const double overlap =
      std::min(upper.left + upper.width, lower.left + lower.width) - std::max(upper.left, lower.left);
  if (!(overlap > 0.0) || !(overlap >= 0.5 * std::min(upper.width, lower.width))) return;

  const std::span<const TextRun> above = TrimTrailingBlankRuns(LineRuns(upper_runs, upper_lines.back()));
  const std::span<const TextRun> below = TrimTrailingBlankRuns(LineRuns(lower_runs, lower_lines.front()));
  if (above.empty() || below.empty()) return;
  const double distance = Baseline(below.front()) - Baseline(above.front());
  if (!std::isfinite(distance) || !(distance > 0.0)) return;
  const double above_size = LargestLineSize(above);
  const double below_size = LargestLineSize(below);
  if (!(std::fabs(above_size - below_size) <= 0.5) || !(distance >= std::max(above_size, below_size))) return;
  if (!ProveExactLineBox(above, distance) || !ProveExactLineBox(below, distance)) return;

  if (upper_lines.size() == 1 && distance < MeasureParagraphLinePitch(upper)) upper.line_height = distance;
  if (lower_lines.size() == 1 && distance < MeasureParagraphLinePitch(lower)) lower.line_height = distance;
}

bool HasHalfEmOverlappingRun(const layout::Paragraph& paragraph) {
  const std::span<const TextRun> runs = paragraph.runs;
  for (const PhysicalLine& line : SplitRunsIntoLines(runs)) {
    const std::span<const TextRun> line_runs = LineRuns(runs, line);
    double edge = line_runs.front().left;
    for (const TextRun& run : line_runs) {
      const auto code_points = static_cast<double>(layout::CountUtf8CodePoints(run.text));
      const double behind = edge - run.left;
      if (code_points > 0.0 && behind > 0.5 * run.font_size * code_points &&
          behind <= ComputeHalfSizeTolerance(run.font_size) * code_points) {
        return true;
      }
      edge = std::max(edge, run.left + run.width);
    }
  }
  return false;
}

std::optional<double> ComputeAscentFraction(std::optional<double> ascent, std::optional<double> descent) {
  if (!ascent || !descent) return std::nullopt;
  const double sum = *ascent + *descent;
  if (!std::isfinite(sum) || !(sum > 0.0)) return std::nullopt;
  return *ascent / sum;
}

double ComputeHalfSizeTolerance(double v) { return std::round(2.0 * v) * 0.25 + 0.05; }

std::span<const layout::TextRun> TrimTrailingBlankRuns(std::span<const layout::TextRun> runs) {
  std::size_t count = runs.size();
  while (count > 0 && IsBlankText(runs[count - 1].text)) --count;
  return runs.first(count);
}

bool IsInlineObjectAnchored(const layout::InlineObject& object, std::span<const TextRun> runs) {
  const auto anchored = [&](std::uint64_t order) {
    return order != 0 && std::ranges::any_of(runs, [&](const TextRun& run) { return run.paint_order == order; });
  };
  return anchored(object.before_run_paint_order) || anchored(object.after_run_paint_order);
}

std::size_t PruneParagraphInlineGraphics(layout::Paragraph& paragraph) {
  return std::erase_if(paragraph.inline_objects, [&](const layout::InlineObject& object) {
    return !IsInlineObjectAnchored(object, paragraph.runs);
  });
}

std::optional<std::pair<double, double>> MeasureRunVerticalExtent(const layout::TextRun& run,
                                                                  std::optional<std::int64_t> position) {
  if (!std::isfinite(run.font_size) || !(run.font_size > 0.0) || run.font_size > kLargestShift) return std::nullopt;
  if (!IsUprightRun(run)) return std::nullopt;
  if (position && (*position < -kLargestHalfPoints || *position > kLargestHalfPoints)) return std::nullopt;
  const double word_size = std::max(std::round(2.0 * run.font_size) * 0.5, 0.5);

  double ascent = 0.0;
  double descent = 0.0;
  const auto& box = WordState(run).word_glyph_ink_em;
  if (box && std::ranges::all_of(*box, [](double v) { return std::isfinite(v); })) {
    const auto [left, bottom, right, top] = *box;
    if (!(left <= right) || !(bottom <= top)) return std::nullopt;
    if (left == right || bottom == top) return std::pair{0.0, 0.0};
    ascent = top * word_size;
    descent = -bottom * word_size;
  } else {
    if (WordState(run).word_font_settled) return std::nullopt;
    const auto& geometry = run.source_geometry;
    if (!HasExactSourceGeometry(run) || geometry->has_clip_rectangle || !geometry->has_ink_box)
      return std::nullopt;
    const double baseline = geometry->baseline_point[1];
    const auto [left, top, right, bottom] = geometry->ink_box;
    if (!std::isfinite(baseline) || !std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom)) {
      return std::nullopt;
    }
    if (!(left <= right) || !(top <= bottom)) return std::nullopt;
    if (left == right || top == bottom) return std::pair{0.0, 0.0};
    ascent = (baseline - top) * word_size / run.font_size;
    descent = (bottom - baseline) * word_size / run.font_size;
  }
  const double shift = position ? static_cast<double>(*position) * 0.5 : 0.0;
  const double above = shift + ascent;
  const double below = descent - shift;
  if (!std::isfinite(above) || !std::isfinite(below)) return std::nullopt;
  return std::pair{above, below};
}

}  // namespace nxpdf::docx
