// The content stream interpreter's entry: one page input into one page layout.
#pragma once

#include "base/result.h"
#include "layout/page.h"
#include "pdf/font_policy.h"
#include "pdf/page_input.h"

namespace nxpdf::pdf {

core::Result<layout::Page> InterpretPage(const PageInput& input, FontResourcePolicy& font_policy);
// The page of `input` before any content: its size, rotation, label and
// bookmarks.
layout::Page EmptyPageOf(const PageInput& input);

}  // namespace nxpdf::pdf
