// Page-sized paint that is not body content: the white sheet a producer
// paints under everything (left out of the package), and a page frame or a
// faint page-sized picture (a watermark), which go to the header story as
// page decorations.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// A filled, unstroked, normally blended closed rectangle close to the page
// size with even left and right margins.
bool IsPageFrameRect(const layout::Shape& shape, const layout::Page& page);

// A page frame that is exactly the page, opaque white, ordered and unnamed.
bool IsWhitePageRect(const layout::Shape& shape, const layout::Page& page);

// A white page rectangle painted before every other element of a page that
// was not composed into one raster picture.
bool IsWhiteCanvasShape(const layout::Shape& shape, const layout::Page& page);

// A page-sized upright PNG whose visible pixels are faint (each at most 15 %
// opaque) and cover at most a fifth of it.
bool IsPageWatermarkImage(const layout::Image& image, const layout::Page& page);

}  // namespace nxpdf::docx
