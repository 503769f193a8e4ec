// Baselines of text lines: which baseline carries most of a line's glyphs,
// and which runs (superscripts, subscripts, pieces of one contents entry)
// belong on the baseline of another line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout {

struct BaselineWeight {
  double baseline = 0.0;
  std::uint32_t weight = 0;
};

// The entry one run gives the dominant baseline, or nothing when the run
// lacks exact glyph evidence: without one glyph per code point the glyph
// count says nothing about how much of the line's text sits on its baseline.
std::optional<BaselineWeight> RunBaselineWeight(const TextRun& run);

// The dominant baseline of one line's runs, only when every run carries
// exact glyph evidence; otherwise nothing.
std::optional<double> FindDominantBaseline(std::span<const TextRun> runs);
std::optional<double> FindDominantBaselineOfPointers(std::span<const TextRun* const> runs);
// The shared decision: the baseline at the bottom of the heaviest band of
// baselines less than 1 point deep.
std::optional<double> PickDominantBaseline(std::span<const BaselineWeight> entries);

// Sets `explicit_baseline` of superscripts, subscripts and contents-entry
// pieces, and clears it on every other run; never reorders the runs.
void AnalyseRunBaselines(std::span<TextRun> runs);
// The same, also giving each run's EffectiveBaseline as the marks leave it,
// read on the way rather than by another walk over the runs.
void AnalyseRunBaselines(std::span<TextRun> runs, std::vector<double>& effective_baselines);
bool IsBaselineCandidate(const TextRun& run);
// The element id of the run's innermost block-level structure element, 0
// when it has none.
std::uint32_t StructureBlockId(const TextRun& run);

}  // namespace nxpdf::layout
