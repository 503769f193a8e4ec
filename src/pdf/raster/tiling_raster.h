// Paths filled or stroked with a tiling pattern: the cell is interpreted
// once per visible tile and the collected drawing is rendered into one
// picture clipped to the path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result.h"
#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"

namespace nxpdf::pdf {

inline constexpr std::int64_t kMaxTiles = 4096;
inline constexpr double kMaxTileIndex = 1000000.0;
inline constexpr std::size_t kMaxTiledPaintOperations = 200000;

// The shape's fill and stroke flags say which part the pattern paints; the
// picture keeps the shape's paint order.
core::Result<layout::Image> RasterizeTilingPattern(const layout::Shape& shape, const TilingPatternResource& pattern,
                                                   const ContentResources& resources, const TextState& state,
                                                   double page_height, layout::Page& page, std::size_t depth,
                                                   std::uint64_t byte_limit);

}  // namespace nxpdf::pdf
