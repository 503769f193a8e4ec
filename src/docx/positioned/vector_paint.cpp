/*
 * Turns shapes and pictures with a blend mode other than normal into flat PNG pictures.
 * RasterizeComplexVectorPaint lists these elements for each page and hands them to PageComposer
 * from the lowest paint order up, so that a later blend meets the pictures made by earlier ones.
 * Each picture shows the element together with the shapes and images beneath it and takes over its
 * paint order. Text is not part of that raster, so an element over text, a table or an attachment
 * is not composed; a darkening shape may be moved beneath the text instead. Encoded bytes are
 * limited across the document, layer pixels page by page.
 */
#include "docx/positioned/vector_paint.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "docx/positioned/positioned_content_passes.h"
#include "docx/positioned/shape_predicates.h"
#include "image/encoded_image.h"
#include "layout/analysis/text_lines.h"
#include "pdf/raster/group_compositing.h"

namespace nxpdf::docx {

namespace {

using layout::Box;

// Boxes that merely share an edge do not overlap, and a coordinate that is not a number makes the
// answer false.
bool OverlapsStrictly(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A mitred corner can reach past the outline by the miter limit times half the stroke width. With
// a limit of 10 and a 2 pt stroke the box grows by 10 pt on each side; limits below 1 count as 1,
// and a shape without a stroke does not grow.
Box GrownShapeBox(const layout::Shape& shape) {
  const double t = shape.strokes ? std::max(shape.miter_limit, 1.0) * shape.stroke_width * 0.5 : 0.0;
  return {shape.left - t, shape.top - t, shape.left + shape.width + t, shape.top + shape.height + t};
}

// The upright box around the picture turned about its centre.
Box RotatedImageBox(const layout::Image& image) {
  const double theta = image.rotation * 0.017453292519943295;
  const double c = std::fabs(std::cos(theta)), s = std::fabs(std::sin(theta));
  const double cx = image.left + image.width / 2.0, cy = image.top + image.height / 2.0;
  // A 100 × 40 picture turned 90 degrees gets half sides of 20 and 50, so its upright box is 40
  // wide and 100 high.
  const double half_width = (image.width * c + image.height * s) / 2.0;
  const double half_height = (image.width * s + image.height * c) / 2.0;
  return {cx - half_width, cy - half_height, cx + half_width, cy + half_height};
}

// Infinite or undefined edges fail, and so does a box without area.
bool IsUsableBounds(const Box& box) {
  return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
         std::isfinite(box.bottom) && box.left < box.right && box.top < box.bottom;
}

// An element with order 0 has no known place, so it is taken to lie beneath. An equal order counts
// as beneath as well.
bool PaintedBy(std::uint64_t element, std::uint64_t paint_order) {
  return element == 0 || element <= paint_order;
}

bool RunUnder(const layout::TextRun& run, const Box& box, std::uint64_t paint_order) {
  return PaintedBy(run.paint_order, paint_order) &&
         OverlapsStrictly({run.left, run.top, run.left + run.width, run.top + run.height}, box) &&
         !layout::IsBlankTextRun(run);
}

// The paint order of the earliest ordered, non-blank text run under the box
// painted at or before `paint_order`; 0 when there is none.
std::uint64_t EarliestTextUnder(const layout::Page& page, const Box& box, std::uint64_t paint_order) {
  std::uint64_t earliest = 0;
  const auto consider = [&](const layout::TextRun& run) {
    // Unordered runs are left out here although RunUnder accepts them: the caller needs an order
    // to place the paint before, and 0 gives none.
    if (run.paint_order == 0 || !RunUnder(run, box, paint_order)) return;
    if (earliest == 0 || run.paint_order < earliest) earliest = run.paint_order;
  };
  for (const auto& run : page.text_runs) consider(run);
  for (const auto& paragraph : page.paragraphs) {
    for (const auto& run : paragraph.runs) consider(run);
    for (const auto& run : paragraph.label_runs) consider(run);
  }
  return earliest;
}

void Renumber(std::uint64_t& order) {
  if (order != 0) ++order;
}

void RenumberRuns(std::vector<layout::TextRun>& runs) {
  for (auto& run : runs) Renumber(run.paint_order);
}

// Every element of the page is painted one order later, so that order 1 is
// free and nothing keeps its place relative to the others. Unordered
// elements (0) stay unordered.
void FreeFirstPaintOrder(layout::Page& page) {
  // All orders of the page have to move in one go, since any field left behind would change its
  // place against the rest. Orders 1 and 2 become 2 and 3.
  for (auto& decision : page.outline_graphic_decisions) Renumber(decision.paint_order);
  for (auto& shape : page.shapes) Renumber(shape.paint_order);
  for (auto& image : page.images) Renumber(image.paint_order);
  for (auto& link : page.link_regions) Renumber(link.paint_order);
  for (auto& attachment : page.attachments) Renumber(attachment.paint_order);
  RenumberRuns(page.text_runs);
  for (auto& table : page.tables) {
    Renumber(table.max_paint_order);
    Renumber(table.min_paint_order);
    for (auto& cell : table.cells) RenumberRuns(cell.runs);
  }
  for (auto& paragraph : page.paragraphs) {
    Renumber(paragraph.paint_order);
    RenumberRuns(paragraph.runs);
    RenumberRuns(paragraph.label_runs);
    // These two name the orders of neighbouring runs, so they must follow the runs renumbered just
    // above.
    for (auto& object : paragraph.inline_objects) {
      Renumber(object.before_run_paint_order);
      Renumber(object.after_run_paint_order);
    }
  }
  ++page.next_paint_order;
}

// Multiply and Darken never make what lies beneath lighter: text under such
// paint (a highlight) stays as dark as it was and only the paint around it
// shows. Word cannot blend, and the paint drawn normally above the text would
// hide it; drawn just before the text, it looks the same around the text and
// leaves the text readable. When that text is the page's first paint, the
// page's orders move up once to make room before it; true then.
bool PutDarkeningPaintBeneathText(layout::Shape& shape, layout::Page& page) {
  if (shape.blend_mode != layout::kBlendMultiply && shape.blend_mode != layout::kBlendDarken) return false;
  const std::uint64_t earliest = EarliestTextUnder(page, GrownShapeBox(shape), shape.paint_order);
  // Zero also comes back when the conflict was caused by a table, an attachment or an unordered
  // run alone; the shape then stays as it is.
  if (earliest == 0 || earliest > shape.paint_order) return false;
  // A shape at 9 over text at 5 and 7 moves to 4. If the earliest text is at 1, no order lies
  // before it: the text moves to 2 with the rest of the page and the shape takes 1.
  if (earliest > 1) {
    shape.paint_order = earliest - 1;
    return false;
  }
  FreeFirstPaintOrder(page);
  shape.paint_order = 1;
  return true;
}

// How one operation ended; each value has its own counter in Count. A failure to encode the PNG is
// reported as a raster failure too.
enum class Outcome { kComposited, kBackdropConflict, kUnsupportedGeometry, kResourceLimit, kRasterFailure };

// Carries out the operations of one page. The byte count is a reference because it runs on across
// pages, while the pixel budget and the mask belong to this page. Operations name elements by
// index, so shapes are marked rather than erased and pictures are replaced in place or appended;
// the indices stay valid until the last operation is done.
struct PageComposer {
  layout::Page& page;
  std::uint64_t& png_bytes;
  std::uint64_t layer_pixels_left;  // of the page's budget
  ShapeRemovalMask composed;  // shapes already inside a picture
  // Later operations meet the same pictures again, and the pictures made by
  // earlier ones: each is decoded once for the page.
  pdf::DecodedImageMemo decoded{kMaxBlendRendererBytes};

  // Runs the refusals first and changes the page's elements after the PNG exists, so every outcome
  // but kComposited leaves them untouched. The budgets are checked before rendering, which keeps
  // an oversized element from being drawn at all.
  Outcome Compose(const PaintOperation& op) {
    std::optional<Box> bounds;
    if (op.isShape) {
      bounds = GrownShapeBox(page.shapes[op.index]);
    } else {
      bounds = RotatedImageBox(page.images[op.index]);
    }
    if (!IsUsableBounds(*bounds)) return Outcome::kUnsupportedGeometry;
    // Without an order it is unknown what lies beneath the element. Turned pictures are refused as
    // well; the negated comparison also catches a rotation that is not a number.
    if (op.paintOrder == 0 || (!op.isShape && !(std::fabs(page.images[op.index].rotation) <= 0.01))) {
      return Outcome::kUnsupportedGeometry;
    }
    Box clip{std::max(bounds->left, 0.0), std::max(bounds->top, 0.0), std::min(bounds->right, page.width),
             std::min(bounds->bottom, page.height)};
    if (!IsUsableBounds(clip)) return Outcome::kUnsupportedGeometry;
    // The finished picture covers the whole clip and holds no text, so text beneath it would
    // vanish.
    if (HasTextUnderBox(page, clip, op.paintOrder)) return Outcome::kBackdropConflict;

    const double rows = std::ceil(kBlendPixelsPerPoint * (clip.bottom - clip.top));
    const double columns = std::ceil(kBlendPixelsPerPoint * (clip.right - clip.left));
    // Four bytes per pixel, worked out in doubles so that a huge box gives a large number to
    // refuse instead of an integer overflow.
    const double raster_bytes = rows * columns * 4.0;
    // Refusing once the bytes are used up also keeps the subtraction for the encoding limit below
    // from wrapping.
    if (!std::isfinite(raster_bytes) || raster_bytes > static_cast<double>(kMaxBlendRasterBytes) ||
        png_bytes >= kMaxBlendPngBytes) {
      return Outcome::kResourceLimit;
    }

    // The page's elements are read in place: copying them would copy each
    // picture's bytes once per operation.
    const layout::Shape backdrop = MakeWhiteBackdropShape(clip.left, clip.top, clip.right, clip.bottom);
    std::vector<const layout::Shape*> shapes{&backdrop};
    std::vector<const layout::Image*> images;
    bool ambiguous = false;
    // The stacking must be clear: an unordered element, or another one at the operation's own
    // order, could lie above or below it. The element itself is exempt from the tie.
    const auto considers = [&](std::uint64_t order, bool itself) {
      if (order == 0 || (!itself && order == op.paintOrder)) ambiguous = true;
    };
    for (std::size_t k = 0; k < page.shapes.size(); ++k) {
      const layout::Shape& shape = page.shapes[k];
      if (!shape.fills && !shape.strokes) continue;
      if (!OverlapsStrictly(GrownShapeBox(shape), clip)) continue;
      // Paint above the element stays on the page as it is and does not go into the picture.
      if (shape.paint_order > op.paintOrder) continue;
      considers(shape.paint_order, op.isShape && k == op.index);
      if (!composed.IsMarked(k)) shapes.push_back(&shape);
    }
    for (std::size_t k = 0; k < page.images.size(); ++k) {
      const layout::Image& image = page.images[k];
      // Pictures made by earlier operations are found here at the order of the element they
      // replaced, and stand in for it.
      if (image.paint_order > op.paintOrder || !OverlapsStrictly(RotatedImageBox(image), clip)) continue;
      considers(image.paint_order, !op.isShape && k == op.index);
      images.push_back(&image);
    }
    if (ambiguous) return Outcome::kUnsupportedGeometry;
    if (shapes.size() + images.size() > kMaxBlendGroupElements) return Outcome::kResourceLimit;
    const std::uint64_t layer_pixels = pdf::MixedGroupLayerPixels(shapes, images, clip.left, clip.top, clip.right,
                                                                  clip.bottom, kBlendPixelsPerPoint);
    if (layer_pixels > layer_pixels_left) return Outcome::kResourceLimit;
    // Taken off before rendering, so an attempt that fails afterwards still uses up the page's
    // budget.
    layer_pixels_left -= layer_pixels;

    auto raster = pdf::RasterizeMixedTransparencyGroup(shapes, images, clip.left, clip.top, clip.right, clip.bottom,
                                                       kBlendPixelsPerPoint, kMaxBlendRendererBytes, decoded);
    if (!raster) return Outcome::kRasterFailure;
    const std::uint64_t limit = std::min(kMaxBlendPngBytes - png_bytes, kMaxBlendEncodingBytes);
    auto png = pdf::EncodePng(raster->width, raster->height, 4, raster->pixels, limit);
    if (!png) return Outcome::kRasterFailure;

    layout::Image picture;
    picture.encoded_bytes = std::move(*png);
    picture.format = "png";
    picture.media_type = "image/png";
    // The picture has the size of the clipped box, so parts of the element beyond the page's edge
    // are dropped.
    picture.left = clip.left;
    picture.top = clip.top;
    picture.width = clip.right - clip.left;
    picture.height = clip.bottom - clip.top;
    // Keeping the order leaves what was painted later above the picture.
    picture.paint_order = op.paintOrder;
    png_bytes += picture.encoded_bytes.size();
    if (op.isShape) {
      layout::Shape& shape = page.shapes[op.index];
      picture.description = shape.name;
      // Cleared at once so that later operations neither compose it again
      // nor meet it as a blend of its own.
      shape.fills = false;
      shape.strokes = false;
      shape.blend_mode = layout::kBlendNormal;
      composed.Mark(op.index);
      // Appending may move the stored images, so the pointers gathered above must not be used from
      // here on.
      page.images.push_back(std::move(picture));
    } else {
      // Read before the next line overwrites the old picture, whose slot is reused so that its
      // index still holds.
      picture.description = page.images[op.index].description;
      page.images[op.index] = std::move(picture);
    }
    return Outcome::kComposited;
  }
};

// A backdrop conflict is counted even when the shape is afterwards moved beneath the text.
void Count(GraphicsPaintConstraints& counters, Outcome outcome) {
  switch (outcome) {
    case Outcome::kComposited: ++counters.composited_operations; break;
    case Outcome::kBackdropConflict: ++counters.native_backdrop_conflicts; break;
    case Outcome::kUnsupportedGeometry: ++counters.unsupported_geometry; break;
    case Outcome::kResourceLimit: ++counters.resource_limits; break;
    case Outcome::kRasterFailure: ++counters.raster_failures; break;
  }
}

}  // namespace

bool HasTextUnderBox(const layout::Page& page, const Box& box, std::uint64_t paint_order) {
  for (const auto& run : page.text_runs) {
    if (RunUnder(run, box, paint_order)) return true;
  }
  for (const auto& paragraph : page.paragraphs) {
    for (const auto& run : paragraph.runs) {
      if (RunUnder(run, box, paint_order)) return true;
    }
    for (const auto& run : paragraph.label_runs) {
      if (RunUnder(run, box, paint_order)) return true;
    }
  }
  // A table counts with its whole rectangle, whether or not there is text at that spot;
  // attachments below are treated alike.
  for (const auto& table : page.tables) {
    if (PaintedBy(table.max_paint_order, paint_order) &&
        OverlapsStrictly({table.left, table.top, table.left + table.width, table.top + table.height}, box)) {
      return true;
    }
  }
  for (const auto& attachment : page.attachments) {
    if (PaintedBy(attachment.paint_order, paint_order) &&
        OverlapsStrictly({attachment.left, attachment.top, attachment.left + attachment.width,
                          attachment.top + attachment.height},
                         box)) {
      return true;
    }
  }
  return false;
}

layout::Shape MakeWhiteBackdropShape(double x0, double y0, double x1, double y1) {
  layout::Shape shape;
  shape.fills = true;
  shape.fill_rgb = {255, 255, 255};
  SetRectanglePath(shape, {x0, y0, x1, y1});
  return shape;
}

Document RasterizeComplexVectorPaint(Document document) {
  return RasterizeComplexVectorPaint(std::move(document), kMaxBlendLayerPixels);
}

// The pixel budget is given to each page afresh, while png_bytes adds up over the document, so
// pages full of blends can use up the bytes for later ones.
Document RasterizeComplexVectorPaint(Document document, std::uint64_t layer_pixel_budget) {
  std::uint64_t png_bytes = 0;
  GraphicsPaintConstraints& counters = document.graphics_paint_constraints;
  for (layout::Page& page : document.pages) {
    std::vector<PaintOperation> operations;
    for (std::size_t k = 0; k < page.shapes.size(); ++k) {
      if (page.shapes[k].blend_mode != layout::kBlendNormal)
        operations.push_back({true, k, page.shapes[k].paint_order});
    }
    for (std::size_t k = 0; k < page.images.size(); ++k) {
      if (page.images[k].blend_mode != layout::kBlendNormal)
        operations.push_back({false, k, page.images[k].paint_order});
    }
    if (operations.empty()) continue;
    // Lowest first, because a blend has to see the finished result of the blends beneath it.
    // Shapes and pictures of equal order keep the sequence in which they were listed.
    std::ranges::stable_sort(operations, {}, &PaintOperation::paintOrder);
    PageComposer composer{page, png_bytes, layer_pixel_budget, ShapeRemovalMask(page.shapes.size())};
    for (std::size_t k = 0; k < operations.size(); ++k) {
      const PaintOperation& op = operations[k];
      ++counters.blend_operations;
      const Outcome outcome = composer.Compose(op);
      Count(counters, outcome);
      // Moving beneath text is tried for shapes alone, and just when text, a table or an
      // attachment stood in the way.
      if (outcome != Outcome::kBackdropConflict || !op.isShape) continue;
      if (PutDarkeningPaintBeneathText(page.shapes[op.index], page)) {
        // The operations still to come name their element's order as it was.
        for (std::size_t later = k + 1; later < operations.size(); ++later) Renumber(operations[later].paintOrder);
      }
    }
    // Erasing waits until all operations are done, as it shifts the indices by which they find
    // their shapes.
    composer.composed.EraseMarked(page.shapes);
  }
  return document;
}

}  // namespace nxpdf::docx
