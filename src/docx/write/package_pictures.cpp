#include "docx/write/package_pictures.h"

#include <algorithm>
#include <unordered_set>

namespace nxpdf::docx {

std::vector<const layout::Image*> CollectPackageImages(const Document& document) {
  std::vector<const layout::Image*> images;
  for (const layout::Page& page : document.pages) {
    for (const layout::Image& image : page.images) {
      if (!image.encoded_bytes.empty()) images.push_back(&image);
    }
  }
  // Page pictures are distinct objects; only inline references can repeat.
  std::unordered_set<const layout::Image*> listed(images.begin(), images.end());
  const auto add_inline = [&](const layout::Paragraph& paragraph) {
    for (const layout::InlineObject& object : paragraph.inline_objects) {
      const layout::Image* image = object.image.get();
      if (image != nullptr && !image->encoded_bytes.empty() && listed.insert(image).second) images.push_back(image);
    }
  };
  for (const layout::Page& page : document.pages) {
    for (const layout::Paragraph& paragraph : page.paragraphs) add_inline(paragraph);
  }
  for (const auto& container : document.document_flow.text_containers) {
    for (const StoryParagraph& entry : container) add_inline(entry.paragraph);
  }
  return images;
}

bool HasFlowingText(const Document& document) {
  return document.document_flow.enabled ||
         std::any_of(document.page_flow_plans.begin(), document.page_flow_plans.end(),
                     [](const PageFlowPlan& plan) { return plan.enabled != 0 && plan.reflowing != 0; });
}

}  // namespace nxpdf::docx
