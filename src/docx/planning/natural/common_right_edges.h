// The common right edge at which the source lines of a paragraph end
// (justified or right-filled text), found from the source glyph geometry of
// the line ends. Every function is pure and answers "no edge" rather than
// failing.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "layout/analysis/text_lines.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Whether every line but the last of a justified paragraph reaches the
// paragraph box's right side.
bool HasFlushRightLines(const layout::Paragraph& paragraph);

// The median source end of the lines but the last of a justified paragraph,
// when every one of them ends there (a closing mark may straddle it).
std::optional<double> FindMedianSourceLineEnd(const layout::Paragraph& paragraph);

// The median source line end of a long natural paragraph that mixes CJK
// ideographs with Latin letters, when at least three lines (and three
// quarters of the text) end there and each shorter line could not take the
// next line's first word.
std::optional<double> FindMixedScriptLineEnd(const layout::Paragraph& paragraph);

// The median end of the lines but the last, each starting at the
// paragraph's left, when at least `minimum_aligned` lines (and three
// quarters of the scalars) end there. `aligned_count` receives the number of
// aligned lines whenever the ends could be compared.
std::optional<double> FindAlignedSourceLineEnd(const layout::Paragraph& paragraph,
                                               std::span<const layout::PhysicalLine> lines,
                                               std::uint64_t minimum_aligned, std::uint64_t& aligned_count);

// FindAlignedSourceLineEnd with three aligned lines, for long plain prose.
std::optional<double> FindLongParagraphLineEnd(const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
