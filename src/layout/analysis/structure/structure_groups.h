// Layout pass C: outline bold, blank runs, baselines, paragraphs of tagged
// block elements and of line geometry, boxed addresses.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

Page GroupStructureElements(Page page);

}  // namespace nxpdf::layout
