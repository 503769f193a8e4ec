/*
 * Clips one glyph to a rectangle and measures glyph boxes, with ems on the outside and font units
 * within. BuildGlyphClip checks its input, loads the outline through FreeType, sends each contour
 * through four half-plane passes and passes the remaining polygons to
 * ReplaceGlyphsInOutlineTemplate. Curved outlines are refused, because the clipper works on
 * straight edges only. MeasureGlyphBounds is a separate path that walks the Unicode charmap and
 * shares just the load flags.
 */
#include "fonts/glyph_clip.h"

#include <cmath>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_freetype.h"
#include "fonts/sfnt_outline.h"

namespace nxpdf::fonts {
namespace {

// FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP: font units.
constexpr FT_Int32 kUnscaledLoad = 11;

core::ErrorResult Refuse() {
  return core::MakeErrorResult(core::Unsupported, "Glyph clip requires a bounded polygonal font");
}

}  // namespace

ClipPolygon ClipPolygonToHalfPlane(const ClipPolygon& polygon, ClipAxis axis, double bound, ClipSide side) {
  ClipPolygon out;
  if (polygon.empty()) return out;
  auto coord = [axis](const std::pair<double, double>& p) { return axis == ClipAxis::X ? p.first : p.second; };
  auto inside = [&](const std::pair<double, double>& p) {
    return side == ClipSide::KeepAtOrAbove ? coord(p) >= bound : coord(p) <= bound;
  };
  // Starting from the last vertex makes the closing edge of the polygon the first one examined.
  std::pair<double, double> previous = polygon.back();
  for (const auto& vertex : polygon) {
    if (inside(previous) != inside(vertex)) {
      // The two ends lie on different sides, so their coordinates differ and the divisor is not
      // zero. For X, bound 100 and an edge from (0, 0) to (200, 50), t is 0.5 and the point added
      // is (100, 25).
      const double t = (bound - coord(previous)) / (coord(vertex) - coord(previous));
      if (axis == ClipAxis::X) {
        // The bound itself is stored, not an interpolated value, so the new point lies exactly on
        // the clip line. It goes in before the vertex, which keeps the contour's direction.
        out.emplace_back(bound, previous.second + (vertex.second - previous.second) * t);
      } else {
        out.emplace_back(previous.first + (vertex.first - previous.first) * t, bound);
      }
    }
    if (inside(vertex)) out.push_back(vertex);
    previous = vertex;
  }
  return out;
}

core::Result<std::vector<std::uint8_t>> BuildGlyphClip(std::span<const std::uint8_t> program, std::uint32_t code,
                                                       const GlyphClipRect& rect) {
  if (program.empty() || program.size() > 0x400000) return Refuse();
  for (double v : {rect.left, rect.bottom, rect.right, rect.top}) {
    if (!std::isfinite(v)) return Refuse();
  }
  // Rectangles without width or height are refused along with reversed ones.
  if (!(rect.left < rect.right) || !(rect.bottom < rect.top)) return Refuse();
  auto summary = ParseSfntTableDirectory(program);
  if (!summary || !summary->embedding_permitted) return Refuse();

  std::vector<TrueTypeGlyphOutline> outlines;
  FT_UInt glyph = 0;
  {
    // The face lives only in this block; outlines and glyph are declared outside because the
    // rewrite below needs them afterwards.
    FreeTypeFace face(program);
    FT_Face f = face.get();
    if (f == nullptr) return Refuse();
    const double units = f->units_per_EM;
    if (units == 0 || f->num_glyphs < 1 || f->num_glyphs > 256) return Refuse();
    if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0) return Refuse();
    glyph = FT_Get_Char_Index(f, code);
    if (glyph == 0) return Refuse();
    // One slot per glyph of the font; only the clipped glyph's slot is filled.
    outlines.resize(static_cast<std::size_t>(f->num_glyphs));
    if (FT_Load_Glyph(f, glyph, kUnscaledLoad) != 0 || f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return Refuse();
    const FT_Outline& outline = f->glyph->outline;
    // FreeType counts points in a short, so the 65536-point bound always holds.
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
      const int last = outline.contours[c];
      // Contour ends have to rise and stay within the point array; otherwise the loop below would
      // read outside it.
      if (last < first || last >= outline.n_points) return Refuse();
      ClipPolygon polygon;
      for (int p = first; p <= last; ++p) {
        if (FT_CURVE_TAG(outline.tags[p]) != FT_CURVE_TAG_ON) return Refuse();
        polygon.emplace_back(static_cast<double>(outline.points[p].x), static_cast<double>(outline.points[p].y));
      }
      first = last + 1;
      // Ems become font units here: with 1000 units per em, a left edge of 0.1 cuts at x = 100.
      polygon = ClipPolygonToHalfPlane(polygon, ClipAxis::X, units * rect.left, ClipSide::KeepAtOrAbove);
      polygon = ClipPolygonToHalfPlane(polygon, ClipAxis::X, units * rect.right, ClipSide::KeepAtOrBelow);
      polygon = ClipPolygonToHalfPlane(polygon, ClipAxis::Y, units * rect.bottom, ClipSide::KeepAtOrAbove);
      polygon = ClipPolygonToHalfPlane(polygon, ClipAxis::Y, units * rect.top, ClipSide::KeepAtOrBelow);
      // The contour lies outside the rectangle or has shrunk to a point or line; the glyph's other
      // contours still count.
      if (polygon.size() < 3) continue;
      TrueTypeContour contour;
      for (const auto& [x, y] : polygon) {
        if (!AppendOutlinePoint(contour, {x, y})) return Refuse();
      }
      if (contour.size() >= 3) outlines[glyph].push_back(std::move(contour));
    }
  }
  // Nothing of the glyph is left inside the rectangle, which is a refusal and not an empty glyph.
  if (outlines[glyph].empty()) return Refuse();
  return ReplaceGlyphsInOutlineTemplate(program, outlines, {}, {static_cast<std::uint16_t>(glyph), true}, false);
}

std::shared_ptr<const CharacterBoundsMap> MeasureGlyphBounds(std::span<const std::uint8_t> program) {
  if (program.empty() || program.size() > 0x4000000) return nullptr;
  FreeTypeFace face(program);
  FT_Face f = face.get();
  if (f == nullptr || f->units_per_EM == 0 || FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0) return nullptr;
  const double units = f->units_per_EM;
  auto bounds = std::make_shared<CharacterBoundsMap>();
  // Several characters may share a glyph, so each glyph is loaded once. An empty optional
  // remembers a failed load and keeps it from being tried again.
  std::unordered_map<FT_UInt, std::optional<GlyphBox>> cache;
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(f, &glyph);
  // FreeType reports the end of the charmap with glyph 0; the visit count caps the walk at 131072
  // characters.
  for (std::size_t visited = 0; glyph != 0 && visited < 0x20000 && code <= 0x10FFFF;
       ++visited, code = FT_Get_Next_Char(f, code, &glyph)) {
    auto [it, missing] = cache.try_emplace(glyph);
    if (missing) {
      FT_BBox box;
      if (FT_Load_Glyph(f, glyph, kUnscaledLoad) == 0 && f->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
          FT_Outline_Get_BBox(&f->glyph->outline, &box) == 0) {
        it->second = GlyphBox{box.xMin / units, box.yMin / units, box.xMax / units, box.yMax / units};
      }
    }
    if (it->second) bounds->try_emplace(static_cast<std::uint32_t>(code), *it->second);
  }
  return bounds;
}

}  // namespace nxpdf::fonts
