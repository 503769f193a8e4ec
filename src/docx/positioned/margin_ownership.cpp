/*
 * Decides whether two pages can share one header and footer by comparing what their flow plans
 * assign to the margins. CompareMarginOwnership works in stages: plans and page decorations,
 * header and footer paragraphs, folio, shapes, then links. It stops at the first stage that
 * differs and leaves that stage's name in the reason. Paragraphs are compared as candidates made
 * by BuildMarginCandidate, shapes and links pairwise by index, so order on the page matters.
 */
#include "docx/positioned/margin_ownership.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "docx/positioned/margin_predicates.h"

namespace nxpdf::docx {

namespace {

constexpr double kObjectTolerance = 0.025;

// The limit itself still counts as near, while NaN on either side never does.
bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// Lists the paragraphs of one role in page order, which lets the caller pair the i-th of one page
// with the i-th of the other. The folio is left out because its text differs from page to page and
// it has a stage of its own.
std::vector<std::uint64_t> RoleParagraphs(const layout::Page& page, const PageFlowPlan& plan, std::int32_t role) {
  std::vector<std::uint64_t> indices;
  const std::size_t count = std::min(page.paragraphs.size(), plan.paragraphMarginRoles.size());
  for (std::size_t k = 0; k < count; ++k) {
    if (plan.paragraphMarginRoles[k] == role && plan.folioParagraph != std::optional<std::uint64_t>(k)) {
      indices.push_back(k);
    }
  }
  return indices;
}

// Elements are compared in sequence, so the same outline begun at another corner counts as
// different.
bool SamePath(const std::vector<layout::PathElement>& a, const std::vector<layout::PathElement>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const layout::PathElement& p = a[i];
    const layout::PathElement& q = b[i];
    if (p.kind != q.kind) return false;
    // A close element has no point of its own, so its coordinates must not decide the result.
    if (p.kind == layout::kClosePath) continue;
    if (!Near(p.x1, q.x1, kObjectTolerance) || !Near(p.y1, q.y1, kObjectTolerance)) return false;
    if (p.kind == layout::kCurveTo &&
        (!Near(p.x2, q.x2, kObjectTolerance) || !Near(p.y2, q.y2, kObjectTolerance) ||
         !Near(p.x3, q.x3, kObjectTolerance) || !Near(p.y3, q.y3, kObjectTolerance))) {
      return false;
    }
  }
  return true;
}

bool SameShape(const layout::Shape& a, const layout::Shape& b) {
  if (a.fills != b.fills || a.strokes != b.strokes) return false;
  // Fill attributes matter only when the shapes are filled, and likewise stroke attributes below;
  // the first test has already made the flags equal. Colours and alphas must match exactly, while
  // positions may drift by the object tolerance.
  if (a.fills && (a.fill_rgb != b.fill_rgb || a.fill_alpha != b.fill_alpha ||
                       a.fill_shape_alpha != b.fill_shape_alpha || a.even_odd != b.even_odd)) {
    return false;
  }
  if (a.strokes &&
      (a.stroke_rgb != b.stroke_rgb || !Near(a.stroke_width, b.stroke_width, 0.001) || a.line_cap != b.line_cap ||
       a.line_join != b.line_join || a.miter_limit != b.miter_limit || a.dash != b.dash ||
       a.dash_phase != b.dash_phase || a.stroke_alpha != b.stroke_alpha ||
       a.stroke_shape_alpha != b.stroke_shape_alpha)) {
    return false;
  }
  return a.blend_mode == b.blend_mode && a.analysis_excluded == b.analysis_excluded &&
         Near(a.left, b.left, kObjectTolerance) && Near(a.top, b.top, kObjectTolerance) &&
         Near(a.width, b.width, kObjectTolerance) && Near(a.height, b.height, kObjectTolerance) &&
         SamePath(a.path, b.path);
}

bool SameLink(const layout::LinkRegion& a, const layout::LinkRegion& b) {
  return a.uri == b.uri && a.target == b.target && a.quad_points == b.quad_points &&
         Near(a.left(), b.left(), kObjectTolerance) && Near(a.top(), b.top(), kObjectTolerance) &&
         Near(a.width(), b.width(), kObjectTolerance) && Near(a.height(), b.height(), kObjectTolerance);
}

bool SameRole(const std::vector<std::int32_t>& f, const std::vector<std::int32_t>& g, std::size_t j) {
  // Two body items do not count as the same role. Since the caller asks this of each shape and
  // link on the page, a single one in the body keeps the pages apart.
  return j < f.size() && j < g.size() && f[j] != kMarginBody && f[j] == g[j];
}

}  // namespace

// Builds the key from the characters above the ASCII space and records the source run once per
// character, so the n-th entry of glyph_runs belongs to the n-th character of the key. A run "A 1"
// gives the key "A1" and two pointers to that run. The pointers refer into the document, which
// must outlive the candidate. Indices out of range give a candidate with an empty key.
MarginCandidate BuildMarginCandidate(std::int32_t role, const Document& document, std::uint64_t page,
                                     std::uint64_t paragraph) {
  MarginCandidate candidate;
  candidate.page = page;
  candidate.paragraph = paragraph;
  candidate.role = role;
  if (page >= document.pages.size() || paragraph >= document.pages[page].paragraphs.size()) return candidate;
  for (const layout::TextRun& run : document.pages[page].paragraphs[paragraph].runs) {
    const std::string& text = run.text;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = Utf8LeadLength(lead);
      // A multi-byte character cut off at the end of a run ends that run's contribution; the next
      // run is still read.
      if (i + length > text.size()) break;
      if (lead > 0x20) {
        candidate.key.append(text, i, length);
        candidate.glyph_runs.push_back(&run);
      }
      i += length;
    }
  }
  return candidate;
}

bool CompareMarginOwnership(const Document& document, std::uint64_t a, std::uint64_t b, std::string* reason) {
  std::string ignored;
  // The stage name is set before the checks it covers, so each plain return below already leaves
  // the right reason. A new check must go after the matching assignment.
  std::string& stage = reason != nullptr ? *reason : ignored;
  stage = "missing_margin_ownership";
  const auto& pages = document.pages;
  const auto& plans = document.page_flow_plans;
  if (a >= pages.size() || b >= pages.size() || a >= plans.size() || b >= plans.size()) return false;
  const layout::Page& p = pages[a];
  const layout::Page& q = pages[b];
  const PageFlowPlan& f = plans[a];
  const PageFlowPlan& g = plans[b];
  if (!f.pageDecorations.empty() || !g.pageDecorations.empty()) {
    stage = "page_owned_decoration";
    return false;
  }
  // The comparison is not symmetric: a later page that restarts the numbering needs its own
  // section, while the earlier page may have a start value.
  if (!f.hasMarginContent || !g.hasMarginContent || g.folioStart ||
      f.folioParagraph.has_value() != g.folioParagraph.has_value()) {
    return false;
  }
  for (const std::int32_t role : {kMarginHeader, kMarginFooter}) {
    stage = role == kMarginHeader ? "different_header" : "different_footer";
    const auto first = RoleParagraphs(p, f, role);
    const auto second = RoleParagraphs(q, g, role);
    // Both roles need at least one paragraph besides the folio; two pages that both lack a header
    // do not pass.
    if (first.empty() || first.size() != second.size()) return false;
    for (std::size_t i = 0; i < first.size(); ++i) {
      const MarginCandidate x = BuildMarginCandidate(role, document, a, first[i]);
      const MarginCandidate y = BuildMarginCandidate(role, document, b, second[i]);
      if (x.key != y.key || !AreMarginCandidatesAlike(document, x, y)) return false;
    }
  }
  stage = "different_folio_geometry";
  // Both plans have a folio or neither has, as checked above, so testing one is enough before
  // reading both. Only the first runs are compared, and their text is ignored because the numbers
  // differ.
  if (f.folioParagraph) {
    const std::uint64_t fa = *f.folioParagraph;
    const std::uint64_t fb = *g.folioParagraph;
    if (fa >= p.paragraphs.size() || fb >= q.paragraphs.size() || p.paragraphs[fa].runs.empty() ||
        q.paragraphs[fb].runs.empty() ||
        !AreRunsAlikeExceptText(p.paragraphs[fa].runs.front(), q.paragraphs[fb].runs.front())) {
      return false;
    }
  }
  stage = "different_margin_objects";
  // These counts cover all shapes and links of the pages, not just those marked as margin content.
  if (p.shapes.size() != q.shapes.size() || p.link_regions.size() != q.link_regions.size()) return false;
  stage = "different_margin_rules";
  if (!p.shapes.empty()) {
    if (f.shapeMarginRoles.empty()) return false;
    for (std::size_t j = 0; j < p.shapes.size(); ++j) {
      if (!SameRole(f.shapeMarginRoles, g.shapeMarginRoles, j) || !SameShape(p.shapes[j], q.shapes[j])) return false;
    }
  }
  stage = "different_margin_links";
  for (std::size_t j = 0; j < p.link_regions.size(); ++j) {
    if (!SameRole(f.linkMarginRoles, g.linkMarginRoles, j) || !SameLink(p.link_regions[j], q.link_regions[j])) {
      return false;
    }
  }
  stage.clear();
  return true;
}

}  // namespace nxpdf::docx
