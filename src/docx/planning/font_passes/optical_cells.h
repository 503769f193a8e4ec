// Optical cells: a CJK punctuation mark that hangs past the common right
// edge at the end of a source line is set in a one-glyph font whose glyph is
// the source glyph stretched to twice its width, shown at half the run's
// horizontal scale, so that Word breaks the reflowed line where the PDF did.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docx/fonts/word_optical_cell.h"
#include "docx/model/document.h"
#include "docx/planning/font_passes/source_line_width_band.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The judgements the pass relies on; the defaults are the planner's own.
struct OpticalCellProbes {
  std::function<bool(const layout::Paragraph&)> is_natural_paragraph;
  std::function<std::optional<SourceLineWidthBand>(const layout::Paragraph&)> analyze_source_lines;
  // Whether the cell font of the one-run trial document is a full-width
  // family for Word.
  std::function<bool(const Document& trial, const layout::TextRun& run)> is_full_width_cell;
};

// The pass, for reflowed documents; never fails: a paragraph whose cells
// cannot all be made stays as it was.
Document PrepareOpticalCells(Document document, const OpticalCellProbes& probes);

}  // namespace nxpdf::docx
