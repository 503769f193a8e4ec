// Pictures Word cannot place as they are painted (sheared, partly hidden
// after rotation, clipped by a path, soft-masked) rendered into an
// axis-aligned PNG of what is visible.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// `soft_mask` is the state's soft mask (null for none). The picture's paint
// order is left 0 for the caller to assign.
core::Result<layout::Image> RasterizeImage(const ImageResource& image, const SoftMaskResource* soft_mask,
                                           const ContentResources& resources, const TextState& state,
                                           double page_height, layout::Page& page, int depth, std::uint64_t limit);

}  // namespace nxpdf::pdf
