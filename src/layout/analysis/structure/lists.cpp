#include "layout/analysis/structure/lists.h"

namespace nxpdf::layout {

// Lists are not recognised yet.
Page RecognizeLists(Page page) { return page; }

}  // namespace nxpdf::layout
