#include "layout/analysis/page_passes.h"

#include <utility>

namespace nxpdf::layout {

Page RunLayoutPasses(Page page) {
  return CoalesceTextRuns(GroupStructureElements(RecognizeLists(RecognizeTables(std::move(page)))));
}

}  // namespace nxpdf::layout
