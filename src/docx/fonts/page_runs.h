// The text runs of a page in the order the font passes visit them, and the
// embedded font a run is set in.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

// The loose runs, then each paragraph's body runs and label runs, then the
// runs of each table cell. Margin stories and flow containers are not page
// runs.
template <typename Visit>
void ForEachPageRun(layout::Page& page, Visit&& visit) {
  for (auto& run : page.text_runs) visit(run);
  for (auto& paragraph : page.paragraphs) {
    for (auto& run : paragraph.runs) visit(run);
    for (auto& run : paragraph.label_runs) visit(run);
  }
  for (auto& table : page.tables) {
    for (auto& cell : table.cells) {
      for (auto& run : cell.runs) visit(run);
    }
  }
}

// The first embedded font of the page with a program, the run's family (byte
// for byte) and the run's bold and italic bytes; null when there is none.
inline const layout::EmbeddedFont* FindRunEmbeddedFont(const layout::Page& page, const layout::TextRun& run) {
  for (const auto& font : page.embedded_fonts) {
    if (font.program && !font.program->empty() && font.name == run.font_family && font.bold == run.bold &&
        font.italic == run.italic) {
      return &font;
    }
  }
  return nullptr;
}

}  // namespace nxpdf::docx
