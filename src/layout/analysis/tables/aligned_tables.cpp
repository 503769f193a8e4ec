#include "layout/analysis/tables/aligned_tables.h"

namespace nxpdf::layout {

// Text-aligned tables are not recognised yet.
Page RecognizeAlignedTables(Page page) { return page; }

}  // namespace nxpdf::layout
