#include "docx/pipeline/structure_passes.h"

namespace nxpdf::docx {

// Structure roles and continued tables are not recognised yet: the document
// keeps no document-wide flow, so the story-flow decision is never taken.
Document RefineStructureRoles(Document document) { return document; }
Document JoinContinuedTables(Document document) { return document; }

}  // namespace nxpdf::docx
