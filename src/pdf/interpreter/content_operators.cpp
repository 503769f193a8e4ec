/*
 * Executes one content-stream operator by comparing its name with a sequence of branches and small
 * tables, then changes the interpreter state or paints on the page. ExecuteContentOperator is the
 * entry point: it runs Dispatch, empties the operand list and checks the path size. Path operators
 * store points that are already transformed, so a later cm does not move them, while text
 * operators keep their position in the text and line matrices of the same state. A branch that
 * asks for more operands than were given does not match, and the operator ends as a successful
 * no-op. Unusable operands mostly leave a page warning or nothing, whereas errors from text,
 * XObjects, marked content or the path limit reach the caller.
 */
#include "pdf/interpreter/content_operators.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "pdf/raster/raster_fallbacks.h"
#include "pdf/graphics/color_operators.h"
#include "pdf/graphics/paths.h"

namespace nxpdf::pdf {
namespace {

// Operators use the operands nearest to them; `Last(operands, n, i)` is the
// i-th of the last n.
double Last(const std::vector<Object>& operands, std::size_t n, std::size_t i) {
  // Counting from the end ignores surplus leading operands: with operands 9 10 20 and n = 2, i = 0
  // reads index 1, the 10. Dispatch checks the operand count before it calls this.
  return OperandNumber(operands, operands.size() - n + i);
}

// The pointer refers into the operand list, so it must not be used after ExecuteContentOperator
// clears that list. Null means no operands, or a last operand that is not a name.
const std::string* LastName(const std::vector<Object>& operands) {
  return operands.empty() ? nullptr : AsPdfName(&operands.back());
}

// The value rounded half away from zero, clamped to lo..hi; NaN gives lo.
std::int64_t RoundClamped(double value, std::int64_t lo, std::int64_t hi) {
  // NaN has to leave before the cast below, because converting it to an integer is undefined.
  if (std::isnan(value)) return lo;
  // Clamping before rounding keeps huge and infinite values within integer range. One unit of
  // slack remains on both sides, so 9.0 with 0..7 comes out as 8; the Tr branch clamps once more
  // to get 7.
  const double rounded = std::round(std::clamp(value, static_cast<double>(lo) - 1.0, static_cast<double>(hi) + 1.0));
  return static_cast<std::int64_t>(rounded);
}

// Reads operands i and i + 1 of the last n as an x, y pair and applies the current matrix, so i
// steps by two for curve points.
Point UserPoint(const TextState& state, double page_height, const std::vector<Object>& operands, std::size_t n,
                std::size_t i) {
  return TransformPoint(state, page_height, Last(operands, n, i), Last(operands, n, i + 1));
}

// Everything is checked on a local copy first, so an invalid pattern leaves the previous dash
// array and phase in force. The caller guarantees at least two operands, the array and then the
// phase.
void SetDash(const std::vector<Object>& operands, TextState& state, layout::Page& page) {
  const PdfArray* array = AsPdfArray(&operands[operands.size() - 2]);
  const std::optional<double> phase = AsPdfNumber(&operands.back());
  bool valid = array != nullptr && array->size() <= 128 && phase && std::isfinite(*phase) && *phase >= 0.0;
  std::vector<double> dash;
  if (valid) {
    dash.reserve(array->size());
    double sum = 0.0;
    for (const Object& element : *array) {
      const std::optional<double> length = AsPdfNumber(&element);
      if (!length || !std::isfinite(*length) || *length < 0.0) {
        valid = false;
        break;
      }
      sum += *length;
      dash.push_back(*length);
    }
    // An empty array is valid and clears the dashes. A non-empty one needs a positive total: [0 0]
    // is refused, since it would never advance along the line, while [0 3] passes.
    if (valid && !dash.empty() && !(sum > 0.0)) valid = false;
  }
  if (!valid) {
    AddPageWarningOnce(page, "Ignoring invalid PDF line dash pattern");
    return;
  }
  state.dash_array = std::move(dash);
  state.dash_phase = *phase;
  // The phase is stored in either case; the warning is left out while a group is being captured.
  if (*phase != 0.0 && !page.group_capture) {
    AddPageWarningOnce(page, "PDF dash phase is not representable in DrawingML and was ignored");
  }
}

// Entries absent from the resource leave the state as it is, so several gs operators can build on
// one another. An unknown name changes nothing and gives no warning.
void ApplyGraphicsState(const std::vector<Object>& operands, const ContentResources& resources, TextState& state) {
  const std::string* name = LastName(operands);
  if (name == nullptr) return;
  const auto found = resources.graphics_states.find(*name);
  if (found == resources.graphics_states.end()) return;
  const GraphicsStateResource& gs = found->second;
  if (gs.fill_alpha) state.fill_alpha = *gs.fill_alpha;
  if (gs.stroke_alpha) state.stroke_alpha = *gs.stroke_alpha;
  if (gs.alpha_is_shape) state.alpha_is_shape = *gs.alpha_is_shape;
  if (gs.blend_mode) state.blend_mode = *gs.blend_mode;
  // A separate flag tells "no soft mask entry" from "entry that clears the mask", because the mask
  // pointer may be empty in both cases. The matrix is recorded now, since a later cm must not
  // shift a mask that is already set.
  if (gs.soft_mask_given) {
    state.soft_mask = gs.soft_mask;
    state.soft_mask_ctm = state.ctm;
  }
}

void PaintShading(const std::vector<Object>& operands, double page_height, const ContentResources& resources,
                  TextState& state, layout::Page& page, std::size_t depth, std::size_t decoded_limit) {
  // Failures end in a page warning and a return without a result, so a bad shading does not stop
  // the rest of the stream.
  const std::string* name = LastName(operands);
  if (name == nullptr) {
    page.warnings.emplace_back("Ignoring a PDF sh operator without a shading resource name");
    return;
  }
  const auto found = resources.shadings.find(*name);
  if (found == resources.shadings.end()) {
    page.warnings.push_back("Skipping unknown or unsupported PDF shading /" + *name);
    return;
  }
  core::Result<layout::Image> picture =
      RasterizeShading(found->second, resources, state, page_height, page, depth, decoded_limit, nullptr);
  if (!picture) {
    page.warnings.push_back("Unable to rasterize PDF shading /" + *name + ": " + picture.message());
    return;
  }
  // The order number is taken after rasterizing has succeeded, so the failure paths above use up
  // none here.
  picture->paint_order = page.TakePaintOrder();
  page.images.push_back(std::move(*picture));
}

// A colour space that was never set is null and counts as not a pattern, which sends its colour
// operators to SetContentColor.
bool IsPatternSpace(const std::shared_ptr<const ContentColorSpace>& space) {
  return space != nullptr && space->kind == kPattern;
}

core::Result<void> ShowOperand(const Object& operand, double page_height, const ContentResources& resources,
                               TextState& state, layout::Page& page, std::size_t depth, std::size_t decoded_limit) {
  // An operand that is not a string counts as success with nothing shown; errors from ShowText are
  // passed on.
  const PdfBytes* bytes = AsPdfString(&operand);
  if (bytes == nullptr) return core::MakeValueResult();
  return ShowText(*bytes, page_height, resources, state, page, depth, decoded_limit);
}

// Walks the array in order, because a number shifts the strings after it. An error from a string
// ends the walk, with the earlier strings and shifts already applied. Elements that are neither
// strings nor numbers are skipped.
core::Result<void> ShowAdjusted(const Object& operand, double page_height, const ContentResources& resources,
                                TextState& state, layout::Page& page, std::size_t depth, std::size_t decoded_limit) {
  const PdfArray* array = AsPdfArray(&operand);
  if (array == nullptr) return core::MakeValueResult();
  for (const Object& element : *array) {
    if (AsPdfString(&element) != nullptr) {
      core::Result<void> shown = ShowOperand(element, page_height, resources, state, page, depth, decoded_limit);
      if (!shown) return shown;
      continue;
    }
    const std::optional<double> adjustment = AsPdfNumber(&element);
    if (!adjustment) continue;
    // Adjustments are thousandths of the font size and are subtracted: 250 at size 12 gives d =
    // -3, which moves the next glyph back.
    const double d = -(*adjustment / 1000.0) * state.font_size;
    const auto font = resources.fonts.find(state.font_name);
    // A font name missing from the resources is treated as horizontal.
    const bool vertical = font != resources.fonts.end() && font->second.vertical;
    // Horizontal scaling is a percentage and affects the horizontal direction alone: d = -3 at 50
    // percent becomes -1.5, while vertical text moves by the full -3 along y.
    const Matrix move =
        vertical ? TranslationMatrix(0.0, d) : TranslationMatrix(d * state.horizontal_scaling / 100.0, 0.0);
    // The line matrix stays untouched, so these shifts do not change the recorded start of the
    // line.
    state.text_matrix = ConcatenateMatrices(state.text_matrix, move);
  }
  return core::MakeValueResult();
}

// The operators by the order in which they are compared; returns the result
// of the matched row (success when nothing matched).
core::Result<void> Dispatch(std::string_view op, std::vector<Object>& operands, double page_height,
                            const ContentResources& resources, TextState& state, layout::Page& page,
                            std::size_t depth, std::size_t decoded_limit) {
  // Operand counts are part of most conditions below. An operator with too few operands therefore
  // passes through the remaining comparisons to the final success, and its operands are dropped by
  // the caller.
  const std::size_t count = operands.size();
  const auto is = [&](std::string_view name) { return op == name; };
  if (is("BMC") || is("BDC")) return BeginMarkedContent(is("BDC"), operands, resources, state, page);
  if (is("EMC")) {
    EndMarkedContent(state, page);
    return core::MakeValueResult();
  }
  if (is("q")) {
    // A refused save is reported once per page and interpretation goes on.
    if (!SaveGraphicsState(state)) {
      AddPageWarningOnce(page, "Ignoring PDF graphics state saves nested deeper than 1024 levels");
    }
    return core::MakeValueResult();
  }
  if (is("Q")) {
    RestoreGraphicsState(state);
    return core::MakeValueResult();
  }
  if (is("cm") && count >= 6) {
    const Matrix m{Last(operands, 6, 0), Last(operands, 6, 1), Last(operands, 6, 2),
                   Last(operands, 6, 3), Last(operands, 6, 4), Last(operands, 6, 5)};
    // The new matrix is the second argument, the same order in which ShowAdjusted applies its
    // shift to the text matrix. Swapping the two would apply the transformations in the wrong
    // order.
    state.ctm = ConcatenateMatrices(state.ctm, m);
    return core::MakeValueResult();
  }
  if (is("m") && count >= 2) {
    MoveTo(state, UserPoint(state, page_height, operands, 2, 0));
    return core::MakeValueResult();
  }
  if (is("l") && count >= 2) {
    LineTo(state, UserPoint(state, page_height, operands, 2, 0));
    return core::MakeValueResult();
  }
  if (is("c") && count >= 6) {
    // A curve without a current point has nowhere to start and is ignored without a warning; v and
    // y reach the same outcome by not matching.
    if (state.current_point) {
      CurveTo(state, UserPoint(state, page_height, operands, 6, 0), UserPoint(state, page_height, operands, 6, 2),
              UserPoint(state, page_height, operands, 6, 4));
    }
    return core::MakeValueResult();
  }
  if (is("v") && count >= 4 && state.current_point) {
    // The current point is already transformed, so it serves directly as the first control point
    // and must not go through UserPoint again.
    CurveTo(state, *state.current_point, UserPoint(state, page_height, operands, 4, 0),
            UserPoint(state, page_height, operands, 4, 2));
    return core::MakeValueResult();
  }
  if (is("y") && count >= 4 && state.current_point) {
    const Point end = UserPoint(state, page_height, operands, 4, 2);
    CurveTo(state, UserPoint(state, page_height, operands, 4, 0), end, end);
    return core::MakeValueResult();
  }
  if (is("h")) {
    ClosePath(state);
    return core::MakeValueResult();
  }
  if (is("re") && count >= 4) {
    const double x = Last(operands, 4, 0), y = Last(operands, 4, 1);
    const double w = Last(operands, 4, 2), h = Last(operands, 4, 3);
    // The corners are transformed one by one, so under a rotated or skewed matrix the rectangle
    // becomes the right parallelogram. Negative widths and heights work too and only reverse the
    // direction.
    MoveTo(state, TransformPoint(state, page_height, x, y));
    LineTo(state, TransformPoint(state, page_height, x + w, y));
    LineTo(state, TransformPoint(state, page_height, x + w, y + h));
    LineTo(state, TransformPoint(state, page_height, x, y + h));
    ClosePath(state);
    return core::MakeValueResult();
  }
  if (is("w") && count >= 1) {
    // A negative width becomes 0 instead of being ignored, unlike the cap, join and miter values
    // below.
    state.line_width = std::max(Last(operands, 1, 0), 0.0);
    return core::MakeValueResult();
  }
  if ((is("J") || is("j")) && count >= 1) {
    const double value = Last(operands, 1, 0);
    if (std::isfinite(value)) {
      const double rounded = std::round(value);
      // Values that round outside 0..2 keep the previous style: 1.4 sets 1, while 2.5 rounds to 3
      // and is ignored. The range test comes before the cast to an unsigned type.
      if (rounded >= 0.0 && rounded <= 2.0) (is("J") ? state.line_cap : state.line_join) = static_cast<std::uint32_t>(rounded);
    }
    return core::MakeValueResult();
  }
  if (is("M") && count >= 1) {
    const double value = Last(operands, 1, 0);
    if (std::isfinite(value) && value > 0.0) state.miter_limit = value;
    return core::MakeValueResult();
  }
  if (is("d") && count >= 2) {
    SetDash(operands, state, page);
    return core::MakeValueResult();
  }
  if (is("gs") && count >= 1) {
    ApplyGraphicsState(operands, resources, state);
    return core::MakeValueResult();
  }
  // In hidden marked content the operator does not match and ends as a no-op; Do is handled the
  // same way.
  if (is("sh") && count >= 1 && IsMarkedContentVisible(state)) {
    PaintShading(operands, page_height, resources, state, page, depth, decoded_limit);
    return core::MakeValueResult();
  }
  struct Painting {
    std::string_view op;
    bool fill, stroke, close, even_odd;
  };
  static constexpr Painting kPaintings[] = {
      {"S", false, true, false, false}, {"s", false, true, true, false}, {"f", true, false, false, false},
      {"F", true, false, false, false}, {"f*", true, false, false, true}, {"B", true, true, false, false},
      {"B*", true, true, false, true},  {"b", true, true, true, false},   {"b*", true, true, true, true},
  };
  // Names are compared whole, so f and f* cannot be confused and the row order does not matter.
  for (const Painting& painting : kPaintings) {
    if (op == painting.op) {
      PaintPath(painting.fill, painting.stroke, painting.close, painting.even_odd, page_height, resources, state,
                page, depth, decoded_limit);
      return core::MakeValueResult();
    }
  }
  if (is("W") || is("W*")) {
    // The clip is only noted here, with its fill rule, and takes effect at the operator that ends
    // the path, such as n below.
    state.clip_pending = true;
    state.clip_even_odd = is("W*");
    return core::MakeValueResult();
  }
  if (is("n")) {
    // The pending clip is built from the current path, so it has to be applied before the path is
    // cleared.
    ApplyPendingClip(state);
    ClearPath(state);
    return core::MakeValueResult();
  }
  if (is("Do") && count >= 1 && IsMarkedContentVisible(state)) {
    const std::string* name = LastName(operands);
    if (name == nullptr) return core::MakeValueResult();
    return PaintXObject(*name, page_height, resources, state, page, depth, decoded_limit);
  }
  if (is("BT")) {
    state.in_text_object = true;
    // Both matrices restart at identity, so positions from an earlier text object do not carry
    // over. Font, size and spacing are kept.
    state.text_matrix = kIdentityMatrix;
    state.line_matrix = kIdentityMatrix;
    return core::MakeValueResult();
  }
  if (is("ET")) {
    state.in_text_object = false;
    return core::MakeValueResult();
  }
  if (is("Tf") && count >= 2) {
    // If the first operand is not a name, the old font stays but the size still changes.
    if (const std::string* name = AsPdfName(&operands[count - 2])) state.font_name = *name;
    state.font_size = Last(operands, 1, 0);
    return core::MakeValueResult();
  }
  if (is("Tm") && count >= 6) {
    state.text_matrix = Matrix{Last(operands, 6, 0), Last(operands, 6, 1), Last(operands, 6, 2),
                               Last(operands, 6, 3), Last(operands, 6, 4), Last(operands, 6, 5)};
    // Both matrices are set, so a following Td or T* starts from this position and not from the
    // previous line.
    state.line_matrix = state.text_matrix;
    return core::MakeValueResult();
  }
  if (is("Td") && count >= 2) {
    MoveTextLine(state, Last(operands, 2, 0), Last(operands, 2, 1));
    return core::MakeValueResult();
  }
  if (is("TD") && count >= 2) {
    // The leading is the negated y offset: 0 -14 TD stores 14, and a later T* then moves by -14
    // again.
    state.leading = -Last(operands, 2, 1);
    MoveTextLine(state, Last(operands, 2, 0), Last(operands, 2, 1));
    return core::MakeValueResult();
  }
  if (is("T*")) {
    MoveTextLine(state, 0.0, -state.leading);
    return core::MakeValueResult();
  }
  struct TextParameter {
    std::string_view op;
    double SavedGraphicsState::*field;
  };
  // The fields are named through SavedGraphicsState, the base of TextState. Values are stored as
  // given, so Tz stays a percentage and is divided by 100 where it is used.
  static constexpr TextParameter kTextParameters[] = {
      {"TL", &SavedGraphicsState::leading},           {"Tc", &SavedGraphicsState::character_spacing},
      {"Tw", &SavedGraphicsState::word_spacing},      {"Tz", &SavedGraphicsState::horizontal_scaling},
      {"Ts", &SavedGraphicsState::rise},
  };
  for (const TextParameter& parameter : kTextParameters) {
    if (op == parameter.op && count >= 1) {
      state.*parameter.field = Last(operands, 1, 0);
      return core::MakeValueResult();
    }
  }
  if (is("Tr") && count >= 1) {
    // Out-of-range modes are pulled to the nearest end instead of being ignored: -3 gives 0 and 12
    // gives 7. The outer clamp is needed because RoundClamped can return -1 or 8 here.
    state.render_mode = static_cast<std::int32_t>(std::clamp<std::int64_t>(RoundClamped(Last(operands, 1, 0), 0, 7), 0, 7));
    return core::MakeValueResult();
  }
  if (is("CS") || is("cs")) {
    // Surplus operands are not tolerated here, in contrast to the operators that read from the end
    // of the list.
    const std::string* name = count == 1 ? AsPdfName(&operands[0]) : nullptr;
    if (name == nullptr) {
      AddPageWarningOnce(page, "Ignoring " + std::string(op) + " without exactly one color-space name");
    } else {
      ResolveContentColorSpace(*name, is("CS"), resources, state, page);
    }
    return core::MakeValueResult();
  }
  if (is("SC") || is("SCN") || is("sc") || is("scn")) {
    const bool stroke = is("SC") || is("SCN");
    const bool pattern_operator = is("SCN") || is("scn");
    // Stroke and fill have separate colour spaces, so the side being set decides how its operands
    // are read. A cs or CS therefore has to come before the colour it applies to.
    if (IsPatternSpace(stroke ? state.stroke_color_space : state.fill_color_space)) {
      SetPatternColor(op, stroke, pattern_operator, operands, resources, state, page);
    } else {
      SetContentColor(op, stroke, pattern_operator, operands, state, page);
    }
    return core::MakeValueResult();
  }
  struct DeviceColor {
    std::string_view op;
    std::string_view space;
    bool stroke;
    std::size_t components;
  };
  static constexpr DeviceColor kDeviceColors[] = {
      {"rg", "DeviceRGB", false, 3}, {"g", "DeviceGray", false, 1},  {"RG", "DeviceRGB", true, 3},
      {"G", "DeviceGray", true, 1},  {"k", "DeviceCMYK", false, 4}, {"K", "DeviceCMYK", true, 4},
  };
  for (const DeviceColor& device : kDeviceColors) {
    if (op == device.op && count >= device.components) {
      SetDeviceColor(op, device.space, device.stroke, device.components, operands, resources, state, page);
      return core::MakeValueResult();
    }
  }
  if (is("Tj") && count >= 1) {
    return ShowOperand(operands.back(), page_height, resources, state, page, depth, decoded_limit);
  }
  if (is("TJ") && count >= 1) {
    return ShowAdjusted(operands.back(), page_height, resources, state, page, depth, decoded_limit);
  }
  if (is("'") && count >= 1) {
    // The line move comes before the string is shown, so the text lands on the new line.
    MoveTextLine(state, 0.0, -state.leading);
    return ShowOperand(operands.back(), page_height, resources, state, page, depth, decoded_limit);
  }
  if (is("\"") && count >= 3) {
    // Both spacings stay in the state after this string, as if Tw and Tc had been used. In 2 1
    // (text) the word spacing is 2 and the character spacing 1.
    state.word_spacing = Last(operands, 3, 0);
    state.character_spacing = Last(operands, 3, 1);
    MoveTextLine(state, 0.0, -state.leading);
    return ShowOperand(operands.back(), page_height, resources, state, page, depth, decoded_limit);
  }
  return core::MakeValueResult();
}

}  // namespace

double OperandNumber(const std::vector<Object>& operands, std::size_t index) {
  // This test also catches an index that wrapped around in Last, because unsigned subtraction
  // below zero gives a huge value.
  if (index >= operands.size()) return 0.0;
  return AsPdfNumber(&operands[index]).value_or(0.0);
}

bool IsSingleByteSpaceCode(std::uint32_t code, std::uint64_t length) { return length == 1 && code == 32; }

bool IsWhitespaceGlyph(std::string_view text) {
  static constexpr std::string_view kBlanks[] = {
      " ",  "\t", "\r", "\n", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
      "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000",
  };
  // The whole text has to equal one entry, so an empty string or two spaces in a row give false.
  return std::find(std::begin(kBlanks), std::end(kBlanks), text) != std::end(kBlanks);
}

Matrix TranslationMatrix(double tx, double ty) { return Matrix{1.0, 0.0, 0.0, 1.0, tx, ty}; }

core::Result<void> ExecuteContentOperator(std::string_view op, std::vector<Object>& operands, double page_height,
                                          const ContentResources& resources, TextState& state, layout::Page& page,
                                          std::size_t depth, std::size_t decoded_limit) {
  core::Result<void> result = Dispatch(op, operands, page_height, resources, state, page, depth, decoded_limit);
  // Clearing comes before the error check so that a failed operator leaves no operands behind
  // either.
  operands.clear();
  if (!result) return result;
  // Checked after the operator has run, so the path may briefly exceed the limit by what one
  // operator adds. Exactly 200000 elements pass.
  if (state.path.size() > kMaxPathElements) {
    return core::MakeErrorResult(core::LimitExceeded, "PDF page path command count exceeds the limit");
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf
