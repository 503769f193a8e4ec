// The document properties of the Word output, read from the catalog's Lang
// and Metadata and from the Info dictionary.
#pragma once

#include "docx/document.h"
#include "pdf/document.h"

namespace nxpdf::pdf {

// Does not fail.
docx::DocumentProperties ReadDocumentMetadata(Document& document);

}  // namespace nxpdf::pdf
