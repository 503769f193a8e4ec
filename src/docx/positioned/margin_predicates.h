// The shared tests of the margin passes: whether a box lies in the header or
// footer band of its page, and whether runs or paragraphs of two pages are
// the same margin content. Pure functions; coordinates are layout points,
// y growing downwards.
#pragma once

#include <string>
#include <string_view>

#include "layout/page.h"

namespace nxpdf::docx {

// A box taller than 8 % of the page is never margin content; the header band
// holds centres up to 12 % of the page height, the footer band from 88 %.
bool IsInMarginBand(double top, double bottom, double page_height, bool header);

// Annotation text and the text of a filled or outlined authored container
// belong to their annotation, never to a running head.
bool IsMarkedMarginRun(const layout::TextRun& run);

bool IsSameRunPaint(const layout::TextRun& a, const layout::TextRun& b, double tolerance);
// Font, style flags, size, scale, rotation and paint; text and box ignored.
bool IsSameRunStyle(const layout::TextRun& a, const layout::TextRun& b);
// The same run repeated at the same place.
bool AreRunsIdentical(const layout::TextRun& a, const layout::TextRun& b);
// The same run slot showing another text (a page number); `a` is the
// reference whose size bounds the width change.
bool AreRunsAlikeExceptText(const layout::TextRun& a, const layout::TextRun& b);
// List items are never identical, not even to themselves.
bool AreParagraphsIdentical(const layout::Paragraph& a, const layout::Paragraph& b);

// Every byte is ASCII white space or ASCII punctuation; true when empty.
bool IsAsciiSpaceOrPunct(std::string_view text);
// ASCII capitals lowered; every other byte kept, so UTF-8 passes through.
std::string AsciiLowerCopy(std::string_view text);

}  // namespace nxpdf::docx
