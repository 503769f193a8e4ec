#include "docx/natural/layout_group.h"

#include <utility>

#include "layout/analysis/run_coalescing.h"

namespace nxpdf::docx {

// Until story lines are compiled, a positioned paragraph is written as one
// positioned text box per run.
std::vector<layout::TextRun> MergeAsLooseRuns(std::vector<layout::TextRun> runs) {
  layout::Page page;
  page.text_runs = std::move(runs);
  return layout::CoalesceTextRuns(std::move(page)).text_runs;
}

NaturalLayoutGroup BuildNaturalLayoutGroup(const layout::Paragraph& paragraph,
                                           std::int32_t /*numbering_id*/, bool /*split_at_gaps*/,
                                           WordPlan& plan) {
  NaturalLayoutGroup group;
  if (paragraph.runs.empty()) return group;
  group.overlapping = 1;
  layout::Paragraph& piece = group.pieces.emplace_back(paragraph);
  piece.runs = MergeAsLooseRuns(std::move(piece.runs));
  group.text_boxes.reserve(piece.runs.size());
  for (const auto& run : piece.runs) group.text_boxes.push_back(PlanFixedTextBoxRun(run, plan));
  return group;
}

}  // namespace nxpdf::docx
