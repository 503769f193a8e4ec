// The rasterizer's entry points that the content interpreter reaches: what
// Word cannot draw as editable objects (shadings, pattern fills, soft-masked
// or non-rectangular-clipped paths and pictures, blended page content)
// becomes PNG pictures rendered at 2 pixels per point. On failure the caller
// keeps its editable approximation and warns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "image/rgba_bitmap.h"
#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// Multiplies the target's alpha by the coverage of every clip path (layout
// space); the target covers `box` at 2 pixels per point. A path without
// points clips nothing.
core::Result<void> ApplyClipPathsToBitmap(RgbaBitmap& target, const Rectangle& box,
                                          std::span<const ClipPath> clip_paths, std::uint64_t byte_limit);
// The same for a separate plane of width × height bytes.
core::Result<void> ApplyClipPathsToAlphaPlane(std::vector<std::uint8_t>& plane, std::uint32_t width,
                                              std::uint32_t height, const Rectangle& box,
                                              std::span<const ClipPath> clip_paths, std::uint64_t byte_limit);

// Flattens every shape and picture of a page that uses a blend mode into one
// page-sized picture when the page has no text or links; never fails.
void RasterizePageBlendOperations(layout::Page& page, std::uint64_t byte_limit);

// `sh` (path_shape null) or a shading painted into a shape.
core::Result<layout::Image> RasterizeShading(const ShadingResource& shading, const ContentResources& resources,
                                             const TextState& state, double page_height, layout::Page& page,
                                             std::size_t depth, std::uint64_t byte_limit,
                                             const layout::Shape* path_shape);

// The shape under the mask (may be null) and the state's clip paths.
core::Result<layout::Image> RasterizeSoftMaskedPath(const layout::Shape& shape, const SoftMaskResource* mask,
                                                    const ContentResources& resources, const TextState& state,
                                                    double page_height, layout::Page& page, std::size_t depth,
                                                    std::uint64_t byte_limit);

// The fill or stroke part of the shape painted with the pattern; on success
// the picture is on the page and the result is true.
bool PlaceTilingPatternRaster(const TilingPatternResource& pattern, bool fill, bool stroke,
                              const layout::Shape& shape, const ContentResources& resources,
                              const TextState& state, double page_height, layout::Page& page, std::size_t depth,
                              std::uint64_t byte_limit);
bool PlaceShadingPatternRaster(const ShadingPatternResource& pattern, bool fill, bool stroke,
                               const layout::Shape& shape, const ContentResources& resources,
                               const TextState& state, double page_height, layout::Page& page, std::size_t depth,
                               std::uint64_t byte_limit);

// A captured group (its shapes and pictures) over the group bounds at
// `scale` pixels per point, as one picture with its box set.
core::Result<layout::Image> RasterizeCapturedGroup(layout::Page& page, const layout::Page& capture, const Rectangle& bounds,
                                                   const FormResource& form, const TextState& caller_state,
                                                   const ContentResources& resources, double page_height,
                                                   std::size_t depth, std::uint64_t byte_limit);

// Pictures Word cannot place as they are painted (sheared, partly hidden
// after rotation, clipped by a path, soft-masked) rendered into an
// axis-aligned PNG of what is visible. `soft_mask` is the state's soft mask
// (null for none); the picture's paint order is left 0 for the caller.
// The picture's pixels: its file decoded, or for a stencil mask (coverage
// in the decoded samples) its coverage painted in the fill colour.
core::Result<RgbaBitmap> ExpandImageToRgba(const ImageResource& image, const Rgb& fill, std::uint64_t byte_limit);
core::Result<layout::Image> RasterizeImage(const ImageResource& image, const SoftMaskResource* soft_mask,
                                           const ContentResources& resources, const TextState& state,
                                           double page_height, layout::Page& page, int depth, std::uint64_t limit);

// The clip coverage of a text run's visible area (`width` x `height` pixels)
// and the rendering of a soft-mask group over it. Without them a clip path
// leaves no coverage and a soft mask is not applied: text effects keep the
// text editable and report it.
core::Result<RgbaBitmap> RenderTextClipCoverage(const Rectangle& area, std::uint64_t width, std::uint64_t height,
                                                const TextState& state, std::size_t decoded_limit);
core::Result<RgbaBitmap> RenderTextSoftMask(const SoftMaskResource& mask, const Rectangle& area,
                                            const ContentResources& resources, const TextState& state,
                                            double page_height, layout::Page& page, std::size_t depth,
                                            std::size_t decoded_limit);

}  // namespace nxpdf::pdf
