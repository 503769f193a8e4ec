#include "docx/fixed/fixed_content_passes.h"

namespace nxpdf::docx {

// These passes are not built yet: each leaves the document as it came
// (ClassifyFixedContent lives in fixed_content.cpp).
Document RasterizeComplexVectorPaint(Document document) { return document; }
Document NormalizePageShapes(Document document) { return document; }
Document ConvertStrokesToUnderlines(Document document) { return document; }
Document AttachRunBackgroundShapes(Document document) { return document; }
Document FitPageBodyHeights(Document document) { return document; }
Document MarkPageBackgrounds(Document document) { return document; }

}  // namespace nxpdf::docx
