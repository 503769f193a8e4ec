// Straight horizontal and vertical rules taken from a page's shapes, as the
// tables drawn with rules only (a top rule, a rule under the header, a
// bottom rule) are framed: one rule per thin bar or stroked line, pieces of
// one rule joined, and the places where pieces met, which mark column edges.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout {

struct BoundingRule {
  double position = 0.0;  // y of a horizontal rule, x of a vertical one (centre line)
  double start = 0.0;     // smaller end along the rule
  double end = 0.0;       // larger end along the rule
  // Page shape index the rule was first taken from; after joining, the
  // piece that absorbed the others.
  std::uint64_t first_shape = 0;
  bool is_horizontal = true;
  std::set<std::uint64_t> shapes;  // every piece joined into the rule
};

// The rule drawn by one shape: a filled bar (horizontal at least 12 points
// long, vertical at least 2) or a thin opaque stroked straight line.
std::optional<BoundingRule> ExtractBoundingRule(const Shape& shape, std::uint64_t shape_index);

// The border a rule lends to a table cell, taken from the shape it was first
// drawn by.
CellBorder BoundingRuleBorder(const Page& page, const BoundingRule& rule);

// Joins rules drawn in several touching or overlapping pieces of one style;
// `rules` must be sorted by `start` ascending.
std::vector<BoundingRule> JoinBoundingRules(const Page& page, std::span<const BoundingRule> rules);

// Every rule of the page's shapes, sorted by start and joined.
std::vector<BoundingRule> FindBoundingRules(const Page& page);

// Where the pieces of a horizontal rule met, ascending, with joints closer
// than 0.75 point counted once.
std::vector<double> FindRuleJoints(const Page& page, const BoundingRule& rule);

// The joints of `top` that the second and the bottom rule share within 0.75
// point, ascending.
std::vector<double> FindCommonRuleJoints(const Page& page, const BoundingRule& top, const BoundingRule& second,
                                         const BoundingRule& bottom);

}  // namespace nxpdf::layout
