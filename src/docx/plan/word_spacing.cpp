#include "docx/plan/word_spacing.h"

#include <cmath>

namespace nxpdf::docx {

bool IsBlankScalar(std::uint32_t scalar) {
  return scalar == 0x20 || scalar == 0x09 || scalar == 0x0A || scalar == 0x0D || scalar == 0xA0 ||
         scalar == 0x3000;
}

bool IsCjkIdeograph(std::uint32_t scalar) {
  return (scalar >= 0x2E80 && scalar <= 0x9FFF) || (scalar >= 0xF900 && scalar <= 0xFAFF) ||
         (scalar >= 0x20000 && scalar <= 0x323AF);
}

double WordHalfPointSize(double font_size) { return std::max(std::round(2.0 * font_size) / 2.0, 0.5); }

double EstimateWordGapThreshold(const layout::TextRun& run) {
  const double a = run.space_width;
  if (std::isfinite(a) && a > 0.0) return std::max(0.5 * a, 0.25);
  return std::max(0.2 * run.font_size, 0.5);
}

double EstimateRunSpaceAdvance(const layout::TextRun& run) {
  const double a = run.space_width;
  if (std::isfinite(a) && a > 0.0) return std::max(a, 0.25);
  return std::max(0.5 * run.font_size, 1.0);
}

}  // namespace nxpdf::docx
