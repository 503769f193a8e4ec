#include "docx/planning/feedback/feedback_lanes.h"

#include <algorithm>

#include "docx/planning/placement/flow_occupancy.h"

namespace nxpdf::docx {

std::vector<FeedbackLaneKey> LanesOfBlock(const DocumentFlow& flow, std::uint64_t page_count, std::uint64_t page,
                                          std::uint64_t column, bool full_width) {
  const std::uint64_t columns = std::max<std::uint64_t>(1, flow.column_count);
  if (page >= page_count || column >= columns) return {};
  if (!full_width) return {{page, column}};
  std::vector<FeedbackLaneKey> keys;
  for (std::uint64_t c = 0; c < columns; ++c) keys.push_back({page, c});
  return keys;
}

double LaneBottom(const layout::Page& page, const DocumentFlow& flow) { return page.height - flow.bottom_margin; }

std::optional<std::pair<double, double>> PictureBlockExtent(const layout::Image& picture, bool emitted_geometry) {
  const FlowBlockExtent extent = MakeFlowBlockExtent(picture);
  if (!extent.valid) return std::nullopt;
  return std::pair(extent.top, emitted_geometry ? extent.height : picture.height);
}

std::optional<std::pair<double, double>> TableBlockExtent(const layout::LayoutTable& table) {
  const FlowBlockExtent extent = PlanTableRowHeights(table, false);
  if (!extent.valid) return std::nullopt;
  return std::pair(extent.top, extent.height);
}

std::optional<std::pair<double, double>> FlowEntryExtent(const layout::Page& page, const FlowOrderEntry& entry,
                                                         bool emitted_geometry) {
  if (entry.kind == FlowBlockKind::kTable && entry.index < page.tables.size())
    return TableBlockExtent(page.tables[entry.index]);
  if (entry.kind == FlowBlockKind::kPicture && entry.index < page.images.size()) {
    return PictureBlockExtent(page.images[entry.index], emitted_geometry);
  }
  return std::nullopt;
}

std::vector<FlowOrderEntry> DocumentFlowEntries(const DocumentFlow& flow) {
  if (!flow.flow_order.empty()) return flow.flow_order;
  std::vector<FlowOrderEntry> entries(flow.text_containers.size());
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].index = i;
  return entries;
}

}  // namespace nxpdf::docx
