#include "docx/word_feedback.h"

namespace nxpdf::docx {

core::Result<std::shared_ptr<const WordWidthProfile>> LoadWordWidthProfile(std::string_view) {
  return core::MakeErrorResult(core::Unsupported, "Word width profile loading is not built yet");
}

core::Result<std::shared_ptr<const WordLayoutFeedback>> LoadWordLayoutFeedback(std::string_view) {
  return core::MakeErrorResult(core::Unsupported, "Word layout feedback loading is not built yet");
}

// The profile file does not yet carry samples, so no lookup finds any.
std::vector<CalibratedWidthSample> CollectProfileSampleAdvances(const WordWidthProfile&,
                                                                std::string_view, std::uint8_t,
                                                                std::uint8_t, std::int32_t,
                                                                std::string_view, std::uint8_t,
                                                                std::string_view) {
  return {};
}

std::vector<CalibratedWidthSample> WordWidthProfileLookup(
    const WordWidthProfile&, const WordFontContext&, std::string_view,
    const std::optional<WordWidthProfileNeighbour>&, const std::optional<WordWidthProfileNeighbour>&) {
  return {};
}

// Until the planners record source-text keys, no document has candidates,
// and feedback that names any key cannot be matched.
SourceTextKeySet CollectCellParagraphCandidateKeys(const Document&) { return {}; }
bool CheckCellParagraphFeedbackKeys(const WordLayoutFeedback& feedback, const SourceTextKeySet&) {
  return !feedback.has_cell_paragraph_controls;
}
SourceTextKeySet CollectCellLineBoxCandidateKeys(const Document&) { return {}; }
bool CheckCellLineBoxFeedbackKeys(const WordLayoutFeedback& feedback, const SourceTextKeySet&) {
  return !feedback.has_cell_line_box_responses;
}
SourceTextKeySet CollectNativeFeedbackLineKeys(const Document&) { return {}; }
bool CheckNativeFeedbackLineKeys(const WordLayoutFeedback&, const SourceTextKeySet&) { return false; }

Document ApplyWordLayoutFeedback(Document document) { return document; }

std::optional<double> FindGlyphObservation(const WordLayoutFeedback& feedback, const GlyphObservationKey& key,
                                           std::string_view font_identity) {
  const auto found = feedback.glyph_observations.find(key);
  if (found == feedback.glyph_observations.end() || found->second.font_identity != font_identity) {
    return std::nullopt;
  }
  return found->second.error;
}

}  // namespace nxpdf::docx
