/*
 * Paints pictures onto a pixel grid by working backwards: each grid pixel's centre is mapped
 * through the picture's rotation, flips and crop to a source position, and the sample found there
 * is blended into the bitmap. DecodedImageMemo::Decode comes first, because it checks placement,
 * crop and plane size, and PaintImageWindow then divides by the picture's size without checking
 * again. The same painting code serves two passes: the colour pass reads the decoded pixels, while
 * the shape pass reads only coverage from the picture's optional plane. RasterizeImageGroup runs
 * both steps for a list of pictures, and the group compositor calls them one element at a time.
 * The three samplers return a packed word or byte and give 0 for unusable input.
 */
#include "pdf/raster/image_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "image/image_samples.h"  // UnitToByte
#include "image/raster_fallback.h"
#include "image/rgba_blend.h"
#include "pdf/raster/raster_grid.h"

namespace nxpdf::pdf {
namespace {

constexpr double kPi = 3.141592653589793;

// Rounds half away from zero into 0..255.
std::uint8_t RoundToByte(double value) {
  // Written as a negated comparison so that NaN also becomes 0 and never reaches lround.
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<std::uint8_t>(std::lround(value));
}

// The four neighbours and weights of bilinear sampling at (u, v).
struct Bilinear {
  // Pixel indices, not byte offsets: a caller reading RGBA multiplies them by 4. The order is
  // upper left, upper right, lower left, lower right, and the weights sum to 1.
  std::size_t index[4];
  double weight[4];
};

// Pixel centres sit at half coordinates, hence the -0.5. With width 4, u = 0.5 gives x = 1.5, so
// columns 1 and 2 weigh one half each; u = 0 gives x = -0.5, and both columns clamp to 0, which
// repeats the edge pixel. Width and height must not be 0, since n - 1 would wrap.
Bilinear BilinearAt(std::uint32_t width, std::uint32_t height, double u, double v) {
  const double x = width * std::clamp(u, 0.0, 1.0) - 0.5, y = height * std::clamp(v, 0.0, 1.0) - 0.5;
  const double fx = x - std::floor(x), fy = y - std::floor(y);
  const auto clamp_to = [](double i, std::uint32_t n) {
    return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(n - 1)));
  };
  const std::size_t c0 = clamp_to(std::floor(x), width), c1 = clamp_to(std::floor(x) + 1.0, width);
  const std::size_t r0 = clamp_to(std::floor(y), height), r1 = clamp_to(std::floor(y) + 1.0, height);
  return {{r0 * width + c0, r0 * width + c1, r1 * width + c0, r1 * width + c1},
          {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy}};
}

std::size_t NearestAt(std::uint32_t width, std::uint32_t height, double u, double v) {
  const double x = width * std::clamp(u, 0.0, 1.0), y = height * std::clamp(v, 0.0, 1.0);
  // u = 1 lands one past the end (width 4 gives x = 4), so the index is held to the last column;
  // rows work the same way.
  const std::size_t col = std::min<std::size_t>(static_cast<std::size_t>(x), width - 1);
  const std::size_t row = std::min<std::size_t>(static_cast<std::size_t>(y), height - 1);
  return row * width + col;
}

bool ValidPlacement(const layout::Image& image) {
  for (double v : {image.left, image.top, image.width, image.height, image.rotation, image.crop_left, image.crop_top,
                   image.crop_right, image.crop_bottom, image.opacity, image.shape_opacity}) {
    if (!std::isfinite(v)) return false;
  }
  // Sizes must be strictly positive because painting divides by both of them.
  return image.width > 0.0 && image.height > 0.0;
}

bool ValidCrop(const layout::Image& image) {
  // Opposite crops must leave something of the picture: 0.5 and 0.5 is rejected. This keeps the
  // remaining fractions kw and kh in PaintImageWindow above 0.
  return image.crop_left >= 0.0 && image.crop_top >= 0.0 && image.crop_right >= 0.0 && image.crop_bottom >= 0.0 &&
         image.crop_left + image.crop_right < 1.0 && image.crop_top + image.crop_bottom < 1.0;
}

}  // namespace

namespace {

// The checks that belong to a record rather than to its encoded bytes.
core::Result<void> CheckPlacement(const layout::Image& image) {
  if (!ValidPlacement(image)) {
    return core::MakeErrorResult(core::InvalidArgument, "Image-group placement is invalid");
  }
  if (!ValidCrop(image)) return core::MakeErrorResult(core::InvalidArgument, "Image-group source crop is invalid");
  return core::MakeValueResult();
}

// The plane holds one byte per decoded pixel, so it can be checked only once the decoded size is
// known. An empty plane is valid and means full coverage everywhere.
core::Result<void> CheckPlane(const layout::Image& image, const RgbaBitmap& decoded) {
  const std::vector<std::uint8_t>& plane = image.decoded_samples;
  if (!plane.empty() && plane.size() != std::uint64_t{decoded.width} * decoded.height) {
    return core::MakeErrorResult(core::InvalidArgument, "Image source-shape plane does not match its decoded pixels");
  }
  return core::MakeValueResult();
}

// Only narrows the search: Decode still compares the format and the bytes, so two pictures with
// colliding keys are not confused.
std::size_t EncodedKey(const layout::Image& image) {
  const std::string_view bytes(reinterpret_cast<const char*>(image.encoded_bytes.data()), image.encoded_bytes.size());
  return std::hash<std::string_view>{}(bytes) ^ std::hash<std::string>{}(image.format);
}

}  // namespace

// Looks for kept pixels by encoded content, not by record, so several placements of one picture
// share a decode. Placement and plane belong to the record and are therefore checked on each call,
// even when the pixels are already kept.
core::Result<std::shared_ptr<const RgbaBitmap>> DecodedImageMemo::Decode(const layout::Image& image,
                                                                        std::uint64_t byte_limit) {
  using Shared = std::shared_ptr<const RgbaBitmap>;
  core::Result<void> placed = CheckPlacement(image);
  if (!placed) return core::PropagateError<Shared>(placed);
  const std::size_t key = EncodedKey(image);
  Shared pixels;
  const auto [first, last] = entries_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    const Entry& entry = it->second;
    // Kept pixels decoded under a larger limit must still meet this one.
    if (entry.format == image.format && entry.encoded == image.encoded_bytes &&
        entry.pixels->pixels.size() <= byte_limit) {
      pixels = entry.pixels;
      break;
    }
  }
  // Also reached when the matching entry is too large for this call's limit; the decoder then runs
  // again under that limit.
  if (pixels == nullptr) {
    core::Result<RgbaBitmap> decoded = DecodeRasterFallback(image.format, image.encoded_bytes, byte_limit);
    if (!decoded) return core::PropagateError<Shared>(decoded);
    ++decodes_;
    pixels = std::make_shared<const RgbaBitmap>(std::move(*decoded));
    const std::uint64_t cost = pixels->pixels.size() + image.encoded_bytes.size();
    // The charge covers the pixels and the encoded bytes that later lookups compare. If the budget
    // refuses it, the caller still gets its pixels, and the next use of the picture decodes them
    // again.
    if (budget_.Take(cost)) entries_.emplace(key, Entry{image.format, image.encoded_bytes, pixels});
  }
  core::Result<void> plane = CheckPlane(image, *pixels);
  if (!plane) return core::PropagateError<Shared>(plane);
  return core::MakeValueResult(std::move(pixels));
}

namespace {

// The rotated placement: centre, angle and half extents of its bounding box.
struct Placement {
  double cx, cy, sin_t, cos_t, ex, ey;
};

// Half extents of the upright box around the rotated picture. A 40 × 20 picture turned by 90
// degrees gets ex = 10 and ey = 20.
Placement PlacementOf(const layout::Image& image) {
  const double cx = image.left + image.width / 2, cy = image.top + image.height / 2;
  const double theta = image.rotation * kPi / 180.0;
  const double sin_t = std::sin(theta), cos_t = std::cos(theta);
  return {cx,
          cy,
          sin_t,
          cos_t,
          (image.height / 2) * std::abs(sin_t) + (image.width / 2) * std::abs(cos_t),
          (image.height / 2) * std::abs(cos_t) + (image.width / 2) * std::abs(sin_t)};
}

PixelBox BoxOf(const Placement& p, double x0, double y0, double scale, std::uint32_t grid_width,
               std::uint32_t grid_height) {
  return {PixelRange(p.cx - p.ex, p.cx + p.ex, x0, scale, grid_width),
          PixelRange(p.cy - p.ey, p.cy + p.ey, y0, scale, grid_height)};
}

}  // namespace

// PaintImageWindow derives its own box from the same BoxOf, so a layer sized by this result has
// room for what the picture paints. For a rotated picture the box also includes corner pixels
// outside the picture, which painting skips.
PixelBox ImagePixelBox(const layout::Image& image, double x0, double y0, double scale, std::uint32_t grid_width,
                       std::uint32_t grid_height) {
  return BoxOf(PlacementOf(image), x0, y0, scale, grid_width, grid_height);
}

// Sample points stay those of the whole grid, so a window paints exactly the
// bytes the whole grid would there.
void PaintImageWindow(const layout::Image& image, const RgbaBitmap& decoded, double x0, double y0, double scale,
                      bool shape_mode, const PixelBox& window, RgbaBitmap& bitmap) {
  const std::uint32_t dw = decoded.width, dh = decoded.height;
  const std::vector<std::uint8_t>& plane = image.decoded_samples;
  const Placement placement = PlacementOf(image);
  const double cx = placement.cx, cy = placement.cy, sin_t = placement.sin_t, cos_t = placement.cos_t;
  // The window's ends serve as the grid limits, as nothing beyond them is painted; the
  // intersection then trims what lies before its start.
  const PixelBox box = Intersect(BoxOf(placement, x0, y0, scale, window.cols.end, window.rows.end), window);
  const PixelSpan cols = box.cols, rows = box.rows;
  const double kw = 1.0 - image.crop_left - image.crop_right, kh = 1.0 - image.crop_top - image.crop_bottom;
  // Source pixels per grid pixel along each axis. An uncropped picture 400 pixels wide, placed 100
  // points wide at scale 2, gives sx = 400 / 200 = 2.
  const double sx = dw * kw / (image.width * scale), sy = dh * kh / (image.height * scale);
  const bool interpolate = image.interpolate;
  // Averaging is for shrinking without rotation; the 1.001 margin leaves pictures at about one
  // source pixel per grid pixel to nearest sampling. A half turn qualifies too: its sine is tiny
  // but not 0, so it averages inside the rotated loop below.
  const bool area = std::abs(sin_t) < 1e-8 && !interpolate && (sx > 1.001 || sy > 1.001);
  const std::int32_t mode = shape_mode ? layout::kBlendNormal : image.blend_mode;
  const double opacity = std::clamp(shape_mode ? image.shape_opacity : image.opacity, 0.0, 1.0);
  const auto sample = [&](double su, double sv) -> std::uint32_t {
    if (area) return SampleRgbaBitmapArea(decoded, plane, shape_mode, su, sv, sx, sy);
    if (!shape_mode) return SampleRgbaBitmap(decoded.pixels, dw, dh, su, sv, interpolate);
    // Without a plane the whole picture counts as covered: alpha 255 in the top byte, with colour
    // left at 0 because a shape layer is read for alpha only.
    if (plane.empty()) return 0xFF000000u;
    return std::uint32_t{SampleAlphaPlane(plane, dw, dh, su, sv, interpolate)} << 24;
  };
  // Takes grid coordinates, while the bitmap holds only the window, so the window's origin is
  // subtracted. Blending onto the stored pixel lets successive pictures accumulate in one bitmap.
  const auto paint = [&](std::uint32_t i, std::uint32_t j, std::uint32_t source) {
    std::uint8_t* p =
        bitmap.pixels.data() + (std::size_t{j - window.rows.begin} * bitmap.width + (i - window.cols.begin)) * 4;
    StorePixelWord(p, BlendPixel(LoadPixelWord(p), source, mode, opacity, 255));
  };
  // The flip mirrors within the cropped part, not the whole source. With crop_left 0.2 and
  // crop_right 0.3, kw is 0.5 and u = 0 reads from 0.2, or from 0.7 when flipped.
  const auto source_u = [&](double u) { return image.crop_left + kw * (image.flip_horizontal ? 1.0 - u : u); };
  const auto source_v = [&](double v) { return image.crop_top + kh * (image.flip_vertical ? 1.0 - v : v); };
  if (box.empty()) return;
  if (sin_t != 0.0) {
    for (std::uint32_t j = rows.begin; j < rows.end; ++j) {
      const double dy = (j + 0.5) / scale + y0 - cy;
      for (std::uint32_t i = cols.begin; i < cols.end; ++i) {
        const double dx = (i + 0.5) / scale + x0 - cx;
        // Undoes the rotation about the picture's centre, then scales so that the placed picture
        // spans 0 to 1. Box pixels that fall outside that range are not part of the picture.
        const double u = (dx * cos_t + dy * sin_t) / image.width + 0.5;
        const double v = (dy * cos_t - dx * sin_t) / image.height + 0.5;
        if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) continue;
        paint(i, j, sample(source_u(u), source_v(v)));
      }
    }
    return;
  }
  // Unrotated: the terms with sin θ are zeros, so u depends on the column
  // alone and v on the row alone, and both are worked out once per column
  // and per row with the same formulas. NaN marks a column or row outside
  // the picture.
  const double dy0 = (rows.begin + 0.5) / scale + y0 - cy, dx0 = (cols.begin + 0.5) / scale + x0 - cx;
  std::vector<double> su(box.width()), sv(box.height());
  for (std::uint32_t i = cols.begin; i < cols.end; ++i) {
    const double dx = (i + 0.5) / scale + x0 - cx;
    const double u = (dx * cos_t + dy0 * sin_t) / image.width + 0.5;
    su[i - cols.begin] = u >= 0.0 && u <= 1.0 ? source_u(u) : std::nan("");
  }
  for (std::uint32_t j = rows.begin; j < rows.end; ++j) {
    const double dy = (j + 0.5) / scale + y0 - cy;
    const double v = (dy * cos_t - dx0 * sin_t) / image.height + 0.5;
    sv[j - rows.begin] = v >= 0.0 && v <= 1.0 ? source_v(v) : std::nan("");
  }
  // Nearest sampling picks source column and row apart as well.
  const bool nearest = !area && !interpolate;
  std::vector<std::size_t> source_col, source_row;
  if (nearest) {
    // The 0 stored for a NaN column or row only keeps the lists aligned with su and sv; the loop
    // below skips those entries. Rows are already multiplied by dw, so row plus column is a pixel
    // index.
    for (double u : su) source_col.push_back(std::isnan(u) ? 0 : NearestAt(dw, 1, u, 0.0));
    for (double v : sv) source_row.push_back(std::isnan(v) ? 0 : NearestAt(1, dh, 0.0, v) * dw);
  }
  for (std::uint32_t j = rows.begin; j < rows.end; ++j) {
    const std::size_t r = j - rows.begin;
    if (std::isnan(sv[r])) continue;
    for (std::uint32_t i = cols.begin; i < cols.end; ++i) {
      const std::size_t c = i - cols.begin;
      if (std::isnan(su[c])) continue;
      std::uint32_t source;
      if (!nearest) {
        source = sample(su[c], sv[r]);
      } else if (!shape_mode) {
        source = LoadPixelWord(decoded.pixels.data() + (source_row[r] + source_col[c]) * 4);
      } else {
        source = plane.empty() ? 0xFF000000u : std::uint32_t{plane[source_row[r] + source_col[c]]} << 24;
      }
      paint(i, j, source);
    }
  }
}

// Interpolation weights each neighbour's colour by its alpha and divides by the total, so
// transparent pixels do not tint the result. Halfway between opaque red and transparent blue the
// outcome is pure red at half alpha. The word carries the pixel's first byte lowest and alpha
// highest.
std::uint32_t SampleRgbaBitmap(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                               double u, double v, bool interpolate) {
  if (width == 0 || height == 0 || !std::isfinite(u) || !std::isfinite(v) ||
      pixels.size() != std::uint64_t{width} * height * 4) {
    return 0;
  }
  if (!interpolate) return LoadPixelWord(pixels.data() + NearestAt(width, height, u, v) * 4);
  const Bilinear b = BilinearAt(width, height, u, v);
  double a = 0.0, sums[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < 4; ++k) {
    const std::uint8_t* p = pixels.data() + b.index[k] * 4;
    const double w = b.weight[k] * (p[3] / 255.0);
    a += w;
    for (int c = 0; c < 3; ++c) sums[c] += w * (p[c] / 255.0);
  }
  if (!(a > 0.0)) return 0;
  return std::uint32_t{UnitToByte(sums[0] / a)} | (std::uint32_t{UnitToByte(sums[1] / a)} << 8) |
         (std::uint32_t{UnitToByte(sums[2] / a)} << 16) | (std::uint32_t{UnitToByte(a)} << 24);
}

std::uint8_t SampleAlphaPlane(std::span<const std::uint8_t> plane, std::uint32_t width, std::uint32_t height,
                              double u, double v, bool interpolate) {
  if (width == 0 || height == 0 || !std::isfinite(u) || !std::isfinite(v) ||
      plane.size() != std::uint64_t{width} * height) {
    return 0;
  }
  if (!interpolate) return plane[NearestAt(width, height, u, v)];
  const Bilinear b = BilinearAt(width, height, u, v);
  double mix = 0.0;
  for (int k = 0; k < 4; ++k) mix += b.weight[k] * plane[b.index[k]];
  return RoundToByte(mix);
}

// Averages the sx × sy source rectangle centred on (u, v), counting each pixel by the part of it
// covered. With w = 4, u = 0.5 and sx = 2 the footprint runs from 1 to 3, so columns 1 and 2 count
// fully.
std::uint32_t SampleRgbaBitmapArea(const RgbaBitmap& decoded, std::span<const std::uint8_t> plane, bool shape_mode,
                                   double u, double v, double sx, double sy) {
  const std::uint32_t w = decoded.width, h = decoded.height;
  if (!IsValidRgbaBitmap(decoded) || w == 0 || h == 0 || (!plane.empty() && plane.size() != std::uint64_t{w} * h)) {
    return 0;
  }
  if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(sx) || !std::isfinite(sy)) return 0;
  const double xs = w * u - sx / 2, xe = xs + sx;
  const double ys = h * v - sy / 2, ye = ys + sy;
  const PixelSpan cols = PixelRange(xs, xe, 0.0, 1.0, w);
  const PixelSpan rows = PixelRange(ys, ye, 0.0, 1.0, h);
  if (rows.begin >= rows.end) return 0;
  double weight_sum = 0.0, sums[3] = {0.0, 0.0, 0.0};
  for (std::uint32_t r = rows.begin; r < rows.end; ++r) {
    const double covered_h = std::min(r + 1.0, ye) - std::max<double>(r, ys);
    for (std::uint32_t c = cols.begin; c < cols.end; ++c) {
      const double covered = (std::min(c + 1.0, xe) - std::max<double>(c, xs)) * covered_h;
      const std::size_t index = std::size_t{r} * w + c;
      if (shape_mode) {
        weight_sum += covered * (plane.empty() ? 255.0 : plane[index]);
      } else {
        const std::uint8_t* p = decoded.pixels.data() + index * 4;
        // Covered area times the alpha byte: dividing the colour sums by the total weight gives
        // alpha-weighted colour, and dividing the total by the area gives alpha. One opaque and
        // one transparent pixel, both fully covered, give 255 / 2, rounded to 128.
        const double weight = covered * p[3];
        weight_sum += weight;
        for (int k = 0; k < 3; ++k) sums[k] += weight * p[k];
      }
    }
  }
  // A fully transparent footprint, or one without columns, ends here before the divisions by the
  // total.
  if (!(weight_sum > 0.0)) return 0;
  // Only the part of the footprint that lies on the picture can carry alpha;
  // dividing by the whole footprint would fade the picture's border pixels.
  const double inside = (std::min(xe, static_cast<double>(w)) - std::max(xs, 0.0)) *
                        (std::min(ye, static_cast<double>(h)) - std::max(ys, 0.0));
  if (!(inside > 0.0)) return 0;
  const std::uint32_t alpha = RoundToByte(weight_sum / inside);
  if (shape_mode) return alpha << 24;
  return std::uint32_t{RoundToByte(sums[0] / weight_sum)} | (std::uint32_t{RoundToByte(sums[1] / weight_sum)} << 8) |
         (std::uint32_t{RoundToByte(sums[2] / weight_sum)} << 16) | (alpha << 24);
}

// Paints directly into one transparent bitmap the size of the grid, without a layer per picture.
// In shape mode the Normal blending unites the pictures' coverage in the alpha channel. A picture
// that fails to decode or validate fails the whole group, and no partial bitmap is returned.
core::Result<PositionedBitmap> RasterizeImageGroup(std::span<const layout::Image> images, double x0, double y0,
                                                   double x1, double y1, double scale, std::uint64_t byte_limit,
                                                   bool shape_mode) {
  if (images.empty() || !ValidRasterRectangle(x0, y0, x1, y1, scale)) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid image-group raster bounds");
  }
  const std::optional<RasterGrid> grid = MakeRasterGrid(x0, y0, x1, y1, scale);
  // Malformed rectangles were turned away above, so a missing grid is reported as a size limit and
  // not as bad input.
  if (!grid) return core::MakeErrorResult(core::LimitExceeded, "Image-group raster dimensions exceed the limit");
  core::Result<RgbaBitmap> bitmap = AllocateRgbaBitmap(grid->width, grid->height, byte_limit, 0);
  if (!bitmap) return core::PropagateError<PositionedBitmap>(bitmap);
  const PixelBox whole = WholeGrid(grid->width, grid->height);
  DecodedImageMemo memo(kGroupDecodedImageBytes);
  for (const layout::Image* image : InPaintOrder(images)) {
    core::Result<std::shared_ptr<const RgbaBitmap>> decoded = memo.Decode(*image, byte_limit);
    if (!decoded) return core::PropagateError<PositionedBitmap>(decoded);
    PaintImageWindow(*image, **decoded, x0, y0, scale, shape_mode, whole, *bitmap);
  }
  return core::MakeValueResult(ToPositioned(std::move(*bitmap), x0, y0, x1, y1));
}

}  // namespace nxpdf::pdf
