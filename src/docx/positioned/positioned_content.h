// Fills every page's flow plan: which paragraphs, tables and pictures flow
// as native Word content and which stay where the PDF painted them.
#pragma once

#include <cstdint>
#include <optional>

#include "docx/model/document.h"
#include "docx/model/page_flow_plan.h"
#include "docx/positioned/repair_judges.h"
#include "layout/analysis/run_bands.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct LastLineAnchorInfo {
  double baseline = 0.0;
  double fontSize = 0.0;
  double right = 0.0;
  std::uint64_t paintOrder = 0;
};

Document ClassifyPositionedContent(Document document);
// `stepBudget` bounds each pair and shape loop of the page's steps.
void ClassifyPagePositionedContent(layout::Page& page, PageFlowPlan& plan, const layout::PageRunBands& bands,
                                   std::uint64_t stepBudget = kPositionedContentStepBudget);
std::optional<double> CanContinueLastLine(const layout::Paragraph& earlier, const layout::Paragraph& line,
                                          const layout::PageRunBands& bands);
std::optional<LastLineAnchorInfo> LastLineAnchor(const layout::Paragraph& paragraph);
bool IsPlainPicture(const layout::Image& image, const layout::Page& page);

}  // namespace nxpdf::docx
