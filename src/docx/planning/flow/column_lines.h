// Visible lines of a paragraph in reading order, its first and last run,
// the text-style test of two runs and the heading level that a short
// paragraph's type size suggests. The column reflow judges paragraphs by
// these; they read and change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layout/analysis/text_lines.h"
#include "layout/page.h"

namespace nxpdf::docx {

// One visible line: runs whose tops lie close together.
struct ParagraphLine {
  double top = 0.0;    // top of the line's first run
  double left = 0.0;   // smallest left of its runs
  double right = 0.0;  // largest left + width of its runs
  std::string text;    // run texts joined, one space where none separates them
};

// Whether `a` comes before `b` in reading order: the higher run when the
// tops differ by more than 0.5 pt, else the one further left (exact).
bool RunReadsBefore(const layout::TextRun& a, const layout::TextRun& b);

// The body runs grouped into lines by top (tolerance max(0.2 x size, 0.75)),
// top to bottom.
std::vector<ParagraphLine> BuildParagraphLines(const layout::Paragraph& paragraph);

// First and last body run in reading order; only for paragraphs with body
// runs. Ties keep the earlier run.
const layout::TextRun& FirstRunInReadingOrder(const layout::Paragraph& paragraph);
const layout::TextRun& LastRunInReadingOrder(const layout::Paragraph& paragraph);

// Family, weight, slant, fill, stroke and sizes within 8 %: the same test
// the page analyses use.
using layout::MatchRunTextStyle;

// 1 to 3 when a short paragraph of uniform type is set that much larger
// than the body size (2 and 3 only in bold), else 0.
int InferHeadingLevel(const layout::Paragraph& paragraph, double body_size);

// The level a heading of uniform type suggests by its size over the body
// size: 1 from 1.65 times, else, only when bold, 2 from 1.35 and 3 from
// 1.15 times; 0 below.
int HeadingLevelForSize(double ratio, bool all_bold);

// The text without spaces, tabs, carriage returns and line feeds at either
// end.
std::string_view TrimLineBlanks(std::string_view text);

// "H1".."H3" for 1..3, empty for anything else.
std::string HeadingRoleName(int level);

// Exactly "H1", "H2" or "H3".
bool IsHeadingRole(std::string_view role);

}  // namespace nxpdf::docx
