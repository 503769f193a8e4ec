// Moves the body top of natively flowing pages down to their first flow
// entry.
#pragma once

#include "docx/model/document.h"

namespace nxpdf::docx {

// Takes the document by value and returns it; does not fail.
Document AlignPageBodyTops(Document document);

}  // namespace nxpdf::docx
