// The straight rules of a page as segments, collected one of two ways: as
// the ruled-grid finder reads them, or as the page repairs and the region
// rules read stroked lines and boxes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "layout/analysis/tables/ruled_grids.h"
#include "layout/page.h"

namespace nxpdf::layout {

// The values of RuleSegment::orientation.
inline constexpr std::uint32_t kHorizontalSegment = 0;
inline constexpr std::uint32_t kVerticalSegment = 1;

enum class RuleSegmentSource {
  // Every rule shape's segments, each with its shape, unmerged: a rule hidden
  // in a fill of its own colour is left out, and a page of more segments than
  // a grid may take gives none.
  kTableGrid,
  // Thin bars and opaque strokes of at most 4 pt that are one line or one
  // box, with horizontal pieces under 12 pt dropped; collinear pieces that
  // meet are merged into one. A page of more than 4096 shapes gives none.
  kStrokedOutlines,
};

std::vector<RuleSegment> CollectRuleSegments(const Page& page, RuleSegmentSource source);

// Appends the horizontal (at least 12 pt) or vertical (at least 4 pt)
// segment between two path points, if the two are that.
void SegmentBetweenPoints(std::array<double, 2> a, std::array<double, 2> b, std::uint64_t shape_index,
                          std::vector<RuleSegment>& segments);

// Vertical segments first, then by position, then by start (stable; NaN
// behind every number).
void SortRuleSegments(std::vector<RuleSegment>& segments);

}  // namespace nxpdf::layout
