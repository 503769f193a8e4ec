/*
 * Turns one or two shapes into an RGBA picture by way of FreeType. RasterizeOutline checks the
 * bounds, allocates the bitmap and one coverage buffer, then takes each shape in turn: PlainPaint
 * filters the style, BuildRasterOutline makes fixed-point contours, and the fill is painted before
 * the stroke. Both end in RenderOutlineCoverage, which reuses that buffer and blends onto the same
 * bitmap, so later paint lies over earlier paint. The first failure abandons the whole picture,
 * and no partly painted bitmap is returned.
 */
#include "pdf/raster/outline_rasterizer.h"

#include <cmath>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "image/rgba_blend.h"

namespace nxpdf::pdf {
namespace {

// Contour ends are stored as 16-bit signed indices, so the largest index, 15999, has to fit below
// 32767.
constexpr std::size_t kMaxOutlinePoints = 16000;
// Measured in pixels from the picture's origin; times 64 it gives 6,400,000, well within the
// 32-bit coordinates.
constexpr double kMaxOutlineReach = 100000.0;
// An element adds at most three points, so a path that passes PlainPaint yields at most 6144,
// under the point limit.
constexpr std::size_t kMaxPathElements = 2048;
constexpr std::uint32_t kMaxSide = 8192;
// The expanded contour ends are held as short, so larger counts could not be indexed.
constexpr FT_UInt kMaxExpanded = 32767;

// The library handle of one call: FreeType state is never shared between
// page workers.
class FreeTypeLibrary {
 public:
  FreeTypeLibrary() { failed_ = FT_Init_FreeType(&library_) != 0; }
  ~FreeTypeLibrary() {
    // Only a handle that was really created may be released. A Stroker made from this library has
    // to be destroyed first, which holds here because it lives inside PaintStroke.
    if (!failed_) FT_Done_FreeType(library_);
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
  bool failed() const { return failed_; }
  FT_Library get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
  bool failed_ = true;
};

class Stroker {
 public:
  explicit Stroker(FT_Library library) { failed_ = FT_Stroker_New(library, &stroker_) != 0; }
  ~Stroker() {
    if (!failed_) FT_Stroker_Done(stroker_);
  }
  Stroker(const Stroker&) = delete;
  Stroker& operator=(const Stroker&) = delete;
  bool failed() const { return failed_; }
  FT_Stroker get() const { return stroker_; }

 private:
  FT_Stroker stroker_ = nullptr;
  bool failed_ = true;
};

// An FT_Outline over arrays this call owns.
struct OwnedOutline {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Outline outline{};

  // Call this once the vectors have their final size, since later growth may reallocate them and
  // leave the pointers dangling. It does not set the point and contour counts.
  void Attach(int flags) {
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    outline.flags = flags;
  }
};

OwnedOutline ToFreeType(const RasterOutline& source, bool even_odd) {
  OwnedOutline owned;
  for (const auto& [x, y] : source.points) owned.points.push_back({x, y});
  // The tag values 1 and 2 equal FreeType's own bits for on-curve and cubic control points, so no
  // translation is needed.
  for (std::uint8_t tag : source.tags) owned.tags.push_back(static_cast<char>(tag));
  for (std::int16_t end : source.contour_ends) owned.contours.push_back(end);
  owned.Attach(even_odd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE);
  owned.outline.n_points = static_cast<decltype(owned.outline.n_points)>(owned.points.size());
  owned.outline.n_contours = static_cast<decltype(owned.outline.n_contours)>(owned.contours.size());
  return owned;
}

// Renders `outline` into the cleared coverage buffer and paints every
// covered pixel in `rgb` with the coverage as its alpha.
bool RenderOutlineCoverage(FT_Library library, std::vector<std::uint8_t>& coverage, FT_Outline& outline,
                           const layout::Rgb& rgb, RgbaBitmap& bitmap) {
  // The buffer still holds the previous fill or stroke, and FreeType writes only the spans it
  // covers; without clearing, old coverage would be painted again in the new colour.
  std::fill(coverage.begin(), coverage.end(), 0);
  if (FT_Outline_Check(&outline) != 0) return false;
  FT_Bitmap target{};
  target.rows = bitmap.height;
  target.width = bitmap.width;
  // The pitch equals the width, with no row padding, so byte k of the coverage belongs to pixel k
  // of the bitmap. Being positive, it also puts the top row first.
  target.pitch = static_cast<int>(bitmap.width);
  target.buffer = coverage.data();
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  if (FT_Outline_Get_Bitmap(library, &outline, &target) != 0) return false;
  // Red sits in the low byte and alpha in the high byte: rgb (255, 128, 0) gives 0x000080FF, and
  // coverage 64 makes it 0x400080FF.
  const std::uint32_t color = std::uint32_t{rgb[0]} | (std::uint32_t{rgb[1]} << 8) | (std::uint32_t{rgb[2]} << 16);
  for (std::size_t k = 0; k < coverage.size(); ++k) {
    if (coverage[k] == 0) continue;
    std::uint8_t* p = bitmap.pixels.data() + k * 4;
    StorePixelWord(p, BlendPixel(LoadPixelWord(p), color | (std::uint32_t{coverage[k]} << 24), layout::kBlendNormal,
                                 1.0, 255));
  }
  return true;
}

bool PlainPaint(const layout::Shape& shape) {
  if (shape.path.size() > kMaxPathElements || !shape.dash.empty() || shape.blend_mode != layout::kBlendNormal) {
    return false;
  }
  // Written as a negated equality so that a NaN alpha is refused as well. Fill values matter only
  // when the shape fills, and stroke values only when it strokes.
  if (shape.fills && !(shape.fill_alpha == 1.0 && shape.fill_shape_alpha == 1.0)) return false;
  if (shape.strokes) {
    if (!(shape.stroke_alpha == 1.0 && shape.stroke_shape_alpha == 1.0)) return false;
    if (!(std::isfinite(shape.stroke_width) && shape.stroke_width > 0.0 && shape.stroke_width <= 1.0)) return false;
    if (!(std::isfinite(shape.miter_limit) && shape.miter_limit >= 1.0 && shape.miter_limit <= 20.0)) return false;
  }
  return true;
}

// Any value other than 1 or 2 becomes a miter join, which FreeType bevels where the miter limit is
// exceeded.
FT_Stroker_LineJoin JoinOf(std::uint32_t line_join) {
  if (line_join == 1) return FT_STROKER_LINEJOIN_ROUND;
  if (line_join == 2) return FT_STROKER_LINEJOIN_BEVEL;
  return FT_STROKER_LINEJOIN_MITER_FIXED;
}

// The stroker takes a radius in 26.6 units, hence the factor 32 (64 / 2): a 0.5 point stroke at
// scale 4 gives 64, a radius of one pixel and a line two pixels wide. The miter limit is passed as
// 16.16 fixed point.
core::Result<void> PaintStroke(FT_Library library, const layout::Shape& shape, FT_Outline& contours, double scale,
                               std::vector<std::uint8_t>& coverage, RgbaBitmap& bitmap) {
  Stroker stroker(library);
  if (stroker.failed()) return core::MakeErrorResult(core::Internal, "Outline stroker initialization failed");
  // Caps are always butt: the contours are closed, so a cap shows only where
  // a caller's open path was closed for it.
  FT_Stroker_Set(stroker.get(), static_cast<FT_Fixed>(std::lround(scale * shape.stroke_width * 32.0)),
                 FT_STROKER_LINECAP_BUTT, JoinOf(shape.line_join),
                 static_cast<FT_Fixed>(std::lround(shape.miter_limit * 65536.0)));
  if (FT_Stroker_ParseOutline(stroker.get(), &contours, false) != 0) {
    return core::MakeErrorResult(core::MalformedPdf, "Outline stroke expansion failed");
  }
  FT_UInt points = 0, count = 0;
  if (FT_Stroker_GetCounts(stroker.get(), &points, &count) != 0 || points > kMaxExpanded || count > kMaxExpanded) {
    return core::MakeErrorResult(core::LimitExceeded, "Expanded outline budget exceeded");
  }
  // Export appends after the outline's current counts, so these must start at zero, as the
  // value-initialized FT_Outline ensures; the arrays are sized beforehand because FreeType does
  // not allocate them.
  OwnedOutline expanded;
  expanded.points.resize(points);
  expanded.tags.resize(points);
  expanded.contours.resize(count);
  expanded.Attach(FT_OUTLINE_NONE);
  FT_Stroker_Export(stroker.get(), &expanded.outline);
  expanded.outline.flags = FT_OUTLINE_NONE;  // nonzero winding
  if (!RenderOutlineCoverage(library, coverage, expanded.outline, shape.stroke_rgb, bitmap)) {
    return core::MakeErrorResult(core::MalformedPdf, "Outline stroke raster failed");
  }
  return core::MakeValueResult();
}

}  // namespace

bool AddRasterOutlinePoint(RasterOutline& outline, double px, double py, double x0, double yb, double scale,
                           std::uint8_t tag) {
  if (!std::isfinite(px) || !std::isfinite(py)) return false;
  const double dx = (px - x0) * scale, dy = (yb - py) * scale;
  // The negated comparison also refuses a NaN that came from the origin or the scale.
  if (!(std::abs(dx) <= kMaxOutlineReach) || !(std::abs(dy) <= kMaxOutlineReach)) return false;
  if (outline.points.size() >= kMaxOutlinePoints) return false;
  // With x0 = 10, yb = 100 and scale 4, the point (12.5, 90) lies 10 pixels right and 40 up, and
  // is stored as (640, 2560).
  outline.points.emplace_back(static_cast<std::int32_t>(std::lround(dx * 64.0)),
                              static_cast<std::int32_t>(std::lround(dy * 64.0)));
  outline.tags.push_back(tag);
  return true;
}

bool CloseRasterOutlineContour(RasterOutline& outline) {
  if (!outline.open || outline.points.empty()) return false;
  // The end is the index of the contour's last point, not a count: a first contour of four points
  // stores 3.
  outline.contour_ends.push_back(static_cast<std::int16_t>(outline.points.size() - 1));
  outline.open = false;
  return true;
}

// On false, `outline` may keep the points added so far, so the caller should discard it.
bool BuildRasterOutline(std::span<const layout::PathElement> path, double x0, double yb, double scale,
                        RasterOutline& outline) {
  double start_x = 0.0, start_y = 0.0, current_x = 0.0, current_y = 0.0;
  const auto add = [&](double x, double y, std::uint8_t tag) {
    return AddRasterOutlinePoint(outline, x, y, x0, yb, scale, tag);
  };
  const auto back_at_start = [&] { return current_x == start_x && current_y == start_y; };
  for (const layout::PathElement& e : path) {
    switch (e.kind) {
      case layout::kMoveTo:
        // A contour without a close operator is accepted only if it returned exactly to its start.
        // A move directly after a move therefore closes a one-point contour.
        if (outline.open && (!back_at_start() || !CloseRasterOutlineContour(outline))) return false;
        if (!add(e.x1, e.y1, kOutlineOnCurve)) return false;
        start_x = current_x = e.x1;
        start_y = current_y = e.y1;
        outline.open = true;
        break;
      case layout::kLineTo:
        // Closing clears `open`, so a line or curve after a close needs a new move first.
        if (!outline.open || !add(e.x1, e.y1, kOutlineOnCurve)) return false;
        current_x = e.x1;
        current_y = e.y1;
        break;
      case layout::kCurveTo:
        if (!outline.open || !add(e.x1, e.y1, kOutlineCubic) || !add(e.x2, e.y2, kOutlineCubic) ||
            !add(e.x3, e.y3, kOutlineOnCurve)) {
          return false;
        }
        current_x = e.x3;
        current_y = e.y3;
        break;
      case layout::kClosePath:
        if (!CloseRasterOutlineContour(outline)) return false;
        break;
      default:
        break;
    }
  }
  if (outline.open && (!back_at_start() || !CloseRasterOutlineContour(outline))) return false;
  return !outline.contour_ends.empty();
}

core::Result<PositionedBitmap> RasterizeOutline(std::span<const layout::Shape> shapes, double x0, double y0, double x1,
                                                double y1, double scale, std::uint64_t budget) {
  // A NaN or infinity in any operand makes the sum non-finite, so one test covers all five.
  if (shapes.empty() || shapes.size() > 2 || !std::isfinite(x0 + y0 + x1 + y1 + scale) || !(x0 < x1) ||
      !(y0 < y1) || !(scale >= 1.0 && scale <= 12.0)) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid outline raster bounds");
  }
  const double w = std::ceil((x1 - x0) * scale), h = std::ceil((y1 - y0) * scale);
  // Sizes are checked as doubles, before the casts to 32 bits. A 1000 × 1000 picture needs a
  // budget of at least 8,000,000.
  if (!(w <= kMaxSide && h <= kMaxSide) || w * h > static_cast<double>(budget / 8)) {
    return core::MakeErrorResult(core::LimitExceeded, "Outline bitmap budget exceeded");
  }
  const auto width = static_cast<std::uint32_t>(w), height = static_cast<std::uint32_t>(h);
  core::Result<RgbaBitmap> bitmap = AllocateRgbaBitmap(width, height, budget, 0);
  if (!bitmap) return core::PropagateError<PositionedBitmap>(bitmap);
  FreeTypeLibrary library;
  if (library.failed()) return core::MakeErrorResult(core::Internal, "Outline raster initialization failed");
  std::vector<std::uint8_t> coverage(std::size_t{width} * height, 0);
  // Rounding up can push the bottom edge below y1: a height of 10.1 points at scale 2 takes 21
  // rows, so yb is y0 + 10.5. Measuring from yb keeps the top row aligned with y0.
  const double yb = y0 + height / scale;
  for (const layout::Shape& shape : shapes) {
    if (!PlainPaint(shape)) return core::MakeErrorResult(core::Unsupported, "Unsupported outline paint style");
    RasterOutline contours;
    if (!BuildRasterOutline(shape.path, x0, yb, scale, contours)) {
      return core::MakeErrorResult(core::Unsupported, "Outline has open or invalid contours");
    }
    if (shape.fills) {
      OwnedOutline fill = ToFreeType(contours, shape.even_odd);
      if (!RenderOutlineCoverage(library.get(), coverage, fill.outline, shape.fill_rgb, *bitmap)) {
        return core::MakeErrorResult(core::MalformedPdf, "Outline fill raster failed");
      }
    }
    if (shape.strokes) {
      OwnedOutline stroke = ToFreeType(contours, false);
      core::Result<void> stroked = PaintStroke(library.get(), shape, stroke.outline, scale, coverage, *bitmap);
      if (!stroked) return core::PropagateError<PositionedBitmap>(stroked);
    }
  }
  PositionedBitmap out;
  out.width = width;
  out.height = height;
  out.pixels = std::move(bitmap->pixels);
  out.x = x0;
  out.y = y0;
  // The placement follows the rounded-up pixel size, not the requested rectangle, so that the
  // pixels are not squeezed.
  out.placement_width = width / scale;
  out.placement_height = height / scale;
  return core::MakeValueResult(std::move(out));
}

}  // namespace nxpdf::pdf
