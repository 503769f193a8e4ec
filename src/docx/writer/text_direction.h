// Which paragraphs and runs read right to left. The PDF carries no direction
// flag, so the paragraph and run writers decide from the language tag that
// structure analysis attached to a run and from the first strong character.
#pragma once

#include <string_view>

#include "layout/page.h"

namespace nxpdf::docx {

// True when the primary subtag (the text before the first "-"; "_" does not
// separate), ASCII lower-cased, is one of the two-letter right-to-left
// languages ar, fa, he, ur, ps, dv, ku, yi, ug, sd.
bool IsRightToLeftLanguage(std::string_view language);

// Direction of the first strong character of UTF-8 text: 2 right to left,
// 1 left to right, 0 when no character is strong. Decoding is lenient
// (over-long forms are read, bad sequences skipped, a truncated tail ends it).
int ClassifyTextDirection(std::string_view text);

// The first run that decides, label runs before body runs: a right-to-left
// language tag decides right to left, else the run's first strong character.
// False when no run decides.
bool IsRightToLeftParagraph(const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
