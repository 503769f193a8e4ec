// Word width profile and Word layout feedback: measurements taken from a Word
// renderer on an earlier output, loaded once per conversion, immutable and
// shared by pointer; and the re-planning they drive.
#pragma once

#include "docx/model/document.h"
#include "docx/model/source_line_key.h"
#include "docx/planning/feedback/feedback_gate.h"
#include "docx/planning/feedback/line_corrections.h"
#include "docx/planning/feedback/line_feedback.h"
#include "docx/planning/feedback/pagination_constraints.h"
#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/metrics/width_profile.h"
#include "docx/planning/natural/line_height_budgets.h"

namespace nxpdf::docx {

// Keeps natively flowing content on its source page and, when feedback is
// attached, re-plans the document from it; `workers` measure the pages for
// the pagination pass. Does not fail.
Document ApplyWordLayoutFeedback(Document document, const PaintedFaceWorkers& workers = {});

}  // namespace nxpdf::docx
