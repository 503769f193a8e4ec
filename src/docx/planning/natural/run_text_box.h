// Text runs that cannot flow are written as Word text boxes anchored to the
// page; these plan such a box with its clip and its width-fitted text.
#pragma once
#include <cstdint>
#include <optional>

#include "docx/measure/run_box.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct TextBoxItem : RunTextBox {
  bool clipped = false;
  bool fully_clipped = false;
  double box_height = 0.0;
  std::optional<NaturalTextRun> natural_run;
};

// Solves the run's width group; a plan with a fault stays unsolved, and
// sealing it reports the fault.
TextBoxItem PlanPositionedTextBoxRun(const layout::TextRun& run, WordPlan& plan);
double GetTextBoxItemHeight(const TextBoxItem& item);

}  // namespace nxpdf::docx
