#include "docx/measure/natural_text_eligibility.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "docx/measure/paragraph_lines.h"
#include "docx/measure/word_spacing.h"

namespace nxpdf::docx {

namespace {

using layout::TextRun;

double Baseline(const TextRun& run) { return layout::EffectiveBaseline(run); }

// Raised and lowered runs on one paragraph come from a formula or a figure
// label, not from prose.
bool MixesRaisedAndLoweredRuns(const layout::Paragraph& paragraph) {
  bool raised = false;
  bool lowered = false;
  for (const TextRun& run : paragraph.runs) {
    if (!run.source_geometry || !run.explicit_baseline) continue;
    const double shift = *run.explicit_baseline - run.source_geometry->baseline_point[1];
    raised = raised || shift > 0.5;
    lowered = lowered || shift < -0.5;
  }
  return raised && lowered;
}

bool IsProseRole(const layout::Paragraph& paragraph) {
  return paragraph.role == "P" || paragraph.role == "BlockQuote" ||
         (paragraph.role == "LI" && paragraph.list_kind != layout::ListKind::kNone);
}

bool HasListLabelGeometry(const layout::Paragraph& paragraph) {
  const double indent = paragraph.list_indent;
  return paragraph.list_number != 0 && paragraph.list_level <= 8 && std::isfinite(indent) && indent > 0.0 &&
         indent < paragraph.width && std::fabs(paragraph.runs.front().left - (paragraph.left + indent)) <= 0.5;
}

bool IsPlainProseRun(const TextRun& run) {
  if (run.text.empty()) return false;
  if (HasAnyEffectFlag(run) || !IsUprightRun(run)) return false;
  if (!std::isfinite(run.font_size) || !(run.font_size > 0.0)) return false;
  if (!std::isfinite(run.left) || !std::isfinite(run.top)) return false;
  if (!std::isfinite(run.width) || !(run.width > 0.0)) return false;
  // Filled or invisible glyphs only (render modes 0 and 3).
  if (run.has_stroke) return false;
  if (run.text.find_first_of("\r\n\t") != std::string::npos) return false;
  return !IsMonospaceRun(run);
}

double LineRightEdge(std::span<const TextRun> line) {
  double right = line.front().left;
  for (const TextRun& run : line) right = std::max(right, run.left + run.width);
  return right;
}

// The paragraph's lines keep one left edge, one baseline step between 0.8
// and 2 font sizes, and each line ends only because the next word did not
// fit.
bool HasEvenWrappedLines(const layout::Paragraph& paragraph, std::span<const layout::PhysicalLine> lines) {
  const std::span<const TextRun> runs = paragraph.runs;
  const TextRun& first = runs.front();
  const double size = first.font_size;
  const double margin = runs[lines[1].first].left;
  const double step = Baseline(runs[lines[1].first]) - Baseline(first);
  if (paragraph.list_kind != layout::ListKind::kNone && std::fabs(margin - paragraph.left - paragraph.list_indent) > 1.0) return false;
  if (step < 0.8 * size || step > 2.0 * size) return false;
  if (std::fabs(first.left - margin) > 2.0 * size + 0.5) return false;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const TextRun& head = runs[lines[k].first];
    if (std::fabs(head.left - margin) > 1.0) return false;
    if (std::fabs(Baseline(head) - Baseline(runs[lines[k - 1].first]) - step) > 1.0) return false;
  }
  const double right_margin = paragraph.left + paragraph.width;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    const std::span<const TextRun> line = runs.subspan(lines[k].first, lines[k].end - lines[k].first);
    const std::span<const TextRun> next = runs.subspan(lines[k + 1].first, lines[k + 1].end - lines[k + 1].first);
    const double right = LineRightEdge(line);
    const auto word = MeasureSpanLeadingWord(next, false);
    const double need = word ? EstimateRunSpaceAdvance(line.back()) + *word : 2.0 * size;
    if (need < right_margin - right) return false;
  }
  return true;
}

// Trailing spaces, then one "." or ")" ignored: 1 to 6 ASCII digits.
bool IsNumericLabelText(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && (text.back() == '.' || text.back() == ')')) text.remove_suffix(1);
  return !text.empty() && text.size() <= 6 &&
         std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsNaturalTextParagraph(const layout::Paragraph& paragraph) {
  if (!paragraph.inline_objects.empty()) return false;
  if (MixesRaisedAndLoweredRuns(paragraph)) return false;
  if (!IsProseRole(paragraph)) return false;
  if (!paragraph.label_runs.empty() || paragraph.runs.empty()) return false;
  if (!std::isfinite(paragraph.left) || !std::isfinite(paragraph.width) || !(paragraph.width > 0.0)) return false;
  if (layout::IsWordNumbering(paragraph.list_kind) && !HasListLabelGeometry(paragraph)) return false;
  if (paragraph.list_kind == layout::ListKind::kLiteralLabels) return false;
  if (!std::ranges::all_of(paragraph.runs, IsPlainProseRun)) return false;
  if (HasWideInlineGap(paragraph)) return false;
  const std::vector<layout::PhysicalLine> lines = SplitRunsIntoLines(std::span<const TextRun>(paragraph.runs));
  if (lines.size() == 1 && ContainsNoCjkIdeograph(paragraph.runs) && DetectHangingLabelIndent(paragraph))
    return false;
  if (lines.size() < 2) return true;
  return HasEvenWrappedLines(paragraph, lines);
}

bool IsNaturalTextContainer(const std::vector<StoryParagraph>& container, const DocumentFlow& flow) {
  if (!flow.enabled || container.empty()) return false;
  for (const auto& entry : container) {
    if (!IsNaturalTextParagraph(entry.paragraph)) return false;
  }
  return true;
}

bool HasWideInlineGap(const layout::Paragraph& paragraph) {
  const std::span<const TextRun> runs = paragraph.runs;
  for (const layout::PhysicalLine& line : SplitRunsIntoLines(runs)) {
    double edge = runs[line.first].left;
    for (std::uint64_t i = line.first; i < line.end; ++i) {
      if (i > line.first && IsWideInlineGap(paragraph, runs[i], edge)) return true;
      edge = std::max(edge, runs[i].left + runs[i].width);
    }
  }
  return false;
}

bool IsWideInlineGap(const layout::Paragraph& paragraph, const layout::TextRun& run, double edge) {
  return paragraph.list_kind == layout::ListKind::kNone && paragraph.label_runs.empty() && HasFillRenderMode(run) &&
         run.left - edge > std::max(3.0 * run.font_size, 24.0);
}

bool IsJustifiedParagraph(const layout::Paragraph& paragraph) {
  if (!IsNaturalTextParagraph(paragraph)) return false;
  const std::span<const TextRun> runs = paragraph.runs;
  const std::vector<layout::PhysicalLine> lines = SplitRunsIntoLines(runs);
  if (lines.size() <= 2) return false;
  const double right_margin = paragraph.left + paragraph.width;
  std::size_t flush = 0;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    double right = paragraph.left;
    for (std::uint64_t i = lines[k].first; i < lines[k].end; ++i)
      right = std::max(right, runs[i].left + runs[i].width);
    if (std::fabs(right - right_margin) <= std::max(0.6 * runs[lines[k].first].font_size, 1.0)) ++flush;
  }
  return 4 * flush >= 3 * (lines.size() - 1);
}

std::optional<double> DetectHangingLabelIndent(const layout::Paragraph& paragraph) {
  if (paragraph.list_kind != layout::ListKind::kNone || !paragraph.label_runs.empty() || paragraph.runs.size() < 2) return std::nullopt;
  const std::span<const TextRun> runs = paragraph.runs;
  if (!MatchNumericLabelRun(runs[0], runs[1])) return std::nullopt;
  const TextRun& label = runs[0];
  const TextRun& text = runs[1];
  const double size = label.font_size;
  const std::vector<layout::PhysicalLine> lines = SplitRunsIntoLines(runs);
  const double offset = text.left - label.left;
  bool hanging = lines.size() > 1 && offset >= 0.5 * size && offset <= 3.0 * size;
  for (std::size_t k = 1; hanging && k < lines.size(); ++k) {
    hanging = std::fabs(runs[lines[k].first].left - text.left) <= 0.5;
  }
  const double gap = text.left - label.left - label.width;
  if (!std::isfinite(gap) || gap < (hanging ? 0.5 : 1.25 * size) || gap > std::max(6.0 * size, 32.0))
    return std::nullopt;
  return text.left;
}

std::optional<double> MatchNumericLabelRun(const layout::TextRun& label, const layout::TextRun& following) {
  if (!IsNumericLabelText(label.text)) return std::nullopt;
  for (const TextRun* run : {&label, &following}) {
    if (!run->source_geometry || run->source_geometry->actual_text || run->vertical_align != 0 ||
        !HasFillRenderMode(*run)) {
      return std::nullopt;
    }
  }
  if (!std::isfinite(label.font_size) || !(label.font_size > 0.0) || !std::isfinite(label.left) ||
      !std::isfinite(label.width) || !std::isfinite(following.left)) {
    return std::nullopt;
  }
  if (!(std::fabs(Baseline(label) - Baseline(following)) <= 0.25)) return std::nullopt;
  const double gap = following.left - label.left - label.width;
  if (!std::isfinite(gap) || gap < 0.5 || gap > std::max(6.0 * label.font_size, 32.0)) return std::nullopt;
  return following.left;
}

bool ContainsNoCjkIdeograph(std::span<const layout::TextRun> runs) {
  for (const TextRun& run : runs) {
    bool found = false;
    ForEachLeadScalar(run.text, [&](std::uint32_t scalar, std::size_t) {
      found = IsCjkIdeograph(scalar);
      return !found;
    });
    if (found) return false;
  }
  return true;
}

}  // namespace nxpdf::docx
