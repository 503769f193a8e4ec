// Pictures on the page: an image XObject drawn with `Do` or a decoded inline
// image becomes one layout picture, editable where Word can show it as the
// PDF paints it, else rasterized.
#pragma once

#include <cstdint>
#include <string>

#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// Appends at most one picture and possibly one warning to `page`.
void PlaceImage(const ImageResource& image, double page_height, const ContentResources& resources,
                const TextState& state, layout::Page& page, int depth, std::uint64_t limit);

// The image branch of `Do`: nothing for an unknown name, an image hidden by
// its own optional content, or hidden marked content; else PlaceImage.
void PaintImageXObject(const std::string& name, double page_height, const ContentResources& resources,
                       const TextState& state, layout::Page& page, int depth, std::uint64_t limit);

}  // namespace nxpdf::pdf
