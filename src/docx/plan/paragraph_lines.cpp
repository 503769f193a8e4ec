#include "docx/plan/paragraph_lines.h"

#include <cmath>

namespace nxpdf::docx {

std::vector<std::vector<layout::TextRun>> SplitRunsIntoLines(const std::vector<layout::TextRun>& runs) {
  std::vector<std::vector<layout::TextRun>> lines;
  double previous = 0.0;
  for (const auto& run : runs) {
    const double baseline = layout::EffectiveBaseline(run);
    if (lines.empty() || !(std::abs(baseline - previous) <= 0.25)) lines.emplace_back();
    lines.back().push_back(run);
    previous = baseline;
  }
  return lines;
}

}  // namespace nxpdf::docx
