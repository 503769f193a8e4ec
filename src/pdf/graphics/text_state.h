// The interpreter's mutable state for one page: the graphics state, the text
// state, the current path and clip, the stack of states saved by `q` and the
// stack of open marked-content sequences. A nested interpretation (form,
// group, tiling cell, Type 3 glyph) works on a copy, so nothing inside it
// changes the caller's state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/page.h"
#include "pdf/graphics/interpret_context.h"
#include "records/color_space.h"
#include "records/geometry.h"  // Matrix, Point
#include "records/resources.h"

namespace nxpdf::pdf {

// x0, y0, x1, y1 (minimum x, minimum y, maximum x, maximum y).
using Rectangle = std::array<double, 4>;

using layout::PathElement;
using Rgb = std::array<std::uint8_t, 3>;

// A clip region that is not an axis-aligned rectangle: the path when the clip
// was applied, in layout space.
struct ClipPath {
  std::vector<PathElement> path;
  bool even_odd = false;
};

// The fields `q` saves and `Q` restores.
struct SavedGraphicsState {
  Matrix ctm = kIdentityMatrix;  // user space to default page space
  Rgb fill_color{0, 0, 0};
  Rgb stroke_color{0, 0, 0};
  std::shared_ptr<const ContentColorSpace> fill_color_space = GetDeviceGrayColorSpace();
  std::shared_ptr<const ContentColorSpace> stroke_color_space = GetDeviceGrayColorSpace();
  std::shared_ptr<const TilingPatternResource> fill_tiling_pattern;
  std::shared_ptr<const TilingPatternResource> stroke_tiling_pattern;
  std::shared_ptr<const ShadingPatternResource> fill_shading_pattern;
  std::shared_ptr<const ShadingPatternResource> stroke_shading_pattern;
  std::string font_name;  // resource name given to Tf
  double font_size = 12.0;
  double leading = 0.0;
  double character_spacing = 0.0;
  double word_spacing = 0.0;
  double horizontal_scaling = 100.0;  // percent
  double rise = 0.0;
  std::int32_t render_mode = 0;  // 0..7
  double line_width = 1.0;  // user-space units, never negative
  std::uint32_t line_cap = 0;
  std::uint32_t line_join = 0;
  double miter_limit = 10.0;
  std::vector<double> dash_array;
  double dash_phase = 0.0;
  double fill_alpha = 1.0;
  double stroke_alpha = 1.0;
  bool alpha_is_shape = false;
  std::int32_t blend_mode = layout::kBlendNormal;
  std::shared_ptr<const SoftMaskResource> soft_mask;
  // The CTM when `gs` set the soft mask: its group is drawn in that space,
  // whatever transformations the masked content adds later.
  Matrix soft_mask_ctm = kIdentityMatrix;
  // Layout space: the intersection of every clip so far as a box, and the
  // clips that are not axis-aligned rectangles, in the order they were set.
  std::optional<Rectangle> clip_rectangle;
  std::vector<ClipPath> clip_paths;
};

// One open marked-content sequence.
struct MarkedContentScope {
  MarkedContentProperties properties;
  std::uint64_t first_run = 0;  // text runs the page held when it began
  // The only tag is the operator's own tag operand: no structure element
  // stands behind it (no structure tree, or an MCID that points nowhere).
  bool operand_tag_only = false;
};

// The saved fields live in the SavedGraphicsState base, so `q` and `Q` copy
// exactly them and nothing else.
struct TextState : SavedGraphicsState {
  bool in_text_object = false;
  Matrix page_matrix = kIdentityMatrix;  // no operator changes it
  std::vector<SavedGraphicsState> saved_states;
  Matrix text_matrix = kIdentityMatrix;
  Matrix line_matrix = kIdentityMatrix;
  bool color_locked = false;  // uncoloured Type 3 glyph: colour operators ignored
  std::vector<PathElement> path;  // layout space
  std::optional<Point> current_point;
  std::optional<Point> subpath_start;
  bool clip_pending = false;
  bool clip_even_odd = false;
  std::vector<MarkedContentScope> marked_content;  // innermost last
  // `q` refused beyond the saved-state limit and not yet matched by `Q`.
  std::size_t ignored_saves = 0;
  // The page's shared interpretation record; null outside an interpretation.
  InterpretContext* context = nullptr;
};

// `q`: pushes a copy of the saved fields. Each entry copies the dash array
// and every clip path, so the stack stops at kMaxSavedStates entries: a
// deeper `q` is refused (false) and counted, and the `Q` that matches it
// restores nothing.
bool SaveGraphicsState(TextState& state);
// `Q`: restores and pops the top entry; nothing when the stack is empty. The
// path, the current point and a pending clip survive.
void RestoreGraphicsState(TextState& state);

// The CTM maps (x, y) to PDF page space; layout y is page height minus that.
Point TransformPoint(const TextState& state, double page_height, double x, double y);
// The matrix mapping through `second` first, then `first`.
Matrix ConcatenateMatrices(const Matrix& first, const Matrix& second);
// True when every open scope is visible (true for none).
bool IsMarkedContentVisible(const TextState& state);
// Innermost scope outwards: a non-empty Alt, else a non-empty ActualText;
// empty when no scope has one.
std::string FindMarkedContentAltText(const TextState& state);
// Td and friends: line matrix = [1 0 0 1 tx ty] × line matrix; text matrix = it.
void MoveTextLine(TextState& state, double tx, double ty);

}  // namespace nxpdf::pdf
