#include "docx/pipeline/structure_passes.h"

namespace nxpdf::docx {

// Structure roles are not recognised yet: the document keeps no
// document-wide flow of its own. JoinContinuedTables lives with the
// continued-table recogniser.
Document RefineStructureRoles(Document document) { return document; }

}  // namespace nxpdf::docx
