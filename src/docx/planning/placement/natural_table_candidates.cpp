/*
 * Decides for each table of a page whether it may grow in the Word flow, and records a reason code
 * either way. The checks run from the page to the single table: page context, then the shortcut
 * for a wholly natural body, then ownership, and last the table that ends the native blocks. That
 * terminal table may grow only if it fits the body and the tested content ends clear above its
 * Word top. The first check that fails supplies the reason, and candidates start out as not
 * eligible, so an early return leaves a usable answer. The Word top and height come from the same
 * measures that plan the table's rows.
 */
#include "docx/planning/placement/natural_table_candidates.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "docx/positioned/positioned_content.h"
#include "docx/positioned/table_geometry.h"

namespace nxpdf::docx {

namespace {

// Content must end this far above a table's Word top to count as above it.
constexpr double kPrefixClearance = 0.25;
// How far a growing table may pass the body bottom before Word would push it
// onto the next page.
constexpr double kBodyBottomSlack = 0.5;
constexpr std::uint32_t kMiterJoin = 0;

bool IsFinitePositive(double v) { return std::isfinite(v) && v > 0.0; }

// The page may only flow natively as one plain single-column body.
bool IsSupportedPageContext(const layout::Page& page, const PageFlowPlan& plan) {
  return plan.enabled && plan.reflowing && plan.hasMarginContent && plan.flow.column_count == 1 &&
         page.rotation == 0 && !page.raster_composition && page.attachments.empty() &&
         plan.nativeGraphicGroups.empty() && IsFinitePositive(page.width) && IsFinitePositive(page.height);
}

bool HasSupportedBorders(const layout::LayoutTable& table) {
  const auto usable = [&](const layout::CellBorder& border) {
    // The width of an absent border is ignored. A present one may not be thicker than the whole
    // table is high, so a 3 point border in a 2 point table is refused.
    return !border.present || (std::isfinite(border.width) && border.width >= 0.0 && border.width <= table.height);
  };
  return std::ranges::all_of(table.cells, [&](const layout::LayoutTableCell& cell) {
    return usable(cell.top_border) && usable(cell.right_border) && usable(cell.bottom_border) &&
           usable(cell.left_border);
  });
}

// A picture Word places plainly on the page: encoded, opaque, unrotated,
// unflipped, uncropped, normally blended and wholly on the page.
// A plain picture in the positioned-content sense, painted with normal blending.
bool IsPlainPagePicture(const layout::Image& picture, const layout::Page& page) {
  return IsPlainPicture(picture, page) && picture.blend_mode == layout::kBlendNormal;
}

bool IsBodyRole(const std::vector<std::int32_t>& roles, std::size_t index) {
  // An index past the end counts as body, so content without a recorded role is still tested
  // against the table instead of being skipped.
  return index >= roles.size() || roles[index] == 0;
}

// The reason the terminal table may not grow, or none when everything fixed
// on the page ends above it.
std::optional<std::string_view> CheckPositionedPrefix(const layout::Page& page, const PageFlowPlan& plan,
                                                 std::size_t terminal, NaturalTableCandidate& candidate) {
  // The caller has already checked that terminal is a valid table index and that the plan has
  // native blocks, which the call to back() below relies on.
  const layout::LayoutTable& table = page.tables[terminal];
  if (!ValidateTableGeometry(table, page)) return kInvalidTableGeometry;
  if (!HasSupportedBorders(table)) return kUnsupportedTableBorder;
  const double top = MeasureTableWordTop(table);
  const double bottom_margin = plan.flow.bottom_margin;
  // On a page 792 points high with a bottom margin of 72, the table may reach down to 720.5.
  if (!std::isfinite(top) || !std::isfinite(bottom_margin) ||
      MeasureTableWordHeight(table) + top > page.height - bottom_margin + kBodyBottomSlack) {
    return kTableExceedsBodyBoundary;
  }
  // All native blocks must share the first column and the page of the last block, because tops and
  // bottoms are only comparable within one such context.
  const std::uint64_t context = plan.nativeBlocks.back().page;
  for (const NativeBlock& block : plan.nativeBlocks) {
    if (block.column != 0 || block.page != context) return kIncompatibleNaturalBlockContext;
  }
  // Each passing box also raises the candidate's prefix bottom. When a later box fails, the value
  // reached so far stays on the ineligible candidate.
  const auto above = [&](double x, double y, double width, double height, double extra) {
    return ExtendPositionedPrefix(x, y, width, height, extra, top, candidate);
  };
  for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
    const layout::Paragraph& p = page.paragraphs[i];
    if (IsBodyRole(plan.paragraphMarginRoles, i) && !above(p.left, p.top, p.width, p.height, 0.0)) {
      return kBodyTextReachesTable;
    }
  }
  for (const layout::TextRun& run : page.text_runs) {
    if (!above(run.left, run.top, run.width, run.height, 0.0)) return kPositionedTextReachesTable;
  }
  for (const layout::Image& picture : page.images) {
    if (!IsPlainPagePicture(picture, page) || !above(picture.left, picture.top, picture.width, picture.height, 0.0)) {
      return kPositionedImageReachesTable;
    }
  }
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    const layout::Shape& shape = page.shapes[i];
    // A shape with neither fill nor stroke paints nothing and cannot collide with the table.
    if (!IsBodyRole(plan.shapeMarginRoles, i) || (!shape.fills && !shape.strokes)) continue;
    double extra = 0.0;
    if (shape.strokes) {
      // Both values feed the allowance below, so they must be finite and not negative even when
      // the join is not a miter.
      if (!std::isfinite(shape.stroke_width) || shape.stroke_width < 0.0 || !std::isfinite(shape.miter_limit) ||
          shape.miter_limit < 0.0) {
        return kUnsupportedPositionedStroke;
      }
      // A miter join may reach out by the miter length beyond the path.
      extra = shape.line_join == kMiterJoin ? shape.stroke_width * std::max(shape.miter_limit, 1.0)
                                            : shape.stroke_width;
    }
    // With stroke width 2 and miter limit 10 the allowance is 20 points, so a shape ending at 300
    // is tested as ending at 320. Another join adds only the 2 points, and a miter limit below 1
    // also gives no less than the stroke width.
    if (!above(shape.left, shape.top, shape.width, shape.height, extra)) return kPositionedPaintReachesTable;
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const layout::LayoutTable& other = page.tables[i];
    // The terminal table is left out, since it cannot end above its own top.
    if (i != terminal && !above(other.left, other.top, other.width, other.height, 0.0)) {
      return kOtherTableReachesTable;
    }
  }
  for (std::size_t i = 0; i < page.link_regions.size(); ++i) {
    const layout::LinkRegion& link = page.link_regions[i];
    // A link beyond the end of nativeLinks counts as not native and is therefore tested like other
    // positioned content.
    const bool native = i < plan.nativeLinks.size() && plan.nativeLinks[i];
    if (!IsBodyRole(plan.linkMarginRoles, i) || native) continue;
    if (!above(link.left(), link.top(), link.width(), link.height(), 0.0)) return kPositionedLinkReachesTable;
  }
  return std::nullopt;
}

}  // namespace

std::vector<NaturalTableCandidate> ClassifyNaturalTableCandidates(const layout::Page& page, const PageFlowPlan& plan,
                                                                bool ownership_complete, bool whole_body_natural) {
  std::vector<NaturalTableCandidate> candidates(page.tables.size());
  const auto give_all = [&](std::string_view reason) {
    for (NaturalTableCandidate& candidate : candidates) candidate.reason = reason;
  };
  if (!IsSupportedPageContext(page, plan)) {
    give_all(kUnsupportedPageContext);
    return candidates;
  }
  if (whole_body_natural) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      // A table without natural ownership keeps the default reason and stays ineligible, even
      // though the body as a whole is natural.
      if (!IsNaturallyOwnedTable(plan, i)) continue;
      candidates[i].eligible = true;
      candidates[i].reason = kCompleteNaturalBody;
    }
    return candidates;
  }
  if (!ownership_complete || plan.nativeBlocks.empty()) {
    give_all(kIncompleteNaturalOwnership);
    return candidates;
  }
  const NativeBlock& last = plan.nativeBlocks.back();
  // The kind is tested first because last.index refers to page.tables only for a table block. The
  // range test must pass before candidates is indexed below. On failure every candidate keeps the
  // default reason.
  if (last.kind != FlowBlockKind::kTable || last.index >= page.tables.size() ||
      !IsNaturallyOwnedTable(plan, last.index)) {
    return candidates;
  }
  NaturalTableCandidate& terminal = candidates[last.index];
  // Only the terminal candidate is changed from here on; the other tables keep the default reason.
  if (const auto reason = CheckPositionedPrefix(page, plan, last.index, terminal)) {
    terminal.reason = *reason;
    return candidates;
  }
  terminal.eligible = true;
  terminal.reason = kTerminalTableAfterPositionedPrefix;
  return candidates;
}

bool IsNaturallyOwnedTable(const PageFlowPlan& plan, std::size_t table) {
  // A table with no entry in tableReasons is not owned; an entry must exist and hold no objection.
  return plan.enabled && table < plan.tableReasons.size() && plan.tableReasons[table].empty();
}

bool ExtendPositionedPrefix(double x, double y, double width, double height, double extra, double table_top,
                       NaturalTableCandidate& candidate) {
  // The horizontal values are only checked for being usable. Content beside the table therefore
  // counts as reaching it, just like content that overlaps it.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
      !std::isfinite(extra) || width < 0.0 || height < 0.0) {
    return false;
  }
  const double bottom = y + height + extra;
  // For a table top of 300, a bottom of 299.75 passes and 299.8 does not. The negated comparison
  // also refuses a table top that is not a number.
  if (!(bottom <= table_top - kPrefixClearance)) return false;
  // The prefix bottom starts at 0 and only rises, so the order in which boxes are tested does not
  // matter, and a box ending above the page leaves it at 0.
  candidate.positioned_prefix_bottom = std::max(candidate.positioned_prefix_bottom, bottom);
  return true;
}

}  // namespace nxpdf::docx
