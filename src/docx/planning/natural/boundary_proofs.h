// Proofs that a list runs on from the foot of one page to the head of the
// next, so that Word's own page break can continue it; one record per page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/natural/flow_placements.h"
#include "docx/planning/placement/page_natural_flow.h"

namespace nxpdf::docx {

struct PageContinuation {
  bool enabled = false;
  std::string fallback_reason;  // empty when enabled
  std::int64_t first_before_twips = 0;
  double source_tail = 0.0;     // points free at the foot of the previous page
  double section_top = 0.0;     // points: where this page's text starts
  bool keep_first_with_next = false;
};

// One record per page; the first page's is never enabled.
std::vector<PageContinuation> ProveParagraphBoundaries(const Document& document);

// The measured part of a proof: the previous page's `last` block ends within
// two line pitches of its bottom margin, this page's `first` starts within one
// pitch of its body top. Enables `proof` or leaves "unmeasured_boundary".
void ProveMeasuredBoundary(PageContinuation& proof, const layout::Page& previous_page,
                           const PageNaturalFlow& previous_flow, const FlowPlacement& last,
                           const PageNaturalFlow& flow, const FlowPlacement& first, double pitch);

// At least two native blocks, all paragraphs of column 0 that are not full
// width and exist; no pictures and no tables on the page.
bool IsPlainNaturalBodyPage(const layout::Page& page, const PageFlowPlan& plan);

// Whether `b` continues the list that `a` belongs to.
bool IsParagraphContinuation(const layout::Paragraph& a, const layout::Paragraph& b);

// The bullet the paragraph starts with, or empty.
std::string FindBulletMarker(const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
