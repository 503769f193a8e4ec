// The document pipeline: the fixed sequence of whole-document passes that
// plan the Word document from the analysed pages.
#pragma once

#include <cstdint>

#include "docx/model/document.h"

namespace nxpdf::docx {

// Takes the caller's document by move and returns the planned one; does not
// fail. `text_flow` is true for the converter's text flow mode 1. With
// `positioned_layout` nothing flows: the document flow is emptied and every
// page flow plan is left disabled, so every element stays where the PDF
// painted it. The passes that read one page at a time run on up to
// `threads` threads; the planned document is the same for every count.
Document RunWordPlanPasses(Document document, bool text_flow, bool positioned_layout = false,
                           std::uint32_t threads = 1);

}  // namespace nxpdf::docx
