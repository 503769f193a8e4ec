#include "docx/word_feedback.h"

namespace nxpdf::docx {

core::Result<std::shared_ptr<const WordWidthProfile>> LoadWordWidthProfile(std::string_view) {
  return core::MakeErrorResult(core::Unsupported, "Word width profile loading is not built yet");
}

core::Result<std::shared_ptr<const WordLayoutFeedback>> LoadWordLayoutFeedback(std::string_view) {
  return core::MakeErrorResult(core::Unsupported, "Word layout feedback loading is not built yet");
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

}  // namespace nxpdf::docx
