// Word width profile and Word layout feedback: measurements taken from a Word
// renderer on an earlier output, loaded once per conversion, immutable and
// shared by pointer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.h"
#include "docx/document.h"
#include "docx/plan/glyph_metrics.h"

namespace nxpdf::docx {

struct WordWidthProfile {
  std::uint64_t sample_count = 0;
  // Non-zero enables the context passes of the profiled fit.
  std::uint64_t context_sample_count = 0;
  std::string renderer_fingerprint;  // 64 lower-case hexadecimal digits
  std::string digest;                // SHA-256 of the profile file
};

// One source glyph: its scalar index in its source text, the source
// operation and the source page.
struct GlyphObservationKey {
  std::uint64_t scalar_index = 0;
  std::uint64_t source_operation = 0;
  std::uint64_t source_page = 0;
  friend bool operator<(const GlyphObservationKey& a, const GlyphObservationKey& b) {
    return std::tie(a.scalar_index, a.source_operation, a.source_page) <
           std::tie(b.scalar_index, b.source_operation, b.source_page);
  }
};

// Where Word set a source glyph, against where the plan wanted it.
struct GlyphObservation {
  std::string font_identity;  // the font the glyph was measured in
  double error = 0.0;         // points
};

// A page index, a content operation index and a first scalar.
struct SourceTextKey {
  std::uint32_t page_index = 0;
  std::uint64_t operation_index = 0;
  std::uint32_t first_scalar = 0;
  friend bool operator==(const SourceTextKey&, const SourceTextKey&) = default;
  friend bool operator<(const SourceTextKey& a, const SourceTextKey& b) {
    return std::tie(a.page_index, a.operation_index, a.first_scalar) <
           std::tie(b.page_index, b.operation_index, b.first_scalar);
  }
};
using SourceTextKeySet = std::set<SourceTextKey>;

// What an earlier rendering measured for one line of a cell paragraph: the
// key of the paragraph's first line, the spacing Word needed and the Word
// families the line was set in.
struct CellParagraphControl {
  SourceTextKey owner;
  std::int64_t before_twips = 0;
  std::int64_t after_twips = 0;
  std::set<std::string> target_faces;
  std::uint8_t ordinary_unicode = 0;  // the cell asks for Unicode selection
};

struct WordLayoutFeedback {
  // Glyph observations; a non-empty map enables font contexts and feedback
  // tables in the Word plan.
  std::map<GlyphObservationKey, GlyphObservation> glyph_observations;
  // Glyphs recorded under the line box policies "atomic_glyph" and
  // "target_origin".
  std::set<GlyphObservationKey> atomic_glyph_keys;
  std::set<GlyphObservationKey> target_origin_keys;
  std::string source;             // SHA-256 of the PDF it was measured for
  std::string renderer;           // renderer fingerprint
  std::string baseline_document;  // SHA-256 of the measured "word/document.xml"
  std::string width_profile;      // digest of the width profile used, or "-"
  bool has_cell_paragraph_controls = false;
  bool has_cell_line_box_responses = false;
  // Cell records, keyed by source line: the measured baseline shift of a
  // one-line cell (points), the lines Word wrapped within bounds, and the
  // paragraph controls.
  std::map<SourceTextKey, double> cell_line_box_responses;
  std::set<SourceTextKey> cell_wrapping_policies;
  std::map<SourceTextKey, CellParagraphControl> cell_paragraph_controls;
};


// The profile's samples of the text in one font context: one per character
// scale and spacing at which every scalar of the text was sampled, the width
// being the sum of the sampled advances. Empty for text that is not valid
// UTF-8 or when nothing matches.
std::vector<CalibratedWidthSample> CollectProfileSampleAdvances(
    const WordWidthProfile& profile, std::string_view font_identity, std::uint8_t bold,
    std::uint8_t italic, std::int32_t half_points, std::string_view language,
    std::uint8_t complex_script, std::string_view text);

// A run next to the one being looked up: its font context, its current fit
// and the code point that touches the looked-up text.
struct WordWidthProfileNeighbour {
  WordFontContext context;
  std::int32_t scale_percent = 100;
  std::int32_t spacing_twips = 0;
  std::uint32_t touching_scalar = 0;
};

// The context samples of the text between its neighbours; empty when the
// profile holds no context samples, the text is empty or not valid UTF-8, or
// the font context was not sampled.
std::vector<CalibratedWidthSample> WordWidthProfileLookup(
    const WordWidthProfile& profile, const WordFontContext& context, std::string_view text,
    const std::optional<WordWidthProfileNeighbour>& previous,
    const std::optional<WordWidthProfileNeighbour>& next);

// The observed error of a glyph measured in the font of that identity.
std::optional<double> FindGlyphObservation(const WordLayoutFeedback& feedback, const GlyphObservationKey& key,
                                           std::string_view font_identity);

bool HoldsCellLineBoxResponses(const WordLayoutFeedback& feedback);
bool HoldsCellParagraphControls(const WordLayoutFeedback& feedback);
std::optional<double> FindCellLineBoxResponse(const WordLayoutFeedback& feedback, const SourceTextKey& key);
const CellParagraphControl* FindCellParagraphControl(const WordLayoutFeedback& feedback, const SourceTextKey& key);

// The source line key of a paragraph whose runs form one line: where the
// text of its first non-blank run starts in the source; none otherwise.
std::optional<SourceTextKey> FindParagraphSourceText(const layout::Paragraph& paragraph);

// Line heights lowered in whole twips until every weighted row fits its
// bound; heights in points, one per (maximum, minimum) variable.
struct LineHeightBudgetVariable {
  double maximum = 0.0;
  double minimum = 0.0;
};
struct LineHeightBudgetTerm {
  std::uint64_t variable = 0;
  double weight = 0.0;
};
struct LineHeightBudgetRow {
  std::vector<LineHeightBudgetTerm> terms;
  double bound = 0.0;
};
struct LineHeightBudgetSolution {
  std::vector<double> heights;
  std::uint64_t iterations = 0;
  bool solved = false;
  bool within_bounds = false;
};
LineHeightBudgetSolution SolveLineHeightBudgets(const std::vector<LineHeightBudgetVariable>& variables,
                                                const std::vector<LineHeightBudgetRow>& rows);

// Read with ReadWholeFile: at most 32 MiB for a profile, 64 MiB for feedback.
core::Result<std::shared_ptr<const WordWidthProfile>> LoadWordWidthProfile(std::string_view path);
core::Result<std::shared_ptr<const WordLayoutFeedback>> LoadWordLayoutFeedback(std::string_view path);

SourceTextKeySet CollectCellParagraphCandidateKeys(const Document& document);
bool CheckCellParagraphFeedbackKeys(const WordLayoutFeedback& feedback, const SourceTextKeySet& keys);
SourceTextKeySet CollectCellLineBoxCandidateKeys(const Document& document);
bool CheckCellLineBoxFeedbackKeys(const WordLayoutFeedback& feedback, const SourceTextKeySet& keys);
SourceTextKeySet CollectNativeFeedbackLineKeys(const Document& document);
bool CheckNativeFeedbackLineKeys(const WordLayoutFeedback& feedback, const SourceTextKeySet& keys);

// Re-plans the document with the feedback stored in it. Does not fail.
Document ApplyWordLayoutFeedback(Document document);

}  // namespace nxpdf::docx
