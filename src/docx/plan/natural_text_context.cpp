#include "docx/plan/natural_text_context.h"

namespace nxpdf::docx {

NaturalTextContext BuildNaturalTextContext(const std::vector<StoryParagraph>& container,
                                           std::span<const layout::Page> pages, const layout::Page& page,
                                           const DocumentFlow& flow, const NaturalContextOptions& options) {
  (void)container, (void)pages, (void)page, (void)flow, (void)options;
  return {};
}

WordNaturalParagraphLayout PlanPhysicalParagraph(const std::vector<StoryParagraph>& container,
                                                 const DocumentFlow& flow, const layout::Page& page,
                                                 const NaturalTextContext& context) {
  (void)container, (void)flow, (void)page, (void)context;
  WordNaturalParagraphLayout layout;
  layout.height_fallback_reason = "physical_paragraph";
  return layout;
}

WordNaturalParagraphLayout PlanContainerPhysicalParagraph(const std::vector<StoryParagraph>& container,
                                                          const DocumentFlow& flow, const layout::Page& page) {
  return PlanPhysicalParagraph(container, flow, page, BuildNaturalTextContext(container, {&page, 1}, page, flow, {}));
}

}  // namespace nxpdf::docx
