#include "docx/planning/natural/page_body_tops.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/natural/flow_placements.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/page_natural_flow.h"

namespace nxpdf::docx {

namespace {

// Slack for the first line at the body bottom.
constexpr double kBodyBottomSlack = 0.025;

// The height of the first Word line of the page's first block, when Word's
// placement of that line is known.
std::optional<double> MeasureFirstLineHeight(const layout::Page& page, const NativeBlock& entry,
                                             const PageNaturalFlow& flow, const FlowPlacement& placement) {
  switch (entry.kind) {
    case FlowBlockKind::kPicture:
    case FlowBlockKind::kTable:
      return placement.realized_bottom - placement.realized_top;
    case FlowBlockKind::kTextContainer: {
      if (entry.index >= page.paragraphs.size()) return std::nullopt;
      const layout::Paragraph& paragraph = page.paragraphs[entry.index];
      if (IsNaturalTextContainer(MakeParagraphContainer(entry, paragraph, std::nullopt), flow)) {
        const WordNaturalParagraphLayout& plan = placement.plan;
        if (!plan.target_wrap_estimate || !plan.first_baseline_calibrated || plan.lines.empty()) {
          return std::nullopt;
        }
        return plan.lines.front().height;
      }
      const std::span<const layout::TextRun> runs = paragraph.runs;
      const std::vector<PhysicalLine> lines = SplitRunsIntoLines(runs);
      if (lines.empty()) return std::nullopt;
      const double pitch = MeasureParagraphLinePitch(paragraph);
      // Only an exact line box puts the first line where the pitch says.
      if (!ProveExactLineBox(runs.subspan(lines.front().first, lines.front().end - lines.front().first), pitch)) {
        return std::nullopt;
      }
      return pitch;
    }
    default:
      return std::nullopt;
  }
}

void AlignPageBodyTop(const layout::Page& page, PageFlowPlan& plan, bool emitted_geometry_cursor) {
  // A page in complete column order keeps its top, so its flow needs no
  // raised column section.
  const PageNaturalFlow flow = ClassifyPageNaturalFlow(page, plan, emitted_geometry_cursor);
  const bool story = flow.dynamic_story_height() || (flow.natural_story_page && !page.tables.empty());
  if (!story || flow.complete_column_order) return;
  const std::vector<FlowPlacement> placements = BuildPageFlowOccupancy(page, plan, flow);
  if (placements.empty() || !placements.front().valid) return;
  const FlowPlacement& first = placements.front();
  const std::optional<double> line = MeasureFirstLineHeight(page, plan.nativeBlocks.front(), flow, first);
  if (!line) return;
  // On the twip grid just above the first block, so that the block needs no
  // space before.
  const double top = std::floor(20.0 * (first.target_top - 0.05)) / 20.0;
  if (!std::isfinite(top) || !std::isfinite(*line) || !(*line > 0.0) || top < plan.flow.top_margin ||
      top + *line > page.height - plan.flow.bottom_margin + kBodyBottomSlack) {
    return;
  }
  plan.flow.top_margin = top;
  for (double& section_top : plan.flow.section_tops) section_top = std::max(section_top, top);
}

}  // namespace

Document AlignPageBodyTops(Document document) {
  const DocumentFlow& story = document.document_flow;
  if (!story.text_containers.empty() || !story.flow_order.empty()) return document;
  const bool emitted = UsesEmittedGeometryCursor(document);
  const std::size_t count = std::min(document.pages.size(), document.page_flow_plans.size());
  for (std::size_t i = 0; i < count; ++i) {
    PageFlowPlan& plan = document.page_flow_plans[i];
    if (!plan.hasMarginContent || plan.nativeBlocks.empty()) continue;
    AlignPageBodyTop(document.pages[i], plan, emitted);
  }
  return document;
}

}  // namespace nxpdf::docx
