// The DOCX package writer: turns the planned Word document into the bytes of
// a .docx package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "docx/model/document.h"
#include "docx/model/page_warning.h"

namespace nxpdf::docx {

// Each text output is produced only when its place is given (not null):
// the Word plan report (a JSON object), the SHA-256 of "word/document.xml"
// as 64 lower-case hexadecimal digits, the source-text emission trace, and
// the warnings the writer raises for single pages (a refused link target, a
// table kept as positioned text).
core::Result<std::vector<std::uint8_t>> WriteDocx(const Document& document,
                                                  std::string* diagnostics_fragment,
                                                  std::string* document_digest,
                                                  std::string* emission_trace,
                                                  std::vector<PageWarning>* page_warnings = nullptr);

}  // namespace nxpdf::docx
