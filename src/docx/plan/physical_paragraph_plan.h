// The predicted Word lines of a text container, or the reason none were
// predicted. Natural paragraph blocks share an immutable copy.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace nxpdf::docx {

struct WordNaturalTextPlan;

struct WordNaturalParagraphLayout {
  double target_wrap_estimate = 0.0;
  std::vector<double> line_widths;
  std::vector<double> line_estimates;
  std::vector<std::vector<std::uint64_t>> predicted_lines;
  std::string height_fallback_reason;
  std::shared_ptr<const WordNaturalTextPlan> natural_text_plan;
};

}  // namespace nxpdf::docx
