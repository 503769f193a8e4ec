// Shapes that annotation kinds draw from lists of polylines (free text
// callouts, redaction quads, lines, polylines, polygons), with what the
// annotation branch has already read: colour, opacity, width, dash source
// and the page mapping.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf/annotation_loop.h"

namespace nxpdf::pdf {

class Document;

struct AnnotationStrokeShapes {
  Document& document;
  PageInput& input;
  AnnotationPageState& state;
  const Annotation& annotation;
  RgbTriple stroke_color{0, 0, 0};
  double opacity = 1.0;
  double line_width = 1.0;

  // One shape whose subpaths are the polylines (PDF space) mapped into
  // top-left page space, when the geometry budget grants all their points
  // at once. The dash comes from the annotation's border.
  void AddAnnotationPathsShape(AnnotationShapeKind kind, const std::vector<std::vector<PagePoint>>& polylines,
                               const std::optional<RgbTriple>& fill);
  // As AddAnnotationPathsShape, solid when `solid_only`; true when a shape
  // was appended.
  bool AddAnnotationStrokeShape(AnnotationShapeKind kind, const std::vector<std::vector<PagePoint>>& polylines,
                                const std::optional<RgbTriple>& fill, bool solid_only);
};

// Maps four PDF points and appends them as one polyline to `polylines`
// when the mapped points are finite and span a positive width and height.
void AddMappedQuad(const PageInput& input, const Annotation& annotation, const std::array<PagePoint, 4>& quad,
                   std::vector<std::vector<PagePoint>>& polylines);

// The annotation's `key` as a finite number, else `fallback`.
double ReadOptionalNumber(Document& document, const PdfDictionary& annotation, std::string_view key,
                          double fallback);

}  // namespace nxpdf::pdf
