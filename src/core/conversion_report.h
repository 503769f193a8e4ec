// The diagnostics report of a conversion: one JSON object, "schema_version"
// 2, explaining how the Word document was planned.
#pragma once

#include <string>
#include <string_view>

#include "docx/document.h"

namespace nxpdf::pdf_to_docx {

// Does not fail; only reads the document. The two views are the Word plan
// report and the source-text emission trace of the writer (may be empty).
std::string BuildConversionReport(const docx::Document& document, std::string_view width_constraints,
                                  std::string_view source_text_observations);

}  // namespace nxpdf::pdf_to_docx
