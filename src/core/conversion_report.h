// The diagnostics report of a conversion: one JSON object, "schema_version"
// 2, explaining how the Word document was planned.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "docx/model/document.h"
#include "docx/planning/placement/word_plan_report.h"

namespace nxpdf::pdf_to_docx {

// null for a value that is not finite, else the number as the stream
// formats it; shared with the writer's diagnostics so that all of them stay
// strict JSON.
using docx::WriteJsonNumber;

// What the driver warns when the report is dropped for its size.
inline constexpr std::string_view kDiagnosticsReportTooLarge =
    "Skipping the diagnostics report: it exceeds the memory limit";

// Does not fail; only reads the document. The two views are the Word plan
// report and the source-text emission trace of the writer (may be empty);
// both are JSON and go in verbatim. The report's bytes are counted while it
// is written: past `byte_limit` writing stops and nothing is returned, since
// a report of a large document can take far more memory than its package.
std::optional<std::string> BuildConversionReport(
    const docx::Document& document, std::string_view width_constraints, std::string_view source_text_observations,
    std::uint64_t byte_limit = std::numeric_limits<std::uint64_t>::max());

}  // namespace nxpdf::pdf_to_docx
