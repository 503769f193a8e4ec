/*
 * Runs the font passes and the glyph-metrics cache with the planner's own answers about natural
 * text. The wrappers pass their arguments on, directly or through one another, to overloads that
 * also take those answers.
 */
#include "docx/planning/placement/planner_font_queries.h"

#include <utility>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/planning/font_passes/run_font_verdicts.h"
#include "docx/planning/font_passes/word_font_faces.h"
#include "docx/planning/placement/page_natural_flow.h"

namespace nxpdf::docx {

NaturalTextQueries PlannerNaturalTextQueries() {
  return {
      [](const layout::Paragraph& paragraph) { return IsNaturalTextParagraph(paragraph); },
      [](const layout::Page& page, const PageFlowPlan& plan) {
        // The `false` cannot change the answer: the cursor argument feeds only the two cursor
        // flags, not the story height.
        return ClassifyPageNaturalFlow(page, plan, false).dynamic_story_height();
      },
  };
}

EmbeddedFontAudit AuditEmbeddedFontsForWord(const Document& document, bool natural_text) {
  return AuditEmbeddedFontsForWord(document, natural_text, PlannerNaturalTextQueries());
}

Document ApplyEmbeddedFontAudit(Document document) {
  // The extra argument selects the overload that takes the queries, so this does not call itself.
  return ApplyEmbeddedFontAudit(std::move(document), PlannerNaturalTextQueries());
}

GlyphMetricsCacheHandle CreateGlyphMetricsCache(const Document& document, bool with_identities) {
  return CreateGlyphMetricsCache(document, with_identities, PlannerNaturalTextQueries());
}

Document CollectWordFontFaces(Document document, bool reflow, const InstalledFontSource& installed) {
  return CollectWordFontFaces(std::move(document), reflow, installed, PlannerNaturalTextQueries());
}

Document CollectWordFontFaces(Document document, bool reflow) {
  // The type of the third argument decides between a font source and workers; this one goes
  // through the overload above, which adds the queries.
  return CollectWordFontFaces(std::move(document), reflow, SystemInstalledFontSource());
}

Document CollectWordFontFaces(Document document, bool reflow, const PaintedFaceWorkers& workers) {
  return CollectWordFontFaces(std::move(document), reflow, SystemInstalledFontSource(), PlannerNaturalTextQueries(),
                              workers);
}

}  // namespace nxpdf::docx
