#include "docx/word_feedback.h"

namespace nxpdf::docx {

// Stand-in until the line-height budget solver is built: no budget is
// solved, so line heights keep their source values.
LineHeightBudgetSolution SolveLineHeightBudgets(const std::vector<LineHeightBudgetVariable>&,
                                                const std::vector<LineHeightBudgetRow>&) {
  return {};
}

// Stand-in until the pagination pass and feedback re-planning are built:
// the document is passed on unchanged.
Document ApplyWordLayoutFeedback(Document document) { return document; }

}  // namespace nxpdf::docx
