// Whole-document passes over positioned content and page decoration: vector paint
// Word cannot draw, page shapes, repeated margin content, which regions flow,
// underlines, run shading, story widths and page backgrounds.
#pragma once

#include "docx/model/document.h"
#include "docx/positioned/margin_repeated.h"  // ExtractRepeatedMarginContent
#include "docx/positioned/margin_stories.h"   // DetectMarginStories

namespace nxpdf::docx {

// Every pass takes the document by value and returns it; none fails.
Document RasterizeComplexVectorPaint(Document document);
// The same with another budget of layer pixels per page than kMaxBlendLayerPixels.
Document RasterizeComplexVectorPaint(Document document, std::uint64_t layer_pixel_budget);
Document NormalizePageShapes(Document document);
// Reads `run_bands` by page index.
Document ClassifyPositionedContent(Document document);
Document MarkVectorDecoratedParagraphs(Document document);
Document AttachRunBackgroundShapes(Document document);
Document ExpandPageStoryWidths(Document document);
Document MarkPageBackgrounds(Document document);

}  // namespace nxpdf::docx
