#include "docx/pipeline/structure_passes.h"

namespace nxpdf::docx {

// Continued tables are not recognised yet.
Document JoinContinuedTables(Document document) { return document; }

}  // namespace nxpdf::docx
