#include "layout/analysis/page_passes.h"

#include <utility>

#include "layout/analysis/structure/link_regions.h"

namespace nxpdf::layout {

Page RunLayoutPasses(Page page) {
  // Link edges become run edges before any pass groups or joins the runs.
  SplitRunsAtLinkEdges(page);
  page = CoalesceTextRuns(GroupStructureElements(RecognizeLists(RecognizeTables(std::move(page)))));
  // The marks served the passes; the links are assigned to the runs once
  // the flow is planned, against the regions as they are then.
  ClearRunLinkIndexes(page);
  return page;
}

}  // namespace nxpdf::layout
