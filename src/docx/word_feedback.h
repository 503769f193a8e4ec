// Word width profile and Word layout feedback: measurements taken from a Word
// renderer on an earlier output, loaded once per conversion, immutable and
// shared by pointer; and the re-planning they drive.
#pragma once

#include <cstdint>
#include <vector>

#include "docx/document.h"
#include "docx/feedback/feedback_gate.h"
#include "docx/feedback/layout_feedback.h"
#include "docx/feedback/source_line_key.h"
#include "docx/feedback/width_profile.h"

namespace nxpdf::docx {

// Line heights lowered in whole twips until every weighted row fits its
// bound; heights in points, one per (maximum, minimum) variable.
struct LineHeightBudgetVariable {
  double maximum = 0.0;
  double minimum = 0.0;
};
struct LineHeightBudgetTerm {
  std::uint64_t variable = 0;
  double weight = 0.0;
};
struct LineHeightBudgetRow {
  std::vector<LineHeightBudgetTerm> terms;
  double bound = 0.0;
};
struct LineHeightBudgetSolution {
  std::vector<double> heights;
  std::uint64_t iterations = 0;
  bool solved = false;
  bool within_bounds = false;
};
LineHeightBudgetSolution SolveLineHeightBudgets(const std::vector<LineHeightBudgetVariable>& variables,
                                                const std::vector<LineHeightBudgetRow>& rows);

// Re-plans the document with the feedback stored in it. Does not fail.
Document ApplyWordLayoutFeedback(Document document);

}  // namespace nxpdf::docx
