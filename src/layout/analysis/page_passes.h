// The per-page layout passes a page worker runs after interpretation: source
// text attachment, then tables, lists, structure groups and run merging.
#pragma once

#include "layout/analysis/run_coalescing.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/structure/lists.h"
#include "layout/analysis/structure/structure_groups.h"
#include "layout/analysis/tables/table_pass.h"
#include "layout/page.h"

namespace nxpdf::layout {

// Runs cut at link edges, then the four passes in their fixed order: tables,
// lists, structure groups, then run merging, each taking the page the one
// before returned.
Page RunLayoutPasses(Page page);

}  // namespace nxpdf::layout
