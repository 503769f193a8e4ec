// Word layout feedback: where a Word renderer put the lines, glyphs and cell
// paragraphs of an earlier output, keyed by source line, read once per
// conversion and shared, immutable, by pointer.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "docx/model/source_line_key.h"
#include "docx/planning/metrics/width_profile.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct WordGridKey {
  std::string font_identity;
  bool bold = false;
  bool italic = false;
  std::int32_t half_points = 0;
  friend auto operator<=>(const WordGridKey&, const WordGridKey&) = default;
  friend bool operator==(const WordGridKey&, const WordGridKey&) = default;
};

struct WordGridSteps {
  double horizontal = 0.0;  // points, 0 for none
  double vertical = 0.0;
};

struct GlyphObservation {
  std::string font_identity;  // the target font the glyph was measured in
  double offset = 0.0;        // points
};

struct LineDisplacementLimits {
  double horizontal_minimum = 0.0;
  double horizontal_maximum = 0.0;
  double baseline_minimum = 0.0;
  double baseline_maximum = 0.0;
};

struct CellParagraphControl {
  std::uint64_t bundle_root_scalar_begin = 0;
  std::uint64_t bundle_root_operation = 0;
  std::uint64_t page = 0;  // the bundle root lies on the control's own page
  std::uint64_t space_before = 0;  // twips
  std::uint64_t space_after = 0;   // twips
  std::set<std::string> target_font_identities;
  bool fonts_bound = false;

  SourceLineKey BundleRoot() const { return {page, bundle_root_operation, bundle_root_scalar_begin}; }
};

struct WordLayoutFeedback {
  std::string source_identity;             // SHA-256 of the measured PDF
  std::string renderer_fingerprint;
  std::string baseline_document_identity;  // SHA-256 of the measured "word/document.xml"
  std::string width_profile_identity;      // profile identity, or "-"
  std::map<SourceLineKey, double> baseline_observations;
  std::map<SourceLineKey, double> horizontal_observations;
  std::map<SourceLineKey, GlyphObservation> glyph_observations;
  std::map<WordGridKey, WordGridSteps> position_grids;
  std::map<SourceLineKey, LineDisplacementLimits> line_displacement_limits;
  std::set<SourceLineKey> line_box_keys;
  std::set<SourceLineKey> atomic_glyph_keys;
  std::set<SourceLineKey> target_origin_keys;
  std::set<SourceLineKey> legacy_position_keys;
  std::set<SourceLineKey> lock_x_keys;
  std::map<SourceLineKey, std::int32_t> line_height_controls;  // twips
  std::map<SourceLineKey, double> cell_line_box_responses;
  std::set<SourceLineKey> cell_wrapping_policies;
  std::map<SourceLineKey, CellParagraphControl> cell_paragraph_controls;
  bool explicit_line_box_policies = false;
  // Bytes the file and its records hold, counted against the memory limit.
  std::uint64_t memory_bytes = 0;
};

inline constexpr std::uint64_t kWordLayoutFeedbackMaxBytes = 67108864;

core::Result<std::shared_ptr<const WordLayoutFeedback>> ParseWordLayoutFeedback(
    std::span<const std::uint8_t> bytes, std::uint64_t memory_budget = kUnlimitedFeedbackMemory);
core::Result<std::shared_ptr<const WordLayoutFeedback>> LoadWordLayoutFeedback(
    std::string_view path, std::uint64_t memory_budget = kUnlimitedFeedbackMemory);

std::optional<double> FindBaselineObservation(const WordLayoutFeedback& feedback, const SourceLineKey& key);
std::optional<double> FindHorizontalObservation(const WordLayoutFeedback& feedback, const SourceLineKey& key);
// (minimum, maximum) of the horizontal or the baseline limits.
std::optional<std::pair<double, double>> FindLineDisplacementLimits(const WordLayoutFeedback& feedback,
                                                                    const SourceLineKey& key, bool horizontal);
// The step only when it is above 0.
std::optional<double> FindPositionGrid(const WordLayoutFeedback& feedback, const WordFontContext& context,
                                       bool horizontal);
// Only when the glyph was measured in exactly that target font.
std::optional<double> FindGlyphObservation(const WordLayoutFeedback& feedback, const SourceLineKey& key,
                                           std::string_view font_identity);
std::optional<double> FindCellLineBoxResponse(const WordLayoutFeedback& feedback, const SourceLineKey& key);
const CellParagraphControl* FindCellParagraphControl(const WordLayoutFeedback& feedback, const SourceLineKey& key);
inline bool HoldsCellLineBoxResponses(const WordLayoutFeedback& feedback) {
  return !feedback.cell_line_box_responses.empty();
}
inline bool HoldsCellParagraphControls(const WordLayoutFeedback& feedback) {
  return !feedback.cell_paragraph_controls.empty();
}

// The key of a paragraph whose runs form one line: where the text of its
// first non-blank run starts in its source text; none otherwise.
std::optional<SourceLineKey> FindParagraphSourceText(const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
