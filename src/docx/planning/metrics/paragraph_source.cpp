/*
 * Derives a paragraph's source line key from its first non-blank run alone, by slicing that run
 * back to its source text. When the slice cannot be matched the answer is none, and no later run
 * is tried.
 */
#include <string>

#include "docx/planning/metrics/layout_feedback.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

std::optional<SourceLineKey> FindParagraphSourceText(const layout::Paragraph& paragraph) {
  if (layout::SplitRunsIntoLines(paragraph.runs).size() != 1) return std::nullopt;
  for (const layout::TextRun& run : paragraph.runs) {
    const std::size_t first = run.text.find_first_not_of(" \r\n\t");
    if (first == std::string::npos) continue;
    const layout::SourceTextSlice whole = layout::SliceSourceText(run, run.text);
    const layout::SourceTextSlice slice = layout::SliceTextRun(whole, run.text, first, run.text.size());
    if (!layout::IsSourceTextSliceMatched(slice) || !slice.located || !slice.source_text) return std::nullopt;
    const auto& source = *slice.source_text;
    // One glyph per code point is required, so that a code point offset in the text also counts
    // glyphs.
    if (!source.geometry || source.geometry->vertical || source.geometry->inexact ||
        source.geometry->glyph_count != layout::CountUtf8CodePoints(source.text)) {
      return std::nullopt;
    }
    return SourceLineKey{source.page_index, source.operation, slice.code_point_begin};
  }
  return std::nullopt;
}

}  // namespace nxpdf::docx
