/*
 * Turns a vector shape into pixels by asking, at each pixel centre, whether the fill or the stroke
 * covers it. The path is first flattened to straight segments, and segments that close open
 * subpaths are kept apart so that the fill sees them and the stroke does not. PaintShapeWindow
 * then walks the rows downwards: ActiveEdges supplies sorted crossings for the fill, while
 * shrinking segment lists feed the distance test of the stroke. RasterizeTransparencyGroup checks
 * its input, allocates the bitmap and paints the shapes one after another through that same
 * routine.
 */
#include "pdf/raster/shape_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "image/rgba_blend.h"
#include "pdf/raster/raster_grid.h"

namespace nxpdf::pdf {
namespace {

// The count is fixed, so a curve gets the same 24 pieces whatever the scale or its size.
constexpr int kCurvePieces = 24;
constexpr std::uint32_t kStrokeTile = 16;  // columns
constexpr double kSlack = 1e-9;           // relative, for the conservative segment filters

struct Point {
  double x = 0.0, y = 0.0;
  // Equality is exact, with no tolerance: a subpath ending a rounding error away from its start
  // still gets a tiny closing segment.
  bool operator==(const Point&) const = default;
};

// Flattens `path`; with `closers`, also collects the segment that closes each
// subpath left open, which the fill treats as closed.
void Flatten(std::span<const layout::PathElement> path, std::vector<RasterSegment>& segments,
             std::vector<RasterSegment>* closers) {
  Point current, start;
  bool open = false;
  double length = 0.0;
  const auto line_to = [&](Point to) {
    const double dx = to.x - current.x, dy = to.y - current.y;
    // Each segment records the arc length before it, so a dash position can be worked out from
    // that segment alone, even after others are filtered out.
    segments.push_back({current.x, current.y, to.x, to.y, length});
    length += std::sqrt(dx * dx + dy * dy);
    current = to;
  };
  const auto close_for_fill = [&] {
    if (closers != nullptr && open && !(current == start)) {
      // The zero length is harmless because closers go to the fill, which does not read arc
      // lengths.
      closers->push_back({current.x, current.y, start.x, start.y, 0.0});
    }
  };
  for (const layout::PathElement& element : path) {
    switch (element.kind) {
      case layout::kMoveTo:
        close_for_fill();
        current = start = {element.x1, element.y1};
        open = true;
        length = 0.0;
        break;
      case layout::kLineTo:
        if (open) line_to({element.x1, element.y1});
        break;
      case layout::kCurveTo: {
        if (!open) break;
        // The start point must be copied, since line_to moves `current` with every piece. At k =
        // 24, t is exactly 1 and the piece ends exactly on (x3, y3), which the equality tests for
        // closing depend on.
        const Point p0 = current;
        for (int k = 1; k <= kCurvePieces; ++k) {
          const double t = static_cast<double>(k) / kCurvePieces, mt = 1.0 - t;
          const double a = mt * mt * mt, b = 3.0 * mt * mt * t, c = 3.0 * mt * t * t, d = t * t * t;
          line_to({a * p0.x + b * element.x1 + c * element.x2 + d * element.x3,
                   a * p0.y + b * element.y1 + c * element.y2 + d * element.y3});
        }
        break;
      }
      case layout::kClosePath:
        // The subpath stays open afterwards with its start unchanged, so a line that follows
        // without a move continues from the start point and the arc length runs on.
        if (open && !(current == start)) line_to(start);
        break;
      default:
        break;
    }
  }
  close_for_fill();
}

// Red sits in the lowest byte and alpha is always 255: (255, 128, 0) gives 0xFF0080FF. The shape's
// own opacity is passed to BlendPixel separately.
std::uint32_t OpaqueWord(const layout::Rgb& rgb) {
  return std::uint32_t{rgb[0]} | (std::uint32_t{rgb[1]} << 8) | (std::uint32_t{rgb[2]} << 16) | 0xFF000000u;
}

struct Crossing {
  double x;
  int direction;
};

// The fill's edges met by successive sample rows, y increasing. An edge
// counts for the rows with y in [its top, its bottom), horizontal ones never,
// so each row looks only at the edges that span it.
class ActiveEdges {
 public:
  ActiveEdges(std::span<const RasterSegment> segments, std::span<const RasterSegment> closers) {
    for (std::span<const RasterSegment> list : {segments, closers}) {
      for (const RasterSegment& s : list) {
        // A horizontal edge would make Row divide by zero. The list holds pointers into the
        // caller's vectors, which must outlive this object and must not grow meanwhile.
        if (s.y0 != s.y1) edges_.push_back(&s);
      }
    }
    std::sort(edges_.begin(), edges_.end(),
              [](const RasterSegment* l, const RasterSegment* r) { return Top(*l) < Top(*r); });
  }

  // The crossings of row y, sorted by x; y never decreases between calls.
  void Row(double y, std::vector<Crossing>& out) {
    while (next_ < edges_.size() && Top(*edges_[next_]) <= y) active_.push_back(edges_[next_++]);
    // This runs after new edges are admitted, so an edge lying wholly between two rows is dropped
    // at once. With edges from y = 1 to 3 and 3 to 5, row 3 meets just the second, so the shared
    // vertex counts once.
    std::erase_if(active_, [y](const RasterSegment* s) { return !(y < Bottom(*s)); });
    out.clear();
    for (const RasterSegment* s : active_) {
      // For example, an edge from (0, 0) to (4, 2) meets row 0.5 at x = 1 with direction 1; drawn
      // the other way it gives the same x and -1.
      out.push_back({s->x0 + (s->x1 - s->x0) * (y - s->y0) / (s->y1 - s->y0), s->y1 > s->y0 ? 1 : -1});
    }
    std::sort(out.begin(), out.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
  }

 private:
  static double Top(const RasterSegment& s) { return std::min(s.y0, s.y1); }
  static double Bottom(const RasterSegment& s) { return std::max(s.y0, s.y1); }

  std::vector<const RasterSegment*> edges_;
  std::vector<const RasterSegment*> active_;
  std::size_t next_ = 0;
};

}  // namespace

// Sample points stay those of the whole grid, so a window paints exactly the
// bytes the whole grid would there.
void PaintShapeWindow(const layout::Shape& shape, double x0, double y0, double scale, const PixelBox& window,
                RgbaBitmap& bitmap) {
  const PixelBox box = Intersect(ShapePixelBox(shape, x0, y0, scale, window.cols.end, window.rows.end), window);
  if (box.empty()) return;
  std::vector<RasterSegment> segments, closers;
  Flatten(shape.path, segments, &closers);
  if (segments.empty()) return;
  const bool fills = shape.fills, strokes = shape.strokes;
  const PixelSpan cols = box.cols, rows = box.rows;
  // A stroke is at least one pixel wide: at scale 2 a width of 0.1 becomes 0.5, so the half width
  // is 0.25 and r2 is 0.0625.
  const double effective_width = std::max(1.0 / scale, shape.stroke_width);
  const std::uint32_t fill_word = OpaqueWord(shape.fill_rgb), stroke_word = OpaqueWord(shape.stroke_rgb);
  const double r2 = effective_width * effective_width * 0.25;
  const double half_width = std::sqrt(r2);
  std::vector<Crossing> crossings;
  ActiveEdges edges(segments, closers);
  std::vector<RasterSegment> near_row, near_tile;
  for (std::uint32_t j = rows.begin; j < rows.end; ++j) {
    // Rows and columns are counted in the whole grid, and the window's origin is subtracted just
    // for addressing the bitmap. At scale 2 with y0 = 10, row 3 samples y = 11.75.
    const double y = (j + 0.5) / scale + y0;
    // The winding starts as the sum over the entire row and loses each crossing as x passes it.
    // Both it and `next` live outside the tile loop because x keeps rising from tile to tile.
    int winding_right = 0;
    std::size_t next = 0;
    if (fills) {
      edges.Row(y, crossings);
      for (const Crossing& c : crossings) winding_right += c.direction;
    }
    if (strokes) {
      // Segments farther than the half width from the row cannot cover it;
      // the slack, relative to the coordinates, keeps rounding from dropping
      // a segment that the exact test would take.
      const double reach = half_width + kSlack * (1.0 + std::abs(y) + half_width);
      near_row.clear();
      for (const RasterSegment& s : segments) {
        if (y >= std::min(s.y0, s.y1) - reach && y <= std::max(s.y0, s.y1) + reach) near_row.push_back(s);
      }
    }
    std::uint8_t* row = bitmap.pixels.data() + std::size_t{j - window.rows.begin} * bitmap.width * 4;
    // Columns go in tiles so that each pixel's stroke test sees only the
    // segments that can reach the tile, not the whole row's.
    for (std::uint32_t tile = cols.begin; tile < cols.end; tile += kStrokeTile) {
      // The last tile may be shorter: columns 5 to 30 split into 5-21 and 21-30, ends excluded.
      const std::uint32_t tile_end = tile + std::min(kStrokeTile, cols.end - tile);
      if (strokes) {
        // These are the first and last pixel centres of the tile, not its outer borders.
        const double xa = (tile + 0.5) / scale + x0, xb = (tile_end - 0.5) / scale + x0;
        const double reach = half_width + kSlack * (1.0 + std::max(std::abs(xa), std::abs(xb)) + half_width);
        near_tile.clear();
        for (const RasterSegment& s : near_row) {
          if (std::max(s.x0, s.x1) + reach >= xa && std::min(s.x0, s.x1) - reach <= xb) near_tile.push_back(s);
        }
      }
      for (std::uint32_t i = tile; i < tile_end; ++i) {
        const double x = (i + 0.5) / scale + x0;
        std::uint8_t* p = row + std::size_t{i - window.cols.begin} * 4;
        if (fills) {
          // Crossings strictly right of x are the ones still ahead.
          while (next < crossings.size() && crossings[next].x <= x) winding_right -= crossings[next++].direction;
          // With crossings 1 and 2 going down and 3 and 4 going up, x = 2.5 has two ahead:
          // even-odd says outside, while the nonzero sum of -2 says inside.
          const bool inside = shape.even_odd ? ((crossings.size() - next) % 2 == 1) : winding_right != 0;
          if (inside) {
            StorePixelWord(p, BlendPixel(LoadPixelWord(p), fill_word, shape.blend_mode, shape.fill_alpha, 255));
          }
        }
        // The stroke comes after the fill at each pixel, so it blends over the fill's result.
        if (strokes && !near_tile.empty() && StrokeCoversPoint(near_tile, x, y, r2, shape.dash, shape.dash_phase)) {
          StorePixelWord(p, BlendPixel(LoadPixelWord(p), stroke_word, shape.blend_mode, shape.stroke_alpha, 255));
        }
      }
    }
  }
}

PixelBox ShapePixelBox(const layout::Shape& shape, double x0, double y0, double scale, std::uint32_t grid_width,
                       std::uint32_t grid_height) {
  // A stroke paints at least one pixel wide, so its box must be widened by
  // that width too, or hairlines on the pixel grid get an empty box.
  const double h = shape.strokes ? std::max(1.0 / scale, shape.stroke_width) * 0.5 : 0.0;
  // The box rests on the shape's stored bounds rather than on its path, so those bounds must
  // enclose the path for all of it to be painted.
  return {PixelRange(shape.left - h, shape.left + shape.width + h, x0, scale, grid_width),
          PixelRange(shape.top - h, shape.top + shape.height + h, y0, scale, grid_height)};
}

bool IsPaintableShape(const layout::Shape& shape) {
  return IsRasterizableShape(shape) && (shape.fills || shape.strokes) && !shape.path.empty();
}

std::vector<RasterSegment> FlattenPathForRaster(std::span<const layout::PathElement> path) {
  std::vector<RasterSegment> segments;
  Flatten(path, segments, nullptr);
  return segments;
}

bool StrokeCoversPoint(std::span<const RasterSegment> segments, double x, double y, double half_width_squared,
                       std::span<const double> dash, double dash_phase) {
  double pattern = 0.0;
  for (double entry : dash) pattern += entry;
  // An odd dash list is run through twice so that dashes and gaps alternate: [3] acts as 3 on, 3
  // off, with a period of 6.
  const std::size_t entries = dash.size() % 2 == 1 ? dash.size() * 2 : dash.size();
  if (dash.size() % 2 == 1) pattern *= 2.0;
  for (const RasterSegment& s : segments) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double length2 = dx * dx + dy * dy;
    double t = 0.0;
    // Clamping the projection makes the nearest point an end of the segment when (x, y) lies
    // beyond it, which rounds ends and joins. A segment of zero length keeps t = 0 and acts as a
    // dot.
    if (length2 > 0.0) t = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / length2, 0.0, 1.0);
    const double qx = x - (s.x0 + t * dx), qy = y - (s.y0 + t * dy);
    if (qx * qx + qy * qy > half_width_squared) continue;
    // This also keeps a zero period away from fmod.
    if (dash.empty() || pattern <= 0.0) return true;
    double position = t * std::sqrt(length2) + s.start_length + dash_phase;
    position = std::fmod(position, pattern);
    // fmod keeps the sign of its first argument, so a negative phase needs one period added.
    if (position < 0.0) position += pattern;
    std::size_t k = 0;
    // With dash [3, 2], position 7 reduces to 2 and stays in entry 0, a dash; position 9 reduces
    // to 4, leaves 1 after the first entry and falls in entry 1, a gap. Stopping at the last entry
    // keeps k in range if rounding leaves a remainder.
    for (; k + 1 < entries; ++k) {
      const double entry = dash[k % dash.size()];
      if (position < entry) break;
      position -= entry;
    }
    // A gap does not settle the answer, because another segment may cover the point with a dash.
    if (k % 2 == 0) return true;
  }
  return false;
}

bool IsRasterizableShape(const layout::Shape& shape) {
  const double values[] = {shape.left,        shape.top,         shape.width,
                           shape.height,      shape.fill_alpha,  shape.stroke_alpha,
                           shape.fill_shape_alpha, shape.stroke_shape_alpha, shape.stroke_width,
                           shape.dash_phase};
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  bool any_positive = false;
  for (double entry : shape.dash) {
    if (!std::isfinite(entry) || entry < 0.0) return false;
    any_positive = any_positive || entry > 0.0;
  }
  if (!shape.dash.empty() && !any_positive) return false;
  for (const layout::PathElement& e : shape.path) {
    // All six coordinates are tested whatever the element kind, so a NaN in a field that a plain
    // line does not use still rejects the shape.
    for (double v : {e.x1, e.y1, e.x2, e.y2, e.x3, e.y3}) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

core::Result<PositionedBitmap> RasterizeTransparencyGroup(std::span<const layout::Shape> shapes, double x0, double y0,
                                                          double x1, double y1, double scale,
                                                          std::uint64_t byte_limit) {
  if (shapes.empty() || !ValidRasterRectangle(x0, y0, x1, y1, scale)) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid transparency-group raster bounds");
  }
  // Every shape is checked before the bitmap is allocated, so one unsuitable shape refuses the
  // group before anything is painted.
  for (const layout::Shape& shape : shapes) {
    if (!IsPaintableShape(shape)) return core::MakeErrorResult(core::Unsupported, kUnsupportedPathStyle);
  }
  const std::optional<RasterGrid> grid = MakeRasterGrid(x0, y0, x1, y1, scale);
  if (!grid) {
    return core::MakeErrorResult(core::LimitExceeded, "Transparency-group raster dimensions exceed the limit");
  }
  core::Result<RgbaBitmap> bitmap = AllocateRgbaBitmap(grid->width, grid->height, byte_limit, 0);
  if (!bitmap) return core::PropagateError<PositionedBitmap>(bitmap);
  // The window is the full grid here, so grid indices and bitmap indices coincide.
  const PixelBox whole = WholeGrid(grid->width, grid->height);
  for (const layout::Shape* shape : InPaintOrder(shapes)) PaintShapeWindow(*shape, x0, y0, scale, whole, *bitmap);
  return core::MakeValueResult(ToPositioned(std::move(*bitmap), x0, y0, x1, y1));
}

}  // namespace nxpdf::pdf
