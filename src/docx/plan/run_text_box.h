// Text runs that cannot flow are written as Word text boxes anchored to the
// page; these plan the box of such a run and its width-fitted text.
#pragma once
#include <cstdint>
#include <optional>

#include "docx/natural/natural_text_run.h"
#include "docx/plan/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct RunTextBox {
  layout::TextRun run;  // box fields hold the planned box
  std::optional<std::int32_t> width_twips;
  std::uint8_t vertical = 0;
  std::optional<double> unrotated_width;
};

struct TextBoxItem : RunTextBox {
  std::uint8_t clipped = 0;
  std::uint8_t fully_clipped = 0;
  double box_height = 0.0;
  std::optional<NaturalTextRun> natural_run;
};

RunTextBox PlanRunTextBox(const layout::TextRun& run);
// Throws std::runtime_error with the solver's message when the run's width
// group cannot be solved.
TextBoxItem PlanFixedTextBoxRun(const layout::TextRun& run, WordPlan& plan);
double EstimateRunBoxHeight(const layout::TextRun& run);
double GetTextBoxItemHeight(const TextBoxItem& item);

}  // namespace nxpdf::docx
