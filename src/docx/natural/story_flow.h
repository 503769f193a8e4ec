// Whether the body text of a document flows continuously across its pages.
#pragma once

#include <optional>
#include <string>

#include "docx/document.h"

namespace nxpdf::docx {

struct StoryFlowLayout {
  bool flows = false;
  std::string reason;
  DocumentFlow flow;
  std::optional<DocumentFlow> second_flow;
};

// Reads the document and changes nothing in it.
StoryFlowLayout PlanStoryFlow(const Document& document);

}  // namespace nxpdf::docx
