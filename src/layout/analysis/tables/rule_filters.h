// Refinements around the rule segments of a page: rules that only lie inside
// a larger fill of their colour, rule ends that stop just short of or run
// just past a crossing rule, and small squares painted over grid crossings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/analysis/tables/box_index.h"
#include "layout/analysis/tables/ruled_grids.h"
#include "layout/page.h"

namespace nxpdf::layout {

// Whether the filled rule drawn by shape `shape_index` lies inside a larger
// plain fill of the same colour. `budget` counts the shapes examined over all
// calls of one page; once it is spent the answer is false.
// `plain_fills`, when given, holds PlainFillRect of every page shape, worked
// out once for all calls of the page; `fill_index`, when given with them,
// indexes those rectangles by shape index, so that only the fills near the
// rule are looked at (the budget is charged as the walk over every shape
// would charge it).
bool IsRuleCoveredByFill(const Page& page, std::uint64_t shape_index, std::uint64_t& budget,
                         std::span<const std::optional<Box>> plain_fills = {}, const BoxIndex* fill_index = nullptr);

// The rectangle of an opaque, unstroked plain fill that analyses may look
// at; nothing for any other shape.
std::optional<Box> PlainFillRect(const Shape& shape);

// Rules drawn twice, under kDoubleRuleGap apart and side by side over at
// least nine tenths of the shorter one, are one border: the lines of such a
// group move to the mean of their positions, so the grid gets one edge
// there and not two edges too close together. With `thickness` (the painted
// width of each segment's bar, one for each segment), bars of one border
// drawn with different widths that share their outer side (a cell framed
// thicker than its neighbours) overlap across and meet end to end: they are
// one border as well.
inline constexpr double kDoubleRuleGap = 2.0;
void MergeDoubleRules(std::vector<RuleSegment>& segments, std::span<const double> thickness = {});

// The painted width across each segment's bar: a filled rule's thickness, a
// stroked line's width.
std::vector<double> RuleSegmentThicknesses(const Page& page, const std::vector<RuleSegment>& segments);

// Some writers stop each filled cell border short of the crossing and fill
// the corner with squares of the border's colour, one rule thickness each:
// a filled rule's end runs on through such squares (as many as abut one
// another), so that it reaches the crossing as drawn. A line of a double
// rule stops at each crossing rule the same way, and a piece of its colour
// and thickness, no longer than the double rule is wide (2 and two
// thicknesses), carries it on to the next bar of the line: the bar runs on
// through that piece too. Gives, per segment, the page shapes of the squares
// and pieces it took.
std::vector<std::vector<std::uint64_t>> ExtendRulesThroughSquares(const Page& page,
                                                                  std::vector<RuleSegment>& segments);

// Moves each segment end onto the nearest crossing rule it meets, directly or
// through a same-coloured corner square.
void SnapRuleSegmentEnds(const Page& page, std::vector<RuleSegment>& segments);

// Adds to the grid's shapes the small plain fills that cover its crossings.
void AdoptJointPatches(const Page& page, const std::vector<RuleSegment>& segments, RuledGrid& grid,
                       const RuledPageIndex* index = nullptr);

}  // namespace nxpdf::layout
