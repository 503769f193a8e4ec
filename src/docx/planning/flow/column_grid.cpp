/*
 * Hands the planner's own flow test and type size to the page analysis that finds the column grid.
 */
#include "docx/planning/flow/column_grid.h"

#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/flowability.h"

namespace nxpdf::docx {
namespace {

// The paragraph must have at least one run.
double OpeningFontSize(const layout::Paragraph& paragraph) { return FirstRunInReadingOrder(paragraph).font_size; }

constexpr layout::ColumnJudges kWordColumnJudges{IsFlowableBodyParagraph, OpeningFontSize};

}  // namespace

const layout::ColumnJudges& WordColumnJudges() { return kWordColumnJudges; }

ColumnGrid DetectColumnGrid(const layout::Page& page) { return layout::FindColumnGrid(page, kWordColumnJudges); }

}  // namespace nxpdf::docx
