// Stand-in: the geometry is not built yet; every operation refuses.
#include "pdf/annotation_geometry.h"

namespace nxpdf::pdf {

std::optional<Matrix> PageRotationMatrix(Point, std::int32_t) { return std::nullopt; }
std::optional<Point> TransformPointByPageRotation(Point, Point, std::int32_t) { return std::nullopt; }
std::optional<Matrix> RotateMatrixAboutPivot(const Matrix&, Point, std::int32_t) { return std::nullopt; }
LineEndingStyle ParseLineEndingStyle(std::string_view) { return kLineEndingNone; }
std::optional<AnnotationPath> LineEndingPath(LineEndingStyle, Point, Point, double) { return std::nullopt; }
std::optional<LineGeometry> LineAnnotationGeometry(Point, Point, double, double, double, double, LineEndingStyle,
                                                   LineEndingStyle) {
  return std::nullopt;
}
std::optional<LineGeometry> PolylineWithEndings(std::span<const Point>, double, LineEndingStyle, LineEndingStyle) {
  return std::nullopt;
}
std::optional<AnnotationPath> CloudBorderPath(std::span<const Point>, double, double) { return std::nullopt; }
std::optional<AnnotationPath> RoundedRectanglePath(double, double, double, double, double, double) {
  return std::nullopt;
}
bool IsUsableQuad(std::span<const Point>) { return false; }
bool AppendPointAlong(std::vector<Point>&, Point, Point, double) { return false; }
bool SegmentsIntersect(Point, Point, Point, Point, double) { return false; }

}  // namespace nxpdf::pdf
