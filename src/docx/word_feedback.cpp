#include "docx/word_feedback.h"

#include "layout/analysis/source_text.h"
#include "layout/analysis/text_lines.h"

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

bool HoldsCellLineBoxResponses(const WordLayoutFeedback& feedback) {
  return feedback.has_cell_line_box_responses || !feedback.cell_line_box_responses.empty();
}

bool HoldsCellParagraphControls(const WordLayoutFeedback& feedback) {
  return feedback.has_cell_paragraph_controls || !feedback.cell_paragraph_controls.empty();
}

// The loader does not read cell records yet, so only feedback built in
// memory holds any.
std::optional<double> FindCellLineBoxResponse(const WordLayoutFeedback& feedback, const SourceTextKey& key) {
  const auto found = feedback.cell_line_box_responses.find(key);
  if (found == feedback.cell_line_box_responses.end()) return std::nullopt;
  return found->second;
}

const CellParagraphControl* FindCellParagraphControl(const WordLayoutFeedback& feedback, const SourceTextKey& key) {
  const auto found = feedback.cell_paragraph_controls.find(key);
  return found == feedback.cell_paragraph_controls.end() ? nullptr : &found->second;
}

std::optional<SourceTextKey> FindParagraphSourceText(const layout::Paragraph& paragraph) {
  if (layout::SplitRunsIntoLines(paragraph.runs).size() != 1) return std::nullopt;
  for (const layout::TextRun& run : paragraph.runs) {
    const std::size_t first = run.text.find_first_not_of(" \r\n\t");
    if (first == std::string::npos) continue;
    const layout::SourceTextSlice whole = layout::SliceSourceText(run, run.text);
    const layout::SourceTextSlice slice = layout::SliceTextRun(whole, run.text, first, run.text.size());
    if (!layout::IsSourceTextSliceMatched(slice) || !slice.located || !slice.source_text) return std::nullopt;
    const auto& source = *slice.source_text;
    if (!source.geometry || source.geometry->vertical != 0 || source.geometry->inexact != 0 ||
        source.geometry->glyph_count != layout::CountUtf8CodePoints(source.text)) {
      return std::nullopt;
    }
    SourceTextKey key;
    key.page_index = static_cast<std::uint32_t>(source.page_index);
    key.operation_index = source.operation;
    key.first_scalar = static_cast<std::uint32_t>(slice.code_point_begin);
    return key;
  }
  return std::nullopt;
}

// The budget solver comes with the feedback re-planning; until then no
// budget is solved and line heights keep their source values.
LineHeightBudgetSolution SolveLineHeightBudgets(const std::vector<LineHeightBudgetVariable>&,
                                                const std::vector<LineHeightBudgetRow>&) {
  return {};
}

std::optional<double> FindGlyphObservation(const WordLayoutFeedback& feedback, const GlyphObservationKey& key,
                                           std::string_view font_identity) {
  const auto found = feedback.glyph_observations.find(key);
  if (found == feedback.glyph_observations.end() || found->second.font_identity != font_identity) {
    return std::nullopt;
  }
  return found->second.error;
}

}  // namespace nxpdf::docx
