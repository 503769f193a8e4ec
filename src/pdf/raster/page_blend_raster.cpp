/*
 * Replaces all shapes and images of a page with one PNG picture when at least one of them uses a
 * blend mode other than Normal. The page's drawing lists are changed only after both rendering and
 * encoding have succeeded; on failure they stay as they were and a warning is added.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "image/encoded_image.h"
#include "pdf/graphics/color_operators.h"
#include "pdf/raster/fallback_conventions.h"
#include "pdf/raster/raster_fallbacks.h"
#include "pdf/raster/group_compositing.h"
#include "image/rgba_raster.h"

namespace nxpdf::pdf {

void RasterizePageBlendOperations(layout::Page& page, std::uint64_t byte_limit) {
  byte_limit = ByteLimitOrNone(byte_limit);
  if (page.group_capture) return;
  const bool blended =
      std::any_of(page.shapes.begin(), page.shapes.end(),
                  [](const layout::Shape& s) { return s.blend_mode != layout::kBlendNormal; }) ||
      std::any_of(page.images.begin(), page.images.end(),
                  [](const layout::Image& i) { return i.blend_mode != layout::kBlendNormal; });
  if (!blended) return;
  // Only shapes and images go to the renderer, so text and links would not be part of the
  // flattened picture.
  if (!page.text_runs.empty() || !page.link_regions.empty()) {
    AddPageWarningOnce(page,
                       "A PDF page blend mode was preserved as editable content because the page contains text or "
                       "links");
    return;
  }
  core::Result<PositionedBitmap> rendered = RasterizeMixedTransparencyGroup(
      page.shapes, page.images, 0.0, 0.0, page.width, page.height, kFallbackScale, byte_limit);
  if (!rendered) {
    AddPageWarningOnce(page, "Unable to rasterize PDF page blend operations: " + rendered.message() +
                                 "; preserving the individual Word drawing objects");
    return;
  }
  core::Result<std::vector<std::uint8_t>> png =
      EncodePng(rendered->width, rendered->height, 4, rendered->pixels, byte_limit);
  if (!png) {
    AddPageWarningOnce(page, "Unable to encode a rasterized PDF page blend operation: " + png.message() +
                                 "; preserving the individual Word drawing objects");
    return;
  }
  // Starting from the maximum lets the first real order win. The list cannot be empty here, since
  // a blended object was found. Orders 7, 3 and 9 give 3, the place of the lowest object replaced.
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  for (const layout::Shape& s : page.shapes) first = std::min(first, s.paint_order);
  for (const layout::Image& i : page.images) first = std::min(first, i.paint_order);
  layout::Image picture;
  picture.encoded_bytes = std::move(*png);
  picture.format = "png";
  picture.media_type = "image/png";
  picture.left = rendered->x;
  picture.top = rendered->y;
  picture.width = rendered->placement_width;
  picture.height = rendered->placement_height;
  // The blending is already in the pixels, so applying a mode again would blend twice. It also
  // makes a repeated call on the resulting page return early.
  picture.blend_mode = layout::kBlendNormal;
  picture.paint_order = first;
  // The picture owns its encoded bytes, so the source objects can be dropped now.
  page.shapes.clear();
  page.images.clear();
  page.images.push_back(std::move(picture));
  page.raster_composition = true;
}

}  // namespace nxpdf::pdf
