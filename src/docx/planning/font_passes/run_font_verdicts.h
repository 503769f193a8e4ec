// The questions the run writers, the glyph-metrics cache and the font
// passes ask an embedded-font audit about one run or one family, and the
// pass that stores the answers in the runs. Every question resolves the font
// name through the audit's aliases first, so a style identity font is judged
// as the family it stands for.
#pragma once

#include <string_view>

#include "docx/model/document.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/metrics/glyph_metrics.h"

namespace nxpdf::docx {

// Whether the run's face is a legacy CJK font. A style without a program of
// its own follows the family's regular program.
bool ResolveRunWordFont(const EmbeddedFontAudit& audit, const layout::TextRun& run);
// Whether the run's properties are written as complex script.
bool UsesComplexScriptFormatting(const EmbeddedFontAudit& audit, const layout::TextRun& run);
bool IsCharsetExemptFamily(const EmbeddedFontAudit& audit, std::string_view font_name);
bool IsFullWidthFamily(const EmbeddedFontAudit& audit, const layout::TextRun& run);

// Clears the legacy line-box flag of runs whose family the audit releases and
// sets every visited run's complex-script flag; header and footer runs are
// left alone.
Document ApplyEmbeddedFontAudit(Document document, const NaturalTextQueries& queries);

// The glyph-metrics cache of the document, asking its font audit which runs
// are complex script when a width profile is bound or `with_identities` asks
// for font identities and the audit even without one. The audit's natural
// text is the one `queries` answer for.
GlyphMetricsCacheHandle CreateGlyphMetricsCache(const Document& document, bool with_identities,
                                                const NaturalTextQueries& queries);

}  // namespace nxpdf::docx
