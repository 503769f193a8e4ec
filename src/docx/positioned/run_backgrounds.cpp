/*
 * Pairs each opaque body rectangle of a reflowing page with the single one-line paragraph it
 * decorates, and gives up when two paragraphs match or the rectangle also touches other content. A
 * rectangle at most 1.0 tall is tried as a rule under link text, a taller one as a band behind the
 * whole line. A match puts a copy of the shape on the paragraph's first matching run. Shapes are
 * only marked during the scan; afterwards the margin roles are rebuilt and the marked shapes
 * erased, so both lists stay parallel.
 */
#include "docx/positioned/run_backgrounds.h"

#include <cmath>
#include <optional>

#include "docx/positioned/positioned_content_passes.h"
#include "docx/positioned/shape_predicates.h"
#include "layout/analysis/structure/link_regions.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

using layout::Shape;
using layout::TextRun;

constexpr std::size_t kMaxParagraphs = 4096;

struct ShapeBox {
  double x, y, w, h;
};

// Boxes that merely share an edge do not overlap: a shape spanning 10 to 20 misses a paragraph
// that starts at 20.
bool OverlapsStrictly(const ShapeBox& s, double x, double y, double w, double h) {
  return x < s.x + s.w && x + w > s.x && y < s.y + s.h && y + h > s.y;
}

// Overlap with the shape shrunk by 0.25 on every side.
bool TouchesInside(const ShapeBox& s, double x, double y, double w, double h) {
  // A neighbour reaching in by 0.2 is ignored. For a rule 0.4 tall at y 100 the shrunk range turns
  // inside out, so only a box starting above 100.15 and ending below 100.25 counts.
  return x < s.x + s.w - 0.25 && x + w > s.x + 0.25 && y < s.y + s.h - 0.25 && y + h > s.y + 0.25;
}

// Here `first` means first in run order, not leftmost. For a rule it is the first linked run,
// which need not be the paragraph's lead run. `region` stays null for a band.
struct Match {
  TextRun* first = nullptr;
  double left = 0.0;
  double right = 0.0;
  const layout::LinkRegion* region = nullptr;
};

bool RegionFlows(const layout::Page& page, const PageFlowPlan& plan, const layout::LinkRegion* region) {
  if (region == nullptr) return false;
  // The index comes from pointer distance, so the region must be an element of this page's own
  // link_regions vector.
  const std::size_t index = static_cast<std::size_t>(region - page.link_regions.data());
  return IsNativeLink(plan, index);
}

// The runs of a one-line flowing paragraph that the shape decorates; nullopt
// when the paragraph is not matched (or the budget ran out).
std::optional<Match> MatchParagraph(layout::Page& page, const PageFlowPlan& plan, layout::Paragraph& paragraph,
                                    const Shape& shape, const ShapeBox& s, bool rule, WorkBudget& budget) {
  // Needs a non-empty run list, which IsCandidateParagraph checks before this is called. Baselines
  // are compared with the lead run's, so small shifts cannot add up along the line.
  const TextRun& lead = paragraph.runs.front();
  const double b0 = layout::EffectiveBaseline(lead);
  const double fs0 = lead.font_size;
  Match match;
  for (TextRun& run : paragraph.runs) {
    if (!budget.Spend()) return std::nullopt;
    if (rule) {
      const layout::LinkRegion* region = layout::RegionOfRun(page, run);
      // Text outside a flowing link is skipped rather than refused, so a rule can match a link in
      // the middle of a sentence. Linked runs from two regions refuse the paragraph.
      if (!RegionFlows(page, plan, region)) continue;
      if (match.region != nullptr && region != match.region) return std::nullopt;
      match.region = region;
      const auto& geometry = run.source_geometry;
      // The rule must have the text's colour, be painted after it and start at or below the
      // baseline by at most 0.4 of the font size: for size 10 and baseline 100, between 100 and
      // 104. The negated comparisons also refuse NaN.
      if (run.fill_color != shape.fill_rgb || !geometry || geometry->vertical || geometry->has_clip_rectangle ||
          run.is_annotation_text || run.container_wrap || !(std::fabs(run.rotation) <= 0.01) ||
          !(shape.paint_order > run.paint_order) || !(b0 <= s.y) || !(s.y - b0 <= 0.4 * run.font_size)) {
        return std::nullopt;
      }
    } else {
      // For a band every run must qualify, since the fill lies behind the whole line.
      // IsPlainTextRun also guarantees the geometry and ink box read next.
      if (!IsPlainTextRun(run) || !(shape.paint_order < run.paint_order) || !(s.h <= 1.8 * run.font_size)) {
        return std::nullopt;
      }
      const auto& ink = run.source_geometry->ink_box;
      const bool inside = run.left >= s.x - 0.25 && run.top >= s.y - 0.25 &&
                          run.left + run.width <= s.x + s.w + 0.25 && run.top + run.height <= s.y + s.h + 0.25 &&
                          ink[0] >= s.x - 0.25 && ink[1] >= s.y - 0.25 && ink[2] <= s.x + s.w + 0.25 &&
                          ink[3] <= s.y + s.h + 0.25;
      if (!inside) return std::nullopt;
    }
    if (!(std::fabs(layout::EffectiveBaseline(run) - b0) <= 0.25)) return std::nullopt;
    if (match.first == nullptr) {
      match.first = &run;
      match.left = run.left;
      match.right = run.left + run.width;
    } else {
      match.left = std::min(match.left, run.left);
      match.right = std::max(match.right, run.left + run.width);
    }
  }
  if (match.first == nullptr) return std::nullopt;
  if (rule) {
    const layout::LinkRegion& region = *match.region;
    // The linked text must span the rule to within 0.5 at both ends, and the rule must lie inside
    // the link region, with no vertical slack.
    if (!(std::fabs(match.left - s.x) <= 0.5) || !(std::fabs(match.right - (s.x + s.w)) <= 0.5) ||
        !(region.left() - 0.5 <= s.x) || !(s.x + s.w <= region.left() + region.width() + 0.5) ||
        !(region.top() <= s.y) || !(s.y + s.h <= region.top() + region.height())) {
      return std::nullopt;
    }
  } else if (!(s.h >= 2.0) || !(s.w >= 2.0 * fs0) || !(std::fabs(match.left - s.x) <= 0.25 * fs0) ||
             !(s.x + s.w <= page.width - plan.flow.right_margin + 0.5)) {
    return std::nullopt;
  }
  return match;
}

bool IsCandidateParagraph(const PageFlowPlan& plan, const layout::Paragraph& paragraph, std::size_t index,
                          const ShapeBox& s) {
  // An empty reason marks a paragraph that flows; one without an entry is not a candidate. The
  // line split comes last, after the cheaper tests.
  return index < plan.paragraphReasons.size() && plan.paragraphReasons[index].empty() && !paragraph.runs.empty() &&
         paragraph.inline_objects.empty() &&
         OverlapsStrictly(s, paragraph.left, paragraph.top, paragraph.width, paragraph.height) &&
         layout::SplitRunsIntoLines(paragraph.runs).size() == 1;
}

// Whether the shape touches anything but the matched paragraph; a budget
// that runs out counts as touching.
bool TouchesOthers(const layout::Page& page, const ShapeBox& s, std::size_t matched, WorkBudget& budget) {
  for (std::size_t p = 0; p < page.paragraphs.size(); ++p) {
    if (p == matched) continue;
    const auto& other = page.paragraphs[p];
    if (!budget.Spend() || TouchesInside(s, other.left, other.top, other.width, other.height)) return true;
  }
  for (const auto& table : page.tables) {
    if (!budget.Spend() || TouchesInside(s, table.left, table.top, table.width, table.height)) return true;
  }
  for (const auto& image : page.images) {
    if (!budget.Spend() || TouchesInside(s, image.left, image.top, image.width, image.height)) return true;
  }
  for (const auto& run : page.text_runs) {
    if (!budget.Spend() || TouchesInside(s, run.left, run.top, run.width, run.height)) return true;
  }
  return false;
}

}  // namespace

void AttachPageRunBackgrounds(layout::Page& page, PageFlowPlan& plan) {
  if (!plan.enabled || !plan.reflowing || !plan.hasMarginContent || page.shapes.size() > kMaxDecorationShapes ||
      page.paragraphs.size() > kMaxParagraphs) {
    return;
  }
  ShapeRemovalMask consumed(page.shapes.size());
  WorkBudget budget;
  for (std::size_t i = 0; i < page.shapes.size() && !budget.Exhausted(); ++i) {
    const Shape& shape = page.shapes[i];
    // A shape without a recorded role is treated as body content.
    if (i < plan.shapeMarginRoles.size() && plan.shapeMarginRoles[i] != kMarginBody) continue;
    if (!IsOpaqueFillRectangle(shape)) continue;
    const ShapeBox s{shape.left, shape.top, shape.width, shape.height};
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.w) || !std::isfinite(s.h) || !(s.w > 0.0) ||
        !(s.h > 0.0)) {
      continue;
    }
    const bool rule = s.h <= 1.0;
    std::optional<Match> found;
    std::size_t matched = 0;
    bool ambiguous = false;
    for (std::size_t p = 0; p < page.paragraphs.size(); ++p) {
      // If the budget ends here after a match, the unseen paragraphs could have made it ambiguous;
      // TouchesOthers then fails to spend as well and the shape stays.
      if (!budget.Spend()) break;
      layout::Paragraph& paragraph = page.paragraphs[p];
      if (!IsCandidateParagraph(plan, paragraph, p, s)) continue;
      std::optional<Match> match = MatchParagraph(page, plan, paragraph, shape, s, rule, budget);
      if (!match) continue;
      if (found) {
        ambiguous = true;
        break;
      }
      found = match;
      matched = p;
    }
    if (!found || ambiguous || TouchesOthers(page, s, matched, budget)) continue;
    found->first->decoration_shapes.push_back(MakeSharedShape(shape));
    consumed.Mark(i);
  }
  // Roles are filtered by the old shape indices, so this must precede the erase. Missing entries
  // become 0, leaving exactly one role per remaining shape.
  std::vector<std::int32_t> roles;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    if (!consumed.IsMarked(i)) roles.push_back(i < plan.shapeMarginRoles.size() ? plan.shapeMarginRoles[i] : 0);
  }
  consumed.EraseMarked(page.shapes);
  plan.shapeMarginRoles = std::move(roles);
}

Document AttachRunBackgroundShapes(Document document) {
  // Pages and plans pair up by index; a page without a plan passes through unchanged.
  for (std::size_t i = 0; i < document.pages.size() && i < document.page_flow_plans.size(); ++i) {
    AttachPageRunBackgrounds(document.pages[i], document.page_flow_plans[i]);
  }
  return document;
}

}  // namespace nxpdf::docx
