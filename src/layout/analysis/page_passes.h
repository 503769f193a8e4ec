// The per-page layout passes a page worker runs after interpretation: source
// text attachment, then tables, lists, structure groups and run merging.
#pragma once

#include "layout/analysis/run_coalescing.h"
#include "layout/analysis/source_text.h"
#include "layout/page.h"

namespace nxpdf::layout {

Page RecognizeTables(Page page);
Page RecognizeLists(Page page);
Page GroupStructureElements(Page page);

// The four passes in their fixed order: tables, lists, structure groups,
// then run merging, each taking the page the one before returned.
Page RunLayoutPasses(Page page);

}  // namespace nxpdf::layout
