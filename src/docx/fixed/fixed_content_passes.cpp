#include "docx/fixed/fixed_content_passes.h"

namespace nxpdf::docx {

// Fixed-content planning is not built yet: every page stays positioned as
// the page passes left it, with no margin stories and no flow plans.
Document RasterizeComplexVectorPaint(Document document) { return document; }
Document NormalizePageShapes(Document document) { return document; }
Document ClassifyFixedContent(Document document) { return document; }
Document ConvertStrokesToUnderlines(Document document) { return document; }
Document AttachRunBackgroundShapes(Document document) { return document; }
Document FitPageBodyHeights(Document document) { return document; }
Document MarkPageBackgrounds(Document document) { return document; }

}  // namespace nxpdf::docx
