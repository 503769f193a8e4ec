// Ties text runs to the page's link regions, so that the Word document links
// the same text the PDF's link annotations cover. A run is linked only when
// one region clearly holds it: ambiguity is settled by leaving it unlinked.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout {

// One character of a run: its bytes in the run's text and where it lies
// across the page.
struct CharacterSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  double x0 = 0.0;
  double x1 = 0.0;
};

// The run's characters left to right: where the source placed each glyph,
// when its geometry says so exactly, else an equal share of the run's width.
std::vector<CharacterSpan> CharacterSpans(const TextRun& run);

// The characters [first, last) whose middles lie between left and right;
// first == last when none does. count is how many characters there are.
struct CoveredCharacters {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t count = 0;
};
CoveredCharacters CharactersUnder(std::span<const CharacterSpan> spans, double left, double right);

// Merges the rectangles of one link on one line that touch or overlap, and
// cuts a merged region much taller than its text down to the one-line
// paragraph at its bottom. Regions keep the order of their first rectangle.
// Pages with fewer than 2 or more than 4096 regions, and pages whose
// paragraph scan runs out of its work budget, are left unchanged.
void NormalizeLinkRegions(Page& page);

// Exactly one of URI and target, a finite box of positive size on the page
// (0.5 points of slack), and a paint order.
bool IsUsableLinkRegion(const LinkRegion& region, const Page& page);

// Cuts each of the page's own runs that link regions cover only in part at
// the regions' edges (between characters whose middles lie inside and
// outside), and gives every run under one region that region's 1-based index,
// so that the passes joining runs keep a link's edges as run edges (they are
// cleared once the passes are done). Runs drawn exactly keep their glyphs
// whole. AssignRunsToRegions sets the final indexes.
void SplitRunsAtLinkEdges(Page& page);

// Normalises the link regions, then sets every run's link_region_index to
// the 1-based region that alone holds it whole together with only runs of
// the same paragraph, of the page's own runs or of one table cell, else 0. True when every region
// got runs. Pages with more region-run pairs than 4,194,304 get no links.
bool AssignRunsToRegions(Page& page);

// Whether every run's index is 0 or names a region, and every region is
// named by some run.
bool VerifyRunRegionCoverage(const Page& page);

// Sets every run's link index to 0.
void ClearRunLinkIndexes(Page& page);

// Whether the middle of the run's box lies over the region, give or take
// 0.3 em (at least 2 points): a run that names a region it lies far from
// carries an index of another page or an older list.
bool RunLiesUnderRegion(const TextRun& run, const LinkRegion& region);

// The region the run's index names; null for 0 or an index past the list.
const LinkRegion* RegionOfRun(const Page& page, const TextRun& run);

}  // namespace nxpdf::layout
