// libFuzzer target over the Word width profile and Word layout feedback
// readers: every input is parsed as both; a parsed result is then queried
// with keys, contexts and texts taken from the input itself, so look-ups run
// on what hostile files managed to store.
//
// Run: scripts/fuzz.sh word_feedback_fuzz 1800 (seeds of every version are in
// tests/fuzz/word_feedback_fuzz_seeds).
//
// fuzz-sources: src/docx/planning/metrics/feedback_text.cpp src/docx/planning/metrics/width_profile.cpp
// fuzz-sources: src/docx/planning/feedback/layout_feedback.cpp src/fonts/sha256.cpp src/base/digest.cpp
// fuzz-sources: src/base/file_io.cpp src/base/platform.cpp src/base/unicode.cpp
// fuzz-libs: -lcrypto

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/metrics/width_profile.h"

using namespace nxpdf::docx;

namespace {

void QueryProfile(const WordWidthProfile& profile, std::string_view text) {
  // Every stored context, asked for a slice of the input as text, with and
  // without neighbours.
  std::size_t n = 0;
  for (const auto& [context, settings] : profile.settings) {
    if (++n > 8) break;
    const std::string_view piece = text.substr(0, 16);
    CollectProfileSampleAdvances(profile, context.font_identity, context.bold, context.italic, context.size,
                                 context.language, context.complex_script, piece);
    const WordWidthProfileNeighbour neighbour{context, settings.empty() ? 100 : settings.front().scale,
                                              settings.empty() ? 0 : settings.front().spacing, 'A'};
    WordWidthProfileLookup(profile, context, piece, neighbour, std::nullopt);
    WordWidthProfileLookup(profile, context, piece, std::nullopt, neighbour);
    WordWidthProfileLookup(profile, context, piece, neighbour, neighbour);
  }
  for (const auto& [key, advances] : profile.context_samples) {
    WordWidthProfileLookup(profile, key.sample.context, "AAA", std::nullopt, std::nullopt);
    break;
  }
}

void QueryFeedback(const WordLayoutFeedback& feedback) {
  std::size_t n = 0;
  for (const auto& [key, offset] : feedback.baseline_observations) {
    if (++n > 16) break;
    FindBaselineObservation(feedback, key);
    FindHorizontalObservation(feedback, key);
    FindLineDisplacementLimits(feedback, key, true);
    FindLineDisplacementLimits(feedback, key, false);
    FindBaselineObservation(feedback, {key.page, key.operation, key.scalar_begin + 1});
  }
  for (const auto& [key, glyph] : feedback.glyph_observations) {
    if (FindGlyphObservation(feedback, key, glyph.font_identity) != glyph.offset) std::abort();
    break;
  }
  for (const auto& [key, steps] : feedback.position_grids) {
    const WordFontContext context{key.font_identity, key.bold, key.italic, key.half_points, "", 0};
    FindPositionGrid(feedback, context, true);
    FindPositionGrid(feedback, context, false);
    break;
  }
  for (const auto& [key, control] : feedback.cell_paragraph_controls) {
    // Parsing guarantees every control reaches a self-owned root.
    const CellParagraphControl* root = FindCellParagraphControl(feedback, control.BundleRoot());
    if (root == nullptr || root->BundleRoot() != control.BundleRoot()) std::abort();
  }
  for (const auto& key : feedback.cell_wrapping_policies) {
    if (!FindCellLineBoxResponse(feedback, key)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto profile = ParseWordWidthProfile(bytes, 64u << 20); profile.has_value()) {
    QueryProfile(**profile, text.substr(text.size() / 2));
  }
  if (auto feedback = ParseWordLayoutFeedback(bytes, 64u << 20); feedback.has_value()) QueryFeedback(**feedback);
  return 0;
}
