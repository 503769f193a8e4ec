#include "layout/analysis/page_passes.h"

#include <utility>

namespace nxpdf::layout {

// Table, list and structure recognition are not built yet; each leaves the
// page as it found it.
Page RecognizeTables(Page page) { return page; }
Page RecognizeLists(Page page) { return page; }
Page GroupStructureElements(Page page) { return page; }

Page RunLayoutPasses(Page page) {
  return CoalesceTextRuns(GroupStructureElements(RecognizeLists(RecognizeTables(std::move(page)))));
}

}  // namespace nxpdf::layout
