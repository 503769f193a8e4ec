#include "core/conversion_report.h"

namespace nxpdf::pdf_to_docx {

// Only the envelope is built so far: the document, page and run members need
// the planners that fill them.
std::string BuildConversionReport(const docx::Document&, std::string_view, std::string_view) {
  return "{\"schema_version\":2,\"coordinate_system\":\"page_top_left_points\"}";
}

}  // namespace nxpdf::pdf_to_docx
