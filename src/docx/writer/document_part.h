// The main document part, "word/document.xml".
#pragma once

#include <span>
#include <string>

#include "docx/document.h"
#include "docx/page_margin_content.h"
#include "docx/writer/numbering.h"

namespace nxpdf::docx {

std::string WriteDocumentPart(const Document& document, bool fonts, const NumberingPlan& numbering,
                              std::span<const PageMarginContent> margin_content);

}  // namespace nxpdf::docx
