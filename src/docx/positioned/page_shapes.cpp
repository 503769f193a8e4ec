#include "docx/positioned/page_shapes.h"

#include <algorithm>
#include <limits>

#include "docx/positioned/cell_shading.h"
#include "docx/positioned/positioned_content_passes.h"
#include "docx/positioned/run_decorations.h"
#include "docx/positioned/shape_predicates.h"

namespace nxpdf::docx {

namespace {

void LowerToRun(std::uint64_t& first, const layout::TextRun& run) {
  if (!run.text.empty()) first = std::min(first, run.paint_order);
  for (const auto& shape : run.decoration_shapes) first = std::min(first, shape->paint_order);
  for (const auto& shape : run.shading_pieces) first = std::min(first, shape->paint_order);
}

}  // namespace

void RemoveWhiteCanvasShapes(layout::Page& page) {
  const bool decorated_cells = std::ranges::any_of(page.tables, [](const layout::LayoutTable& table) {
    return std::ranges::any_of(table.cells, [](const layout::LayoutTableCell& cell) {
      return std::ranges::any_of(cell.runs, [](const layout::TextRun& run) { return !run.decoration_shapes.empty(); });
    });
  });
  if (!decorated_cells) return;

  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  for (const auto& run : page.text_runs) LowerToRun(first, run);
  for (const auto& paragraph : page.paragraphs) {
    for (const auto& run : paragraph.label_runs) LowerToRun(first, run);
    for (const auto& run : paragraph.runs) LowerToRun(first, run);
  }
  for (const auto& table : page.tables) {
    first = std::min(first, table.min_paint_order);
    for (const auto& cell : table.cells) {
      for (const auto& run : cell.runs) LowerToRun(first, run);
    }
  }
  for (const auto& image : page.images) first = std::min(first, image.paint_order);
  for (const auto& shape : page.shapes) {
    if (!IsWhiteCanvasRectangle(shape)) first = std::min(first, shape.paint_order);
  }
  if (first == 0 || first == std::numeric_limits<std::uint64_t>::max()) return;
  std::erase_if(page.shapes,
                [&](const layout::Shape& shape) { return IsWhiteCanvasRectangle(shape) && shape.paint_order < first; });
}

Document NormalizePageShapes(Document document) {
  for (layout::Page& page : document.pages) {
    AttachCellRunShading(page);
    ConvertShapesToRunDecorations(page);
    AttachRuledCellFills(page);
    RemoveWhiteCanvasShapes(page);
  }
  return document;
}

}  // namespace nxpdf::docx
