#include "layout/analysis/tables/tagged_tables.h"

namespace nxpdf::layout {

// Tagged tables are not recognised yet.
Page RecognizeTaggedTables(Page page) { return page; }

}  // namespace nxpdf::layout
