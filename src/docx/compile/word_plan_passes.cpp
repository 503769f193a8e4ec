#include "docx/compile/word_plan_passes.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "base/memory_budget.h"
#include "docx/compile/page_parallel.h"
#include "docx/planning/feedback/word_feedback.h"
#include "docx/planning/flow/reflow_story.h"
#include "docx/planning/flow/structure_passes.h"
#include "docx/planning/font_passes/word_font_passes.h"
#include "docx/planning/natural/page_body_tops.h"
#include "docx/planning/natural/planner_optical_cells.h"
#include "docx/planning/natural/story_flow.h"
#include "docx/planning/placement/planner_font_queries.h"
#include "docx/positioned/positioned_content.h"
#include "docx/positioned/positioned_content_passes.h"
#include "layout/analysis/run_bands.h"

namespace nxpdf::docx {

namespace {

// The positioned-content classifier and the diagnostics read the bands by page
// index, so there is exactly one entry per page, in page order.
void BuildDocumentRunBands(Document& document, std::uint32_t threads) {
  const std::size_t first = document.run_bands.size();
  document.run_bands.resize(first + document.pages.size());
  ForEachPageInParallel(document.pages.size(), threads, [&document, first](std::size_t i) {
    document.run_bands[first + i] = layout::BuildRunBands(document.pages[i]);
  });
}

// ClassifyPositionedContent with its pages on the workers: each page is
// classified from its own runs and bands into its own flow plan.
Document ClassifyPositionedContentOfPages(Document document, std::uint32_t threads) {
  if (threads <= 1 || document.pages.size() < 2 || document.run_bands.size() < document.pages.size()) {
    return ClassifyPositionedContent(std::move(document));
  }
  if (!document.document_flow.text_containers.empty() || !document.document_flow.flow_order.empty()) return document;
  document.page_flow_plans.resize(document.pages.size());
  ForEachPageInParallel(document.pages.size(), threads, [&document](std::size_t i) {
    ClassifyPagePositionedContent(document.pages[i], document.page_flow_plans[i], document.run_bands[i]);
  });
  return document;
}

}  // namespace

// Every pass owns the document while it runs: it is moved in and the result
// moved back, so nothing is copied between passes. Between passes the
// conversion's cancel flag and memory budget are polled.
Document RunWordPlanPasses(Document document, bool text_flow, bool positioned_layout, std::uint32_t threads) {
  if (positioned_layout) document.document_flow = DocumentFlow{};
  if (text_flow) document = PrepareEditableFontCoverage(std::move(document), InstalledFontLoader{});
  PaintedFaceWorkers workers;
  if (threads > 1) {
    workers = [threads](std::size_t count, const std::function<void(std::size_t)>& work) {
      ForEachPageInParallel(count, threads, work);
    };
  }
  document = PreparePaintedFaces(std::move(document), workers);
  core::PollConversion();
  document = CollectWordFontFaces(std::move(document), text_flow, workers);
  core::PollConversion();
  document = RasterizeComplexVectorPaint(std::move(document));
  core::PollConversion();
  document = NormalizePageShapes(std::move(document));
  core::PollConversion();
  document = ExtractRepeatedMarginContent(std::move(document));
  core::PollConversion();
  document = ChooseDocumentFlow(std::move(document), text_flow);
  // Reflow is for editing: a body the stricter tests above leave page by
  // page still runs as one story when its pages only decorate it.
  if (text_flow) {
    std::string refusal;
    document = PlanReflowStory(std::move(document), &refusal);
    document.story_refusal = std::move(refusal);
  }
  core::PollConversion();
  BuildDocumentRunBands(document, threads);
  document = ClassifyPositionedContentOfPages(std::move(document), threads);
  core::PollConversion();
  // Later passes read the plans' flags, so the plans are disabled before any
  // of them runs.
  if (positioned_layout) std::fill(document.page_flow_plans.begin(), document.page_flow_plans.end(), PageFlowPlan{});
  document = DetectMarginStories(std::move(document));
  core::PollConversion();
  document = MarkVectorDecoratedParagraphs(std::move(document));
  core::PollConversion();
  if (text_flow) {
    document = JoinContinuedTables(std::move(document));
    core::PollConversion();
    document = AttachRunBackgroundShapes(std::move(document));
    core::PollConversion();
    // Only content that flows through the whole document can make the body
    // one continuous story; without it the decision is not taken at all.
    const auto& flow = document.document_flow;
    if (!flow.text_containers.empty() || !flow.flow_order.empty()) {
      document.document_flow.story_flow = PlanStoryFlow(document).flows;
    }
  }
  document = PrepareWordStyleIdentities(std::move(document));
  core::PollConversion();
  if (text_flow) {
    document = PrepareOpticalCells(std::move(document));
    core::PollConversion();
    document = ApplyEmbeddedFontAudit(std::move(document));
    core::PollConversion();
  }
  document = ExpandPageStoryWidths(std::move(document));
  core::PollConversion();
  if (text_flow) document = AlignPageBodyTops(std::move(document));
  document = MarkPageBackgrounds(std::move(document));
  core::PollConversion();
  document = ApplyWordLayoutFeedback(std::move(document), workers);
  return document;
}

}  // namespace nxpdf::docx
