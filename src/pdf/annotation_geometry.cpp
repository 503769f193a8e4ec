// Annotation geometry in PDF user space. Every operation checks its inputs
// and its own results for finiteness, so that a file with huge or non-finite
// numbers gives no outline rather than one that poisons the layout.
#include "pdf/annotation_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nxpdf::pdf {
namespace {

// Lengths, widths and radii up to about this size, in user space units, are treated as zero;
// CloudBorderPath also applies it to the area sum.
constexpr double kEpsilon = 1e-5;
// Larger totals come only from absurd polygons and would flood the page.
constexpr std::size_t kMaxCloudArcs = 16383;

bool IsFinite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool AllFinite(std::span<const Point> points) { return std::ranges::all_of(points, IsFinite); }

Point Add(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
Point Sub(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
Point Scale(Point p, double t) { return {p.x * t, p.y * t}; }
// Positive when q lies counter-clockwise from p with y upwards, zero when they are parallel. The
// area sum and the intersection test both rest on this sign.
double Cross(Point p, Point q) { return p.x * q.y - p.y * q.x; }

// The unit vector of v, or (1, 0) for a zero vector; none when its length
// overflows.
std::optional<Point> UnitOrX(Point v) {
  // std::hypot does not overflow in the squares, so an infinite length means that the length
  // itself is out of range.
  const double length = std::hypot(v.x, v.y);
  if (!std::isfinite(length)) return std::nullopt;
  if (length == 0.0) return Point{1.0, 0.0};
  return Point{v.x / length, v.y / length};
}

// Σ(x_i·y_{i+1} − x_{i+1}·y_i) over the closed polygon: twice the signed area,
// positive for counter-clockwise order.
double SignedAreaSum(std::span<const Point> points) {
  double sum = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The index wraps so that the last point joins the first. The unit square (0, 0), (1, 0), (1,
    // 1), (0, 1) gives 2.
    sum += Cross(points[i], points[(i + 1) % points.size()]);
  }
  return sum;
}

// Widths too thin to see are drawn as one unit, like a zero-width stroke.
double EffectiveWidth(double width) { return width < kEpsilon ? 1.0 : width; }

// The endings that sit on the line rather than across its end shorten the
// line by one width so that the stroke does not poke through them.
bool ShortensLine(LineEndingStyle style) { return style >= kLineEndingSquare && style <= kLineEndingClosedArrow; }

}  // namespace

// The matrix turns counter-clockwise with y upwards and takes only quarter turns; 45 gives none.
std::optional<Matrix> PageRotationMatrix(Point pivot, std::int32_t angle) {
  if (!IsFinite(pivot)) return std::nullopt;
  // The remainder keeps the sign of the angle, so 360 is added and the remainder taken again: -90
  // becomes 270 and 450 becomes 90.
  const std::int32_t turn = (angle % 360 + 360) % 360;
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  switch (turn) {
    case 0: a = 1.0, d = 1.0; break;
    case 90: b = 1.0, c = -1.0; break;
    case 180: a = -1.0, d = -1.0; break;
    case 270: b = -1.0, c = 1.0; break;
    default: return std::nullopt;
  }
  // The translation is what keeps the pivot in place. For pivot (10, 20) and 90 degrees, e = 10 +
  // 20 = 30 and f = 20 - 10 = 10, so (10, 20) maps to (-20 + 30, 10 + 10), itself again.
  const double e = pivot.x - a * pivot.x - c * pivot.y;
  const double f = pivot.y - b * pivot.x - d * pivot.y;
  if (!std::isfinite(e) || !std::isfinite(f)) return std::nullopt;
  return Matrix{a, b, c, d, e, f};
}

std::optional<Point> TransformPointByPageRotation(Point point, Point pivot, std::int32_t angle) {
  if (!IsFinite(point)) return std::nullopt;
  const auto m = PageRotationMatrix(pivot, angle);
  if (!m) return std::nullopt;
  // The point is used as a row vector: x' = a·x + c·y + e and y' = b·x + d·y + f. Turning (11, 20)
  // by 90 degrees about (10, 20) gives (10, 21).
  const Point out{(*m)[0] * point.x + (*m)[2] * point.y + (*m)[4], (*m)[1] * point.x + (*m)[3] * point.y + (*m)[5]};
  if (!IsFinite(out)) return std::nullopt;
  return out;
}

std::optional<Matrix> RotateMatrixAboutPivot(const Matrix& matrix, Point pivot, std::int32_t angle) {
  if (!std::ranges::all_of(matrix, [](double v) { return std::isfinite(v); })) return std::nullopt;
  const auto r = PageRotationMatrix(pivot, angle);
  if (!r) return std::nullopt;
  const auto& [ra, rb, rc, rd, re, rf] = *r;
  const auto& [a, b, c, d, e, f] = matrix;
  // The product applies `matrix` first and the rotation second; swapping them would turn about a
  // pivot in the matrix's own space. (a, b) and (c, d) rotate as vectors, while (e, f) moves as a
  // point and so also takes re and rf.
  const Matrix out{ra * a + rc * b,      rb * a + rd * b,      ra * c + rc * d,
                   rb * c + rd * d,      ra * e + rc * f + re, rb * e + rd * f + rf};
  if (!std::ranges::all_of(out, [](double v) { return std::isfinite(v); })) return std::nullopt;
  return out;
}

// The match is exact and case-sensitive. Any other name gives kLineEndingNone, for which
// LineEndingPath returns no path.
LineEndingStyle ParseLineEndingStyle(std::string_view name) {
  static constexpr std::pair<std::string_view, LineEndingStyle> kNames[] = {
      {"Square", kLineEndingSquare},         {"Circle", kLineEndingCircle},
      {"Diamond", kLineEndingDiamond},       {"OpenArrow", kLineEndingOpenArrow},
      {"ClosedArrow", kLineEndingClosedArrow}, {"Butt", kLineEndingButt},
      {"ROpenArrow", kLineEndingROpenArrow}, {"RClosedArrow", kLineEndingRClosedArrow},
      {"Slash", kLineEndingSlash},
  };
  for (const auto& [text, style] : kNames) {
    if (text == name) return style;
  }
  return kLineEndingNone;
}

// `direction` must point from the end into the line, as LineGeometry's start_direction and
// end_direction do; its length does not matter. All sizes scale with the line width: at width 2
// the square is 12 across and an arrow's sides are 18 long.
std::optional<AnnotationPath> LineEndingPath(LineEndingStyle style, Point end, Point direction, double line_width) {
  // The range test relies on the enumerators' order, with kLineEndingNone below the drawable
  // styles and kLineEndingSlash the last of them.
  if (style <= kLineEndingNone || style > kLineEndingSlash) return std::nullopt;
  if (!IsFinite(end) || !IsFinite(direction) || !std::isfinite(line_width) || line_width < 0.0) return std::nullopt;
  auto unit = UnitOrX(direction);
  if (!unit) return std::nullopt;
  Point u = *unit;
  const double w = EffectiveWidth(line_width);
  const double h = 3.0 * w;
  const double length = 9.0 * w;
  AnnotationPath path;
  auto& pts = path.points;
  switch (style) {
    // Square, circle and diamond ignore the direction: they stay upright however the line slopes.
    case kLineEndingSquare:
      pts = {{end.x - h, end.y - h}, {end.x + h, end.y - h}, {end.x + h, end.y + h}, {end.x - h, end.y + h}};
      path.closed = path.filled = true;
      break;
    case kLineEndingCircle:
      // The circle is a polygon with a corner every 11.25 degrees. The first corner is not
      // repeated, since `closed` joins the last one to it.
      for (int i = 0; i < 32; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / 32.0;
        pts.push_back({end.x + h * std::cos(angle), end.y + h * std::sin(angle)});
      }
      path.closed = path.filled = true;
      break;
    case kLineEndingDiamond:
      pts = {{end.x - h, end.y}, {end.x, end.y + h}, {end.x + h, end.y}, {end.x, end.y - h}};
      path.closed = path.filled = true;
      break;
    // A stroke across the line, three widths to each side of the end point.
    case kLineEndingButt: {
      const Point n{-u.y, u.x};
      pts = {Sub(end, Scale(n, h)), Add(end, Scale(n, h))};
      break;
    }
    // The direction turned 60 degrees counter-clockwise, so (1, 0) becomes about (0.5, 0.866); the
    // stroke runs nine widths to each side of the end point.
    case kLineEndingSlash: {
      const double cos60 = 0.5;
      const double sin60 = std::sqrt(3.0) / 2.0;
      const Point s{u.x * cos60 - u.y * sin60, u.x * sin60 + u.y * cos60};
      pts = {Add(end, Scale(s, length)), Sub(end, Scale(s, length))};
      break;
    }
    default: {  // the four arrows
      // The flip must come before n, tip and base are derived, as it turns the whole arrow to open
      // away from the line.
      if (style == kLineEndingROpenArrow || style == kLineEndingRClosedArrow) u = Scale(u, -1.0);
      const Point n{-u.y, u.x};
      // The head is an equilateral triangle with sides of nine widths, its tip one width from the
      // end point along u. For width 1, end (0, 0) and u = (1, 0), the tip is (1, 0) and the base
      // corners are about (8.79, ±4.5).
      const Point tip = Add(end, Scale(u, w));
      const Point base = Add(tip, Scale(u, length * std::sqrt(3.0) / 2.0));
      // The tip is the middle point, so an open arrow drawn as an unclosed path shows its two
      // sides and no base.
      pts = {Add(base, Scale(n, length * 0.5)), tip, Sub(base, Scale(n, length * 0.5))};
      path.closed = path.filled = style == kLineEndingClosedArrow || style == kLineEndingRClosedArrow;
      break;
    }
  }
  // Finite inputs can still overflow when the offsets are added, so the result is checked too.
  if (!AllFinite(pts)) return std::nullopt;
  return path;
}

// The line is moved sideways from P1P2 by the leader length and offset, and two leader lines join
// it to the points. Subpath 0 is the line itself; the leaders, when present, follow at P1 and then
// P2.
std::optional<LineGeometry> LineAnnotationGeometry(Point p1, Point p2, double leader_length,
                                                   double leader_extension, double leader_offset,
                                                   double line_width, LineEndingStyle start_style,
                                                   LineEndingStyle end_style) {
  if (!IsFinite(p1) || !IsFinite(p2) || !std::isfinite(leader_length) || !std::isfinite(leader_extension) ||
      !std::isfinite(leader_offset) || !std::isfinite(line_width)) {
    return std::nullopt;
  }
  if (leader_extension < 0.0 || leader_offset < 0.0 || line_width < 0.0) return std::nullopt;
  const auto unit = UnitOrX(Sub(p2, p1));
  if (!unit) return std::nullopt;
  const Point u = *unit;
  // n points to the left when looking from p1 to p2, so positive offsets go to that side.
  const Point n{-u.y, u.x};
  // A negative leader length puts the line on the other side of P1P2; the
  // offset and extension follow it there.
  const double sign = leader_length < 0.0 ? -1.0 : 1.0;
  // Distances from P1P2 along n: offset_w is where the leaders begin, offset_o the line, offset_k
  // where the leaders stop. Length 20, offset 3 and extension 5 give 3, 23 and 28; length -20
  // gives -3, -23 and -28.
  const double offset_w = sign * leader_offset;
  const double offset_o = offset_w + leader_length;
  const double offset_k = offset_o + sign * leader_extension;
  const Point start = Add(p1, Scale(n, offset_o));
  const Point end = Add(p2, Scale(n, offset_o));
  const double w = EffectiveWidth(line_width);

  LineGeometry geometry;
  // Only the drawn line is shortened. geometry.start and geometry.end keep the full positions,
  // which is where the endings belong.
  geometry.subpaths.push_back({ShortensLine(start_style) ? Add(start, Scale(u, w)) : start,
                               ShortensLine(end_style) ? Sub(end, Scale(u, w)) : end});
  // The difference is the leader length plus the signed extension. When both are zero there are no
  // leaders, but an extension alone still draws them.
  if (std::abs(offset_k - offset_w) > kEpsilon) {
    geometry.subpaths.push_back({Add(p1, Scale(n, offset_w)), Add(p1, Scale(n, offset_k))});
    geometry.subpaths.push_back({Add(p2, Scale(n, offset_w)), Add(p2, Scale(n, offset_k))});
  }
  geometry.start = start;
  geometry.end = end;
  geometry.start_direction = u;
  // Reversed so that both directions point into the line, as LineEndingPath needs.
  geometry.end_direction = Scale(u, -1.0);
  for (const auto& subpath : geometry.subpaths) {
    if (!AllFinite(subpath)) return std::nullopt;
  }
  if (!IsFinite(start) || !IsFinite(end)) return std::nullopt;
  return geometry;
}

// Unlike LineAnnotationGeometry, this gives a single subpath and takes each end's direction from
// its own outermost segment.
std::optional<LineGeometry> PolylineWithEndings(std::span<const Point> points, double line_width,
                                                LineEndingStyle start_style, LineEndingStyle end_style) {
  if (points.size() < 2 || !AllFinite(points) || !std::isfinite(line_width) || line_width < 0.0) {
    return std::nullopt;
  }
  const std::size_t last = points.size() - 1;
  // Both differences run from the end to its neighbour, hence into the line. Coinciding neighbours
  // give (1, 0) rather than a failure.
  const auto start_direction = UnitOrX(Sub(points[1], points[0]));
  const auto end_direction = UnitOrX(Sub(points[last - 1], points[last]));
  if (!start_direction || !end_direction) return std::nullopt;
  const double w = EffectiveWidth(line_width);
  LineGeometry geometry;
  std::vector<Point> path(points.begin(), points.end());
  // Adding is right at both ends here, because end_direction already points back along the line.
  // The original end points are still reported as start and end.
  if (ShortensLine(start_style)) path.front() = Add(path.front(), Scale(*start_direction, w));
  if (ShortensLine(end_style)) path.back() = Add(path.back(), Scale(*end_direction, w));
  if (!AllFinite(path)) return std::nullopt;
  geometry.subpaths.push_back(std::move(path));
  geometry.start = points.front();
  geometry.end = points.back();
  geometry.start_direction = *start_direction;
  geometry.end_direction = *end_direction;
  return geometry;
}

// Each edge is divided into equal arcs no longer than `spacing`, and each arc is drawn as half a
// sine wave bulging outwards. The polygon may run in either order, since the sign of its area
// tells which side is outside.
std::optional<AnnotationPath> CloudBorderPath(std::span<const Point> polygon, double intensity, double line_width) {
  if (polygon.size() < 3 || !AllFinite(polygon) || !std::isfinite(intensity) || !std::isfinite(line_width) ||
      line_width < 0.0) {
    return std::nullopt;
  }
  // A polygon written closed (last point repeating the first) is closed once.
  if (polygon.size() >= 4 && std::hypot(polygon.back().x - polygon.front().x,
                                        polygon.back().y - polygon.front().y) <= kEpsilon) {
    // Left in, the repeated point would make an edge of no length, which the loop below rejects.
    polygon = polygon.first(polygon.size() - 1);
  }
  if (polygon.size() < 3) return std::nullopt;
  const double area = SignedAreaSum(polygon);
  // Without an area there is no outside to bulge towards. A figure of eight whose two lobes cancel
  // out is refused here too.
  if (!std::isfinite(area) || std::abs(area) <= kEpsilon) return std::nullopt;
  intensity = std::clamp(intensity, 0.0, 2.0);
  // Intensity 1 and line width 1 give a spacing of 2 + 4 + 8 = 14 and an amplitude of 2 + 1.5 +
  // 0.5 = 4.
  const double spacing = std::max(6.0, 2.0 * line_width + 4.0 * intensity + 8.0);
  const double amplitude = std::max(1.0, 2.0 * intensity + 1.5 + 0.5 * line_width);

  const std::size_t count = polygon.size();
  std::vector<std::size_t> arcs(count);
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Point d = Sub(polygon[(i + 1) % count], polygon[i]);
    const double length = std::hypot(d.x, d.y);
    if (!std::isfinite(length) || length <= kEpsilon) return std::nullopt;
    // Rounding up keeps arcs within the spacing: an edge of 100 at spacing 14 gets 8 arcs of 12.5
    // each.
    const double k = std::max(1.0, std::ceil(length / spacing));
    // Tested as a double before the conversion, because a huge k would not fit std::size_t. The
    // test also keeps `total` within kMaxCloudArcs, so the subtraction cannot wrap.
    if (k > static_cast<double>(kMaxCloudArcs - total)) return std::nullopt;
    arcs[i] = static_cast<std::size_t>(k);
    total += arcs[i];
  }

  AnnotationPath path;
  // Four points for each arc, plus the very first one.
  path.points.reserve(total * 4 + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const Point p = polygon[i];
    const Point d = Sub(polygon[(i + 1) % count], p);
    const double length = std::hypot(d.x, d.y);
    // Outward: to the right of a counter-clockwise edge.
    const Point normal = area > 0.0 ? Point{d.y / length, -d.x / length} : Point{-d.y / length, d.x / length};
    const double k = static_cast<double>(arcs[i]);
    for (std::size_t j = 0; j < arcs[i]; ++j) {
      // An arc's point 0 is the previous arc's point 4, so only the first arc of the path emits
      // it.
      for (int m = path.points.empty() ? 0 : 1; m <= 4; ++m) {
        // t is the fraction of the whole edge: the middle (m = 2) of arc j = 2 out of 8 lies at
        // 2.5 / 8 = 0.3125.
        const double t = (static_cast<double>(j) + m / 4.0) / k;
        // At amplitude 4 the five points bulge by 0, 2.83, 4, 2.83 and 0, so neighbouring arcs
        // meet on the edge itself.
        const double bulge = std::sin(m * std::numbers::pi / 4.0) * amplitude;
        path.points.push_back(Add(Add(p, Scale(d, t)), Scale(normal, bulge)));
      }
    }
  }
  if (path.points.size() < 3 || !AllFinite(path.points)) return std::nullopt;
  path.closed = path.filled = true;
  return path;
}

std::optional<AnnotationPath> RoundedRectanglePath(double x0, double y0, double x1, double y1, double rx,
                                                   double ry) {
  for (const double v : {x0, y0, x1, y1, rx, ry}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  // The corners must come in rising order; a swapped or empty rectangle is refused, not
  // normalised.
  if (!(x0 < x1) || !(y0 < y1) || rx < 0.0 || ry < 0.0) return std::nullopt;
  // Each radius is limited to half its own side, independently of the other: a 100 × 20 rectangle
  // with both radii 15 gets 15 by 10.
  const double g = std::min((x1 - x0) / 2.0, rx);
  const double h = std::min((y1 - y0) / 2.0, ry);
  AnnotationPath path;
  path.closed = path.filled = true;
  // A corner that is flat in either direction is no curve, so a plain rectangle is returned.
  if (g <= kEpsilon || h <= kEpsilon) {
    path.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return path;
  }
  // The centres run counter-clockwise from the corner at (x1, y0), in step with `start`, which
  // begins at -90 degrees and grows by 90 for each arc. Reordering one without the other would
  // turn the corners inside out.
  const Point centres[] = {{x1 - g, y0 + h}, {x1 - g, y1 - h}, {x0 + g, y1 - h}, {x0 + g, y0 + h}};
  for (int arc = 0; arc < 4; ++arc) {
    const double start = -std::numbers::pi / 2.0 + arc * std::numbers::pi / 2.0;
    for (int j = arc == 0 ? 0 : 1; j <= 8; ++j) {
      const double angle = start + j * std::numbers::pi / 16.0;
      path.points.push_back({centres[arc].x + g * std::cos(angle), centres[arc].y + h * std::sin(angle)});
    }
  }
  if (!AllFinite(path.points)) return std::nullopt;
  return path;
}

// t multiplies `direction` as given, so it is a distance only for a unit vector. On false the
// vector is unchanged.
bool AppendPointAlong(std::vector<Point>& points, Point base, Point direction, double t) {
  const Point p = Add(base, Scale(direction, t));
  if (!IsFinite(p)) return false;
  points.push_back(p);
  return true;
}

bool SegmentsIntersect(Point p, Point q, Point r, Point s, double tolerance) {
  // d1 and d2 tell on which side of line rs the points p and q lie, d3 and d4 the same for r and s
  // against pq. The segments cross when both pairs differ in sign: (0, 0)–(2, 2) and (0, 2)–(2, 0)
  // give -4, 4, 4, -4.
  const double d1 = Cross(Sub(s, r), Sub(p, r));
  const double d2 = Cross(Sub(s, r), Sub(q, r));
  const double d3 = Cross(Sub(q, p), Sub(r, p));
  const double d4 = Cross(Sub(q, p), Sub(s, p));
  if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0))) {
    return true;
  }
  // An end point on the other segment: collinear with it and inside its
  // bounding box.
  const auto on_segment = [](Point a, Point b, Point point) {
    return point.x >= std::min(a.x, b.x) - kEpsilon && point.x <= std::max(a.x, b.x) + kEpsilon &&
           point.y >= std::min(a.y, b.y) - kEpsilon && point.y <= std::max(a.y, b.y) + kEpsilon;
  };
  // Touching counts as intersecting. `tolerance` bounds a cross product, twice a triangle's area,
  // and not a distance, so callers scale it to the size of their figure.
  return (std::abs(d1) <= tolerance && on_segment(r, s, p)) || (std::abs(d2) <= tolerance && on_segment(r, s, q)) ||
         (std::abs(d3) <= tolerance && on_segment(p, q, r)) || (std::abs(d4) <= tolerance && on_segment(p, q, s));
}

// The points must follow the outline. Corners listed in Z order, such as (0, 1), (1, 1), (0, 0),
// (1, 0), sum to zero area and are refused.
bool IsUsableQuad(std::span<const Point> points) {
  if (points.size() != 4 || !AllFinite(points)) return false;
  const auto [min_x, max_x] = std::ranges::minmax(
      {points[0].x, points[1].x, points[2].x, points[3].x});
  const auto [min_y, max_y] = std::ranges::minmax(
      {points[0].y, points[1].y, points[2].y, points[3].y});
  const double width = max_x - min_x;
  const double height = max_y - min_y;
  // Written as negated comparisons so that NaN would fail as well.
  if (!(width > kEpsilon) || !(height > kEpsilon)) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const Point d = Sub(points[(i + 1) % 4], points[i]);
    if (!(std::hypot(d.x, d.y) > kEpsilon)) return false;
  }
  const double area = SignedAreaSum(points);
  // Scaled to the bounding box, because rounding errors in the products grow with it: a 200 × 50
  // box gives 1e-6, and boxes under one square unit use 1e-10.
  const double tolerance = std::max(1.0, width * height) * 1e-10;
  if (!std::isfinite(area) || !(std::abs(area) > tolerance)) return false;
  // Only the two pairs of opposite edges are tested; adjacent edges share a corner and would count
  // as touching.
  return !SegmentsIntersect(points[0], points[1], points[2], points[3], tolerance) &&
         !SegmentsIntersect(points[1], points[2], points[3], points[0], tolerance);
}

}  // namespace nxpdf::pdf
