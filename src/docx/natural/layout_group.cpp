#include "docx/natural/layout_group.h"

namespace nxpdf::docx {

// Until story lines are compiled, a positioned paragraph is written as one
// positioned text box per run.
NaturalLayoutGroup BuildNaturalLayoutGroup(const layout::Paragraph& paragraph,
                                           std::int32_t /*numbering_id*/, bool /*split_at_gaps*/,
                                           WordPlan& plan) {
  NaturalLayoutGroup group;
  if (paragraph.runs.empty()) return group;
  group.overlapping = 1;
  group.text_boxes.reserve(paragraph.runs.size());
  for (const auto& run : paragraph.runs) group.text_boxes.push_back(PlanFixedTextBoxRun(run, plan));
  return group;
}

}  // namespace nxpdf::docx
