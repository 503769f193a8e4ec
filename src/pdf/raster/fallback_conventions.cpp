/*
 * Renders shapes and images into RGBA bitmaps over a page box at kFallbackScale, and turns the
 * outcome into a PNG picture placed on that box. Colour travels in an RgbaBitmap, while a separate
 * plane with one byte per pixel carries the group shape; both must cover the same box at the same
 * size. Clips and masks are themselves rendered as bitmaps over that box and then applied to the
 * two. FinishFallback is the last step: it clips both, applies the soft mask, encodes the PNG and
 * fills in the layout image.
 */
#include "pdf/raster/fallback_conventions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "image/encoded_image.h"
#include "pdf/graphics/interpret_context.h"
#include "pdf/graphics/paths.h"
#include "pdf/raster/soft_mask_raster.h"
#include "pdf/raster/shape_rasterizer.h"
#include "pdf/raster/group_compositing.h"
#include "image/rgba_blend.h"
#include "image/rgba_raster.h"

namespace nxpdf::pdf {
namespace {

// The largest value a 32-bit unsigned integer holds; converting a bigger double to that type would
// be undefined.
constexpr double kMaxPixels = 4294967295.0;

}  // namespace

// Moves the pixels out without copying and drops the position. The plane is not carried over, so a
// caller that needs it must take it separately, as RenderMixedGroup does.
RgbaBitmap TakeRgba(PositionedBitmap&& positioned) {
  RgbaBitmap bitmap;
  bitmap.width = positioned.width;
  bitmap.height = positioned.height;
  bitmap.pixels = std::move(positioned.pixels);
  return bitmap;
}

// A stroke is centred on its path, so half its width lies outside. Widths under 0.5 count as 0.5:
// a width of 4 gives 2, a width of 0 gives 0.25.
double StrokeOutset(const layout::Shape& shape) {
  if (!shape.strokes) return 0.0;
  return std::max(shape.stroke_width, 0.5) * 0.5;
}

// Grows the box on all four sides: left 100, width 10 and a stroke of 4 give edges at 98 and 112.
Rectangle PaintedShapeBounds(const layout::Shape& shape) {
  const double h = StrokeOutset(shape);
  return Rectangle{shape.left - h, shape.top - h, shape.left + shape.width + h, shape.top + shape.height + h};
}

// Intersects the box with the clip rectangle, if there is one, and then with the page. The edges
// are left, top, right and bottom, so the first two take the larger value and the last two the
// smaller. No overlap yields nullopt, as does a box that merely touches the edge.
std::optional<Rectangle> ClampRasterBox(Rectangle box, const TextState& state, double page_width,
                                        double page_height) {
  if (state.clip_rectangle) {
    const Rectangle& clip = *state.clip_rectangle;
    box = Rectangle{std::max(box[0], clip[0]), std::max(box[1], clip[1]), std::min(box[2], clip[2]),
                    std::min(box[3], clip[3])};
  }
  box[0] = std::max(box[0], 0.0);
  box[1] = std::max(box[1], 0.0);
  box[2] = std::min(box[2], page_width);
  box[3] = std::min(box[3], page_height);
  // Written so that NaN edges count as empty too.
  if (!(box[0] < box[2]) || !(box[1] < box[3])) return std::nullopt;
  return box;
}

std::optional<RasterPixels> RasterPixelsFor(const Rectangle& box) {
  // Rounding up keeps a partly covered last column or row: a scaled width of 100.2 needs 101
  // pixels.
  const double width = std::ceil((box[2] - box[0]) * kFallbackScale);
  const double height = std::ceil((box[3] - box[1]) * kFallbackScale);
  // The negated comparisons also catch NaN, which would pass a plain "<= 0" test and reach the
  // integer cast.
  if (!(width > 0.0) || !(height > 0.0) || width > kMaxPixels || height > kMaxPixels) return std::nullopt;
  return RasterPixels{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

// The span must hold at least one point, because the box starts from points[0]. Starting there
// rather than at zero keeps the origin out of the result.
Rectangle PointBounds(std::span<const Point> points) {
  Rectangle box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    box[0] = std::min(box[0], p.x);
    box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x);
    box[3] = std::max(box[3], p.y);
  }
  return box;
}

// Plain coverage, such as a clip or a painted shape, comes without a resource and uses neutral
// settings: no backdrop and no transfer. With a resource, its subtype, backdrop and transfer
// decide how the mask bitmap is read.
core::Result<void> ApplyMaskBitmap(RgbaBitmap& target, const RgbaBitmap& mask, const SoftMaskResource* soft_mask) {
  if (soft_mask == nullptr) return ApplySoftMaskToBitmap(target, mask, false, 0.0, {});
  return ApplySoftMaskToBitmap(target, mask, soft_mask->subtype == 1, soft_mask->backdrop, soft_mask->transfer);
}

// The same choice for the shape plane, which does not know its own dimensions and so needs them
// passed in.
core::Result<void> ApplyMaskPlane(std::vector<std::uint8_t>& plane, std::uint32_t width, std::uint32_t height,
                                  const RgbaBitmap& mask, const SoftMaskResource* soft_mask) {
  if (soft_mask == nullptr) return ApplySoftMaskToAlphaPlane(plane, width, height, mask, false, 0.0, {});
  return ApplySoftMaskToAlphaPlane(plane, width, height, mask, soft_mask->subtype == 1, soft_mask->backdrop,
                                   soft_mask->transfer);
}

// Replaces the paint alphas by the shape alphas, so that the rendered alpha measures shape and not
// opacity. A fill with alpha 0.5 and shape alpha 1.0 is drawn at full strength here.
layout::Shape CoverageShape(const layout::Shape& shape) {
  layout::Shape coverage = shape;
  coverage.fill_alpha = std::clamp(shape.fill_shape_alpha, 0.0, 1.0);
  coverage.stroke_alpha = std::clamp(shape.stroke_shape_alpha, 0.0, 1.0);
  coverage.blend_mode = layout::kBlendNormal;
  return coverage;
}

core::Result<RgbaBitmap> RenderShapes(std::span<const layout::Shape> shapes, const Rectangle& box,
                                      std::uint64_t byte_limit) {
  core::Result<PositionedBitmap> rendered =
      RasterizeTransparencyGroup(shapes, box[0], box[1], box[2], box[3], kFallbackScale, byte_limit);
  if (!rendered) return core::PropagateError<RgbaBitmap>(rendered);
  return core::MakeValueResult(TakeRgba(std::move(*rendered)));
}

namespace {

// Opaque Normal shapes composite exactly as the shape rasterizer paints
// them in one pass (each covered pixel takes the shape's colour, nothing
// else changes), and their group shape is then the painted alpha. The
// group compositor would make two bitmaps of the whole box per element; a
// tiling cell repeated over a page can bring thousands of elements.
bool PaintsLikeOnePass(std::span<const layout::Shape> shapes, std::span<const layout::Image> images) {
  // Images always need the mixed compositor.
  if (!images.empty()) return false;
  // Alphas count only for the parts that are painted, so a shape without a stroke may carry any
  // stroke alpha. An empty span passes this test, which is why the caller checks for that case
  // itself.
  return std::all_of(shapes.begin(), shapes.end(), [](const layout::Shape& s) {
    return s.blend_mode == layout::kBlendNormal && (!s.fills || (s.fill_alpha == 1.0 && s.fill_shape_alpha == 1.0)) &&
           (!s.strokes || (s.stroke_alpha == 1.0 && s.stroke_shape_alpha == 1.0));
  });
}

}  // namespace

// Picks the single-pass rasterizer when it gives the same result and the mixed compositor
// otherwise. Either way the caller gets pixels and a shape plane.
core::Result<PositionedBitmap> RasterizeCollectedGroup(std::span<const layout::Shape> shapes,
                                                       std::span<const layout::Image> images, const Rectangle& box,
                                                       std::uint64_t byte_limit) {
  if (!PaintsLikeOnePass(shapes, images) || shapes.empty()) {
    return RasterizeMixedTransparencyGroup(shapes, images, box[0], box[1], box[2], box[3], kFallbackScale, byte_limit);
  }
  core::Result<PositionedBitmap> painted =
      RasterizeTransparencyGroup(shapes, box[0], box[1], box[2], box[3], kFallbackScale, byte_limit);
  if (!painted) return painted;
  // The single pass is used for its pixels only, so the plane is built here from every fourth
  // byte: the alpha of pixel 2 is at index 2 * 4 + 3 = 11. This holds because opaque shapes have
  // equal alpha and shape.
  painted->plane.resize(painted->pixels.size() / 4);
  for (std::size_t k = 0; k < painted->plane.size(); ++k) painted->plane[k] = painted->pixels[k * 4 + 3];
  return painted;
}

core::Result<RgbaBitmap> RenderMixedGroup(std::span<const layout::Shape> shapes, std::span<const layout::Image> images,
                                          const Rectangle& box, std::uint64_t byte_limit,
                                          std::vector<std::uint8_t>* plane) {
  core::Result<PositionedBitmap> rendered = RasterizeCollectedGroup(shapes, images, box, byte_limit);
  if (!rendered) return core::PropagateError<RgbaBitmap>(rendered);
  // A null plane means that the caller has no use for the group shape.
  if (plane != nullptr) *plane = std::move(rendered->plane);
  return core::MakeValueResult(TakeRgba(std::move(*rendered)));
}

// Masks the bitmap with the shape as painted and the plane with its shape coverage. The two
// renderings differ whenever opacity and shape alpha do, so one cannot stand in for the other.
core::Result<void> ApplyShapeCoverage(RgbaBitmap& bitmap, std::vector<std::uint8_t>& plane, const layout::Shape& shape,
                                      const Rectangle& box, std::uint64_t byte_limit) {
  {
    // The inner scope releases this rendering before the second one is made, so the two full-size
    // bitmaps are not held at once.
    core::Result<RgbaBitmap> painted = RenderShapes(std::span(&shape, 1), box, byte_limit);
    if (!painted) return core::PropagateError<void>(painted);
    core::Result<void> applied = ApplyMaskBitmap(bitmap, *painted, nullptr);
    if (!applied) return applied;
  }
  const layout::Shape coverage = CoverageShape(shape);
  core::Result<RgbaBitmap> covered = RenderShapes(std::span(&coverage, 1), box, byte_limit);
  if (!covered) return core::PropagateError<void>(covered);
  return ApplyMaskPlane(plane, bitmap.width, bitmap.height, *covered, nullptr);
}

// Draws a clip path as a filled shape over the target's box and uses the result as a mask. The
// masks are applied in turn, so the clips intersect. An error midway leaves the target partly
// clipped, and the caller should discard it.
core::Result<void> ApplyClipPathsToBitmap(RgbaBitmap& target, const Rectangle& box,
                                          std::span<const ClipPath> clip_paths, std::uint64_t byte_limit) {
  for (const ClipPath& clip : clip_paths) {
    const std::optional<Rectangle> bounds = PathPointBounds(clip.path);
    if (!bounds) continue;
    layout::Shape shape;
    shape.path = clip.path;
    shape.left = (*bounds)[0];
    shape.top = (*bounds)[1];
    shape.width = (*bounds)[2] - (*bounds)[0];
    shape.height = (*bounds)[3] - (*bounds)[1];
    // Only the fill matters for a clip, so the stroke is off and its settings have no effect on
    // the coverage.
    shape.fills = true;
    shape.strokes = false;
    shape.fill_rgb = {255, 255, 255};
    shape.stroke_width = 1.0;
    shape.miter_limit = 10.0;
    // The fill rule must come from the clip: with two nested outlines it decides whether the inner
    // one is a hole.
    shape.even_odd = clip.even_odd;
    shape.paint_order = 0;
    // Rendered over the same box as the target so that the pixels of both line up.
    core::Result<RgbaBitmap> coverage = RenderShapes(std::span(&shape, 1), box, byte_limit);
    if (!coverage) return core::PropagateError<void>(coverage);
    core::Result<void> applied = ApplyMaskBitmap(target, *coverage, nullptr);
    if (!applied) return applied;
  }
  return core::MakeValueResult();
}

core::Result<void> ApplyClipPathsToAlphaPlane(std::vector<std::uint8_t>& plane, std::uint32_t width,
                                              std::uint32_t height, const Rectangle& box,
                                              std::span<const ClipPath> clip_paths, std::uint64_t byte_limit) {
  // With nothing to clip, the carrier bitmap is not allocated and the plane's size is not checked.
  if (clip_paths.empty()) return core::MakeValueResult();
  // Widened to 64 bits before multiplying, since 65536 by 65536 would wrap to 0 in 32 bits. The
  // loops below index the carrier by the plane's size and rely on this match.
  if (plane.size() != std::uint64_t{width} * height) {
    return core::MakeErrorResult(core::InvalidArgument, "Transparency-group shape plane dimensions are invalid");
  }
  core::Result<RgbaBitmap> carrier = AllocateRgbaBitmap(width, height, byte_limit, 0);
  if (!carrier) return core::PropagateError<void>(carrier);
  // The plane rides in the alpha channel of a temporary bitmap, so ApplyClipPathsToBitmap serves
  // both kinds of target. Only alpha is copied back, and only on success, so a failed call leaves
  // the plane unchanged.
  for (std::size_t k = 0; k < plane.size(); ++k) carrier->pixels[k * 4 + 3] = plane[k];
  core::Result<void> clipped = ApplyClipPathsToBitmap(*carrier, box, clip_paths, byte_limit);
  if (!clipped) return clipped;
  for (std::size_t k = 0; k < plane.size(); ++k) plane[k] = carrier->pixels[k * 4 + 3];
  return core::MakeValueResult();
}

// Calls the interpreter through a pointer in the context, which must have been set beforehand;
// otherwise an Internal error is returned.
core::Result<void> InterpretNestedContent(std::span<const std::uint8_t> content, double page_height,
                                          const ContentResources& resources, TextState& state, layout::Page& page,
                                          std::size_t depth, std::uint64_t byte_limit) {
  if (state.context == nullptr || state.context->interpret == nullptr) {
    return core::MakeErrorResult(core::Internal, "Nested PDF content cannot be interpreted outside a page");
  }
  return state.context->interpret(content, page_height, resources, state, page, depth,
                                  static_cast<std::size_t>(byte_limit), nullptr);
}

// Copies the geometry but none of the content, so that nested content is collected apart from the
// real page, with group_capture marking the difference.
layout::Page MakeCapturePage(const layout::Page& page) {
  layout::Page capture;
  capture.width = page.width;
  capture.height = page.height;
  capture.rotation = page.rotation;
  capture.group_capture = true;
  return capture;
}

// Takes the bitmap and plane by value because it alters both and moves the plane into the picture.
// Both must already match the box in size.
core::Result<layout::Image> FinishFallback(RgbaBitmap bitmap, std::vector<std::uint8_t> plane, const Rectangle& box,
                                           const FallbackCall& call, const SoftMaskResource* mask) {
  const TextState& state = call.state;
  core::Result<void> clipped = ApplyClipPathsToBitmap(bitmap, box, state.clip_paths, call.byte_limit);
  if (!clipped) return core::PropagateError<layout::Image>(clipped);
  clipped = ApplyClipPathsToAlphaPlane(plane, bitmap.width, bitmap.height, box, state.clip_paths, call.byte_limit);
  if (!clipped) return core::PropagateError<layout::Image>(clipped);
  if (mask != nullptr) {
    // Rendered over the same box, once, and then reused for the bitmap and, if needed, the plane.
    core::Result<PositionedBitmap> rendered = RasterizeSoftMask(*mask, call.resources, state, call.page_height, box,
                                                                call.page, call.depth, call.byte_limit);
    if (!rendered) return core::PropagateError<layout::Image>(rendered);
    const RgbaBitmap mask_bitmap = TakeRgba(std::move(*rendered));
    core::Result<void> masked = ApplyMaskBitmap(bitmap, mask_bitmap, mask);
    if (!masked) return core::PropagateError<layout::Image>(masked);
    // The soft mask always reduces the colour bitmap, but it counts as shape only when the
    // graphics state says so; otherwise the plane keeps its clipped values.
    if (state.alpha_is_shape) {
      masked = ApplyMaskPlane(plane, bitmap.width, bitmap.height, mask_bitmap, mask);
      if (!masked) return core::PropagateError<layout::Image>(masked);
    }
  }
  core::Result<std::vector<std::uint8_t>> png =
      EncodePagePng(state.context, bitmap.width, bitmap.height, 4, bitmap.pixels, call.byte_limit);
  if (!png) return core::PropagateError<layout::Image>(png);
  layout::Image picture;
  picture.encoded_bytes = std::move(*png);
  // Holds the one-byte-per-pixel shape plane, not decoded colour samples; the colours are in the
  // PNG.
  picture.decoded_samples = std::move(plane);
  picture.format = "png";
  picture.media_type = "image/png";
  // Placement uses the box in page units, while the PNG has kFallbackScale times as many pixels,
  // rounded up.
  picture.left = box[0];
  picture.top = box[1];
  picture.width = box[2] - box[0];
  picture.height = box[3] - box[1];
  // Alpha is already in the PNG's pixels, so full opacity avoids scaling it again. The blend mode,
  // by contrast, has not been applied here and is passed along with the picture.
  picture.opacity = 1.0;
  picture.shape_opacity = 1.0;
  picture.blend_mode = state.blend_mode;
  picture.description = FindMarkedContentAltText(state);
  return core::MakeValueResult(std::move(picture));
}

}  // namespace nxpdf::pdf
