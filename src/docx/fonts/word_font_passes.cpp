#include "docx/fonts/word_font_passes.h"

namespace nxpdf::docx {

// Font preparation for Word is not built yet: each pass hands the document
// on as it came, so runs keep the fonts the pages gave them.
Document PrepareEditableFontCoverage(Document document, const InstalledFontLoader&) { return document; }
Document PrepareWordStyleIdentities(Document document) { return document; }
Document ApplyEmbeddedFontAudit(Document document) { return document; }

}  // namespace nxpdf::docx
