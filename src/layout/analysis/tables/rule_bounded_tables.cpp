#include "layout/analysis/tables/rule_bounded_tables.h"

namespace nxpdf::layout {

// Rule-bounded tables are not recognised yet.
Page RecognizeRuleBoundedTables(Page page) { return page; }

}  // namespace nxpdf::layout
