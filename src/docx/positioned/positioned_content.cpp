/*
 * Sorts one page's content into text, tables, pictures and links that can flow as ordinary
 * document blocks and content that must keep its fixed place. Loose runs with nothing against them
 * become one-line paragraphs, which repair passes then merge with their neighbours. After that,
 * each paragraph or table collects a reason string, and an empty reason means it may flow. The
 * plan's block list starts from those still free of a reason, either in column order or from top
 * to bottom, and gains suitable pictures. Reasons are matched to paragraphs and tables by index,
 * so the lists must not be reordered once reasons are assigned.
 */
#include "docx/positioned/positioned_content.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "docx/measure/paragraph_lines.h"
#include "docx/positioned/column_section.h"
#include "docx/positioned/mirrored_lines.h"
#include "docx/positioned/turned_line_cells.h"
#include "docx/positioned/orderings.h"
#include "docx/positioned/outline_paint.h"
#include "docx/positioned/positioned_content_passes.h"
#include "docx/positioned/region_predicates.h"
#include "docx/positioned/region_reasons.h"
#include "docx/positioned/repair_judges.h"
#include "docx/positioned/rule_bounded.h"
#include "layout/analysis/page_repair.h"
#include "layout/analysis/structure/link_regions.h"
#include "layout/analysis/tables/rule_segments.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

bool IsPlainRole(const layout::Paragraph& p) { return p.role.empty() || p.role == "P"; }

// Step 2: flowable loose runs become one-line paragraphs, cut where a run
// band stands between two runs of a line.
void MakeLineParagraphs(layout::Page& page, std::vector<layout::TextRun> runs, const layout::PageRunBands& bands) {
  if (runs.empty()) return;
  // The line ranges below are indices into this sorted vector. Moving runs out later leaves their
  // slots in place, so the ranges of later lines stay valid.
  layout::SortRunsIntoReadingOrder(runs);
  for (const auto& line : layout::SplitRunsIntoLines(runs)) {
    std::size_t start = line.first;
    while (start < line.end) {
      const double y = layout::EffectiveBaseline(runs[start]);
      // The edge is the furthest right reached so far, so a short run lying inside a longer one
      // opens no false gap. With runs at 10-50, 20-30 and 55-80, the last band test covers 50 to
      // 55, not 30 to 55.
      double right = runs[start].left + runs[start].width;
      std::size_t end = start + 1;
      while (end < line.end && !layout::HasBandAt(bands, y, right, runs[end].left)) {
        right = std::max(right, runs[end].left + runs[end].width);
        ++end;
      }
      layout::Paragraph p;
      p.left = runs[start].left;
      // Top and height are those of the whole line, so pieces cut from one line at a band keep the
      // same vertical extent. The width and paint order must be read before the runs are moved out
      // below.
      p.top = line.top;
      p.height = line.height;
      double width = 0.0;
      for (std::size_t i = start; i < end; ++i) width = std::max(width, runs[i].left + runs[i].width - p.left);
      p.width = width;
      p.paint_order = runs[start].paint_order;
      p.runs.reserve(end - start);
      for (std::size_t i = start; i < end; ++i) p.runs.push_back(std::move(runs[i]));
      page.paragraphs.push_back(std::move(p));
      start = end;
    }
  }
}

// Step 3: one-line paragraphs on an earlier paragraph's baseline, or
// continuing its last line, merge into it.
void MergeOneLineParagraphs(layout::Page& page, const layout::PageRunBands& bands, layout::StepBudget& budget) {
  std::vector<layout::Paragraph> merged;
  merged.reserve(page.paragraphs.size());
  // Both maps lead from a baseline to an index in `merged`. The first holds one-line paragraphs by
  // their first run, the second any paragraph whose last line has an anchor. A paragraph that is
  // merged away adds no entry, and its target keeps the keys it was entered under.
  std::multimap<double, std::size_t> line_map;
  std::multimap<double, std::size_t> anchor_map;
  for (layout::Paragraph& p : page.paragraphs) {
    // Once the budget is spent, the remaining paragraphs are passed on unmerged, so none is lost.
    if (budget.exhausted) {
      merged.push_back(std::move(p));
      continue;
    }
    // A NaN baseline or font size would give a search window with no usable bounds, so such a
    // paragraph skips both searches.
    const bool single = !p.runs.empty() && layout::SplitRunsIntoLines(p.runs).size() == 1 &&
                        std::isfinite(layout::RunBaseline(p.runs.front())) && std::isfinite(p.runs.front().font_size);
    std::optional<std::size_t> target;
    std::optional<double> kept_baseline;
    double b = 0.0;
    if (single) {
      const layout::TextRun& first = p.runs.front();
      b = layout::EffectiveBaseline(first);
      // The window is a fifth of the font size but at least 3.5: a 10-point run looks 3.5 either
      // way, a 30-point run looks 6. Candidates come in rising baseline order and the first that
      // can be joined wins, even if a later one is nearer.
      const double t = std::max(0.2 * first.font_size, 3.5);
      for (auto it = line_map.lower_bound(b - t); it != line_map.end() && !(it->first > b + t); ++it) {
        if (!budget.Take()) break;
        if (CanJoinSingleLineParagraphs(p, merged[it->second], page, bands)) {
          target = it->second;
          break;
        }
      }
      if (!target && !budget.exhausted && !IsShiftedNumericMarker(p) && first.source_geometry) {
        const double b2 = layout::RunBaseline(first);
        // This wider window is only a prefilter for CanContinueLastLine. It has to reach raised
        // text, which may be 0.45 of the line's size and sit 0.7 of that size higher: a 9-point
        // marker on a 20-point line can be 14 above it, within the 18 searched here.
        const double t2 = std::max(2.0 * first.font_size, 12.0);
        for (auto it = anchor_map.lower_bound(b2 - t2); it != anchor_map.end() && !(it->first > b2 + t2); ++it) {
          if (!budget.Take()) break;
          if (const auto baseline = CanContinueLastLine(merged[it->second], p, bands)) {
            target = it->second;
            kept_baseline = baseline;
            break;
          }
        }
      }
    }
    if (!target) {
      const std::size_t index = merged.size();
      if (single) line_map.emplace(b, index);
      if (const auto anchor = LastLineAnchor(p)) anchor_map.emplace(anchor->baseline, index);
      merged.push_back(std::move(p));
      continue;
    }
    layout::Paragraph& c = merged[*target];
    // Raised runs get the baseline of the line they continue as well. A marker drawn at 193 beside
    // a line at 200 is recorded at 200, so it counts as part of that line and not as one of its
    // own.
    if (kept_baseline) {
      for (layout::TextRun& run : p.runs) run.explicit_baseline = *kept_baseline;
    }
    if (IsLabelBesideText(page, c, p)) {
      // The paragraph further left is taken as the label, and on equal left edges it is the
      // earlier one. This must be settled before the boxes are united, while each paragraph still
      // has its own left edge. Both have runs here, because neither map takes a paragraph without
      // them.
      const bool c_label = !(p.left < c.left);
      layout::Paragraph& label = c_label ? c : p;
      const layout::Paragraph& other = c_label ? p : c;
      const double baseline = layout::EffectiveBaseline(other.runs.front());
      for (layout::TextRun& run : label.runs) run.explicit_baseline = baseline;
    }
    UniteParagraphBox(c, p.left, p.top, p.width, p.height);
    // One insertion grows the run list at most once for the whole line.
    c.runs.insert(c.runs.end(), std::make_move_iterator(p.runs.begin()), std::make_move_iterator(p.runs.end()));
  }
  page.paragraphs = std::move(merged);
}

void AssignNativePictures(const layout::Page& page, PageFlowPlan& plan, bool column_section) {
  // The flags are sized before the early return, so each image has an entry even on pages where no
  // picture may flow.
  plan.nativeImages.resize(page.images.size(), false);
  if (column_section || page.raster_composition || plan.flow.column_count != 1 || !page.text_runs.empty() ||
      !page.tables.empty() || page.images.empty()) {
    return;
  }
  for (std::size_t i = 0; i < page.images.size(); ++i) {
    const layout::Image& image = page.images[i];
    // On a page 792 high the picture must end at 744 or above. Written as a negated comparison,
    // the test also rejects a NaN.
    if (!IsPlainPicture(image, page) || !(image.top + image.height <= page.height - 48.0)) continue;
    if (AnyPaintedShapeOverlapsImageRows(page.shapes, image) || AnyLinkOverlapsImageRows(page.link_regions, image) ||
        AnyParagraphOverlapsImageRows(page.paragraphs, image) || AnyOtherImageOverlapsImageRows(page.images, image)) {
      continue;
    }
    // The paragraph blocks must already be in the plan when this runs. A picture with no such
    // block above or below it has no text to flow with and stays positioned.
    if (!HasParagraphBlockAboveImage(plan.nativeBlocks, page, image) &&
        !HasParagraphBlockBelowImage(plan.nativeBlocks, page, image)) {
      continue;
    }
    plan.nativeImages[i] = true;
    NativeBlock block;
    block.kind = FlowBlockKind::kPicture;
    block.index = i;
    plan.nativeBlocks.push_back(block);
  }
}

void SetSectionMargins(const layout::Page& page, PageFlowPlan& plan) {
  // The edges start inverted, so an empty block list gives a negative width and leaves the margins
  // untouched. The right margin gives up half the largest font size, at least 1, as spare room for
  // the lines. On a page 612 wide with content from 72.4 to 540 and 12-point text, the margins
  // become 72 and floor(612 - 540 - 6) = 66.
  double left = page.width, right = 0.0, s = 1.0;
  for (const NativeBlock& b : plan.nativeBlocks) {
    double x = 0.0, w = 0.0;
    if (b.kind == FlowBlockKind::kTable) {
      x = page.tables[b.index].left;
      w = page.tables[b.index].width;
    } else if (b.kind == FlowBlockKind::kPicture) {
      x = page.images[b.index].left;
      w = page.images[b.index].width;
    } else {
      const layout::Paragraph& p = page.paragraphs[b.index];
      x = p.left;
      w = p.width;
      for (const layout::TextRun& r : p.runs) s = std::max(s, 0.5 * r.font_size);
    }
    left = std::min(left, x);
    right = std::max(right, x + w);
  }
  if (std::isfinite(left) && std::isfinite(right) && left >= 0.0 && right <= page.width &&
      right - left >= 0.5 * page.width) {
    plan.flow.left_margin = std::floor(left);
    plan.flow.right_margin = std::max(0.0, std::floor(page.width - right - s));
  }
}

void AssignNativeLinks(const layout::Page& page, PageFlowPlan& plan) {
  const std::size_t count = page.link_regions.size();
  // A link is native when at least one run refers to it and no referring run is positioned. If a
  // link starts in a flowing paragraph and ends in a loose run, the loose run decides and the link
  // is not native.
  plan.nativeLinks.assign(count, false);
  std::vector<bool> referred(count, false), positioned(count, false);
  auto visit = [&](const layout::TextRun& run, bool positioned_text) {
    const std::uint32_t n = run.link_region_index;
    // Region numbers in runs start at 1 and 0 means no link, hence the shift by one. A number past
    // the list is ignored.
    if (n == 0 || n > count) return;
    referred[n - 1] = true;
    if (positioned_text) positioned[n - 1] = true;
  };
  for (const layout::TextRun& run : page.text_runs) visit(run, true);
  for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
    // With the plan disabled nothing flows, so all text counts as positioned. So does a paragraph
    // that has no entry in the reason list.
    const bool pos = !plan.enabled || i >= plan.paragraphReasons.size() || !plan.paragraphReasons[i].empty();
    for (const layout::TextRun& run : page.paragraphs[i].runs) visit(run, pos);
    for (const layout::TextRun& run : page.paragraphs[i].label_runs) visit(run, pos);
  }
  for (std::size_t t = 0; t < page.tables.size(); ++t) {
    const bool pos = !plan.enabled || t >= plan.tableReasons.size() || !plan.tableReasons[t].empty();
    for (const layout::LayoutTableCell& cell : page.tables[t].cells) {
      for (const layout::TextRun& run : cell.runs) visit(run, pos);
    }
  }
  for (std::size_t n = 0; n < count; ++n) plan.nativeLinks[n] = referred[n] && !positioned[n];
}

}  // namespace

std::optional<LastLineAnchorInfo> LastLineAnchor(const layout::Paragraph& paragraph) {
  if (paragraph.runs.empty()) return std::nullopt;
  const auto lines = layout::SplitRunsIntoLines(paragraph.runs);
  const layout::PhysicalLine& line = lines.back();
  LastLineAnchorInfo anchor;
  std::optional<double> baseline;
  for (std::size_t i = line.first; i < line.end; ++i) {
    const layout::TextRun& r = paragraph.runs[i];
    // One run without usable geometry rejects the whole line, because its edge or baseline could
    // otherwise be wrong without notice.
    if (!r.source_geometry || !std::isfinite(r.source_geometry->baseline_point[1]) || !std::isfinite(r.left) ||
        !std::isfinite(r.width) || !std::isfinite(r.font_size) || !(r.font_size > 0.0)) {
      return std::nullopt;
    }
    // The largest run sets the baseline, and the first one wins a tie. For a 12-point run at 700
    // followed by a 7-point marker at 695, the anchor is 700.
    if (r.font_size > anchor.fontSize) {
      anchor.fontSize = r.font_size;
      baseline = r.source_geometry->baseline_point[1];
    }
    anchor.right = i == line.first ? r.left + r.width : std::max(anchor.right, r.left + r.width);
    anchor.paintOrder = std::max(anchor.paintOrder, layout::LastPaintOrder(r));
  }
  if (!(anchor.fontSize > 0.0) || !baseline) return std::nullopt;
  anchor.baseline = *baseline;
  return anchor;
}

// Decides whether the one-line paragraph `p` was drawn as the continuation of the last line of
// `c`. The cheap tests on tags, paint order and gap come first, then the comparison of all run
// pairs. The result is the baseline of `c`, which the caller writes into the runs of `p`.
std::optional<double> CanContinueLastLine(const layout::Paragraph& c, const layout::Paragraph& p,
                                          const layout::PageRunBands& bands) {
  for (const layout::Paragraph* q : {&c, &p}) {
    if (q->structure_order != 0 || !IsPlainRole(*q) || q->list_kind != layout::ListKind::kNone || !q->label_runs.empty() ||
        !q->inline_objects.empty()) {
      return std::nullopt;
    }
  }
  if (p.runs.empty() || layout::SplitRunsIntoLines(p.runs).size() != 1) return std::nullopt;
  const auto anchor = LastLineAnchor(c);
  if (!anchor || anchor->paintOrder == 0) return std::nullopt;
  const layout::TextRun& r = p.runs.front();
  if (!r.source_geometry || !std::isfinite(r.source_geometry->baseline_point[1]) || !std::isfinite(r.left) ||
      !std::isfinite(r.font_size)) {
    return std::nullopt;
  }
  // The text must be painted after the line and at most 4 steps later: after 20, orders 21 to 24
  // pass. Testing for greater first keeps the unsigned subtraction from wrapping.
  if (!(r.paint_order > anchor->paintOrder && r.paint_order - anchor->paintOrder <= 4)) return std::nullopt;
  const double d = r.left - anchor->right;
  // The gap may be a slight overlap of 0.5 or up to half the line's font size, so 6 for 12-point
  // text.
  if (!(d >= -0.5 && d <= 0.5 * anchor->fontSize)) return std::nullopt;
  if (layout::HasBandAt(bands, anchor->baseline, anchor->right, r.left)) return std::nullopt;
  for (const layout::TextRun& a : c.runs) {
    for (const layout::TextRun& b : p.runs) {
      if (RunBoxesMayIntersect(a, b)) return std::nullopt;
    }
  }
  const double size = anchor->fontSize;
  for (const layout::TextRun& q : p.runs) {
    if (!q.source_geometry) return std::nullopt;
    const double g = q.source_geometry->baseline_point[1];
    const double s = q.font_size;
    if (!std::isfinite(g) || !std::isfinite(s)) return std::nullopt;
    // Each run must either sit on the line at nearly its size or be smaller and raised. Since y
    // grows downwards, raised means a smaller baseline value. For a 10-point line, a raised run is
    // 4.5 to 8.5 points and sits 1.8 to 7 higher.
    const bool on_line = std::fabs(g - anchor->baseline) <= 0.75 && std::fabs(s - size) <= 0.15 * size;
    const bool raised = s >= 0.45 * size && s <= 0.85 * size && anchor->baseline - g >= 0.18 * size &&
                        anchor->baseline - g <= 0.7 * size;
    if (!on_line && !raised) return std::nullopt;
  }
  return anchor->baseline;
}

// Accepts a picture that is still in its encoded form, lies wholly on the page and is drawn
// without a turn, flip, crop or transparency. Rotation has a tolerance of 0.01, while opacity and
// crop must match exactly.
bool IsPlainPicture(const layout::Image& image, const layout::Page& page) {
  if (image.encoded_bytes.empty() || !image.decoded_samples.empty()) return false;
  if (!std::isfinite(image.left) || !std::isfinite(image.top) || !std::isfinite(image.width) ||
      !std::isfinite(image.height) || !(image.width > 0.0) || !(image.height > 0.0) || image.left < 0.0 ||
      image.top < 0.0 || image.left + image.width > page.width || image.top + image.height > page.height) {
    return false;
  }
  return std::fabs(image.rotation) <= 0.01 && !image.flip_horizontal && !image.flip_vertical && image.opacity == 1.0 &&
         image.shape_opacity == 1.0 && image.crop_left == 0.0 && image.crop_top == 0.0 && image.crop_right == 0.0 &&
         image.crop_bottom == 0.0;
}

void ClassifyPagePositionedContent(layout::Page& page, PageFlowPlan& plan, const layout::PageRunBands& bands,
                                   std::uint64_t stepBudget) {
  const bool page_valid = std::isfinite(page.width) && std::isfinite(page.height) && page.width > 0.0 &&
                          page.height > 0.0;
  bool exhausted = false;
  // Both joins work on the page before `flows` is sized, because the flags are matched to the
  // loose runs by index.
  JoinMirroredLinePieces(page);
  JoinTurnedLineCells(page);

  // Loose runs: flowable ones become one-line paragraphs.
  // Runs are large records: the flowable ones are counted first so that
  // their list is sized once, and the positioned ones close up in place
  // (those before the first flowable run are not moved at all).
  std::vector<std::uint8_t> flows(page.text_runs.size(), 0);
  std::size_t flowing = 0;
  for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
    const layout::TextRun& run = page.text_runs[i];
    flows[i] = LooseRunPositioning(run, page, page_valid).empty() && HasResolvedStructureTags(run) ? 1 : 0;
    flowing += flows[i];
  }
  std::vector<layout::TextRun> flowable;
  flowable.reserve(flowing);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
    if (flows[i] != 0) {
      flowable.push_back(std::move(page.text_runs[i]));
    } else {
      if (kept != i) page.text_runs[kept] = std::move(page.text_runs[i]);
      ++kept;
    }
  }
  page.text_runs.erase(page.text_runs.begin() + static_cast<std::ptrdiff_t>(kept), page.text_runs.end());
  MakeLineParagraphs(page, std::move(flowable), bands);

  const auto run_step = [&](auto&& step) {
    // Each step gets a full budget of its own, so one that runs out does not starve the next. The
    // shared flag remembers it for the warning at the end.
    layout::StepBudget budget{stepBudget};
    step(budget);
    exhausted = exhausted || budget.exhausted;
  };
  const layout::RepairJudges& judges = WordRepairJudges();
  run_step([&](layout::StepBudget& b) { MergeOneLineParagraphs(page, bands, b); });
  run_step([&](layout::StepBudget& b) { layout::JoinSideBySideParagraphs(page, b); });
  run_step([&](layout::StepBudget& b) { layout::AbsorbLineGapFragments(page, bands, judges, b); });
  run_step([&](layout::StepBudget& b) { layout::SplitLineNumberColumns(page, judges, b); });
  run_step([&](layout::StepBudget& b) { layout::AttachNumberLabels(page, bands, b); });
  run_step([&](layout::StepBudget& b) { layout::AttachSuperscriptMarkers(page, bands, b); });
  ComposeOutlinePaint(page);

  for (const layout::TextRun& run : page.text_runs) {
    std::string reason = LooseRunPositioning(run, page, page_valid);
    // A run with no positioning reason can still be loose because its structure tags were not
    // resolved. It gets a reason here, so no loose run is left with an empty one.
    if (reason.empty()) reason = "unresolved_semantic_structure";
    plan.textReasons.push_back(std::move(reason));
  }

  // Sized only after the passes above, which can change the number of paragraphs. From here on an
  // empty string means the paragraph may still flow.
  plan.paragraphReasons.resize(page.paragraphs.size());
  RegionContext context;
  context.pageValid = page_valid;
  context.stepsExhausted = exhausted;
  context.stepBudget = stepBudget;
  context.segments = layout::CollectRuleSegments(page, layout::RuleSegmentSource::kStrokedOutlines);
  context.topOrder.resize(page.paragraphs.size());
  for (std::size_t i = 0; i < page.paragraphs.size(); ++i) context.topOrder[i] = i;
  SortParagraphIndicesValidFirst(context.topOrder, page);
  for (const layout::Image& image : page.images) context.aboveAllText.push_back(IsImageAboveAllText(image, page));
  if (AssignParagraphReasons(page, plan, context)) exhausted = true;
  MarkPageEdgeText(page, plan, context);
  ClassifyRuleBoundedTable(page, plan.paragraphReasons);

  const auto blocks = PlanColumnSection(page, plan.paragraphReasons, bands, plan.flow);
  context.placedParagraphs.assign(page.paragraphs.size(), false);
  context.placedTables.assign(page.tables.size(), false);
  context.paragraphColumn.assign(page.paragraphs.size(), std::nullopt);
  context.tableColumn.assign(page.tables.size(), std::nullopt);
  if (!blocks) {
    // The planner was handed the flow to fill, so it is set back to its defaults when no column
    // section results.
    plan.flow = DocumentFlow{};
  } else {
    context.columnSection = true;
    plan.nativeBlocks = *blocks;
    for (const NativeBlock& b : *blocks) {
      if (b.kind == FlowBlockKind::kTable) {
        context.placedTables[b.index] = true;
        if (!b.full_width) context.tableColumn[b.index] = b.column;
      } else {
        context.placedParagraphs[b.index] = true;
        if (!b.full_width) context.paragraphColumn[b.index] = b.column;
      }
    }
  }
  MarkOutsideColumnFlow(plan, context);
  if (AssignParagraphPairReasons(page, plan, context)) exhausted = true;
  std::vector<std::uint64_t> sequence;
  if (context.columnSection) {
    for (const NativeBlock& b : plan.nativeBlocks) {
      if (b.kind == FlowBlockKind::kTextContainer) sequence.push_back(b.index);
    }
  } else {
    sequence = context.topOrder;
  }
  AssignSemanticOrderReasons(page, plan, sequence);

  if (context.columnSection) {
    for (const NativeBlock& b : plan.nativeBlocks) {
      // Reasons may have been added since the columns were planned, so each paragraph is checked
      // again before it enters the reading order.
      if (b.kind == FlowBlockKind::kTextContainer && plan.paragraphReasons[b.index].empty())
        plan.nativeReadingOrder.push_back(b.index);
    }
  } else {
    for (std::uint64_t i : context.topOrder) {
      if (!plan.paragraphReasons[i].empty()) continue;
      plan.nativeReadingOrder.push_back(i);
      NativeBlock block;
      block.index = i;
      plan.nativeBlocks.push_back(block);
    }
  }
  // Tables and pictures come after the paragraph blocks, since a picture needs a paragraph block
  // next to it to be accepted.
  AssignTableReasons(page, plan, context);
  AssignNativePictures(page, plan, context.columnSection);

  // Blocks were appended by kind, so a page without a column section needs this sort to restore
  // their vertical order. A column section keeps the planner's order.
  if (!context.columnSection) SortNativeBlocksByTop(plan.nativeBlocks, page);
  std::uint64_t position = 0;
  const auto end =
      DropPositionedBlocks(plan.nativeBlocks, position, plan.flow.leading_full_width_entries, plan);
  plan.nativeBlocks.erase(end, plan.nativeBlocks.end());
  // Only blocks that remain are compared, so two paragraphs can become neighbours when a block
  // between them is dropped. Writing `i + 1 < size` also keeps an empty list from wrapping below
  // zero.
  for (std::size_t i = 0; i + 1 < plan.nativeBlocks.size(); ++i) {
    const NativeBlock& a = plan.nativeBlocks[i];
    const NativeBlock& b = plan.nativeBlocks[i + 1];
    if (a.kind == FlowBlockKind::kTextContainer && b.kind == FlowBlockKind::kTextContainer && a.column == b.column &&
        a.full_width == b.full_width) {
      AlignAdjacentLinePitch(page.paragraphs[a.index], page.paragraphs[b.index]);
    }
  }
  if (context.columnSection && plan.flow.leading_full_width_entries == 0 && !plan.flow.section_tops.empty()) {
    plan.flow.top_margin = plan.flow.section_tops.front();
  }
  // This must be set before the links are assigned, because they all count as positioned while the
  // plan is disabled.
  plan.enabled = !plan.nativeBlocks.empty();
  if (!context.columnSection && plan.enabled) SetSectionMargins(page, plan);

  layout::AssignRunsToRegions(page);
  AssignNativeLinks(page, plan);
  if (exhausted) page.warnings.emplace_back(kStepBudgetWarning);
}

Document ClassifyPositionedContent(Document document) {
  // A document that already has a flow is returned as it came, without page plans.
  if (!document.document_flow.text_containers.empty() || !document.document_flow.flow_order.empty()) return document;
  document.page_flow_plans.resize(document.pages.size());
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    layout::Page& page = document.pages[i];
    // The document's bands are read where they are, not copied per page.
    layout::PageRunBands built;
    // Bands are built only for pages past the end of the document's list: with two entries and
    // three pages, just the third. `built` is declared outside the condition so that the reference
    // below stays valid during the call.
    if (i >= document.run_bands.size()) built = layout::BuildRunBands(page);
    const layout::PageRunBands& bands = i < document.run_bands.size() ? document.run_bands[i] : built;
    ClassifyPagePositionedContent(page, document.page_flow_plans[i], bands);
  }
  return document;
}

}  // namespace nxpdf::docx
