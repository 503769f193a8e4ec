/*
 * Paints shadings into RGBA pictures with a matching shape plane. RasterizeShading narrows a box
 * in layout space and checks the shading; types 1 to 3 are then evaluated per pixel through the
 * inverse CTM, while mesh types are drawn as triangles in layout space. Patches are first split by
 * SubdividePatch into triangles until they are flat enough. Clipping to the shading's bounding box
 * and to the painted shape follows, and FinishFallback ends the work. Shading patterns take the
 * same path after RasterizeShadingPattern has merged the pattern's graphics state into copies of
 * the shape and state.
 */
#include "pdf/raster/shading_raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "pdf/graphics/color_operators.h"
#include "pdf/raster/fallback_conventions.h"
#include "pdf/raster/raster_fallbacks.h"
#include "image/rgba_raster.h"

namespace nxpdf::pdf {
namespace {

// Divides the byte limit to give the number of triangles that patch subdivision may produce;
// kMaxTriangles caps that number however large the limit is.
constexpr std::size_t kBytesPerTriangle = 88;
constexpr std::size_t kMaxTriangles = 1000000;

std::uint8_t RoundByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// Shading space of a layout point, through the inverse CTM.
struct InverseCtm {
  Matrix m;
  double det;
  // Undoes the translation and the vertical flip, then applies the inverse of the 2 x 2 part. With
  // a CTM of 2 0 0 2 10 20 and a page height of 100, layout point (30, 60) gives x = 20 and y =
  // 20, and so (10, 10) in shading space.
  Point Map(double layout_x, double layout_y, double page_height) const {
    const double x = layout_x - m[4];
    const double y = page_height - layout_y - m[5];
    return Point{(x * m[3] - y * m[2]) / det, (y * m[0] - x * m[1]) / det};
  }
};

// Projects the point onto the axis: 0 at the start, 1 at the end, and beyond that range outside
// them, which RampColor tests against the extend flags. For an axis from (0, 0) to (10, 0), point
// (5, 3) gives 50 / 100 = 0.5. CheckShadingType has to rule out a zero-length axis first, as its
// squared length is the divisor.
std::optional<double> AxialParameter(const ShadingResource& s, Point p) {
  const auto& c = s.coords;
  const double dx = c[2] - c[0];
  const double dy = c[3] - c[1];
  return ((p.x - c[0]) * dx + (p.y - c[1]) * dy) / (dx * dx + dy * dy);
}

// Finds s such that the point lies on the circle with centre c0 + s * (dx, dy) and radius r0 + s *
// dr. Squaring the distance equation gives qa * s^2 + qb * s + qc = 0. No value means that no
// circle of the family was found for the point.
std::optional<double> RadialParameter(const ShadingResource& sh, Point p) {
  const auto& c = sh.coords;
  const double dx = c[3] - c[0];
  const double dy = c[4] - c[1];
  const double r0 = c[2];
  const double dr = c[5] - c[2];
  const double px = p.x - c[0];
  const double py = p.y - c[1];
  const double qa = dx * dx + dy * dy - dr * dr;
  const double qb = -2.0 * (px * dx + py * dy + r0 * dr);
  const double qc = px * px + py * py - r0 * r0;
  // Tolerance relative to the largest coefficient, so that the tests against zero work alike for
  // tiny and huge coordinates.
  const double eps = std::max({std::abs(qa), std::abs(qb), std::abs(qc)}) * std::ldexp(1.0, -46);
  double s = 0.0;
  // The quadratic term vanishes when the centres are as far apart as the radii differ, and the
  // equation becomes linear. Circles from (0, 0) with radius 0 to (10, 0) with radius 10 and the
  // point (5, 5) give qb = -100 and qc = 50, so s = 0.5.
  if (std::abs(qa) <= eps) {
    if (std::abs(qb) <= eps) return std::nullopt;
    s = -qc / qb;
  } else {
    double disc = qb * qb - 4.0 * qa * qc;
    // A discriminant just below zero is taken as rounding at a tangent point and raised to 0; a
    // clearly negative one means that no circle passes through the point.
    if (disc < -eps) return std::nullopt;
    disc = std::max(disc, 0.0);
    const double root = std::sqrt(disc);
    double small = (-qb - root) / (2.0 * qa);
    double large = (-qb + root) / (2.0 * qa);
    // A negative qa reverses the order of the two roots.
    if (small > large) std::swap(small, large);
    // Here the start circle contains the end circle, and the larger root can belong to a negative
    // radius. For concentric circles shrinking from radius 10 to 0, a point at distance 5 has the
    // roots 0.5 and 1.5 with radii 5 and -5, so the smaller one is wanted.
    if (dr < 0.0 && std::hypot(dx, dy) < -dr) {
      s = (small >= 0.0 || sh.extend[0]) ? small : large;
    } else {
      // Later circles paint over earlier ones, so the larger root wins unless it lies past an end
      // that is not extended. For two circles of radius 5 centred at 0 and 20, the point at 10 has
      // the roots 0.25 and 0.75 and takes the colour at 0.75.
      s = (large <= 1.0 || sh.extend[1]) ? large : small;
    }
  }
  if (!std::isfinite(s) || r0 + s * dr < -eps) return std::nullopt;
  return s;
}

// Before the start or past the end there is a colour only if that side is extended, and then it is
// the end colour. The nearest of the 256 entries is taken without blending: t = 0.5 gives 127.5,
// which rounds to entry 128.
std::optional<Rgba> RampColor(const ShadingResource& s, std::optional<double> t) {
  if (!t) return std::nullopt;
  if (*t < 0.0 && !s.extend[0]) return std::nullopt;
  if (*t > 1.0 && !s.extend[1]) return std::nullopt;
  const long index = std::lround(std::clamp(*t, 0.0, 1.0) * 255.0);
  return s.color_table[static_cast<std::size_t>(std::clamp(index, 0L, 255L))];
}

// Samples the precomputed colour grid of a function-based shading. The shading's own matrix is
// inverted to reach the function's domain, and points outside the domain get no colour.
// CheckShadingType guarantees the non-zero determinant and the n x n grid used here.
std::optional<Rgba> FunctionColor(const ShadingResource& s, Point p) {
  const auto [a, b, c, d, e, f] = s.matrix;
  const double det = a * d - b * c;
  const double x = p.x - e;
  const double y = p.y - f;
  const double u = (x * d - y * c) / det;
  const double v = (y * a - x * b) / det;
  const auto& dom = s.domain;  // x0, x1, y0, y1
  if (!(u >= dom[0] && u <= dom[1] && v >= dom[2] && v <= dom[3])) return std::nullopt;
  const int n = s.grid_size;
  // Grid nodes sit on the domain's edges, so n nodes span n - 1 steps. With n = 3 and a domain
  // from 0 to 1, u = 0.75 gives gx = 1.5: halfway between columns 1 and 2. A domain of no width
  // stays on column 0.
  const double gx = dom[1] != dom[0] ? (u - dom[0]) / (dom[1] - dom[0]) * (n - 1) : 0.0;
  const double gy = dom[3] != dom[2] ? (v - dom[2]) / (dom[3] - dom[2]) * (n - 1) : 0.0;
  const int i = std::clamp(static_cast<int>(std::floor(gx)), 0, n - 1);
  const int j = std::clamp(static_cast<int>(std::floor(gy)), 0, n - 1);
  const double fx = gx - i;
  const double fy = gy - j;
  // On the far edge gx equals n - 1, and the neighbour would be one past the grid. Clamping it is
  // harmless because its weight is 0 there.
  const int i1 = std::min(i + 1, n - 1);
  const int j1 = std::min(j + 1, n - 1);
  const auto at = [&](int col, int row) -> const Rgba& {
    return s.grid[static_cast<std::size_t>(col) + static_cast<std::size_t>(n) * static_cast<std::size_t>(row)];
  };
  Rgba out{};
  for (int ch = 0; ch < 4; ++ch) {
    const double top = (1.0 - fx) * at(i, j)[ch] + fx * at(i1, j)[ch];
    const double bottom = (1.0 - fx) * at(i, j1)[ch] + fx * at(i1, j1)[ch];
    out[ch] = RoundByte(top * (1.0 - fy) + bottom * fy);
  }
  return out;
}

// Guards the divisions and table lookups of the per-pixel functions, so it has to pass before any
// pixel is evaluated. Mesh types are accepted without a test here.
core::Result<void> CheckShadingType(const ShadingResource& s) {
  const auto& c = s.coords;
  if (s.type == 2) {
    const double length = (c[2] - c[0]) * (c[2] - c[0]) + (c[3] - c[1]) * (c[3] - c[1]);
    if (!std::isfinite(length) || !(length > 0.0)) {
      return core::MakeErrorResult(core::MalformedPdf, "Axial shading has a degenerate axis");
    }
  } else if (s.type == 3) {
    if (std::abs(c[3] - c[0]) < 1e-12 && std::abs(c[4] - c[1]) < 1e-12 && std::abs(c[5] - c[2]) < 1e-12) {
      return core::MakeErrorResult(core::MalformedPdf, "Radial shading has identical start and end circles");
    }
  } else if (s.type == 1) {
    const double det = s.matrix[0] * s.matrix[3] - s.matrix[1] * s.matrix[2];
    // The grid size is tested for its sign before it is widened, so a negative one counts as 0
    // instead of a huge number; the test for at least 2 then refuses it.
    const std::uint64_t n = s.grid_size > 0 ? static_cast<std::uint64_t>(s.grid_size) : 0;
    if (!std::isfinite(det) || std::abs(det) < 1e-12 || s.grid_size < 2 || s.grid.size() != n * n) {
      return core::MakeErrorResult(core::MalformedPdf, "Function-based shading has an invalid matrix or color table");
    }
  }
  return core::MakeValueResult();
}

// Where triangles are painted. Bitmap, plane and box are references, so they must outlive the
// canvas. The two constants are written to every painted pixel: alpha into the bitmap and shape
// into the plane.
struct MeshCanvas {
  RgbaBitmap& bitmap;
  std::vector<std::uint8_t>& plane;
  const Rectangle& box;
  std::uint8_t alpha;
  std::uint8_t shape;
};

// Tests each pixel centre in the triangle's clipped bounds with barycentric weights. Painted
// pixels are overwritten, not blended, so later triangles cover earlier ones and the background.
void PaintTriangle(const ShadingResource& s, const TextState& state, double page_height, const MeshTriangle& tri,
                   const MeshCanvas& canvas) {
  const Point p1 = TransformPoint(state, page_height, tri.x0, tri.y0);
  const Point p2 = TransformPoint(state, page_height, tri.x1, tri.y1);
  const Point p3 = TransformPoint(state, page_height, tri.x2, tri.y2);
  // Twice the signed area. The weights are divided by it with its sign, so both windings work; a
  // triangle without area has no weights and is skipped.
  const double a2 = (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x);
  if (!std::isfinite(a2) || std::abs(a2) < 1e-12) return;
  const Rectangle& box = canvas.box;
  const double left = std::max({std::min({p1.x, p2.x, p3.x}), box[0]});
  const double top = std::max({std::min({p1.y, p2.y, p3.y}), box[1]});
  const double right = std::min({std::max({p1.x, p2.x, p3.x}), box[2]});
  const double bottom = std::min({std::max({p1.y, p2.y, p3.y}), box[3]});
  if (!(left < right) || !(top < bottom)) return;
  const double w = canvas.bitmap.width;
  const double h = canvas.bitmap.height;
  // The first index is rounded down and the last, which is excluded, is rounded up. Both are
  // clamped to the bitmap, so that rounding at the box edge cannot lead to a write outside it.
  const auto first = [](double v, double n) { return static_cast<std::uint32_t>(std::clamp(std::floor(v), 0.0, n - 1)); };
  const auto last = [](double v, double n) { return static_cast<std::uint32_t>(std::clamp(std::ceil(v), 0.0, n)); };
  const std::uint32_t i0 = first((left - box[0]) * kFallbackScale, w);
  const std::uint32_t i1 = last((right - box[0]) * kFallbackScale, w);
  const std::uint32_t j0 = first((top - box[1]) * kFallbackScale, h);
  const std::uint32_t j1 = last((bottom - box[1]) * kFallbackScale, h);
  for (std::uint32_t j = j0; j < j1; ++j) {
    const double y = box[1] + (j + 0.5) / kFallbackScale;
    for (std::uint32_t i = i0; i < i1; ++i) {
      const double x = box[0] + (i + 0.5) / kFallbackScale;
      const double w1 = ((p2.x - x) * (p3.y - y) - (p2.y - y) * (p3.x - x)) / a2;
      const double w2 = ((p1.y - y) * (p3.x - x) - (p1.x - x) * (p3.y - y)) / a2;
      const double w3 = 1.0 - w1 - w2;
      // The small tolerance lets a pixel centre on a shared edge count as inside both triangles,
      // so rounding leaves no gap between neighbours.
      if (w1 < -1e-9 || w2 < -1e-9 || w3 < -1e-9) continue;
      Rgba color{};
      if (s.parametric) {
        // A parametric mesh interpolates the parameter and then looks up the colour. Interpolating
        // the corner colours instead would lose every ramp colour that lies between them.
        color = LookupShadingRamp(s, w1 * tri.t0 + w2 * tri.t1 + w3 * tri.t2);
      } else {
        for (int ch = 0; ch < 3; ++ch) {
          color[ch] = RoundByte(w1 * tri.color0[ch] + w2 * tri.color1[ch] + w3 * tri.color2[ch]);
        }
      }
      const std::uint64_t k = std::uint64_t{j} * canvas.bitmap.width + i;
      std::uint8_t* out = &canvas.bitmap.pixels[k * 4];
      out[0] = color[0];
      out[1] = color[1];
      out[2] = color[2];
      out[3] = canvas.alpha;
      canvas.plane[k] = canvas.shape;
    }
  }
}

// Types 4 and 5 already hold triangles. The remaining mesh types hold patches, which are all
// subdivided before the first triangle is painted, so going over the limit leaves the canvas
// untouched.
core::Result<void> PaintMesh(const ShadingResource& s, const TextState& state, double page_height,
                             std::uint64_t byte_limit, const MeshCanvas& canvas) {
  if (s.type == 4 || s.type == 5) {
    for (const MeshTriangle& tri : s.triangles) PaintTriangle(s, state, page_height, tri, canvas);
    return core::MakeValueResult();
  }
  // One limit for all patches together, since they append to the same vector. A byte limit of 8800
  // allows 8800 / 88 = 100 triangles.
  const std::size_t limit =
      static_cast<std::size_t>(std::min<std::uint64_t>(byte_limit / kBytesPerTriangle, kMaxTriangles));
  std::vector<MeshTriangle> triangles;
  for (const MeshPatch& patch : s.patches) {
    const PatchSubdivision work{s, state.ctm, page_height, patch, triangles, limit};
    const PatchVertex e00 = EvaluatePatchPoint(s, state.ctm, page_height, patch, 0.0, 0.0);
    const PatchVertex e10 = EvaluatePatchPoint(s, state.ctm, page_height, patch, 1.0, 0.0);
    const PatchVertex e11 = EvaluatePatchPoint(s, state.ctm, page_height, patch, 1.0, 1.0);
    const PatchVertex e01 = EvaluatePatchPoint(s, state.ctm, page_height, patch, 0.0, 1.0);
    if (!SubdividePatch(work, 0.0, 0.0, 1.0, 1.0, e00, e10, e11, e01, 0)) {
      return core::MakeErrorResult(core::LimitExceeded, "PDF patch shading exceeds the triangle limit");
    }
  }
  for (const MeshTriangle& tri : triangles) PaintTriangle(s, state, page_height, tri, canvas);
  return core::MakeValueResult();
}

// Cubic Bernstein weight; a k outside 0 to 2 is treated as 3. The four weights sum to 1, and at u
// = 0 or u = 1 only the first or the last is non-zero, so a curve meets its end points exactly.
double Bernstein(int k, double u) {
  const double v = 1.0 - u;
  switch (k) {
    case 0: return v * v * v;
    case 1: return 3.0 * u * v * v;
    case 2: return 3.0 * u * u * v;
    default: return u * u * u;
  }
}

double Distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

}  // namespace

// Unlike RampColor, this takes t in the shading's own range and blends two neighbouring entries.
// With a range from 0 to 2, t = 0.5 lands at 63.75: a quarter of entry 63 and three quarters of
// entry 64. Values outside the range take the end colours, and an empty range or a NaN takes entry
// 0.
Rgba LookupShadingRamp(const ShadingResource& shading, double t) {
  const double t0 = shading.t_range[0];
  const double t1 = shading.t_range[1];
  const double u = t0 != t1 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 0.0;
  const double p = (std::isnan(u) ? 0.0 : u) * 255.0;
  const std::size_t i = static_cast<std::size_t>(std::floor(p));
  const double f = p - static_cast<double>(i);
  const Rgba& lo = shading.color_table[i];
  // At the end of the range i is 255, and the upper neighbour has to stay inside the table; its
  // weight is 0 there.
  const Rgba& hi = shading.color_table[std::min<std::size_t>(i + 1, 255)];
  Rgba out{};
  for (int ch = 0; ch < 4; ++ch) out[ch] = RoundByte(lo[ch] * (1.0 - f) + hi[ch] * f);
  return out;
}

// Gives a patch point in both spaces: x and y in shading space for the triangles, page_x and
// page_y in layout space for the flatness test. Corners go round the patch as (0, 0), (1, 0), (1,
// 1), (0, 1), and the parameters and colours at them are weighted bilinearly in that order.
PatchVertex EvaluatePatchPoint(const ShadingResource& shading, const Matrix& ctm, double page_height,
                               const MeshPatch& patch, double s, double t) {
  const auto& P = patch.points;
  double x = 0.0;
  double y = 0.0;
  if (shading.type == 7) {
    // Row and column of each control point in the tensor grid, in stream order.
    static constexpr std::array<std::array<int, 2>, 16> kGrid{{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2},
                                                               {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1},
                                                               {1, 1}, {2, 1}, {2, 2}, {1, 2}}};
    for (std::size_t k = 0; k < 16; ++k) {
      const double weight = Bernstein(kGrid[k][0], s) * Bernstein(kGrid[k][1], t);
      x += weight * P[k][0];
      y += weight * P[k][1];
    }
  } else {
    // Coons patch from twelve boundary points. The two blends between opposite edges each include
    // the corners, so the bilinear corner surface is taken off once. At s = t = 0 this is P[0] +
    // P[0] - P[0] = P[0].
    for (int axis = 0; axis < 2; ++axis) {
      const auto curve = [&](int a, int b, int c, int d, double u) {
        return Bernstein(0, u) * P[a][axis] + Bernstein(1, u) * P[b][axis] + Bernstein(2, u) * P[c][axis] +
               Bernstein(3, u) * P[d][axis];
      };
      // c1 and c2 run along s at t = 0 and t = 1, d1 and d2 along t at s = 0 and s = 1. The points
      // go round the boundary, so the indices of c2 and d1 are read backwards to make opposite
      // curves run the same way.
      const double c1 = curve(0, 1, 2, 3, s);
      const double c2 = curve(9, 8, 7, 6, s);
      const double d1 = curve(0, 11, 10, 9, t);
      const double d2 = curve(3, 4, 5, 6, t);
      const double corners = (1 - s) * (1 - t) * P[0][axis] + s * (1 - t) * P[3][axis] + s * t * P[6][axis] +
                             (1 - s) * t * P[9][axis];
      const double value = (1 - t) * c1 + t * c2 + (1 - s) * d1 + s * d2 - corners;
      (axis == 0 ? x : y) = value;
    }
  }
  PatchVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.page_x = ctm[0] * x + ctm[2] * y + ctm[4];
  vertex.page_y = page_height - (ctm[1] * x + ctm[3] * y + ctm[5]);
  const std::array<double, 4> w{(1 - s) * (1 - t), s * (1 - t), s * t, (1 - s) * t};
  if (shading.parametric) {
    for (std::size_t k = 0; k < 4; ++k) vertex.parameter += w[k] * patch.t[k];
    vertex.color = LookupShadingRamp(shading, vertex.parameter);
  } else {
    for (int ch = 0; ch < 4; ++ch) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) sum += w[k] * patch.colors[k][ch];
      vertex.color[ch] = RoundByte(sum);
    }
  }
  return vertex;
}

// Returns false once the limit is reached and leaves the vector as it is. Corners are stored in
// shading space, because PaintTriangle applies the CTM itself.
bool AppendMeshTriangle(std::vector<MeshTriangle>& triangles, std::size_t limit, const PatchVertex& v1,
                        const PatchVertex& v2, const PatchVertex& v3) {
  if (triangles.size() >= limit) return false;
  MeshTriangle tri;
  tri.x0 = v1.x;
  tri.y0 = v1.y;
  tri.x1 = v2.x;
  tri.y1 = v2.y;
  tri.x2 = v3.x;
  tri.y2 = v3.y;
  tri.color0 = v1.color;
  tri.color1 = v2.color;
  tri.color2 = v3.color;
  tri.t0 = v1.parameter;
  tri.t1 = v2.parameter;
  tri.t2 = v3.parameter;
  triangles.push_back(tri);
  return true;
}

// Splits the parameter rectangle into quarters until two flat triangles stand in for it. The
// corner vertices are passed down, so each call evaluates only five new points. False means that
// the triangle limit was hit; the && chains then stop the remaining quarters.
bool SubdividePatch(const PatchSubdivision& work, double s0, double t0, double s1, double t1, const PatchVertex& e00,
                    const PatchVertex& e10, const PatchVertex& e11, const PatchVertex& e01, int depth) {
  const double sm = (s0 + s1) / 2.0;
  const double tm = (t0 + t1) / 2.0;
  const auto at = [&](double s, double t) {
    return EvaluatePatchPoint(work.shading, work.ctm, work.page_height, work.patch, s, t);
  };
  const PatchVertex b = at(sm, t0);
  const PatchVertex r = at(s1, tm);
  const PatchVertex t = at(sm, t1);
  const PatchVertex l = at(s0, tm);
  const PatchVertex m = at(sm, tm);
  // Each midpoint against the middle of the chord it would replace.
  const std::array<std::array<const PatchVertex*, 3>, 5> checks{{{&b, &e00, &e10},
                                                                  {&r, &e10, &e11},
                                                                  {&t, &e01, &e11},
                                                                  {&l, &e00, &e01},
                                                                  {&m, &e00, &e11}}};
  // Largest deviation of any midpoint from its chord, in layout distance and in colour levels. The
  // centre is measured against the diagonal from e00 to e11 because the final two triangles share
  // that edge.
  double geometric = 0.0;
  double colour = 0.0;
  for (const auto& [mid, p, q] : checks) {
    geometric = std::max(geometric, Distance(mid->page_x, mid->page_y, (p->page_x + q->page_x) / 2.0,
                                             (p->page_y + q->page_y) / 2.0));
    for (int ch = 0; ch < 3; ++ch) {
      colour = std::max(colour, std::abs(mid->color[ch] - (p->color[ch] + q->color[ch]) / 2.0));
    }
  }
  // The first two levels always split, since an S-shaped edge can have its midpoint right on the
  // chord and look flat. After that a piece splits while it is off by more than a quarter pixel or
  // 1.5 colour levels. Depth 8 ends the recursion, at no more than 4^8 = 65536 pieces or 131072
  // triangles per patch.
  if (depth < 2 || (depth < 8 && (geometric * kFallbackScale > 0.25 || colour > 1.5))) {
    return SubdividePatch(work, s0, t0, sm, tm, e00, b, m, l, depth + 1) &&
           SubdividePatch(work, sm, t0, s1, tm, b, e10, r, m, depth + 1) &&
           SubdividePatch(work, s0, tm, sm, t1, l, m, t, e01, depth + 1) &&
           SubdividePatch(work, sm, tm, s1, t1, m, r, e11, t, depth + 1);
  }
  return AppendMeshTriangle(work.triangles, work.limit, e00, e10, e11) &&
         AppendMeshTriangle(work.triangles, work.limit, e00, e11, e01);
}

// The box is the page, cut down by the painted shape, the clip rectangle and the shading's
// bounding box. Bitmap, plane and all later coverage steps use this same box, so their pixels line
// up.
core::Result<layout::Image> RasterizeShading(const ShadingResource& shading, const ContentResources& resources,
                                             const TextState& state, double page_height, layout::Page& page,
                                             std::size_t depth, std::uint64_t byte_limit,
                                             const layout::Shape* path_shape) {
  byte_limit = ByteLimitOrNone(byte_limit);
  Rectangle box{0.0, 0.0, page.width, page_height};
  if (path_shape != nullptr) {
    const Rectangle painted = PaintedShapeBounds(*path_shape);
    box = Rectangle{std::max(painted[0], 0.0), std::max(painted[1], 0.0), std::min(painted[2], page.width),
                    std::min(painted[3], page_height)};
  }
  if (state.clip_rectangle) {
    const Rectangle& clip = *state.clip_rectangle;
    box = Rectangle{std::max(box[0], clip[0]), std::max(box[1], clip[1]), std::min(box[2], clip[2]),
                    std::min(box[3], clip[3])};
  }
  std::vector<ClipPath> bbox_clip;
  // Under rotation or skew the bounding box becomes a slanted quadrilateral. Its upright bounds
  // only shrink the raster; the exact outline is kept as a clip path and applied after painting.
  if (shading.bbox) {
    const auto& b = *shading.bbox;
    const std::array<Point, 4> corners{TransformPoint(state, page_height, b[0], b[1]),
                                       TransformPoint(state, page_height, b[2], b[1]),
                                       TransformPoint(state, page_height, b[2], b[3]),
                                       TransformPoint(state, page_height, b[0], b[3])};
    ClipPath quad;
    for (std::size_t k = 0; k < 4; ++k) {
      PathElement element;
      element.kind = k == 0 ? layout::kMoveTo : layout::kLineTo;
      element.x1 = corners[k].x;
      element.y1 = corners[k].y;
      quad.path.push_back(element);
    }
    PathElement close;
    close.kind = layout::kClosePath;
    quad.path.push_back(close);
    bbox_clip.push_back(std::move(quad));
    const Rectangle bounds = PointBounds(corners);
    box = Rectangle{std::max(box[0], bounds[0]), std::max(box[1], bounds[1]), std::min(box[2], bounds[2]),
                    std::min(box[3], bounds[3])};
  }
  // Negated comparisons, so that NaN bounds are refused along with empty ones.
  if (!(box[0] < box[2]) || !(box[1] < box[3])) {
    return core::MakeErrorResult(core::InvalidArgument, "PDF shading has empty paint bounds");
  }
  const InverseCtm inverse{state.ctm, state.ctm[0] * state.ctm[3] - state.ctm[1] * state.ctm[2]};
  if (!std::isfinite(inverse.det) || std::abs(inverse.det) < 1e-12) {
    return core::MakeErrorResult(core::MalformedPdf, "PDF shading has a singular transform");
  }
  core::Result<void> valid = CheckShadingType(shading);
  if (!valid) return core::PropagateError<layout::Image>(valid);
  const std::optional<RasterPixels> pixels = RasterPixelsFor(box);
  if (!pixels) return core::MakeErrorResult(core::LimitExceeded, "PDF shading raster dimensions exceed the limit");
  core::Result<RgbaBitmap> bitmap = AllocateRgbaBitmap(pixels->width, pixels->height, byte_limit, 0);
  if (!bitmap) return core::PropagateError<layout::Image>(bitmap);
  std::vector<std::uint8_t> plane(std::uint64_t{pixels->width} * pixels->height, 0);
  const double alpha = std::clamp(state.fill_alpha, 0.0, 1.0);
  const bool mesh = shading.type >= 4;
  // A mesh without a background has nothing to paint per pixel. With one, this pass lays the
  // background down first and the triangles then replace it where they fall.
  if (!mesh || shading.background) {
    for (std::uint32_t j = 0; j < pixels->height; ++j) {
      const double y = box[1] + (j + 0.5) / kFallbackScale;
      for (std::uint32_t i = 0; i < pixels->width; ++i) {
        const double x = box[0] + (i + 0.5) / kFallbackScale;
        const Point p = inverse.Map(x, y, page_height);
        std::optional<Rgba> color;
        if (shading.type == 1) {
          color = FunctionColor(shading, p);
        } else if (shading.type == 2) {
          color = RampColor(shading, AxialParameter(shading, p));
        } else if (shading.type == 3) {
          color = RampColor(shading, RadialParameter(shading, p));
        }
        // The background stands in wherever the shading gives no colour: outside the domain, or
        // past an end that is not extended.
        if (!color && shading.background) color = *shading.background;
        if (!color) continue;
        const std::uint64_t k = std::uint64_t{j} * pixels->width + i;
        std::uint8_t* out = &bitmap->pixels[k * 4];
        out[0] = (*color)[0];
        out[1] = (*color)[1];
        out[2] = (*color)[2];
        // The constant alpha goes into the bitmap, but into the plane only when alpha counts as
        // shape. For an opaque colour at alpha 0.5 the pixel gets 128, and the plane gets 128 or
        // 255.
        out[3] = RoundByte((*color)[3] * alpha);
        plane[k] = state.alpha_is_shape ? out[3] : (*color)[3];
      }
    }
  }
  if (mesh) {
    const std::uint8_t mesh_alpha = RoundByte(alpha * 255.0);
    const MeshCanvas canvas{*bitmap, plane, box, mesh_alpha,
                            state.alpha_is_shape ? mesh_alpha : static_cast<std::uint8_t>(255)};
    core::Result<void> painted = PaintMesh(shading, state, page_height, byte_limit, canvas);
    if (!painted) return core::PropagateError<layout::Image>(painted);
  }
  // Bitmap and plane are clipped alike; otherwise the plane would still claim shape where the
  // picture is already transparent.
  if (!bbox_clip.empty()) {
    core::Result<void> clipped = ApplyClipPathsToBitmap(*bitmap, box, bbox_clip, byte_limit);
    if (clipped) clipped = ApplyClipPathsToAlphaPlane(plane, pixels->width, pixels->height, box, bbox_clip, byte_limit);
    if (!clipped) return core::PropagateError<layout::Image>(clipped);
  }
  if (path_shape != nullptr) {
    core::Result<void> covered = ApplyShapeCoverage(*bitmap, plane, *path_shape, box, byte_limit);
    if (!covered) return core::PropagateError<layout::Image>(covered);
  }
  const FallbackCall call{resources, state, page_height, page, depth, byte_limit};
  return FinishFallback(std::move(*bitmap), std::move(plane), box, call, state.soft_mask.get());
}

// Works on copies of the shape and state, so the pattern's overrides do not reach the caller's
// later painting.
core::Result<layout::Image> RasterizeShadingPattern(const layout::Shape& shape, const ShadingPatternResource& pattern,
                                                    const ContentResources& resources, const TextState& state,
                                                    double page_height, layout::Page& page, std::size_t depth,
                                                    std::uint64_t byte_limit) {
  layout::Shape painted = shape;
  TextState pattern_state = state;
  if (pattern.graphics_state) {
    const GraphicsStateResource& gs = *pattern.graphics_state;
    // Has to come before the alpha overrides, which read the resulting flag to choose the shape
    // alpha: the alpha itself if alpha counts as shape, else 1.
    if (gs.alpha_is_shape) {
      pattern_state.alpha_is_shape = *gs.alpha_is_shape;
      if (painted.fills) painted.fill_shape_alpha = pattern_state.alpha_is_shape ? painted.fill_alpha : 1.0;
      if (painted.strokes) painted.stroke_shape_alpha = pattern_state.alpha_is_shape ? painted.stroke_alpha : 1.0;
    }
    if (gs.fill_alpha && painted.fills) {
      painted.fill_alpha = std::clamp(*gs.fill_alpha, 0.0, 1.0);
      painted.fill_shape_alpha = pattern_state.alpha_is_shape ? painted.fill_alpha : 1.0;
    }
    if (gs.stroke_alpha && painted.strokes) {
      painted.stroke_alpha = std::clamp(*gs.stroke_alpha, 0.0, 1.0);
      painted.stroke_shape_alpha = pattern_state.alpha_is_shape ? painted.stroke_alpha : 1.0;
    }
    // The flag is tested and not the mask, so a pattern state that sets an empty mask clears the
    // inherited one.
    if (gs.soft_mask_given) pattern_state.soft_mask = gs.soft_mask;
    if (gs.blend_mode) pattern_state.blend_mode = *gs.blend_mode;
  }
  // The pattern is anchored to the page matrix, not to the CTM in force when the shape is painted,
  // so transforms made since do not move it.
  pattern_state.ctm = ConcatenateMatrices(state.page_matrix, pattern.matrix);
  // The pattern's own graphics state takes effect in the pattern's space.
  if (pattern.graphics_state && pattern.graphics_state->soft_mask_given) pattern_state.soft_mask_ctm = pattern_state.ctm;
  // The opacity is carried by the fill and stroke alphas of the copied shape, so the state's own
  // alpha must not be multiplied into the pixels as well.
  pattern_state.fill_alpha = 1.0;
  core::Result<layout::Image> picture = RasterizeShading(pattern.shading, resources, pattern_state, page_height, page,
                                                         depth, byte_limit, &painted);
  if (!picture) return picture;
  picture->blend_mode = pattern_state.blend_mode;
  picture->paint_order = shape.paint_order;
  // The alternative text is looked up in the caller's state, while the blend mode above comes from
  // the merged one.
  picture->description = FindMarkedContentAltText(state);
  return picture;
}

// PlacePatternPart picks the part of the shape to paint and gets the rasterizer as a callback. The
// callback captures its arguments by reference, so it must not be kept beyond this call.
bool PlaceShadingPatternRaster(const ShadingPatternResource& pattern, bool fill, bool stroke,
                               const layout::Shape& shape, const ContentResources& resources,
                               const TextState& state, double page_height, layout::Page& page, std::size_t depth,
                               std::uint64_t byte_limit) {
  return PlacePatternPart(shape, fill, stroke, page, "shading", [&](const layout::Shape& part) {
    return RasterizeShadingPattern(part, pattern, resources, state, page_height, page, depth, byte_limit);
  });
}

}  // namespace nxpdf::pdf
