#include "pdf/raster/group_compositing.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "image/image_samples.h"  // UnitToByte
#include "image/rgba_blend.h"
#include "pdf/raster/image_rasterizer.h"
#include "pdf/raster/raster_grid.h"
#include "pdf/raster/shape_rasterizer.h"

namespace nxpdf::pdf {
namespace {

struct PaintEntry {
  std::uint64_t paint_order = 0;
  const layout::Shape* shape = nullptr;
  const layout::Image* image = nullptr;
};

// Shapes first, then pictures, stably ordered by paint order: equal orders
// keep shapes before pictures and the input order within each kind.
std::vector<PaintEntry> OrderedEntries(std::span<const layout::Shape* const> shapes,
                                       std::span<const layout::Image* const> images) {
  std::vector<PaintEntry> entries;
  entries.reserve(shapes.size() + images.size());
  for (const layout::Shape* shape : shapes) entries.push_back({shape->paint_order, shape, nullptr});
  for (const layout::Image* image : images) entries.push_back({image->paint_order, nullptr, image});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PaintEntry& a, const PaintEntry& b) { return a.paint_order < b.paint_order; });
  return entries;
}

struct Rect {
  double x0, y0, x1, y1, scale;
  std::uint64_t byte_limit;
};

// One element's colour and shape layers, made only over the grid pixels it
// can touch: everywhere else both layers would be transparent.
struct Layers {
  PixelBox box;      // empty when the element can paint no pixel of the group
  RgbaBitmap color;  // box.width() × box.height() pixels
  RgbaBitmap shape;  // the same size; only its alpha is read
};

// Fills `layers`, whose bitmaps the group keeps from one element to the next.
core::Result<void> MakeLayers(const PaintEntry& entry, const Rect& r, std::uint32_t width, std::uint32_t height,
                              DecodedImageMemo& memo, Layers& layers) {
  std::shared_ptr<const RgbaBitmap> decoded;
  // The checks the shape and picture rasterizers would make of this element
  // alone over the group's rectangle, with their messages.
  if (entry.shape != nullptr) {
    if (!ValidRasterRectangle(r.x0, r.y0, r.x1, r.y1, r.scale)) {
      return core::MakeErrorResult(core::InvalidArgument, "Invalid transparency-group raster bounds");
    }
    if (!IsPaintableShape(*entry.shape)) return core::MakeErrorResult(core::Unsupported, kUnsupportedPathStyle);
    layers.box = ShapePixelBox(*entry.shape, r.x0, r.y0, r.scale, width, height);
  } else {
    if (!ValidRasterRectangle(r.x0, r.y0, r.x1, r.y1, r.scale)) {
      return core::MakeErrorResult(core::InvalidArgument, "Invalid image-group raster bounds");
    }
    // Decoded once for both layers, and for every other use of the same bytes.
    core::Result<std::shared_ptr<const RgbaBitmap>> pixels = memo.Decode(*entry.image, r.byte_limit);
    if (!pixels) return core::PropagateError<void>(pixels);
    decoded = std::move(*pixels);
    layers.box = ImagePixelBox(*entry.image, r.x0, r.y0, r.scale, width, height);
  }
  if (layers.box.empty()) return core::MakeValueResult();
  core::Result<void> color = ResetRgbaBitmap(layers.color, layers.box.width(), layers.box.height(), r.byte_limit);
  if (!color) return color;
  core::Result<void> shape = ResetRgbaBitmap(layers.shape, layers.box.width(), layers.box.height(), r.byte_limit);
  if (!shape) return shape;
  if (entry.shape != nullptr) {
    PaintShapeWindow(*entry.shape, r.x0, r.y0, r.scale, layers.box, layers.color);
    // The element's coverage: its shape opacities in place of its opacities.
    layout::Shape coverage = *entry.shape;
    coverage.fill_alpha = std::clamp(coverage.fill_shape_alpha, 0.0, 1.0);
    coverage.stroke_alpha = std::clamp(coverage.stroke_shape_alpha, 0.0, 1.0);
    coverage.blend_mode = layout::kBlendNormal;
    PaintShapeWindow(coverage, r.x0, r.y0, r.scale, layers.box, layers.shape);
  } else {
    PaintImageWindow(*entry.image, *decoded, r.x0, r.y0, r.scale, false, layers.box, layers.color);
    PaintImageWindow(*entry.image, *decoded, r.x0, r.y0, r.scale, true, layers.box, layers.shape);
  }
  return core::MakeValueResult();
}

std::int32_t BlendModeOf(const PaintEntry& entry) {
  return entry.shape != nullptr ? entry.shape->blend_mode : entry.image->blend_mode;
}

// plane = plane × (1 - a) + a per pixel, a being the layer's alpha. Outside
// the layer's box a is 0 and the plane keeps its bytes. An element off the
// group's columns may still span some of its rows: its layers are then
// empty, and there is no row of them to read.
void UniteAlpha(std::vector<std::uint8_t>& plane, std::uint32_t width, const Layers& layers, const RgbaBitmap& layer) {
  const PixelBox& box = layers.box;
  if (box.empty()) return;
  for (std::uint32_t j = box.rows.begin; j < box.rows.end; ++j) {
    std::uint8_t* out = plane.data() + std::size_t{j} * width + box.cols.begin;
    const std::uint8_t* alpha = layer.pixels.data() + std::size_t{j - box.rows.begin} * box.width() * 4 + 3;
    for (std::uint32_t i = 0; i < box.width(); ++i) {
      if (alpha[i * 4] == 0) continue;
      const double a = alpha[i * 4] / 255.0;
      out[i] = UnitToByte(out[i] / 255.0 * (1.0 - a) + a);
    }
  }
}

// Composites the element's colour layer onto `target` at the layer's box.
// Outside the box the layer is transparent, and compositing a transparent
// pixel could only zero the colour bytes of a pixel of alpha 0. Layers
// composited at opacity 1 never leave such a pixel (alpha 0 comes out as
// transparent black), so only a non-isolated group's copy of its backdrop
// can hold one, and there no step reads its colour: BlendPixel ignores a
// transparent backdrop's colour, and the result takes colour only where an
// element left alpha above 0. So nothing outside the box needs visiting.
core::Result<void> CompositeLayer(RgbaBitmap& target, const Layers& layers, std::int32_t mode) {
  if (layers.box.empty()) return core::MakeValueResult();
  return CompositeBitmap(target, layers.color, layers.box.cols.begin, layers.box.rows.begin, mode, 1.0, {});
}

PositionedBitmap Finish(RgbaBitmap&& pixels, std::vector<std::uint8_t>&& plane, const Rect& r) {
  PositionedBitmap out = ToPositioned(std::move(pixels), r.x0, r.y0, r.x1, r.y1);
  out.plane = std::move(plane);
  return out;
}

// Paints one knockout element: inside its shape it meets the initial backdrop
// `initial`, not what the group painted before, and its coverage mixes that
// result with what lay beneath. Only the element's box can have shape.
core::Result<void> KnockOut(const Layers& layers, std::int32_t mode, const RgbaBitmap& initial, RgbaBitmap& current,
                            std::vector<std::uint8_t>& group_alpha) {
  const PixelBox& box = layers.box;
  if (box.empty()) return core::MakeValueResult();
  RgbaBitmap knock = CopyRgbaBitmap(layers.color);
  const std::size_t count = std::size_t{box.width()} * box.height();
  for (std::size_t k = 0; k < count; ++k) {
    const double sa = layers.shape.pixels[k * 4 + 3] / 255.0;
    const double la = knock.pixels[k * 4 + 3] / 255.0;
    knock.pixels[k * 4 + 3] = sa > 0.0 ? UnitToByte(std::clamp(la / sa, 0.0, 1.0)) : 0;
  }
  // The initial backdrop under the box.
  RgbaBitmap knocked{box.width(), box.height(), std::vector<std::uint8_t>(count * 4)};
  for (std::uint32_t j = 0; j < box.height(); ++j) {
    const std::uint8_t* from = initial.pixels.data() +
                               (std::size_t{box.rows.begin + j} * initial.width + box.cols.begin) * 4;
    std::copy_n(from, std::size_t{box.width()} * 4, knocked.pixels.data() + std::size_t{j} * box.width() * 4);
  }
  core::Result<void> composed = CompositeBitmap(knocked, knock, 0, 0, mode, 1.0, {});
  if (!composed) return composed;
  for (std::size_t k = 0; k < count; ++k) {
    const double sa = layers.shape.pixels[k * 4 + 3] / 255.0;
    if (!(sa > 0.0)) continue;
    const std::size_t at = std::size_t{box.rows.begin + k / box.width()} * current.width + box.cols.begin +
                           k % box.width();
    std::uint8_t* cur = current.pixels.data() + at * 4;
    const std::uint8_t* bk = knocked.pixels.data() + k * 4;
    const double ak = bk[3] / 255.0, ac = cur[3] / 255.0;
    const double az = sa * ak + (1.0 - sa) * ac;
    for (int c = 0; c < 3; ++c) {
      cur[c] = az > 0.0 ? UnitToByte((bk[c] / 255.0 * ak * sa + cur[c] / 255.0 * ac * (1.0 - sa)) / az) : 0;
    }
    cur[3] = UnitToByte(az);
    const double la = layers.color.pixels[k * 4 + 3] / 255.0;
    group_alpha[at] = UnitToByte(group_alpha[at] / 255.0 * (1.0 - sa) + la);
  }
  return core::MakeValueResult();
}

// The common start of both operations: something to paint, a usable grid,
// and the transparent group bitmap under the byte limit.
core::Result<RgbaBitmap> StartGroup(bool has_content, const Rect& r, const char* no_content, const char* bad_bounds) {
  if (!has_content) return core::MakeErrorResult(core::InvalidArgument, no_content);
  const std::optional<RasterGrid> grid = MakeRasterGrid(r.x0, r.y0, r.x1, r.y1, r.scale);
  if (!grid) return core::MakeErrorResult(core::InvalidArgument, bad_bounds);
  return AllocateRgbaBitmap(grid->width, grid->height, r.byte_limit, 0);
}

}  // namespace

core::Result<PositionedBitmap> RasterizeMixedTransparencyGroup(std::span<const layout::Shape> shapes,
                                                               std::span<const layout::Image> images, double x0,
                                                               double y0, double x1, double y1, double scale,
                                                               std::uint64_t byte_limit) {
  DecodedImageMemo memo(kGroupDecodedImageBytes);
  return RasterizeMixedTransparencyGroup(PointersTo(shapes), PointersTo(images), x0, y0, x1, y1, scale, byte_limit,
                                         memo);
}

core::Result<PositionedBitmap> RasterizeMixedTransparencyGroup(std::span<const layout::Shape* const> shapes,
                                                               std::span<const layout::Image* const> images,
                                                               double x0, double y0, double x1, double y1,
                                                               double scale, std::uint64_t byte_limit,
                                                               DecodedImageMemo& memo) {
  const Rect rect{x0, y0, x1, y1, scale, byte_limit};
  core::Result<RgbaBitmap> group =
      StartGroup(!shapes.empty() || !images.empty(), rect, "Mixed transparency group has no paint operations",
                 "Mixed transparency-group raster bounds are invalid");
  if (!group) return core::PropagateError<PositionedBitmap>(group);
  std::vector<std::uint8_t> shape_plane(std::size_t{group->width} * group->height, 0);
  Layers layers;
  for (const PaintEntry& entry : OrderedEntries(shapes, images)) {
    core::Result<void> made = MakeLayers(entry, rect, group->width, group->height, memo, layers);
    if (!made) return core::PropagateError<PositionedBitmap>(made);
    UniteAlpha(shape_plane, group->width, layers, layers.shape);
    core::Result<void> composed = CompositeLayer(*group, layers, BlendModeOf(entry));
    if (!composed) return core::PropagateError<PositionedBitmap>(composed);
  }
  return core::MakeValueResult(Finish(std::move(*group), std::move(shape_plane), rect));
}

std::uint64_t MixedGroupLayerPixels(std::span<const layout::Shape* const> shapes,
                                    std::span<const layout::Image* const> images, double x0, double y0, double x1,
                                    double y1, double scale) {
  const std::optional<RasterGrid> grid = MakeRasterGrid(x0, y0, x1, y1, scale);
  if (!grid) return 0;
  const auto area = [](const PixelBox& box) {
    return box.empty() ? std::uint64_t{0} : std::uint64_t{box.width()} * box.height();
  };
  std::uint64_t pixels = std::uint64_t{grid->width} * grid->height;
  for (const layout::Shape* shape : shapes) {
    pixels += area(ShapePixelBox(*shape, x0, y0, scale, grid->width, grid->height));
  }
  for (const layout::Image* image : images) {
    pixels += area(ImagePixelBox(*image, x0, y0, scale, grid->width, grid->height));
  }
  return pixels;
}

std::uint64_t MixedGroupLayerPixels(std::span<const layout::Shape> shapes, std::span<const layout::Image> images,
                                    double x0, double y0, double x1, double y1, double scale) {
  return MixedGroupLayerPixels(PointersTo(shapes), PointersTo(images), x0, y0, x1, y1, scale);
}

core::Result<PositionedBitmap> RasterizeGroupOverBackdrop(std::span<const layout::Shape> shapes,
                                                          std::span<const layout::Image> images, double x0, double y0,
                                                          double x1, double y1, double scale, std::uint64_t byte_limit,
                                                          bool isolated, bool knockout, const RgbaBitmap* backdrop) {
  const Rect rect{x0, y0, x1, y1, scale, byte_limit};
  core::Result<RgbaBitmap> group =
      StartGroup(!shapes.empty() || !images.empty(), rect, "Transparency group has no paint operations",
                 "Transparency-group raster bounds are invalid");
  if (!group) return core::PropagateError<PositionedBitmap>(group);
  if (!isolated) {
    if (backdrop == nullptr) {
      return core::MakeErrorResult(core::InvalidArgument,
                                   "A non-isolated transparency group requires its initial backdrop");
    }
    if (!IsValidRgbaBitmap(*backdrop) || backdrop->width != group->width || backdrop->height != group->height) {
      return core::MakeErrorResult(core::InvalidArgument,
                                   "Transparency-group backdrop dimensions do not match its bounds");
    }
  }
  const std::size_t count = std::size_t{group->width} * group->height;
  std::vector<std::uint8_t> shape_plane(count, 0), group_alpha(count, 0);
  const RgbaBitmap& initial = isolated ? *group : *backdrop;
  RgbaBitmap current = CopyRgbaBitmap(initial);
  DecodedImageMemo memo(kGroupDecodedImageBytes);
  Layers layers;
  for (const PaintEntry& entry : OrderedEntries(PointersTo(shapes), PointersTo(images))) {
    core::Result<void> made = MakeLayers(entry, rect, group->width, group->height, memo, layers);
    if (!made) return core::PropagateError<PositionedBitmap>(made);
    UniteAlpha(shape_plane, group->width, layers, layers.shape);
    if (knockout) {
      core::Result<void> knocked = KnockOut(layers, BlendModeOf(entry), initial, current, group_alpha);
      if (!knocked) return core::PropagateError<PositionedBitmap>(knocked);
    } else {
      core::Result<void> composed = CompositeLayer(current, layers, BlendModeOf(entry));
      if (!composed) return core::PropagateError<PositionedBitmap>(composed);
      UniteAlpha(group_alpha, group->width, layers, layers.color);
    }
  }
  core::Result<RgbaBitmap> result = AllocateRgbaBitmap(group->width, group->height, byte_limit, 0);
  if (!result) return core::PropagateError<PositionedBitmap>(result);
  for (std::size_t k = 0; k < count; ++k) {
    if (group_alpha[k] == 0) continue;
    std::uint8_t* out = result->pixels.data() + k * 4;
    const std::uint8_t* cur = current.pixels.data() + k * 4;
    out[3] = group_alpha[k];
    if (isolated) {
      std::copy_n(cur, 3, out);
      continue;
    }
    // Remove the backdrop's contribution so the group can be composited
    // over that backdrop again without counting it twice.
    const std::uint8_t* bd = initial.pixels.data() + k * 4;
    const double ag = group_alpha[k] / 255.0, a0 = bd[3] / 255.0;
    const double denominator = ag + a0 * (1.0 - ag);
    const double u = denominator > 0.0 ? a0 * (1.0 - ag) / denominator : 0.0;
    for (int c = 0; c < 3; ++c) {
      out[c] = 1.0 - u > 0.0 ? UnitToByte((cur[c] / 255.0 - bd[c] / 255.0 * u) / (1.0 - u)) : cur[c];
    }
  }
  return core::MakeValueResult(Finish(std::move(*result), std::move(shape_plane), rect));
}

}  // namespace nxpdf::pdf
