// The planner's own answers to what the font audit asks of natural text
// planning (whether a paragraph is natural text, whether a page's content
// flows natively), and the font passes and the glyph-metrics cache as the
// planner runs them: with those answers.
#pragma once

#include "docx/fonts/installed_font_source.h"
#include "docx/fonts/painted_faces.h"
#include "docx/model/document.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/metrics/glyph_metrics.h"

namespace nxpdf::docx {

NaturalTextQueries PlannerNaturalTextQueries();

// Never fails. Without natural text only the aliases and the face verdicts
// are filled.
EmbeddedFontAudit AuditEmbeddedFontsForWord(const Document& document, bool natural_text);

// Clears the legacy line-box flag of runs whose family the audit releases and
// sets every visited run's complex-script flag; header and footer runs are
// left alone.
Document ApplyEmbeddedFontAudit(Document document);

// The glyph-metrics cache of the document, asking its font audit which runs
// are complex script when a width profile is bound or `with_identities` asks
// for font identities and the audit even without one.
GlyphMetricsCacheHandle CreateGlyphMetricsCache(const Document& document, bool with_identities);

// The Word-face pass; installed fonts come from the system, or from
// `installed` when given; with `workers` the pages are measured on them.
Document CollectWordFontFaces(Document document, bool reflow);
Document CollectWordFontFaces(Document document, bool reflow, const PaintedFaceWorkers& workers);
Document CollectWordFontFaces(Document document, bool reflow, const InstalledFontSource& installed);

}  // namespace nxpdf::docx
