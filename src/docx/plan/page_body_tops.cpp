#include "docx/plan/page_body_tops.h"

namespace nxpdf::docx {

// No page flows natively yet, so there is no body top to move.
Document AlignPageBodyTops(Document document) { return document; }

}  // namespace nxpdf::docx
