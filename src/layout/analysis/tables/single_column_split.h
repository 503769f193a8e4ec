// A ruled table of one column whose rules break at column positions is split
// into its real columns.
#pragma once

#include <vector>

#include "layout/analysis/tables/ruled_grids.h"
#include "layout/page.h"

namespace nxpdf::layout {

// Changes the table in place or leaves it unchanged.
void SplitSingleColumnTable(const Page& page, const std::vector<RuleSegment>& segments, const RuledGrid& grid,
                            LayoutTable& table);

}  // namespace nxpdf::layout
