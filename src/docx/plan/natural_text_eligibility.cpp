#include "docx/plan/natural_text_eligibility.h"

namespace nxpdf::docx {

// The eligibility tests are not built yet: no paragraph is natural text, so
// every paragraph keeps the positioned form.
bool IsNaturalTextParagraph(const layout::Paragraph& /*paragraph*/) { return false; }

}  // namespace nxpdf::docx
