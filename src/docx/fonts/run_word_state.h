// What Word font preparation leaves on a run and on an embedded font, for
// planning and writing to read. The layout records carry it in an opaque
// slot, so that it travels with every copy, split and merge of a run made by
// code that knows nothing of Word; copies share one record until one of them
// is changed, and EditWordState then gives that copy a record of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

struct WordPaintedFace;       // docx/fonts/painted_faces.h
struct WordOpticalCell;       // docx/fonts/word_optical_cell.h
struct WordStyleIdentity;     // docx/fonts/style_identities.h
struct WordEditableCoverage;  // docx/planning/font_passes/editable_coverage.h

struct RunWordState {
  bool word_font_settled = false;
  // The run's font is a legacy CJK font whose line box Word derives from its
  // character set, so natural text planning keeps the run out of natural text.
  bool legacy_charset_line_box = false;
  // The run's properties are written as complex script.
  bool complex_script_formatting = false;
  bool vertical_reflection = false;
  std::array<bool, 2> stage_flags{false, false};
  // The run's binding to its Word target font: the binding flag, the refusal
  // and optical-cell markers, the planned character spacing, the bound space
  // advance and the target font's space advance per point of size.
  bool target_face_bound = false;
  bool painting_refused = false;
  // Effects that keep the run out of target-font measurement.
  std::array<bool, 5> effect_flags{};
  std::uint64_t optical_cell_marker = 0;
  double target_space_advance_per_point = 0.0;
  std::optional<double> planned_character_spacing;
  std::optional<double> bound_target_space_advance;
  std::shared_ptr<const WordPaintedFace> painted_face;
  std::shared_ptr<const WordOpticalCell> optical_cell;
  // Ink box of the run's glyphs in its Word face, in em, y upwards: left,
  // bottom, right, top. Not the source geometry's ink box, which is in
  // layout space.
  std::optional<std::array<double, 4>> word_glyph_ink_em;
  std::optional<double> word_space_advance;
  // Per-character advances (points) of the run's text in its Word face.
  std::shared_ptr<const std::vector<double>> target_advances;
  // Width (points) of the run's leading word in its Word face.
  std::optional<double> first_word_advance;
  // When set, the width of the whole text for the span word measurer.
  std::optional<double> fixed_text_width;
};

struct EmbeddedFontWordState {
  std::shared_ptr<const WordEditableCoverage> editable_coverage;
  std::shared_ptr<const WordStyleIdentity> style_identity;
};

namespace detail {

template <class State>
const State& SlotState(const std::shared_ptr<const void>& slot) {
  static const State kNone{};
  return slot ? *static_cast<const State*>(slot.get()) : kNone;
}

template <class State>
State& EditSlotState(std::shared_ptr<const void>& slot) {
  if (slot && slot.use_count() == 1) {
    // The last owner may have let go on another thread after reading the
    // record; see its reads before writing.
    std::atomic_thread_fence(std::memory_order_acquire);
    // Every record in a slot was made here, not const.
    return *const_cast<State*>(static_cast<const State*>(slot.get()));
  }
  auto own = slot ? std::make_shared<State>(SlotState<State>(slot)) : std::make_shared<State>();
  State& state = *own;
  slot = std::move(own);
  return state;
}

}  // namespace detail

// The run's Word state; a run that never had one reads as the defaults.
inline const RunWordState& WordState(const layout::TextRun& run) {
  return detail::SlotState<RunWordState>(run.planner_state);
}

// The run's own Word state for changing: shared with no other run.
inline RunWordState& EditWordState(layout::TextRun& run) {
  return detail::EditSlotState<RunWordState>(run.planner_state);
}

inline const EmbeddedFontWordState& WordState(const layout::EmbeddedFont& font) {
  return detail::SlotState<EmbeddedFontWordState>(font.planner_state);
}

inline EmbeddedFontWordState& EditWordState(layout::EmbeddedFont& font) {
  return detail::EditSlotState<EmbeddedFontWordState>(font.planner_state);
}

}  // namespace nxpdf::docx
