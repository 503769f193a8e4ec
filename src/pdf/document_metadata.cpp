#include "pdf/document_metadata.h"

namespace nxpdf::pdf {

// The metadata readers are not built yet; the output carries no properties.
pdf::DocumentProperties ReadDocumentMetadata(Document&) { return {}; }

}  // namespace nxpdf::pdf
