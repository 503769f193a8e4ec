/*
 * Decides, for each pair of neighbouring pages, whether a bulleted list runs on across the break
 * so evenly that Word's own page break can stand there. ProveParagraphBoundaries takes a pair
 * through ever narrower tests: plain body pages, equal size and margins, matching list paragraphs
 * on both sides, and last the measured gaps in ProveMeasuredBoundary. Each stage stores its
 * fallback reason before it tests, so leaving early keeps the reason of the stage that failed, and
 * full success clears it. A page planned for one boundary is handed on to the next.
 */
#include "docx/planning/natural/boundary_proofs.h"

#include <array>
#include <optional>
#include <cmath>
#include <string_view>

#include "docx/measure/paragraph_lines.h"
#include "docx/planning/natural/story_layout.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/positioned/margin_ownership.h"

namespace nxpdf::docx {

namespace {

constexpr std::string_view kUnprovedPageBody = "unproved_page_body";
constexpr std::string_view kSectionOrMarginBoundary = "section_or_margin_boundary";
constexpr std::string_view kUnprovedListContinuation = "unproved_list_continuation";
constexpr std::string_view kUnmeasuredBoundary = "unmeasured_boundary";

constexpr std::array<std::string_view, 9> kBulletMarkers = {"•", "◦", "▪", "‣", "⁃", "●", "○", "■", "□"};

constexpr double kPositionSlack = 0.5;  // points
constexpr double kPitchSlack = 0.25;    // points
constexpr double kSizeSlack = 0.1;      // points
constexpr double kScalarSlack = 0.001;
// Half a twip (a twip is 0.05 points), so a gap that is negative by rounding alone still passes.
constexpr double kEqualSlack = 0.025;   // points

// A NaN on either side compares as not near, so an unmeasured value fails the match.
bool Near(double a, double b, double slack) { return std::fabs(a - b) <= slack; }

bool IsBlankOrBreak(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool HasVisibleText(std::string_view text) {
  for (const char c : text)
    if (!IsBlankOrBreak(c)) return true;
  return false;
}

// Without a stroke on either run the remaining stroke fields are ignored; with one, the dash lists
// must agree entry by entry.
bool SameStroke(const layout::TextRun& a, const layout::TextRun& b) {
  if (a.has_stroke != b.has_stroke) return false;
  if (!a.has_stroke) return true;
  if (a.stroke_color != b.stroke_color || a.stroke_join != b.stroke_join || a.stroke_cap != b.stroke_cap) return false;
  if (!Near(a.stroke_width, b.stroke_width, kScalarSlack) || !Near(a.stroke_alpha, b.stroke_alpha, kScalarSlack) ||
      !Near(a.miter_limit, b.miter_limit, kScalarSlack))
    return false;
  if (a.stroke_dashes.size() != b.stroke_dashes.size()) return false;
  for (std::size_t i = 0; i < a.stroke_dashes.size(); ++i)
    if (!Near(a.stroke_dashes[i], b.stroke_dashes[i], kScalarSlack)) return false;
  return true;
}

// The first runs of two list items look the same: one list style.
bool SameRunStyle(const layout::TextRun& a, const layout::TextRun& b) {
  return a.font_family == b.font_family && a.bold == b.bold && a.italic == b.italic &&
         a.vertical_align == b.vertical_align && Near(a.font_size, b.font_size, kSizeSlack) &&
         a.fill_color == b.fill_color && a.has_fill == b.has_fill &&
         Near(a.source_horizontal_scale, b.source_horizontal_scale, kScalarSlack) && SameStroke(a, b);
}

// Bullets match by a shared non-zero list number, level and prefix. Paragraphs without a list kind
// match by the literal marker their text starts with, so ordinary prose never matches, and neither
// does any other list kind.
bool SameListIdentity(const layout::Paragraph& a, const layout::Paragraph& b) {
  if (a.list_kind == layout::ListKind::kBullet) {
    return b.list_kind == layout::ListKind::kBullet && a.list_number != 0 && a.list_number == b.list_number &&
           a.list_level == b.list_level && a.marker_style.prefix == b.marker_style.prefix;
  }
  if (a.list_kind == layout::ListKind::kNone) {
    if (b.list_kind != layout::ListKind::kNone) return false;
    const std::string marker = FindBulletMarker(a);
    return !marker.empty() && marker == FindBulletMarker(b);
  }
  return false;
}

// The index must already be in range, which IsPlainNaturalBodyPage checks before this is called.
const layout::Paragraph& ParagraphOf(const layout::Page& page, const NativeBlock& block) {
  return page.paragraphs[block.index];
}

}  // namespace

// Word's own page break lands where the source breaks only when the gap at
// the foot of the previous page and the lead at the head of this one are
// each less than what one more line would take.
void ProveMeasuredBoundary(PageContinuation& proof, const layout::Page& previous_page,
                           const PageNaturalFlow& previous_flow, const FlowPlacement& last, const PageNaturalFlow& flow,
                           const FlowPlacement& first, double pitch) {
  proof.fallback_reason = kUnmeasuredBoundary;
  if (!last.valid || !first.valid) return;
  // Both placements need an estimated wrap and a calibrated first baseline, since the gaps below
  // are computed from their positions.
  for (const FlowPlacement* p : {&last, &first})
    if (!p->plan.target_wrap_estimate || !p->plan.first_baseline_calibrated) return;
  if (!std::isfinite(pitch) || pitch <= 0.0) return;
  // Space left under the last paragraph: a page 792 high with a bottom margin of 72 and text
  // ending at 700 leaves 20 points, which passes at a pitch of 12 because the limit is 24.
  const double tail = previous_page.height - previous_flow.bottom_margin - last.realized_bottom;
  // Space between the top margin and the first paragraph; the limit here is one pitch, not two.
  const double lead = first.target_top - flow.top_margin;
  if (!std::isfinite(tail) || tail < -kEqualSlack || tail > 2.0 * pitch) return;
  if (!std::isfinite(lead) || lead < -kEqualSlack || lead > pitch) return;
  const std::int64_t before = last.before_twips;
  if (before < 0 || static_cast<double>(before) / 20.0 > pitch) return;
  proof.enabled = true;
  proof.fallback_reason.clear();
  // The first paragraph takes over the space before of the previous page's last one, as a further
  // item of the same list.
  proof.first_before_twips = before;
  proof.source_tail = tail;
  // Uses the first paragraph's own space before plus one twip: a margin of 72 and 119 twips give
  // 72 + 120 / 20 = 78 points.
  proof.section_top = flow.top_margin + static_cast<double>(first.before_twips + 1) / 20.0;
  proof.keep_first_with_next = true;
}

// Returns the marker the first run starts with, or an empty string when nothing follows it. "•
// Item" gives "•", as does a run "•" followed by a run "Item"; a lone "•" gives nothing.
std::string FindBulletMarker(const layout::Paragraph& paragraph) {
  if (paragraph.runs.empty()) return {};
  const std::string_view first = paragraph.runs.front().text;
  for (const std::string_view marker : kBulletMarkers) {
    if (!first.starts_with(marker)) continue;
    bool more = first.size() > marker.size();
    for (std::size_t r = 1; !more && r < paragraph.runs.size(); ++r) more = HasVisibleText(paragraph.runs[r].text);
    if (more) return std::string(marker);
  }
  return {};
}

// At least two blocks are required because the caller compares the two paragraphs on each side of
// the break.
bool IsPlainNaturalBodyPage(const layout::Page& page, const PageFlowPlan& plan) {
  if (plan.nativeBlocks.size() < 2 || !page.images.empty() || !page.tables.empty()) return false;
  for (const NativeBlock& block : plan.nativeBlocks) {
    if (block.kind != FlowBlockKind::kTextContainer || block.column != 0 || block.full_width ||
        block.index >= page.paragraphs.size())
      return false;
  }
  return true;
}

bool IsParagraphContinuation(const layout::Paragraph& a, const layout::Paragraph& b) {
  // The checks below read the first run of both paragraphs, so empty ones are turned away here.
  if (a.runs.empty() || b.runs.empty() || !a.inline_objects.empty() || !b.inline_objects.empty()) return false;
  if (!SameListIdentity(a, b)) return false;
  if (a.role != b.role || !Near(a.left, b.left, kPositionSlack) ||
      !Near(a.runs.front().left, b.runs.front().left, kPositionSlack) ||
      !Near(a.list_indent, b.list_indent, kPositionSlack) ||
      !Near(MeasureParagraphLinePitch(a), MeasureParagraphLinePitch(b), kPitchSlack))
    return false;
  return SameRunStyle(a.runs.front(), b.runs.front());
}

// Entry i describes the break between pages i - 1 and i, so entry 0 keeps its defaults. A document
// with its own flow order or text containers gets default entries throughout.
std::vector<PageContinuation> ProveParagraphBoundaries(const Document& document) {
  std::vector<PageContinuation> proofs(document.pages.size());
  const auto& story = document.document_flow;
  if (!story.flow_order.empty() || !story.text_containers.empty()) return proofs;
  const auto& pages = document.pages;
  const auto& plans = document.page_flow_plans;
  const bool emitted = UsesEmittedGeometryCursor(document);

  // Each page's native flow and placements are planned at most once: they
  // serve the boundary before the page and the one after it.
  struct PlannedPage {
    std::uint64_t page = 0;
    PageNaturalFlow flow;
    ColumnLeadPlans leads;
    std::optional<std::vector<FlowPlacement>> placements;
  };
  auto plan_page = [&](std::uint64_t page) {
    PlannedPage planned{page, {}, {}, std::nullopt};
    planned.flow = PlanPageNaturalFlow(pages[page], plans[page], emitted, &planned.leads);
    return planned;
  };
  // Placements are built on first request, so pairs rejected earlier never pay for them; they
  // reuse the leads filled in by plan_page.
  auto placements_of = [&](PlannedPage& planned) -> const std::vector<FlowPlacement>& {
    if (!planned.placements)
      planned.placements =
          BuildPageFlowOccupancy(pages[planned.page], plans[planned.page], planned.flow, &planned.leads);
    return *planned.placements;
  };
  std::optional<PlannedPage> held;  // the page before, when it was planned

  for (std::uint64_t i = 1; i < pages.size(); ++i) {
    PageContinuation& proof = proofs[i];
    proof.fallback_reason = kUnprovedPageBody;
    if (i >= plans.size()) continue;
    const layout::Page& previous_page = pages[i - 1];
    const layout::Page& page = pages[i];
    const PageFlowPlan& previous_plan = plans[i - 1];
    const PageFlowPlan& plan = plans[i];
    if (!IsPlainNaturalBodyPage(previous_page, previous_plan) || !IsPlainNaturalBodyPage(page, plan)) continue;
    // The held page may be older than i - 1 when pairs in between were skipped, hence the check of
    // its number. It is moved out before the next line overwrites it.
    PlannedPage previous = held && held->page == i - 1 ? std::move(*held) : plan_page(i - 1);
    held = plan_page(i);
    PlannedPage& current = *held;
    if (!previous.flow.dynamic_story_height() || !current.flow.dynamic_story_height()) continue;

    proof.fallback_reason = kSectionOrMarginBoundary;
    // Sizes are compared in whole twips: 612.00 and 612.01 points both round to 12240 and count as
    // equal.
    if (std::llround(previous_page.width * 20.0) != std::llround(page.width * 20.0) ||
        std::llround(previous_page.height * 20.0) != std::llround(page.height * 20.0))
      continue;
    if (!CompareMarginOwnership(document, i - 1, i, &proof.fallback_reason)) {
      if (proof.fallback_reason.empty()) proof.fallback_reason = kSectionOrMarginBoundary;
      continue;
    }
    // Set again because the margin comparison was given the reason to write to.
    proof.fallback_reason = kSectionOrMarginBoundary;
    // The sizes are equal by now, so only the page labels can differ.
    if (PageSectionDiffers(previous_page, page)) continue;

    proof.fallback_reason = kUnprovedListContinuation;
    const auto& before = previous_plan.nativeBlocks;
    const auto& after = plan.nativeBlocks;
    // Two paragraphs from each side give three neighbouring pairs, so the list must be regular
    // before, across and after the break.
    const layout::Paragraph& p2 = ParagraphOf(previous_page, before[before.size() - 2]);
    const layout::Paragraph& p1 = ParagraphOf(previous_page, before.back());
    const layout::Paragraph& n1 = ParagraphOf(page, after[0]);
    const layout::Paragraph& n2 = ParagraphOf(page, after[1]);
    if (!IsParagraphContinuation(p2, p1) || !IsParagraphContinuation(p1, n1) || !IsParagraphContinuation(n1, n2))
      continue;

    const auto& last_placements = placements_of(previous);
    const auto& first_placements = placements_of(current);
    proof.fallback_reason = kUnmeasuredBoundary;
    if (last_placements.empty() || first_placements.empty()) continue;
    ProveMeasuredBoundary(proof, previous_page, previous.flow, last_placements.back(), current.flow,
                          first_placements.front(), MeasureParagraphLinePitch(p1));
  }
  return proofs;
}

}  // namespace nxpdf::docx
