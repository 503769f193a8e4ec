// The per-page layout passes a page worker runs after interpretation: source
// text attachment, then tables, lists, structure groups and run merging.
#pragma once

#include <cstdint>

#include "layout/page.h"

namespace nxpdf::layout {

// Attaches the PDF's source text to the page's runs, recording the 0-based
// selection index of the page. Changes the page in place.
void AttachRunSourceText(Page& page, std::uint32_t selection_index);
Page RecognizeTables(Page page);
Page RecognizeLists(Page page);
Page GroupStructureElements(Page page);
Page CoalesceTextRuns(Page page);

}  // namespace nxpdf::layout
