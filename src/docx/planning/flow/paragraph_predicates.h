// Small read-only judgements of paragraphs, runs and pages that decide
// whether a document reads as one single-column text: visible lines by
// baseline, sentence ends, closed paragraphs, plain runs and boxes, page
// sizes and objects above a paragraph.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

using layout::EffectiveBaseline;

// One visible line of a paragraph.
struct BaselineLine {
  double baseline = 0.0;  // of the line's first run; never moved afterwards
  double left = 0.0;
  double right = 0.0;
  double size = 0.0;  // largest font size
  std::string text;
};

// The body runs grouped into lines by effective baseline, in baseline order.
std::vector<BaselineLine> BuildBaselineLines(const layout::Paragraph& paragraph);
// First and last body run on the paragraph's lines (smallest baseline, then
// smallest left; largest, then largest). Only for paragraphs with body runs.
const layout::TextRun& FirstRunByBaseline(const layout::Paragraph& paragraph);
const layout::TextRun& LastRunByBaseline(const layout::Paragraph& paragraph);

// Whether the text, trailing blanks dropped, ends with sentence punctuation
// (an all-blank text does).
bool EndsSentence(std::string_view text);
// Headings, captions and list items are closed; anything else is closed when
// its last baseline line ends a sentence.
bool IsClosedParagraph(const layout::Paragraph& paragraph);

// Every run has text, is no annotation text, has no container fill or
// border, finite geometry and at most 0.5 degrees of rotation.
bool AreRunsPlain(std::span<const layout::TextRun> runs);
bool IsPlainParagraphGeometry(const layout::Paragraph& paragraph, const layout::Page& page);
// The listed paragraphs are plain and follow one another down the page (and,
// tagged, in rising semantic order).
bool ArePageParagraphsOrdered(const layout::Page& page, std::span<const std::uint64_t> order, bool tagged);

// Finite sizes within 0.05 pt of each other.
bool HasSamePageSize(const layout::Page& a, const layout::Page& b);
// A table or picture of the page ends at or above the paragraph's top + 0.5.
bool HasObjectAbove(const layout::Page& page, const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
