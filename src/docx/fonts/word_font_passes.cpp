#include "docx/fonts/word_font_passes.h"

namespace nxpdf::docx {

// Font preparation for Word is not built yet: each pass hands the document
// on as it came, so runs keep the fonts the pages gave them.

}  // namespace nxpdf::docx
