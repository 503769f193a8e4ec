/*
 * Measures page items as upright boxes with a paint order and decides which of them must join the
 * items already placed behind the text. ResolveBehindTextLayering works in two passes over the
 * items sorted by paint order: the first marks candidates from the top down, the second confirms
 * them from the bottom up and writes the result into the items. Shapes and pictures become
 * candidates only if CanPlaceBehindText finds nothing below them that stays in front. Boxes that
 * cannot be measured count as overlapping.
 */
#include "docx/planning/natural/behind_text_layering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <string>

#include "docx/positioned/region_predicates.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// The upright box of a rectangle turned by `degrees` about its centre.
LayerBox RotatedBox(double x, double y, double w, double h, double degrees) {
  const double angle = degrees * kRadiansPerDegree;
  // Absolute values make the half extents positive for every angle, whichever way the rectangle is
  // turned.
  const double c = std::fabs(std::cos(angle));
  const double s = std::fabs(std::sin(angle));
  // A 100 by 20 rectangle at the origin turned by 90 degrees gets half extents 10 and 50 about the
  // centre (50, 10), so its box runs from (40, -40) to (60, 60).
  const double hx = c * w / 2.0 + s * h / 2.0;
  const double hy = s * w / 2.0 + c * h / 2.0;
  const double cx = x + w / 2.0;
  const double cy = y + h / 2.0;
  return {cx - hx, cy - hy, cx + hx, cy + hy};
}

LayerBox Rectangle(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }

// Layout shapes carry their stroke width in layout points already, so the
// stroke scale is 1.
LayerBox ShapeBox(const layout::Shape& shape) {
  LayerBox box = Rectangle(shape.left, shape.top, shape.width, shape.height);
  if (shape.strokes) {
    // Half of the stroke lies outside the outline on each side: a shape 10 wide with a stroke of 2
    // covers 12.
    const double grow = shape.stroke_width / 2.0;
    box = {box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
  }
  return box;
}

LayerBox RunBox(const layout::TextRun& run) {
  return RotatedBox(run.left, run.top, run.width, run.height, run.rotation);
}

LayerBox PictureBox(const layout::Image& picture) {
  return RotatedBox(picture.left, picture.top, picture.width, picture.height, picture.rotation);
}

// The earliest paint order of a paragraph and its runs; 0 when none has one.
std::uint64_t ParagraphPaintOrder(const layout::Paragraph& paragraph) {
  std::uint64_t order = paragraph.paint_order;
  // Zero means that no order is known, so it must not win as the smallest value: a paragraph with
  // 0 and runs with 7, 0 and 4 gives 4.
  auto take = [&order](std::uint64_t value) {
    if (value != 0 && (order == 0 || value < order)) order = value;
  };
  for (const auto& run : paragraph.runs) take(run.paint_order);
  for (const auto& run : paragraph.label_runs) take(run.paint_order);
  return order;
}

// An index past the end counts as not set, so a plan table shorter than the page's list is
// allowed.
template <typename T>
bool BitSet(const std::vector<T>& bits, std::size_t index) {
  return index < bits.size() && bits[index];
}

// An index past the end counts as not empty, so CanPlaceBehindText skips that element just like
// one with a reason.
bool IsEmptyAt(const std::vector<std::string>& reasons, std::size_t index) {
  return index < reasons.size() && reasons[index].empty();
}

// Shared by pictures and shapes: nothing that stays in front of the text
// may lie under or beside the item.
template <typename BehindTable>
bool CanPlaceBehindText(const LayerBox& box, std::uint64_t order, bool excluded, const layout::Page& page,
                        const PageFlowPlan& plan, BehindTable behind_table) {
  // Without a paint order there is no telling what lies below the item, so it stays where it is.
  if (order == 0 || excluded || !IsFiniteNonEmptyBox(box)) return false;
  if (!plan.enabled) return true;
  for (std::size_t p = 0; p < page.paragraphs.size(); ++p) {
    if (!IsEmptyAt(plan.paragraphReasons, p)) continue;
    const layout::Paragraph& paragraph = page.paragraphs[p];
    for (const auto* runs : {&paragraph.runs, &paragraph.label_runs}) {
      for (const layout::TextRun& run : *runs) {
        // Text painted later stays above the item anyway and does no harm. Text with an equal or
        // unknown order may lie beneath it: an item with order 5 is refused over a run with order
        // 3, but not over one with order 8.
        if ((run.paint_order == 0 || run.paint_order <= order) && BoxesMayOverlap(RunBox(run), box)) return false;
      }
    }
  }
  for (std::size_t t = 0; t < page.tables.size(); ++t) {
    if (!IsEmptyAt(plan.tableReasons, t)) continue;
    const layout::LayoutTable& table = page.tables[t];
    // A table is not compared by paint order here; the caller's predicate settles it, and is asked
    // only when the boxes may overlap.
    if (BoxesMayOverlap(Rectangle(table.left, table.top, table.width, table.height), box) && !behind_table(table)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < page.images.size(); ++i) {
    if (!BitSet(plan.nativeImages, i)) continue;
    const layout::Image& native = page.images[i];
    if (BoxesMayOverlap(PictureBox(native), box) && (native.paint_order == 0 || native.paint_order <= order)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsFiniteNonEmptyBox(const LayerBox& box) {
  return layout::IsFiniteNonEmptyBox(box.left, box.top, box.right, box.bottom);
}

bool BoxesMayOverlap(const LayerBox& a, const LayerBox& b) {
  // The cautious answer for a box without usable extent: callers that look for obstacles then keep
  // the item in front.
  if (!IsFiniteNonEmptyBox(a) || !IsFiniteNonEmptyBox(b)) return true;
  // Strict comparisons, so boxes that only share an edge do not overlap: a right edge at 10 and a
  // left edge at 10 give false.
  return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}

bool CanPlacePictureBehindText(const layout::Image& picture, const layout::Page& page, const PageFlowPlan& plan) {
  // Pictures carry no exclusion flag: any picture may go behind.
  return CanPlaceBehindText(PictureBox(picture), picture.paint_order, false, page, plan,
                            [&picture](const layout::LayoutTable& table) { return IsImageBehindTable(picture, table); });
}

// Unlike a picture, a shape can be ruled out by its own flag, whatever lies around it.
bool CanPlaceShapeBehindText(const layout::Shape& shape, const layout::Page& page, const PageFlowPlan& plan) {
  return CanPlaceBehindText(ShapeBox(shape), shape.paint_order, shape.analysis_excluded, page, plan,
                            [&shape](const layout::LayoutTable& table) { return IsShapeBehindTable(shape, table); });
}

// Only shapes and pictures are tested for going behind; the other kinds keep the default of
// ItemLayer. The element's pointer is dereferenced unchecked and must be valid.
ItemLayer MeasureLayerItem(const layout::Page& page, const PageFlowPlan& plan, const LayerItem& item) {
  ItemLayer layer;
  layer.marked = item.behind_text;
  switch (item.element.index()) {
    case kLayerShape: {
      const layout::Shape& shape = *std::get<kLayerShape>(item.element);
      layer.box = ShapeBox(shape);
      layer.paint_order = shape.paint_order;
      layer.may_go_behind = CanPlaceShapeBehindText(shape, page, plan);
      break;
    }
    case kLayerPicture: {
      const layout::Image& picture = *std::get<kLayerPicture>(item.element);
      layer.box = PictureBox(picture);
      layer.paint_order = picture.paint_order;
      layer.may_go_behind = CanPlacePictureBehindText(picture, page, plan);
      break;
    }
    case kLayerTextRun: {
      const layout::TextRun& run = *std::get<kLayerTextRun>(item.element);
      layer.box = RunBox(run);
      layer.paint_order = run.paint_order;
      break;
    }
    case kLayerParagraph: {
      const layout::Paragraph& paragraph = *std::get<kLayerParagraph>(item.element);
      layer.box = Rectangle(paragraph.left, paragraph.top, paragraph.width, paragraph.height);
      // The earliest order of the paragraph's parts stands for all of it, so it counts as below an
      // item as soon as one run is.
      layer.paint_order = ParagraphPaintOrder(paragraph);
      break;
    }
    case kLayerTable: {
      const layout::LayoutTable& table = *std::get<kLayerTable>(item.element);
      layer.box = Rectangle(table.left, table.top, table.width, table.height);
      layer.paint_order = table.min_paint_order;
      break;
    }
    case kLayerLink: {
      const layout::LinkRegion& link = *std::get<kLayerLink>(item.element);
      layer.box = {link.x0, link.y0, link.x1, link.y1};
      layer.paint_order = link.paint_order;
      break;
    }
    case kLayerAttachment: {
      const layout::LayoutAttachment& attachment = *std::get<kLayerAttachment>(item.element);
      layer.box = Rectangle(attachment.left, attachment.top, attachment.width, attachment.height);
      layer.paint_order = attachment.paint_order;
      break;
    }
    default:
      break;
  }
  return layer;
}

void ResolveBehindTextLayering(const layout::Page& page, const PageFlowPlan& plan, std::vector<LayerItem>& items) {
  // Without an item already behind the text there is nothing to spread from, and the items stay
  // unchanged.
  if (!plan.enabled ||
      std::none_of(items.begin(), items.end(), [](const LayerItem& item) { return item.behind_text; })) {
    return;
  }
  std::vector<ItemLayer> layers;
  layers.reserve(items.size());
  for (const LayerItem& item : items) layers.push_back(MeasureLayerItem(page, plan, item));
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Items of equal paint order keep their order in `items`, so the result does not depend on the
  // sort.
  std::stable_sort(order.begin(), order.end(),
                   [&layers](std::size_t a, std::size_t b) { return layers[a].paint_order < layers[b].paint_order; });

  // Topmost first: a behind item drags down the overlapping items under it.
  std::vector<std::size_t> behind;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    ItemLayer& layer = layers[*it];
    if (layer.marked) {
      behind.push_back(*it);
      continue;
    }
    if (!layer.may_go_behind) continue;
    for (const std::size_t member : behind) {
      // Newly marked items join `behind`, so the mark travels in chains: if A (order 9) is behind,
      // B (6) overlaps A and C (3) overlaps only B, then B is marked through A and C through B.
      // Going from the top down guarantees that B is in the list before C is tested.
      if (layer.paint_order < layers[member].paint_order && BoxesMayOverlap(layer.box, layers[member].box)) {
        layer.marked = true;
        behind.push_back(*it);
        break;
      }
    }
  }

  // Lowest first: an item goes behind only when nothing at or below it that
  // overlaps it stays in front.
  for (std::size_t position = 0; position < order.size(); ++position) {
    const std::size_t index = order[position];
    const ItemLayer& layer = layers[index];
    // Items that came in behind the text keep their flag; only the candidates of the first pass
    // are examined.
    if (!layer.marked || items[index].behind_text) continue;
    bool blocked = false;
    for (std::size_t earlier = 0; earlier < order.size(); ++earlier) {
      const std::size_t other = order[earlier];
      // The scan goes by order, not position, so items with the same paint order are examined too,
      // even those sorted later.
      if (layers[other].paint_order > layer.paint_order) break;
      // Reads the confirmed flag, not the tentative mark. In the chain above, if text with order 2
      // overlaps C, C stays in front, and B, which overlaps C, is then blocked as well. This needs
      // the lower items to be settled first.
      if (other == index || items[other].behind_text) continue;
      if (BoxesMayOverlap(layers[other].box, layer.box)) {
        blocked = true;
        break;
      }
    }
    if (!blocked) items[index].behind_text = true;
  }
}

}  // namespace nxpdf::docx
