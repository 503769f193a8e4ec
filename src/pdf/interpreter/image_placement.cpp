/*
 * Turns an image resource and the current graphics state into a picture on the page.
 * PaintImageXObject looks up a named image and checks visibility, then PlaceImage derives size,
 * position, rotation and flip from the current matrix and tests the result against the clip. Soft
 * masks, clip paths, skew, and clipping of pictures that are not upright go to the rasterizer, and
 * if that fails the plain placement is used with a warning. Otherwise the stored file is copied,
 * or a stencil is coloured and encoded as PNG. Problems end as page warnings, as neither function
 * returns an error.
 */
#include "pdf/interpreter/image_placement.h"

#include <algorithm>
#include <cmath>

#include "image/encoded_image.h"
#include "pdf/graphics/interpret_context.h"
#include "pdf/graphics/paths.h"
#include "pdf/raster/raster_fallbacks.h"

namespace nxpdf::pdf {

namespace {

constexpr double kPi = 3.141592653589793;

// The answers of CropImageToClipRectangle.
enum ClipClass { kInside = 0, kCropped = 1, kInvisible = 2 };

// Intersects the clip with the page. A clip lying off the page gives an inverted box: x from 700
// to 800 on a page 612 wide yields left 700 and right 612.
Rectangle VisibleBox(const TextState& state, double page_width, double page_height) {
  if (!state.clip_rectangle) return {0.0, 0.0, page_width, page_height};
  const Rectangle& clip = *state.clip_rectangle;
  return {std::max(clip[0], 0.0), std::max(clip[1], 0.0), std::min(clip[2], page_width),
          std::min(clip[3], page_height)};
}

// The picture's file and format onto the placed picture. A PNG the reader
// left to the page workers is made here, once for every page that places
// it; false, with a page warning, when it cannot be made.
bool TakePictureFile(const EncodedImage& image, layout::Image& picture, layout::Page& page) {
  const core::Result<std::span<const std::uint8_t>> file = PictureFile(image);
  if (!file) {
    page.warnings.push_back("Skipping PDF image placement: " + file.message());
    return false;
  }
  // The bytes are copied because the span only refers to the file held for the image, which
  // several placements may use.
  picture.encoded_bytes.assign(file->begin(), file->end());
  picture.format = image.extension;
  picture.media_type = image.media_type;
  return true;
}

}  // namespace

void PlaceImage(const ImageResource& image, double page_height, const ContentResources& resources,
                const TextState& state, layout::Page& page, int depth, std::uint64_t limit) {
  // The matrix maps the unit square to the picture, so (a, b) and (c, d) are its side vectors and
  // (e, f) its origin corner.
  const auto [a, b, c, d, e, f] = state.ctm;
  const double width = std::hypot(a, b);
  const double height = std::hypot(c, d);
  // Written as a negated comparison so that NaN is rejected together with zero.
  if (!(width > 0.0) || !(height > 0.0)) return;

  layout::Image picture;
  picture.width = width;
  picture.height = height;
  // Position is taken from the centre, which rotation leaves in place. With matrix 200 0 0 100 50
  // 600 on a page 800 high the centre is (150, 650), so left is 50 and top is 800 - 650 - 50 =
  // 100.
  const double centre_x = e + (a + c) / 2.0;
  const double centre_y = f + (b + d) / 2.0;
  picture.left = centre_x - width / 2.0;
  picture.top = page_height - centre_y - height / 2.0;
  // The angle is negated because y grows upward in the matrix but downward on the page.
  picture.rotation = -std::atan2(b, a) * 180.0 / kPi;

  // A zero dot product means perpendicular sides, so size, rotation and flip describe the picture
  // fully. The tolerance grows with the area, as the product does.
  const double dot = a * c + b * d;
  const double determinant = d * a - c * b;
  const bool orthogonal =
      std::isfinite(dot) && std::isfinite(determinant) && std::abs(dot) <= 1e-9 * std::max(width * height, 1.0);
  // A negative determinant means mirroring. Matrix -100 0 0 100 gives a rotation of -180 plus a
  // vertical flip, which together form a left-right mirror.
  picture.flip_vertical = orthogonal && determinant < 0.0;

  const double epsilon = 1e-9 * std::max({1.0, width, height});
  // Mirrored or half-turned pictures do not count as aligned even with straight edges, so a
  // partial clip sends them to the rasterizer.
  const bool axis_aligned = std::abs(b) <= epsilon && std::abs(c) <= epsilon && a > 0.0 && d > 0.0;
  const Rectangle visible = VisibleBox(state, page.width, page_height);
  ClipClass visibility;
  if (axis_aligned) {
    // The picture itself is passed so that it can be cropped; the other branch passes a throwaway
    // box.
    visibility = static_cast<ClipClass>(CropImageToClipRectangle(visible, picture));
  } else {
    // Only the class matters here: a turned picture is never cropped.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // The corners of the unit square give the upright box around the turned or skewed picture.
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
      const double x = a * u + c * v + e;
      const double y = page_height - (b * u + d * v + f);
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
    layout::Image bounds;
    bounds.left = x0;
    bounds.top = y0;
    bounds.width = x1 - x0;
    bounds.height = y1 - y0;
    visibility = static_cast<ClipClass>(CropImageToClipRectangle(visible, bounds));
  }
  if (visibility == kInvisible) return;

  const bool needs_raster = !orthogonal || (visibility == kCropped && !axis_aligned);
  if (state.soft_mask || !state.clip_paths.empty() || needs_raster) {
    // On success the raster replaces the placement and the function ends. On failure the code
    // continues below, where the mask and clip paths are not applied.
    auto raster = RasterizeImage(image, state.soft_mask.get(), resources, state, page_height, page, depth, limit);
    if (raster) {
      raster.value().paint_order = page.TakePaintOrder();
      page.images.push_back(std::move(raster.value()));
      return;
    }
    page.warnings.push_back("Unable to rasterize a clipped, transformed, or soft-masked PDF image: " +
                            raster.message() + "; preserving the editable placement");
  }

  // Decoded samples mark a stencil, with one coverage byte per pixel; an empty plane means the
  // stored file is used.
  const std::vector<std::uint8_t>& plane = image.image.decoded_samples;
  if (plane.empty()) {
    if (!TakePictureFile(image.image, picture, page)) return;
  } else {
    // A stencil mask paints its coverage in the fill colour.
    if (4 * static_cast<std::uint64_t>(plane.size()) > limit) {
      page.warnings.push_back("Skipping stencil image placement: RGBA expansion exceeds the limit");
      return;
    }
    std::vector<std::uint8_t> rgba(plane.size() * 4);
    for (std::size_t k = 0; k < plane.size(); ++k) {
      rgba[4 * k] = state.fill_color[0];
      rgba[4 * k + 1] = state.fill_color[1];
      rgba[4 * k + 2] = state.fill_color[2];
      // Coverage becomes alpha, so unpainted pixels stay transparent while the colour is the same
      // everywhere.
      rgba[4 * k + 3] = plane[k];
    }
    auto png = EncodePagePng(state.context, image.width, image.height, 4, rgba, limit);
    if (!png) {
      page.warnings.push_back("Skipping stencil image placement: " + png.message());
      return;
    }
    picture.encoded_bytes = std::move(png.value());
    picture.format = "png";
    picture.media_type = "image/png";
    picture.decoded_samples = plane;
  }
  picture.opacity = state.fill_alpha;
  // Alpha counts toward the shape only if the state says so; otherwise the shape is fully opaque.
  picture.shape_opacity = state.alpha_is_shape ? state.fill_alpha : 1.0;
  picture.blend_mode = state.blend_mode;
  picture.interpolate = image.interpolate;
  picture.description = !image.name.empty() ? image.name : FindMarkedContentAltText(state);
  // Taken last, so a skipped placement uses up no order number here.
  picture.paint_order = page.TakePaintOrder();
  page.images.push_back(std::move(picture));
}

void PaintImageXObject(const std::string& name, double page_height, const ContentResources& resources,
                       const TextState& state, layout::Page& page, int depth, std::uint64_t limit) {
  const auto found = resources.images.find(name);
  // An unknown name, a hidden image and hidden marked content all return without a warning.
  if (found == resources.images.end() || !found->second.visible || !IsMarkedContentVisible(state)) return;
  PlaceImage(found->second, page_height, resources, state, page, depth, limit);
}

}  // namespace nxpdf::pdf
