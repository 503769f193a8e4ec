// Tables tagged as such in a tagged PDF's structure tree.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

Page RecognizeTaggedTables(Page page);

}  // namespace nxpdf::layout
