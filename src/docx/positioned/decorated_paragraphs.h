// Paragraphs that owe part of their look to vector paint left on the page:
// a rule stroked under a one-line title, or a box filled behind the whole
// paragraph. Later steps keep such paragraphs with their paint.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// Whether the shape is an underline rule or an enclosing box of the
// paragraph (the paragraph has runs).
bool DecoratesParagraph(const layout::Shape& shape, const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
