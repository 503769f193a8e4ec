// The document properties of the Word output, read from the catalog's Lang
// and Metadata and from the Info dictionary.
#pragma once

#include "records/document_properties.h"
#include "pdf/document.h"

namespace nxpdf::pdf {

// Does not fail.
pdf::DocumentProperties ReadDocumentMetadata(Document& document);

}  // namespace nxpdf::pdf
