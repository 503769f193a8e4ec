// Geometry of annotations that page assembly draws itself: turning points and
// matrices by a multiple of 90 degrees about a pivot (NoRotate annotations on
// rotated pages), the outlines that stand in for missing appearances (line
// endings, lines with leader lines, polylines, cloudy borders, rounded
// rectangles) and the check of a QuadPoints quadrilateral. Everything works
// in PDF user space (y up) and refuses, rather than returns, a non-finite
// coordinate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "records/geometry.h"

namespace nxpdf::pdf {

struct AnnotationPath {
  std::vector<Point> points;
  bool closed = false;
  bool filled = false;
};

// The drawn segments of a line or polyline annotation and where its endings
// sit. The directions are unit vectors that point from each end into the
// line, as LineEndingPath expects them.
struct LineGeometry {
  std::vector<std::vector<Point>> subpaths;
  Point start;
  Point end;
  Point start_direction;
  Point end_direction;
};

enum LineEndingStyle : std::int32_t {
  kLineEndingNone = 0,
  kLineEndingSquare = 1,
  kLineEndingCircle = 2,
  kLineEndingDiamond = 3,
  kLineEndingOpenArrow = 4,
  kLineEndingClosedArrow = 5,
  kLineEndingButt = 6,
  kLineEndingROpenArrow = 7,
  kLineEndingRClosedArrow = 8,
  kLineEndingSlash = 9,
};

// The turn by `angle` degrees (a multiple of 90, counter-clockwise in y-up
// space) that keeps `pivot` fixed. None for other angles or a non-finite
// pivot.
std::optional<Matrix> PageRotationMatrix(Point pivot, std::int32_t angle);
std::optional<Point> TransformPointByPageRotation(Point point, Point pivot, std::int32_t angle);
// `matrix` first, then the turn about `pivot`.
std::optional<Matrix> RotateMatrixAboutPivot(const Matrix& matrix, Point pivot, std::int32_t angle);

// Case-sensitive; unknown names (and "None") are kLineEndingNone.
LineEndingStyle ParseLineEndingStyle(std::string_view name);
// The ending drawn at `end` for a line that leaves it along `direction`.
std::optional<AnnotationPath> LineEndingPath(LineEndingStyle style, Point end, Point direction, double line_width);
// A Line annotation from P1 to P2 with leader length LL, leader extension LLE
// and leader offset LLO.
std::optional<LineGeometry> LineAnnotationGeometry(Point p1, Point p2, double leader_length,
                                                   double leader_extension, double leader_offset,
                                                   double line_width, LineEndingStyle start_style,
                                                   LineEndingStyle end_style);
std::optional<LineGeometry> PolylineWithEndings(std::span<const Point> points, double line_width,
                                                LineEndingStyle start_style, LineEndingStyle end_style);
// The scalloped outline of a polygon with a cloudy border effect.
std::optional<AnnotationPath> CloudBorderPath(std::span<const Point> polygon, double intensity, double line_width);
std::optional<AnnotationPath> RoundedRectanglePath(double x0, double y0, double x1, double y1, double rx,
                                                   double ry);
// Four finite points that enclose an area and do not cross themselves.
bool IsUsableQuad(std::span<const Point> points);

// Appends base + t·direction when both coordinates are finite; reports
// whether it did.
bool AppendPointAlong(std::vector<Point>& points, Point base, Point direction, double t);
// Whether segments pq and rs cross properly, or an end point of one lies on
// the other (collinear within `tolerance`).
bool SegmentsIntersect(Point p, Point q, Point r, Point s, double tolerance);

}  // namespace nxpdf::pdf
