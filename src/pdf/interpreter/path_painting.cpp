/*
 * Turns the current path into one layout shape and decides whether it stays an editable shape,
 * becomes a picture, or is split between the two. The shape is first appended to the page, then
 * taken off again when a pattern, soft mask or clip path is involved. Patterned fill and stroke
 * are handed to the raster helpers separately, and whatever they did not place goes on as a
 * remainder. Under a soft mask or clip path, that remainder or a plain shape is rasterized, with
 * the editable shape as the fallback.
 */
#include <memory>
#include <string>
#include <utility>

#include "pdf/raster/raster_fallbacks.h"
#include "pdf/graphics/color_operators.h"
#include "pdf/graphics/paths.h"
#include "pdf/interpreter/content_operators.h"

namespace nxpdf::pdf {
namespace {

using PaintContext = ContentCall;

// Step 6: a shape under a soft mask or a clip path becomes a picture, or
// stays editable with a warning.
void RasterizeMaskedShape(const PaintContext& c, layout::Shape shape) {
  core::Result<layout::Image> picture = RasterizeSoftMaskedPath(shape, c.state.soft_mask.get(), c.resources, c.state,
                                                                c.page_height, c.page, c.depth, c.decoded_limit);
  if (picture) {
    c.page.images.push_back(std::move(*picture));
    return;
  }
  // The rasterizer's failure stays local: its message goes into the warning and painting
  // continues. The shape is moved only here, after the rasterizer has finished reading it.
  c.page.warnings.push_back("Unable to rasterize a clipped or soft-masked PDF path: " + picture.message() +
                            "; preserving its editable DrawingML shape");
  c.page.shapes.push_back(std::move(shape));
}

// A tiling cell without resources of its own can paint with its own pattern
// again; such a re-entry keeps the solid fallback.
bool PlaceTiling(const PaintContext& c, const TilingPatternResource& pattern, bool fill, const layout::Shape& shape) {
  InterpretContext* context = c.state.context;
  if (context != nullptr && context->IsExpanding(&pattern)) {
    AddPageWarningOnce(c.page, std::string(kReentryWarning));
    return false;
  }
  // The guard has to outlive the raster call below, so that a cell painting with this same pattern
  // object is caught by the IsExpanding test above.
  ExpansionGuard guard(context, &pattern);
  return PlaceTilingPatternRaster(pattern, fill, !fill, shape, c.resources, c.state, c.page_height, c.page, c.depth,
                                  c.decoded_limit);
}

bool PlaceShading(const PaintContext& c, const ShadingPatternResource& pattern, bool fill, const layout::Shape& shape) {
  return PlaceShadingPatternRaster(pattern, fill, !fill, shape, c.resources, c.state, c.page_height, c.page, c.depth,
                                   c.decoded_limit);
}

}  // namespace

void PaintPath(bool fill, bool stroke, bool close, bool even_odd, double page_height,
               const ContentResources& resources, TextState& state, layout::Page& page, std::size_t depth,
               std::size_t decoded_limit) {
  const PaintContext c{page_height, resources, state, page, depth, decoded_limit};
  // A pattern counts only for an operation this call requests: with fill false, a fill pattern
  // still set in the state is ignored.
  const TilingPatternResource* fill_tiling = fill ? state.fill_tiling_pattern.get() : nullptr;
  const ShadingPatternResource* fill_shading = fill ? state.fill_shading_pattern.get() : nullptr;
  const TilingPatternResource* stroke_tiling = stroke ? state.stroke_tiling_pattern.get() : nullptr;
  const ShadingPatternResource* stroke_shading = stroke ? state.stroke_shading_pattern.get() : nullptr;
  const bool fill_pattern = fill_tiling != nullptr || fill_shading != nullptr;
  const bool stroke_pattern = stroke_tiling != nullptr || stroke_shading != nullptr;
  // A Pattern space with no pattern selected paints nothing.
  if (fill && state.fill_color_space && state.fill_color_space->kind == kPattern && !fill_pattern) fill = false;
  if (stroke && state.stroke_color_space && state.stroke_color_space->kind == kPattern && !stroke_pattern) {
    stroke = false;
  }
  // The count shows whether a shape was appended; only then is back() this path's shape and not an
  // earlier one.
  const std::size_t before = page.shapes.size();
  ShapeFromCurrentPath(state, page, fill, stroke, close, even_odd);
  if (page.shapes.size() == before) return;
  const bool masked = state.soft_mask != nullptr || !state.clip_paths.empty();
  if (fill_pattern || stroke_pattern) {
    layout::Shape remainder = std::move(page.shapes.back());
    page.shapes.pop_back();
    // Both pattern calls get this unchanged copy, so clearing remainder.fills after the fill does
    // not alter the shape the stroke is placed from.
    const layout::Shape painted = remainder;
    // Tiling takes precedence, and a failed tiling does not fall through to shading. For a tiled
    // fill with a plain stroke, success leaves fills false and strokes true, so only the outline
    // goes on; failure leaves both set.
    if (fill_tiling != nullptr ? PlaceTiling(c, *fill_tiling, true, painted)
                               : fill_shading != nullptr && PlaceShading(c, *fill_shading, true, painted)) {
      remainder.fills = false;
    }
    if (stroke_tiling != nullptr ? PlaceTiling(c, *stroke_tiling, false, painted)
                                 : stroke_shading != nullptr && PlaceShading(c, *stroke_shading, false, painted)) {
      remainder.strokes = false;
    }
    if (!remainder.fills && !remainder.strokes) return;
    if (masked) {
      RasterizeMaskedShape(c, std::move(remainder));
    } else {
      page.shapes.push_back(std::move(remainder));
    }
    return;
  }
  if (masked) {
    layout::Shape shape = std::move(page.shapes.back());
    page.shapes.pop_back();
    RasterizeMaskedShape(c, std::move(shape));
  }
}

}  // namespace nxpdf::pdf
