// The predicted Word lines of a text container, or the reason none were
// predicted. Natural paragraph blocks share an immutable copy.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nxpdf::docx {

struct WordNaturalTextPlan;

// One predicted Word line; lengths in points, the baseline below the
// container's top.
struct PredictedLine {
  double width = 0.0;  // advances of the visible scalars
  double height = 0.0;
  double baseline = 0.0;
  std::uint64_t first_scalar = 0;
  std::uint64_t next_first_scalar = 0;  // the next line's first scalar
  std::uint64_t visible_end = 0;        // past the last scalar that is no trailing space or break
};

// Where a planned scalar came from.
struct ScalarSource {
  std::uint64_t fragment = 0;
  std::uint64_t line = 0;
  std::uint64_t run = 0;
  std::uint64_t byte_offset = 0;
  bool synthesized = false;
  std::int32_t role = 0;  // 0 text, 1 joining space, 2 line break, 3 tab
};

struct WordNaturalParagraphLayout {
  bool target_wrap_estimate = false;  // the lines were predicted
  std::uint64_t source_line_count = 0;
  double first_line_width = 0.0;
  double following_line_width = 0.0;
  double estimated_height = 0.0;
  double estimated_first_baseline = 0.0;  // below the container's top
  bool first_baseline_calibrated = false;
  std::optional<double> last_source_baseline;  // page y
  std::vector<PredictedLine> lines;
  std::string height_fallback_reason;
  std::shared_ptr<const WordNaturalTextPlan> natural_text_plan;
  std::vector<ScalarSource> scalar_sources;
};

}  // namespace nxpdf::docx
