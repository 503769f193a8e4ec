// Graphics-state soft masks: the mask's group rendered into a bitmap that
// the caller applies to whatever it rasterizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result.h"
#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"
#include "image/rgba_raster.h"

namespace nxpdf::pdf {

// The mask's group rendered over `box` (layout space) at 2 pixels per point.
// The state is that of the masked content and is only read; the page
// receives the group's warnings. A group that paints nothing gives a fully
// transparent bitmap, so an Alpha mask hides the content and a Luminosity
// mask shows it at the backdrop's value.
core::Result<PositionedBitmap> RasterizeSoftMask(const SoftMaskResource& mask, const ContentResources& resources,
                                                 const TextState& state, double page_height, const Rectangle& box,
                                                 layout::Page& page, std::size_t depth, std::uint64_t byte_limit);

}  // namespace nxpdf::pdf
