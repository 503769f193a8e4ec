/*
 * Moves planned lines against the displacement that a renderer measured and records the outcome in
 * the document's pagination constraints. Blocks are collected with their extents and corrections
 * and grouped into lanes, and PlanFeedbackLineHeights fits tops, heights and corrections to those
 * lanes. The result is written back through pointers held by the blocks, or, if the plan is not
 * complete, feasible and converged, the saved geometries and line heights are restored. Collection
 * already edits paragraphs, so old values are saved before the first change. Baselines are
 * predicted once before and once after, which gives the report its pairs.
 */
#include "docx/planning/feedback/line_feedback.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/feedback/feedback_lanes.h"
#include "docx/planning/feedback/line_corrections.h"
#include "docx/planning/font_passes/run_font_verdicts.h"
#include "docx/planning/natural/flow_placements.h"
#include "docx/planning/natural/source_line_keys.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/page_natural_flow.h"
#include "docx/planning/placement/physical_lines.h"
#include "docx/planning/placement/planner_font_queries.h"

namespace nxpdf::docx {

namespace {

using GeometrySlot = std::optional<StoryParagraphGeometry>;

// One extent in a lane, in points. Blocks that are not paragraphs, and naturally reflowing
// paragraphs, leave `geometry` null: they take up room, but nothing is written back to them.
// `piece` counts only when `is_piece` is set, and the pieces of one paragraph then share its
// `geometry`.
struct FeedbackBlock {
  double top = 0.0;
  double height = 0.0;
  GeometrySlot* geometry = nullptr;
  std::size_t piece = 0;
  bool is_piece = false;
  std::int32_t baseline_twips = 0;
  std::vector<SourceLineKey> baseline_keys;
  double horizontal = 0.0;
  std::vector<SourceLineKey> horizontal_keys;
  // The paragraph or line piece whose line height may change; null for a block that is not exactly
  // one line.
  layout::Paragraph* places = nullptr;
};

// `blocks` holds indexes into `blocks_` in the order of collection. A lane is created only when a
// block joins it, so the list is never empty.
struct Lane {
  double bottom = 0.0;
  std::vector<std::size_t> blocks;
};

// The clamp comes before the cast, as converting an out-of-range double to an integer is
// undefined. 12.34 pt gives 246.8 and so 247 twips.
std::int32_t ToTwips(double points) {
  return static_cast<std::int32_t>(std::round(std::clamp(points * 20.0, -1e6, 1e6)));
}

// Serves one run over one document. The blocks hold raw pointers into page paragraphs, line pieces
// and geometry slots, so none of those lists may grow between collection and write-back. The two
// saved maps hold the values from before the first edit and feed RollBack.
class LineFeedback {
 public:
  LineFeedback(Document& document, const WordLayoutFeedback& feedback) : document_(document), feedback_(feedback) {}
  void Run();

 private:
  void AddToLanes(std::size_t block, const DocumentFlow& flow, std::uint64_t page, std::uint64_t column,
                  bool full_width);
  std::size_t AddExtent(double top, double height);
  void AddParagraph(layout::Paragraph& paragraph, GeometrySlot& slot, const FlowPlacement* placement,
                    const DocumentFlow& flow, std::uint64_t page, std::uint64_t column, bool full_width);
  void TakeCorrections(FeedbackBlock& block, const layout::Paragraph& paragraph);
  void CollectBlocks();
  void RollBack();

  Document& document_;
  const WordLayoutFeedback& feedback_;
  GlyphMetricsCacheHandle cache_;
  EmbeddedFontStyleKeys embedded_;
  std::vector<FeedbackBlock> blocks_;
  std::map<FeedbackLaneKey, Lane> lanes_;
  std::map<GeometrySlot*, GeometrySlot> saved_geometries_;
  SavedLineHeights saved_heights_;
};

void LineFeedback::AddToLanes(std::size_t block, const DocumentFlow& flow, std::uint64_t page,
                              std::uint64_t column, bool full_width) {
  for (const FeedbackLaneKey& key : LanesOfBlock(flow, document_.pages.size(), page, column, full_width)) {
    Lane& lane = lanes_[key];
    lane.blocks.push_back(block);
    lane.bottom = LaneBottom(document_.pages[key.page], flow);
  }
}

// Returns an index, not a reference: the next call may reallocate `blocks_`, so callers fetch the
// reference again for each block.
std::size_t LineFeedback::AddExtent(double top, double height) {
  FeedbackBlock& block = blocks_.emplace_back();
  block.top = top;
  block.height = height;
  return blocks_.size() - 1;
}

// Only a missing baseline correction counts as incompatible, and it counts once for each block, so
// once for each line piece of a split paragraph. A missing horizontal correction just leaves the
// value at 0.
void LineFeedback::TakeCorrections(FeedbackBlock& block, const layout::Paragraph& paragraph) {
  if (const auto baseline = ComputeBaselineCorrection(paragraph, feedback_, *cache_)) {
    block.baseline_twips = ToTwips(baseline->points);
    block.baseline_keys = baseline->keys;
  } else {
    ++document_.pagination_constraints.feedback_incompatible_paragraphs;
  }
  if (const auto horizontal = ComputeHorizontalCorrection(paragraph, feedback_, *cache_)) {
    block.horizontal = horizontal->points;
    block.horizontal_keys = horizontal->keys;
  }
}

// Adds a paragraph as one block, or as one block for each physical line, and takes the reported
// line heights on the way. A null `placement` means that only the planned geometry is known, and
// tops come from that.
void LineFeedback::AddParagraph(layout::Paragraph& paragraph, GeometrySlot& slot, const FlowPlacement* placement,
                                const DocumentFlow& flow, std::uint64_t page, std::uint64_t column,
                                bool full_width) {
  // Saved before the slot is filled, so that an empty slot is restored as empty. A second call for
  // the same slot keeps the first value.
  saved_geometries_.try_emplace(&slot, slot);
  if (!slot) {
    StoryParagraphGeometry& g = slot.emplace();
    g.top = paragraph.top - MeasureFirstLineOffset(paragraph, false);
    g.height = MeasureParagraphFlowHeight(paragraph);
  }
  StoryParagraphGeometry& g = *slot;
  std::vector<StoryParagraph> container(1);
  container.front().paragraph.Borrow(paragraph);
  container.front().geometry = g;
  const std::vector<PhysicalLineEntry> lines = SplitContainerIntoPhysicalLines(container, flow);
  if (lines.empty()) {
    const std::size_t index = placement != nullptr
                                  ? AddExtent(placement->realized_top, placement->realized_bottom - placement->realized_top)
                                  : AddExtent(g.top, g.height);
    FeedbackBlock& block = blocks_[index];
    block.geometry = &slot;
    if (SplitRunsIntoLines(paragraph.runs).size() == 1) {
      block.places = &paragraph;
      ApplyLineHeightControl(block.top, block.height, paragraph, feedback_, embedded_, saved_heights_);
    }
    TakeCorrections(block, paragraph);
    AddToLanes(index, flow, page, column, full_width);
    return;
  }
  // The blocks keep pointers to these pieces, so the pieces are made before the loop, and the loop
  // does not resize the list.
  if (g.line_pieces.empty()) g.line_pieces = SplitParagraphIntoLines(paragraph, false);
  // The tops are measured again for every line; stale ones would double.
  g.line_tops.clear();
  const std::size_t count = std::min(lines.size(), g.line_pieces.size());
  // Realised line tops are used only if their count matches the lines; otherwise tops are added up
  // from the block top, with the space before each line and its pitch.
  const bool placed_lines = placement != nullptr && placement->physical_tops.size() == lines.size();
  double t = placement != nullptr ? placement->realized_top : g.top;
  for (std::size_t k = 0; k < count; ++k) {
    layout::Paragraph& piece = g.line_pieces[k];
    const double top = placed_lines ? placement->physical_tops[k] : t + lines[k].space_before;
    const std::size_t index = AddExtent(top, MeasureParagraphLinePitch(piece));
    FeedbackBlock& block = blocks_[index];
    block.geometry = &slot;
    block.piece = k;
    block.is_piece = true;
    block.places = &piece;
    ApplyLineHeightControl(block.top, block.height, piece, feedback_, embedded_, saved_heights_);
    TakeCorrections(block, piece);
    g.line_tops.push_back(top);
    // The pitch is measured again here, after the height control may have set a new line height,
    // so that the next computed top follows the new height.
    t = top + MeasureParagraphLinePitch(piece);
    AddToLanes(index, flow, page, column, full_width);
  }
}

void LineFeedback::CollectBlocks() {
  const bool emitted = UsesEmittedGeometryCursor(document_);
  DocumentFlow& story = document_.document_flow;
  // Paragraphs of the document-wide flow come without a placement, so AddParagraph works from
  // their planned geometry. Other entries add a bare extent, and one without an extent is left
  // out.
  if (!story.enabled) {
    for (const FlowOrderEntry& entry : DocumentFlowEntries(story)) {
      if (entry.kind == FlowBlockKind::kTextContainer) {
        if (entry.index >= story.text_containers.size()) continue;
        for (StoryParagraph& paragraph : story.text_containers[entry.index]) {
          AddParagraph(paragraph.paragraph.Edit(), paragraph.geometry, nullptr, story, paragraph.page, paragraph.column,
                       paragraph.full_width);
        }
        continue;
      }
      if (entry.page >= document_.pages.size()) continue;
      const std::optional<std::pair<double, double>> extent = FlowEntryExtent(document_.pages[entry.page], entry, emitted);
      if (extent) AddToLanes(AddExtent(extent->first, extent->second), story, entry.page, entry.column,
                             entry.full_width);
    }
  }
  ForEachPlacedPage(document_, [&](std::size_t i, layout::Page& page, PageFlowPlan& plan,
                                   const std::vector<FlowPlacement>& placements) {
    for (std::size_t j = 0; j < plan.nativeBlocks.size() && j < placements.size(); ++j) {
      const NativeBlock& entry = plan.nativeBlocks[j];
      const FlowPlacement& placement = placements[j];
      const FlowPlacement* placed = placement.valid ? &placement : nullptr;
      const bool full_width = entry.full_width;
      if (entry.kind == FlowBlockKind::kTextContainer) {
        if (entry.index >= page.paragraphs.size()) continue;
        layout::Paragraph& paragraph = page.paragraphs[entry.index];
        // Reflowing natural text takes up its realised room in the lane but gets no geometry slot,
        // so no correction or height is written to it.
        if (plan.reflowing && IsNaturalTextParagraph(paragraph)) {
          AddToLanes(AddExtent(placement.realized_top, placement.realized_bottom - placement.realized_top), plan.flow,
                     i, entry.column, full_width);
        } else {
          AddParagraph(paragraph, plan.paragraphFeedback[entry.index], placed, plan.flow, i, entry.column,
                       full_width);
        }
        continue;
      }
      std::optional<std::pair<double, double>> extent = FlowEntryExtent(page, entry, emitted);
      if (!extent) continue;
      if (placed != nullptr) extent = std::pair(placed->realized_top, placed->realized_bottom - placed->realized_top);
      AddToLanes(AddExtent(extent->first, extent->second), plan.flow, i, entry.column, full_width);
    }
  });
}

// Line heights go back first: some of the saved pointers lead into the line pieces of the slots,
// and restoring a slot replaces those pieces.
void LineFeedback::RollBack() {
  for (auto& [paragraph, height] : saved_heights_) paragraph->line_height = height;
  for (auto& [slot, saved] : saved_geometries_) *slot = std::move(saved);
}

void LineFeedback::Run() {
  PaginationConstraints& result = document_.pagination_constraints;
  cache_ = CreateGlyphMetricsCache(document_, document_.width_profile != nullptr || !feedback_.position_grids.empty());
  result.feedback_samples = feedback_.baseline_observations.size();
  result.feedback_applied_lines = 0;
  result.feedback_geometry_preserved = true;
  result.maximum_feedback_baseline_correction_points = 0.0;
  embedded_ = CollectEmbeddedFontStyleKeys(document_.pages);
  // Taken before collection changes heights and geometries, so that the pairs below compare the
  // plan as it came with the plan as fitted.
  const std::map<SourceLineKey, double> normal = PredictNaturalBaselines(document_);

  // Geometry slots must not move while blocks point into them.
  for (std::size_t i = 0; i < std::min(document_.pages.size(), document_.page_flow_plans.size()); ++i) {
    PageFlowPlan& plan = document_.page_flow_plans[i];
    if (plan.enabled) plan.paragraphFeedback.resize(document_.pages[i].paragraphs.size());
  }
  CollectBlocks();

  // Record i describes block i, and the plan's lists are read with the same index.
  std::vector<FeedbackLine> records(blocks_.size());
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const FeedbackBlock& block = blocks_[i];
    FeedbackLine& record = records[i];
    record.top = block.top;
    record.height = block.height;
    record.correction = block.baseline_twips;
    // A block asks for an exact box when the policies are on and it has either no keys or at least
    // one key that is not legacy. A block with only legacy keys passes no box figures to the
    // planner.
    const bool wants_box =
        block.places != nullptr && feedback_.explicit_line_box_policies &&
        (block.baseline_keys.empty() || std::any_of(block.baseline_keys.begin(), block.baseline_keys.end(),
                                                    [&](const SourceLineKey& k) {
                                                      return !feedback_.legacy_position_keys.contains(k);
                                                    }));
    if (!wants_box) continue;
    const std::optional<double> f = ProveExactLineBox(block.places->runs, 1.0);
    if (!f) continue;
    const std::optional<double> m = ComputeMinimumExactLineHeight(*block.places, *f, embedded_);
    if (!m || !(*m <= block.height)) continue;
    record.ascent_fraction = *f;
    record.ink_minimum = *m;
    record.metrics = true;
  }
  std::vector<FeedbackLane> budgets;
  for (const auto& [key, lane] : lanes_) {
    budgets.push_back({std::vector<std::uint64_t>(lane.blocks.begin(), lane.blocks.end()), lane.bottom});
  }
  const FeedbackLineHeightPlan plan = PlanFeedbackLineHeights(records, budgets);
  result.feedback_position_variables = blocks_.size();
  result.feedback_position_constraints = plan.position_constraints;
  result.feedback_position_passes = plan.iterations;
  // The three lists must match the blocks in number before they may be indexed below. Anything
  // short of a feasible, converged plan is undone as a whole, though the counters set so far stay
  // in the report.
  const bool complete = plan.tops.size() == blocks_.size() && plan.heights.size() == blocks_.size() &&
                        plan.corrections.size() == blocks_.size();
  result.feedback_position_converged = complete && plan.feasible && plan.converged;
  if (!result.feedback_position_converged) {
    RollBack();
    return;
  }

  const bool moved = std::any_of(plan.corrections.begin(), plan.corrections.end(), [](double c) { return c != 0.0; });
  // Line heights are written back only if something moved or a control was given; without either,
  // the geometry is put back below.
  const bool heights = moved || !feedback_.line_height_controls.empty();
  result.feedback_adjusted_line_heights = heights ? plan.adjusted_line_heights : 0;
  result.feedback_height_projection_steps = plan.height_projection_steps;
  std::set<SourceLineKey> applied;
  std::set<SourceLineKey> horizontal_applied;
  double largest_horizontal = 0.0;
  double largest_baseline = 0.0;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const FeedbackBlock& block = blocks_[i];
    const double top = plan.tops[i];
    const double w = plan.corrections[i] / 20.0;
    if (block.geometry != nullptr && block.geometry->has_value()) {
      if (heights && block.places != nullptr && records[i].metrics &&
          std::fabs(plan.heights[i] - records[i].height) > 1e-8) {
        saved_heights_.try_emplace(block.places, block.places->line_height);
        block.places->line_height = plan.heights[i];
      }
      StoryParagraphGeometry& g = **block.geometry;
      if (block.is_piece) {
        if (block.piece < g.line_tops.size()) g.line_tops[block.piece] = top + w;
        // Each piece sizes the list to the pieces of its paragraph; repeated calls keep the values
        // set so far, and new entries start at 0.
        g.line_horizontal_corrections.resize(g.line_pieces.size(), 0.0);
        if (block.piece < g.line_horizontal_corrections.size()) g.line_horizontal_corrections[block.piece] = block.horizontal;
      } else {
        g.top = top + w;
        g.height = plan.heights[i];
        g.horizontal_correction = block.horizontal;
      }
    }
    if (w != 0.0) applied.insert(block.baseline_keys.begin(), block.baseline_keys.end());
    if (block.horizontal != 0.0) horizontal_applied.insert(block.horizontal_keys.begin(), block.horizontal_keys.end());
    largest_horizontal = std::max(largest_horizontal, std::fabs(block.horizontal));
    largest_baseline = std::max(largest_baseline, std::fabs(w));
  }
  for (auto& [slot, saved] : saved_geometries_) {
    if (!slot->has_value()) continue;
    StoryParagraphGeometry& g = **slot;
    if (g.line_tops.empty() || g.line_pieces.empty()) continue;
    // The paragraph's extent follows its lines: tops of 100, 114 and 128 with a last pitch of 14
    // give a top of 100 and a height of 42.
    g.top = g.line_tops.front();
    g.height = MeasureParagraphLinePitch(g.line_pieces.back()) + g.line_tops.back() - g.line_tops.front();
  }
  if (!moved && feedback_.line_height_controls.empty()) {
    // Nothing moved: the geometry stays as planned, but for sideways moves.
    for (auto& [slot, saved] : saved_geometries_) {
      if (!slot->has_value()) continue;
      const double horizontal = (*slot)->horizontal_correction;
      std::vector<double> per_line = (*slot)->line_horizontal_corrections;
      const bool sideways = horizontal != 0.0 || std::any_of(per_line.begin(), per_line.end(), [](double v) {
        return v != 0.0;
      });
      // A slot that was empty before has to stay filled here, since it is what holds the sideways
      // movement.
      if (!saved && sideways) continue;
      *slot = saved;
      if (*slot) {
        (*slot)->horizontal_correction = horizontal;
        (*slot)->line_horizontal_corrections = std::move(per_line);
      }
    }
  }
  for (const auto& [key, lane] : lanes_) {
    const std::size_t first = lane.blocks.front();
    // A first block that moved up may now stand above the top margin, so the margin is lowered to
    // reach it.
    if (!(plan.corrections[first] < 0)) continue;
    const double f = plan.tops[first] + plan.corrections[first] / 20.0;
    // Lowers by whole twips until the inset is no greater than `f`: 72 with f = 70.33 needs 33.4,
    // so 34 twips, and gives 70.3. The result stops at 0.
    const auto lowered = [f](double inset) {
      return inset > f ? std::max(0.0, inset - std::ceil((inset - f) * 20.0 - 1e-8) / 20.0) : inset;
    };
    document_.document_flow.top_margin = lowered(document_.document_flow.top_margin);
    if (key.page < document_.page_flow_plans.size()) {
      PageFlowPlan& page_plan = document_.page_flow_plans[key.page];
      if (!IsCompleteFlowOrder(page_plan)) page_plan.flow.top_margin = lowered(page_plan.flow.top_margin);
    }
  }
  result.feedback_applied_lines = applied.size();
  result.feedback_horizontal_applied_lines = horizontal_applied.size();
  result.maximum_feedback_horizontal_correction_points = largest_horizontal;
  result.maximum_feedback_baseline_correction_points = largest_baseline;

  const std::map<SourceLineKey, double> fitted = PredictNaturalBaselines(document_);
  result.baseline_predictions.clear();
  for (const auto& [key, baseline] : normal) {
    const auto found = fitted.find(key);
    if (found != fitted.end()) result.baseline_predictions[key] = {baseline, found->second};
  }
  result.native_line_heights.clear();
  for (const FeedbackBlock& block : blocks_) {
    if (block.places == nullptr) continue;
    if (const auto key = FindParagraphSourceText(*block.places)) {
      result.native_line_heights.try_emplace(*key, ToTwips(MeasureParagraphLinePitch(*block.places)));
    }
  }
}

}  // namespace

// Walks the placed pages without changing the document, which lets Run call it on the state before
// and after. Reflowing natural text, and lines without runs, a key or a provable box, give no
// prediction.
std::map<SourceLineKey, double> PredictNaturalBaselines(const Document& document) {
  std::map<SourceLineKey, double> predictions;
  ForEachPlacedPage(document, [&](std::size_t, const layout::Page& page, const PageFlowPlan& plan,
                                  const std::vector<FlowPlacement>& placements) {
    for (std::size_t j = 0; j < plan.nativeBlocks.size() && j < placements.size(); ++j) {
      const NativeBlock& entry = plan.nativeBlocks[j];
      const FlowPlacement& placement = placements[j];
      if (entry.kind != FlowBlockKind::kTextContainer || !placement.valid || entry.index >= page.paragraphs.size())
        continue;
      const layout::Paragraph& paragraph = page.paragraphs[entry.index];
      if (plan.reflowing && IsNaturalTextParagraph(paragraph)) continue;
      std::vector<layout::Paragraph> lines;
      const GeometrySlot* stored = entry.index < plan.paragraphFeedback.size() ? &plan.paragraphFeedback[entry.index]
                                                                                : nullptr;
      if (stored != nullptr && stored->has_value() && !(*stored)->line_pieces.empty()) {
        lines = (*stored)->line_pieces;
      } else {
        lines = SplitParagraphIntoLines(paragraph, true);
        if (lines.empty()) lines.push_back(paragraph);
      }
      if (lines.front().runs.empty()) continue;
      const double p = MeasureParagraphLinePitch(paragraph);
      const double b0 = layout::EffectiveBaseline(lines.front().runs.front());
      const bool placed_lines = placement.physical_tops.size() == lines.size();
      for (std::size_t k = 0; k < lines.size(); ++k) {
        const layout::Paragraph& line = lines[k];
        if (line.runs.empty()) continue;
        const std::optional<SourceLineKey> key = FindParagraphSourceText(line);
        if (!key) continue;
        double top = 0.0;
        double h = p;
        if (placed_lines) {
          top = placement.physical_tops[k];
          h = MeasureParagraphLinePitch(line);
        } else {
          top = placement.realized_top + std::round((layout::EffectiveBaseline(line.runs.front()) - b0) / p) * p;
        }
        const std::optional<double> offset = ProveExactLineBox(line.runs, h);
        if (!offset) continue;
        // The first line found for a key wins; a repeat is ignored.
        predictions.try_emplace(*key, top + *offset);
      }
    }
  });
  return predictions;
}

Document ApplyLineFeedback(Document document) {
  // Holding a shared pointer keeps the feedback alive while Run changes the document that also
  // refers to it.
  const std::shared_ptr<const WordLayoutFeedback> feedback = document.layout_feedback;
  if (!feedback || (feedback->baseline_observations.empty() && feedback->line_height_controls.empty())) return document;
  LineFeedback(document, *feedback).Run();
  return document;
}

}  // namespace nxpdf::docx
