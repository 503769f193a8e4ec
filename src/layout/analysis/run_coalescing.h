// The last per-page layout pass: runs painted one right after the other on
// one line, touching or nearly touching and looking exactly alike, become
// one run; runs that show nothing leave the page.
#pragma once

#include <cstdint>

#include "layout/page.h"

namespace nxpdf::layout {

// Merges adjacent runs of the page's own run list; in each paragraph and
// table cell, merges the pieces of one word (and a word with the space
// painted after it); drops loose runs that show nothing.
Page CoalesceTextRuns(Page page);

// Whether `next` may be appended to `prev`, the last run kept so far;
// `previous_paint_order` is the paint order of the run before `next`.
bool CanMergeTextRuns(const TextRun& prev, const TextRun& next, std::uint64_t previous_paint_order);

// Whether two runs look exactly alike (font, size, colours, stroke, flags,
// paragraph format, language, link and structure path).
bool HaveSameRunStyle(const TextRun& a, const TextRun& b);

// Whether `next` repeats the end of `prev`'s text painted again over it, at
// an offset under 0.3 em: a copy drawn for a bold look, which adds no text.
bool IsOverprintedCopy(const TextRun& prev, const TextRun& next, std::uint64_t previous_paint_order);

// Appends next's text to prev, with spaces where a visible gap separated
// them, and widens prev over next. Nothing else of next survives.
void MergeTextRun(TextRun& prev, const TextRun& next);

}  // namespace nxpdf::layout
