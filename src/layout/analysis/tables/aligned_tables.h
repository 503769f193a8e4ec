// Tables whose columns show only by aligned text.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

Page RecognizeAlignedTables(Page page);

}  // namespace nxpdf::layout
