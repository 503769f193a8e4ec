// Keeps natively flowing content on the page it came from: exact line
// heights of single-line paragraphs are lowered, never below their ink, until
// every page column holds its blocks without overlap; conflicts that the
// source itself proves take paragraphs out of native flow.
#pragma once

#include <cstdint>

#include "docx/fonts/painted_faces.h"
#include "docx/model/document.h"

namespace nxpdf::docx {

// `pass` is 0 on entry; the pass repeats itself (1, 2) after taking
// paragraphs out of flow. With `workers` the pages' paragraphs are measured
// on them; the result is the one the pass makes alone. Never fails.
Document ApplyPaginationConstraints(Document document, std::uint32_t pass = 0,
                                    const PaintedFaceWorkers& workers = {});

}  // namespace nxpdf::docx
