#include "docx/plan/natural_text_eligibility.h"

namespace nxpdf::docx {

bool IsNaturalTextParagraph(const layout::Paragraph& /*paragraph*/) { return false; }

bool IsNaturalTextContainer(const std::vector<StoryParagraph>& container, const DocumentFlow& flow) {
  if (!flow.enabled || container.empty()) return false;
  for (const auto& entry : container) {
    if (!IsNaturalTextParagraph(entry.paragraph)) return false;
  }
  return true;
}

}  // namespace nxpdf::docx
