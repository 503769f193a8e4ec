#include "docx/positioned/page_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "docx/positioned/cell_shading.h"
#include "docx/positioned/positioned_content_passes.h"
#include "docx/positioned/run_decorations.h"
#include "docx/positioned/shape_predicates.h"
#include "docx/positioned/table_geometry.h"
#include "layout/analysis/tables/rule_lines.h"
#include "layout/box_index.h"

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

// Ink wholly beyond the page's edges (touching them counts as beyond) is
// drawn where no reader looks; a page without a size keeps everything.
bool OffThePage(const layout::Box& ink, const layout::Page& page) {
  if (!(page.width > 0.0) || !(page.height > 0.0)) return false;
  return ink.right <= 0.0 || ink.bottom <= 0.0 || ink.left >= page.width || ink.top >= page.height;
}

// Later opaque rectangles of a page, found by the box index; a rectangle
// that holds a box holds its top-left corner, so a query of that one point
// finds every candidate.
class CoverIndex {
 public:
  explicit CoverIndex(const std::vector<layout::Shape>& shapes) {
    boxes_.reserve(shapes.size());
    paint_orders_.reserve(shapes.size());
    for (const layout::Shape& shape : shapes) {
      std::optional<layout::Box> box;
      if (IsOpaqueFillRectangle(shape)) box = layout::ShapePathBounds(shape);
      // Rectangles past any page's size are taken for broken, not for covers.
      if (box && !(box->right - box->left < kSpan && box->bottom - box->top < kSpan)) box.reset();
      boxes_.push_back(box);
      paint_orders_.push_back(shape.paint_order);
    }
    index_ = layout::BoxIndex(boxes_);
  }

  bool Covers(const layout::Box& box, std::uint64_t paint_order) const {
    return index_.Any({box.left, box.top, box.left, box.top}, [&](std::uint64_t k) {
      return paint_orders_[k] > paint_order && Contains(*boxes_[k], box);
    });
  }

 private:
  static constexpr double kSpan = 1e6;
  std::vector<std::optional<layout::Box>> boxes_;
  std::vector<std::uint64_t> paint_orders_;
  layout::BoxIndex index_;
};

// A drawn solid border of a table that will be written: the band a shape
// must lie in for the border to paint all it paints.
struct BorderBand {
  layout::Box band;
  layout::Rgb rgb;
  bool along_x = false;
};

// How far past a border's own half width a shape may reach and still be
// drawn by it: a tenth of a pixel at 72 dpi.
constexpr double kBorderSlack = 0.1;

void AddBorderBand(const layout::CellBorder& border, double x0, double y0, double x1, double y1,
                   std::vector<BorderBand>& bands) {
  // A dashed border leaves gaps a solid shape would fill.
  if (!border.present || !border.dash.empty() || !(border.width > 0.0) || !std::isfinite(border.width)) return;
  const double half = border.width / 2.0 + kBorderSlack;
  bands.push_back({{x0 - half, y0 - half, x1 + half, y1 + half}, border.rgb, y0 == y1});
}

// Joins the bands of the cells along one rule, so that a shape drawn along
// a rule across several cells lies in one band.
std::vector<BorderBand> JoinBands(std::vector<BorderBand> bands) {
  const auto cross = [](const BorderBand& b) {
    return b.along_x ? std::pair{b.band.top, b.band.bottom} : std::pair{b.band.left, b.band.right};
  };
  const auto start = [](const BorderBand& b) { return b.along_x ? b.band.left : b.band.top; };
  std::stable_sort(bands.begin(), bands.end(), [&](const BorderBand& a, const BorderBand& b) {
    if (a.along_x != b.along_x) return a.along_x;
    if (a.rgb != b.rgb) return a.rgb < b.rgb;
    if (cross(a) != cross(b)) return cross(a) < cross(b);
    return start(a) < start(b);
  });
  std::vector<BorderBand> joined;
  for (const BorderBand& band : bands) {
    if (!joined.empty()) {
      BorderBand& last = joined.back();
      const double end = last.along_x ? last.band.right : last.band.bottom;
      if (last.along_x == band.along_x && last.rgb == band.rgb && cross(last) == cross(band) && start(band) <= end) {
        (last.along_x ? last.band.right : last.band.bottom) =
            std::max(end, band.along_x ? band.band.right : band.band.bottom);
        continue;
      }
    }
    joined.push_back(band);
  }
  return joined;
}

// The bands of every solid border of the tables the page writes, cell by
// cell as the writer draws them: a merged cell's borders run along its whole
// span, the cells it covers draw none.
std::vector<BorderBand> TableBorderBands(const layout::Page& page) {
  std::vector<BorderBand> bands;
  for (const layout::LayoutTable& table : page.tables) {
    if (!ValidateTableGeometry(table, page)) continue;
    ForEachOwnedCellBox(table, [&](const layout::LayoutTableCell& cell, const layout::Box& box) {
      AddBorderBand(cell.top_border, box.left, box.top, box.right, box.top, bands);
      AddBorderBand(cell.bottom_border, box.left, box.bottom, box.right, box.bottom, bands);
      AddBorderBand(cell.left_border, box.left, box.top, box.left, box.bottom, bands);
      AddBorderBand(cell.right_border, box.right, box.top, box.right, box.bottom, bands);
    });
  }
  return JoinBands(std::move(bands));
}

// Within a few levels of 255 on every channel: the same colour to a reader.
bool SameColour(const layout::Rgb& a, const layout::Rgb& b) {
  constexpr int kLevels = 8;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::abs(int{a[i]} - int{b[i]}) > kLevels) return false;
  }
  return true;
}

// Everything the shape paints is in `rgb`, blended normally: painted over a
// border of that colour it changes no pixel.
bool PaintsOnlyIn(const layout::Shape& shape, const layout::Rgb& rgb) {
  if (shape.blend_mode != layout::kBlendNormal || (!shape.fills && !shape.strokes)) return false;
  return (!shape.fills || SameColour(shape.fill_rgb, rgb)) && (!shape.strokes || SameColour(shape.stroke_rgb, rgb));
}

// Pieces of one rule: opaque filled rectangles of one colour, at most this
// thick, that line up and touch. Drawn as one rectangle they ink the same
// pixels.
constexpr double kRulePieceThickness = 2.0;
constexpr double kPieceSlack = 0.01;

// What paints the page other than the rule pieces, for the check that
// nothing painted between a rule's first and last piece lies on it.
struct PaintedBox {
  layout::Box box;
  std::uint64_t paint_order = 0;
};

void AddRunPaint(const layout::TextRun& run, std::vector<PaintedBox>& paint) {
  // Glyphs meet a rule where their ink does; a run's box reaches past its
  // ink to the line's full height.
  const auto& geometry = run.source_geometry;
  if (geometry && geometry->has_ink_box) {
    const auto& ink = geometry->ink_box;
    paint.push_back({{ink[0], ink[1], ink[2], ink[3]}, run.paint_order});
  } else {
    paint.push_back({{run.left, run.top, run.left + run.width, run.top + run.height}, run.paint_order});
  }
  for (const auto& shape : run.decoration_shapes) {
    paint.push_back({{shape->left, shape->top, shape->left + shape->width, shape->top + shape->height},
                     shape->paint_order});
  }
  for (const auto& shape : run.shading_pieces) {
    paint.push_back({{shape->left, shape->top, shape->left + shape->width, shape->top + shape->height},
                     shape->paint_order});
  }
}

std::vector<PaintedBox> OtherPaint(const layout::Page& page) {
  std::vector<PaintedBox> paint;
  for (const layout::TextRun& run : page.text_runs) AddRunPaint(run, paint);
  for (const layout::Paragraph& paragraph : page.paragraphs) {
    for (const layout::TextRun& run : paragraph.label_runs) AddRunPaint(run, paint);
    for (const layout::TextRun& run : paragraph.runs) AddRunPaint(run, paint);
  }
  for (const layout::LayoutTable& table : page.tables) {
    for (const layout::LayoutTableCell& cell : table.cells) {
      for (const layout::TextRun& run : cell.runs) AddRunPaint(run, paint);
    }
  }
  for (const layout::Image& image : page.images) {
    // A picture turned about its centre stays within its half diagonal.
    const double reach = std::hypot(image.width, image.height) / 2.0;
    const double cx = image.left + image.width / 2.0, cy = image.top + image.height / 2.0;
    paint.push_back({{cx - reach, cy - reach, cx + reach, cy + reach}, image.paint_order});
  }
  return paint;
}

struct RulePiece {
  std::size_t shape = 0;
  layout::Box box;
};

// Joins the pieces of rules that run along x (`along_x`) or along y: each
// run of touching pieces with the same cross extent and colour becomes its
// first piece grown over all of them, unless paint that is not in the
// rule's colour was laid on it between the first piece and the last.
void JoinPieces(layout::Page& page, bool along_x) {
  std::vector<RulePiece> pieces;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    const layout::Shape& shape = page.shapes[i];
    if (shape.annotation_visual != 0 || !IsOpaqueFillRectangle(shape)) continue;
    const layout::Box box = *layout::ShapePathBounds(shape);
    const double length = along_x ? box.right - box.left : box.bottom - box.top;
    const double thickness = along_x ? box.bottom - box.top : box.right - box.left;
    if (!(thickness <= kRulePieceThickness) || !(length >= thickness)) continue;
    pieces.push_back({i, box});
  }
  if (pieces.size() < 2) return;
  const auto cross0 = [&](const layout::Box& b) { return along_x ? b.top : b.left; };
  const auto cross1 = [&](const layout::Box& b) { return along_x ? b.bottom : b.right; };
  const auto start = [&](const layout::Box& b) { return along_x ? b.left : b.top; };
  const auto end = [&](const layout::Box& b) { return along_x ? b.right : b.bottom; };
  // Cross extents are compared at a hundredth of a point, so that pieces
  // one producer placed alike sort together.
  const auto key = [](double v) { return std::llround(v / kPieceSlack); };
  std::stable_sort(pieces.begin(), pieces.end(), [&](const RulePiece& a, const RulePiece& b) {
    const layout::Rgb& ca = page.shapes[a.shape].fill_rgb;
    const layout::Rgb& cb = page.shapes[b.shape].fill_rgb;
    if (ca != cb) return ca < cb;
    if (key(cross0(a.box)) != key(cross0(b.box))) return key(cross0(a.box)) < key(cross0(b.box));
    if (key(cross1(a.box)) != key(cross1(b.box))) return key(cross1(a.box)) < key(cross1(b.box));
    return start(a.box) < start(b.box);
  });

  std::vector<PaintedBox> paint = OtherPaint(page);
  const std::size_t runs_and_pictures = paint.size();
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    const layout::Shape& shape = page.shapes[i];
    paint.push_back({{shape.left, shape.top, shape.left + shape.width, shape.top + shape.height}, shape.paint_order});
  }
  std::vector<std::optional<layout::Box>> boxes;
  boxes.reserve(paint.size());
  for (const PaintedBox& p : paint) boxes.push_back(p.box);
  const layout::BoxIndex index(boxes);

  // The gap between two pieces is bridged where one opaque rectangle of
  // their colour, a rule across this one, already paints all of it.
  const auto bridged = [&](const layout::Box& rule, const layout::Box& next, const layout::Rgb& rgb) {
    if (!(start(next) - end(rule) <= kRulePieceThickness)) return false;
    const layout::Box gap = along_x ? layout::Box{rule.right, rule.top, next.left, rule.bottom}
                                    : layout::Box{rule.left, rule.bottom, rule.right, next.top};
    return index.Any(gap, [&](std::uint64_t k) {
      if (k < runs_and_pictures) return false;
      const layout::Shape& other = page.shapes[k - runs_and_pictures];
      if (!IsOpaqueFillRectangle(other) || other.fill_rgb != rgb) return false;
      const std::optional<layout::Box> box = layout::ShapePathBounds(other);
      return box && Contains(*box, gap);
    });
  };
  std::vector<bool> erased(page.shapes.size(), false);
  std::size_t first = 0;
  while (first < pieces.size()) {
    const layout::Shape& head = page.shapes[pieces[first].shape];
    layout::Box rule = pieces[first].box;
    std::uint64_t low = head.paint_order, high = head.paint_order;
    std::size_t last = first + 1;
    for (; last < pieces.size(); ++last) {
      const RulePiece& next = pieces[last];
      const layout::Shape& shape = page.shapes[next.shape];
      if (shape.fill_rgb != head.fill_rgb || key(cross0(next.box)) != key(cross0(rule)) ||
          key(cross1(next.box)) != key(cross1(rule)))
        break;
      if (start(next.box) > end(rule) + kPieceSlack && !bridged(rule, next.box, head.fill_rgb)) break;
      (along_x ? rule.right : rule.bottom) = std::max(end(rule), end(next.box));
      low = std::min(low, shape.paint_order);
      high = std::max(high, shape.paint_order);
    }
    if (last - first >= 2) {
      // Paint between the pieces that lies on the rule would come out
      // beneath it once the rule is one shape: such pieces stay apart.
      // Opaque paint of the rule's own colour changes no pixel either way.
      const bool crossed = index.Any(rule, [&](std::uint64_t k) {
        if (!(paint[k].paint_order > low && paint[k].paint_order < high)) return false;
        // Paint that only touches the rule's edge has no pixel on it.
        const layout::Box& box = paint[k].box;
        if (!(box.left < rule.right && box.right > rule.left && box.top < rule.bottom && box.bottom > rule.top))
          return false;
        if (k < runs_and_pictures) return true;
        const layout::Shape& other = page.shapes[k - runs_and_pictures];
        return !(IsOpaqueFillRectangle(other) && other.fill_rgb == head.fill_rgb);
      });
      if (!crossed) {
        std::size_t keep = pieces[first].shape;
        for (std::size_t k = first; k < last; ++k) {
          if (page.shapes[pieces[k].shape].paint_order < page.shapes[keep].paint_order) keep = pieces[k].shape;
        }
        for (std::size_t k = first; k < last; ++k) erased[pieces[k].shape] = pieces[k].shape != keep;
        SetRectanglePath(page.shapes[keep], rule);
      }
    }
    first = last;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    if (!erased[i]) {
      if (kept != i) page.shapes[kept] = std::move(page.shapes[i]);
      ++kept;
    }
  }
  page.shapes.resize(kept);
}

}  // namespace

void RemoveInvisibleShapes(layout::Page& page) {
  if (page.shapes.empty()) return;
  const CoverIndex covers(page.shapes);
  std::erase_if(page.shapes, [&](const layout::Shape& shape) {
    // Annotation appearances and shapes other passes set aside keep their
    // own rules.
    if (shape.annotation_visual || shape.analysis_excluded) return false;
    if (PaintsNothing(shape)) return true;
    const std::optional<layout::Box> box = InkBox(shape);
    if (box && OffThePage(*box, page)) return true;
    if (shape.paint_order == 0) return false;
    return box && covers.Covers(*box, shape.paint_order);
  });
}

void RemoveShapesOnTableBorders(layout::Page& page) {
  if (page.shapes.empty() || page.tables.empty()) return;
  const std::vector<BorderBand> bands = TableBorderBands(page);
  if (bands.empty()) return;
  std::vector<std::optional<layout::Box>> boxes;
  boxes.reserve(bands.size());
  for (const BorderBand& band : bands) boxes.push_back(band.band);
  const layout::BoxIndex index(boxes);
  std::erase_if(page.shapes, [&](const layout::Shape& shape) {
    if (shape.annotation_visual != 0 || shape.analysis_excluded != 0) return false;
    const std::optional<layout::Box> ink = InkBox(shape);
    return ink && index.Any(*ink, [&](std::uint64_t k) {
      return Contains(bands[k].band, *ink) && PaintsOnlyIn(shape, bands[k].rgb);
    });
  });
}

void JoinRulePieces(layout::Page& page) {
  JoinPieces(page, true);
  JoinPieces(page, false);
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
    RemoveShapesOnTableBorders(page);
    JoinRulePieces(page);
  }
  return document;
}

}  // namespace nxpdf::docx
