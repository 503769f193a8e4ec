#include "docx/planning/feedback/feedback_gate.h"

#include <algorithm>
#include <vector>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/feedback/feedback_lanes.h"
#include "docx/planning/natural/flow_placements.h"
#include "docx/planning/natural/source_line_keys.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/page_natural_flow.h"

namespace nxpdf::docx {

namespace {

std::size_t WalkedPages(const Document& document) {
  return std::min(document.pages.size(), document.page_flow_plans.size());
}

// Calls `visit(page index, cell)` for every cell, in stored order, of every
// table whose rows may grow and that was laid out in its page's flow.
template <typename Visit>
void ForEachGrowingTableCell(const Document& document, Visit&& visit) {
  const bool emitted = UsesEmittedGeometryCursor(document);
  for (std::size_t i = 0; i < WalkedPages(document); ++i) {
    const layout::Page& page = document.pages[i];
    const PageFlowPlan& plan = document.page_flow_plans[i];
    const PageNaturalFlow flow = PlanPageNaturalFlow(page, plan, emitted);
    const std::vector<FlowPlacement> placements = BuildPageFlowOccupancy(page, plan, flow);
    for (std::size_t j = 0; j < plan.nativeBlocks.size() && j < placements.size(); ++j) {
      const NativeBlock& block = plan.nativeBlocks[j];
      if (block.kind != FlowBlockKind::kTable || block.index >= page.tables.size()) continue;
      const layout::LayoutTable& table = page.tables[block.index];
      if (!placements[j].valid || placements[j].exact_height || table.keeps_source_height) continue;
      for (const layout::LayoutTableCell& cell : table.cells) visit(i, cell);
    }
  }
}

// The keys of a paragraph's lines: each forced line piece, or the paragraph
// itself when it does not split.
void AddParagraphLineKeys(const layout::Paragraph& paragraph, SourceLineKeySet& keys) {
  if (!paragraph.label_runs.empty() || !paragraph.inline_objects.empty()) return;
  std::vector<layout::Paragraph> lines = SplitParagraphIntoLines(paragraph, true);
  if (lines.empty()) {
    if (const auto key = FindParagraphSourceText(paragraph)) keys.insert(*key);
    return;
  }
  for (const layout::Paragraph& line : lines) {
    if (const auto key = FindParagraphSourceText(line)) keys.insert(*key);
  }
}

}  // namespace

SourceLineKeySet CollectCellLineBoxCandidateKeys(const Document& document) {
  std::map<SourceLineKey, std::uint64_t> counts;
  ForEachGrowingTableCell(document, [&counts](std::size_t, const layout::LayoutTableCell& cell) {
    if (const auto key = FindSingleSourceLineKey(cell)) ++counts[*key];
  });
  SourceLineKeySet keys;
  for (const auto& [key, count] : counts) {
    if (count == 1) keys.insert(keys.end(), key);
  }
  return keys;
}

CellParagraphCandidates CollectCellParagraphCandidateKeys(const Document& document) {
  std::vector<std::vector<SourceLineKey>> kept;
  std::map<SourceLineKey, std::uint64_t> counts;
  ForEachGrowingTableCell(document, [&](std::size_t page, const layout::LayoutTableCell& cell) {
    std::vector<SourceLineKey> keys = CollectSourceLineKeys(cell);
    if (keys.empty() || keys.front().page != page) return;
    const bool own_page = std::all_of(cell.runs.begin(), cell.runs.end(), [page](const layout::TextRun& run) {
      return run.source_text && run.source_text->page_index == page;
    });
    if (!own_page) return;
    for (const SourceLineKey& key : keys) ++counts[key];
    kept.push_back(std::move(keys));
  });
  CellParagraphCandidates candidates;
  for (const std::vector<SourceLineKey>& keys : kept) {
    if (!std::all_of(keys.begin(), keys.end(), [&counts](const SourceLineKey& k) { return counts[k] == 1; })) continue;
    for (const SourceLineKey& key : keys) candidates.emplace(key, keys.front());
  }
  return candidates;
}

SourceLineKeySet CollectNaturalFeedbackLineKeys(const Document& document) {
  SourceLineKeySet keys;
  if (!document.document_flow.enabled) {
    for (const std::vector<StoryParagraph>& container : document.document_flow.text_containers) {
      for (const StoryParagraph& story : container) AddParagraphLineKeys(story.paragraph, keys);
    }
  }
  ForEachPlacedPage(document, [&keys](std::size_t, const layout::Page& page, const PageFlowPlan& plan,
                                      const std::vector<FlowPlacement>&) {
    for (const NativeBlock& block : plan.nativeBlocks) {
      if (block.kind != FlowBlockKind::kTextContainer || block.index >= page.paragraphs.size()) continue;
      const layout::Paragraph& paragraph = page.paragraphs[block.index];
      if (plan.reflowing && IsNaturalTextParagraph(paragraph)) continue;
      AddParagraphLineKeys(paragraph, keys);
    }
  });
  return keys;
}

bool CheckCellLineBoxFeedbackKeys(const WordLayoutFeedback& feedback, const SourceLineKeySet& candidates) {
  return !feedback.cell_line_box_responses.empty() && feedback.baseline_observations.empty() &&
         feedback.glyph_observations.empty() && AllKeysIn(feedback.cell_line_box_responses, candidates);
}

bool CheckCellParagraphFeedbackKeys(const WordLayoutFeedback& feedback, const CellParagraphCandidates& candidates) {
  if (feedback.cell_paragraph_controls.empty()) return false;
  return std::all_of(feedback.cell_paragraph_controls.begin(), feedback.cell_paragraph_controls.end(),
                     [&candidates](const auto& entry) {
                       const auto found = candidates.find(entry.first);
                       return found != candidates.end() && found->second == entry.second.BundleRoot();
                     });
}

bool CheckNaturalFeedbackLineKeys(const WordLayoutFeedback& feedback, const SourceLineKeySet& candidates) {
  if (!feedback.cell_paragraph_controls.empty() || !feedback.cell_line_box_responses.empty() ||
      !feedback.glyph_observations.empty() || !feedback.atomic_glyph_keys.empty() ||
      !feedback.target_origin_keys.empty()) {
    return false;
  }
  return AllKeysIn(feedback.baseline_observations, candidates) && AllKeysIn(feedback.horizontal_observations, candidates) &&
         AllKeysIn(feedback.line_displacement_limits, candidates) && AllKeysIn(feedback.line_height_controls, candidates) &&
         AllKeysIn(feedback.line_box_keys, candidates) && AllKeysIn(feedback.legacy_position_keys, candidates) &&
         AllKeysIn(feedback.lock_x_keys, candidates);
}

}  // namespace nxpdf::docx
