#include "pdf/raster/group_compositing.h"

#include <algorithm>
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
std::vector<PaintEntry> OrderedEntries(std::span<const layout::Shape> shapes, std::span<const layout::Image> images) {
  std::vector<PaintEntry> entries;
  entries.reserve(shapes.size() + images.size());
  for (const layout::Shape& shape : shapes) entries.push_back({shape.paint_order, &shape, nullptr});
  for (const layout::Image& image : images) entries.push_back({image.paint_order, nullptr, &image});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PaintEntry& a, const PaintEntry& b) { return a.paint_order < b.paint_order; });
  return entries;
}

struct Rect {
  double x0, y0, x1, y1, scale;
  std::uint64_t byte_limit;
};

struct Layers {
  RgbaBitmap color;
  RgbaBitmap shape;  // only its alpha is read
};

RgbaBitmap ToBitmap(PositionedBitmap&& positioned) {
  RgbaBitmap bitmap;
  bitmap.width = positioned.width;
  bitmap.height = positioned.height;
  bitmap.pixels = std::move(positioned.pixels);
  return bitmap;
}

core::Result<Layers> MakeLayers(const PaintEntry& entry, const Rect& r) {
  core::Result<PositionedBitmap> color = core::MakeErrorResult(core::Internal, "");
  core::Result<PositionedBitmap> shape = core::MakeErrorResult(core::Internal, "");
  if (entry.shape != nullptr) {
    color = RasterizeTransparencyGroup({entry.shape, 1}, r.x0, r.y0, r.x1, r.y1, r.scale, r.byte_limit);
    if (!color) return core::PropagateError<Layers>(color);
    // The element's coverage: its shape opacities in place of its opacities.
    layout::Shape coverage = *entry.shape;
    coverage.fill_alpha = std::clamp(coverage.fill_shape_alpha, 0.0, 1.0);
    coverage.stroke_alpha = std::clamp(coverage.stroke_shape_alpha, 0.0, 1.0);
    coverage.blend_mode = layout::kBlendNormal;
    shape = RasterizeTransparencyGroup({&coverage, 1}, r.x0, r.y0, r.x1, r.y1, r.scale, r.byte_limit);
  } else {
    color = RasterizeImageGroup({entry.image, 1}, r.x0, r.y0, r.x1, r.y1, r.scale, r.byte_limit, false);
    if (!color) return core::PropagateError<Layers>(color);
    shape = RasterizeImageGroup({entry.image, 1}, r.x0, r.y0, r.x1, r.y1, r.scale, r.byte_limit, true);
  }
  if (!shape) return core::PropagateError<Layers>(shape);
  return core::MakeValueResult(Layers{ToBitmap(std::move(*color)), ToBitmap(std::move(*shape))});
}

std::int32_t BlendModeOf(const PaintEntry& entry) {
  return entry.shape != nullptr ? entry.shape->blend_mode : entry.image->blend_mode;
}

// plane = plane × (1 - a) + a per pixel, a being the layer's alpha.
void UniteAlpha(std::vector<std::uint8_t>& plane, const RgbaBitmap& layer) {
  for (std::size_t k = 0; k < plane.size(); ++k) {
    const double a = layer.pixels[k * 4 + 3] / 255.0;
    plane[k] = UnitToByte(plane[k] / 255.0 * (1.0 - a) + a);
  }
}

PositionedBitmap Finish(RgbaBitmap&& pixels, std::vector<std::uint8_t>&& plane, const Rect& r) {
  PositionedBitmap out = ToPositioned(std::move(pixels), r.x0, r.y0, r.x1, r.y1);
  out.plane = std::move(plane);
  return out;
}

// Paints one knockout element: inside its shape it meets the initial backdrop
// `initial`, not what the group painted before, and its coverage mixes that
// result with what lay beneath.
core::Result<void> KnockOut(const Layers& layers, std::int32_t mode, const RgbaBitmap& initial, RgbaBitmap& current,
                            std::vector<std::uint8_t>& group_alpha) {
  RgbaBitmap knock = CopyRgbaBitmap(layers.color);
  for (std::size_t k = 0; k < group_alpha.size(); ++k) {
    const double sa = layers.shape.pixels[k * 4 + 3] / 255.0;
    const double la = knock.pixels[k * 4 + 3] / 255.0;
    knock.pixels[k * 4 + 3] = sa > 0.0 ? UnitToByte(std::clamp(la / sa, 0.0, 1.0)) : 0;
  }
  RgbaBitmap knocked = CopyRgbaBitmap(initial);
  core::Result<void> composed = CompositeBitmap(knocked, knock, 0, 0, mode, 1.0, {});
  if (!composed) return composed;
  for (std::size_t k = 0; k < group_alpha.size(); ++k) {
    const double sa = layers.shape.pixels[k * 4 + 3] / 255.0;
    if (!(sa > 0.0)) continue;
    std::uint8_t* cur = current.pixels.data() + k * 4;
    const std::uint8_t* bk = knocked.pixels.data() + k * 4;
    const double ak = bk[3] / 255.0, ac = cur[3] / 255.0;
    const double az = sa * ak + (1.0 - sa) * ac;
    for (int c = 0; c < 3; ++c) {
      cur[c] = az > 0.0 ? UnitToByte((bk[c] / 255.0 * ak * sa + cur[c] / 255.0 * ac * (1.0 - sa)) / az) : 0;
    }
    cur[3] = UnitToByte(az);
    const double la = layers.color.pixels[k * 4 + 3] / 255.0;
    group_alpha[k] = UnitToByte(group_alpha[k] / 255.0 * (1.0 - sa) + la);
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
  const Rect rect{x0, y0, x1, y1, scale, byte_limit};
  core::Result<RgbaBitmap> group =
      StartGroup(!shapes.empty() || !images.empty(), rect, "Mixed transparency group has no paint operations",
                 "Mixed transparency-group raster bounds are invalid");
  if (!group) return core::PropagateError<PositionedBitmap>(group);
  std::vector<std::uint8_t> shape_plane(std::size_t{group->width} * group->height, 0);
  for (const PaintEntry& entry : OrderedEntries(shapes, images)) {
    core::Result<Layers> layers = MakeLayers(entry, rect);
    if (!layers) return core::PropagateError<PositionedBitmap>(layers);
    UniteAlpha(shape_plane, layers->shape);
    core::Result<void> composed = CompositeBitmap(*group, layers->color, 0, 0, BlendModeOf(entry), 1.0, {});
    if (!composed) return core::PropagateError<PositionedBitmap>(composed);
  }
  return core::MakeValueResult(Finish(std::move(*group), std::move(shape_plane), rect));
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
  for (const PaintEntry& entry : OrderedEntries(shapes, images)) {
    core::Result<Layers> layers = MakeLayers(entry, rect);
    if (!layers) return core::PropagateError<PositionedBitmap>(layers);
    UniteAlpha(shape_plane, layers->shape);
    if (knockout) {
      core::Result<void> knocked = KnockOut(*layers, BlendModeOf(entry), initial, current, group_alpha);
      if (!knocked) return core::PropagateError<PositionedBitmap>(knocked);
    } else {
      core::Result<void> composed = CompositeBitmap(current, layers->color, 0, 0, BlendModeOf(entry), 1.0, {});
      if (!composed) return core::PropagateError<PositionedBitmap>(composed);
      UniteAlpha(group_alpha, layers->color);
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
