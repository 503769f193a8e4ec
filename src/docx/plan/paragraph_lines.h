// Source lines of a run span.
#pragma once
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

// Cuts runs (reading order) into lines: a run whose baseline lies within
// 0.25 pt of the previous run's continues its line.
std::vector<std::vector<layout::TextRun>> SplitRunsIntoLines(const std::vector<layout::TextRun>& runs);

}  // namespace nxpdf::docx
