// What the pagination pass and the feedback application share: the vertical
// lanes (one per page column) that natively flowing blocks are stacked in,
// and the extents of pictures and tables in them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/natural/flow_placements.h"
#include "docx/planning/placement/page_natural_flow.h"

namespace nxpdf::docx {

struct FeedbackLaneKey {
  std::uint64_t page = 0;
  std::uint64_t column = 0;
  friend auto operator<=>(const FeedbackLaneKey&, const FeedbackLaneKey&) = default;
  friend bool operator==(const FeedbackLaneKey&, const FeedbackLaneKey&) = default;
};

// The lanes a block of `flow` joins: every column of its page when it spans
// the columns, else its own column; none when the page or the column does
// not exist.
std::vector<FeedbackLaneKey> LanesOfBlock(const DocumentFlow& flow, std::uint64_t page_count, std::uint64_t page,
                                          std::uint64_t column, bool full_width);

// The bottom of the page's body in `flow` (points from the page top).
double LaneBottom(const layout::Page& page, const DocumentFlow& flow);

// (top, height) of a picture or a table in the flow, none when unusable.
std::optional<std::pair<double, double>> PictureBlockExtent(const layout::Image& picture, bool emitted_geometry);
std::optional<std::pair<double, double>> TableBlockExtent(const layout::LayoutTable& table);

// The extent of a picture (kind 1) or table (kind 2) entry of a flow on
// `page`; none for other kinds, an index out of range or an unusable extent.
std::optional<std::pair<double, double>> FlowEntryExtent(const layout::Page& page, const FlowOrderEntry& entry,
                                                         bool emitted_geometry);

// Calls visit(page index, page, plan, placements) for every page below both
// counts whose plan is enabled and whose placements in the Word flow may be
// used (one per native block).
template <typename DocumentType, typename Visit>
void ForEachPlacedPage(DocumentType& document, Visit&& visit) {
  const bool emitted = UsesEmittedGeometryCursor(document);
  const std::size_t count = std::min(document.pages.size(), document.page_flow_plans.size());
  for (std::size_t i = 0; i < count; ++i) {
    auto& page = document.pages[i];
    auto& plan = document.page_flow_plans[i];
    if (!plan.enabled) continue;
    const PageNaturalFlow flow = PlanPageNaturalFlow(page, plan, emitted);
    const std::vector<FlowPlacement> placements = BuildPageFlowOccupancy(page, plan, flow);
    if (!ValidatePageFlowOccupancy(page, plan, placements)) continue;
    visit(i, page, plan, placements);
  }
}

// The flow entries of the document flow, or one text container entry per
// container when it lists none.
std::vector<FlowOrderEntry> DocumentFlowEntries(const DocumentFlow& flow);

}  // namespace nxpdf::docx
