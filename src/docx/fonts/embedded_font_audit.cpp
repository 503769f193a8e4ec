#include "docx/fonts/embedded_font_audit.h"

namespace nxpdf::docx {

// Auditing the embedded fonts is not built yet; the empty audit answers no
// to every question.
EmbeddedFontAudit AuditEmbeddedFontsForWord(const Document& /*document*/, bool /*complete*/) { return {}; }

}  // namespace nxpdf::docx
