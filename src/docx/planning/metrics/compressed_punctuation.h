// Full-width punctuation as Word sets it when the settings ask it to
// compress punctuation: a mark whose blank half lies at the line's start or
// against another mark takes half an em. A line is planned with the
// advances Word will give it: a pair "。」" measured a full em each would be
// squeezed to half its width to meet the source, and Word would then take
// the blank half away once more.
#pragma once

#include <cstdint>
#include <span>

namespace nxpdf::docx {

// An opening mark (its blank half on the left: "（", "「", "《"...).
bool IsOpeningFullWidthMark(std::uint32_t scalar);
// A closing mark (its blank half on the right: "）", "」", "，", "。", "、"...).
bool IsClosingFullWidthMark(std::uint32_t scalar);

// Sets to `em` / 2 the advance of every mark of `scalars` wider than that
// which Word compresses: an opening mark that starts the line
// (`line_start`) or follows another opening mark, a closing mark that
// precedes another mark. `source_advances`, when not empty, holds the
// source's advance of each scalar: a mark the source sets wider than 0.55 em
// keeps its advance, as the source has it so. A mark that ends a line is
// left alone: nothing follows it, and Word taking its blank half only
// narrows the line. Returns the points taken off; nothing changes when the
// counts differ.
double CompressFullWidthPunctuation(std::span<const std::uint32_t> scalars, std::span<double> advances, double em,
                                    bool line_start, std::span<const double> source_advances = {});

}  // namespace nxpdf::docx
