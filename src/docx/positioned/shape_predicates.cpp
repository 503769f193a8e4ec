/*
 * Decides which runs and shapes the decoration passes may pair, and supplies the copying and
 * erasing those passes finish with. The stricter tests build on the looser ones, so a condition
 * changed in a base test reaches every test above it.
 */
#include "docx/positioned/shape_predicates.h"

#include <cmath>

#include "layout/analysis/tables/rule_lines.h"

namespace nxpdf::docx {

bool IsPlainTextRunOfAnyInk(const layout::TextRun& run) {
  const auto& geometry = run.source_geometry;
  // Missing geometry fails first, so callers may read source_geometry once this test has passed.
  if (!geometry || geometry->vertical || geometry->has_clip_rectangle) return false;
  if (run.is_annotation_text || run.glyph_exact || run.container_wrap || run.container_fill.present ||
      run.container_border.present) {
    return false;
  }
  // A paint order of 0 is refused because callers compare it with the shape's to tell what lies on
  // top. A NaN rotation or width fails too.
  return run.vertical_align == 0 && std::fabs(run.rotation) < 0.01 && run.paint_order != 0 && run.width > 0.0;
}

bool IsPlainTextRun(const layout::TextRun& run) {
  return IsPlainTextRunOfAnyInk(run) && run.source_geometry->has_ink_box;
}

bool IsOpaqueFillRectangle(const layout::Shape& shape) {
  return shape.fills && !shape.strokes && !shape.analysis_excluded && shape.paint_order != 0 &&
         shape.fill_alpha == 1.0 && shape.fill_shape_alpha == 1.0 && shape.blend_mode == layout::kBlendNormal &&
         layout::ShapePathBounds(shape).has_value();
}

bool IsWhiteCanvasRectangle(const layout::Shape& shape) {
  return IsOpaqueFillRectangle(shape) && shape.fill_rgb == layout::Rgb{255, 255, 255};
}

// Box fields and path are set together so they agree; paint properties are left as they were.
void SetRectanglePath(layout::Shape& shape, const layout::Box& box) {
  shape.left = box.left;
  shape.top = box.top;
  shape.width = box.right - box.left;
  shape.height = box.bottom - box.top;
  shape.path = {{layout::kMoveTo, box.left, box.top},
                {layout::kLineTo, box.right, box.top},
                {layout::kLineTo, box.right, box.bottom},
                {layout::kLineTo, box.left, box.bottom},
                {layout::kClosePath}};
}

std::shared_ptr<const layout::Shape> MakeSharedShape(const layout::Shape& shape) {
  return std::make_shared<const layout::Shape>(shape);
}

void ShapeRemovalMask::EraseMarked(std::vector<layout::Shape>& shapes) const {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // Shapes beyond the mask's size are kept. With shape 1 of 0, 1, 2 marked, shape 2 moves into
    // slot 1 and the tail is cut.
    if (i < bits_.size() && bits_[i]) continue;
    if (kept != i) shapes[kept] = std::move(shapes[i]);
    ++kept;
  }
  shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(kept), shapes.end());
}

}  // namespace nxpdf::docx
