/*
 * Saves and restores graphics state by slicing a TextState to its SavedGraphicsState base, and
 * does the matrix, marked-content and text-line work on the same struct. Nothing is kept outside
 * the TextState passed in. Saves and restores have to pair up, because the stack and the counter
 * of refused saves together stand for the nesting depth.
 */
#include "pdf/graphics/text_state.h"

#include <utility>

namespace nxpdf::pdf {

bool SaveGraphicsState(TextState& state) {
  if (state.saved_states.size() >= kMaxSavedStates) {
    ++state.ignored_saves;
    return false;
  }
  state.saved_states.push_back(static_cast<const SavedGraphicsState&>(state));
  return true;
}

void RestoreGraphicsState(TextState& state) {
  // Refused saves are the innermost ones, so they are used up before a real entry is popped: after
  // two refusals, two restores only count down and the third pops.
  if (state.ignored_saves > 0) {
    --state.ignored_saves;
    return;
  }
  if (state.saved_states.empty()) return;
  // The entry is popped right after, so its contents can be moved back.
  static_cast<SavedGraphicsState&>(state) = std::move(state.saved_states.back());
  state.saved_states.pop_back();
}

Point TransformPoint(const TextState& state, double page_height, double x, double y) {
  const Matrix& m = state.ctm;
  return Point{m[0] * x + m[2] * y + m[4], page_height - (m[1] * x + m[3] * y + m[5])};
}

Matrix ConcatenateMatrices(const Matrix& first, const Matrix& second) {
  return Matrix{
      first[0] * second[0] + first[2] * second[1],
      first[1] * second[0] + first[3] * second[1],
      first[0] * second[2] + first[2] * second[3],
      first[1] * second[2] + first[3] * second[3],
      first[0] * second[4] + first[2] * second[5] + first[4],
      first[1] * second[4] + first[3] * second[5] + first[5],
  };
}

bool IsMarkedContentVisible(const TextState& state) {
  for (const MarkedContentScope& scope : state.marked_content) {
    if (!scope.properties.visible) return false;
  }
  return true;
}

std::string FindMarkedContentAltText(const TextState& state) {
  for (auto it = state.marked_content.rbegin(); it != state.marked_content.rend(); ++it) {
    const MarkedContentProperties& properties = it->properties;
    if (properties.alt && !properties.alt->empty()) return *properties.alt;
    if (properties.actual_text && !properties.actual_text->empty()) return *properties.actual_text;
  }
  return std::string();
}

void MoveTextLine(TextState& state, double tx, double ty) {
  Matrix& m = state.line_matrix;
  // The offset is scaled by the line matrix: with [2 0 0 2 10 10], tx = 5 moves m[4] to 2 * 5 + 10
  // = 20.
  m[4] = m[0] * tx + m[2] * ty + m[4];
  m[5] = m[1] * tx + m[3] * ty + m[5];
  state.text_matrix = m;
}

}  // namespace nxpdf::pdf
