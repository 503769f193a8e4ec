// Layout pass A: tables drawn as ruled grids, then the tagged, rule-bounded
// and text-aligned table stages, then header rows on every table.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

Page RecognizeTables(Page page);

}  // namespace nxpdf::layout
