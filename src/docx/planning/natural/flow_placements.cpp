/*
 * Places the native blocks of a page one after another in the Word flow and checks whether the
 * result can be used. PlanPageNaturalFlow settles the page's flow record first and can keep the
 * paragraph plans made on the way; BuildPageFlowOccupancy then takes that record and those plans.
 * It walks the blocks in list order, and each placement's exit cursor becomes the entry cursor of
 * a later block in the same lane. Paragraphs go through PlanTextContainerFlow, the other kinds
 * straight through WordFlowOccupancy. A block that cannot be placed stays invalid, which
 * ValidatePageFlowOccupancy turns into a refusal of a reflowing page.
 */
#include "docx/planning/natural/flow_placements.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/natural/natural_text_context.h"
#include "docx/planning/placement/physical_lines.h"
#include "layout/page.h"

namespace nxpdf::docx {

namespace {

// The cursor below the page top at which a flow starts that cannot trust
// the body top.
constexpr double kPageTopCursor = 0.05;

// Sets no height, so the extent marks only a position; text adds its height after the occupancy is
// known.
FlowBlockExtent PointExtent(double top, bool exact) {
  FlowBlockExtent extent;
  extent.valid = true;
  extent.exact_height = exact;
  extent.top = top;
  return extent;
}

// False, with the placement unchanged, when the flow cannot hold the block.
bool SetOccupancy(FlowPlacement& placement, const core::Result<FlowOccupancy>& occupancy) {
  if (!occupancy) return false;
  // Only the FlowOccupancy base is overwritten: the kind, the paragraph plan and the line tops
  // already in the placement survive.
  static_cast<FlowOccupancy&>(placement) = *occupancy;
  return true;
}

// The placement of a natural container from its predicted Word lines; false
// when no lines were predicted. Fails as WordFlowOccupancy at a calibrated
// target the flow cannot hold.
core::Result<bool> PlaceNaturalContainer(const std::vector<StoryParagraph>& container, double entry_cursor,
                                         std::int64_t previous_after_twips, double drift, FlowPlacement& placement) {
  const WordNaturalParagraphLayout& plan = placement.plan;
  // A false value is not an error: the caller goes on to place the container line by line, with
  // the occupancy it already computed.
  if (!plan.target_wrap_estimate) return core::MakeValueResult(false);
  // With a source baseline of 100, an estimated first baseline of 12 and a drift of 0.5, the
  // target is 88.5. The occupancy made for the source top is then replaced, under the same entry
  // cursor.
  if (plan.first_baseline_calibrated) {
    // The first predicted baseline is known: aim it at the source baseline.
    const double target =
        layout::EffectiveBaseline(container.front().paragraph->runs.front()) - plan.estimated_first_baseline + drift;
    const core::Result<FlowOccupancy> aimed =
        WordFlowOccupancy(PointExtent(target, false), entry_cursor, 0, 0, previous_after_twips);
    if (!SetOccupancy(placement, aimed)) return core::PropagateError<bool>(aimed);
  }
  placement.realized_bottom += plan.estimated_height;
  placement.exit_cursor = placement.realized_bottom;
  if (plan.last_source_baseline && !plan.lines.empty()) {
    // The shift tells how far the last line lands below its source baseline, rounded to whole
    // twips (1/20 point). A last line at 40 in a paragraph realized at 88.53, against a source
    // baseline of 128.5, is off by 0.03, which rounds to 0.05. Later blocks of the lane add it to
    // their targets and so keep their distance to this one.
    const double shift =
        std::round(20.0 * (plan.lines.back().baseline + placement.realized_top - *plan.last_source_baseline)) / 20.0;
    if (std::isfinite(shift)) placement.baseline_drift = shift;
  }
  return core::MakeValueResult(true);
}

// What the next block sees as pending after a graphic group: the group's
// own spacing beyond the carried twips plus its height, less one line.
std::int64_t GraphicGroupCarry(const FlowOccupancy& occupancy, std::int64_t carried) {
  // Spacing of 120 twips with 100 carried and a height of 300 gives 20 + 300 - 20 = 300. With
  // spacing of only 40 the first part is held at 0 and 280 remain, and a group lower than 20 twips
  // with no spacing of its own carries nothing.
  return std::max<std::int64_t>(0, std::max<std::int64_t>(0, occupancy.before_twips - carried) +
                                       occupancy.block_twips - 20);
}

// Raises the column section to the highest first block of any column; the
// plans of the paragraphs placed on the way go to `leads` when given.
void RaiseColumnSectionTop(const layout::Page& page, const PageFlowPlan& plan, PageNaturalFlow& flow,
                           ColumnLeadPlans* leads) {
  std::vector<bool> seen(flow.column_count, false);
  for (std::size_t b = 0; b < plan.nativeBlocks.size(); ++b) {
    const NativeBlock& block = plan.nativeBlocks[b];
    if (block.full_width || block.column >= flow.column_count || seen[block.column]) continue;
    // Marked before the top is measured, so a column whose first block cannot be placed is passed
    // over and its second block does not stand in for it.
    seen[block.column] = true;
    // Starting from the present section top means that a first block of another kind, such as a
    // picture, does not raise the section.
    double top = flow.column_section_top;
    if (block.kind == FlowBlockKind::kTextContainer && block.index < page.paragraphs.size()) {
      const layout::Paragraph& paragraph = page.paragraphs[block.index];
      top = MeasureParagraphSourceTop(plan, block.index, paragraph);
      // A top that cannot be placed cannot raise the section either; the
      // flow occupancy would refuse it, and this planning never fails.
      if (!std::isfinite(top)) continue;
      if (flow.reflow()) {
        const std::optional<StoryParagraphGeometry>& stored =
            block.index < plan.paragraphFeedback.size() ? plan.paragraphFeedback[block.index] : std::nullopt;
        // Entry cursor, pending spacing and drift are all zero here, because the lead paragraph is
        // measured as if nothing stood above it.
        core::Result<FlowPlacement> placement =
            PlanTextContainerFlow(MakeParagraphContainer(block, paragraph, stored), flow, 0.0, top, &page, 0, 0.0);
        if (!placement) continue;
        // The calibrated target may lie above the source top, and the section must start high
        // enough for it. The plan is moved out only afterwards, once target_top has been read.
        if (placement->plan.first_baseline_calibrated) top = std::min(top, placement->target_top);
        if (leads != nullptr) (*leads)[b] = std::move(placement->plan);
      }
    } else if (block.kind == FlowBlockKind::kTable && block.index < page.tables.size()) {
      top = MeasureTableWordTop(page.tables[block.index]);
    }
    // The section top only ever moves up and is held at the page edge: from 72, first blocks at
    // 80, 64 and -3 give 72, 64 and then 0.
    flow.column_section_top = std::min(flow.column_section_top, std::max(top, 0.0));
  }
}

}  // namespace

// The occupancy at `target_top` is computed first because both the line-by-line path and an
// uncalibrated plan build on it; a calibrated plan replaces it with its own. Height is then added
// to realized_bottom, which ends up as the exit cursor.
core::Result<FlowPlacement> PlanTextContainerFlow(const std::vector<StoryParagraph>& container,
                                                  const PageNaturalFlow& flow, double entry_cursor, double target_top,
                                                  const layout::Page* page, std::int64_t previous_after_twips,
                                                  double drift, std::optional<WordNaturalParagraphLayout>* known) {
  FlowPlacement placement;
  placement.kind = FlowBlockKind::kTextContainer;
  const core::Result<FlowOccupancy> entry =
      WordFlowOccupancy(PointExtent(target_top, false), entry_cursor, 0, 0, previous_after_twips);
  if (!SetOccupancy(placement, entry)) return core::PropagateError<FlowPlacement>(entry);
  const bool natural = page != nullptr && IsNaturalTextContainer(container, flow);
  if (natural) {
    if (known != nullptr && known->has_value()) {
      // Taken once: a later call for the same block plans afresh.
      placement.plan = std::move(**known);
      known->reset();
    } else {
      placement.plan = PlanContainerPhysicalParagraph(container, flow, *page, &placement.right_indent_search);
    }
    const core::Result<bool> placed =
        PlaceNaturalContainer(container, entry_cursor, previous_after_twips, drift, placement);
    if (!placed) return core::PropagateError<FlowPlacement>(placed);
    if (*placed) return core::MakeValueResult(std::move(placement));
  }
  // Space before a line is rounded to whole twips and never negative. From a bottom of 100, a
  // space of 3.02 and a pitch of 12 put the line top at 103 and the new bottom at 115. The top is
  // recorded between the two steps, so it excludes the space above the line.
  const std::vector<PhysicalLineGeometry> lines = MeasureContainerPhysicalLines(container, flow);
  for (const PhysicalLineGeometry& line : lines) {
    placement.realized_bottom += static_cast<double>(std::max<std::int64_t>(std::llround(20.0 * line.space_before), 0)) / 20.0;
    placement.physical_tops.push_back(placement.realized_bottom);
    placement.realized_bottom += line.pitch;
  }
  // With no measured lines the paragraph would take no room and the next block would start on top
  // of it, so its flow height is used instead.
  if (lines.empty() && !container.empty()) {
    placement.realized_bottom += MeasureParagraphFlowHeight(container.front().paragraph);
  }
  placement.exit_cursor = placement.realized_bottom;
  // Natural text reaches this point only when no lines were predicted, so its measured height is
  // not claimed as exact.
  placement.exact_height = !natural;
  return core::MakeValueResult(std::move(placement));
}

// Each step picks an entry cursor, places the block and stores the exit cursor for the next one. A
// block that is skipped leaves its lane's cursor alone, so the following block starts where the
// last placed one ended.
std::vector<FlowPlacement> BuildPageFlowOccupancy(const layout::Page& page, const PageFlowPlan& plan,
                                                  const PageNaturalFlow& flow, ColumnLeadPlans* column_leads,
                                                  std::vector<std::vector<StoryParagraph>>* containers) {
  if (containers != nullptr) containers->assign(plan.nativeBlocks.size(), {});
  // At least one lane exists even for a column count of zero, so that the blocks of column 0 are
  // still placed.
  const std::uint64_t columns = std::max<std::uint64_t>(flow.column_count, 1);
  const bool emitted = flow.emitted_geometry_cursor;
  // In this mode tables and pictures only move the cursor to their source bottom; their placements
  // stay invalid.
  const bool positions_only = !emitted && !flow.reflow();
  const double section_top = flow.column_section_top;

  // What one stream of blocks hands on: where the next block enters, the spacing in twips still
  // pending, and the offset from the source that later targets must follow.
  struct Lane {
    double cursor = 0.0;
    std::int64_t carried = 0;
    double drift = 0.0;
  };
  std::vector<Lane> lanes(columns, Lane{section_top, 0, 0.0});
  Lane body{flow.page_top_cursor ? kPageTopCursor : flow.top_margin, 0, 0.0};
  bool last_full_width = false;
  bool first_block = true;
  bool previous_column_bound = false;
  std::uint64_t last_column = 0;
  const auto column_cursors = [&] {
    std::vector<double> cursors;
    cursors.reserve(lanes.size());
    for (const Lane& lane : lanes) cursors.push_back(lane.cursor);
    return cursors;
  };

  std::vector<FlowPlacement> placements(plan.nativeBlocks.size());
  for (std::size_t e = 0; e < plan.nativeBlocks.size(); ++e) {
    const NativeBlock& entry = plan.nativeBlocks[e];
    if (entry.column >= columns) continue;
    const bool column_bound = flow.complete_column_order && !entry.full_width;
    if (!column_bound && previous_column_bound) {
      // Leaving the columns: the body continues below the longest column.
      const std::vector<double> cursors = column_cursors();
      // Columns ending at 300 and 420 let the body go on at 420; starting any higher would overlap
      // the longer column.
      body.cursor = emitted ? ComputeMaxWithTolerance(cursors) : *std::ranges::max_element(cursors);
      body.carried = 0;
      last_full_width = false;
    }
    if (column_bound && !previous_column_bound && emitted) {
      // Entering the columns: Word starts a section whose carrier line
      // stands at the column section top.
      // A section top or body cursor the flow cannot hold leaves the
      // columns starting at the section top.
      const core::Result<FlowOccupancy> start =
          WordFlowOccupancy(PointExtent(section_top, true), body.cursor, 1, 0, 0);
      for (Lane& lane : lanes) {
        if (start) lane.cursor = start->exit_cursor;
        lane.carried = 0;
      }
    }
    previous_column_bound = column_bound;

    // Column blocks advance their own lane, so columns do not push each other down; everything
    // else shares the body lane.
    Lane* lane = column_bound ? &lanes[entry.column] : &body;
    double entry_cursor = 0.0;
    std::int64_t carried = 0;
    if (column_bound) {
      entry_cursor = lane->cursor;
      carried = lane->carried;
    } else if (columns > 1 && !first_block && !last_full_width && !entry.full_width &&
               entry.column > last_column) {
      entry_cursor = section_top;  // a new column starts at the top of the section
    } else if (first_block) {
      entry_cursor = flow.page_top_cursor ? kPageTopCursor : (entry.full_width ? flow.top_margin : section_top);
    } else if (entry.full_width || !last_full_width) {
      entry_cursor = body.cursor;
      carried = body.carried;
    } else {
      entry_cursor = section_top;
    }
    // A reference, so that a change made while placing this block reaches the later blocks of the
    // lane.
    double& drift = lane->drift;

    FlowPlacement& placement = placements[e];
    double exit = 0.0;
    std::int64_t next_carried = 0;
    if (entry.kind == FlowBlockKind::kTextContainer) {
      if (entry.index >= page.paragraphs.size()) continue;
      const layout::Paragraph& paragraph = page.paragraphs[entry.index];
      // A paragraph that keeps its source position takes no drift of the
      // blocks above it.
      if (paragraph.is_table_cell) drift = 0.0;
      const std::optional<StoryParagraphGeometry>& stored =
          entry.index < plan.paragraphFeedback.size() ? plan.paragraphFeedback[entry.index] : std::nullopt;
      const double source_top = MeasureParagraphSourceTop(plan, entry.index, paragraph);
      std::optional<WordNaturalParagraphLayout>* known =
          column_leads != nullptr && e < column_leads->size() ? &(*column_leads)[e] : nullptr;
      std::vector<StoryParagraph> container = MakeParagraphContainer(entry, paragraph, stored);
      // Drift is passed twice on purpose: within the source-top target, and alone for a calibrated
      // target, which is derived from the baseline and would otherwise miss it.
      core::Result<FlowPlacement> planned =
          PlanTextContainerFlow(container, flow, entry_cursor, drift + source_top, &page, carried, drift, known);
      // A top the flow cannot hold leaves the block unplaced.
      if (!planned) continue;
      placement = std::move(planned).value();
      if (containers != nullptr) (*containers)[e] = std::move(container);
      placement.valid = true;
      // Replaces the old drift rather than adding to it: the shift is measured against the source
      // and already contains the drift the target was given. Without a measured shift the old
      // value stays in force.
      if (placement.baseline_drift) drift = *placement.baseline_drift;
      exit = placement.exit_cursor;
    } else if (entry.kind == FlowBlockKind::kTable) {
      if (entry.index >= page.tables.size()) continue;
      const layout::LayoutTable& table = page.tables[entry.index];
      if (positions_only) {
        exit = MeasureTableWordHeight(table) + MeasureTableWordTop(table);
      } else {
        const bool candidate_eligible = entry.index < flow.natural_table_candidates.size() &&
                                        flow.natural_table_candidates[entry.index].eligible;
        // Rows may grow only outside the columns and on a page with margin content; beyond that,
        // either the whole page or this very table must qualify.
        const bool allow_growth = (flow.natural_story_page || candidate_eligible) && plan.hasMarginContent &&
                                  !column_bound;
        FlowBlockExtent extent = PlanTableRowHeights(table, allow_growth);
        extent.top += drift;
        if (!extent.valid || !SetOccupancy(placement, WordFlowOccupancy(extent, entry_cursor, 1, 0, 0))) continue;
        placement.kind = FlowBlockKind::kTable;
        placement.valid = true;
        exit = placement.exit_cursor;
      }
    } else if (entry.kind == FlowBlockKind::kPicture) {
      if (entry.index >= page.images.size()) continue;
      const layout::Image& picture = page.images[entry.index];
      if (positions_only) {
        // The picture stays where the source has it; the flow goes on below.
        body.cursor = picture.top + picture.height;
        body.carried = 0;
        last_full_width = false;
        first_block = false;
        continue;
      }
      FlowBlockExtent extent = MakeFlowBlockExtent(picture);
      extent.top += drift;
      if (!extent.valid || !SetOccupancy(placement, WordFlowOccupancy(extent, entry_cursor, 0, 0, 0))) continue;
      placement.kind = FlowBlockKind::kPicture;
      placement.valid = true;
      exit = placement.exit_cursor;
    } else if (entry.kind == FlowBlockKind::kGraphicGroup) {
      if (entry.index >= plan.nativeGraphicGroups.size()) continue;
      const NativeGraphicGroup& group = plan.nativeGraphicGroups[entry.index];
      FlowBlockExtent extent = PointExtent(group.y, true);
      // The height is derived back from the rounded twips so that both agree: 10.03 becomes 201
      // twips and then 10.05. A flat group still takes one twip.
      extent.twips = std::max<std::int64_t>(std::llround(20.0 * group.height), 1);
      extent.height = static_cast<double>(extent.twips) / 20.0;
      if (!SetOccupancy(placement, WordFlowOccupancy(extent, entry_cursor, 0, 0, carried))) continue;
      placement.kind = FlowBlockKind::kGraphicGroup;
      placement.valid = true;
      exit = placement.exit_cursor;
      // Of all block kinds only a graphic group leaves spacing pending; after the others the next
      // block starts with zero.
      next_carried = GraphicGroupCarry(placement, carried);
    } else {
      continue;
    }

    if (column_bound) {
      lane->cursor = exit;
      lane->carried = next_carried;
    } else {
      body.cursor = exit;
      body.carried = next_carried;
      last_full_width = entry.full_width;
    }
    last_column = entry.column;
    first_block = false;
  }
  return placements;
}

bool ValidatePageFlowOccupancy(const layout::Page& page, const PageFlowPlan& plan,
                               std::span<const FlowPlacement> placements) {
  if (!plan.enabled) return false;
  // A plan that does not reflow is accepted without a look at its placements, which may then be
  // invalid.
  if (!plan.reflowing) return true;
  if (placements.size() != plan.nativeBlocks.size()) return false;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const FlowPlacement& placement = placements[i];
    // The finite checks matter for the comparison too: a NaN bound would compare false and pass as
    // ordered.
    if (!placement.valid || !std::isfinite(placement.realized_top) ||
        !std::isfinite(placement.realized_bottom) || placement.realized_top > placement.realized_bottom) {
      return false;
    }
    const NativeBlock& entry = plan.nativeBlocks[i];
    if (entry.kind != FlowBlockKind::kTextContainer) continue;
    if (entry.index >= page.paragraphs.size()) return false;
    // Natural text that fell back to line-by-line placement, or whose first baseline is unknown,
    // makes the whole page unusable.
    if (IsNaturalTextParagraph(page.paragraphs[entry.index]) &&
        (!placement.plan.target_wrap_estimate || !placement.plan.first_baseline_calibrated)) {
      return false;
    }
  }
  return true;
}

std::vector<StoryParagraph> MakeParagraphContainer(const FlowOrderEntry& entry, const layout::Paragraph& paragraph,
                                                   const std::optional<StoryParagraphGeometry>& geometry) {
  std::vector<StoryParagraph> container(1);
  StoryParagraph& item = container.front();
  item.page = entry.page;
  item.paragraph.Borrow(paragraph);
  item.column = entry.column;
  item.full_width = entry.full_width;
  item.geometry = geometry;
  return container;
}

double MeasureParagraphSourceTop(const PageFlowPlan& plan, std::size_t index, const layout::Paragraph& paragraph) {
  if (index < plan.paragraphFeedback.size() && plan.paragraphFeedback[index]) return plan.paragraphFeedback[index]->top;
  return paragraph.top - MeasureFirstLineOffset(paragraph, false);
}

PageNaturalFlow PlanPageNaturalFlow(const layout::Page& page, const PageFlowPlan& plan, bool emitted_geometry_cursor,
                                  ColumnLeadPlans* column_leads) {
  PageNaturalFlow flow = ClassifyBeforeColumnOrder(page, plan, emitted_geometry_cursor);
  // Sized before the section is raised, because plans are stored by block index.
  if (column_leads != nullptr) column_leads->assign(plan.nativeBlocks.size(), std::nullopt);
  if (flow.complete_column_order) RaiseColumnSectionTop(page, plan, flow, column_leads);
  // Remembered beforehand, since settling changes the flow in place.
  const bool intrusion = flow.intrusion;
  SettleCompleteColumnOrder(plan, flow);
  // Settling moves the body top, which no paragraph plan reads, and may
  // clear the intrusion flag, which decides how single-run lines are fitted:
  // the plans made before stand only while that flag stays.
  if (column_leads != nullptr && flow.intrusion != intrusion) column_leads->assign(plan.nativeBlocks.size(), std::nullopt);
  return flow;
}

}  // namespace nxpdf::docx
