#include "layout/analysis/structure/structure_groups.h"

namespace nxpdf::layout {

// Structure groups are not built yet.
Page GroupStructureElements(Page page) { return page; }

}  // namespace nxpdf::layout
