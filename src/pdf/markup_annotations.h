// Annotations drawn from their dictionaries when they come without an
// appearance: free text boxes, redaction outlines and the reader markup
// (notes, stamps, carets, text markup, ink, lines, polygons, squares and
// circles). Shared by the two files of the markup branch of the annotation
// loop.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/annotation_loop.h"
#include "records/geometry.h"

namespace nxpdf::pdf {

class Document;
struct DefaultAppearance;

// Page assembly keeps points as arrays; the geometry services take Points.
inline Point ToGeometryPoint(const PagePoint& point) { return {point[0], point[1]}; }
inline PagePoint ToPagePoint(const Point& point) { return {point.x, point.y}; }
std::vector<Point> ToGeometryPoints(const std::vector<PagePoint>& points);
std::vector<PagePoint> ToPagePoints(const std::vector<Point>& points);
std::vector<std::vector<PagePoint>> ToPagePolylines(const std::vector<std::vector<Point>>& polylines);

// /RC of the annotation as UTF-8: a string of at most 65,536 bytes, or a
// stream whose decoded data is at most 65,536 bytes; none otherwise.
std::optional<std::string> ReadRichContents(Document& document, const Annotation& annotation);

// The colour array under `key`, resolved; none when absent or unusable.
std::optional<RgbTriple> ReadAnnotationColorEntry(Document& document, const Annotation& annotation,
                                                  std::string_view key);

// /DA parsed when it is a string of at most 65,536 bytes, else the defaults.
DefaultAppearance ReadDefaultAppearanceEntry(Document& document, const Annotation& annotation);

// Moves the sides of `rect` inwards by the four /RD differences (left,
// bottom, right, top), each clamped to half the width or height; false
// when nothing is left of the rectangle. Without a usable /RD the
// rectangle stays as it is.
bool ShrinkByClampedDifferences(Document& document, const Annotation& annotation, std::array<double, 4>& rect);

// The two branches of the free text file.
void ReadFreeTextAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                            const Annotation& annotation);
void ReadRedactAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                          const Annotation& annotation);

}  // namespace nxpdf::pdf
