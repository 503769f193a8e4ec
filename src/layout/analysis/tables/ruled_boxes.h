// Box tests the ruled-grid recognition shares: overlap and containment with
// a margin, and the boxes of shapes, tables and runs.
#pragma once

#include <algorithm>
#include <optional>

#include "layout/box.h"
#include "layout/analysis/text_lines.h"
#include "layout/page.h"

namespace nxpdf::layout {

// A overlaps B by more than `margin` on both axes.
inline bool OverlapsWithMargin(const Box& a, const Box& b, double margin) {
  return a.left < b.right - margin && a.right > b.left + margin && a.top < b.bottom - margin &&
         a.bottom > b.top + margin;
}

// A lies inside B with more than `margin` to spare on every side.
inline bool LiesStrictlyInside(const Box& a, const Box& b, double margin) {
  return a.left > b.left + margin && a.right < b.right - margin && a.top > b.top + margin &&
         a.bottom < b.bottom - margin;
}

inline Box TableBox(const LayoutTable& table) {
  return {table.left, table.top, table.left + table.width, table.top + table.height};
}

inline Box ShapeBox(const Shape& shape) {
  return {shape.left, shape.top, shape.left + shape.width, shape.top + shape.height};
}

// A run's right and bottom edges from its box, a negative extent read as none.
inline double PlainRunRight(const TextRun& run) { return run.left + std::max(run.width, 0.0); }
inline double PlainRunBottom(const TextRun& run) { return run.top + std::max(run.height, 0.0); }

inline Box PlainRunBox(const TextRun& run) { return {run.left, run.top, PlainRunRight(run), PlainRunBottom(run)}; }

// The ink box of the run's glyphs when the source geometry gives a sound
// one, else the plain box.
inline Box GlyphRunBox(const TextRun& run) {
  if (run.source_geometry && run.source_geometry->has_ink_box) {
    const auto& ink = run.source_geometry->ink_box;
    if (IsFiniteNonEmptyBox(ink[0], ink[1], ink[2], ink[3])) return {ink[0], ink[1], ink[2], ink[3]};
  }
  return PlainRunBox(run);
}

// An opaque normal-blend fill that analyses may look at.
inline bool IsOpaqueFill(const Shape& shape) {
  return shape.fills && !shape.analysis_excluded && shape.fill_alpha >= 0.999 && shape.blend_mode == kBlendNormal;
}

}  // namespace nxpdf::layout
