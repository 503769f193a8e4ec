#include "docx/planning/font_passes/run_font_verdicts.h"

#include <memory>
#include <string>
#include <utility>

#include "docx/fonts/page_runs.h"
#include "docx/fonts/run_word_state.h"

namespace nxpdf::docx {

bool ResolveRunWordFont(const EmbeddedFontAudit& audit, const layout::TextRun& run) {
  FontStyleKey key{run.italic, run.bold, std::string(ResolveFontNameAlias(audit.fontNameAliases, run.font_family))};
  if (const auto own = audit.cjkFaceVerdicts.find(key); own != audit.cjkFaceVerdicts.end()) return own->second;
  key.bold = false;
  key.italic = false;
  const auto regular = audit.cjkFaceVerdicts.find(key);
  return regular != audit.cjkFaceVerdicts.end() && regular->second;
}

bool UsesComplexScriptFormatting(const EmbeddedFontAudit& audit, const layout::TextRun& run) {
  return audit.complexScriptFamilies.contains(ResolveFontNameAlias(audit.fontNameAliases, run.font_family)) &&
         ResolveRunWordFont(audit, run);
}

bool IsCharsetExemptFamily(const EmbeddedFontAudit& audit, std::string_view font_name) {
  return audit.charsetExemptFamilies.contains(ResolveFontNameAlias(audit.fontNameAliases, font_name));
}

bool IsFullWidthFamily(const EmbeddedFontAudit& audit, const layout::TextRun& run) {
  return audit.fullWidthFamilies.contains(ResolveFontNameAlias(audit.fontNameAliases, run.font_family));
}

Document ApplyEmbeddedFontAudit(Document document, const NaturalTextQueries& queries) {
  const EmbeddedFontAudit audit = AuditEmbeddedFontsForWord(document, true, queries);
  const auto update = [&audit](layout::TextRun& run) {
    if (IsCharsetExemptFamily(audit, run.font_family) || IsFullWidthFamily(audit, run))
      EditWordState(run).legacy_charset_line_box = false;
    EditWordState(run).complex_script_formatting = UsesComplexScriptFormatting(audit, run);
  };
  // The header and footer stories are written with their own line boxes and
  // keep their flags.
  for (auto& page : document.pages) ForEachPageRun(page, update);
  for (auto& container : document.document_flow.text_containers) {
    for (auto& entry : container) {
      for (auto& run : entry.paragraph.Edit().runs) update(run);
    }
  }
  return document;
}

GlyphMetricsCacheHandle CreateGlyphMetricsCache(const Document& document, bool with_identities,
                                                const NaturalTextQueries& queries) {
  if (document.width_profile == nullptr && !with_identities) return CreateGlyphMetricsCache(document, nullptr);
  auto audit = std::make_shared<const EmbeddedFontAudit>(AuditEmbeddedFontsForWord(document, true, queries));
  return CreateGlyphMetricsCache(
      document, [audit](const layout::TextRun& run) { return UsesComplexScriptFormatting(*audit, run); });
}

}  // namespace nxpdf::docx
