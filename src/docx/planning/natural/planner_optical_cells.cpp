/*
 * Runs the two-argument PrepareOpticalCells pass on a document, supplying the paragraph and font
 * questions it asks as callbacks.
 */
#include "docx/planning/natural/planner_optical_cells.h"

#include <utility>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/planning/font_passes/run_font_verdicts.h"
#include "docx/planning/natural/source_line_band.h"
#include "docx/planning/placement/planner_font_queries.h"

namespace nxpdf::docx {

Document PrepareOpticalCells(Document document) {
  OpticalCellProbes probes;
  probes.is_natural_paragraph = [](const layout::Paragraph& paragraph) { return IsNaturalTextParagraph(paragraph); };
  probes.analyze_source_lines = [](const layout::Paragraph& paragraph) {
    return AnalyzeParagraphSourceLines(paragraph);
  };
  // Audits the trial document handed in, not the one being prepared, and does so anew on each
  // call, so the verdict reflects the trial's own fonts.
  probes.is_full_width_cell = [](const Document& trial, const layout::TextRun& run) {
    return IsFullWidthFamily(AuditEmbeddedFontsForWord(trial, true), run);
  };
  return PrepareOpticalCells(std::move(document), probes);
}

}  // namespace nxpdf::docx
