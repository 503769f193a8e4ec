// The document pipeline: the fixed sequence of whole-document passes that
// plan the Word document from the analysed pages.
#pragma once

#include "docx/model/document.h"

namespace nxpdf::docx {

// Takes the caller's document by move and returns the planned one; does not
// fail. `text_flow` is true for the converter's text flow mode 1. With
// `positioned_layout` nothing flows: the document flow is emptied and every
// page flow plan is left disabled, so every element stays where the PDF
// painted it.
Document RunWordPlanPasses(Document document, bool text_flow, bool positioned_layout = false);

}  // namespace nxpdf::docx
