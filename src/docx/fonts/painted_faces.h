// Painted faces: text that the PDF fills and strokes in one opaque colour
// with a thin pen is set in a copy of its font whose glyphs are the outer
// border of the stroked outline, so that Word's plain filled text paints the
// same ink. Also offers every run to the reflected-glyph step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "docx/fonts/stroke_outlines.h"
#include "docx/model/document.h"
#include "layout/page.h"

namespace nxpdf::docx {

// What a run looked like when it was bound to its painted family; the Word
// font faces pass completes the advances, the diagnostics report compares it
// with the run. Immutable once shared.
struct WordPaintedFace {
  std::shared_ptr<const layout::TextRun::SourceGeometry> source_geometry;  // the run's own object
  std::shared_ptr<const layout::TextRun::SourceText> source_text;
  layout::SharedProgram source_program;
  layout::SharedProgram painted_program;
  std::string source_family;
  std::string target_family;  // "PDFP" + 24 hexadecimal digits
  std::string text;
  double size = 0.0;
  double horizontal_scale = 1.0;
  bool bold = false;
  bool italic = false;
  std::shared_ptr<const std::vector<double>> target_advances;
  double space_advance = 0.0;
  bool has_space_advance = false;
};

// The 2×2 matrix [a, b, c, d] from glyph space to the space in which the
// pen is round: the identity for upright text, [s, s·k, 0, 1] for synthetic
// oblique text of horizontal scale s and shear k.
using PaintedGlyphTransform = std::array<double, 4>;

// Makes the filled-outline program of `program` stroked with the run's pen
// (cap, join, miter limit, dashes) at `radius_ratio` (half the pen width over
// the font size) in the space of `transform`.
using StrokeOutlineAdapter =
    std::function<core::Result<std::vector<std::uint8_t>>(std::span<const std::uint8_t> program, double radius_ratio,
                                                          const layout::TextRun& pen,
                                                          const PaintedGlyphTransform& transform)>;

// What the adapter would be given for these arguments, or none when that is
// not known: two keys of one program with equal setups share one adapted
// program, so it is made once.
using StrokeOutlineIdentity =
    std::function<std::optional<GlyphStrokeSetup>(std::span<const std::uint8_t> program, double radius_ratio,
                                                  const layout::TextRun& pen, const PaintedGlyphTransform& transform)>;

// Calls work(i) once for every i in [0, count), on any threads, and returns
// once every call has returned.
using PaintedFaceWorkers = std::function<void(std::size_t count, const std::function<void(std::size_t)>& work)>;

// The pass: never fails; a run it cannot serve keeps its stroke and family
// and is counted in `text_paint_constraints`. With `workers`, the outlines
// of the faces the document's runs ask for are made ahead on them, and the
// pass takes each when it comes to it: the document is the one the pass
// makes alone.
Document PreparePaintedFaces(Document document, const PaintedFaceWorkers& workers = {});
// The same with the outline maker given (tests give their own).
Document PreparePaintedFaces(Document document, const StrokeOutlineAdapter& adapt,
                             const StrokeOutlineIdentity& identity = {}, const PaintedFaceWorkers& workers = {});

}  // namespace nxpdf::docx
