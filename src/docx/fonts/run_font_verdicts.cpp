#include "docx/fonts/run_font_verdicts.h"

namespace nxpdf::docx {
namespace {

std::string ResolvedName(const EmbeddedFontAudit& audit, const std::string& name) {
  const auto found = audit.fontNameAliases.find(name);
  return found == audit.fontNameAliases.end() ? name : found->second;
}

}  // namespace

bool ResolveRunWordFont(const EmbeddedFontAudit& audit, const layout::TextRun& run) {
  FontStyleKey key{run.italic, run.bold, ResolvedName(audit, run.font_family)};
  if (const auto own = audit.cjkFaceVerdicts.find(key); own != audit.cjkFaceVerdicts.end()) return own->second;
  key.bold = 0;
  key.italic = 0;
  const auto regular = audit.cjkFaceVerdicts.find(key);
  return regular != audit.cjkFaceVerdicts.end() && regular->second;
}

bool UsesComplexScriptFormatting(const EmbeddedFontAudit& audit, const layout::TextRun& run) {
  return audit.complexScriptFamilies.contains(ResolvedName(audit, run.font_family)) &&
         ResolveRunWordFont(audit, run);
}

bool IsCharsetExemptFamily(const EmbeddedFontAudit& audit, std::string_view font_name) {
  return audit.charsetExemptFamilies.contains(ResolvedName(audit, std::string(font_name)));
}

bool IsFullWidthFamily(const EmbeddedFontAudit& audit, const layout::TextRun& run) {
  return audit.fullWidthFamilies.contains(ResolvedName(audit, run.font_family));
}

Document ApplyEmbeddedFontAudit(Document document) { return document; }

}  // namespace nxpdf::docx
