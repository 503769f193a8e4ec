#include "docx/plan/line_pitch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

double ComputeHalfSizeTolerance(double font_size) { return std::round(2.0 * font_size) * 0.25 + 0.05; }

namespace {

struct LineExtent {
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double baseline = 0.0;
  double size = 0.0;
};

std::optional<LineExtent> Extent(const layout::Paragraph& p, bool last, std::size_t& line_count) {
  const auto lines = layout::SplitRunsIntoLines(p.runs);
  line_count = lines.size();
  if (lines.empty()) return std::nullopt;
  const layout::PhysicalLine& line = last ? lines.back() : lines.front();
  LineExtent e;
  for (std::size_t i = line.first; i < line.end; ++i) {
    const layout::TextRun& r = p.runs[i];
    e.left = std::min(e.left, r.left);
    e.right = std::max(e.right, r.left + r.width);
    e.size = std::max(e.size, r.font_size);
  }
  e.baseline = line.baseline.value_or(layout::EffectiveBaseline(p.runs[line.first]));
  if (!std::isfinite(e.left) || !std::isfinite(e.right) || !std::isfinite(e.baseline) || !(e.size > 0.0))
    return std::nullopt;
  return e;
}

// The pitch a single-line paragraph has without an explicit one: its box.
double OwnPitch(const layout::Paragraph& p) { return p.line_height.value_or(p.height); }

}  // namespace

void AlignAdjacentLinePitch(layout::Paragraph& first, layout::Paragraph& second) {
  std::size_t first_lines = 0, second_lines = 0;
  const auto a = Extent(first, true, first_lines);
  const auto b = Extent(second, false, second_lines);
  if (!a || !b || (first_lines != 1 && second_lines != 1)) return;
  const double narrower = std::min(a->right - a->left, b->right - b->left);
  const double overlap = std::min(a->right, b->right) - std::max(a->left, b->left);
  if (!(overlap >= 0.5 * narrower)) return;
  if (!(std::fabs(a->size - b->size) <= 0.5)) return;
  const double distance = b->baseline - a->baseline;
  if (!(distance > 0.0) || !(distance >= std::max(a->size, b->size))) return;
  for (auto [paragraph, lines] : {std::pair{&first, first_lines}, std::pair{&second, second_lines}}) {
    if (lines == 1 && OwnPitch(*paragraph) > distance) paragraph->line_height = distance;
  }
}

}  // namespace nxpdf::docx
