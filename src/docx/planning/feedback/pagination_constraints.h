// Keeps natively flowing content on the page it came from: exact line
// heights of single-line paragraphs are lowered, never below their ink, until
// every page column holds its blocks without overlap; conflicts that the
// source itself proves take paragraphs out of native flow.
#pragma once

#include <cstdint>

#include "docx/model/document.h"

namespace nxpdf::docx {

// `pass` is 0 on entry; the pass repeats itself (1, 2) after taking
// paragraphs out of flow. Never fails.
Document ApplyPaginationConstraints(Document document, std::uint32_t pass = 0);

}  // namespace nxpdf::docx
