// Tables whose header row is a shaded band: a filled bar behind the column
// names, often with a rule along its bottom edge, and body rows below it
// set in the header's columns with no rule under the last one. Office
// reports and form letters draw their tables this way.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

// Finds the page's header-band tables, appends them to its tables and takes
// their runs, their band and the rule under it off the page.
Page RecognizeHeaderBandTables(Page page);

}  // namespace nxpdf::layout
