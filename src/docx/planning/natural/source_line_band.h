// The band of right edges within which Word reproduces every source line
// break of a justified paragraph, and which line ends need an optically
// narrowed punctuation mark.
#pragma once

#include <optional>

#include "docx/planning/font_passes/source_line_width_band.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Not measured yet: no paragraph gives a band, so no line end is narrowed.
std::optional<SourceLineWidthBand> AnalyzeParagraphSourceLines(const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
