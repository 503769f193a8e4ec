/*
 * Turns lists of polylines in PDF space into a single page shape, with one subpath for each
 * polyline. The points are counted and reserved as a whole before any are mapped, so a shape is
 * added complete or not at all. AddMappedQuad works on its own: it fills a polyline list with
 * points already in page space, whereas the stroke functions map the points they are given.
 */
#include "pdf/annotation_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/annotation_properties.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"

namespace nxpdf::pdf {

void AnnotationStrokeShapes::AddAnnotationPathsShape(AnnotationShapeKind kind,
                                                     const std::vector<std::vector<PagePoint>>& polylines,
                                                     const std::optional<RgbTriple>& fill) {
  AddAnnotationStrokeShape(kind, polylines, fill, false);
}

bool AnnotationStrokeShapes::AddAnnotationStrokeShape(AnnotationShapeKind kind,
                                                      const std::vector<std::vector<PagePoint>>& polylines,
                                                      const std::optional<RgbTriple>& fill, bool solid_only) {
  if (polylines.empty()) return false;
  std::uint64_t total = 0;
  for (const std::vector<PagePoint>& polyline : polylines) {
    // Tests the room left before adding, so the total cannot wrap round and ask the budget for too
    // few points.
    if (polyline.size() > std::numeric_limits<std::uint64_t>::max() - total) return false;
    total += polyline.size();
  }
  // Lists holding only empty polylines stop here, before the budget is touched.
  if (total == 0 || !ReserveAnnotationGeometry(document, state.geometry, total)) return false;
  AnnotationShape shape;
  shape.kind = kind;
  shape.stroke_color = stroke_color;
  shape.opacity = opacity;
  shape.line_width = line_width;
  shape.fill_color = fill;
  if (!solid_only) shape.dash_array = ReadBorderDashArray(document, *annotation.dictionary);
  shape.subpaths.reserve(polylines.size());
  for (const std::vector<PagePoint>& polyline : polylines) {
    std::vector<PagePoint> mapped;
    mapped.reserve(polyline.size());
    for (const PagePoint& point : polyline) mapped.push_back(MapPointToPageSpace(input, annotation, point));
    shape.subpaths.push_back(std::move(mapped));
  }
  input.shapes.push_back(std::move(shape));
  return true;
}

void AddMappedQuad(const PageInput& input, const Annotation& annotation, const std::array<PagePoint, 4>& quad,
                   std::vector<std::vector<PagePoint>>& polylines) {
  std::vector<PagePoint> mapped;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const PagePoint& point : quad) {
    const PagePoint m = MapPointToPageSpace(input, annotation, point);
    // One corner that is not finite drops the whole quad. The list is still untouched then, as it
    // is appended to only at the end.
    if (!std::isfinite(m[0]) || !std::isfinite(m[1])) return;
    x0 = std::min(x0, m[0]);
    x1 = std::max(x1, m[0]);
    y0 = std::min(y0, m[1]);
    y1 = std::max(y1, m[1]);
    mapped.push_back(m);
  }
  // Rejects quads that collapse to a line or point, such as corners that all have x = 10.
  if (!(x1 > x0) || !(y1 > y0)) return;
  polylines.push_back(std::move(mapped));
}

double ReadOptionalNumber(Document& document, const PdfDictionary& annotation, std::string_view key,
                          double fallback) {
  return ReadOptionalFiniteNumber(document, annotation, key).value_or(fallback);
}

}  // namespace nxpdf::pdf
