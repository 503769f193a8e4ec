#include "docx/word_feedback.h"

namespace nxpdf::docx {

// Stand-in until the pagination pass and feedback re-planning are built:
// the document is passed on unchanged.
Document ApplyWordLayoutFeedback(Document document) { return document; }

}  // namespace nxpdf::docx
