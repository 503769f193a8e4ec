#include "layout/analysis/tables/table_pass.h"

namespace nxpdf::layout {

// Ruled grids are not recognised yet; the page passes through the stages.
Page RecognizeTables(Page page) { return page; }

}  // namespace nxpdf::layout
