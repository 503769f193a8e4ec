#include "layout/analysis/page_passes.h"

namespace nxpdf::layout {

// The analysis passes are not built yet; each leaves the page as it found it
// (no source text attached, no tables, lists or groups found, no runs merged).
void AttachRunSourceText(Page&, std::uint32_t) {}
Page RecognizeTables(Page page) { return page; }
Page RecognizeLists(Page page) { return page; }
Page GroupStructureElements(Page page) { return page; }
Page CoalesceTextRuns(Page page) { return page; }

}  // namespace nxpdf::layout
