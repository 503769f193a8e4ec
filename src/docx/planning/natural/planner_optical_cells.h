// The optical-cell pass as the planner runs it: natural text planning
// measures each paragraph's band of line ends and answers the pass's other
// questions.
#pragma once

#include "docx/model/document.h"
#include "docx/planning/font_passes/optical_cells.h"

namespace nxpdf::docx {

// The pass, for reflowed documents; never fails.
Document PrepareOpticalCells(Document document);

}  // namespace nxpdf::docx
