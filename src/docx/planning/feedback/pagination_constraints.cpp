/*
 * Lowers line heights so that the lines of a page fit between its edges and each other with their
 * baselines in place. Page and document flow content becomes blocks in lanes: a single line with a
 * provable box is a variable with a minimum, the rest a fixed extent. Multi-line paragraphs that
 * may not fit are first cut into one block per line. The lanes then yield linear limits for
 * SolveLineHeightBudgets. Limits it cannot meet may send paragraphs out of the flow and start a
 * new pass; otherwise they are reported and the solved heights are written back.
 */
#include "docx/planning/feedback/pagination_constraints.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/feedback/feedback_lanes.h"
#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/natural/line_height_budgets.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/page_natural_flow.h"
#include "docx/planning/placement/physical_lines.h"

namespace nxpdf::docx {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Ends the recursion of ApplyPaginationConstraints: started at pass 0, passes 0 and 1 may take
// paragraphs out of flow, and pass 2 reports what is left.
constexpr std::uint32_t kLastConflictPass = 1;

// One member of a lane, either fixed or elastic. When `variable` is set, a line of height h
// reaches from top - h * d to bottom + h * (1 - d), with both fields on the baseline: baseline
// 100, h = 12 and d = 0.8 give 90.4 to 102.4.
struct LayoutBlock {
  layout::Paragraph* paragraph = nullptr;      // none for tables and pictures
  const layout::Paragraph* source = nullptr;   // the paragraph a line piece was cut from
  std::optional<StoryParagraphGeometry>* geometry = nullptr;
  const DocumentFlow* flow = nullptr;
  std::size_t variable = kNone;  // budget line; top and bottom then hold the baseline
  double top = 0.0;
  double bottom = 0.0;
  double d = 0.0;  // ascent fraction of the exact line box
  // Blocks of the line pieces after a cut; if there are any, they stand for this block in the
  // lanes.
  std::vector<std::size_t> children;
  bool flowing = false;
};

// What a paragraph's block takes from the paragraph alone: its extent and,
// for a single line with an exact box, the budget line and its baseline.
struct ParagraphMeasure {
  double top = 0.0;
  double bottom = 0.0;
  std::optional<LineHeightBudgetLine> line;
  double d = 0.0;
};

ParagraphMeasure MeasureParagraph(const layout::Paragraph& paragraph, const EmbeddedFontStyleKeys& embedded);

// `blocks` holds indexes into `blocks_` in the order of collection, and neighbours in this list
// are taken as neighbours on the page.
struct Lane {
  double top = 0.0;
  double bottom = 0.0;
  std::vector<std::size_t> blocks;
};

// Entry i names the lane and blocks of constraint i, so both lists must grow together. `second`
// stays kNone for a limit at a page edge.
struct ConstraintDescription {
  FeedbackLaneKey lane;
  const char* name = "";
  std::size_t first = kNone;
  std::size_t second = kNone;
};

// A prefix test: `H` and `H1` both count, as does any other role that begins with a capital H.
bool IsHeading(const layout::Paragraph& paragraph) { return paragraph.role.starts_with("H"); }

std::span<const layout::TextRun> LineRuns(const layout::Paragraph& paragraph, const layout::PhysicalLine& line) {
  return std::span<const layout::TextRun>(paragraph.runs).subspan(line.first, line.end - line.first);
}

// The exact-box data of a paragraph that forms one line: ascent fraction and
// minimum exact line height.
std::optional<std::pair<double, double>> ExactLineBox(std::span<const layout::TextRun> runs, bool has_attachments,
                                                      const EmbeddedFontStyleKeys& embedded) {
  // Asked for a line height of 1.0, the baseline offset is the ascent fraction itself.
  const std::optional<double> d = ProveExactLineBox(runs, 1.0);
  if (!d || !(*d > 0.0 && *d < 1.0)) return std::nullopt;
  const std::optional<double> m = ComputeMinimumExactLineHeight(runs, has_attachments, *d, embedded);
  if (!m) return std::nullopt;
  return std::pair(*d, *m);
}

std::optional<std::pair<double, double>> ExactLineBox(const layout::Paragraph& paragraph,
                                                      const EmbeddedFontStyleKeys& embedded) {
  return ExactLineBox(paragraph.runs, !paragraph.inline_objects.empty() || !paragraph.label_runs.empty(), embedded);
}

// The glyph ink boxes of a paragraph's runs (left, top, right, bottom), or
// none when some run's ink is not known exactly.
std::optional<std::vector<std::array<double, 4>>> SourceInkBoxes(const layout::Paragraph& paragraph) {
  std::vector<std::array<double, 4>> boxes;
  for (const layout::TextRun& run : TrimTrailingBlankRuns(paragraph.runs)) {
    const layout::TextRun::SourceGeometry* g = run.source_geometry.get();
    // One run in doubt rejects the whole paragraph, since the boxes serve to show that two
    // paragraphs do not touch, and a missing box would hide a contact.
    if (g == nullptr || !g->has_ink_box || g->actual_text || g->has_clip_rectangle || g->inexact) {
      return std::nullopt;
    }
    if (WordState(run).word_font_settled || HasAnyEffectFlag(run) || !run.attached_objects.empty())
      return std::nullopt;
    // Written as a negated comparison so that a NaN spacing is refused too.
    if (!(std::fabs(g->character_spacing.value_or(0.0)) <= 0.01)) return std::nullopt;
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!std::all_of(g->origin.begin(), g->origin.end(), finite) ||
        !std::all_of(g->ink_box.begin(), g->ink_box.end(), finite)) {
      return std::nullopt;
    }
    const auto& b = g->ink_box;
    // An empty box marks nothing and is skipped without a refusal, so the list can come back
    // empty, and an empty list overlaps nothing.
    if (b[2] > b[0] && b[3] > b[1]) boxes.push_back(b);
  }
  return boxes;
}

// The span a paragraph's runs take across the page (`across`) or down it,
// blank trailing runs left out; none without runs or where it is not finite.
std::optional<std::pair<double, double>> RunsExtent(const layout::Paragraph& paragraph, bool across) {
  const auto runs = TrimTrailingBlankRuns(paragraph.runs);
  if (runs.empty()) return std::nullopt;
  const auto start = [across](const layout::TextRun& run) { return across ? run.left : run.top; };
  const auto length = [across](const layout::TextRun& run) { return std::max(across ? run.width : run.height, 0.0); };
  double low = start(runs.front());
  double high = low;
  for (const layout::TextRun& run : runs) {
    low = std::min(low, start(run));
    high = std::max(high, start(run) + length(run));
  }
  if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
  return std::pair(low, high);
}

// Whether the runs of two paragraphs take horizontal extents apart; a
// paragraph without runs or with an extent that is not finite stands beside
// nothing.
bool StandBeside(const layout::Paragraph& a, const layout::Paragraph& b) {
  const auto x = RunsExtent(a, true);
  const auto y = RunsExtent(b, true);
  // Touching edges count as apart: 72 to 300 stands beside 300 to 540.
  return x && y && (x->second <= y->first || y->second <= x->first);
}

// Whether the runs of two paragraphs share more than half a point of
// height on the page: in one flow the lower could not keep its place.
bool RunsOverlapVertically(const layout::Paragraph& a, const layout::Paragraph& b) {
  const auto x = RunsExtent(a, false);
  const auto y = RunsExtent(b, false);
  return x && y && std::min(x->second, y->second) - std::max(x->first, y->first) > 0.5;
}

// Boxes are left, top, right, bottom. The strict comparisons let boxes that only share an edge
// pass as separate.
bool Overlaps(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// Carries one pass. Lanes, limits and children refer to blocks and budget lines by index, because
// those vectors grow. The blocks themselves point into the document, so its paragraph, geometry
// and piece lists must keep their size while the pass still uses the blocks.
class PaginationPass {
 public:
  PaginationPass(Document& document, std::uint32_t pass, const PaintedFaceWorkers& workers)
      : document_(document), pass_(pass), workers_(workers) {}

  // True when paragraphs were taken out of flow and the pass must run again.
  bool Run();

 private:
  std::size_t RegisterParagraph(layout::Paragraph& paragraph, const layout::Paragraph& source,
                                std::optional<StoryParagraphGeometry>* geometry, const DocumentFlow& flow,
                                const ParagraphMeasure* measured = nullptr);
  std::vector<std::vector<ParagraphMeasure>> MeasurePageParagraphs() const;
  std::size_t RegisterExtent(double top, double height);
  void AddToLanes(std::size_t block, const DocumentFlow& flow, std::uint64_t page, std::uint64_t column,
                  bool full_width, bool complete);
  void CollectDocumentFlow();
  void CollectPages();
  bool Drifts(const LayoutBlock& block) const;
  bool MayExpand(const LayoutBlock& block) const;
  bool MayExpandForLineBoxes(const LayoutBlock& block) const;
  void Expand(std::size_t block);
  void ExpandCandidates();
  double TopAtMinimum(const LayoutBlock& block) const;
  double BottomAtMinimum(const LayoutBlock& block) const;
  void BuildConstraints();
  bool TakeSourceConflictsOutOfFlow(const LineHeightBudgetSolution& solution);
  void RecordFailures(const LineHeightBudgetSolution& solution);
  void Apply(const LineHeightBudgetSolution& solution);

  Document& document_;
  std::uint32_t pass_;
  const PaintedFaceWorkers& workers_;
  const WordLayoutFeedback* feedback_ = nullptr;
  EmbeddedFontStyleKeys embedded_;
  std::vector<LayoutBlock> blocks_;
  std::map<FeedbackLaneKey, Lane> lanes_;
  std::vector<LineHeightBudgetLine> lines_;
  std::vector<LineHeightBudgetConstraint> constraints_;
  std::vector<ConstraintDescription> descriptions_;
  // Page paragraphs: page index and paragraph index.
  std::map<const layout::Paragraph*, std::pair<std::uint64_t, std::uint64_t>> paragraph_map_;
};

// Reads only its arguments, so it can run on the workers as well as inline. It gives a fixed
// extent unless the paragraph is one line with a provable box.
ParagraphMeasure MeasureParagraph(const layout::Paragraph& paragraph, const EmbeddedFontStyleKeys& embedded) {
  ParagraphMeasure measure;
  const FlowBlockExtent extent = MakeParagraphFlowBlock(paragraph, false);
  // A paragraph without runs stands at its top with no height.
  measure.top = paragraph.runs.empty() ? paragraph.top : extent.top;
  measure.bottom = measure.top + extent.height;
  const double pitch = MeasureParagraphLinePitch(paragraph);
  const std::vector<layout::PhysicalLine> lines = SplitRunsIntoLines(paragraph.runs);
  if (lines.size() == 1) {
    const std::span<const layout::TextRun> runs = LineRuns(paragraph, lines.front());
    const std::optional<double> d = ProveExactLineBox(runs, 1.0);
    if (d && *d > 0.0 && *d < 1.0) {
      const std::optional<double> m = ComputeMinimumExactLineHeight(paragraph, *d, embedded);
      // A line already lower than its ink minimum keeps a fixed extent, because a budget line
      // would start below its own minimum.
      if (m && pitch >= *m) {
        measure.line = LineHeightBudgetLine{pitch, *m};
        // Top and bottom both go to the baseline; the limits then add the height on each side
        // through the weights d and 1 - d.
        measure.top = measure.bottom = layout::EffectiveBaseline(runs.front());
        measure.d = *d;
      }
    }
  }
  return measure;
}

// `paragraph` is the one whose height may change and `source` the one it came from; they differ
// only for line pieces. Pieces also pass no geometry, as their parent holds it.
std::size_t PaginationPass::RegisterParagraph(layout::Paragraph& paragraph, const layout::Paragraph& source,
                                              std::optional<StoryParagraphGeometry>* geometry,
                                              const DocumentFlow& flow, const ParagraphMeasure* measured) {
  LayoutBlock block;
  block.paragraph = &paragraph;
  block.source = &source;
  block.geometry = geometry;
  block.flow = &flow;
  const ParagraphMeasure measure = measured != nullptr ? *measured : MeasureParagraph(paragraph, embedded_);
  block.top = measure.top;
  block.bottom = measure.bottom;
  if (measure.line) {
    lines_.push_back(*measure.line);
    block.variable = lines_.size() - 1;
    block.d = measure.d;
  }
  blocks_.push_back(std::move(block));
  return blocks_.size() - 1;
}

// The paragraphs CollectPages registers, measured page by page on the
// workers, in the order it meets them; none without workers.
std::vector<std::vector<ParagraphMeasure>> PaginationPass::MeasurePageParagraphs() const {
  std::vector<std::vector<ParagraphMeasure>> measures;
  if (!workers_) return measures;
  const std::size_t count = std::min(document_.pages.size(), document_.page_flow_plans.size());
  measures.resize(count);
  // Each call writes only to its own entry of `measures`, which has its full size before the
  // workers start, so no lock is needed.
  workers_(count, [&](std::size_t i) {
    const layout::Page& page = document_.pages[i];
    const PageFlowPlan& plan = document_.page_flow_plans[i];
    if (!plan.enabled) return;
    for (const NativeBlock& entry : plan.nativeBlocks) {
      // These skips must match those in CollectPages, which takes the measures by counting; one
      // difference would give a paragraph the measure of another.
      if (entry.kind != FlowBlockKind::kTextContainer || entry.index >= page.paragraphs.size()) continue;
      const layout::Paragraph& paragraph = page.paragraphs[entry.index];
      if (plan.reflowing && IsNaturalTextParagraph(paragraph)) continue;
      measures[i].push_back(MeasureParagraph(paragraph, embedded_));
    }
  });
  return measures;
}

std::size_t PaginationPass::RegisterExtent(double top, double height) {
  LayoutBlock block;
  block.top = top;
  block.bottom = top + height;
  blocks_.push_back(block);
  return blocks_.size() - 1;
}

void PaginationPass::AddToLanes(std::size_t block, const DocumentFlow& flow, std::uint64_t page,
                                std::uint64_t column, bool full_width, bool complete) {
  for (const FeedbackLaneKey& key : LanesOfBlock(flow, document_.pages.size(), page, column, full_width)) {
    Lane& lane = lanes_[key];
    lane.blocks.push_back(block);
    // A complete flow order may use the page from its top edge; otherwise the lane starts at the
    // flow's top margin.
    lane.top = complete ? 0.0 : flow.top_margin;
    lane.bottom = LaneBottom(document_.pages[key.page], flow);
  }
}

// Adds the document-wide flow, unless that flow is enabled itself. Its paragraphs are not entered
// in `paragraph_map_`, so they can have their heights lowered but are never taken out of flow.
void PaginationPass::CollectDocumentFlow() {
  DocumentFlow& flow = document_.document_flow;
  if (flow.enabled) return;
  const bool emitted = UsesEmittedGeometryCursor(document_);
  for (const FlowOrderEntry& entry : DocumentFlowEntries(flow)) {
    if (entry.page >= document_.pages.size()) continue;
    const std::optional<std::pair<double, double>> extent = FlowEntryExtent(document_.pages[entry.page], entry, emitted);
    if (entry.kind == FlowBlockKind::kTextContainer && entry.index < flow.text_containers.size()) {
      for (StoryParagraph& story : flow.text_containers[entry.index]) {
        layout::Paragraph& paragraph = story.paragraph.Edit();
        const std::size_t block = RegisterParagraph(paragraph, paragraph, &story.geometry, flow);
        AddToLanes(block, flow, story.page, story.column, story.full_width, false);
      }
    }
    if (extent) AddToLanes(RegisterExtent(extent->first, extent->second), flow, entry.page, entry.column,
                           entry.full_width, false);
  }
}

void PaginationPass::CollectPages() {
  const bool emitted = UsesEmittedGeometryCursor(document_);
  const std::size_t count = std::min(document_.pages.size(), document_.page_flow_plans.size());
  const std::vector<std::vector<ParagraphMeasure>> measures = MeasurePageParagraphs();
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t next_measure = 0;
    layout::Page& page = document_.pages[i];
    PageFlowPlan& plan = document_.page_flow_plans[i];
    if (!plan.enabled) continue;
    plan.paragraphFeedback.resize(page.paragraphs.size());
    const bool complete = IsCompleteFlowOrder(plan);
    const bool flowing = plan.reflowing;
    for (const NativeBlock& entry : plan.nativeBlocks) {
      std::size_t block = kNone;
      if (entry.kind == FlowBlockKind::kTextContainer) {
        if (entry.index >= page.paragraphs.size()) continue;
        layout::Paragraph& paragraph = page.paragraphs[entry.index];
        if (flowing && IsNaturalTextParagraph(paragraph)) continue;
        // The counter moves only for paragraphs that were measured, and `at` throws if the
        // measures run out before the paragraphs do.
        const ParagraphMeasure* measured = i < measures.size() ? &measures[i].at(next_measure++) : nullptr;
        block = RegisterParagraph(paragraph, paragraph, &plan.paragraphFeedback[entry.index], plan.flow, measured);
        paragraph_map_[&paragraph] = {i, entry.index};
      } else if (flowing) {
        continue;
      } else {
        const std::optional<std::pair<double, double>> extent = FlowEntryExtent(page, entry, emitted);
        if (!extent) continue;
        block = RegisterExtent(extent->first, extent->second);
      }
      blocks_[block].flowing = flowing;
      AddToLanes(block, plan.flow, i, entry.column, entry.full_width, complete);
    }
  }
}

// Lends a block's paragraph and geometry to a one-entry container for as
// long as it lives, instead of copying their runs and pieces.
class LentContainer {
 public:
  // Moves the geometry out of its slot, so the slot must not be read while this object lives; the
  // destructor moves it back.
  LentContainer(layout::Paragraph& paragraph, std::optional<StoryParagraphGeometry>* geometry)
      : paragraph_(paragraph), geometry_(geometry), container_(1) {
    container_.front().paragraph.Borrow(paragraph_);
    if (geometry_ != nullptr) container_.front().geometry = std::move(*geometry_);
  }
  ~LentContainer() {
    if (geometry_ != nullptr) *geometry_ = std::move(container_.front().geometry);
  }
  LentContainer(const LentContainer&) = delete;
  LentContainer& operator=(const LentContainer&) = delete;
  const std::vector<StoryParagraph>& get() const { return container_; }

 private:
  layout::Paragraph& paragraph_;
  std::optional<StoryParagraphGeometry>* geometry_;
  std::vector<StoryParagraph> container_;
};

bool PaginationPass::Drifts(const LayoutBlock& block) const {
  double a = block.paragraph->top - MeasureFirstLineOffset(*block.paragraph, false);
  const LentContainer container(*block.paragraph, block.geometry);
  const StoryParagraph& entry = container.get().front();
  // The lines are measured, not made: each piece's source top comes from the
  // stored piece or from the measure of the piece a cut would make.
  const std::vector<PhysicalLineGeometry> lines = MeasureContainerPhysicalLines(container.get(), *block.flow);
  const std::optional<StoryParagraphGeometry>& stored = entry.geometry;
  const bool stored_pieces = stored && !stored->line_pieces.empty();
  ParagraphLineCut cut;
  if (!stored_pieces && !lines.empty()) cut = CutParagraphIntoLines(entry.paragraph, false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double source_top = 0.0;
    if (stored_pieces) {
      const layout::Paragraph& q = stored->line_pieces[i];
      source_top = q.top - MeasureFirstLineOffset(q, false);
    } else {
      const LinePieceMeasure q = MeasureLinePiece(entry.paragraph, cut, i);
      source_top = q.top - q.first_line_offset;
    }
    if (a + lines[i].space_before - source_top > 0.025000001) return true;
    a += lines[i].space_before + lines[i].pitch;
  }
  return false;
}

// One line with an exact box is enough, since that line could then give up height on its own.
bool PaginationPass::MayExpand(const LayoutBlock& block) const {
  if (block.paragraph == nullptr || block.geometry == nullptr) return false;
  const layout::Paragraph& paragraph = *block.paragraph;
  if (SplitRunsIntoLines(paragraph.runs).size() < 2) return false;
  // The pieces Expand would make are judged from the runs of their lines,
  // without copying them: a piece keeps the inline objects anchored to its
  // own runs, and only the first keeps the labels.
  const ParagraphLineCut cut = CutParagraphIntoLines(paragraph, true);
  if (!cut.cut) return false;
  for (std::size_t i = 0; i < cut.lines.size(); ++i) {
    const std::span<const layout::TextRun> runs = LineRuns(paragraph, cut.lines[i]);
    const bool attached = (i == 0 && !paragraph.label_runs.empty()) ||
                          std::ranges::any_of(paragraph.inline_objects, [&](const layout::InlineObject& object) {
                            return IsInlineObjectAnchored(object, runs);
                          });
    if (ExactLineBox(runs, attached, embedded_)) return true;
  }
  return false;
}

// Stricter than MayExpand: each piece needs an exact box, and the key of the first line must be
// listed in the feedback. Headings, list items and paragraphs with labels or inline objects are
// left whole.
bool PaginationPass::MayExpandForLineBoxes(const LayoutBlock& block) const {
  if (feedback_ == nullptr || feedback_->line_box_keys.empty()) return false;
  if (block.paragraph == nullptr || block.geometry == nullptr) return false;
  const layout::Paragraph& paragraph = *block.paragraph;
  if (!paragraph.inline_objects.empty() || !paragraph.label_runs.empty() || paragraph.list_kind != layout::ListKind::kNone ||
      IsHeading(paragraph)) {
    return false;
  }
  const std::vector<layout::Paragraph> pieces = SplitParagraphIntoLines(paragraph, true);
  if (pieces.empty()) return false;
  const std::optional<SourceLineKey> first = FindParagraphSourceText(pieces.front());
  if (!first || !feedback_->line_box_keys.contains(*first)) return false;
  return std::all_of(pieces.begin(), pieces.end(),
                     [&](const layout::Paragraph& piece) { return ExactLineBox(piece, embedded_).has_value(); });
}

// Gives a paragraph's block one child block for each of its lines. The pieces live in the
// paragraph's geometry and the children point to them, so that list must not change while the pass
// still uses the children.
void PaginationPass::Expand(std::size_t index) {
  std::vector<layout::Paragraph> pieces = SplitParagraphIntoLines(*blocks_[index].paragraph, true);
  if (pieces.empty()) return;
  layout::Paragraph& paragraph = *blocks_[index].paragraph;
  StoryParagraphGeometry& g = blocks_[index].geometry->has_value() ? **blocks_[index].geometry
                                                                   : blocks_[index].geometry->emplace();
  g.line_pieces = std::move(pieces);
  g.line_tops.clear();
  g.line_horizontal_corrections.clear();
  g.top = g.line_pieces.front().top - MeasureFirstLineOffset(g.line_pieces.front(), false);
  g.height = MeasureParagraphFlowHeight(paragraph);
  // Taken out before the loop, because registering a child can reallocate `blocks_`.
  const DocumentFlow& flow = *blocks_[index].flow;
  const bool flowing = blocks_[index].flowing;
  std::vector<std::size_t> children;
  for (layout::Paragraph& piece : g.line_pieces) {
    // Giving the whole paragraph as source lets the limits and failures tell lines of one
    // paragraph from separate paragraphs.
    const std::size_t child = RegisterParagraph(piece, paragraph, nullptr, flow);
    blocks_[child].flowing = flowing;
    children.push_back(child);
  }
  blocks_[index].children = std::move(children);
  ++document_.pagination_constraints.expanded_physical_paragraphs;
}

// Where the block would start with its line at the lowest height allowed, rounded up to a whole
// twip. Baseline 100, minimum 11.62 and d = 0.8 give 233 twips or 11.65 pt, of which 9.32 lie
// above the baseline, so 90.68. BottomAtMinimum adds the other 2.33 below it.
double PaginationPass::TopAtMinimum(const LayoutBlock& block) const {
  if (block.variable == kNone) return block.top;
  return block.top - std::ceil(lines_[block.variable].minimum * 20.0 - 1e-9) / 20.0 * block.d;
}

double PaginationPass::BottomAtMinimum(const LayoutBlock& block) const {
  if (block.variable == kNone) return block.bottom;
  return block.bottom + std::ceil(lines_[block.variable].minimum * 20.0 - 1e-9) / 20.0 * (1.0 - block.d);
}

// Chooses all the paragraphs to cut before cutting any, as Expand adds blocks and the loops hold
// references into `blocks_`. Lanes keep the parents until the end, where the children take their
// place.
void PaginationPass::ExpandCandidates() {
  std::set<std::size_t> checked;  // candidates of the first and third kind
  std::set<std::size_t> direct;
  const std::size_t registered = blocks_.size();
  for (std::size_t i = 0; i < registered; ++i) {
    const LayoutBlock& block = blocks_[i];
    if (block.paragraph == nullptr || block.geometry == nullptr) continue;
    if (CutParagraphIntoLines(*block.paragraph, false).cut && (block.flowing || Drifts(block))) {
      checked.insert(i);
    }
    if (MayExpandForLineBoxes(block)) direct.insert(i);
  }
  for (const auto& [key, lane] : lanes_) {
    if (lane.blocks.empty()) continue;
    // Blocks that do not fit even at their minimum heights become candidates: at the top edge, at
    // the bottom edge and between neighbours. The 0.05 pt is the gap that the limits ask for
    // below.
    if (lane.top > TopAtMinimum(blocks_[lane.blocks.front()])) checked.insert(lane.blocks.front());
    if (BottomAtMinimum(blocks_[lane.blocks.back()]) + 0.05 > lane.bottom) checked.insert(lane.blocks.back());
    for (std::size_t k = 1; k < lane.blocks.size(); ++k) {
      if (BottomAtMinimum(blocks_[lane.blocks[k - 1]]) + 0.05 > TopAtMinimum(blocks_[lane.blocks[k]])) {
        checked.insert(lane.blocks[k - 1]);
        checked.insert(lane.blocks[k]);
      }
    }
  }
  for (const std::size_t i : checked) {
    if (MayExpand(blocks_[i])) direct.insert(i);
  }
  for (const std::size_t i : direct) Expand(i);
  for (auto& [key, lane] : lanes_) {
    std::vector<std::size_t> expanded;
    for (const std::size_t b : lane.blocks) {
      if (blocks_[b].children.empty()) {
        expanded.push_back(b);
      } else {
        expanded.insert(expanded.end(), blocks_[b].children.begin(), blocks_[b].children.end());
      }
    }
    lane.blocks = std::move(expanded);
  }
}

// Writes each limit as a weighted sum of line heights that may not exceed `limit`. A lane gives
// one limit for its top edge, one for its bottom edge and one for each pair of neighbours not yet
// seen.
void PaginationPass::BuildConstraints() {
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  const auto add_entry = [this](LineHeightBudgetConstraint& c, const LayoutBlock& block, double weight) {
    // A fixed block adds no entry because its extent is already in the limit. Two fixed neighbours
    // give a limit without entries, which no height can mend if it is negative.
    if (block.variable != kNone && weight > 0.0) c.entries.push_back({block.variable, weight});
  };
  for (const auto& [key, lane] : lanes_) {
    if (lane.blocks.empty()) continue;
    ++document_.pagination_constraints.lanes;
    const LayoutBlock& first = blocks_[lane.blocks.front()];
    LineHeightBudgetConstraint top;
    add_entry(top, first, first.d);
    // Baseline 84, lane top 72 and d = 0.8 leave 12 pt above the baseline, so a height of up to
    // 15.
    top.limit = first.top - std::max(lane.top, 0.0);
    constraints_.push_back(std::move(top));
    descriptions_.push_back({key, "page_top", lane.blocks.front(), kNone});
    for (std::size_t k = 1; k < lane.blocks.size(); ++k) {
      const std::size_t a_index = lane.blocks[k - 1];
      const std::size_t b_index = lane.blocks[k];
      // Two blocks that are neighbours in several lanes are limited once.
      if (!pairs.insert({a_index, b_index}).second) continue;
      const LayoutBlock& a = blocks_[a_index];
      const LayoutBlock& b = blocks_[b_index];
      LineHeightBudgetConstraint between;
      add_entry(between, a, 1.0 - a.d);
      add_entry(between, b, b.d);
      // Lines of one paragraph may touch; other blocks, tables and pictures included, keep 0.05 pt
      // apart.
      const double gap = a.source != nullptr && a.source == b.source ? 0.0 : 0.05;
      // Baselines 100 and 114 in one paragraph with d = 0.8 give 0.2 * h1 + 0.8 * h2 <= 14, which
      // two lines of 14 pt just meet.
      between.limit = b.top - a.bottom - gap;
      constraints_.push_back(std::move(between));
      descriptions_.push_back({key, "adjacent_block", a_index, b_index});
    }
    const LayoutBlock& last = blocks_[lane.blocks.back()];
    LineHeightBudgetConstraint bottom;
    add_entry(bottom, last, 1.0 - last.d);
    bottom.limit = lane.bottom - last.bottom - 0.05;
    constraints_.push_back(std::move(bottom));
    descriptions_.push_back({key, "page_bottom", lane.blocks.back(), kNone});
  }
}

// Finds paragraphs that cannot hold their places in one flow and removes them from the page plans.
// Returns true if it removed any; the blocks of this pass are then out of date, and the caller has
// to start a new pass.
bool PaginationPass::TakeSourceConflictsOutOfFlow(const LineHeightBudgetSolution& solution) {
  std::map<const layout::Paragraph*, std::string> reasons;
  const auto eligible = [this](const layout::Paragraph* p) {
    // Only page paragraphs can leave, and headings, list items and paragraphs with inline objects
    // stay.
    return p != nullptr && paragraph_map_.contains(p) && p->list_kind == layout::ListKind::kNone && !IsHeading(*p) &&
           p->inline_objects.empty();
  };
  for (const std::uint64_t c : solution.infeasible) {
    const ConstraintDescription& description = descriptions_[c];
    if (description.second == kNone) continue;
    const layout::Paragraph* a = blocks_[description.first].source;
    const layout::Paragraph* b = blocks_[description.second].source;
    if (a == nullptr || b == nullptr) continue;
    if (a == b) {
      if (!eligible(a)) continue;
      const auto runs = TrimTrailingBlankRuns(a->runs);
      // A paragraph whose own lines collide leaves only if its ink is known and each run has a
      // `vertical_align` of 0 and an embedded font style.
      const bool fonts_known = std::all_of(runs.begin(), runs.end(), [this](const layout::TextRun& run) {
        return run.vertical_align == 0 && embedded_.contains(fonts::FontStyleKey{run.italic, run.bold, run.font_family});
      });
      if (SourceInkBoxes(*a) && fonts_known) reasons[a] = "word_line_box_infeasible_source_tiers";
      continue;
    }
    // Two paragraphs side by side (columns that share one Word column) can
    // never both keep their places in one flow: whatever the ink, the one
    // that may leave the flow does, also beside a list item or a heading,
    // which stay. Stacked ones leave only both together, and only when their
    // ink is known apart.
    const bool beside = StandBeside(*a, *b);
    if (!beside) {
      if (!eligible(a) || !eligible(b)) continue;
      const auto a_boxes = SourceInkBoxes(*a);
      const auto b_boxes = SourceInkBoxes(*b);
      if (!a_boxes || !b_boxes) continue;
      const bool disjoint = std::none_of(a_boxes->begin(), a_boxes->end(), [&](const auto& x) {
        return std::any_of(b_boxes->begin(), b_boxes->end(), [&](const auto& y) { return Overlaps(x, y); });
      });
      if (!disjoint) continue;
    }
    if (eligible(a)) reasons[a] = "word_line_box_infeasible_disjoint_source_ink";
    if (eligible(b)) reasons[b] = "word_line_box_infeasible_disjoint_source_ink";
  }
  // Side by side, the blocks of two columns take turns in one lane; once one
  // leaves, the next of its column meets the same block. Each lane is walked
  // once with the last block that stays, so that a whole run of them leaves
  // in this pass, not one a pass.
  for (const auto& [key, lane] : lanes_) {
    const LayoutBlock* kept = nullptr;
    for (const std::size_t index : lane.blocks) {
      const LayoutBlock& block = blocks_[index];
      if (block.paragraph == nullptr || block.source == nullptr) {
        // A block without a paragraph breaks the run, so paragraphs on its two sides are not
        // compared.
        kept = nullptr;
        continue;
      }
      // A paragraph already leaving cannot become `kept`, so the next one is compared with the
      // block before it.
      if (reasons.contains(block.source)) continue;
      if (kept != nullptr && kept->source != block.source && StandBeside(*kept->paragraph, *block.paragraph) &&
          RunsOverlapVertically(*kept->paragraph, *block.paragraph)) {
        // The later block leaves first. If it has to stay, the earlier one leaves if it may, and
        // the later becomes the one to compare with.
        if (eligible(block.source)) {
          reasons[block.source] = "word_line_box_infeasible_disjoint_source_ink";
          continue;
        }
        if (eligible(kept->source)) reasons[kept->source] = "word_line_box_infeasible_disjoint_source_ink";
      }
      kept = &block;
    }
  }
  if (reasons.empty()) return false;
  for (const auto& [paragraph, reason] : reasons) {
    const auto [page, index] = paragraph_map_.at(paragraph);
    PageFlowPlan& plan = document_.page_flow_plans[page];
    if (plan.paragraphReasons.size() <= index) plan.paragraphReasons.resize(index + 1);
    plan.paragraphReasons[index] = reason;
    // Only the plan entry goes; the paragraph stays in the page, so its index and the pointers in
    // `reasons` remain valid.
    std::erase_if(plan.nativeBlocks, [index](const NativeBlock& block) {
      return block.kind == FlowBlockKind::kTextContainer && block.index == index;
    });
    if (index < plan.paragraphFeedback.size()) plan.paragraphFeedback[index].reset();
    if (plan.nativeBlocks.empty()) plan.enabled = false;
  }
  return true;
}

// Describes each unmet limit with the solved heights put in: `violation_points` is the weighted
// sum less the limit, so 14.6 against 14 reports 0.6.
void PaginationPass::RecordFailures(const LineHeightBudgetSolution& solution) {
  const auto solved_top = [&](const LayoutBlock& block) {
    return block.variable == kNone ? block.top : block.top - solution.heights[block.variable] * block.d;
  };
  const auto solved_bottom = [&](const LayoutBlock& block) {
    return block.variable == kNone ? block.bottom : block.bottom + solution.heights[block.variable] * (1.0 - block.d);
  };
  const auto paragraph_index = [this](std::size_t block) -> std::optional<std::uint64_t> {
    if (block == kNone) return std::nullopt;
    // Fixed blocks have a null source, which is not in the map, so they report no index, like
    // paragraphs of the document-wide flow.
    const auto found = paragraph_map_.find(blocks_[block].source);
    if (found == paragraph_map_.end()) return std::nullopt;
    return found->second.second;
  };
  for (const std::uint64_t c : solution.infeasible) {
    const ConstraintDescription& description = descriptions_[c];
    double sum = 0.0;
    for (const LineHeightBudgetEntry& entry : constraints_[c].entries) sum += solution.heights[entry.line] * entry.weight;
    PaginationFailure failure;
    failure.page = description.lane.page;
    failure.column = description.lane.column;
    failure.reason = description.name;
    failure.violation_points = sum - constraints_[c].limit;
    failure.first_paragraph = paragraph_index(description.first);
    failure.second_paragraph = paragraph_index(description.second);
    failure.same_source_paragraph = description.second != kNone &&
                                    blocks_[description.first].source != nullptr &&
                                    blocks_[description.first].source == blocks_[description.second].source;
    failure.first_bottom = solved_bottom(blocks_[description.first]);
    failure.second_top = description.second == kNone ? 0.0 : solved_top(blocks_[description.second]);
    document_.pagination_constraints.failures.push_back(std::move(failure));
  }
}

// Writes the solved heights back. Lines change first and the cut paragraphs after them, because
// the extent of a cut paragraph is measured from its pieces with their new heights.
void PaginationPass::Apply(const LineHeightBudgetSolution& solution) {
  for (const LayoutBlock& block : blocks_) {
    if (block.paragraph == nullptr || !block.children.empty() || block.variable == kNone) continue;
    const double q = solution.heights[block.variable];
    // Only a real reduction is written; a height within 1e-8 of the old one leaves the paragraph
    // untouched.
    if (!(q < lines_[block.variable].height - 1e-8)) continue;
    block.paragraph->line_height = q;
    ++document_.pagination_constraints.adjusted_paragraphs;
    if (block.geometry == nullptr) continue;
    StoryParagraphGeometry& g = block.geometry->has_value() ? **block.geometry : block.geometry->emplace();
    g.top = block.top - q * block.d;
    g.height = block.top + q * (1.0 - block.d) - g.top;
    g.line_pieces.clear();
  }
  for (const LayoutBlock& block : blocks_) {
    if (block.children.empty() || block.geometry == nullptr || !block.geometry->has_value()) continue;
    StoryParagraphGeometry& g = **block.geometry;
    if (g.line_pieces.empty()) continue;
    const layout::Paragraph& first = g.line_pieces.front();
    const double top = first.top - MeasureFirstLineOffset(first, false);
    double p = top;
    for (const layout::Paragraph& piece : g.line_pieces) {
      // Piece tops are rounded to whole twips from the first, and a piece never counts as starting
      // above the end of the one before. Tops of 100 and 113.98 with pitches of 14 give 114, an
      // end of 128 and a height of 28.
      const double piece_top = std::round((piece.top - MeasureFirstLineOffset(piece, false) - top) * 20.0) / 20.0 + top;
      p = MeasureParagraphLinePitch(piece) + std::max(piece_top, p);
    }
    g.top = top;
    g.height = p - top;
  }
}

bool PaginationPass::Run() {
  PaginationConstraints& result = document_.pagination_constraints;
  // Starts the report afresh, so a repeated pass leaves only its own figures.
  result = PaginationConstraints{};
  feedback_ = document_.layout_feedback.get();
  result.feedback_samples = feedback_ != nullptr ? feedback_->baseline_observations.size() : 0;
  embedded_ = CollectEmbeddedFontStyleKeys(document_.pages);
  // Every plan's geometry list is sized before any block points into one.
  for (std::size_t i = 0; i < std::min(document_.pages.size(), document_.page_flow_plans.size()); ++i) {
    PageFlowPlan& plan = document_.page_flow_plans[i];
    if (plan.enabled) plan.paragraphFeedback.resize(document_.pages[i].paragraphs.size());
  }
  blocks_.reserve(64);
  CollectDocumentFlow();
  CollectPages();
  // The order matters: candidates are judged from full lanes, and the limits need the lanes with
  // the children in place.
  ExpandCandidates();
  BuildConstraints();

  const LineHeightBudgetSolution solution = SolveLineHeightBudgets(lines_, constraints_);
  result.available = solution.available;
  result.converged = solution.solved;
  result.variables = lines_.size();
  result.constraints = constraints_.size();
  result.projection_steps = solution.steps;
  result.maximum_violation_points = solution.largest_excess;
  // Without a usable solution no line height is changed and no paragraph leaves the flow.
  if (!solution.available) return false;
  if (pass_ <= kLastConflictPass && TakeSourceConflictsOutOfFlow(solution)) return true;
  RecordFailures(solution);
  Apply(solution);
  return false;
}

}  // namespace

// Each pass builds its blocks anew from the changed plans. The recursion ends because Run cannot
// return true once `pass` is above kLastConflictPass.
Document ApplyPaginationConstraints(Document document, std::uint32_t pass, const PaintedFaceWorkers& workers) {
  if (PaginationPass(document, pass, workers).Run()) {
    return ApplyPaginationConstraints(std::move(document), pass + 1, workers);
  }
  return document;
}

}  // namespace nxpdf::docx
