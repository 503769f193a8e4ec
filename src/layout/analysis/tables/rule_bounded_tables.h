// Tables drawn with horizontal rules only, as scientific papers draw them.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

Page RecognizeRuleBoundedTables(Page page);

}  // namespace nxpdf::layout
