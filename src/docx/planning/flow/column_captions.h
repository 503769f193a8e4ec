// Captions, headings and the promotion of loose runs to paragraphs in a
// column layout.
#pragma once

#include <cstddef>
#include <string_view>

#include "docx/model/document.h"
#include "docx/planning/flow/column_grid.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Whether the text starts with the lower-case keyword, ASCII letters of the
// text compared without regard to case.
bool StartsWithAsciiFolded(std::string_view text, std::string_view lower_keyword);

// 0 none, 1 a figure keyword ("figure", "fig.", U+56FE), 2 a table keyword
// ("table", U+8868) at the start of the trimmed text.
int ClassifyCaptionKeyword(std::string_view text);

// Whether a caption paragraph overlaps the object [left, left + width] by
// 35 % of the narrower and lines up with it by its left edge or centre.
bool IsCaptionAlignedWith(const layout::Paragraph& paragraph, double left, double width, double size);

// 1 a figure caption below a picture of `column`, 2 a table caption above a
// table of it, 0 neither.
int ClassifyCaptionParagraph(const layout::Paragraph& paragraph, const layout::Page& page, const ColumnGrid& grid,
                             std::size_t column, double body_size);

// A paragraph of one run: the run's box and paint order, a copy of the run
// as its only body run, everything else as a new paragraph has it.
layout::Paragraph ParagraphOfRun(const layout::TextRun& run);
// Joins the next line of a heading to it: the union of both boxes, the
// smaller paint order, and the next paragraph's runs moved after its own.
void MergeParagraphInto(layout::Paragraph& target, layout::Paragraph& next);

// Turns every page's loose runs into one-run paragraphs with roles, heading
// lines joined. False when some run cannot be placed; the pages are then
// unchanged. On the first page one run that fits no column may stay loose.
bool PromoteLooseRunsToParagraphs(Document& document, const ColumnGrid& grid, const layout::TextRun& reference_run);

}  // namespace nxpdf::docx
