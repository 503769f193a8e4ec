// Whether a paragraph, or a flow container of paragraphs, may be written as
// natural (reflowed) Word text, and the neighbouring tests other planners
// share: tab-like gaps inside a line, justified paragraphs and hanging
// numeric labels.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "docx/model/document_flow.h"
#include "layout/page.h"

namespace nxpdf::docx {

// True when the paragraph's layout is what Word would make of plain text:
// ordinary prose in plain runs, no tab-like gaps, lines that wrap because the
// next word did not fit, and even line spacing.
bool IsNaturalTextParagraph(const layout::Paragraph& paragraph);

// True when the flow's reflow flag is set, the container holds paragraphs and
// every one of them is natural text.
bool IsNaturalTextContainer(const std::vector<StoryParagraph>& container, const DocumentFlow& flow);

// Whether some run after the first of a line jumps far right of the line's
// running right edge.
bool HasWideInlineGap(const layout::Paragraph& paragraph);
// Whether `run` starts more than max(3 x its size, 24) pt right of `edge`
// in a paragraph that is no list item and has no label runs (filled runs
// only).
bool IsWideInlineGap(const layout::Paragraph& paragraph, const layout::TextRun& run, double edge);

// Natural text of more than two lines of which at least three quarters
// before the last end at the right edge.
bool IsJustifiedParagraph(const layout::Paragraph& paragraph);

// The x at which the text after a leading numeric label starts, when the
// paragraph hangs its text after such a label.
std::optional<double> DetectHangingLabelIndent(const layout::Paragraph& paragraph);

// The following run's x when `label` is a numeric label ("12", "3.", "4)")
// on the baseline of `following`, at a label-like distance.
std::optional<double> MatchNumericLabelRun(const layout::TextRun& label, const layout::TextRun& following);

// False at the first CJK ideograph in any run's text.
bool ContainsNoCjkIdeograph(std::span<const layout::TextRun> runs);

}  // namespace nxpdf::docx
