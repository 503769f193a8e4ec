#include "docx/positioned/page_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "docx/positioned/cell_shading.h"
#include "docx/positioned/positioned_content_passes.h"
#include "docx/positioned/run_decorations.h"
#include "docx/positioned/shape_predicates.h"
#include "layout/analysis/tables/rule_lines.h"

namespace nxpdf::docx {

namespace {

void LowerToRun(std::uint64_t& first, const layout::TextRun& run) {
  if (!run.text.empty()) first = std::min(first, run.paint_order);
  for (const auto& shape : run.decoration_shapes) first = std::min(first, shape->paint_order);
  for (const auto& shape : run.shading_pieces) first = std::min(first, shape->paint_order);
}

// The area a shape may ink: its points' box grown by half the widest a
// stroke's corner can reach.
std::optional<layout::Box> InkBox(const layout::Shape& shape) {
  const double grow = shape.strokes ? 0.5 * std::max(shape.miter_limit, 1.0) * std::max(shape.stroke_width, 0.0) : 0.0;
  const layout::Box box{shape.left - grow, shape.top - grow, shape.left + shape.width + grow,
                        shape.top + shape.height + grow};
  if (!std::isfinite(box.left) || !std::isfinite(box.top) || !std::isfinite(box.right) || !std::isfinite(box.bottom))
    return std::nullopt;
  return box;
}

// Every point of the path, curve controls included, lies on one level or
// one upright line: filled, it covers no area.
bool EnclosesNoArea(const std::vector<layout::PathElement>& path) {
  bool level = true;
  bool upright = true;
  const layout::PathElement* first = nullptr;
  for (const layout::PathElement& element : path) {
    if (element.kind == layout::kClosePath) continue;
    const int points = element.kind == layout::kCurveTo ? 3 : 1;
    const double xs[3] = {element.x1, element.x2, element.x3};
    const double ys[3] = {element.y1, element.y2, element.y3};
    if (first == nullptr) first = &element;
    for (int i = 0; i < points; ++i) {
      // A NaN compares unequal: such a path is never taken for empty.
      level = level && ys[i] == first->y1;
      upright = upright && xs[i] == first->x1;
    }
  }
  return level || upright;
}

bool PaintsNothing(const layout::Shape& shape) {
  // A fill of no area (a rectangle folded to a line) inks no pixel.
  const bool area = !EnclosesNoArea(shape.path);
  const bool fill = shape.fills && area && shape.fill_alpha > 0.0 && shape.fill_shape_alpha > 0.0;
  const bool stroke = shape.strokes && shape.stroke_alpha > 0.0 && shape.stroke_shape_alpha > 0.0;
  return !fill && !stroke;
}

bool Contains(const layout::Box& outer, const layout::Box& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Later opaque rectangles of a page, found by the grid cells they span; a
// rectangle that holds a box holds its top-left corner, so one cell answers.
class CoverIndex {
 public:
  explicit CoverIndex(const std::vector<layout::Shape>& shapes) {
    std::size_t entries = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      if (!IsOpaqueFillRectangle(shapes[i])) continue;
      const std::optional<layout::Box> box = layout::ShapePathBounds(shapes[i]);
      if (!box || !(box->right - box->left < kSpan) || !(box->bottom - box->top < kSpan)) continue;
      const auto [x0, y0] = Cell(box->left, box->top);
      const auto [x1, y1] = Cell(box->right, box->bottom);
      const auto count = static_cast<std::size_t>((x1 - x0 + 1) * (y1 - y0 + 1));
      // A page of huge overlapping rectangles would fill the index without
      // bound: past the limit no more covers are found, and shapes stay.
      if (count > kMaxEntries - entries) break;
      entries += count;
      covers_.push_back({*box, shapes[i].paint_order});
      for (long long y = y0; y <= y1; ++y) {
        for (long long x = x0; x <= x1; ++x) cells_[Key(x, y)].push_back(covers_.size() - 1);
      }
    }
  }

  bool Covers(const layout::Box& box, std::uint64_t paint_order) const {
    const auto [x, y] = Cell(box.left, box.top);
    const auto found = cells_.find(Key(x, y));
    if (found == cells_.end()) return false;
    for (const std::size_t k : found->second) {
      if (covers_[k].paint_order > paint_order && Contains(covers_[k].box, box)) return true;
    }
    return false;
  }

 private:
  static constexpr double kCell = 32.0;
  static constexpr double kSpan = 1e6;
  static constexpr std::size_t kMaxEntries = 1 << 22;
  struct Cover {
    layout::Box box;
    std::uint64_t paint_order;
  };
  static std::pair<long long, long long> Cell(double x, double y) {
    return {static_cast<long long>(std::floor(std::clamp(x, -kSpan, kSpan) / kCell)),
            static_cast<long long>(std::floor(std::clamp(y, -kSpan, kSpan) / kCell))};
  }
  static long long Key(long long x, long long y) { return x * 1'000'003LL + y; }
  std::vector<Cover> covers_;
  std::unordered_map<long long, std::vector<std::size_t>> cells_;
};

}  // namespace

void RemoveInvisibleShapes(layout::Page& page) {
  if (page.shapes.empty()) return;
  const CoverIndex covers(page.shapes);
  std::erase_if(page.shapes, [&](const layout::Shape& shape) {
    // Annotation appearances and shapes other passes set aside keep their
    // own rules.
    if (shape.annotation_visual || shape.analysis_excluded) return false;
    if (PaintsNothing(shape)) return true;
    if (shape.paint_order == 0) return false;
    const std::optional<layout::Box> box = InkBox(shape);
    return box && covers.Covers(*box, shape.paint_order);
  });
}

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
    RemoveInvisibleShapes(page);
  }
  return document;
}

}  // namespace nxpdf::docx
