// Word width profile and Word layout feedback: measurements taken from a Word
// renderer on an earlier output, loaded once per conversion, immutable and
// shared by pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.h"
#include "docx/document.h"

namespace nxpdf::docx {

struct WordWidthProfile {
  std::string renderer_fingerprint;  // 64 lower-case hexadecimal digits
  std::string digest;                // SHA-256 of the profile file
  std::uint64_t sample_count = 0;
  std::uint64_t context_sample_count = 0;  // non-zero enables context fitting
};

struct WordLayoutFeedback {
  std::string source;             // SHA-256 of the PDF it was measured for
  std::string renderer;           // renderer fingerprint
  std::string baseline_document;  // SHA-256 of the measured "word/document.xml"
  std::string width_profile;      // digest of the width profile used, or "-"
  bool has_cell_paragraph_controls = false;
  bool has_cell_line_box_responses = false;
};

// A page index, a content operation index and a first scalar.
struct SourceTextKey {
  std::uint32_t page_index = 0;
  std::uint64_t operation_index = 0;
  std::uint32_t first_scalar = 0;
  friend bool operator<(const SourceTextKey& a, const SourceTextKey& b) {
    return std::tie(a.page_index, a.operation_index, a.first_scalar) <
           std::tie(b.page_index, b.operation_index, b.first_scalar);
  }
};
using SourceTextKeySet = std::set<SourceTextKey>;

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
