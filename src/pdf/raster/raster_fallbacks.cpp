/*
 * Renders images and captured groups into axis-aligned RGBA pictures at the fallback scale. Both
 * paths take a box in layout space, fill a bitmap and a shape plane of one byte per pixel, and
 * hand the two to FinishFallback together with the graphics state and soft mask. RasterizeImage
 * walks the output pixels and maps each one back into the source made by ExpandImageToRgba, so
 * rotation and shear leave no holes. RasterizeCapturedGroup may read what the page already holds
 * as a backdrop, so it has to run before anything painted above the group is added to that page.
 */
#include "pdf/raster/raster_fallbacks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "image/encoded_image.h"
#include "image/raster_fallback.h"
#include "pdf/raster/fallback_conventions.h"
#include "pdf/raster/soft_mask_raster.h"
#include "pdf/raster/image_rasterizer.h"
#include "pdf/raster/group_compositing.h"
#include "image/rgba_raster.h"

namespace nxpdf::pdf {
namespace {

std::uint8_t RoundByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

}  // namespace

// Non-empty decoded samples mark a stencil: each sample becomes the alpha of a pixel in the fill
// colour. Otherwise the picture's file is decoded and the fill is ignored. The limit is compared
// as given, so a limit of 0 refuses every stencil; RasterizeImage passes it through
// ByteLimitOrNone first.
core::Result<RgbaBitmap> ExpandImageToRgba(const ImageResource& image, const Rgb& fill, std::uint64_t byte_limit) {
  const std::vector<std::uint8_t>& plane = image.image.decoded_samples;
  if (plane.empty()) {
    const core::Result<std::span<const std::uint8_t>> file = PictureFile(image.image);
    if (!file) return core::PropagateError<RgbaBitmap>(file);
    return DecodeRasterFallback(image.image.extension, *file, byte_limit);
  }
  const std::uint64_t count = std::uint64_t{image.width} * image.height;
  // Dividing the limit keeps count * 4 from overflowing in the test. A 10 x 10 stencil needs
  // exactly 100 samples and a limit of at least 400 bytes. The size match also keeps plane[k] in
  // range in the loop below.
  if (count == 0 || plane.size() != count || count > byte_limit / 4) {
    return core::MakeErrorResult(core::LimitExceeded, "Image stencil dimensions or decoded size are invalid");
  }
  RgbaBitmap bitmap;
  bitmap.width = image.width;
  bitmap.height = image.height;
  bitmap.pixels.resize(count * 4);
  for (std::uint64_t k = 0; k < count; ++k) {
    bitmap.pixels[k * 4] = fill[0];
    bitmap.pixels[k * 4 + 1] = fill[1];
    bitmap.pixels[k * 4 + 2] = fill[2];
    bitmap.pixels[k * 4 + 3] = plane[k];
  }
  return core::MakeValueResult(std::move(bitmap));
}

// Inverse mapping: the image fills the unit square of the CTM, and each output pixel centre is
// taken back to (u, v) in that square to pick its colour. Pixels outside the square stay
// transparent in the bitmap and zero in the shape plane.
core::Result<layout::Image> RasterizeImage(const ImageResource& image, const SoftMaskResource* soft_mask,
                                           const ContentResources& resources, const TextState& state,
                                           double page_height, layout::Page& page, int depth, std::uint64_t limit) {
  limit = ByteLimitOrNone(limit);
  const auto [a, b, c, d, e, f] = state.ctm;
  const double det = a * d - b * c;
  // The determinant divides u and v below, so a matrix that flattens the image to a line or a
  // point has to be refused here.
  if (!std::isfinite(det) || std::abs(det) < 1e-12) {
    return core::MakeErrorResult(core::InvalidArgument, "The image transformation is singular");
  }
  const std::array<Point, 4> corners{TransformPoint(state, page_height, 0.0, 0.0),
                                     TransformPoint(state, page_height, 1.0, 0.0),
                                     TransformPoint(state, page_height, 0.0, 1.0),
                                     TransformPoint(state, page_height, 1.0, 1.0)};
  const std::optional<Rectangle> box = ClampRasterBox(PointBounds(corners), state, page.width, page_height);
  if (!box) return core::MakeErrorResult(core::InvalidArgument, "The clipped image has empty raster bounds");
  core::Result<RgbaBitmap> source = ExpandImageToRgba(image, state.fill_color, limit);
  if (!source) return core::PropagateError<layout::Image>(source);
  const std::optional<RasterPixels> pixels = RasterPixelsFor(*box);
  if (!pixels) return core::MakeErrorResult(core::LimitExceeded, "The image raster dimensions exceed the limit");
  core::Result<RgbaBitmap> raster = AllocateRgbaBitmap(pixels->width, pixels->height, limit, 0);
  if (!raster) return core::PropagateError<layout::Image>(raster);
  std::vector<std::uint8_t> plane(std::uint64_t{pixels->width} * pixels->height, 0);
  const double alpha = std::clamp(state.fill_alpha, 0.0, 1.0);
  const double shape_factor = state.alpha_is_shape ? alpha : 1.0;
  const bool stencil = !image.image.decoded_samples.empty();
  for (std::uint32_t j = 0; j < pixels->height; ++j) {
    // Box rows run downwards and user space runs upwards, hence the flip by the page height. With
    // a height of 100, a box top of 10 and 2 pixels per point, row 0 has its centre at 100 - 10.25
    // = 89.75 before f is taken off.
    const double y = page_height - ((*box)[1] + (j + 0.5) / kFallbackScale) - f;
    for (std::uint32_t i = 0; i < pixels->width; ++i) {
      const double x = (*box)[0] + (i + 0.5) / kFallbackScale - e;
      const double u = (x * d - y * c) / det;
      const double v = (y * a - x * b) / det;
      // Written as a negated conjunction so that a NaN coordinate is skipped too.
      if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) continue;
      // v grows upwards while source rows are stored from the top, so the vertical coordinate is
      // reversed. The sample comes back packed with red in the low byte and alpha in the high
      // byte.
      const std::uint32_t s = SampleRgbaBitmap(source->pixels, source->width, source->height, u, 1.0 - v, image.interpolate);
      const std::uint64_t k = std::uint64_t{j} * pixels->width + i;
      std::uint8_t* out = &raster->pixels[k * 4];
      out[0] = static_cast<std::uint8_t>(s & 0xFF);
      out[1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
      out[2] = static_cast<std::uint8_t>((s >> 16) & 0xFF);
      const double sample_alpha = static_cast<double>(s >> 24);
      // Colour alpha and shape part ways here. With a sample alpha of 200 and a fill alpha of 0.5
      // the pixel gets alpha 100. A stencil's shape is 200, or 100 when alpha counts as shape; a
      // picture starts from 255 instead, since its own alpha is opacity and not shape.
      out[3] = RoundByte(sample_alpha * alpha);
      plane[k] = RoundByte((stencil ? sample_alpha : 255.0) * shape_factor);
    }
  }
  const FallbackCall call{resources, state, page_height, page, static_cast<std::size_t>(depth), limit};
  core::Result<layout::Image> picture = FinishFallback(std::move(*raster), std::move(plane), *box, call, soft_mask);
  if (picture && !image.name.empty()) picture->description = image.name;
  return picture;
}

// Three ways to render: a non-isolated group over a copy of what lies beneath it, an isolated
// group over nothing, and a form that is no transparency group as a plain collection of its
// elements.
core::Result<layout::Image> RasterizeCapturedGroup(layout::Page& page, const layout::Page& capture,
                                                   const Rectangle& bounds, const FormResource& form,
                                                   const TextState& caller_state, const ContentResources& resources,
                                                   double page_height, std::size_t depth, std::uint64_t byte_limit) {
  byte_limit = ByteLimitOrNone(byte_limit);
  const bool group = form.transparency_group;
  core::Result<PositionedBitmap> rendered =
      core::MakeErrorResult(core::Unsupported, "the group contains editable text or links");
  if (group && !form.isolated) {
    std::optional<RgbaBitmap> backdrop;
    const std::optional<RasterPixels> pixels = RasterPixelsFor(bounds);
    // An empty page needs no rendering for its backdrop: a cleared bitmap of the group's pixel
    // size does, and it costs nothing from the backdrop budget.
    if (page.shapes.empty() && page.images.empty()) {
      if (pixels) {
        core::Result<RgbaBitmap> clear = AllocateRgbaBitmap(pixels->width, pixels->height, byte_limit, 0);
        if (!clear) return core::PropagateError<layout::Image>(clear);
        backdrop = std::move(*clear);
      }
    } else {
      InterpretContext* context = caller_state.context;
      const std::uint64_t pixels = MixedGroupLayerPixels(page.shapes, page.images, bounds[0], bounds[1], bounds[2],
                                                         bounds[3], kFallbackScale);
      if (context != nullptr) {
        // The budget lives in the interpreter context and is shared by successive groups, which
        // bounds the cost of many groups over a full page. With 1000000 pixels left, a
        // 600000-pixel backdrop passes and a second one is refused. Testing first keeps the
        // unsigned subtraction from wrapping, and the charge stands even if rendering then fails.
        if (pixels > context->backdrop_pixels_left) {
          return core::MakeErrorResult(core::LimitExceeded,
                                       "the page's non-isolated group backdrops exceed their pixel budget");
        }
        context->backdrop_pixels_left -= pixels;
      }
      core::Result<PositionedBitmap> beneath = RasterizeMixedTransparencyGroup(
          page.shapes, page.images, bounds[0], bounds[1], bounds[2], bounds[3], kFallbackScale, byte_limit);
      if (!beneath) {
        return core::MakeErrorResult(beneath.code(),
                                     "the non-isolated group backdrop cannot be rasterized: " + beneath.message());
      }
      backdrop = TakeRgba(std::move(*beneath));
    }
    if (!backdrop) {
      return core::MakeErrorResult(core::LimitExceeded, "the non-isolated group backdrop has no valid raster size");
    }
    rendered = RasterizeGroupOverBackdrop(capture.shapes, capture.images, bounds[0], bounds[1], bounds[2], bounds[3],
                                          kFallbackScale, byte_limit, false, form.knockout, &*backdrop);
  } else if (group) {
    rendered = RasterizeGroupOverBackdrop(capture.shapes, capture.images, bounds[0], bounds[1], bounds[2], bounds[3],
                                          kFallbackScale, byte_limit, true, form.knockout, nullptr);
  } else {
    rendered = RasterizeCollectedGroup(capture.shapes, capture.images, bounds, byte_limit);
  }
  if (!rendered) return core::PropagateError<layout::Image>(rendered);
  // The plane is moved out first, because TakeRgba consumes the rendered result.
  std::vector<std::uint8_t> plane = std::move(rendered->plane);
  RgbaBitmap bitmap = TakeRgba(std::move(*rendered));
  // The group's own clip paths and mask: the state's opacity and blend mode
  // travel on the picture, set by the caller.
  TextState finishing = caller_state;
  finishing.alpha_is_shape = caller_state.alpha_is_shape && !plane.empty();
  const FallbackCall call{resources, finishing, page_height, page, depth, byte_limit};
  // Without a shape plane the clip goes straight into the bitmap's alpha and is then dropped from
  // the finishing state. Applied twice, an edge pixel with coverage 0.5 would end at 0.25.
  if (plane.empty()) {
    core::Result<void> clipped = ApplyClipPathsToBitmap(bitmap, bounds, caller_state.clip_paths, byte_limit);
    if (!clipped) return core::PropagateError<layout::Image>(clipped);
    finishing.clip_paths.clear();
  }
  core::Result<layout::Image> picture =
      FinishFallback(std::move(bitmap), std::move(plane), bounds, call, caller_state.soft_mask.get());
  if (picture) picture->blend_mode = layout::kBlendNormal;
  return picture;
}

}  // namespace nxpdf::pdf
