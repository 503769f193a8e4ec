// One run of natural Word text: the source run it comes from, the text Word
// shows and the width run the Word plan recorded for it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docx/plan/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct NaturalTextRun {
  std::int32_t kind = 0;  // 0 text, 1 plain tab, 2 tab with run properties, 3 inline picture
  layout::TextRun run;
  std::string text;
  double tab_position = 0.0;
  double spacing = 0.0;
  double target_width = 0.0;
  std::uint64_t width_run_id = 0;
  std::uint64_t source_observation = 0;
  std::uint8_t joining = 0;
  std::optional<bool> complex_override;
  std::optional<std::int64_t> baseline_shift;
  std::uint64_t piece_start = 0;
  std::uint64_t piece_end = 0;
  std::vector<double> scalar_advances;
  std::vector<std::uint64_t> split_offsets;
  std::shared_ptr<const layout::Image> picture;
  std::int64_t picture_position = 0;
};

// Builds the record of `text` of `run`; a target width in (0, 1584] records
// width runs in `group` of the plan.
NaturalTextRun BuildNaturalTextRun(const layout::TextRun& run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool synthetic, bool calibrate,
                                   std::optional<bool> complex_override);

}  // namespace nxpdf::docx
