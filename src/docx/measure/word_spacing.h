// Run-level spacing rules used when source lines are rewritten as Word text:
// where a word space stands between two runs, how wide a space is, whether
// two joined texts need a space, how a run's text is normalised before it is
// measured, and whether a run's planned Word advances reproduce its source
// glyph positions. Every threshold here shows in the output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "layout/page.h"

namespace nxpdf::docx {

// Calls `visit(scalar, byte_offset)` for each scalar of the UTF-8 text,
// stepping by the length its lead byte announces (below 0x80 one byte, below
// 0xE0 two, below 0xF0 three, else four) without validating; a sequence cut
// by the end of the text ends there. `visit` returns false to stop.
template <typename Visit>
void ForEachLeadScalar(std::string_view text, Visit&& visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 4;
    std::uint32_t scalar = lead & 0x07u;
    if (lead < 0x80) {
      length = 1;
      scalar = lead;
    } else if (lead < 0xE0) {
      length = 2;
      scalar = lead & 0x1Fu;
    } else if (lead < 0xF0) {
      length = 3;
      scalar = lead & 0x0Fu;
    }
    const std::size_t end = std::min(text.size(), i + length);
    for (std::size_t j = i + 1; j < end; ++j)
      scalar = (scalar << 6) | (static_cast<unsigned char>(text[j]) & 0x3Fu);
    if (!visit(scalar, i)) return;
    i = end;
  }
}

// Space, TAB, LF, CR, U+00A0 and U+3000.
bool IsBlankScalar(std::uint32_t scalar);
// U+2E80..U+9FFF, U+F900..U+FAFF and U+20000..U+323AF.
bool IsCjkIdeograph(std::uint32_t scalar);
// The first and last scalar of a text; 0 for an empty text, U+FFFD for a
// truncated sequence or a missing continuation byte.
std::uint32_t DecodeFirstScalar(std::string_view text);
std::uint32_t DecodeLastScalar(std::string_view text);

// max(round(2 x size) / 2, 0.5) points.
double WordHalfPointSize(double font_size);

// The smallest horizontal gap after the run that counts as a word space.
double EstimateWordGapThreshold(const layout::TextRun& run);
// The width of one space of the run.
double EstimateRunSpaceAdvance(const layout::TextRun& run);
bool IsWordGapBetweenRuns(const layout::TextRun& previous, const layout::TextRun& next, double gap);
bool IsLetterSpacedContinuation(const layout::TextRun& previous, const layout::TextRun& next);
bool NeedsSpaceBetweenTexts(std::string_view left, std::string_view right);
// The run's text with each pair of adjacent spaces made one (n spaces become
// ceil(n / 2)) when its source geometry says the spaces were doubled.
std::string NormalizeRunWordText(const layout::TextRun& run);
double FitSpaceAdvanceToGap(const layout::TextRun& run, double gap, bool wide,
                            std::optional<double> base);
// Extra spacing (points) that makes the next run start at its source x when
// the run ends in a single space.
std::optional<double> ComputeTrailingSpaceAdjustment(const layout::TextRun& run,
                                                     const layout::TextRun* next);
std::optional<double> MeasureSpanLeadingWord(std::span<const layout::TextRun> span,
                                             bool target_advances);
std::optional<double> MeasureLeadingWordWidth(std::span<const layout::TextRun> span);
bool HasExplicitRunBaseline(const layout::TextRun& run);
double ComputeRunCharacterScale(const layout::TextRun& run);
bool ValidateRunGlyphPositions(const layout::TextRun& run, std::uint64_t code_points);
bool VerifyRunTargetAdvances(const layout::TextRun& run, bool quantised);
bool IsTargetAdvanceBindingCurrent(const layout::TextRun& run);
bool ValidateSpanGlyphPositions(std::span<const layout::TextRun> span);

}  // namespace nxpdf::docx
