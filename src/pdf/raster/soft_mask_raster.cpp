/*
 * Renders soft masks into bitmaps and applies them to painted paths and text. The mask's group is
 * interpreted on a temporary page under a cleaned state, and the shapes and images collected there
 * are rasterized over the requested box and cut by the clip paths. A masked path is rendered
 * twice, once for colour and once for coverage, before the shared fallback step combines it with
 * the mask. The text helpers return plain bitmaps over an area the caller already knows. Failures
 * travel up as error results.
 */
#include "pdf/raster/soft_mask_raster.h"

#include <array>
#include <string>
#include <utility>

#include "pdf/raster/fallback_conventions.h"
#include "pdf/raster/raster_fallbacks.h"

namespace nxpdf::pdf {
namespace {

// The masked content's state without what belongs to the content itself:
// the group starts with no saved states, no path and full opacity, keeping
// only the clip.
TextState CleanMaskState(const TextState& state, const FormResource& group) {
  // Working on a copy leaves the caller's state untouched; the clip rectangle and clip paths come
  // along because nothing below resets them.
  TextState clean = state;
  clean.saved_states.clear();
  clean.ignored_saves = 0;
  clean.path.clear();
  clean.current_point.reset();
  clean.subpath_start.reset();
  clean.clip_pending = false;
  clean.clip_even_odd = false;
  clean.fill_alpha = 1.0;
  clean.stroke_alpha = 1.0;
  clean.alpha_is_shape = false;
  clean.blend_mode = layout::kBlendNormal;
  // The copied state may still carry the very mask being rendered, which must not apply to its own
  // group.
  clean.soft_mask.reset();
  // The base is the matrix stored with the soft mask, not the current one, so later changes to the
  // content's matrix do not move the mask.
  clean.ctm = ConcatenateMatrices(state.soft_mask_ctm, group.matrix);
  clean.page_matrix = clean.ctm;
  return clean;
}

}  // namespace

core::Result<PositionedBitmap> RasterizeSoftMask(const SoftMaskResource& mask, const ContentResources& resources,
                                                 const TextState& state, double page_height, const Rectangle& box,
                                                 layout::Page& page, std::size_t depth, std::uint64_t byte_limit) {
  byte_limit = ByteLimitOrNone(byte_limit);
  if (mask.group == nullptr) {
    return core::MakeErrorResult(core::MalformedPdf, "The soft mask has no transparency group");
  }
  const FormResource& group = *mask.group;
  TextState clean = CleanMaskState(state, group);
  if (group.has_bbox) {
    const auto& b = group.bbox;
    // All four corners are transformed because the matrix may rotate or skew the box, and two
    // opposite corners would then not give its extent.
    const std::array<Point, 4> corners{TransformPoint(clean, page_height, b[0], b[1]),
                                       TransformPoint(clean, page_height, b[2], b[1]),
                                       TransformPoint(clean, page_height, b[2], b[3]),
                                       TransformPoint(clean, page_height, b[0], b[3])};
    Rectangle bounds = PointBounds(corners);
    if (clean.clip_rectangle) {
      const Rectangle& clip = *clean.clip_rectangle;
      // The two rectangles are intersected: bounds (0, 0, 100, 100) with clip (50, 20, 200, 80)
      // leave (50, 20, 100, 80).
      bounds = Rectangle{std::max(bounds[0], clip[0]), std::max(bounds[1], clip[1]), std::min(bounds[2], clip[2]),
                         std::min(bounds[3], clip[3])};
    }
    clean.clip_rectangle = bounds;
  }
  // The group paints onto a page of its own, so its content can be collected here without
  // appearing on the real page.
  layout::Page capture = MakeCapturePage(page);
  const ContentResources& group_resources = group.uses_caller_resources ? resources : group.resources;
  // The depth grows by one per nested group, so masks inside masks count towards the nesting
  // depth.
  core::Result<void> interpreted =
      InterpretNestedContent(group.content, page_height, group_resources, clean, capture, depth + 1, byte_limit);
  // Warnings are copied before the result is checked, so they reach the page even when
  // interpretation fails.
  page.warnings.insert(page.warnings.end(), capture.warnings.begin(), capture.warnings.end());
  if (!interpreted) return core::PropagateError<PositionedBitmap>(interpreted);
  // What follows can rasterize shapes and images; refusing text and links avoids a mask that
  // silently lacks part of its group.
  if (!capture.text_runs.empty() || !capture.link_regions.empty()) {
    return core::MakeErrorResult(core::Unsupported, "The soft-mask group contains unsupported content");
  }
  if (capture.shapes.empty() && capture.images.empty()) {
    // A group that paints nothing is a uniform mask, not an absent one:
    // transparent everywhere.
    const std::optional<RasterPixels> pixels = RasterPixelsFor(box);
    if (!pixels) return core::MakeErrorResult(core::InvalidArgument, "The soft-mask raster bounds are invalid");
    core::Result<RgbaBitmap> empty = AllocateRgbaBitmap(pixels->width, pixels->height, byte_limit, 0);
    if (!empty) return core::PropagateError<PositionedBitmap>(empty);
    PositionedBitmap result;
    result.width = empty->width;
    result.height = empty->height;
    result.pixels = std::move(empty->pixels);
    // The empty mask is placed over the whole requested box, not over the group's own bounding
    // box.
    result.x = box[0];
    result.y = box[1];
    result.placement_width = box[2] - box[0];
    result.placement_height = box[3] - box[1];
    return core::MakeValueResult(std::move(result));
  }
  core::Result<PositionedBitmap> rendered = RasterizeCollectedGroup(capture.shapes, capture.images, box, byte_limit);
  if (!rendered) return rendered;
  // The clip step works on an RgbaBitmap, so the pixels are moved into one and back again rather
  // than copied.
  RgbaBitmap carrier;
  carrier.width = rendered->width;
  carrier.height = rendered->height;
  carrier.pixels = std::move(rendered->pixels);
  core::Result<void> clipped = ApplyClipPathsToBitmap(carrier, box, clean.clip_paths, byte_limit);
  rendered->pixels = std::move(carrier.pixels);
  if (!clipped) return core::PropagateError<PositionedBitmap>(clipped);
  return rendered;
}

// The mask pointer is not dereferenced here, just handed on to FinishFallback. Colour and coverage
// must be rendered over the same box so that their pixels match one to one.
core::Result<layout::Image> RasterizeSoftMaskedPath(const layout::Shape& shape, const SoftMaskResource* mask,
                                                    const ContentResources& resources, const TextState& state,
                                                    double page_height, layout::Page& page, std::size_t depth,
                                                    std::uint64_t byte_limit) {
  byte_limit = ByteLimitOrNone(byte_limit);
  const std::optional<Rectangle> box = ClampRasterBox(PaintedShapeBounds(shape), state, page.width, page_height);
  if (!box) return core::MakeErrorResult(core::InvalidArgument, "The soft-masked path has empty raster bounds");
  core::Result<RgbaBitmap> painted = RenderShapes(std::span(&shape, 1), *box, byte_limit);
  if (!painted) return core::PropagateError<layout::Image>(painted);
  const layout::Shape coverage = CoverageShape(shape);
  core::Result<RgbaBitmap> covered = RenderShapes(std::span(&coverage, 1), *box, byte_limit);
  if (!covered) return core::PropagateError<layout::Image>(covered);
  std::vector<std::uint8_t> plane(covered->pixels.size() / 4);
  // Coverage is the alpha byte, the fourth of each pixel: entry 2 of the plane comes from byte 11.
  for (std::size_t k = 0; k < plane.size(); ++k) plane[k] = covered->pixels[k * 4 + 3];
  const FallbackCall call{resources, state, page_height, page, depth, byte_limit};
  core::Result<layout::Image> picture = FinishFallback(std::move(*painted), std::move(plane), *box, call, mask);
  if (!picture) return picture;
  // The shape was rendered by itself, so its blend mode and place in the paint order are carried
  // over to the picture that replaces it.
  picture->blend_mode = shape.blend_mode;
  picture->paint_order = shape.paint_order;
  return picture;
}

core::Result<RgbaBitmap> RenderTextClipCoverage(const Rectangle& area, std::uint64_t width, std::uint64_t height,
                                                const TextState& state, std::size_t decoded_limit) {
  decoded_limit = static_cast<std::size_t>(ByteLimitOrNone(decoded_limit));
  // The sizes arrive as 64-bit numbers and are checked against the 32-bit maximum before the casts
  // below, which would otherwise wrap: 4294967297 would become 1. A zero size gets the same error.
  if (width < 1 || height < 1 || width > 4294967295ULL || height > 4294967295ULL) {
    return core::MakeErrorResult(core::LimitExceeded, "Text clip raster dimensions exceed the limit");
  }
  // Every byte starts at 255, meaning full coverage, and the clip paths then take away from it; a
  // transparent start would leave them nothing to cut.
  core::Result<RgbaBitmap> coverage = AllocateRgbaBitmap(static_cast<std::uint32_t>(width),
                                                         static_cast<std::uint32_t>(height), decoded_limit, 0xFFFFFFFFu);
  if (!coverage) return coverage;
  core::Result<void> clipped = ApplyClipPathsToBitmap(*coverage, area, state.clip_paths, decoded_limit);
  if (!clipped) return core::PropagateError<RgbaBitmap>(clipped);
  return coverage;
}

// The mask is rendered over exactly `area`, so the placement can be dropped and the bare bitmap
// returned. Warnings from the group still end up on `page`.
core::Result<RgbaBitmap> RenderTextSoftMask(const SoftMaskResource& mask, const Rectangle& area,
                                            const ContentResources& resources, const TextState& state,
                                            double page_height, layout::Page& page, std::size_t depth,
                                            std::size_t decoded_limit) {
  decoded_limit = static_cast<std::size_t>(ByteLimitOrNone(decoded_limit));
  core::Result<PositionedBitmap> rendered =
      RasterizeSoftMask(mask, resources, state, page_height, area, page, depth, decoded_limit);
  if (!rendered) return core::PropagateError<RgbaBitmap>(rendered);
  return core::MakeValueResult(TakeRgba(std::move(*rendered)));
}

}  // namespace nxpdf::pdf
