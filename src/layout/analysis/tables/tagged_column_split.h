// A ruled table of one column whose rows are tagged TR elements of several
// TD or TH cells, split into the columns the tags describe.
#pragma once

#include <span>

#include "layout/page.h"

namespace nxpdf::layout {

// Rewrites the table's column widths and cells when every row reads as one
// TR of the same Table with the same number of grid columns and every column
// boundary falls on exactly one of `candidates` (x positions, any order).
// Answers false, with the table untouched, otherwise.
bool SplitSingleColumnByTags(LayoutTable& table, std::span<const double> candidates);

}  // namespace nxpdf::layout
