// Re-plans a document from where a Word renderer put its lines: paragraphs
// and line pieces move against their measured displacement, line heights
// take the values Word reported, and everything is undone when the lanes
// cannot hold the result.
#pragma once

#include <map>

#include "docx/model/document.h"

namespace nxpdf::docx {

// The Word baseline (points from the page top) that the plan predicts for
// each keyed native line of the pages.
std::map<SourceLineKey, double> PredictNaturalBaselines(const Document& document);

// Runs only when the attached feedback holds baseline observations or line
// height controls. Never fails.
Document ApplyLineFeedback(Document document);

}  // namespace nxpdf::docx
