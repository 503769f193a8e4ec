#include "layout/analysis/page_passes.h"

#include <utility>

#include "layout/analysis/structure/link_regions.h"

namespace nxpdf::layout {

Page RunLayoutPasses(Page page) {
  // Link edges become run edges before any pass groups or joins the runs.
  SplitRunsAtLinkEdges(page);
  return CoalesceTextRuns(GroupStructureElements(RecognizeLists(RecognizeTables(std::move(page)))));
}

}  // namespace nxpdf::layout
