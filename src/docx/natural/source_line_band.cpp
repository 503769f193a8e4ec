#include "docx/natural/source_line_band.h"

namespace nxpdf::docx {

std::optional<SourceLineWidthBand> AnalyzeParagraphSourceLines(const layout::Paragraph& /*paragraph*/) {
  return std::nullopt;
}

}  // namespace nxpdf::docx
