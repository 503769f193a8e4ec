// Web addresses stacked line by line inside a shaded box arrive as one
// paragraph per line; this stage joins them into one paragraph.
#pragma once

#include <cstdint>

#include "layout/page.h"

namespace nxpdf::layout {

// Paragraph examinations (a box against a paragraph) one page may spend;
// many boxes over many paragraphs would otherwise cost their product. Once
// spent, the remaining boxes are left as they came.
inline constexpr std::uint64_t kBoxedUrlBudget = 4'000'000;

Page MergeBoxedUrlLines(Page page);
// The same with another budget (tests exhaust it on small pages).
Page MergeBoxedUrlLines(Page page, std::uint64_t budget);

}  // namespace nxpdf::layout
