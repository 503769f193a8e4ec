// Source-text emissions: a run whose text the writer claims to be the
// source's own text at the source's own glyph positions. A claim is proven
// only when the text maps one to one onto a verified range of the source
// text, the source geometry is a plain horizontal (or cleanly obliqued)
// placement with finite per-glyph origins, the run carries no inline style
// spans and the run was measured per character in its target Word font.
// The tracker keeps every planned claim, so that the writer can count what it
// really emitted and the trace can account for each one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "docx/planning/metrics/glyph_metrics.h"
#include "docx/planning/metrics/width_profile.h"
#include "layout/analysis/source_text.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct WordPlan;

struct SourceTextEmissionClass {
  // 0 eligible, 1 unverified source range, 2 unsupported source geometry,
  // 3 unproven inline styles.
  std::int32_t code = 0;
  // Set by the recorder for code 0 when the run's target-font measurement is
  // usable per character.
  bool proven_scalar_target_font = false;
};

struct SourceTextEmissionRecord {
  layout::SourceTextSlice source_slice;
  std::optional<WordFontContext> target_font;  // only when eligible
  std::string rejection;                       // empty when eligible
  std::uint64_t emitted = 0;                   // how often the writer consumed it
  std::string emitted_text;
  bool whole_actual_text_span = false;
};

struct SourceTextEmissionTracker {
  WordPlan* plan = nullptr;  // owner; its metrics cache measures the runs
  std::vector<SourceTextEmissionRecord> records;  // id = index + 1
  std::uint64_t invalid_consumptions = 0;
};

std::unique_ptr<SourceTextEmissionTracker> CreateSourceTextEmissionTracker(WordPlan& plan);
void DestroySourceTextEmissionTracker(std::unique_ptr<SourceTextEmissionTracker>& tracker);

// The id (1-based) of the new record.
std::uint64_t RecordSourceTextEmission(SourceTextEmissionTracker& tracker, const layout::TextRun& run,
                                       std::string_view text, const layout::SourceTextSlice& slice,
                                       std::optional<bool> complex_override);

// The first failing test decides the code; the proven flag is left clear.
SourceTextEmissionClass ClassifySourceTextEmission(const layout::TextRun& run, std::string_view text,
                                                   const layout::SourceTextSlice& slice);
bool IsEmissionEligible(const SourceTextEmissionClass& emission_class);
// "" for an eligible class, else the reason in snake case.
const char* DescribeEmissionRejection(const SourceTextEmissionClass& emission_class);

// Whether a per-character measurement of `scalar_count` scalars in a face
// with a well-formed identity can stand for the target font's advances.
bool IsUsableProfileAdvances(const TextRunMeasurement& measurement, std::uint64_t scalar_count,
                             const std::optional<WordFontContext>& context);
// The text is an ActualText replacement written whole, exactly as the source
// has it.
bool MatchesWholeActualTextSpan(const layout::TextRun& run, std::string_view text,
                                const layout::SourceTextSlice& slice);
// Upright, or a clean oblique whose shear the run's horizontal scale undoes.
bool IsUsableSourceGeometry(const layout::TextRun& run, const layout::TextRun::SourceGeometry& geometry);
// An eligible class stays eligible for a piece of its run only when the
// piece is a verified, non-empty range of `scalar_count` scalars inside the
// parent's range of the same source text.
SourceTextEmissionClass CheckEmissionSubrange(const SourceTextEmissionClass& emission_class,
                                              const layout::SourceTextSlice& parent,
                                              const layout::SourceTextSlice& sub, std::uint64_t scalar_count);

struct WordFontContextKeyLess {
  bool operator()(const WordFontContext& a, const WordFontContext& b) const {
    return CompareWordFontContextKeys(a, b);
  }
};

// The trace of every registered emission, strict JSON; an eligible
// emission without a target font fails as Internal.
core::Result<std::string> WriteEmittedSourceTextTrace(const SourceTextEmissionTracker& tracker);

}  // namespace nxpdf::docx
