#include "docx/pipeline/table_geometry.h"

#include <vector>

namespace nxpdf::docx {

bool ValidateTableGeometry(const layout::LayoutTable& table, const layout::Page& page) {
  if (!(table.width > 0.0) || !(table.height > 0.0)) return false;
  if (!layout::IsConsistentTable(table, page.width, page.height)) return false;
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  // Every grid position must belong to exactly one anchor cell; the cells a
  // merge covers carry the matching merge flag.
  std::vector<int> owners(columns * rows, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const layout::LayoutTableCell& cell = table.cells[r * columns + c];
      if (cell.covered_by_horizontal_merge || cell.continues_vertical_merge) continue;
      const std::size_t span_c = cell.column_span == 0 ? 1 : cell.column_span;
      const std::size_t span_r = cell.row_span == 0 ? 1 : cell.row_span;
      if (c + span_c > columns || r + span_r > rows) return false;
      for (std::size_t dr = 0; dr < span_r; ++dr) {
        for (std::size_t dc = 0; dc < span_c; ++dc) {
          const std::size_t at = (r + dr) * columns + c + dc;
          if (++owners[at] > 1) return false;
          if (dr == 0 && dc == 0) continue;
          const layout::LayoutTableCell& covered = table.cells[at];
          if (!(dc > 0 ? covered.covered_by_horizontal_merge || covered.continues_vertical_merge
                       : covered.continues_vertical_merge)) {
            return false;
          }
        }
      }
    }
  }
  for (int owner : owners) {
    if (owner != 1) return false;
  }
  return true;
}

}  // namespace nxpdf::docx
