// Layout pass B: tagged list items, then lists found from their labels.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

Page RecognizeLists(Page page);

}  // namespace nxpdf::layout
