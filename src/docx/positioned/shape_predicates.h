// Tests and bookkeeping that the passes moving vector paint onto text runs
// share: which runs and shapes qualify, immutable shape copies for runs, the
// mask that erases converted shapes after a scan and the per-step budget.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/box.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Pages with more shapes than this are left alone by every step that
// compares shapes with runs or with other shapes.
inline constexpr std::size_t kMaxDecorationShapes = 4096;
inline constexpr std::uint64_t kDecorationStepBudget = 4'000'000;

// A horizontal upright run on the baseline with usable glyph ink, painted in
// a known order: the only kind of run paint can be moved onto.
bool IsPlainTextRun(const layout::TextRun& run);

// The same, but its ink may be unknown: a font drawn without its program
// (a standard face the PDF names only) has no glyph outlines to bound, and
// a line under it is still its underline.
bool IsPlainTextRunOfAnyInk(const layout::TextRun& run);

// Filled, not stroked, fully opaque, normally blended, ordered, not
// withdrawn from analysis, and its path is one axis-aligned rectangle.
bool IsOpaqueFillRectangle(const layout::Shape& shape);

// An opaque white rectangle: the paper of the page when painted first.
bool IsWhiteCanvasRectangle(const layout::Shape& shape);

// Gives the shape the box and the closed rectangle path move, three lines,
// close over it.
void SetRectanglePath(layout::Shape& shape, const layout::Box& box);

// An immutable copy that a run can own.
std::shared_ptr<const layout::Shape> MakeSharedShape(const layout::Shape& shape);

// One bit per page shape. Steps only mark while they scan, so that shape
// indices stay valid; the marked shapes are erased at the end of the step.
class ShapeRemovalMask {
 public:
  explicit ShapeRemovalMask(std::size_t count) : bits_(count, false) {}
  void Mark(std::size_t index) { bits_[index] = true; }
  bool IsMarked(std::size_t index) const { return bits_[index]; }
  // Erases the marked shapes, keeping the order of the others.
  void EraseMarked(std::vector<layout::Shape>& shapes) const;

 private:
  std::vector<bool> bits_;
};

// A countdown of work units for one step on one page.
class WorkBudget {
 public:
  explicit WorkBudget(std::uint64_t units = kDecorationStepBudget) : left_(units) {}
  // Takes `units` when that many are left; false (and nothing taken) else.
  bool Spend(std::uint64_t units = 1) {
    if (left_ < units) return false;
    left_ -= units;
    return true;
  }
  bool Exhausted() const { return left_ == 0; }

 private:
  std::uint64_t left_;
};

}  // namespace nxpdf::docx
