// Glyph outlines for the page painter: FreeType faces over the fonts a page
// embeds, fontconfig faces for the fonts it only names, and each glyph's
// outline turned into a flattened path in page layout space.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "layout/page.h"

struct _FcConfig;
using FcConfig = _FcConfig;  // fontconfig's, declared as its header does

namespace nxpdf::tools::render {

// Appends the straight pieces of a quadratic (one control point) or cubic
// curve from `from`, in layout points, so that no piece strays more than
// `tolerance` points from the curve; the curve's end point comes last.
void AppendFlattenedQuadratic(std::vector<layout::PathElement>& path, std::array<double, 2> from,
                              std::array<double, 2> control, std::array<double, 2> to, double tolerance);
void AppendFlattenedCubic(std::vector<layout::PathElement>& path, std::array<double, 2> from,
                          std::array<double, 2> c1, std::array<double, 2> c2, std::array<double, 2> to,
                          double tolerance);

// The path with every curve replaced by straight pieces within `tolerance`.
std::vector<layout::PathElement> FlattenCurves(std::span<const layout::PathElement> path, double tolerance);

// One step of a glyph outline in font units (y up).
struct OutlineStep {
  enum Kind : std::uint8_t { kMove, kLine, kQuadratic, kCubic };
  Kind kind = kMove;
  // The end point comes last: (x1, y1) for a move or line, (x2, y2) after
  // one control point, (x3, y3) after two.
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, x3 = 0.0, y3 = 0.0;
};

// One glyph's outline, its curves kept so each placement flattens them for
// its own size.
struct GlyphOutline {
  std::vector<OutlineStep> steps;
  double units_per_em = 1000.0;
  double advance = 0.0;  // horizontal advance, font units
};

// Where one glyph goes: its origin in layout space and the layout vectors of
// one em along the text's x and y axes (y up in text space).
struct GlyphPlacement {
  double origin_x = 0.0, origin_y = 0.0;
  double x_axis_x = 0.0, x_axis_y = 0.0;
  double y_axis_x = 0.0, y_axis_y = 0.0;
};

// Appends the glyph's contours, placed and flattened, to `path`.
void AppendPlacedGlyph(const GlyphOutline& outline, const GlyphPlacement& placement, double tolerance,
                       std::vector<layout::PathElement>& path);

// The fontconfig family, weight and slant for a font named only by its PDF
// name: subset prefix and style words taken off, the standard 14 names
// passed on (fontconfig knows their metric-compatible faces), "MT"/"PS"
// suffixes dropped and CamelCase split ("TimesNewRomanPSMT" → "Times New
// Roman").
struct SubstituteRequest {
  std::string family;
  bool bold = false;
  bool italic = false;
};
// The faces of one document, opened once each: embedded programs by the
// program object, substitutes by family and style. Outlines are kept by
// face and glyph. Not thread-safe; one per painter.
class GlyphFaces {
 public:
  GlyphFaces();
  ~GlyphFaces();
  GlyphFaces(const GlyphFaces&) = delete;
  GlyphFaces& operator=(const GlyphFaces&) = delete;

  // The outline of the glyph that shows a code, with its Unicode text and
  // CID, in `program` (may be null), else in the face fontconfig offers for
  // the font's PDF name; null when neither has it (blank glyphs such as the
  // space give an outline without steps).
  const GlyphOutline* Find(const layout::SharedProgram& program, std::string_view pdf_font_name,
                           const layout::SourceGlyph& glyph, bool bold, bool italic);

  // The outline of a Unicode scalar in the face fontconfig offers for a
  // family (text laid out by the painter itself, which has no PDF font).
  const GlyphOutline* FindByText(std::string_view family, bool bold, bool italic, std::uint32_t scalar);

  // How many faces were opened (embedded and substitutes).
  std::size_t face_count() const;

 private:
  struct Face;
  Face* EmbeddedFace(const layout::SharedProgram& program);
  Face* SubstituteFace(const SubstituteRequest& request);
  const GlyphOutline* Outline(Face& face, std::uint32_t glyph_index);

  struct Library;
  std::unique_ptr<Library> library_;
  std::shared_ptr<FcConfig> fontconfig_;  // taken when the first substitute is looked for
  std::map<const std::vector<std::uint8_t>*, std::unique_ptr<Face>> embedded_;
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<Face>> substitutes_;
};

SubstituteRequest SubstituteFor(std::string_view pdf_font_name, bool bold, bool italic);

}  // namespace nxpdf::tools::render
