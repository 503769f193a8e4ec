#include "docx/fonts/embedded_font_audit.h"

namespace nxpdf::docx {

// Auditing the embedded fonts is not built yet; the empty audit answers no
// to every question.
EmbeddedFontAudit AuditEmbeddedFontsForWord(const Document& /*document*/, bool /*natural_text*/) { return {}; }

std::set<std::string> CollectNaturalTextFontNames(const Document& /*document*/) { return {}; }

}  // namespace nxpdf::docx
