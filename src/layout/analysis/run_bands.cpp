#include "layout/analysis/run_bands.h"

namespace nxpdf::layout {

// Gutter detection is not built yet: a page is one column, so it has no
// gap bands, only its size.
PageRunBands BuildRunBands(const Page& page) {
  PageRunBands result;
  result.width = page.width;
  result.height = page.height;
  return result;
}

}  // namespace nxpdf::layout
