#include "core/text_clip.h"

namespace nxpdf::pdf_to_docx {

// Not built yet: clipped runs stay as they are, with the interpreter's
// warning about them left in place.
void CheckTextClipOverflow(layout::Page&) {}

}  // namespace nxpdf::pdf_to_docx
