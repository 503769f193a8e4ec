#include "docx/natural/natural_text_run.h"

#include <algorithm>

namespace nxpdf::docx {

// The least natural-text builder: one piece, one width run, no calibration.
NaturalTextRun BuildNaturalTextRun(const layout::TextRun& run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool /*synthetic*/, bool /*calibrate*/,
                                   std::optional<bool> complex_override) {
  NaturalTextRun result;
  result.run = run;
  result.text = std::string(text);
  std::replace(result.text.begin(), result.text.end(), '\t', ' ');
  result.spacing = spacing;
  result.target_width = target_width;
  result.complex_override = complex_override;
  if (target_width > 0.0 && target_width <= 1584.0) {
    result.split_offsets = RecordWidthRun(plan, group, run, result.text, spacing,
                                          &result.width_run_id, std::nullopt, complex_override);
  }
  result.source_observation = RegisterSourceObservation(plan, run, result.text, complex_override);
  return result;
}

}  // namespace nxpdf::docx
