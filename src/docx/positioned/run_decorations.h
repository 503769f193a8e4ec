// Vector paint that decorates text becomes properties of the runs it
// decorates: lines and bars under or through text become underline and
// strike-through, opaque fills behind a row of runs become run shading (and
// a thin frame around such a fill a run border).
#pragma once

#include <span>
#include <vector>

#include "docx/positioned/shape_predicates.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Every run of the page that paint may decorate: the loose runs, then the
// paragraphs' body runs, then the runs of every table cell (label runs are
// not decorated).
std::vector<layout::TextRun*> CollectDecoratableRuns(layout::Page& page);

// Underlines the runs that a thin filled bar lies under (in the bar's colour
// when it is not theirs), or strikes through the runs of its colour that it
// crosses, when the runs cover the bar end to end but for word spaces; true
// when it did (the caller then removes the bar). One budget unit per run
// looked at.
bool ConvertBarToUnderline(const layout::Shape& bar, std::span<layout::TextRun* const> runs, WorkBudget& budget);

// Converts the page's decoration paint to run properties and erases the
// converted shapes. Pages with more than kMaxDecorationShapes are left alone.
void ConvertShapesToRunDecorations(layout::Page& page);

}  // namespace nxpdf::docx
