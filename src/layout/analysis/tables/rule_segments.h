// The straight rules of a page as segments, collected one of two ways: as
// the ruled-grid finder reads them, or as the page repairs and the region
// rules read stroked lines and boxes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "layout/analysis/tables/box_index.h"
#include "layout/analysis/tables/ruled_grids.h"
#include "layout/page.h"

namespace nxpdf::layout {

// The values of RuleSegment::orientation.
inline constexpr std::uint32_t kHorizontalSegment = 0;
inline constexpr std::uint32_t kVerticalSegment = 1;

enum class RuleSegmentSource {
  // Every rule shape's segments, each with its shape, unmerged: a rule hidden
  // in a fill of its own colour is left out, and a page of more rules (its
  // collinear pieces that meet counted once) or more pieces than a grid may
  // take gives none.
  kTableGrid,
  // Thin bars and opaque strokes of at most 4 pt that are one line or one
  // box, with horizontal pieces under 12 pt dropped; collinear pieces that
  // meet are merged into one. A page of more than 4096 shapes gives none.
  kStrokedOutlines,
};

std::vector<RuleSegment> CollectRuleSegments(const Page& page, RuleSegmentSource source);

// Whether a rule shape draws nothing to see: it is white, and all that was
// painted under it before (shapes and pictures) is white too, or there is
// nothing (the page itself is white). Report writers frame their text
// blocks so, and such frames are no table. The page's shapes are indexed
// once, when the finder is made; once 4,000,000 shapes have been looked at
// under the page's rules, every further rule counts as seen.
class UnseenRules {
 public:
  explicit UnseenRules(const Page& page);
  bool IsUnseen(std::uint64_t shape_index);

 private:
  const Page& page_;
  BoxIndex shapes_;
  std::uint64_t budget_ = 4'000'000;  // shapes looked at under all the page's rules
  bool built_images_ = false;
  std::vector<Box> image_boxes_;
};

// Appends the horizontal (at least 12 pt) or vertical (at least 4 pt)
// segment between two path points, if the two are that.
void SegmentBetweenPoints(std::array<double, 2> a, std::array<double, 2> b, std::uint64_t shape_index,
                          std::vector<RuleSegment>& segments);

// Vertical segments first, then by position, then by start (stable; NaN
// behind every number).
void SortRuleSegments(std::vector<RuleSegment>& segments);

// Sorted segments with each run of neighbours that meet joined into one:
// of one orientation, positions within `across`, ends within `gap`. The
// joined segment keeps the shape of its first piece.
std::vector<RuleSegment> JoinSortedSegments(const std::vector<RuleSegment>& sorted, double across, double gap);

// How many rules the segments draw once the collinear pieces that meet
// (within half a point) are joined: the measure of how much a page asks of
// the grid finder.
std::size_t CountJoinedRules(std::vector<RuleSegment> segments);

}  // namespace nxpdf::layout
