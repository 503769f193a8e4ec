// The text runs of a page in the order the font passes visit them: the
// loose runs, then each paragraph's body runs and label runs, then the runs
// of each table cell. Margin stories and flow containers are not page runs.
#pragma once

#include "layout/page.h"

namespace nxpdf::docx {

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

}  // namespace nxpdf::docx
