// Vector art that stays vector in Word: one layout shape as one floating
// DrawingML shape whose custom geometry is the shape's own path.
#pragma once

#include <cstdint>

#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Places a shape that belongs to a line of flowing text relative to its
// character and line instead of the page.
struct ShapeCharacterAnchor {
  double x_offset = 0.0;  // points from the character
  double y_offset = 0.0;  // points from the line
  // The run whose properties the drawing run carries; may be null.
  const layout::TextRun* run = nullptr;
};

// Writes exactly one drawing run ("<w:r>...</w:r>"). `behind` is written as
// behindDoc 0 or 1. Without an anchor the shape is fixed on the page.
void WriteShapeDrawing(WordXmlStream& out, const layout::Shape& shape, std::uint32_t id,
                       std::uint32_t relative_height, bool behind,
                       const ShapeCharacterAnchor* anchor = nullptr);

}  // namespace nxpdf::docx
