// Every native block of a page placed in the Word flow, one after the other
// with a cursor per column: the space before each block, where Word puts it
// and where the next block starts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "docx/model/document_flow.h"
#include "docx/model/page_flow_plan.h"
#include "docx/planning/natural/physical_paragraph_plan.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/page_natural_flow.h"
#include "layout/page.h"

namespace nxpdf::docx {

// One per native block of a page plan: the physical paragraph plan of a
// column's first paragraph, planned while the column section top was raised
// under a flow that plans it as the settled flow does; empty elsewhere.
using ColumnLeadPlans = std::vector<std::optional<WordNaturalParagraphLayout>>;

// Never fails; a page whose plan is not usable gets a record whose body is
// fixed. With `column_leads` the plans made on the way are kept there for
// BuildPageFlowOccupancy, which need not plan those paragraphs again.
PageNaturalFlow PlanPageNaturalFlow(const layout::Page& page, const PageFlowPlan& plan, bool emitted_geometry_cursor,
                                  ColumnLeadPlans* column_leads = nullptr);


struct NaturalRightIndentSearch;

// One per flow entry; a fresh placement is all zero, not valid.
struct FlowPlacement : FlowOccupancy {
  FlowBlockKind kind = FlowBlockKind::kTextContainer;
  std::vector<double> physical_tops;       // per line of a paragraph written line by line
  WordNaturalParagraphLayout plan;         // paragraphs only
  // The right-indent search made on the placed container's own paragraph
  // while it was planned here; null when it was not planned here.
  std::shared_ptr<const NaturalRightIndentSearch> right_indent_search;
  bool valid = false;
};

// The placement of a text container targeted at `target_top`: through its
// physical paragraph plan when it is natural text and `page` is given, else
// line by line. `drift` is added to a calibrated target. Not marked valid.
// `known`, when given, is the container's physical paragraph plan under this
// flow and page, planned before; it is moved from instead of planned again.
// Fails as WordFlowOccupancy when the flow cannot hold the entry cursor, the
// target or the calibrated target.
core::Result<FlowPlacement> PlanTextContainerFlow(const std::vector<StoryParagraph>& container,
                                                  const PageNaturalFlow& flow, double entry_cursor, double target_top,
                                                  const layout::Page* page, std::int64_t previous_after_twips,
                                                  double drift,
                                                  std::optional<WordNaturalParagraphLayout>* known = nullptr);

// One placement per native block of the plan (the page's flow order, in
// list order), invalid where the block was not placed. `column_leads`, the
// plans PlanPageNaturalFlow kept for this very flow, are moved from. With
// `containers` (one per native block) each paragraph's container placed goes
// there, MakeParagraphContainer's for the block, so that the caller need not
// build the container again.
std::vector<FlowPlacement> BuildPageFlowOccupancy(const layout::Page& page, const PageFlowPlan& plan,
                                                  const PageNaturalFlow& flow, ColumnLeadPlans* column_leads = nullptr,
                                                  std::vector<std::vector<StoryParagraph>>* containers = nullptr);

// Whether the placements may be used: one valid, ordered placement per
// native block, natural paragraphs with a calibrated plan.
bool ValidatePageFlowOccupancy(const layout::Page& page, const PageFlowPlan& plan,
                               std::span<const FlowPlacement> placements);

// The one-paragraph container of a page paragraph in the flow: the entry's
// page, column and full-width flag, the paragraph borrowed in place (it
// must outlive the container: the held page's) and the stored geometry when
// given.
std::vector<StoryParagraph> MakeParagraphContainer(const FlowOrderEntry& entry, const layout::Paragraph& paragraph,
                                                   const std::optional<StoryParagraphGeometry>& geometry);

// Where a page paragraph's first line stands in the source: the plan's
// stored geometry top, else its y less the first-line offset.
double MeasureParagraphSourceTop(const PageFlowPlan& plan, std::size_t index, const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
