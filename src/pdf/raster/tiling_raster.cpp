/*
 * Turns a path painted with a tiling pattern into one image. The path's layout box is mapped back
 * through the pattern matrix to find which lattice cells can touch it, the cell content is run for
 * each of them with a shifted matrix, and the resulting shapes and images gather on a scratch
 * page. That page is rendered as a group, cut to the path's coverage and finished with the
 * caller's soft mask. The step and determinant checks have to come before the range search, which
 * divides by both.
 */
#include "pdf/raster/tiling_raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "pdf/raster/fallback_conventions.h"
#include "pdf/raster/raster_fallbacks.h"

namespace nxpdf::pdf {
namespace {

// Inclusive lattice indexes, i along the pattern's x step and j along its y step; they can be
// negative, since the lattice extends both ways from the pattern origin.
struct TileRange {
  std::int64_t i_first = 0, i_last = 0, j_first = 0, j_last = 0;
};

// Works in pattern space, where tiles are upright and evenly spaced, by applying the inverse of m
// to the box. Expects a determinant well away from zero and positive steps.
core::Result<TileRange> FindTileRange(const Rectangle& box, const Matrix& m, double page_height,
                                      const TilingPatternResource& pattern, double sx, double sy) {
  const double det = m[0] * m[3] - m[1] * m[2];
  const std::array<Point, 4> layout_corners{Point{box[0], box[1]}, Point{box[2], box[1]}, Point{box[2], box[3]},
                                            Point{box[0], box[3]}};
  std::array<Point, 4> corners{};
  for (std::size_t k = 0; k < 4; ++k) {
    // Layout y runs opposite to the matrix's y, so it is flipped against the page height before
    // the translation is removed and the 2x2 part inverted.
    const double x = layout_corners[k].x - m[4];
    const double y = page_height - layout_corners[k].y - m[5];
    corners[k] = Point{(x * m[3] - y * m[2]) / det, (y * m[0] - x * m[1]) / det};
  }
  const Rectangle uv = PointBounds(corners);
  if (!std::all_of(uv.begin(), uv.end(), [](double v) { return std::isfinite(v); })) {
    return core::MakeErrorResult(core::MalformedPdf, "The tiling pattern bounds are non-finite");
  }
  const double bx0 = std::min(pattern.bbox[0], pattern.bbox[2]);
  const double bx1 = std::max(pattern.bbox[0], pattern.bbox[2]);
  const double by0 = std::min(pattern.bbox[1], pattern.bbox[3]);
  const double by1 = std::max(pattern.bbox[1], pattern.bbox[3]);
  // Tile i spans bx0 + i*sx to bx1 + i*sx, so the first index comes from the tile's far edge and
  // the last from its near edge. With a bbox of 0 to 10, a step of 10 and a box of 0 to 25, the
  // quotients give -1 to 3, and the extra tile on either side makes it -2 to 4.
  const std::array<double, 4> range{std::floor((uv[0] - bx1) / sx) - 1.0, std::ceil((uv[2] - bx0) / sx) + 1.0,
                                    std::floor((uv[1] - by1) / sy) - 1.0, std::ceil((uv[3] - by0) / sy) + 1.0};
  // Tested while still double, because converting an out-of-range or NaN value to int64_t is
  // undefined.
  for (double v : range) {
    if (!std::isfinite(v) || std::abs(v) > kMaxTileIndex) {
      return core::MakeErrorResult(core::LimitExceeded,
                                   "The tiling pattern requires an excessive tile-coordinate range");
    }
  }
  TileRange tiles{static_cast<std::int64_t>(range[0]), static_cast<std::int64_t>(range[1]),
                  static_cast<std::int64_t>(range[2]), static_cast<std::int64_t>(range[3])};
  if (tiles.i_last < tiles.i_first || tiles.j_last < tiles.j_first) {
    return core::MakeErrorResult(core::MalformedPdf, "The tiling pattern has an invalid tile range");
  }
  const std::int64_t columns = tiles.i_last - tiles.i_first + 1;
  const std::int64_t rows = tiles.j_last - tiles.j_first + 1;
  // The margin tiles count too: 64 by 64 just passes, 65 by 64 fails.
  if (columns > kMaxTiles || rows > kMaxTiles || columns * rows > kMaxTiles) {
    return core::MakeErrorResult(core::LimitExceeded, "The tiling pattern requires more than 4096 tiles");
  }
  return core::MakeValueResult(tiles);
}

}  // namespace

core::Result<layout::Image> RasterizeTilingPattern(const layout::Shape& shape, const TilingPatternResource& pattern,
                                                   const ContentResources& resources, const TextState& state,
                                                   double page_height, layout::Page& page, std::size_t depth,
                                                   std::uint64_t byte_limit) {
  byte_limit = ByteLimitOrNone(byte_limit);
  const std::optional<Rectangle> box = ClampRasterBox(PaintedShapeBounds(shape), state, page.width, page_height);
  if (!box) return core::MakeErrorResult(core::InvalidArgument, "The pattern-painted path has empty raster bounds");
  if (!std::isfinite(pattern.x_step) || !std::isfinite(pattern.y_step) || pattern.x_step == 0.0 ||
      pattern.y_step == 0.0) {
    return core::MakeErrorResult(core::MalformedPdf, "The tiling pattern has invalid step values");
  }
  const Matrix m = ConcatenateMatrices(state.page_matrix, pattern.matrix);
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || !(std::abs(det) > 1e-12)) {
    return core::MakeErrorResult(core::MalformedPdf, "The tiling pattern matrix is singular");
  }
  // The sign of a step does not matter: indexes run both ways and reach the same lattice points.
  const double sx = std::abs(pattern.x_step);
  const double sy = std::abs(pattern.y_step);
  core::Result<TileRange> tiles = FindTileRange(*box, m, page_height, pattern, sx, sy);
  if (!tiles) return core::PropagateError<layout::Image>(tiles);
  const ContentResources& cell_resources = pattern.uses_caller_resources ? resources : pattern.resources;

  layout::Page collected = MakeCapturePage(page);
  for (std::int64_t j = tiles->j_first; j <= tiles->j_last; ++j) {
    for (std::int64_t i = tiles->i_first; i <= tiles->i_last; ++i) {
      // A fresh state keeps the painted content's clip and soft mask out of the cell; the context
      // carries over, and the colours only for an uncoloured pattern.
      TextState tile_state;
      tile_state.context = state.context;
      const double tx = static_cast<double>(i) * sx;
      const double ty = static_cast<double>(j) * sy;
      // Shifts by whole steps in pattern space before m applies: with m = 2 0 0 2 5 5, a step of
      // 10 and i = 3, the x offset is 30*2 + 5 = 65.
      tile_state.ctm = Matrix{m[0], m[1], m[2], m[3], tx * m[0] + ty * m[2] + m[4], tx * m[1] + ty * m[3] + m[5]};
      tile_state.page_matrix = tile_state.ctm;
      // An uncoloured cell is painted in the path's own colour, set for both fills and strokes so
      // that all its marks match.
      if (!pattern.colored) {
        const Rgb color = shape.fills ? state.fill_color : state.stroke_color;
        tile_state.fill_color = color;
        tile_state.stroke_color = color;
      }
      const auto& b = pattern.bbox;
      const std::array<Point, 4> corners{
          TransformPoint(tile_state, page_height, b[0], b[1]), TransformPoint(tile_state, page_height, b[2], b[1]),
          TransformPoint(tile_state, page_height, b[2], b[3]), TransformPoint(tile_state, page_height, b[0], b[3])};
      const Rectangle cell = PointBounds(corners);
      tile_state.clip_rectangle = Rectangle{std::max(cell[0], (*box)[0]), std::max(cell[1], (*box)[1]),
                                            std::min(cell[2], (*box)[2]), std::min(cell[3], (*box)[3])};
      layout::Page tile = MakeCapturePage(page);
      core::Result<void> interpreted =
          InterpretNestedContent(pattern.content, page_height, cell_resources, tile_state, tile, depth + 1, byte_limit);
      // Copied before the result is tested, so the warnings of a failing tile still reach the
      // page.
      page.warnings.insert(page.warnings.end(), tile.warnings.begin(), tile.warnings.end());
      if (!interpreted) return core::PropagateError<layout::Image>(interpreted);
      if (!tile.text_runs.empty() || !tile.link_regions.empty()) {
        return core::MakeErrorResult(core::Unsupported, "The tiling pattern cell contains editable text or links");
      }
      for (layout::Shape& s : tile.shapes) {
        s.paint_order = collected.TakePaintOrder();
        collected.shapes.push_back(std::move(s));
      }
      for (layout::Image& picture : tile.images) {
        picture.paint_order = collected.TakePaintOrder();
        collected.images.push_back(std::move(picture));
      }
      if (collected.shapes.size() + collected.images.size() > kMaxTiledPaintOperations) {
        return core::MakeErrorResult(core::LimitExceeded, "The tiled pattern emits too many paint operations");
      }
    }
  }
  if (collected.shapes.empty() && collected.images.empty()) {
    return core::MakeErrorResult(core::Unsupported, "The tiling pattern cell paints no supported graphics");
  }
  std::vector<std::uint8_t> plane;
  core::Result<RgbaBitmap> bitmap = RenderMixedGroup(collected.shapes, collected.images, *box, byte_limit, &plane);
  if (!bitmap) return core::PropagateError<layout::Image>(bitmap);
  // Once rendered, the captured drawing is not needed again; dropping it releases its shapes and
  // images before the coverage and mask steps.
  collected = layout::Page{};
  core::Result<void> covered = ApplyShapeCoverage(*bitmap, plane, shape, *box, byte_limit);
  if (!covered) return core::PropagateError<layout::Image>(covered);
  const FallbackCall call{resources, state, page_height, page, depth, byte_limit};
  // The soft mask is handed over here, once for the whole picture, since the tile states never
  // received it.
  core::Result<layout::Image> picture =
      FinishFallback(std::move(*bitmap), std::move(plane), *box, call, state.soft_mask.get());
  if (!picture) return picture;
  picture->paint_order = shape.paint_order;
  return picture;
}

bool PlaceTilingPatternRaster(const TilingPatternResource& pattern, bool fill, bool stroke,
                              const layout::Shape& shape, const ContentResources& resources,
                              const TextState& state, double page_height, layout::Page& page, std::size_t depth,
                              std::uint64_t byte_limit) {
  // The callback rasterizes the part it is given rather than the whole shape, because the part's
  // fill flag decides which colour an uncoloured cell takes.
  return PlacePatternPart(shape, fill, stroke, page, "tiling", [&](const layout::Shape& part) {
    return RasterizeTilingPattern(part, pattern, resources, state, page_height, page, depth, byte_limit);
  });
}

}  // namespace nxpdf::pdf
