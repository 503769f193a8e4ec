#include "layout/analysis/tables/single_column_split.h"

namespace nxpdf::layout {

// One-column tables are not split yet.
void SplitSingleColumnTable(const Page&, const std::vector<RuleSegment>&, const RuledGrid&, LayoutTable&) {}

}  // namespace nxpdf::layout
